// A BoT as an NMG region: one face per valid triangle, shared vertices and edges, both sides of
// each triangle for a surface BoT. Plate-mode meshes have no boundary to give and are only
// reported.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <vector>

#include "../tess_kill_private.h"

namespace {

// The plate-mode report: the mesh's centre, how many faces use each vertex and the planes of
// faces with surface normals.
void report_plate(rt_bot_internal *bot) {
    rt_bot_condense(bot);
    point_t centre = {0, 0, 0};
    for (size_t i = 0; i < bot->num_vertices; i++) VADD2(centre, centre, &bot->vertices[3 * i]);
    if (bot->num_vertices) VSCALE(centre, centre, 1.0 / (double)bot->num_vertices);
    zu_log("center pt = (%f %f %f)\n", centre[0], centre[1], centre[2]);
    for (size_t i = 0; i < bot->num_vertices; i++) {
        size_t uses = 0;
        for (size_t k = 0; k < 3 * bot->num_faces; k++) uses += bot->faces[k] == (int)i;
        zu_log("Vertex #%zu appears in %zu faces\n", i, uses);
        if (!(bot->bot_flags & RT_BOT_HAS_SURFACE_NORMALS)) continue;
        // The planes of the faces that use the vertex.
        for (size_t k = 0; k < bot->num_faces; k++) {
            if (!bot->face_normals || 3 * k + 2 >= 3 * bot->num_face_normals) break;
            const int *f = &bot->faces[3 * k];
            if (f[0] != (int)i && f[1] != (int)i && f[2] != (int)i) continue;
            const int ni = bot->face_normals[3 * k + 2];
            const int vi = bot->faces[3 * k];
            if (ni < 0 || (size_t)ni >= bot->num_normals || vi < 0 ||
                (size_t)vi >= bot->num_vertices)
                continue;
            const fastf_t *n = &bot->normals[3 * ni];
            zu_log("\tplane #%zu = (%f %f %f %f)\n", k, n[0], n[1], n[2], VDOT(n, &bot->vertices[3 * vi]));
        }
    }
}

// Makes a face in s for each usable triangle of the mesh (and its back face in surface mode).
// The corner table lives only here: the steps after it can end in a fatal error that a
// recovery point traps, and the jump back frees nothing of the frames it leaves.
void make_faces(shell *s, rt_bot_internal *bot, const zn_tol *tol) {
    std::vector<vertex *> verts(bot->num_vertices, nullptr);
    for (size_t i = 0; i < bot->num_faces; i++) {
        int idx[3];
        bool in_range = true;
        for (int k = 0; k < 3; k++) {
            idx[k] = bot->faces[3 * i + k];
            if (idx[k] < 0 || (size_t)idx[k] >= bot->num_vertices) in_range = false;
        }
        if (!in_range) continue;
        if (bot->orientation == RT_BOT_CW) std::swap(idx[0], idx[2]);
        fastf_t *p[3];
        for (int k = 0; k < 3; k++) p[k] = &bot->vertices[3 * idx[k]];
        // A corner that is no number, or too far out for the tolerance, makes a face of no
        // shape: it is skipped like a collinear one.
        bool usable = true;
        for (int k = 0; k < 3; k++) usable = usable && within_tolerance_reach(p[k], 3, tol);
        if (!usable) continue;
        if (!zg_3pnts_distinct(p[0], p[1], p[2], tol) || zg_3pnts_collinear(p[0], p[1], p[2], tol))
            continue;

        vertex **slots[3] = {&verts[idx[0]], &verts[idx[1]], &verts[idx[2]]};
        faceuse *fu = nmg_cmface(s, slots, 3);
        if (!fu) {
            zu_log("rt_bot_tess() nmg_cmface() failed for face #%zu\n", i);
            continue;
        }
        for (int k = 0; k < 3; k++)
            if (!(*slots[k])->vg_p) nmg_vertex_gv(*slots[k], p[k]);
        if (nmg_calc_face_g(fu, &rt_vlfree)) {
            kill_face_clearing_slots(fu, {slots[0], slots[1], slots[2]});
            continue;
        }
        if (bot->bot_mode == RT_BOT_SURFACE) {
            vertex **back[3] = {slots[2], slots[1], slots[0]};
            faceuse *fu2 = nmg_cmface(s, back, 3);
            if (!fu2) {
                zu_log("rt_bot_tess() nmg_cmface() failed for face #%zu\n", i);
                continue;
            }
            if (nmg_calc_face_g(fu2, &rt_vlfree)) kill_face_clearing_slots(fu2, {back[0], back[1], back[2]});
        }
    }
}

}  // namespace

extern "C" int rt_bot_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *, const struct zn_tol *tol) {
    RT_CK_DB_INTERNAL(ip);
    auto *bot = static_cast<rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(bot);

    if (bot->bot_mode == RT_BOT_PLATE || bot->bot_mode == RT_BOT_PLATE_NOCOS) {
        report_plate(bot);
        return -1;
    }

    *r = nmg_mrsv(m);
    auto *s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    make_faces(s, bot, tol);

    if (shell_is_empty(s)) {
        zu_log("rt_bot_tess(): no face could be made\n");
        nmg_kr(*r);
        *r = nullptr;
        return -1;
    }
    nmg_mark_edges_real(&s->l.magic, &rt_vlfree);
    nmg_region_a(*r, tol);
    if (bot->orientation == RT_BOT_UNORIENTED && bot->bot_mode == RT_BOT_SOLID)
        nmg_fix_normals(s, &rt_vlfree, tol);
    return 0;
}
