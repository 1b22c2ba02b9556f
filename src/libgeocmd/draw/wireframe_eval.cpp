// The wireframe with evaluated booleans.

#include "wireframe_eval.h"

int _ged_draw_evaluated(struct zv_scene_obj *, struct db_i *, const char *, const struct zn_tol *,
                        const struct zg_tess_tol *, struct zu_list *) {
    return -1;
}
