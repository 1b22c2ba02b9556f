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
//
// The tree drawer behind draw, ev, blast, eac, loadview and preview is open to hosts as well:
// ged_draw_guts is the display-list draw command, ged_draw_paths the drawer over paths.

#include <geocmd/export.h>
#include <zn/defines.h>
#include <zu/color.h>

#include <map>
#include <string>

struct _ged_client_data;
struct db_full_path;
struct db_i;
struct ged;
struct directory;
struct rt_db_internal;
struct zg_tess_tol;
struct zn_tol;
struct zv_mesh_lod;
struct zv_mesh_lod_context;
struct zv_obj_settings;
struct zv_scene_obj;
struct zview;
union tree;

extern "C" {

/// Drawing context attached to a scene object as its draw data: from draw_data_alloc, or
/// zu_calloc'd, and released by free_draw_data.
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

/// The display-list draw: argv[0] is the command name; kind 1 draw, 3 ev. 0 or 1.
GED_EXPORT int ged_draw_guts(struct ged *gedp, int argc, const char *argv[], int kind);

/// The tree drawer over words without a command name; inherited is null for a command call
/// or the outer walk's record. 0, or non-zero on failure.
GED_EXPORT int ged_draw_paths(struct ged *gedp, int argc, const char *argv[], int kind,
                              struct _ged_client_data *inherited);

/// Draws the object s for view v (may be null).
GED_EXPORT void draw_scene(struct zv_scene_obj *s, struct zview *v);

/// Level-of-detail drawing of a BoT in s's per-view object for v.
GED_EXPORT void bot_adaptive_plot(struct zv_scene_obj *s, struct zview *v);

/// Level-of-detail drawing of a B-rep in s's per-view object for v.
GED_EXPORT void brep_adaptive_plot(struct zv_scene_obj *s, struct zview *v);

/// Wireframe of ip into s, view-dependent (in a per-view object) when v asks for CSG level of
/// detail and the primitive has an adaptive plot.
GED_EXPORT void wireframe_plot(struct zv_scene_obj *s, struct zview *v, struct rt_db_internal *ip);

/// Shaded drawing of ip into s from its tessellation: 0, or -1 on failure.
GED_EXPORT int tessellate_scene_obj(struct zv_scene_obj *s, struct rt_db_internal *ip);

/// Free callback: frees the object's full path and draw data and clears both.
GED_EXPORT void free_draw_data(struct zv_scene_obj *s);
/// A zeroed draw data record, reusing one free_draw_data released on this thread when it can.
GED_EXPORT struct draw_update_data_t *draw_data_alloc(void);

/// Update callback of per-view CSG objects: 1 when it replotted, 0 otherwise.
GED_EXPORT int csg_wireframe_update(struct zv_scene_obj *s, struct zview *v, int force);

/// Full-detail callback: points the record at the BoT's own faces and vertices (data is a
/// ged_full_detail_clbk_data); 0, or -1 when nothing could be loaded.
GED_EXPORT int lod_detail_setup(struct zv_mesh_lod *lod, void *data);

/// Full-detail callback: frees the loaded internal form and empties the record's arrays; 0.
GED_EXPORT int lod_detail_clear(struct zv_mesh_lod *lod, void *data);

/// Full-detail callback: as lod_detail_clear, then frees the callback data; 0.
GED_EXPORT int lod_detail_free(struct zv_mesh_lod *lod, void *data);

/// The state of one path gather, filled by the caller.
struct draw_gather_data_t {
    struct db_i *dbip;                             ///< database
    struct zv_scene_obj *vs;                       ///< parent: children are made under it
    struct zview *v;                               ///< view (not read by the gather)
    struct zv_obj_settings *vs_settings;           ///< settings (not read by the gather)
    const struct zn_tol *tol;                      ///< distance tolerance for the draw data
    const struct zg_tess_tol *ttol;                ///< tessellation tolerance for the draw data
    struct zu_color color;                         ///< colour of the next object
    int color_inherit;                             ///< an enclosing combination forces its colour
    int bool_op;                                   ///< operator joining the current subtree
    struct zv_mesh_lod_context *mesh_c;            ///< level-of-detail context for the draw data
    int color_fixed;                               ///< members keep the caller's colour
    std::map<struct directory *, fastf_t> *s_size; ///< object sizes in model units, or null
};

/// Makes a child of dd->vs for every leaf primitive below fp, with the accumulated matrix
/// (16 values), colour and boolean state; fp and mat are restored on return.
GED_EXPORT void draw_gather_paths(struct db_full_path *fp, fastf_t *mat, struct draw_gather_data_t *dd);

/// Walks one combination's tree below fp; counts (names to occurrences) numbers repeated members
/// when given.
GED_EXPORT void draw_gather_tree(struct db_full_path *fp, union tree *tp, fastf_t *mat,
                                 struct draw_gather_data_t *dd, std::map<std::string, int> *counts);

/// Sets dd's colour and inherit flag from the member dp's colour-table row or attributes.
GED_EXPORT void gather_region_color(struct directory *dp, struct draw_gather_data_t *dd);

}  // extern "C"
