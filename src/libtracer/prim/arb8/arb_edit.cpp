// Shape operations on ARBs: moving an edge or a point by the edge-move tables of the five forms,
// moving an edge onto two planes, turning a triangle into a prism, extruding, renumbering and
// mirroring a face.

#include <ctype.h>
#include <math.h>
#include <string.h>
#include <strings.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arb8_edit.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/vls.h>

#include <initializer_list>
#include <utility>

#include "prim/arb8/arb8_private.h"
#include "prim/arb8/arb_edit_private.h"

namespace arb8 {

namespace {

// clang-format off
// Rows: label, edge (v1, v2), moved point, faces (f1, f2), rebuilds, recomputed vertices.

const EdgeMove kArb8Moves[12] = {
    {"Move Edge 12", 0, 1, -1, 2, 3, {0, 0, 1, 2, 4, 0, 1, 4, -1}, {3, 5}},
    {"Move Edge 23", 1, 2, -1, 4, 5, {0, 0, 1, 2, 3, 1, 2, 5, -1}, {3, 6}},
    {"Move Edge 34", 2, 3, -1, 3, 2, {0, 0, 2, 3, 5, 2, 3, 6, -1}, {1, 7}},
    {"Move Edge 14", 0, 3, -1, 4, 5, {0, 0, 1, 3, 2, 0, 3, 4, -1}, {2, 7}},
    {"Move Edge 15", 0, 4, -1, 0, 1, {2, 0, 4, 3, 4, 0, 1, 4, -1}, {7, 5}},
    {"Move Edge 26", 1, 5, -1, 0, 1, {4, 0, 1, 5, 3, 1, 2, 5, -1}, {4, 6}},
    {"Move Edge 56", 4, 5, -1, 2, 3, {4, 0, 5, 4, 1, 4, 5, 6, -1}, {1, 7}},
    {"Move Edge 67", 5, 6, -1, 4, 5, {3, 1, 5, 6, 1, 4, 5, 6, -1}, {2, 7}},
    {"Move Edge 78", 6, 7, -1, 3, 2, {5, 2, 7, 6, 1, 4, 6, 7, -1}, {3, 4}},
    {"Move Edge 58", 4, 7, -1, 4, 5, {2, 0, 7, 4, 1, 4, 5, 7, -1}, {3, 6}},
    {"Move Edge 37", 2, 6, -1, 0, 1, {3, 1, 2, 6, 5, 2, 3, 6, -1}, {5, 7}},
    {"Move Edge 48", 3, 7, -1, 0, 1, {2, 0, 3, 7, 5, 2, 3, 7, -1}, {4, 6}},
};
const EdgeMove kArb7Moves[12] = {
    {"Move Edge 12", 0, 1, -1, 2, 3, {0, 0, 1, 2, 4, 0, 1, 4, -1}, {3, 5}},
    {"Move Edge 23", 1, 2, -1, 4, 5, {0, 0, 1, 2, 3, 1, 2, 5, -1}, {3, 6}},
    {"Move Edge 34", 2, 3, -1, 3, 2, {0, 0, 2, 3, 5, 2, 3, 6, -1}, {1, 4}},
    {"Move Edge 14", 0, 3, -1, 4, 5, {0, 0, 1, 3, 2, 0, 3, 4, -1}, {2, -1}},
    {"Move Edge 15", 0, 4, -1, 0, 5, {4, 0, 5, 4, 2, 0, 3, 4, 1, 4, 5, 6}, {1, -1}},
    {"Move Edge 26", 1, 5, -1, 0, 1, {4, 0, 1, 5, 3, 1, 2, 5, -1}, {4, 6}},
    {"Move Edge 56", 4, 5, -1, 5, 3, {2, 0, 3, 4, 4, 0, 5, 4, 1, 4, 5, 6}, {1, -1}},
    {"Move Edge 67", 5, 6, -1, 4, 5, {3, 1, 6, 5, 1, 4, 5, 6, -1}, {2, -1}},
    {"Move Edge 37", 2, 6, -1, 0, 1, {5, 2, 3, 6, 3, 1, 2, 6, -1}, {4, 5}},
    {"Move Edge 57", 4, 6, -1, 4, 3, {2, 0, 3, 4, 5, 3, 4, 6, 1, 4, 5, 6}, {2, -1}},
    {"Move Edge 45", 3, 4, -1, 0, 1, {4, 0, 1, 4, 2, 0, 3, 4, 5, 2, 3, 4}, {5, 6}},
    {"Move Point 5", -1, -1, 4, -1, -1, {5, 2, 3, 4, 4, 0, 1, 4, 8, 2, 1, -1}, {6, 5}},
};
const EdgeMove kArb6Moves[10] = {
    {"Move Edge 12", 0, 1, -1, 2, 1, {3, 0, 1, 4, 0, 0, 1, 2, -1}, {3, -1}},
    {"Move Edge 23", 1, 2, -1, 3, 4, {1, 1, 2, 5, 0, 0, 1, 2, -1}, {3, 4}},
    {"Move Edge 34", 2, 3, -1, 1, 2, {4, 2, 3, 5, 0, 0, 2, 3, -1}, {1, -1}},
    {"Move Edge 14", 0, 3, -1, 3, 4, {2, 0, 3, 5, 0, 0, 1, 3, -1}, {4, 2}},
    {"Move Edge 15", 0, 4, -1, 0, 1, {3, 0, 1, 4, 2, 0, 3, 4, -1}, {6, -1}},
    {"Move Edge 25", 1, 4, -1, 0, 2, {3, 0, 1, 4, 1, 1, 2, 4, -1}, {6, -1}},
    {"Move Edge 36", 2, 6, -1, 0, 2, {4, 6, 2, 3, 1, 1, 2, 6, -1}, {4, -1}},
    {"Move Edge 46", 3, 6, -1, 0, 1, {4, 6, 2, 3, 2, 0, 3, 6, -1}, {4, -1}},
    {"Move Point 5", -1, -1, 4, -1, -1, {2, 0, 3, 4, 1, 1, 2, 4, 3, 0, 1, 4}, {6, -1}},
    {"Move Point 6", -1, -1, 6, -1, -1, {2, 0, 3, 6, 1, 1, 2, 6, 4, 2, 3, 6}, {4, -1}},
};
#define ALL_ {9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}
const EdgeMove kArb5Moves[9] = {
    {"Move Edge 12", 0, 1, -1, 4, 2, {0, 0, 1, 2, 1, 0, 1, 4, -1}, {3, -1}},
    {"Move Edge 23", 1, 2, -1, 1, 3, {0, 0, 1, 2, 2, 1, 2, 4, -1}, {3, -1}},
    {"Move Edge 34", 2, 3, -1, 2, 4, {0, 0, 2, 3, 3, 2, 3, 4, -1}, {1, -1}},
    {"Move Edge 14", 0, 3, -1, 1, 3, {0, 0, 1, 3, 4, 0, 3, 4, -1}, {2, -1}},
    {"Move Edge 15", 0, 4, -1, 0, 2, ALL_, {-1, -1}},
    {"Move Edge 25", 1, 4, -1, 0, 3, ALL_, {-1, -1}},
    {"Move Edge 35", 2, 4, -1, 0, 4, ALL_, {-1, -1}},
    {"Move Edge 45", 3, 4, -1, 0, 1, ALL_, {-1, -1}},
    {"Move Point 5", -1, -1, 4, -1, -1, ALL_, {-1, -1}},
};
// Index 3 and index 4 both move stored point 4; the menu offers index 4.
const EdgeMove kArb4Moves[5] = {
    {"Move Point 1", -1, -1, 0, -1, -1, ALL_, {-1, -1}},
    {"Move Point 2", -1, -1, 1, -1, -1, ALL_, {-1, -1}},
    {"Move Point 3", -1, -1, 2, -1, -1, ALL_, {-1, -1}},
    {"Move Point 4", -1, -1, 4, -1, -1, ALL_, {-1, -1}},
    {"Move Point 4", -1, -1, 4, -1, -1, ALL_, {-1, -1}},
};
#undef ALL_
// clang-format on

// A working copy of a record: the magic and the eight points.
rt_arb_internal copy_of(const rt_arb_internal *arb) {
    rt_arb_internal c;
    c.magic = arb->magic;
    memcpy(c.pt, arb->pt, sizeof(c.pt));
    return c;
}

void commit(rt_arb_internal *arb, const rt_arb_internal &c) {
    arb->magic = c.magic;
    memcpy(arb->pt, c.pt, sizeof(c.pt));
}

// Plane rebuilds of one edge-move row into planes; 0, or -1 on a failure.
int rebuild_planes(zu_vls *msg, const EdgeMove &row, const rt_arb_internal *arb, int type,
                   plane_t *planes, const zn_tol *tol) {
    for (int k = 0; k < 12 && row.rebuild[k] != -1;) {
        const int face = row.rebuild[k];
        if (face == 9) return rt_arb_calc_planes(msg, arb, type, planes, tol) < 0 ? -1 : 0;
        if (face == 8) {
            for (int j = k + 1; j < k + 4 && j < 12 && row.rebuild[j] != -1; j++) {
                const int *f = kFaces[type - 4][row.rebuild[j]];
                if (zg_make_plane_3pnts(planes[row.rebuild[j]], arb->pt[f[0]], arb->pt[f[1]],
                                        arb->pt[f[2]], tol) < 0)
                    return -1;
            }
            return 0;
        }
        const short *p = &row.rebuild[k + 1];
        if (zg_make_plane_3pnts(planes[face], arb->pt[p[0]], arb->pt[p[1]], arb->pt[p[2]], tol) < 0)
            return -1;
        k += 4;
    }
    return 0;
}

}  // namespace

const EdgeMove *edge_moves(int type, int *count) {
    switch (type) {
        case 8:
            *count = 12;
            return kArb8Moves;
        case 7:
            *count = 12;
            return kArb7Moves;
        case 6:
            *count = 10;
            return kArb6Moves;
        case 5:
            *count = 9;
            return kArb5Moves;
        case 4:
            *count = 5;
            return kArb4Moves;
        default:
            *count = 0;
            return nullptr;
    }
}

void apply_repeat_rule(rt_arb_internal *arb, int type) {
    switch (type) {
        case 7:
            VMOVE(arb->pt[7], arb->pt[4]);
            break;
        case 6:
            VMOVE(arb->pt[5], arb->pt[4]);
            VMOVE(arb->pt[7], arb->pt[6]);
            break;
        case 5:
            for (int i = 5; i < 8; i++) VMOVE(arb->pt[i], arb->pt[4]);
            break;
        case 4:
            VMOVE(arb->pt[3], arb->pt[0]);
            for (int i = 5; i < 8; i++) VMOVE(arb->pt[i], arb->pt[4]);
            break;
        default:
            break;
    }
}

const zn_tol *tol_or_std(const zn_tol *tol) {
    return tol ? tol : &kStdTol;
}

}  // namespace arb8

using namespace arb8;

int arb_edit_type(struct zu_vls *msg, struct rt_edit *s, const struct rt_arb_internal *arb,
                  int arb_type, const struct zn_tol *tol) {
    if (!s) {
        if (arb_type >= 1) return arb_type;
        int type = 0, ungrouped[8], groups[11];
        for (int &u : ungrouped) u = -1;
        if (rt_arb_get_cgtype(&type, arb, tol_or_std(tol), ungrouped, groups) == 0) return 0;
        return type;
    }
    const int geometry =
        arb_type >= 1
            ? arb_type
            : rt_arb_std_type(&s->internal, tol_or_std(s->tolerance ? s->tolerance : tol));
    const char *opt = rt_edit_get_opt(s, "type");
    if (!opt) return geometry;
    int forced = 0;
    if (strlen(opt) == 4 && strncasecmp(opt, "arb", 3) == 0 && opt[3] >= '4' && opt[3] <= '8')
        forced = opt[3] - '0';
    else if (strlen(opt) == 1 && opt[0] >= '4' && opt[0] <= '8')
        forced = opt[0] - '0';
    if (!forced) {
        if (msg) zu_vls_printf(msg, "rt_arb_edit: unknown arb type option '%s'\n", opt);
        return 0;
    }
    if (forced < geometry) {
        if (msg)
            zu_vls_printf(msg,
                          "rt_arb_edit: arb type %s requested, but geometry requires at least "
                          "arb%d\n",
                          opt, geometry);
        return 0;
    }
    return forced;
}

extern "C" {

int mv_edge(struct rt_arb_internal *arb, const point_t point, int face1, int face2, int vertex1,
            int vertex2, const vect_t direction, const struct zn_tol *tol, plane_t *planes) {
    fastf_t t1, t2;
    if (zg_isect_line3_plane(&t1, point, direction, planes[face1], tol) < 0 ||
        zg_isect_line3_plane(&t2, point, direction, planes[face2], tol) < 0)
        return 1;
    VJOIN1(arb->pt[vertex1], point, t1, direction);
    VJOIN1(arb->pt[vertex2], point, t2, direction);
    return 0;
}

int rt_arb_move_edge(struct zu_vls *error_str, struct rt_arb_internal *arb, const point_t point,
                     int face1, int face2, int vertex1, int vertex2, const vect_t direction,
                     plane_t *planes, const struct zn_tol *tol) {
    fastf_t t1, t2;
    if (zg_isect_line3_plane(&t1, point, direction, planes[face1], tol) < 0 ||
        zg_isect_line3_plane(&t2, point, direction, planes[face2], tol) < 0) {
        if (error_str) zu_vls_strcat(error_str, "edge (direction) parallel to face normal\n");
        return 1;
    }
    RT_ARB_CK_MAGIC(arb);
    VJOIN1(arb->pt[vertex1], point, t1, direction);
    VJOIN1(arb->pt[vertex2], point, t2, direction);
    return 0;
}

int rt_arb_edit(struct zu_vls *error_str, struct rt_arb_internal *arb, struct rt_edit *s,
                int arb_type, int edit_index, int use_direction, fastf_t *pt, plane_t *planes,
                const struct zn_tol *tol) {
    RT_ARB_CK_MAGIC(arb);
    tol = tol_or_std(tol);
    const int type = arb_edit_type(error_str, s, arb, arb_type, tol);
    if (type == 0) return 1;
    if (type < 4 || type > 8) {
        zu_vls_strcat(error_str, "rt_arb_edit: unknown ARB type\n");
        return 1;
    }
    // An index outside the type's table names no row: refused instead of read past the table.
    int rows = 0;
    const EdgeMove *table = edge_moves(type, &rows);
    if (edit_index < 0 || edit_index >= rows) {
        zu_vls_printf(error_str, "rt_arb_edit: edit index %d out of range for arb%d\n", edit_index,
                      type);
        return 1;
    }
    const EdgeMove &row = table[edit_index];

    // The edit works on copies of the points and planes; the record and the caller's planes
    // change only when it succeeds, so a refused edit leaves the solid as it was.
    rt_arb_internal work = copy_of(arb);
    plane_t pl[6];
    memcpy(pl, planes, sizeof(pl));

    bool ok = true;
    if (row.moved_point >= 0) {
        VMOVE(work.pt[row.moved_point], pt);
    } else {
        point_t through;
        vect_t dir;
        if (use_direction) {
            VMOVE(dir, pt);
            VMOVE(through, work.pt[row.v1]);
            VMOVE(pt, through);  // the caller's vector becomes the edge's first point
        } else {
            VMOVE(through, pt);
            VSUB2(dir, work.pt[row.v2], work.pt[row.v1]);
        }
        if (!(MAGNITUDE(dir) >= SMALL_FASTF) ||
            rt_arb_move_edge(error_str, &work, through, row.f1, row.f2, row.v1, row.v2, dir, pl,
                             tol) != 0)
            ok = false;
    }
    if (ok && rebuild_planes(error_str, row, &work, type, pl, tol) < 0) ok = false;
    for (int k = 0; ok && k < 2 && row.recompute[k] >= 0; k++) {
        const int v = row.recompute[k];
        const int *vp = kVertexPlanes[type - 4][v];
        point_t p;
        if (zg_make_pnt_3planes(p, pl[vp[0]], pl[vp[1]], pl[vp[2]]) < 0 || !finite3(p))
            ok = false;
        else
            VMOVE(work.pt[v], p);
    }
    if (ok && type == 7 && row.moved_point >= 0 &&
        zg_make_plane_3pnts(pl[2], work.pt[4], work.pt[5], work.pt[6], tol) < 0)
        ok = false;
    // A point that is not finite (a typed infinity, say) makes no solid; the repair and the
    // checks below cannot take one.
    for (int i = 0; ok && i < 8; i++) ok = finite3(work.pt[i]);
    if (ok) {
        apply_repeat_rule(&work, type);
        if (s) {
            rt_arb_internal repaired;
            if (rt_arb_repair(&repaired, &work, tol, 1) < 0) {
                zu_vls_strcat(error_str,
                              "rt_arb_edit: edit produced an invalid ARB that could not be "
                              "repaired\n");
                ok = false;
            } else {
                memcpy(work.pt, repaired.pt, sizeof(work.pt));
            }
        } else if (rt_arb_check_points(&work, type, tol) < 0) {
            ok = false;
        }
    }
    if (!ok) {
        const int l1 = row.moved_point >= 0 ? 1 : row.v1 + 1;
        const int l2 = row.moved_point >= 0 ? 1 : row.v2 + 1;
        zu_vls_printf(error_str, "cannot move edge: %d%d\n", l1, l2);
        return 1;
    }
    commit(arb, work);
    memcpy(planes, pl, sizeof(pl));
    return 0;
}

void ext4to6(int pt1, int pt2, int pt3, struct rt_arb_internal *arb, plane_t planes[7]) {
    point_t p1, p2, p3;
    VMOVE(p1, arb->pt[pt1]);
    VMOVE(p2, arb->pt[pt2]);
    VMOVE(p3, arb->pt[pt3]);
    const fastf_t *v = planes[6];
    VMOVE(arb->pt[0], p1);
    VMOVE(arb->pt[1], p2);
    VADD2(arb->pt[2], p2, v);
    VADD2(arb->pt[3], p1, v);
    VMOVE(arb->pt[4], p3);
    VMOVE(arb->pt[5], p3);
    VADD2(arb->pt[6], p3, v);
    VADD2(arb->pt[7], p3, v);
}

int arb_extrude(struct rt_arb_internal *arb, int face, const struct zn_tol *tol, plane_t planes[7],
                fastf_t distance) {
    RT_ARB_CK_MAGIC(arb);
    tol = tol_or_std(tol);
    rt_arb_internal work = copy_of(arb);
    int type = 0, ungrouped[8], groups[11];
    for (int &u : ungrouped) u = -1;
    if (rt_arb_get_cgtype(&type, &work, tol, ungrouped, groups) == 0) return 1;
    if (type != 4 && type != 6 && type != 8) return 1;

    int a, b, c, d;
    if (face < 1000 && (type == 4 || type == 6)) {
        a = face / 100;
        b = (face / 10) % 10;
        c = face % 10;
        d = 1;
    } else {
        a = face / 1000;
        b = (face / 100) % 10;
        c = (face / 10) % 10;
        d = face % 10;
    }
    const int product = a * b * c * d;
    auto remap = [type](int digit) {
        if (type == 6 && digit == 6) return 7;
        if (type == 4 && digit == 4) return 5;
        return digit;
    };
    a = remap(a);
    b = remap(b);
    c = remap(c);
    for (int digit : {a, b, c, d})
        if (digit < 1 || digit > 8) return 1;

    if (zg_make_plane_3pnts(planes[6], work.pt[a - 1], work.pt[b - 1], work.pt[c - 1], tol) < 0)
        return 1;
    vect_t v;
    VSCALE(v, planes[6], distance);
    VMOVE(planes[6], v);

    // Labels 1..8 of the points to set and the points they are moved from.
    auto move = [&work, &v](std::initializer_list<std::pair<int, int>> pairs) {
        for (const auto &p : pairs) VADD2(work.pt[p.first - 1], work.pt[p.second - 1], v);
    };
    int result_type = type;
    switch (product) {
        case 6:
        case 8:
        case 12:
            ext4to6(a - 1, b - 1, c - 1, &work, planes);
            result_type = 6;
            break;
        case 24:
            if (type == 4) {
                ext4to6(a - 1, b - 1, c - 1, &work, planes);
                result_type = 6;
            } else if (type == 8) {
                move({{5, 1}, {6, 2}, {7, 3}, {8, 4}});
            } else {
                return 1;
            }
            break;
        case 10:
        case 60:
            move({{4, 1}, {3, 2}, {8, 5}, {7, 6}});
            break;
        case 72:
        case 672:
            move({{1, 4}, {2, 3}, {6, 7}, {5, 8}});
            break;
        case 160:
            move({{2, 1}, {6, 5}, {3, 4}, {7, 8}});
            break;
        case 252:
            move({{1, 2}, {4, 3}, {5, 6}, {8, 7}});
            break;
        case 1680:
            move({{1, 5}, {2, 6}, {3, 7}, {4, 8}});
            break;
        default:
            return 1;
    }
    if (rt_arb_calc_planes(nullptr, &work, result_type, planes, tol) < 0) return 1;
    commit(arb, work);
    return 0;
}

}  // extern "C"

namespace {

// The renumbering lists of each type (ARB4 row 0 .. ARB8 row 4) by first digit; each list ends
// with a null entry.
// clang-format off
const char *const kPermArb4[4][7] = {
    {"123*4***", "124*3***", "132*4***", "134*2***", "142*3***", "143*2***", nullptr},
    {"213*4***", "214*3***", "231*4***", "234*1***", "241*3***", "243*1***", nullptr},
    {"312*4***", "314*2***", "321*4***", "324*1***", "341*2***", "342*1***", nullptr},
    {"412*3***", "413*2***", "421*3***", "423*1***", "431*2***", "432*1***", nullptr},
};
const char *const kPermArb5[5][3] = {
    {"12345***", "14325***", nullptr}, {"21435***", "23415***", nullptr},
    {"32145***", "34125***", nullptr}, {"41235***", "43215***", nullptr},
    {nullptr, nullptr, nullptr},
};
const char *const kPermArb6[6][3] = {
    {"12345*6*", "15642*3*", nullptr}, {"21435*6*", "25631*4*", nullptr},
    {"34126*5*", "36524*1*", nullptr}, {"43216*5*", "46513*2*", nullptr},
    {"51462*3*", "52361*4*", nullptr}, {"63254*1*", "64153*2*", nullptr},
};
const char *const kPermArb7[7][2] = {
    {"1234567*", nullptr}, {nullptr, nullptr}, {nullptr, nullptr}, {"4321576*", nullptr},
    {nullptr, nullptr},    {"6237514*", nullptr}, {"7326541*", nullptr},
};
const char *const kPermArb8[8][7] = {
    {"12345678", "12654378", "14325876", "14852376", "15624873", "15842673", nullptr},
    {"21436587", "21563487", "23416785", "23761485", "26513784", "26731584", nullptr},
    {"32147658", "32674158", "34127856", "34872156", "37624851", "37842651", nullptr},
    {"41238567", "41583267", "43218765", "43781265", "48513762", "48731562", nullptr},
    {"51268437", "51486237", "56218734", "56781234", "58416732", "58761432", nullptr},
    {"62157348", "62375148", "65127843", "65872143", "67325841", "67852341", nullptr},
    {"73268415", "73486215", "76238514", "76583214", "78436512", "78563412", nullptr},
    {"84157326", "84375126", "85147623", "85674123", "87345621", "87654321", nullptr},
};
// clang-format on

const char *const *permutations(int type, int first) {
    switch (type) {
        case 4:
            return kPermArb4[first];
        case 5:
            return kPermArb5[first];
        case 6:
            return kPermArb6[first];
        case 7:
            return kPermArb7[first];
        default:
            return kPermArb8[first];
    }
}

// The mirroring factor of the last axis given (one component -1).
vect_t g_mirror_factor = {1.0, 1.0, 1.0};

}  // namespace

extern "C" {

int arb_permute(struct rt_arb_internal *arb, const char *encoded_permutation,
                const struct zn_tol *tol) {
    RT_ARB_CK_MAGIC(arb);
    if (!encoded_permutation) return 1;
    int type = 0, ungrouped[8], groups[11];
    for (int &u : ungrouped) u = -1;
    if (rt_arb_get_cgtype(&type, arb, tol_or_std(tol), ungrouped, groups) == 0) return 1;
    if (type < 4 || type > 8) return 1;
    static const size_t kMinLen[5] = {3, 2, 2, 1, 3};
    const size_t len = strlen(encoded_permutation);
    if (len < kMinLen[type - 4] || len > (type == 4 ? 3u : 4u)) return 1;
    const int first = encoded_permutation[0] - '1';
    if (first < 0 || first >= type) return 1;

    const char *entry = nullptr;
    for (const char *const *p = permutations(type, first); *p; p++) {
        if (strncmp(*p, encoded_permutation, len) == 0) {
            entry = *p;
            break;
        }
    }
    if (!entry) return 1;

    rt_arb_internal work = copy_of(arb);
    for (int k = 0; k < 8; k++) {
        if (!isdigit(static_cast<unsigned char>(entry[k]))) continue;
        int src = entry[k] - '1';
        if ((type == 4 && entry[k] == '4') || (type == 6 && entry[k] == '6')) src = entry[k] - '0';
        VMOVE(work.pt[k], arb->pt[src]);
    }
    apply_repeat_rule(&work, type);
    commit(arb, work);
    return 0;
}

int arb_mirror_face_axis(struct rt_arb_internal *arb, plane_t planes[6], int face, const char *axis,
                         const struct zn_tol *tol) {
    RT_ARB_CK_MAGIC(arb);
    tol = tol_or_std(tol);
    if (!axis) return 1;
    int k;
    if (strcmp(axis, "x") == 0)
        k = 0;
    else if (strcmp(axis, "y") == 0)
        k = 1;
    else if (strcmp(axis, "z") == 0)
        k = 2;
    else
        return 1;
    VSETALL(g_mirror_factor, 1.0);
    g_mirror_factor[k] = -1.0;

    rt_arb_internal work = copy_of(arb);
    int type = 0, ungrouped[8], groups[11];
    for (int &u : ungrouped) u = -1;
    if (rt_arb_get_cgtype(&type, &work, tol, ungrouped, groups) == 0) return 1;
    if (type != 6 && type != 8) return 1;
    if (face > 9999) return 1;
    int a, b, c, d;
    if (face < 1000) {
        if (type != 6) return 1;
        a = face / 100;
        b = (face / 10) % 10;
        c = face % 10;
        d = 1;
    } else {
        a = face / 1000;
        b = (face / 100) % 10;
        c = (face / 10) % 10;
        d = face % 10;
    }
    for (int digit : {a, b, c, d})
        if (digit > 8) return 1;

    // Labels 1..8 of the points to set and the points they mirror.
    auto mirror = [&work, arb](std::initializer_list<std::pair<int, int>> pairs) {
        for (const auto &p : pairs)
            VELMUL(work.pt[p.first - 1], arb->pt[p.second - 1], g_mirror_factor);
    };
    switch (a * b * c * d) {
        case 24:
            if (type == 6) return 1;
            mirror({{5, 1}, {6, 2}, {7, 3}, {8, 4}});
            break;
        case 1680:
            mirror({{1, 5}, {2, 6}, {3, 7}, {4, 8}});
            break;
        case 160:
            mirror({{2, 1}, {6, 5}, {3, 4}, {7, 8}});
            break;
        case 252:
            mirror({{1, 2}, {4, 3}, {5, 6}, {8, 7}});
            break;
        case 10:
        case 60:
            mirror({{4, 1}, {3, 2}, {8, 5}, {7, 6}});
            break;
        case 72:
        case 672:
            mirror({{1, 4}, {2, 3}, {6, 7}, {5, 8}});
            break;
        default:
            return 1;
    }
    if (rt_arb_calc_planes(nullptr, &work, type, planes, tol) < 0) return 1;
    commit(arb, work);
    return 0;
}

}  // extern "C"
