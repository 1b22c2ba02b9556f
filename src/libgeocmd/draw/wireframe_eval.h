#pragma once
// The wireframe with evaluated booleans (draw mode 3, run by draw_scene, and the E command).

#include <geocmd/export.h>
#include <zu/list.h>

struct db_i;
struct region;
struct zg_tess_tol;
struct zn_tol;
struct zu_vls;
struct zv_scene_obj;

/// Fills s's vector lists (chunks from vlfree) with the stretches of the candidate lines of the
/// primitives below path that lie on the evaluated surface; 0, or -1 when nothing was drawn.
GED_EXPORT int _ged_draw_evaluated(struct zv_scene_obj *s, struct db_i *dbip, const char *path,
                                   const struct zn_tol *tol, const struct zg_tess_tol *ttol,
                                   struct zu_list *vlfree);

/// Receives the chain of one evaluated region (to take over or leave) and its stretch count.
typedef void (*ged_eval_region_cb)(struct region *regp, struct zu_list *vhead, long nstretches,
                                   void *data);

/// Evaluates every region below path in turn, handing each region's chain to emit; messages
/// about leaves and regions go to msgs; mesh_solids prepares leaves as meshes of their
/// tessellation. 0, or -1 when the trees cannot be loaded.
GED_EXPORT int _ged_evaluated_regions(struct db_i *dbip, const char *path,
                                      const struct zn_tol *tol, const struct zg_tess_tol *ttol,
                                      struct zu_list *vlfree, int mesh_solids,
                                      struct zu_vls *msgs, ged_eval_region_cb emit, void *data);

/// Receives one candidate line of an evaluated drawing: start point, unit direction, length.
typedef void (*ged_eval_line_cb)(const double *start, const double *dir, double len, void *data);

/// Hands every candidate line that evaluating the regions below path would classify (the
/// primitives' edges and the pieces of their face crossings) to sink, in the order the
/// evaluation meets them, without classifying or drawing any. 0, or -1 when the trees cannot be
/// loaded.
GED_EXPORT int _ged_evaluated_lines(struct db_i *dbip, const char *path, const struct zn_tol *tol,
                                    const struct zg_tess_tol *ttol, struct zu_list *vlfree,
                                    ged_eval_line_cb sink, void *data);
