// BoT drawing: the wireframe (or the bounding box of a mesh too large for the view) and the
// filled triangles of shaded display.

#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zv/view.h>
#include <zv/vlist.h>

namespace {

// Turns a triangle mesh into drawing commands appended to the caller's vlist, either as lines or
// as filled triangles. The two drawing paths start alike: the magic numbers of the list, the
// internal and the mesh are checked, and a mesh without vertices or faces returns 0 with nothing
// appended. Both then walk the faces and must pass each through face_valid before calling corner,
// which indexes without a check of its own. The mesh is only read, and the commands go through one
// helper that uses the global rt_vlfree.
const rt_bot_internal *checked_bot(struct zu_list *vhead, const struct rt_db_internal *ip) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    RT_CK_DB_INTERNAL(ip);
    auto *bot = static_cast<const rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    return bot;
}

bool drawable(const rt_bot_internal *bot) {
    return bot->num_vertices && bot->vertices && bot->num_faces && bot->faces;
}

// Every corner of the face names a stored vertex; faces that don't are not drawn.
bool face_valid(const rt_bot_internal *bot, size_t face) {
    for (int k = 0; k < 3; k++) {
        int v = bot->faces[3 * face + k];
        if (v < 0 || (size_t)v >= bot->num_vertices) return false;
    }
    return true;
}

// Call only after face_valid has accepted the face. The result points into the mesh's own vertex
// array, so it lives no longer than that array.
const fastf_t *corner(const rt_bot_internal *bot, size_t face, int k) {
    return &bot->vertices[3 * (size_t)bot->faces[3 * face + k]];
}

void add(struct zu_list *vhead, const fastf_t *p, int cmd) {
    zv_vlist_append(&rt_vlfree, vhead, p, cmd);
}

}  // namespace

// A null view gives the full wireframe whatever the face count. The tolerances have no effect on
// the result.
extern "C" int rt_bot_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                           const struct zview *view) {
    (void)ttol;
    (void)tol;
    const rt_bot_internal *bot = checked_bot(vhead, ip);
    if (!drawable(bot)) return 0;

    bool full = true;
    if (view) {
        // The comparison below is strict in effect: with a threshold of 1000, a mesh of 999 faces
        // is drawn in full and one of 1000 becomes a box.
        const zv_settings *s = view->gv_settings ? view->gv_settings : &view->gv_local_settings;
        // A threshold of 0 means no limit: 0 - 1 wraps to the largest count.
        full = s->bot_threshold - 1 >= bot->num_faces;
    }

    if (full) {
        for (size_t i = 0; i < bot->num_faces; i++) {
            if (!face_valid(bot, i)) continue;
            // One move and three draws close the triangle, so an edge shared by two faces is drawn
            // twice.
            add(vhead, corner(bot, i, 0), ZV_VLIST_LINE_MOVE);
            add(vhead, corner(bot, i, 1), ZV_VLIST_LINE_DRAW);
            add(vhead, corner(bot, i, 2), ZV_VLIST_LINE_DRAW);
            add(vhead, corner(bot, i, 0), ZV_VLIST_LINE_DRAW);
        }
        return 0;
    }

    point_t lo, hi;
    if (zg_trimesh_aabb(lo, hi, bot->faces, bot->num_faces,
                        reinterpret_cast<const point_t *>(bot->vertices), bot->num_vertices) < 0) {
        zu_log("rt_bot_plot: cannot bound the mesh, nothing drawn\n");
        return 0;
    }
    const fastf_t x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    // Each stroke draws three sides of one box face and leaves its fourth, a vertical edge, to
    // another stroke. Four strokes of three segments thus cover the 12 edges once each.
    const fastf_t strokes[4][4][3] = {
        {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
        {{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}},
        {{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}},
    };
    for (const auto &stroke : strokes)
        for (int k = 0; k < 4; k++)
            add(vhead, stroke[k], k == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW);
    return 0;
}

extern "C" int rt_bot_plot_poly(struct zu_list *vhead, struct rt_db_internal *ip,
                                const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    (void)ttol;
    (void)tol;
    const rt_bot_internal *bot = checked_bot(vhead, ip);
    if (!drawable(bot)) return 0;

    const unsigned both = RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS;
    const bool use_normals = (bot->bot_flags & both) == both && bot->face_normals && bot->normals;
    // Clockwise meshes are drawn a, c, b so that every triangle runs counter-clockwise.
    const int order[3] = {0, bot->orientation == RT_BOT_CW ? 2 : 1,
                          bot->orientation == RT_BOT_CW ? 1 : 2};

    for (size_t i = 0; i < bot->num_faces; i++) {
        if (!face_valid(bot, i)) continue;
        const fastf_t *A = corner(bot, i, order[0]);
        const fastf_t *B = corner(bot, i, order[1]);
        const fastf_t *C = corner(bot, i, order[2]);
        vect_t ab, ac, n;
        VSUB2(ab, B, A);
        VSUB2(ac, C, A);
        // Taken from the reordered corners, so it agrees with the drawn winding: a clockwise
        // (0,0,0), (0,1,0), (1,0,0) has its last two swapped and gives +z.
        VCROSS(n, ab, ac);
        VUNITIZE(n);
        add(vhead, n, ZV_VLIST_TRI_START);

        // Corner normals are all or nothing for a face: one index out of range, or a face beyond
        // num_face_normals, leaves it with the face normal alone.
        bool corner_normals = use_normals && i < bot->num_face_normals;
        for (int k = 0; corner_normals && k < 3; k++) {
            int ni = bot->face_normals[3 * i + k];
            if (ni < 0 || (size_t)ni >= bot->num_normals) corner_normals = false;
        }
        for (int k = 0; k < 3; k++) {
            if (corner_normals) {
                // The same reordering as for the vertices keeps each normal with its own corner;
                // it is appended before the vertex it belongs to.
                int ni = bot->face_normals[3 * i + order[k]];
                add(vhead, &bot->normals[3 * (size_t)ni], ZV_VLIST_TRI_VERTNORM);
            }
            add(vhead, corner(bot, i, order[k]), k == 0 ? ZV_VLIST_TRI_MOVE : ZV_VLIST_TRI_DRAW);
        }
        add(vhead, A, ZV_VLIST_TRI_END);
    }
    return 0;
}

extern "C" int rt_bot_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                                    const struct zn_tol *tol, const struct zview *view,
                                    fastf_t s_size) {
    (void)tol;
    (void)view;
    (void)s_size;
    checked_bot(vhead, ip);
    return 0;
}
