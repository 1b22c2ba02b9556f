// The pipe rules: the checker with its logging, recording and constrained-edit entries, the snap
// repair, and the point-editing operations that undo a change breaking a rule.

#include <math.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/prim/pipe.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <vector>

#include "pipe_private.h"

namespace {

// Compared with cross products of unit vectors, so this is close to a test for exact zero: a
// rounding error of 1e-17 already counts as a bend.
constexpr double kCollinear = 1e-39;

// Also true when either vector is zero, which is what unit() makes of two coinciding points.
bool collinear(const vect_t v1, const vect_t v2) {
    vect_t c;
    VCROSS(c, v1, v2);
    return fabs(c[X]) < kCollinear && fabs(c[Y]) < kCollinear && fabs(c[Z]) < kCollinear;
}

void record(zu_ptbl *tbl, int code, int severity, int first, int second, double value,
            double limit, const char *msg) {
    // Without a table nothing is stored, so callers that need just the count pass nullptr.
    if (!tbl) return;
    auto *v = static_cast<rt_constraint_edit_violation *>(
        zu_malloc(sizeof(rt_constraint_edit_violation), "struct rt_constraint_edit_violation"));
    // Must come before the message is written, since it sets up the string that zu_vls_strcpy
    // fills.
    rt_constraint_edit_violation_init(v);
    v->code = code;
    v->severity = severity;
    v->first_kind = "pipe";
    // An index of -1 means that no point applies; the others are zero-based positions along the
    // pipe.
    v->first_index = first;
    v->second_kind = "pipe";
    v->second_index = second;
    v->value = value;
    v->limit = limit;
    zu_vls_strcpy(&v->message, msg);
    // The table takes the pointer itself, so the record has to outlive this call and is not freed
    // here.
    zu_ptbl_ins(tbl, v);
}

std::vector<wdb_pipe_pnt *> points_of(const zu_list *head) {
    std::vector<wdb_pipe_pnt *> pts;
    // A zero magic marks a list that was never initialised, whose links cannot be followed.
    if (head->magic == 0) return pts;
    for (wdb_pipe_pnt *p = pipe_prim::first(head); p; p = pipe_prim::next(head, p)) {
        WDB_PIPESEG_CK(p);
        // These are the live list nodes, not copies: apply_edit, restore and snap_repair change
        // the pipe through them.
        pts.push_back(p);
    }
    return pts;
}

// One point's values, for the snapshot of a constrained edit.
struct Saved {
    point_t coord;
    double id, od, bend;
};

// Matches points by position. This holds because neither apply_edit nor snap_repair adds, removes
// or reorders points after the snapshot.
void restore(const std::vector<wdb_pipe_pnt *> &pts, const std::vector<Saved> &saved) {
    for (size_t i = 0; i < pts.size() && i < saved.size(); i++) {
        VMOVE(pts[i]->coord, saved[i].coord);
        pts[i]->id = saved[i].id;
        pts[i]->od = saved[i].od;
        pts[i]->bend_radius = saved[i].bend;
    }
}

void apply_edit(const std::vector<wdb_pipe_pnt *> &pts, const rt_pipe_edit_request *e) {
    const int n = (int)pts.size();
    // An index outside the pipe makes the single-point kinds do nothing, as does a kind without a
    // case. The caller then checks the unchanged points and reports on those.
    const bool indexed = e->index >= 0 && e->index < n;
    switch (e->kind) {
        case 0:
            if (indexed) VMOVE(pts[e->index]->coord, e->pos);
            break;
        case 4:
            if (indexed) pts[e->index]->od = e->value;
            break;
        case 5:
            if (indexed) pts[e->index]->id = e->value;
            break;
        case 6:
            if (indexed) pts[e->index]->bend_radius = e->value;
            break;
        case 7:
            for (auto *p : pts) p->od *= e->value;
            break;
        case 8:
            for (auto *p : pts) p->id *= e->value;
            break;
        case 9:
            for (auto *p : pts) p->bend_radius *= e->value;
            break;
        default:
            break;
    }
}

// The tangent length at pts[k] between its neighbours (k interior).
double tangent_at(const std::vector<wdb_pipe_pnt *> &pts, size_t k) {
    return pipe_prim::tangent_length(pts[k - 1]->coord, pts[k]->coord, pts[k + 1]->coord,
                                     pts[k]->bend_radius);
}

void snap_repair(const std::vector<wdb_pipe_pnt *> &pts) {
    // The order matters: the outer diameter is made positive first, then the bore is compared with
    // it, then the bend radius is raised to at least the outer radius.
    for (auto *p : pts) {
        // The negated comparison also catches a NaN diameter.
        if (!(p->od > 1e-39)) p->od = 1e-38;
        if (p->id < 0.0 || !(p->id < p->od)) p->id = 0.0;
        if (p->od / 2.0 > p->bend_radius) p->bend_radius = p->od / 2.0;
    }
    const size_t n = pts.size();
    if (n < 3) return;
    // Shrinking one bend changes what its neighbours have left, so the walk repeats until a pass
    // changes nothing, at most four times. The result may still break a rule, which is why the
    // caller checks again.
    for (int pass = 0; pass < 4; pass++) {
        bool changed = false;
        // t is the tangent length at the near end of the current segment; it starts at 0 because
        // the first point has no bend.
        double t = 0.0;
        for (size_t j = 0; j + 2 < n; j++) {
            const double len = DIST_PNT_PNT(pts[j]->coord, pts[j + 1]->coord);
            double c = tangent_at(pts, j + 1);
            if (len < t + c && t + c > 1e-39) {
                // Tangent length is proportional to bend radius, so one factor on both radii makes
                // them fit: a segment of 10 with tangents 8 and 12 gives 0.5, hence 4 + 6. The
                // fmax keeps each radius at or above the outer radius, even if the pair then stays
                // too long.
                const double r = len / (t + c);
                if (j > 0) pts[j]->bend_radius = fmax(r * pts[j]->bend_radius, pts[j]->od / 2.0);
                pts[j + 1]->bend_radius =
                    fmax(r * pts[j + 1]->bend_radius, pts[j + 1]->od / 2.0);
                // Taken again after the shrink, because it becomes the near-end tangent of the
                // next segment.
                c = tangent_at(pts, j + 1);
                changed = true;
            }
            t = c;
        }
        if (!changed) break;
    }
}

}  // namespace

void pipe_prim::unit(vect_t v) {
    const double sq = MAGSQ(v);
    // Compares the squared length, which skips the root and leaves vectors that are already
    // normalised bit for bit unchanged.
    if (fabs(sq - 1.0) < 1.1920928955078125e-07) return;
    const double len = sqrt(sq);
    // Coinciding points yield a zero vector instead of a division by zero; collinear() then
    // reports true and the tangent length is 0.
    if (len < 2.220446049250313e-16) {
        VSETALL(v, 0.0);
        return;
    }
    VSCALE(v, v, 1.0 / len);
}

double pipe_prim::tangent_length(const point_t a, const point_t p, const point_t b,
                                 double bend_radius) {
    vect_t v1, v2;
    VSUB2(v1, a, p);
    VSUB2(v2, b, p);
    unit(v1);
    unit(v2);
    if (collinear(v1, v2)) return 0.0;
    double d = VDOT(v1, v2);
    // Rounding may leave the product a little outside -1 to 1, where acos has no value.
    if (d > 1.0) d = 1.0;
    if (d < -1.0) d = -1.0;
    // A right-angled corner with bend radius 5 uses up 5 * tan(45 degrees) = 5 of each adjoining
    // segment. The sharper the turn, the more it uses.
    return bend_radius * tan((M_PI - acos(d)) / 2.0);
}

extern "C" {

int rt_pipe_check_violations(struct zu_ptbl *violations, const struct zu_list *points,
                             int verbose) {
    // Walks the pipe once and returns the number of broken rules, 0 for a legal pipe. The table
    // can hold more entries than that number, because collinear points are recorded with severity
    // 1 and not counted.
    const std::vector<wdb_pipe_pnt *> pts = points_of(points);
    const int n = (int)pts.size();
    // Returns early, since the checks below read the first point and the last segment.
    if (n < 2) {
        if (verbose) zu_log(n == 0 ? "Pipe has no points\n" : "Pipe has fewer than 2 points\n");
        record(violations, 1005, 2, -1, -1, 0.0, 0.0,
               n == 0 ? "pipe has no points" : "pipe has fewer than 2 points");
        return 1;
    }
    int count = 0;
    auto check_id = [&](int k) {
        const wdb_pipe_pnt *p = pts[k];
        // Equal diameters count as a violation too, as they leave no wall.
        if (p->id >= p->od) {
            count++;
            if (verbose)
                zu_log("Inner diameter (%gmm) has to be less than outer diameter (%gmm)\n", p->id,
                       p->od);
            record(violations, 1000, 2, k, -1, p->id, p->od,
                   "inner diameter has to be less than outer diameter");
        }
    };
    auto check_bend = [&](int k) {
        const wdb_pipe_pnt *p = pts[k];
        // A bend radius equal to the outer radius passes: an outer diameter of 30 needs a bend
        // radius of at least 15.
        if (p->bend_radius < p->od / 2.0) {
            count++;
            if (verbose)
                zu_log("Bend radius (%gmm) is less than outer radius at (%g %g %g)\n",
                       p->bend_radius, V3ARGS(p->coord));
            record(violations, 1001, 2, k, -1, p->bend_radius, p->od / 2.0,
                   "bend radius is less than outer radius");
        }
    };
    check_id(0);
    check_bend(0);
    // d carries the tangent length used at the previous point, and m the length of the segment
    // after the current one. Both start at 0 because the first point has no bend.
    double d = 0.0, m = 0.0;
    for (int k = 1; k <= n - 2; k++) {
        const wdb_pipe_pnt *a = pts[k - 1], *p = pts[k], *b = pts[k + 1];
        check_id(k);
        check_bend(k);
        vect_t v1, v2;
        VSUB2(v1, a->coord, p->coord);
        VSUB2(v2, b->coord, p->coord);
        const double len = MAGNITUDE(v1);
        m = MAGNITUDE(v2);
        pipe_prim::unit(v1);
        pipe_prim::unit(v2);
        double c = 0.0;
        if (collinear(v1, v2)) {
            record(violations, 1004, 1, k, -1, 0.0, 0.0, "collinear or degenerate bend point");
        } else {
            const double dot = VDOT(v1, v2);
            const double theta = M_PI - acos(fmax(-1.0, fmin(1.0, dot)));
            c = p->bend_radius * tan(theta / 2.0);
            // The bends at both ends share one segment: with d = 6 and c = 5 a length of 10 is too
            // short, while a length of exactly 11 passes.
            if (d + c > len) {
                count++;
                if (verbose) {
                    zu_log("Bend radii (%gmm) at (%g %g %g) and (%gmm) at (%g %g %g) are too "
                           "large\n",
                           a->bend_radius, V3ARGS(a->coord), p->bend_radius, V3ARGS(p->coord));
                    zu_log("for pipe segment between (%g %g %g) and (%g %g %g)\n",
                           V3ARGS(a->coord), V3ARGS(p->coord));
                    zu_log("failed test: %g + %g > %g\n", c, d, len);
                }
                record(violations, 1002, 2, k - 1, k, d + c, len,
                       "adjacent bend radii consume more than segment length");
                if (verbose) {
                    zu_log("angle(%g) = M_PI(%g) - acos(VDOT(v1, v2)(%g))(%g)\n", theta, M_PI,
                           dot, acos(dot));
                    zu_log("v1: (%g %g %g)\n", V3ARGS(v1));
                    zu_log("v2: (%g %g %g)\n", V3ARGS(v2));
                }
            }
        }
        // After a collinear point this is 0, so the next segment has its whole length free at its
        // near end.
        d = c;
    }
    // The last point gets the diameter check alone; its bend radius is not tested.
    check_id(n - 1);
    // The final segment has a bend at its near end only, so the loop, which tests the segment
    // before each interior point, does not reach it. With two points there is no bend and the test
    // is skipped.
    if (n >= 3 && m < d) {
        count++;
        if (verbose) {
            zu_log("last segment (%g %g %g) to (%g %g %g) is too short to allow\n",
                   V3ARGS(pts[n - 2]->coord), V3ARGS(pts[n - 1]->coord));
            zu_log("bend radius of %gmm\n", pts[n - 2]->bend_radius);
        }
        record(violations, 1003, 2, n - 2, n - 1, d, m,
               "last segment is too short for preceding bend radius");
    }
    return count;
}

// Used by the point operations below as a yes or no: nonzero means illegal, with the reasons
// logged.
int rt_pipe_ck(const struct zu_list *points) { return rt_pipe_check_violations(nullptr, points, 1); }

int rt_pipe_validate(struct zu_ptbl *violations, const struct rt_pipe_internal *pip) {
    RT_PIPE_CK_MAGIC(pip);
    return rt_pipe_check_violations(violations, &pip->points, 0);
}

int rt_pipe_project_apply(struct rt_constraint_edit_result *result, struct rt_db_internal *ip,
                          const struct rt_pipe_edit_request *edit,
                          const struct rt_constraint_edit_policy *policy) {
    // This return and the one for a wrong type leave `result` untouched.
    if (!result || !ip || !policy) return 1;
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_PIPE) return 1;
    rt_pipe_internal *pip = pipe_prim::record_of(ip);
    if (pip->points.magic == 0) ZU_LIST_INIT(&pip->points);
    // Cleared before the first count is stored, so nothing from an earlier edit remains.
    rt_constraint_edit_result_clear(result);
    result->violations_before = rt_pipe_check_violations(nullptr, &pip->points, 0);

    const std::vector<wdb_pipe_pnt *> pts = points_of(&pip->points);
    // Snapshot taken before the edit, so one restore undoes the edit and any repair made after it.
    std::vector<Saved> saved;
    saved.reserve(pts.size());
    for (const auto *p : pts) {
        Saved s;
        VMOVE(s.coord, p->coord);
        s.id = p->id;
        s.od = p->od;
        s.bend = p->bend_radius;
        saved.push_back(s);
    }
    // Without a request the current points are judged under the policy as they stand.
    if (edit) apply_edit(pts, edit);
    int count = rt_pipe_check_violations(nullptr, &pip->points, 0);

    // All modes judge the edited points: 1 keeps them whatever the count, 0 keeps them only
    // without violations, and 2 and 3 try a repair before giving up. The return value is 1
    // whenever the points were put back.
    switch (policy->mode) {
        case 1:
            result->accepted = 1;
            result->violations_after = count;
            rt_pipe_check_violations(&result->violations, &pip->points, 0);
            zu_vls_printf(&result->message, "warn-only policy: %d violations", count);
            return 0;
        case 0:
            result->accepted = count == 0;
            // Holds the count found with the edit in place, even if the points are restored next.
            result->violations_after = count;
            if (count > 0) {
                restore(pts, saved);
                rt_pipe_check_violations(&result->violations, &pip->points, 0);
            }
            zu_vls_printf(&result->message, "reject policy: %d violations", count);
            return count > 0 ? 1 : 0;
        case 2:
        case 3: {
            bool restored = false;
            if (count == 0) {
                result->accepted = 1;
                result->adjusted = 0;
                result->violations_after = 0;
            } else {
                snap_repair(pts);
                count = rt_pipe_check_violations(nullptr, &pip->points, 0);
                result->accepted = count == 0;
                // Set as soon as a repair was attempted, also when it fails and is undone;
                // `accepted` tells the two apart.
                result->adjusted = 1;
                result->violations_after = count;
                if (count > 0) {
                    restore(pts, saved);
                    rt_pipe_check_violations(&result->violations, &pip->points, 0);
                    restored = true;
                }
            }
            zu_vls_printf(&result->message, "snap policy: %d violations", count);
            return restored ? 1 : 0;
        }
        default:
            result->accepted = 0;
            zu_vls_strcpy(&result->message, "unknown policy");
            // An unknown mode must not leave the edit behind, since it has already been applied.
            restore(pts, saved);
            return 1;
    }
}

struct wdb_pipe_pnt *rt_pipe_get_seg_i(struct rt_pipe_internal *pip, int k) {
    RT_PIPE_CK_MAGIC(pip);
    // Negative positions and, after the walk, positions past the end give nullptr.
    if (k < 0 || pip->points.magic == 0) return nullptr;
    int i = 0;
    for (wdb_pipe_pnt *p = pipe_prim::first(&pip->points); p; p = pipe_prim::next(&pip->points, p))
        if (i++ == k) return p;
    return nullptr;
}

int rt_pipe_get_i_seg(const struct rt_pipe_internal *pip, const struct wdb_pipe_pnt *pp) {
    RT_PIPE_CK_MAGIC(pip);
    if (pip->points.magic == 0) return -1;
    int i = 0;
    // Compares addresses, not coordinates, so a copy of a point is not found and gives -1.
    for (const wdb_pipe_pnt *p = pipe_prim::first(&pip->points); p;
         p = pipe_prim::next(&pip->points, p), i++)
        if (p == pp) return i;
    return -1;
}

int rt_pipe_move_pnt(struct rt_pipe_internal *pip, struct wdb_pipe_pnt *pp, const point_t pos) {
    RT_PIPE_CK_MAGIC(pip);
    ZU_CK_MAGIC(pp, WDB_PIPESEG_MAGIC, "pipe segment");
    // The rules look at the whole pipe, so the point is moved in place, checked, and put back if
    // the check fails. Any violation refuses the move, even one that was there before.
    point_t old;
    VMOVE(old, pp->coord);
    VMOVE(pp->coord, pos);
    if (!rt_pipe_ck(&pip->points)) return 0;
    zu_log("Cannot move point there\n");
    VMOVE(pp->coord, old);
    return 1;
}

}  // extern "C"

namespace {

// Adds a point at `pos` after (or before) `pp`, or at the end (front) without one; the new point
// stays when the pipe still passes the rules.
wdb_pipe_pnt *add_point(rt_pipe_internal *pip, wdb_pipe_pnt *pp, const point_t pos, bool before) {
    RT_PIPE_CK_MAGIC(pip);
    if (pp) ZU_CK_MAGIC(pp, WDB_PIPESEG_MAGIC, "pipe point");
    if (pip->points.magic == 0) ZU_LIST_INIT(&pip->points);
    // The first point skips the check, which would reject it for being fewer than two points. It
    // gets fixed values that fit each other: no bore, outer diameter 30, and bend radius 40, above
    // the required 15.
    if (!pp && ZU_LIST_IS_EMPTY(&pip->points)) {
        auto *np = pipe_prim::append(&pip->points, pos, 0.0, 30.0, 40.0);
        if (before) {
            zu_list_dequeue(&np->l);
            zu_list_append(&pip->points, &np->l);
        }
        return np;
    }
    // The new point copies diameters and bend radius from `pp`, or from the end of the pipe it is
    // joined to.
    const wdb_pipe_pnt *src =
        pp ? pp
           : reinterpret_cast<const wdb_pipe_pnt *>(before ? pip->points.forw : pip->points.back);
    auto *np = static_cast<wdb_pipe_pnt *>(zu_calloc(1, sizeof(wdb_pipe_pnt), "struct wdb_pipe_pnt"));
    // Set by hand because calloc leaves it 0 and the check below tests the magic of every point it
    // walks.
    np->l.magic = WDB_PIPESEG_MAGIC;
    VMOVE(np->coord, pos);
    np->id = src->id;
    np->od = src->od;
    np->bend_radius = src->bend_radius;
    if (pp) {
        if (before)
            zu_list_insert(&pp->l, &np->l);
        else
            zu_list_append(&pp->l, &np->l);
    } else if (before) {
        // The list is circular, so appending after the head makes the point the first one, and
        // inserting before the head makes it the last.
        zu_list_append(&pip->points, &np->l);
    } else {
        zu_list_insert(&pip->points, &np->l);
    }
    // On refusal the new point is unlinked and freed, and `pp` comes back, null if none was given.
    // A result different from `pp` therefore means that the point was added.
    if (rt_pipe_ck(&pip->points)) {
        zu_list_dequeue(&np->l);
        zu_free(np, "struct wdb_pipe_pnt");
        return pp;
    }
    return np;
}

}  // namespace

extern "C" {

struct wdb_pipe_pnt *rt_pipe_add_pnt(struct rt_pipe_internal *pip, struct wdb_pipe_pnt *pp,
                                     const point_t pos) {
    return add_point(pip, pp, pos, false);
}

struct wdb_pipe_pnt *rt_pipe_ins_pnt(struct rt_pipe_internal *pip, struct wdb_pipe_pnt *pp,
                                     const point_t pos) {
    return add_point(pip, pp, pos, true);
}

struct wdb_pipe_pnt *rt_pipe_delete_pnt(struct wdb_pipe_pnt *pp) {
    WDB_PIPESEG_CK(pp);
    // The caller passes no pipe, so the list head is found by following the links until its own
    // magic turns up. The point must therefore be linked in a list.
    zu_list *head = pp->l.forw;
    while (head->magic != ZU_LIST_HEAD_MAGIC) head = head->forw;
    if (pp->l.forw == head && pp->l.back == head) {
        zu_log("Cannot delete last point in pipe\n");
        return pp;
    }
    // Both neighbours are kept, as they fix the place to put the point back and supply the return
    // value.
    zu_list *after = pp->l.forw;
    zu_list *before = pp->l.back;
    zu_list_dequeue(&pp->l);
    // With two points the remaining one fails the check, so a deletion here does not leave fewer
    // than two.
    if (rt_pipe_ck(head)) {
        zu_log("Cannot delete this point, it will result in an illegal pipe\n");
        // Puts the point back where it was. If it was last, `after` is the head and `before` is a
        // real point, as a lone point was refused above.
        if (after != head)
            zu_list_insert(after, &pp->l);
        else
            zu_list_append(before, &pp->l);
        return pp;
    }
    // From here `pp` is gone. The caller gets the previous point, or the next one if the first was
    // deleted; a refused deletion returns `pp` itself.
    zu_free(pp, "struct wdb_pipe_pnt");
    return reinterpret_cast<wdb_pipe_pnt *>(before != head ? before : after);
}

struct wdb_pipe_pnt *rt_pipe_find_pnt_nearest_pnt(const struct zu_list *points,
                                                  const point_t pick, const mat_t mat) {
    if (!points || points->magic == 0) return nullptr;
    // The third column of `mat`, divided by its scale element, is the direction of a line through
    // `pick`. Distances are measured to that line, so how deep a point lies along it does not
    // matter.
    vect_t dir = {mat[2], mat[6], mat[10]};
    VSCALE(dir, dir, 1.0 / mat[15]);
    wdb_pipe_pnt *best = nullptr;
    double best_d = 1e73;
    for (wdb_pipe_pnt *p = pipe_prim::first(points); p; p = pipe_prim::next(points, p)) {
        WDB_PIPESEG_CK(p);
        const double d = zg_dist_line3_pnt3(pick, dir, p->coord);
        // The strict comparison keeps the earlier of two equally near points; an initialised list
        // without points leaves `best` null.
        if (d < best_d) {
            best_d = d;
            best = p;
        }
    }
    return best;
}

}  // extern "C"
