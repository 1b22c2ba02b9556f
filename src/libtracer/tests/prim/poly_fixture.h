#pragma once
// Polysolids built in memory from lists of polygons, the unit cube among them, and a shot that
// keeps the whole in and out hits of every segment.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/poly.h>
#include <zu/malloc.h>

#include <array>
#include <vector>

#include "shot_fixture.h"

using PgPolygon = std::vector<std::array<double, 3>>;

// The unit cube with one corner at the origin: six squares wound counter-clockwise seen from
// outside.
inline std::vector<PgPolygon> unit_cube_polygons() {
    return {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},  // z = 0
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},  // z = 1
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},  // y = 0
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},  // y = 1
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},  // x = 0
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},  // x = 1
    };
}

// A polysolid record of the polygons, each corner's normal that of its polygon's first three
// corners; ip owns it.
inline rt_pg_internal *make_poly(rt_db_internal *ip, const std::vector<PgPolygon> &polys) {
    auto *pg = static_cast<rt_pg_internal *>(zu_calloc(1, sizeof(rt_pg_internal), "rt_pg_internal"));
    pg->magic = RT_PG_INTERNAL_MAGIC;
    pg->npoly = polys.size();
    pg->polys = static_cast<rt_pg_face_internal *>(
        zu_calloc(polys.size() + 1, sizeof(rt_pg_face_internal), "pg poly[]"));
    for (size_t i = 0; i < polys.size(); i++) {
        rt_pg_face_internal &f = pg->polys[i];
        f.npts = polys[i].size();
        f.verts = static_cast<fastf_t *>(zu_calloc(3 * f.npts + 1, sizeof(fastf_t), "pg verts[]"));
        f.norms = static_cast<fastf_t *>(zu_calloc(3 * f.npts + 1, sizeof(fastf_t), "pg norms[]"));
        vect_t n = {0, 0, 0};
        if (f.npts >= 3) {
            vect_t a, b;
            for (int k = 0; k < 3; k++) {
                a[k] = polys[i][1][k] - polys[i][0][k];
                b[k] = polys[i][2][k] - polys[i][0][k];
            }
            VCROSS(n, a, b);
            VUNITIZE(n);
        }
        for (size_t j = 0; j < f.npts; j++) {
            for (int k = 0; k < 3; k++) f.verts[3 * j + k] = polys[i][j][k];
            VMOVE(&f.norms[3 * j], n);
        }
        if (f.npts > pg->max_npts) pg->max_npts = f.npts;
    }
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_POLY;
    ip->idb_functab = &OBJ[ID_POLY];
    ip->idb_ptr = pg;
    return pg;
}

// Every segment the shot slot of stp appends for the ray, whole; the slot's answer through *ret.
inline std::vector<seg> shoot_segs(ShotRig &rig, soltab *stp, const point_t pt, const vect_t dir,
                                   int *ret = nullptr) {
    seg head;
    memset(&head, 0, sizeof(head));
    ZU_LIST_INIT(&head.l);
    const int r = stp->st_meth->ft_shot(stp, rig.ray(pt, dir), &rig.ap, &head);
    if (ret) *ret = r;
    std::vector<seg> out;
    while (!ZU_LIST_IS_EMPTY(&head.l)) {
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        out.push_back(*sp);
        zu_list_dequeue(&sp->l);
        sp->l.magic = RT_SEG_MAGIC;
        RT_FREE_SEG(sp, &rig.res);
    }
    return out;
}
