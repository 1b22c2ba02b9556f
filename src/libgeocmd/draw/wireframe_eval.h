#pragma once
// The wireframe with evaluated booleans (draw mode 3), run by draw_scene.

#include <geocmd/export.h>
#include <zu/list.h>

struct db_i;
struct zg_tess_tol;
struct zn_tol;
struct zv_scene_obj;

/// Fills s's vector lists (chunks from vlfree) with the stretches of the candidate lines of the
/// primitives below path that lie on the evaluated surface; 0, or -1 when nothing was drawn.
GED_EXPORT int _ged_draw_evaluated(struct zv_scene_obj *s, struct db_i *dbip, const char *path,
                                   const struct zn_tol *tol, const struct zg_tess_tol *ttol,
                                   struct zu_list *vlfree);
