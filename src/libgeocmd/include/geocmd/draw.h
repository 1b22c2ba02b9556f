#pragma once
// Scene-object drawing: draw_scene fills a scene object of the view library with the vector
// lists of its database object, by draw mode (0 wireframe, 1 shaded BoTs, B-reps and
// polysolids, 2 shaded all, 3 wireframe with evaluated booleans, 4 hidden-line wireframe,
// 5 points sampled by ray tracing), kind of primitive and the view's level-of-detail settings.
//
// The command library keeps its per-object state in the scene object: `dp` and `fullpath`
// name the drawn object (the last element of the full path when there is one, else `dp`);
// `draw_data` holds a draw_update_data_t; `drawn`, `change_count`, `csg_obj` and `mesh_obj`
// are the drawn flag, change counter and level-of-detail flags; `draw_flags` keeps the CSG
// level-of-detail setting the object was drawn for and `draw_params` the view scale, BoT face
// threshold, curve scale and point scale (value0, word1, value2, value3).

#include <geocmd/export.h>
#include <zn/defines.h>

struct db_full_path;
struct db_i;
struct directory;
struct rt_db_internal;
struct zg_tess_tol;
struct zn_tol;
struct zv_mesh_lod;
struct zv_mesh_lod_context;
struct zv_scene_obj;
struct zview;

extern "C" {

/// Drawing context attached to a scene object as its draw data (zu_calloc'd).
struct draw_update_data_t {
    struct db_i *dbip;                      ///< database
    struct db_full_path *fp;                ///< full path of the object served, not owned; or null
    const struct zn_tol *tol;               ///< distance tolerance
    const struct zg_tess_tol *ttol;         ///< tessellation tolerance
    struct zv_mesh_lod_context *mesh_c;     ///< mesh level-of-detail context, or null
};

/// User data of the full-detail callbacks of a mesh level-of-detail record.
struct ged_full_detail_clbk_data {
    struct db_i *dbip;              ///< database
    struct directory *dp;           ///< the drawn object
    struct rt_db_internal *intern;  ///< its loaded internal form, or null
};

/// Draws the object s for view v (may be null).
GED_EXPORT void draw_scene(struct zv_scene_obj *s, struct zview *v);

/// Free callback: frees the object's full path and draw data and clears both.
GED_EXPORT void free_draw_data(struct zv_scene_obj *s);

/// Update callback of per-view CSG objects: 1 when it replotted, 0 otherwise.
GED_EXPORT int csg_wireframe_update(struct zv_scene_obj *s, struct zview *v, int force);

}  // extern "C"
