// The pick subcommand: the edge, face or vertex of a B-rep nearest a line, by default the view's
// line of sight through its centre; candidates come from an R-tree of element boxes that the
// line crosses and are ranked by exact distances.

#include <brepkit/line.h>
#include <brepkit/nurbs_curve.h>
#include <fcntl.h>
#include <nurbsolid/closest_point.h>
#include <unistd.h>
#include <zg/box.h>
#include <zg/rtree/rtree.h>
#include <zu/color.h>
#include <zu/log.h>
#include <zv/plot3.h>
#include <zv/view.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "brep_private.h"

namespace {

using ElementTree = zg::rtree::RTree<int, double, 3, 8>;

const char kPickUsage[] = "brep [options] <objname> pick <subcommand> [args]\n";
// Used twice in pick_f: the projection loop stops once the gap changes by less than this, and a
// surface distance below it counts as the line touching the surface.
constexpr double kLinearTol = 2.3283064365386963e-10;

// A line prepared in three forms: origin and direction as given, reciprocals for the box test, and
// a finite segment for the distance calls. dir keeps the length it came with; line is the form
// built from a unit vector.
struct PickRay {
    ON_3dPoint origin;
    ON_3dVector dir;
    // Componentwise 1/dir, so a slab test needs no division per box. A zero component becomes an
    // infinity, which is how an axis-parallel line is expressed.
    ON_3dVector inv;
    // Runs 2 * diag to both sides of origin. With diag 10, origin (0,0,0) and dir (0,0,3) it goes
    // from z = -20 to z = 20.
    ON_Line line;
    double diag;
};

// The pick ray from six arguments or from the current view; false after a message.
bool pick_ray(brep_subcmd_context *sc, const ON_Brep *b, int argc, const char **argv,
              PickRay &ray) {
    // Filled before the branch because the view case uses it to place the origin, and the segment
    // length below depends on it in both cases.
    ray.diag = b->BoundingBox().Diagonal().Length();
    // The element name plus six numbers makes 7. handler_front has already turned away counts
    // other than 1 and 7, so the else branch means no coordinates were typed.
    if (argc == 7) {
        fastf_t v[6];
        for (int k = 0; k < 6; ++k) {
            if (zu_opt_fastf_t(sc->result, 1, &argv[k + 1], &v[k]) < 0) return false;
            // An infinite or undefined coordinate gives no line to measure against.
            if (!std::isfinite(v[k])) {
                zu_vls_printf(sc->result, "need six values for point and direction\n");
                return false;
            }
        }
        ray.origin = ON_3dPoint(v[0], v[1], v[2]);
        ray.dir = ON_3dVector(v[3], v[4], v[5]);
    } else {
        const zview *view = sc->brep->ged_context->ged_current_view;
        if (!view) {
            zu_vls_printf(sc->result, ": no current view set\n");
            return false;
        }
        // The view's depth axis and its centre, in the database's base unit.
        const ON_3dVector z(view->gv_rotation[8], view->gv_rotation[9], view->gv_rotation[10]);
        // The view matrix holds the translation that carries the centre to zero, so its last
        // column is negated to recover the centre: a column of (-5, 0, 2) gives (5, 0, -2).
        const ON_3dPoint c(-view->gv_center[3], -view->gv_center[7], -view->gv_center[11]);
        // Backs off one diagonal from the centre towards the viewer and looks the opposite way.
        // pick_f later ranks touched faces by distance from this point, so moving it changes which
        // face counts as the front one.
        ray.origin = c + z * ray.diag;
        ray.dir = ON_3dVector(-z.x, -z.y, -z.z);
    }
    ray.inv = ON_3dVector(1.0 / ray.dir.x, 1.0 / ray.dir.y, 1.0 / ray.dir.z);
    // Works on a copy, so ray.dir keeps matching the reciprocals in ray.inv.
    ON_3dVector u = ray.dir;
    u.Unitize();
    ray.line = ON_Line(ray.origin - u * (2 * ray.diag), ray.origin + u * (2 * ray.diag));
    return true;
}

// Every element whose box the ray's line crosses, on either side of its origin.
size_t ray_search(const ElementTree &tree, const PickRay &ray, std::set<int> &out) {
    // Ids are inserted once per element by the handlers, so this count equals the number of ids
    // added; callers use zero to report that nothing is near.
    size_t n = 0;
    const point_t o = {ray.origin.x, ray.origin.y, ray.origin.z};
    const vect_t inv = {ray.inv.x, ray.inv.y, ray.inv.z};
    tree.walk([&](int id, const ElementTree::Rect &r) {
        fastf_t tnear = 0, tfar = 0;
        if (zg_isect_aabb_ray(&tnear, &tfar, o, inv, r.min, r.max)) {
            out.insert(id);
            ++n;
        }
        // True keeps the walk going. The line can cross several boxes and the nearest element is
        // not known until they have been measured.
        return true;
    });
    return n;
}

// The element boxes as plot3 outlines in "tree.plot3"; an existing link there is refused like a
// file that cannot be created.
void plot_tree(const ElementTree &tree) {
    // O_TRUNC replaces the contents left by an earlier pick, and O_CLOEXEC keeps the descriptor
    // from being inherited by a program started through exec. The path is relative, so the file
    // lands in the current directory.
    const int fd = open("tree.plot3", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Failure is silent: the plot is a side product and the pick result does not depend on it.
    if (fd < 0) return;
    FILE *fp = fdopen(fd, "wb");
    // fdopen takes over the descriptor only when it succeeds, so on failure it still has to be
    // closed here; after success fclose closes both.
    if (!fp) {
        close(fd);
        return;
    }
    zu_color c;
    zu_color_rand(&c, ZU_COLOR_RANDOM_HUE);
    plot3_pl_color_zuc(fp, &c);
    tree.walk([&](int, const ElementTree::Rect &r) {
        const double *lo = r.min, *hi = r.max;
        // Traces a closed outline: move to corner 0, draw to corners 1 to 3, then back to corner
        // 0.
        auto quad = [&](const double(*p)[3]) {
            plot3_pdv_3move(fp, p[0]);
            for (int k = 1; k < 4; ++k) plot3_pdv_3cont(fp, p[k]);
            plot3_pdv_3cont(fp, p[0]);
        };
        // The four sides facing x and y are enough to show the whole box, because their top and
        // bottom strokes already form the outlines of the two z faces.
        const double xmax[4][3] = {{hi[0], lo[1], lo[2]},
                                   {hi[0], hi[1], lo[2]},
                                   {hi[0], hi[1], hi[2]},
                                   {hi[0], lo[1], hi[2]}};
        const double ymin[4][3] = {{lo[0], lo[1], lo[2]},
                                   {hi[0], lo[1], lo[2]},
                                   {hi[0], lo[1], hi[2]},
                                   {lo[0], lo[1], hi[2]}};
        const double xmin[4][3] = {{lo[0], lo[1], lo[2]},
                                   {lo[0], hi[1], lo[2]},
                                   {lo[0], hi[1], hi[2]},
                                   {lo[0], lo[1], hi[2]}};
        const double ymax[4][3] = {{lo[0], hi[1], lo[2]},
                                   {hi[0], hi[1], lo[2]},
                                   {hi[0], hi[1], hi[2]},
                                   {lo[0], hi[1], hi[2]}};
        quad(xmax);
        quad(ymin);
        quad(xmin);
        quad(ymax);
        return true;
    });
    fclose(fp);
}

// The front of the three handlers; -1 to go on, else the value to return.
int handler_front(brep_subcmd_context *sc, int argc, const char **argv, const char *usage,
                  const char *purpose) {
    // The probes count only as the sole argument and must be answered before the argument count is
    // checked, since two words would otherwise be rejected as a wrong number of values.
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        if (usage)
            zu_vls_printf(sc->result, "%s\n%s\n", usage, purpose);
        else
            zu_vls_printf(sc->result, "%s\n", purpose);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(sc->result, "%s\n", purpose);
        return 0;
    }
    if (argc != 1 && argc != 7) {
        zu_vls_printf(sc->result, "need six values for point and direction\n");
        return 1;
    }
    return -1;
}

// Without verbose the output is the bare index, so scripts can read it. When no candidate could be
// measured, best is still -1 and that is what gets printed.
void answer(brep_subcmd_context *sc, const char *kind, int best, double dist) {
    if (sc->brep->verbose)
        zu_vls_printf(sc->result, "m_%s[%d]: %g\n", kind, best, dist);
    else
        zu_vls_printf(sc->result, "%d\n", best);
}

// The id stored with the box is the element's index in its B-rep array, which lets the handlers
// index m_E, m_V or m_F directly with what ray_search returns.
void insert_box(ElementTree &tree, const ON_BoundingBox &bb, int id) {
    const double lo[3] = {bb.m_min.x, bb.m_min.y, bb.m_min.z};
    const double hi[3] = {bb.m_max.x, bb.m_max.y, bb.m_max.z};
    tree.insert(lo, hi, id);
}

// Works in two stages: padded edge boxes give candidates, then the distance from each candidate's
// curve to the segment decides. The E pick writes no tree plot, unlike F and V.
int pick_e(void *bs, int argc, const char **argv) {
    auto *sc = static_cast<brep_subcmd_context *>(bs);
    const int front =
        handler_front(sc, argc, argv, "brep [options] <objname1> pick E [px py pz dx dy dz]",
                      "pick closest 3D edge to line");
    if (front >= 0) return front;
    const ON_Brep *b = brep_of(sc->brep);
    PickRay ray;
    if (!pick_ray(sc, b, argc, argv, ray)) return 1;
    ElementTree tree;
    for (int i = 0; i < b->m_E.Count(); ++i) {
        ON_BoundingBox bb = b->m_E[i].BoundingBox();
        const double g = 0.1 * bb.Diagonal().Length();
        // Pointers into bb let one loop widen the three axes in place, so the box inserted
        // afterwards is the padded one.
        double *lo[3] = {&bb.m_min.x, &bb.m_min.y, &bb.m_min.z};
        double *hi[3] = {&bb.m_max.x, &bb.m_max.y, &bb.m_max.z};
        for (int k = 0; k < 3; ++k) {
            // Thin axes get much more padding, because a straight edge along an axis has a flat
            // box that a line passing close by would miss. An edge of length 10 along x has g = 1:
            // x grows by 0.05 at both ends, y and z by 0.5.
            const double grow = (*hi[k] - *lo[k] < g) ? 0.5 * g : 0.05 * g;
            *lo[k] -= grow;
            *hi[k] += grow;
        }
        insert_box(tree, bb, i);
    }
    std::set<int> candidates;
    if (ray_search(tree, ray, candidates) == 0) {
        zu_vls_printf(sc->result, "no nearby edges found\n");
        return 0;
    }
    int best = -1;
    double best_dist = DBL_MAX;
    for (int i : candidates) {
        const ON_Curve *c = b->m_E[i].EdgeCurveOf();
        if (!c) continue;
        ON_NurbsCurve nc;
        c->GetNurbForm(nc);
        double d = 0;
        // The strict comparison keeps the lower index on a tie, as the set is walked in ascending
        // order. Edges whose search fails are passed over.
        if (ON_NurbsCurve_ClosestPointToLineSegment(&d, nullptr, &nc, ray.line, ray.diag,
                                                    nullptr) &&
            d < best_dist) {
            best = i;
            best_dist = d;
        }
    }
    answer(sc, "E", best, best_dist);
    return 0;
}

// A vertex has no extent, so a cube scaled to its surroundings stands in for it in the tree. The
// null usage makes the help probe print just the purpose.
int pick_v(void *bs, int argc, const char **argv) {
    auto *sc = static_cast<brep_subcmd_context *>(bs);
    const int front = handler_front(sc, argc, argv, nullptr, "pick closest 3D vertex to line");
    if (front >= 0) return front;
    const ON_Brep *b = brep_of(sc->brep);
    PickRay ray;
    if (!pick_ray(sc, b, argc, argv, ray)) return 1;
    ElementTree tree;
    for (int i = 0; i < b->m_V.Count(); ++i) {
        const ON_BrepVertex &v = b->m_V[i];
        // Half-width from the mean control-polygon length of the vertex's edge curves; a
        // vertex without edges, or whose edges have no curve, takes a share of the B-rep's size.
        double sum = 0;
        int curves = 0;
        for (int k = 0; k < v.EdgeCount(); ++k) {
            const ON_BrepEdge *e = v.Edge(k);
            const ON_Curve *c = e ? e->EdgeCurveOf() : nullptr;
            if (!c) continue;
            ON_NurbsCurve nc;
            c->GetNurbForm(nc);
            sum += nc.ControlPolygonLength();
            ++curves;
        }
        // Curves of length 4 and 6 average 5 and give h = 1, a cube of side 2. With no curves and
        // a diagonal of 10, h is 0.5; the test also avoids dividing by zero.
        const double h = curves ? 0.2 * (sum / curves) : 0.05 * ray.diag;
        const ON_3dPoint p = v.Point();
        insert_box(tree,
                   ON_BoundingBox(ON_3dPoint(p.x - h, p.y - h, p.z - h),
                                  ON_3dPoint(p.x + h, p.y + h, p.z + h)),
                   i);
    }
    plot_tree(tree);
    std::set<int> candidates;
    if (ray_search(tree, ray, candidates) == 0) {
        zu_vls_printf(sc->result, "no nearby vertices found\n");
        return 0;
    }
    int best = -1;
    double best_dist = DBL_MAX;
    for (int i : candidates) {
        const double d = ray.line.MinimumDistanceTo(b->m_V[i].Point());
        if (d < best_dist) {
            best = i;
            best_dist = d;
        }
    }
    answer(sc, "V", best, best_dist);
    return 0;
}

// Per candidate face this finds a starting point on the line, then projects back and forth between
// line and surface until the gap settles. Progress goes to the log, the indices to the result.
int pick_f(void *bs, int argc, const char **argv) {
    auto *sc = static_cast<brep_subcmd_context *>(bs);
    const int front =
        handler_front(sc, argc, argv, "brep [options] <objname1> pick F [px py pz dx dy dz]",
                      "pick closest face");
    if (front >= 0) return front;
    const ON_Brep *b = brep_of(sc->brep);
    PickRay ray;
    if (!pick_ray(sc, b, argc, argv, ray)) return 1;
    ElementTree tree;
    for (int i = 0; i < b->m_F.Count(); ++i) insert_box(tree, b->m_F[i].BoundingBox(), i);
    plot_tree(tree);
    std::set<int> candidates;
    if (ray_search(tree, ray, candidates) == 0) {
        zu_vls_printf(sc->result, "no nearby faces found\n");
        return 0;
    }
    int best = -1;
    double best_dist = DBL_MAX;
    for (int i : candidates) {
        // Candidates are listed in the result as they are examined, so the picked face is the last
        // line of the output.
        zu_vls_printf(sc->result, "%d\n", i);
        const ON_BrepFace &f = b->m_F[i];
        // Seed: the outer loop's edge point nearest the line; the ray origin when none is found.
        ON_3dPoint seed = ray.origin;
        double seed_dist = DBL_MAX;
        if (const ON_BrepLoop *outer = f.OuterLoop()) {
            for (int k = 0; k < outer->TrimCount(); ++k) {
                const ON_BrepTrim *t = outer->Trim(k);
                // A trim need not have an edge, for example one at a surface pole, so the edge and
                // its curve are both checked before use.
                const ON_BrepEdge *e = t ? t->Edge() : nullptr;
                const ON_Curve *c = e ? e->EdgeCurveOf() : nullptr;
                if (!c) continue;
                ON_NurbsCurve nc;
                c->GetNurbForm(nc);
                double d = 0, tp = 0;
                if (ON_NurbsCurve_ClosestPointToLineSegment(&d, &tp, &nc, ray.line, ray.diag,
                                                            nullptr) &&
                    d < seed_dist) {
                    seed_dist = d;
                    seed = c->PointAt(tp);
                }
            }
        }
        const ON_Surface *s = f.SurfaceOf();
        if (!s) continue;
        double tq = 0;
        ray.line.ClosestPointTo(seed, &tq);
        ON_3dPoint q = ray.line.PointAt(tq);
        zu_log("%d l3d: %f %f %f\n", i, q.x, q.y, q.z);
        double sdist = DBL_MAX;
        ON_2dPoint uv;
        ON_3dPoint sp;
        if (!surface_GetClosestPoint3dFirstOrder(s, q, uv, sp, sdist, 0, 1e-6, 0.005)) {
            zu_log("%d: get closest surface point failed??\n", i);
            continue;
        }
        zu_log("%d s3d: %f %f %f\n", i, sp.x, sp.y, sp.z);
        double d = q.DistanceTo(sp), prev = 0;
        // Alternates nearest point on the line and nearest point on the surface. Gaps of 0.5, 0.2,
        // 0.2 run the body twice: 0.5 against the initial 0, then 0.2 against 0.5; the repeated
        // 0.2 ends it. A failed search also ends it, keeping the last d.
        while (std::fabs(d - prev) >= kLinearTol) {
            ray.line.ClosestPointTo(sp, &tq);
            q = ray.line.PointAt(tq);
            zu_log("%d l3d+: %f %f %f\n", i, q.x, q.y, q.z);
            if (!surface_GetClosestPoint3dFirstOrder(s, q, uv, sp, sdist, 0, 1e-6, 0.005)) {
                zu_log("%d: get closest surface point failed??\n", i);
                break;
            }
            zu_log("%d s3d+: %f %f %f\n", i, sp.x, sp.y, sp.z);
            prev = d;
            d = q.DistanceTo(sp);
        }
        zu_log("%d cdist: %f\n", i, d);
        zu_log("%d sdist: %f\n", i, sdist);
        // Where the line meets the surface the gap is practically zero and cannot order several
        // such faces, so d becomes the distance from the ray origin to the meeting point.
        if (std::fabs(sdist) < kLinearTol) {
            d = ray.origin.DistanceTo(sp);
            zu_log("%d hdist: %f\n", i, d);
            zu_log("center %f %f %f\n", sp.x, sp.y, sp.z);
        }
        if (d < best_dist) {
            best = i;
            best_dist = d;
        }
    }
    answer(sc, "F", best, best_dist);
    return 0;
}

// Maps the typed element letter to its handler; the null row marks the end and must stay last.
// pick_dispatch checks names against this same table.
const struct zu_cmdtab kPickTable[] = {
    {"E", pick_e}, {"F", pick_f}, {"V", pick_v}, {nullptr, nullptr}};

}  // namespace

// Here argv[0] is the element letter. The B-rep check comes first, which is why the handlers use
// brep_of without testing it.
int pick_dispatch(brep_cmd_context *gb, int argc, const char **argv) {
    brep_subcmd_context sc{gb, brep_result(gb), kPickTable};
    if (!brep_of(gb)) {
        zu_vls_printf(sc.result, "attempting to pick, but no ON_Brep data present\n");
        return 1;
    }
    // An unknown letter gets the list of valid ones. A help probe after it, or an empty command
    // line, skips this block and is left to brep_nested_run.
    if (argc >= 1 && !(argc >= 2 && std::strcmp(argv[1], "--print-help") == 0) &&
        zu_cmd_valid(kPickTable, argv[0]) != 0) {
        zu_vls_printf(sc.result, "invalid pick type \"%s\" specified\n", argv[0]);
        zu_vls_printf(sc.result, "%s", kPickUsage);
        zu_vls_printf(sc.result, "Available subcommands:\n");
        brep_list_table(sc.result, kPickTable, &sc, "\t\t");
        return 1;
    }
    return brep_nested_run(sc.result, kPickTable, &sc, kPickUsage, "\t\t", argc, argv);
}
