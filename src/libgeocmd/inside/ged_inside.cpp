// The inside construction: every bounding surface of an outside solid moved inwards by its own
// thickness, one routine per kind of solid, with the prompts for whatever is still missing.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <geocmd/ged.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_offset.h>
#include <topomesh/nmg_recover.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_vsolve.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/part.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <tracer/wdb.h>
#include <zg/plane.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

namespace {

constexpr double kZero = 1e-77;                   // a value below this counts as zero
constexpr double kVanished = 1e-39;               // the length of an axis that shrinks away
const double kNoLength = std::ldexp(1.0, -52);    // a shorter vector has no length
const double kUnitSlack = std::ldexp(1.0, -23);   // squared lengths this close to 1 are unit
constexpr double kEllMargin = 1e-8;
constexpr double kTorMargin = 0.01;
constexpr double kSameSq = 1e-18;  // squared distance of points taken for one
constexpr double kArb7EdgeShare = 1e-3;  // shortest edge of an inside ARB7, of its solid's size
constexpr size_t kV4NameMax = 16;

const struct zn_tol kStdTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 0.999999};

// The prompts of each kind, in the order the thicknesses are read.
const char *const kTorPrompts[] = {"Enter desired thickness: "};
const char *const kTgcPrompts[] = {"Enter thickness for base (AxB): ",
                                   "Enter thickness for top (CxD): ", "Enter thickness for side: "};
const char *const kArbPrompts[5][6] = {
    {"Enter thickness for face 123: ", "Enter thickness for face 124: ",
     "Enter thickness for face 234: ", "Enter thickness for face 134: "},
    {"Enter thickness for face 1234: ", "Enter thickness for face 125: ",
     "Enter thickness for face 235: ", "Enter thickness for face 345: ",
     "Enter thickness for face 145: "},
    {"Enter thickness for face 1234: ", "Enter thickness for face 2356: ",
     "Enter thickness for face 1564: ", "Enter thickness for face 125: ",
     "Enter thickness for face 346: "},
    {"Enter thickness for face 1234: ", "Enter thickness for face 567: ",
     "Enter thickness for face 145: ", "Enter thickness for face 2376: ",
     "Enter thickness for face 1265: ", "Enter thickness for face 3475: "},
    {"Enter thickness for face 1234: ", "Enter thickness for face 5678: ",
     "Enter thickness for face 1485: ", "Enter thickness for face 2376: ",
     "Enter thickness for face 1265: ", "Enter thickness for face 3487: "},
};
constexpr int kArbFaces[5] = {4, 5, 5, 6, 6};
const char *const kNmgPrompts[] = {"Enter thickness for shell: "};
const char *const kBodyPrompts[] = {"Enter thickness for body: "};
const char *const kPlatePrompts[] = {"Enter thickness for front plate (contains V): ",
                                     "Enter thickness for back plate: ",
                                     "Enter thickness for top plate: ",
                                     "Enter thickness for body: "};
const char *const kCapPrompts[] = {"Enter thickness for top plate: ",
                                   "Enter thickness for body: "};

struct Inside {
    struct ged *gedp;
    struct rt_db_internal *ip;
    const struct zn_tol *tol;
    const struct rt_wdb *wdbp;
    std::vector<double> th;  // the thicknesses, in millimetres
    point_t center = {0, 0, 0};  // of an ARB, before its points were moved to the usual slots

    int fail(const char *msg) {
        zu_vls_printf(gedp->ged_result, "%s", msg);
        return GED_ERROR;
    }
};

// The unit vector of v; zero when v has no length.
void unit(vect_t out, const vect_t v) {
    const double sq = MAGSQ(v);
    const double mag = std::sqrt(sq);
    if (mag < kNoLength) {
        VSETALL(out, 0.0);
    } else if (std::fabs(sq - 1.0) < kUnitSlack) {
        VMOVE(out, v);
    } else {
        VSCALE(out, v, 1.0 / mag);
    }
}

double plane_dist(const plane_t pl, const point_t p) { return std::fabs(VDOT(p, pl) - pl[W]); }

// The kind an internal form dispatches on: its primitive id, or the id of its function-table
// row for a form of another major type (a binary object's minor type names no primitive).
int kind_of(const struct rt_db_internal *ip) {
    if (ip->idb_major_type != DB5_MAJORTYPE_ZARVIK && ip->idb_functab)
        return static_cast<int>(ip->idb_functab - OBJ);
    return ip->idb_type;
}

using Point = std::array<double, 3>;
using Plane = std::array<double, 4>;

// True when some point lies outside one of the planes (normals pointing out): walls moved so far
// that they passed each other fold the solid inside out instead of making one.
bool folded(const std::vector<Point> &pts, const std::vector<Plane> &outward,
            const struct zn_tol *tol) {
    for (const Point &p : pts)
        for (const Plane &pl : outward)
            if (VDOT(p.data(), pl.data()) - pl[W] > tol->dist) return true;
    return false;
}

// The moved ARB must still be one, with every point inside every moved wall.
int check_arb(Inside &in, const std::vector<Plane> &outward) {
    const auto *arb = static_cast<const struct rt_arb_internal *>(in.ip->idb_ptr);
    std::vector<Point> pts;
    for (const auto &p : arb->pt) pts.push_back({p[X], p[Y], p[Z]});
    int type = 0, uvec[8], svec[11];
    if (folded(pts, outward, in.tol) || rt_arb_get_cgtype(&type, arb, in.tol, uvec, svec) == 0)
        return in.fail("cannot find inside arb\n");
    return GED_OK;
}

// ARB4, ARB5, ARB6 and ARB8: the planes move towards the centroid, the points follow.
int arb_planes(Inside &in, int type, plane_t planes[6]) {
    auto *arb = static_cast<struct rt_arb_internal *>(in.ip->idb_ptr);
    std::vector<Plane> outward;
    for (int i = 0; i < kArbFaces[type - 4]; i++) {
        const bool out = planes[i][W] > VDOT(in.center, planes[i]);
        if (out) in.th[i] = -in.th[i];
        planes[i][W] += in.th[i];
        const double s = out ? 1.0 : -1.0;
        outward.push_back({s * planes[i][X], s * planes[i][Y], s * planes[i][Z], s * planes[i][W]});
    }
    const int solved = type == 5 ? 4 : 8;
    for (int i = 0; i < solved; i++) {
        if (rt_arb_3face_intersect(arb->pt[i], planes, type, i * 3) < 0)
            return in.fail("cannot find inside arb\n");
    }
    if (type != 5) return check_arb(in, outward);

    // The apex of the pyramid, from the four moved side planes
    static const int kTriples[4][3] = {{1, 2, 3}, {2, 3, 4}, {3, 4, 1}, {4, 1, 2}};
    point_t p[4];
    for (int i = 0; i < 4; i++) {
        const int *t = kTriples[i];
        if (zg_make_pnt_3planes(p[i], planes[t[0]], planes[t[1]], planes[t[2]]) < 0) {
            zu_vls_printf(in.gedp->ged_result,
                          "Cannot find intersection of three planes for point %d:\n", i);
            for (int k = 0; k < 3; k++)
                zu_vls_printf(in.gedp->ged_result, "\t%f %f %f %f\n", planes[t[k]][X],
                              planes[t[k]][Y], planes[t[k]][Z], planes[t[k]][W]);
            return GED_ERROR;
        }
    }
    if (zg_pnt3_pnt3_equal(p[0], p[1], in.tol)) {
        for (int i = 4; i < 8; i++) VMOVE(arb->pt[i], p[0]);
    } else if (plane_dist(planes[0], p[0]) < plane_dist(planes[0], p[1])) {
        VMOVE(arb->pt[5], p[0]);
        VMOVE(arb->pt[6], p[0]);
        VMOVE(arb->pt[4], p[2]);
        VMOVE(arb->pt[7], p[2]);
    } else {
        VMOVE(arb->pt[4], p[3]);
        VMOVE(arb->pt[5], p[3]);
        VMOVE(arb->pt[6], p[1]);
        VMOVE(arb->pt[7], p[1]);
    }
    return check_arb(in, outward);
}

// True when the ARB7's walls, moved by their thicknesses, still meet as the solid's faces did:
// three moved walls of every corner meet inside all the others, and no two corners come
// together. Walls that squeeze an edge of the solid away would leave the vertex solver of the
// mesh a zero-length edge, which it cannot take.
bool arb7_corners_stay_apart(const Inside &in, const plane_t planes[6]) {
    std::vector<Plane> outward, moved;
    for (int i = 0; i < 6; i++) {
        const double s = planes[i][W] > VDOT(in.center, planes[i]) ? 1.0 : -1.0;
        outward.push_back({s * planes[i][X], s * planes[i][Y], s * planes[i][Z], s * planes[i][W]});
        moved.push_back(outward.back());
        moved.back()[W] -= in.th[i];
    }
    const auto *arb = static_cast<const struct rt_arb_internal *>(in.ip->idb_ptr);
    std::vector<std::vector<Point>> corners;  // per distinct corner, where its walls meet now
    std::vector<Point> seen;
    for (const auto &pt : arb->pt) {
        const Point p = {pt[X], pt[Y], pt[Z]};
        bool repeat = false;
        for (const Point &q : seen) repeat |= zg_pnt3_pnt3_equal(p.data(), q.data(), in.tol) != 0;
        if (repeat) continue;
        seen.push_back(p);
        std::vector<int> walls;
        for (int i = 0; i < 6; i++)
            if (std::fabs(VDOT(p.data(), outward[i].data()) - outward[i][W]) < in.tol->dist)
                walls.push_back(i);
        std::vector<Point> meets;
        for (size_t a = 0; a < walls.size(); a++)
            for (size_t b = a + 1; b < walls.size(); b++)
                for (size_t c = b + 1; c < walls.size(); c++) {
                    point_t q;
                    if (zg_make_pnt_3planes(q, moved[walls[a]].data(), moved[walls[b]].data(),
                                            moved[walls[c]].data()) < 0)
                        continue;
                    // Of a corner where four walls met, the points that lie outside the fourth
                    // are no corners of the moved solid.
                    const std::vector<Point> one = {{q[X], q[Y], q[Z]}};
                    if (!folded(one, moved, in.tol)) meets.push_back(one[0]);
                }
        if (meets.empty()) return false;
        corners.push_back(meets);
    }
    // Every edge of the moved solid, old or made where a corner of four walls opens up, must be
    // clearly longer than the distance tolerance, and than a thousandth of the solid's size, for
    // the solver's own steps between them; points of one corner that stay together are one.
    double size = 0;
    for (const Point &p : seen)
        for (const Point &q : seen)
            for (int k = 0; k < 3; k++) size = std::max(size, std::fabs(p[k] - q[k]));
    const double apart = std::max(4 * in.tol->dist, kArb7EdgeShare * size);
    const double apart_sq = apart * apart;
    auto dist_sq = [](const Point &p, const Point &q) {
        const vect_t d = {p[X] - q[X], p[Y] - q[Y], p[Z] - q[Z]};
        return MAGSQ(d);
    };
    for (size_t a = 0; a < corners.size(); a++)
        for (size_t b = a; b < corners.size(); b++)
            for (size_t i = 0; i < corners[a].size(); i++)
                for (size_t j = a == b ? i + 1 : 0; j < corners[b].size(); j++) {
                    const double d = dist_sq(corners[a][i], corners[b][j]);
                    if (d < apart_sq && (a != b || d > kSameSq)) return false;
                }
    return true;
}

// True when the vertices of the table from `from` on are all still vertices of the model.
bool vertices_remain(struct model *m, const struct zu_ptbl &table, int64_t from) {
    struct zu_ptbl now;
    nmg_vertex_tabulate(&now, &m->magic, &rt_vlfree);
    std::vector<const void *> present;
    for (int64_t i = 0; i < now.count; i++) present.push_back(ZU_PTBL_GET(&now, i));
    zu_ptbl_free(&now);
    std::sort(present.begin(), present.end());
    for (int64_t i = from; i < table.count; i++)
        if (!std::binary_search(present.begin(), present.end(), (const void *)ZU_PTBL_GET(&table, i)))
            return false;
    return true;
}

// ARB7: the tessellation's face planes move, its vertices are solved anew and the result is
// kept as a triangle mesh.
int arb7(Inside &in, const plane_t planes[6]) {
    if (!arb7_corners_stay_apart(in, planes))
        return in.fail("Could not find coordinates for inside arb7\n");
    struct zg_tess_tol ttol = {};
    ttol.magic = ZG_TESS_TOL_MAGIC;
    ttol.abs = in.wdbp ? in.wdbp->wdb_ttol.abs : 0.0;
    ttol.rel = in.wdbp ? in.wdbp->wdb_ttol.rel : 0.01;
    ttol.norm = in.wdbp ? in.wdbp->wdb_ttol.norm : 0.0;
    const struct rt_functab *ft = in.ip->idb_functab;
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    if (!ft || !ft->ft_tessellate || ft->ft_tessellate(&r, m, in.ip, &ttol, in.tol) < 0 || !r ||
        ZU_LIST_IS_EMPTY(&r->s_hd)) {
        nmg_km(m);
        return in.fail("Cannot tessellate arb7\n");
    }
    struct shell *s = reinterpret_cast<struct shell *>(r->s_hd.forw);
    for (size_t i = 0; i < 6; i++) {
        struct face_g_plane *found = nullptr;
        int flipped = 0;
        struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
            if (fu->orientation != OT_SAME || !fu->f_p->g.magic_p ||
                *fu->f_p->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
                continue;
            struct face_g_plane *fg = fu->f_p->g.plane_p;
            plane_t pl;
            HMOVE(pl, fg->N);
            if (fu->f_p->flip) HSET(pl, -pl[X], -pl[Y], -pl[Z], -pl[W]);
            if (zg_coplanar(planes[i], pl, in.tol) > 0) {
                found = fg;
                flipped = fu->f_p->flip;
                break;
            }
        }
        if (!found) {
            zu_vls_printf(in.gedp->ged_result, "Could not move face plane for arb7, face #%zu\n",
                          i);
            nmg_km(m);
            return GED_ERROR;
        }
        if (flipped) {
            found->N[W] += in.th[i];
        } else {
            found->N[W] -= in.th[i];
        }
    }
    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &m->magic, &rt_vlfree);
    bool solved = true;
    std::vector<Point> pts;
    for (int64_t i = 0; solved && i < verts.count; i++) {
        auto *v = static_cast<struct vertex *>(ZU_PTBL_GET(&verts, i));
        if (nmg_in_vert(v, 0, &rt_vlfree, in.tol)) solved = false;
        const fastf_t *c = v->vg_p->coord;
        pts.push_back({c[X], c[Y], c[Z]});
        // Walls moved past each other can make the solver join a vertex with others, which it
        // frees: the solid then has lost a corner, and no vertex of the table is solved after it.
        // (A corner of four walls that opens up adds vertices, which the table leaves alone.)
        if (solved && !vertices_remain(m, verts, i + 1)) solved = false;
    }
    zu_ptbl_free(&verts);
    // Walls that met or passed each other leave no solid to triangulate
    if (solved) {
        std::vector<Plane> outward;
        struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
            if (fu->orientation != OT_SAME || !fu->f_p->g.magic_p ||
                *fu->f_p->g.magic_p != NMG_FACE_G_PLANE_MAGIC)
                continue;
            const fastf_t *n = fu->f_p->g.plane_p->N;
            const double sg = fu->f_p->flip ? -1.0 : 1.0;
            outward.push_back({sg * n[X], sg * n[Y], sg * n[Z], sg * n[W]});
        }
        solved = !folded(pts, outward, in.tol);
        for (size_t i = 0; solved && i < pts.size(); i++)
            for (size_t j = i + 1; solved && j < pts.size(); j++)
                if (zg_pnt3_pnt3_equal(pts[i].data(), pts[j].data(), in.tol)) solved = false;
    }
    if (!solved) {
        nmg_km(m);
        return in.fail("Could not find coordinates for inside arb7\n");
    }
    nmg_rebound(m, in.tol);
    // Walls that leave faces too thin or turned over fail in the triangulator: the command then
    // fails, and nothing is written, rather than the process ending.
    struct rt_bot_internal *bot = nullptr;
    if (!nmg_recovering([&] { bot = nmg_bot(s, &rt_vlfree, in.tol); })) {
        nmg_km(m);
        return in.fail("Cannot tessellate arb7\n");
    }
    nmg_km(m);
    if (!bot) return in.fail("Could not find coordinates for inside arb7\n");
    rt_db_free_internal(in.ip);
    in.ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    in.ip->idb_minor_type = ID_BOT;
    in.ip->idb_functab = &OBJ[ID_BOT];
    in.ip->idb_ptr = bot;
    return GED_OK;
}

int tgc(Inside &in) {
    auto *t = static_cast<struct rt_tgc_internal *>(in.ip->idb_ptr);
    RT_TGC_CK_MAGIC(t);
    const double t_base = in.th[0], t_top = in.th[1], t_side = in.th[2];
    vect_t n, axb;
    VCROSS(axb, t->A, t->B);
    unit(n, axb);
    const double h = std::fabs(VDOT(t->H, n));
    if (t_base + t_top >= h) return in.fail("TGC shorter than base and top thicknesses\n");
    const double mag_a = MAGNITUDE(t->A), mag_b = MAGNITUDE(t->B);
    const double mag_c = MAGNITUDE(t->C), mag_d = MAGNITUDE(t->D);
    if ((mag_a < kNoLength && mag_c < kNoLength) || (mag_b < kNoLength && mag_d < kNoLength))
        return in.fail("TGC is too small too create inside solid");
    vect_t ua, ub, uc, ud;
    unit(ua, t->A);
    unit(ub, t->B);
    unit(uc, t->C);
    unit(ud, t->D);
    if (mag_a < kNoLength) VMOVE(ua, uc);
    if (mag_c < kNoLength) VMOVE(uc, ua);
    if (mag_b < kNoLength) VMOVE(ub, ud);
    if (mag_d < kNoLength) VMOVE(ud, ub);

    point_t v, top;
    vect_t hv;
    double a = mag_a, b = mag_b, c = mag_c, d = mag_d;
    if (std::fabs(t_base) < kZero) {
        VMOVE(v, t->V);
    } else {
        const double r = t_base / h;
        VJOIN1(v, t->V, r, t->H);
        a = mag_a + r * (mag_c - mag_a);
        b = mag_b + r * (mag_d - mag_b);
    }
    if (std::fabs(t_top) < kZero) {
        VADD2(top, t->V, t->H);
    } else {
        const double s = t_top / h;
        VJOIN1(top, t->V, 1.0 - s, t->H);
        c = mag_c + s * (mag_a - mag_c);
        d = mag_d + s * (mag_b - mag_d);
    }
    VSUB2(hv, top, v);

    if (std::fabs(t_side) >= kZero) {
        const double ts = t_side;
        if ((a <= ts || b <= ts) && (c <= ts || d <= ts))
            return in.fail("Side thickness too large\n");
        // The slant lines of the side in the A and B directions
        point_t from, to;
        vect_t sa, sb, diff;
        VJOIN1(from, top, c, uc);
        VJOIN1(to, v, a, ua);
        VSUB2(diff, to, from);
        unit(sa, diff);
        VJOIN1(from, top, d, ud);
        VJOIN1(to, v, b, ub);
        VSUB2(diff, to, from);
        unit(sb, diff);
        const double ca = VDOT(sa, ua), cb = VDOT(sb, ub);
        const double ka = ts / std::sqrt(1.0 - ca * ca);
        const double kb = ts / std::sqrt(1.0 - cb * cb);
        if ((a < ka || b < kb) && (c < ka || d < kb))
            return in.fail("Side thickness too large\n");
        double a2 = a - ka, b2 = b - kb, c2 = c - ka, d2 = d - kb;
        if (c <= ka || d <= kb) {
            // the top closes to an edge or a point
            const double fa = c <= ka ? a2 / (a - c) : 1.0;
            const double fb = d <= kb ? b2 / (b - d) : 1.0;
            const double m = std::min(fa, fb);
            if (std::fabs(fa - m) < kZero && fa < 1.0) {
                c2 = kVanished;
            } else if (fa > m && m < 1.0) {
                c2 = c + (a - c) * (1.0 - m) - ka;
            }
            if (std::fabs(fb - m) < kZero && fb < 1.0) {
                d2 = kVanished;
            } else if (fa < fb && m < 1.0) {
                d2 = d + (b - d) * (1.0 - m) - kb;
            }
            VSCALE(hv, hv, m);
        } else if (a <= ka || b <= kb) {
            // the base closes
            const double fa = a <= ka ? c2 / (c - a) : 1.0;
            const double fb = b <= kb ? d2 / (d - b) : 1.0;
            const double m = std::min(fa, fb);
            if (std::fabs(fa - m) < kZero && fa < 1.0) {
                a2 = kVanished;
            } else if (fa > m && m < 1.0) {
                a2 = c + (a - c) * m - ka;
            }
            if (std::fabs(fb - m) < kZero && fb < 1.0) {
                b2 = kVanished;
            } else if (fa < fb && m < 1.0) {
                b2 = d + (b - d) * m - kb;
            }
            VJOIN1(v, v, 1.0 - m, hv);
            VSUB2(hv, top, v);
        }
        a = a2;
        b = b2;
        c = c2;
        d = d2;
    }
    VMOVE(t->V, v);
    VMOVE(t->H, hv);
    VSCALE(t->A, ua, a);
    VSCALE(t->B, ub, b);
    VSCALE(t->C, uc, c);
    VSCALE(t->D, ud, d);
    return GED_OK;
}

// Scales v to the length len (nothing for a vector without length).
void set_length(vect_t v, double len) {
    const double mag = MAGNITUDE(v);
    if (mag >= kNoLength) VSCALE(v, v, len / mag);
}

int ell(Inside &in) {
    auto *e = static_cast<struct rt_ell_internal *>(in.ip->idb_ptr);
    RT_ELL_CK_MAGIC(e);
    const double t = in.th[0];
    const struct {
        fastf_t *axis;
        char letter;
    } axes[3] = {{e->A, 'a'}, {e->B, 'b'}, {e->C, 'c'}};
    for (const auto &ax : axes) {
        const double mag = MAGNITUDE(ax.axis);
        if (t > 0 && mag < t + kEllMargin) {
            zu_vls_printf(in.gedp->ged_result,
                          "Magnitude of ell->%c (%.2f) is too small for an inside thickness of "
                          "%.2f \n",
                          ax.letter, mag, t);
            return GED_ERROR;
        }
    }
    for (const auto &ax : axes) set_length(ax.axis, MAGNITUDE(ax.axis) - t);
    return GED_OK;
}

int tor(Inside &in) {
    auto *t = static_cast<struct rt_tor_internal *>(in.ip->idb_ptr);
    RT_TOR_CK_MAGIC(t);
    const double th = in.th[0];
    if (std::fabs(th) < kZero) return GED_OK;
    if (th < 0 && t->r_h - th > t->r_a + kTorMargin) return in.fail("cannot do: r2 > r1\n");
    if (th >= t->r_h) return in.fail("cannot do: r2 <= 0\n");
    t->r_h -= th;
    return GED_OK;
}

int particle(Inside &in) {
    auto *p = static_cast<struct rt_part_internal *>(in.ip->idb_ptr);
    RT_PART_CK_MAGIC(p);
    const double th = in.th[0];
    if (th >= p->part_vrad || th >= p->part_hrad) return GED_ERROR;
    p->part_vrad -= th;
    p->part_hrad -= th;
    return GED_OK;
}

// RPC and RHC share their vertex, height, breadth and half-width. Plates that meet or pass
// each other leave no solid, and a length that comes out negative would be stored as one that
// no reader takes back: such thicknesses are refused before anything changes.
int plates(Inside &in, fastf_t *V, fastf_t *H, fastf_t *B, fastf_t *r) {
    const double mag_h = MAGNITUDE(H), mag_b = MAGNITUDE(B);
    if (!(in.th[0] + in.th[1] < mag_h))
        return in.fail("Front and back plate thicknesses too large\n");
    if (!(in.th[2] + in.th[3] < mag_b)) return in.fail("Top plate and body thicknesses too large\n");
    if (!(in.th[3] < *r)) return in.fail("Body thickness too large\n");
    vect_t uh, ub;
    unit(uh, H);
    unit(ub, B);
    VJOIN2(V, V, in.th[0], uh, in.th[2], ub);
    VSCALE(H, uh, mag_h - in.th[0] - in.th[1]);
    VSCALE(B, ub, mag_b - in.th[2] - in.th[3]);
    *r -= in.th[3];
    return GED_OK;
}

// EPA and EHY share their vertex, height and two radii; refused as the plates above.
int caps(Inside &in, fastf_t *V, fastf_t *H, fastf_t *r1, fastf_t *r2) {
    const double mag_h = MAGNITUDE(H);
    if (!(in.th[0] + in.th[1] < mag_h)) return in.fail("Top plate and body thicknesses too large\n");
    if (!(in.th[1] < *r1 && in.th[1] < *r2)) return in.fail("Body thickness too large\n");
    vect_t uh;
    unit(uh, H);
    VJOIN1(V, V, in.th[0], uh);
    VSCALE(H, uh, mag_h - in.th[0] - in.th[1]);
    *r1 -= in.th[1];
    *r2 -= in.th[1];
    return GED_OK;
}

int rpc(Inside &in) {
    auto *p = static_cast<struct rt_rpc_internal *>(in.ip->idb_ptr);
    RT_RPC_CK_MAGIC(p);
    return plates(in, p->V, p->H, p->B, &p->r);
}

int rhc(Inside &in) {
    auto *p = static_cast<struct rt_rhc_internal *>(in.ip->idb_ptr);
    RT_RHC_CK_MAGIC(p);
    return plates(in, p->V, p->H, p->B, &p->r);
}

int epa(Inside &in) {
    auto *p = static_cast<struct rt_epa_internal *>(in.ip->idb_ptr);
    RT_EPA_CK_MAGIC(p);
    return caps(in, p->V, p->H, &p->r_1, &p->r_2);
}

int ehy(Inside &in) {
    auto *p = static_cast<struct rt_ehy_internal *>(in.ip->idb_ptr);
    RT_EHY_CK_MAGIC(p);
    return caps(in, p->V, p->H, &p->r_1, &p->r_2);
}

int eto(Inside &in) {
    auto *p = static_cast<struct rt_eto_internal *>(in.ip->idb_ptr);
    RT_ETO_CK_MAGIC(p);
    const double mag_c = MAGNITUDE(p->C);
    if (!(in.th[0] < mag_c && in.th[0] < p->r_d)) return in.fail("Body thickness too large\n");
    set_length(p->C, mag_c - in.th[0]);
    p->r_d -= in.th[0];
    return GED_OK;
}

// True when no point of the shell's inside lies t away from its faces: no box of which one side
// is at most 2t long holds such a point. Offsetting that far would fold the faces onto each other.
bool vanishes(struct shell *s, double t, const struct zn_tol *tol) {
    if (t <= 0 || ZU_LIST_IS_EMPTY(&s->fu_hd)) return false;
    nmg_shell_a(s, tol);
    if (!s->sa_p) return false;
    vect_t size;
    VSUB2(size, s->sa_p->max_pt, s->sa_p->min_pt);
    const double thinnest = std::min(size[X], std::min(size[Y], size[Z]));
    return 2 * t >= thinnest - tol->dist;
}

// NMG: every shell is offset inwards; regions left without shells go.
int nmg(Inside &in) {
    auto *m = static_cast<struct model *>(in.ip->idb_ptr);
    NMG_CK_MODEL(m);
    if (ZU_LIST_IS_EMPTY(&m->r_hd)) return in.fail("No inside created\n");
    bool offset_failed = false;
    for (struct zu_list *rl = m->r_hd.forw; rl != &m->r_hd;) {
        auto *r = reinterpret_cast<struct nmgregion *>(rl);
        rl = rl->forw;
        if (ZU_LIST_IS_EMPTY(&r->s_hd)) {
            nmg_kr(r);
            continue;
        }
        // The offset shell comes back at the end of the region's list: take the shells first
        std::vector<struct shell *> shells;
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) shells.push_back(s);
        for (struct shell *sh : shells) {
            nmg_shell_coplanar_face_merge(sh, in.tol, 1, &rt_vlfree);
            if (nmg_kill_cracks(sh)) continue;
            if (vanishes(sh, in.th[0], in.tol)) {
                nmg_ks(sh);
                continue;
            }
            if (!nmg_extrude_shell(sh, in.th[0], 0, 0, &rt_vlfree, in.tol)) offset_failed = true;
        }
        if (ZU_LIST_IS_EMPTY(&r->s_hd)) nmg_kr(r);
    }
    // A half-solved offset is no inside solid
    if (offset_failed || ZU_LIST_IS_EMPTY(&m->r_hd)) return in.fail("No inside created\n");
    return GED_OK;
}

// The number of thicknesses of the kind and their prompts; 0 for a kind without an inside.
int thickness_count(int kind, int arb_type, const char *const **prompts) {
    switch (kind) {
        case ID_TOR:
            *prompts = kTorPrompts;
            return 1;
        case ID_TGC:
            *prompts = kTgcPrompts;
            return 3;
        case ID_ELL:
            *prompts = kTorPrompts;
            return 1;
        case ID_ARB8:
            *prompts = kArbPrompts[arb_type - 4];
            return kArbFaces[arb_type - 4];
        case ID_NMG:
            *prompts = kNmgPrompts;
            return 1;
        case ID_PARTICLE:
        case ID_ETO:
            *prompts = kBodyPrompts;
            return 1;
        case ID_RPC:
        case ID_RHC:
            *prompts = kPlatePrompts;
            return 4;
        case ID_EPA:
        case ID_EHY:
            *prompts = kCapPrompts;
            return 2;
        default:
            return 0;
    }
}

}  // namespace

int ged_inside_internal(struct ged *gedp, struct rt_db_internal *ip, int argc, const char *argv[],
                        int arg, const char *o_name) {
    zu_vls_trunc(gedp->ged_result, 0);
    RT_CK_DB_INTERNAL(ip);
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    Inside in{gedp, ip, wdbp ? &wdbp->wdb_tol : &kStdTol, wdbp, {}, {0, 0, 0}};
    const int kind = kind_of(ip);

    int arb_type = 0;
    plane_t planes[6];
    if (kind == ID_ARB8) {
        auto *arb = static_cast<struct rt_arb_internal *>(ip->idb_ptr);
        RT_ARB_CK_MAGIC(arb);
        int uvec[8], svec[11];
        if (rt_arb_get_cgtype(&arb_type, arb, in.tol, uvec, svec) == 0 || arb_type < 4 ||
            arb_type > 8) {
            zu_vls_printf(gedp->ged_result, "%s: BAD ARB\n", o_name);
            return GED_ERROR;
        }
        struct zu_vls msg;
        zu_vls_init(&msg);
        if (rt_arb_calc_planes(&msg, arb, arb_type, planes, in.tol) < 0) {
            zu_vls_printf(gedp->ged_result, "%s\nrt_arb_calc_planes(%s): failed\n",
                          zu_vls_cstr(&msg), o_name);
            zu_vls_free(&msg);
            return GED_ERROR;
        }
        zu_vls_free(&msg);
    }

    if (arg >= argc) {
        zu_vls_printf(gedp->ged_result, "Enter name of the inside solid: ");
        return GED_MORE;
    }
    const char *new_name = argv[arg];
    if (db_lookup(gedp->dbip, new_name, 0)) {
        zu_vls_printf(gedp->ged_result, "%s: %s already exists.\n", argv[0], new_name);
        return GED_ERROR;
    }
    if (db_version(gedp->dbip) < 5 && strlen(new_name) > kV4NameMax) {
        zu_vls_printf(gedp->ged_result, "Database version 4 names are limited to %d characters\n",
                      static_cast<int>(kV4NameMax));
        return GED_ERROR;
    }

    if (kind < 0) {
        zu_vls_printf(gedp->ged_result, "Cannot find inside of uninitialized object.\n");
        return GED_ERROR;
    }
    const char *const *prompts = nullptr;
    const int count = thickness_count(kind, arb_type, &prompts);
    if (count == 0) {
        if (kind > ID_MAXIMUM) {
            zu_vls_printf(gedp->ged_result, "Cannot find inside of uninitialized object.\n");
        } else {
            zu_vls_printf(gedp->ged_result, "Cannot find inside for '%s' solid\n",
                          OBJ[kind].ft_name);
        }
        return GED_ERROR;
    }
    if (kind == ID_ARB8) {
        // The fourth point of an ARB4 and the sixth of an ARB6 are stored as the fifth and the
        // seventh, so that the points solved from the planes fill the usual slots. The centroid
        // is taken first: the copies leave points that no longer read as the ARB's type.
        rt_arb_centroid(&in.center, ip);
        auto *arb = static_cast<struct rt_arb_internal *>(ip->idb_ptr);
        if (arb_type == 4) VMOVE(arb->pt[3], arb->pt[4]);
        if (arb_type == 6) VMOVE(arb->pt[5], arb->pt[6]);
    }
    const int given = argc - (arg + 1);
    if (given < count) {
        zu_vls_printf(gedp->ged_result, "%s", prompts[given]);
        return GED_MORE;
    }
    for (int i = 0; i < count; i++) {
        const double t = atof(argv[arg + 1 + i]) * gedp->dbip->dbi_local2base;
        // No wall can be infinitely thick, nor one that is no number
        if (!std::isfinite(t)) {
            zu_vls_printf(gedp->ged_result, "%s: thickness %s is not a finite number\n", argv[0],
                          argv[arg + 1 + i]);
            return GED_ERROR;
        }
        in.th.push_back(t);
    }

    int ret = GED_ERROR;
    switch (kind) {
        case ID_ARB8:
            ret = arb_type == 7 ? arb7(in, planes) : arb_planes(in, arb_type, planes);
            break;
        case ID_TGC: ret = tgc(in); break;
        case ID_ELL: ret = ell(in); break;
        case ID_TOR: ret = tor(in); break;
        case ID_PARTICLE: ret = particle(in); break;
        case ID_RPC: ret = rpc(in); break;
        case ID_RHC: ret = rhc(in); break;
        case ID_EPA: ret = epa(in); break;
        case ID_EHY: ret = ehy(in); break;
        case ID_ETO: ret = eto(in); break;
        case ID_NMG: ret = nmg(in); break;
    }
    if (ret != GED_OK) return GED_ERROR;
    // Whatever the thicknesses, no object that cannot be read again is written.
    if (!_ged_reads_back(ip, gedp->dbip)) {
        zu_vls_printf(gedp->ged_result, "%s: the thicknesses leave no valid %s, aborting\n",
                      argv[0], ip->idb_functab ? ip->idb_functab->ft_label : "solid");
        return GED_ERROR;
    }

    unsigned char minor = static_cast<unsigned char>(ip->idb_minor_type);
    struct directory *dp =
        db_diradd(gedp->dbip, new_name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "%s: Database alloc error, aborting\n", argv[0]);
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, gedp->dbip, ip, nullptr) < 0) {
        db_dirdelete(gedp->dbip, dp);  // no entry without an object
        zu_vls_printf(gedp->ged_result, "%s: Database write error, aborting\n", argv[0]);
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "%s", new_name);
    return GED_OK;
}
