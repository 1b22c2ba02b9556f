// The view record: initialisation with defaults, matrix derivation, release and printing.

#include <math.h>
#include <string.h>

#include <initializer_list>

#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "scene_obj_private.h"

namespace {

void set_rgb(int c[3], int r, int g, int b) {
    c[0] = r;
    c[1] = g;
    c[2] = b;
}

// Covers just the settings that the model axes and the view axes have in common. zv_settings_init
// fills in position, size and the remaining fields of each record afterwards.
void axes_common_defaults(zv_axes *a) {
    a->draw = 0;
    a->line_width = 0;
    set_rgb(a->axes_color, 255, 255, 255);
    a->label_flag = 1;
    set_rgb(a->label_color, 255, 255, 0);
}

// Takes the address of the caller's pointer so that it can be cleared, which makes a second call a
// no-op. The table's own storage goes first, then the heap block holding the table record. No
// listed object is put back on a free list here; that is the work of zv_clear.
void free_local_table(zu_ptbl **tbl) {
    if (!*tbl) return;
    zu_ptbl_free(*tbl);
    zu_free(*tbl, "view_objs init");
    *tbl = nullptr;
}

}  // namespace

extern "C" {

void zv_settings_init(zv_settings *s) {
    if (!s) return;
    s->snap_lines = 0;
    s->snap_tol_factor = 10.0;
    // zv_free tests this table's magic number before freeing it, so the table has to be
    // initialised before the record is used by a view.
    zu_ptbl_init(&s->snap_objs, 8, "snap_objs");
    s->snap_flags = 0;
    s->emptied_flag = 1;
    s->reserved_a = 1;
    s->lod_other = 0;
    s->lod_mesh = 0;
    s->bot_threshold = 0;
    s->curve_scale = 1.0;
    s->point_scale = 1.0;
    s->reserved_b = 0;
    s->lod_scale = 1.0;

    zv_axes *ma = &s->model_axes;
    axes_common_defaults(ma);
    VSETALL(ma->axes_pos, 0.0);
    ma->axes_size = 2.0;
    ma->pos_only = 0;
    ma->triple_color = 0;
    ma->tick_enabled = 1;
    ma->tick_length = 4;
    ma->tick_major_length = 8;
    ma->tick_interval = 100.0;
    ma->ticks_per_major = 10;
    ma->tick_threshold = 8;
    set_rgb(ma->tick_color, 255, 255, 0);
    set_rgb(ma->tick_major_color, 255, 0, 0);

    // The view axes get a small size and an off-centre position. The tick fields are given values
    // for the model axes alone.
    zv_axes *va = &s->view_axes;
    axes_common_defaults(va);
    VSET(va->axes_pos, 0.8, -0.8, 0.0);
    va->axes_size = 0.2;
    va->pos_only = 1;
    va->triple_color = 1;

    zv_grid_state *g = &s->grid;
    g->draw = 0;
    g->adaptive = 0;
    g->snap = 0;
    VSETALL(g->anchor, 0.0);
    g->res_h = 1.0;
    g->res_v = 1.0;
    g->res_major_h = 5;
    g->res_major_v = 5;
    set_rgb(g->color, 255, 255, 255);

    s->center_dot.draw = 0;
    set_rgb(s->center_dot.color, 255, 255, 0);
    s->center_dot.size = 20;

    zv_params_state *p = &s->params;
    p->draw = 0;
    p->draw_size = 1;
    p->draw_center = 1;
    p->draw_az = 1;
    p->draw_el = 1;
    p->draw_tw = 1;
    p->draw_fps = 0;
    set_rgb(p->color, 255, 255, 0);
    p->font_size = 20;

    s->scale_bar.draw = 0;
    set_rgb(s->scale_bar.color, 255, 255, 0);
    set_rgb(s->scale_bar.text_color, 255, 255, 255);
    s->scale_bar.size = 20;

    s->frametime = 1.0;
    s->fb_mode = 0;

    s->adc.draw = 0;
    s->adc.a1 = 45.0;
    s->adc.a2 = 45.0;
    set_rgb(s->adc.line_color, 255, 255, 0);
    set_rgb(s->adc.tick_color, 255, 255, 255);

    s->irect.draw = 0;
    s->irect.pos[0] = s->irect.pos[1] = 128;
    s->irect.dim[0] = s->irect.dim[1] = 256;
    set_rgb(s->irect.color, 255, 255, 255);
}

// Sets up a caller-supplied record and allocates the tables and free list that zv_free later
// releases. With a null set the view counts as independent, which makes zv_obj_create take objects
// from the view's own storage instead of the set's.
void zv_init(zview *v, zview_set *set) {
    if (!v) return;
    v->magic = ZV_VIEW_MAGIC;
    v->gv_set = set;
    v->gv_independent = set ? 0 : 1;
    // A name that is already initialised is kept, so a caller may name the view before this call.
    // The field is read here, so it must hold defined bytes, such as zeros, beforehand.
    if (v->gv_name.vls_magic != ZU_VLS_MAGIC) zu_vls_init(&v->gv_name);

    v->gv_i_scale = 500.0;
    v->gv_a_scale = 0.0;
    v->gv_scale = 500.0;
    // Size and its inverse are derived from the scale and have to change with it: a scale of 500
    // gives a size of 1000 and an isize of 0.001.
    v->gv_size = 2.0 * v->gv_scale;
    v->gv_isize = 1.0 / v->gv_size;
    v->gv_base2local = 1.0;
    v->gv_local2base = 1.0;
    v->gv_rscale = 0.4;
    v->gv_sscale = 2.0;
    v->gv_wmin[0] = v->gv_wmin[1] = 0.0;
    v->gv_wmax[0] = v->gv_wmax[1] = 0.0;
    v->gv_perspective = 0.0;
    // These angles last until the zv_update call at the end, which overwrites gv_aet with angles
    // worked out from the matrices.
    VSET(v->gv_aet, 35.0, 25.0, 0.0);
    VSET(v->gv_eye_pos, 0.0, 0.0, 1.0);
    VSETALL(v->gv_keypoint, 0.0);
    v->gv_coord = 'v';
    v->gv_rotate_about = 'v';
    MAT_IDN(v->gv_rotation);
    MAT_IDN(v->gv_center);
    MAT_IDN(v->gv_model2view);
    MAT_IDN(v->gv_view2model);
    v->gv_prevMouseX = v->gv_prevMouseY = 0.0;
    v->gv_mouse_x = v->gv_mouse_y = 0;
    VSETALL(v->gv_prev_point, 0.0);
    VSETALL(v->gv_point, 0.0);
    v->gv_minMousedelta = -20.0;
    v->gv_maxMousedelta = 20.0;

    zv_settings_init(&v->gv_local_settings);
    // The view starts out on its own settings. The pointer may later be aimed at a shared record,
    // which is why zv_free compares it with the address of the local one.
    v->gv_settings = &v->gv_local_settings;

    // The view's own object storage
    v->gv_objs.db_objs = (zu_ptbl *)zu_calloc(1, sizeof(zu_ptbl), "view_objs init");
    zu_ptbl_init(v->gv_objs.db_objs, 8, "view_objs init");
    v->gv_objs.view_objs = (zu_ptbl *)zu_calloc(1, sizeof(zu_ptbl), "view_objs init");
    zu_ptbl_init(v->gv_objs.view_objs, 8, "view_objs init");
    v->gv_objs.free_scene_obj = zv_obj_free_list_head_new();
    ZU_LIST_INIT(&v->gv_objs.vlfree);

    VSETALL(v->gv_obb_center, 0.0);
    VSETALL(v->gv_obb_extent1, 0.0);
    VSETALL(v->gv_obb_extent2, 0.0);
    VSETALL(v->gv_obb_extent3, 0.0);
    VSETALL(v->gv_backout_point, 0.0);
    VSETALL(v->gv_view_dir, 0.0);
    v->gv_scene_radius = 0.0;

    // Elements 3, 7 and 11 hold the translation of the centre matrix, so this must come after
    // gv_center has been set.
    VSET(v->gv_model_origin, -v->gv_center[3], -v->gv_center[7], -v->gv_center[11]);
    memset(&v->gv_knobs, 0, sizeof(v->gv_knobs));
    v->gv_data_mode = 0;
    v->gv_data_vZ = 0.0;
    memset(&v->gv_data, 0, sizeof(v->gv_data));
    memset(&v->gv_sdata, 0, sizeof(v->gv_sdata));
    v->gv_data.polygons.line_width = 1;
    v->gv_sdata.polygons.line_width = 1;

    v->gv_prim_labels.draw = 0;
    set_rgb(v->gv_prim_labels.color, 255, 255, 0);
    v->gv_prim_labels.size = 20;

    // The hook and callback must be cleared before zv_update runs below, because it calls
    // whichever of them is not null.
    v->gv_update_hook = nullptr;
    v->gv_callback = nullptr;
    v->gv_callback_data = nullptr;
    v->gv_callback_stack = nullptr;
    v->gv_display = nullptr;
    v->gv_binding_data = nullptr;

    zv_update(v);
}

// Call this after changing the rotation, centre, scale or perspective matrix: the combined
// matrices and the angles are derived from those and go stale otherwise. The hook and the callback
// run last, so they see finished matrices.
void zv_update(zview *v) {
    if (!v) return;

    // Model-to-view from orientation and centre, scaled through element 15
    zn_mat_mul(v->gv_model2view, v->gv_rotation, v->gv_center);
    // Element 15 divides the transformed point. With identity rotation and centre and a scale of
    // 500, a model point at x = 250 lands at view x = 0.5.
    v->gv_model2view[15] = v->gv_scale;
    zn_mat_inv(v->gv_view2model, v->gv_model2view);

    // Angles of the view axes seen from model space
    const vect_t zdir = {0.0, 0.0, 1.0};
    const vect_t xdir = {1.0, 0.0, 0.0};
    vect_t za, xa, t;
    // The inverse carries the reciprocal scale in element 15, so w undoes it for the direction
    // vectors. In the identity case with scale 500, element 15 is 0.002 and w is 500.
    const fastf_t w = 1.0 / v->gv_view2model[15];
    MAT3X3VEC(t, v->gv_view2model, zdir);
    VSCALE(za, t, w);
    MAT3X3VEC(t, v->gv_view2model, xdir);
    VSCALE(xa, t, w);
    fastf_t az = 0.0, el = 0.0, tw = 0.0;
    zn_aet_vec(&az, &el, &tw, za, xa, 0.005);
    if (NEAR_EQUAL(el, 90.0, 0.005) || NEAR_EQUAL(el, -90.0, 0.005)) {
        // Looking straight up or down, a negative azimuth is turned into its positive equal, so
        // -90 becomes 270. A value such as -0.003 is left out, since adding 360 would give
        // 359.997; the next test makes it 0.
        if (az < 0.0 && !NEAR_ZERO(az, 0.005)) az += 360.0;
    }
    if (NEAR_ZERO(az, 0.005)) az = 0.0;
    VSET(v->gv_aet, az, el, tw);

    zn_mat_mul(v->gv_pmodel2view, v->gv_perspective_mat, v->gv_model2view);

    if (v->gv_update_hook) v->gv_update_hook(v);

    if (v->gv_callback) {
        void *cb = (void *)v->gv_callback;
        // The stack holds the callback's address while it runs, so a nested zv_update can detect
        // and log the recursion. It does not stop it: the callback is still called, and one that
        // updates the view must end the recursion itself.
        if (v->gv_callback_stack) {
            if (zu_ptbl_locate(v->gv_callback_stack, cb) != -1)
                zu_log("Recursive callback (zv_update and gvp->gv_callback)");
            zu_ptbl_ins_unique(v->gv_callback_stack, cb);
        }
        (void)v->gv_callback(v, v->gv_callback_data);
        // The stack pointer is tested again because the callback received the view and may have
        // changed it.
        if (v->gv_callback_stack) zu_ptbl_rm(v->gv_callback_stack, cb);
    }
}

namespace {

// The arrays a group of user data owns (points, label texts, polygons), released with the view.
void free_data_group(zv_data_group *g) {
    // Iterating over the addresses of the three pointers, rather than their values, lets the loop
    // clear each one, so nothing is left dangling in the group.
    for (point_t **pts : {&g->arrows.points, &g->axes.points, &g->lines.points}) {
        if (*pts) zu_free(*pts, "data points");
        *pts = nullptr;
    }
    g->arrows.num_points = g->axes.num_points = g->lines.num_points = 0;
    zv_data_label_state &l = g->labels;
    if (l.labels) {
        // The strings have to go before the array that points at them. Null entries are allowed
        // and skipped.
        for (int i = 0; i < l.num_labels; i++)
            if (l.labels[i]) zu_free(l.labels[i], "data label");
        zu_free(l.labels, "data labels");
    }
    if (l.points) zu_free(l.points, "data label points");
    l.labels = nullptr;
    l.points = nullptr;
    l.num_labels = l.num_points = 0;
    zg_polygons_free(&g->polygons.polygons);
}

}  // namespace

// Releases what the view holds but not the record itself, which stays with the caller. The set is
// not touched. Objects that should be recycled must have been put back before this, because the
// free list released below contains just those.
void zv_free(zview *v) {
    if (!v) return;
    zu_vls_free(&v->gv_name);
    free_data_group(&v->gv_data);
    free_data_group(&v->gv_sdata);

    free_local_table(&v->gv_objs.db_objs);
    free_local_table(&v->gv_objs.view_objs);
    zv_obj_free_list_release(&v->gv_objs.free_scene_obj);
    // The view's idle chunks go with it: nothing else hands them out once the view is gone.
    if (v->gv_objs.vlfree.forw) zv_vlist_cleanup(&v->gv_objs.vlfree);

    // A shared settings record may already have lost its table to another view's release.
    if (v->gv_settings && v->gv_settings->snap_objs.l.magic == ZU_PTBL_MAGIC)
        zu_ptbl_free(&v->gv_settings->snap_objs);
    // When gv_settings points at the local record, the test above has already dealt with its
    // table. This branch covers a view on shared settings, or on none, whose local table would
    // otherwise leak.
    if ((!v->gv_settings || v->gv_settings != &v->gv_local_settings) &&
        v->gv_local_settings.snap_objs.l.magic == ZU_PTBL_MAGIC)
        zu_ptbl_free(&v->gv_local_settings.snap_objs);
    // The selections table is a heap block of its own, so both its contents and the block are
    // freed, and the pointer is cleared to keep a repeated call from freeing it twice.
    if (v->gv_local_settings.selections) {
        zu_ptbl_free(v->gv_local_settings.selections);
        zu_free(v->gv_local_settings.selections, "selections");
        v->gv_local_settings.selections = nullptr;
    }
    if (v->gv_callback_stack) {
        zu_ptbl_free(v->gv_callback_stack);
        zu_free(v->gv_callback_stack, "callback stack");
        v->gv_callback_stack = nullptr;
    }
}

// Reads the view without recomputing anything, so the matrices and angles printed are those left
// by the last zv_update. A null title falls back to the view's name.
void zv_view_print(const char *title, zview *v) {
    if (!v) return;
    zu_log("%s\n", title ? title : zu_vls_cstr(&v->gv_name));
    zu_log("Size info:\n");
    zu_log("  i_scale:      %f\n", v->gv_i_scale);
    zu_log("  a_scale:      %f\n", v->gv_a_scale);
    zu_log("  scale:        %f\n", v->gv_scale);
    zu_log("  size:         %f\n", v->gv_size);
    zu_log("  isize:        %f\n", v->gv_isize);
    zu_log("  base2local:   %f\n", v->gv_base2local);
    zu_log("  local2base:   %f\n", v->gv_local2base);
    zu_log("  rscale:       %f\n", v->gv_rscale);
    zu_log("  sscale:       %f\n", v->gv_sscale);
    zu_log("Window info:");
    zu_log("  width:        %d\n", v->gv_width);
    zu_log("  height:       %d\n", v->gv_height);
    zu_log("  wmin:         %f, %f\n", v->gv_wmin[0], v->gv_wmin[1]);
    zu_log("  wmax:         %f, %f\n", v->gv_wmax[0], v->gv_wmax[1]);
    zu_log("Camera info:");
    zu_log("  perspective:  %f\n", v->gv_perspective);
    zu_log("  aet:          %f %f %f\n", v->gv_aet[0], v->gv_aet[1], v->gv_aet[2]);
    zu_log("  eye_pos:      %f %f %f\n", v->gv_eye_pos[0], v->gv_eye_pos[1], v->gv_eye_pos[2]);
    zu_log("  keypoint:     %f %f %f\n", v->gv_keypoint[0], v->gv_keypoint[1], v->gv_keypoint[2]);
    zu_log("  coord:        %c\n", v->gv_coord);
    zu_log("  rotate_about: %c\n", v->gv_rotate_about);
    zn_mat_print("rotation", v->gv_rotation);
    zn_mat_print("center", v->gv_center);
    zn_mat_print("model2view", v->gv_model2view);
    zn_mat_print("pmodel2view", v->gv_pmodel2view);
    zn_mat_print("view2model", v->gv_view2model);
    zn_mat_print("perspective", v->gv_perspective_mat);
    zu_log("Keyboard/mouse info:");
    zu_log("  prevMouseX:   %f\n", v->gv_prevMouseX);
    zu_log("  prevMouseY:   %f\n", v->gv_prevMouseY);
    zu_log("  mouse_x:      %d\n", v->gv_mouse_x);
    zu_log("  mouse_y:      %d\n", v->gv_mouse_y);
    zu_log("  gv_prev_point:%f %f %f\n", v->gv_prev_point[0], v->gv_prev_point[1],
           v->gv_prev_point[2]);
    zu_log("  gv_point:     %f %f %f\n", v->gv_point[0], v->gv_point[1], v->gv_point[2]);
    zu_log("  key:          %c\n", v->gv_key);
    zu_log("  mod_flags:    %ld\n", v->gv_mod_flags);
    zu_log("  minMousedelta:%f\n", v->gv_minMousedelta);
    zu_log("  maxMousedelta:%f\n", v->gv_maxMousedelta);
}

int zv_update_selected(zview *) {
    return 0;
}

void zv_log(int, const char *, ...) {}

}  // extern "C"
