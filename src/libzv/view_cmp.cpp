// Field-by-field comparison of two views.
#include <math.h>
#include <zn/defines.h>
#include <zn/mat.h>
#include <zu/str.h>
#include <zv/view.h>
#include <zv/view_cmp.h>

namespace {

// Two values agree when they differ by less than one unit of double precision at 1.
constexpr fastf_t kTol = 2.220446049250313e-16;

// The tolerance is absolute, not scaled to the operands. From 1 upwards neighbouring doubles lie
// at least kTol apart, and the test is strict, so only identical values agree there; near zero, 0
// and 1e-17 agree. A NaN never agrees, not even with itself, and neither do two equal infinities,
// because their difference is NaN.
bool same(fastf_t a, fastf_t b) {
    return fabs(a - b) < kTol;
}

// Reads exactly three elements from each side, so it takes points, vectors and any other array of
// at least three values.
bool same_vec(const fastf_t *a, const fastf_t *b) {
    return same(a[0], b[0]) && same(a[1], b[1]) && same(a[2], b[2]);
}

// Exact comparison of n values. With n at 0 the loop does not run and neither pointer is read.
bool same_ints(const int *a, const int *b, int n) {
    for (int i = 0; i < n; i++)
        if (a[i] != b[i]) return false;
    return true;
}

// Matrices go through zn_mat_is_equal with the library's standard tolerance instead of kTol, so a
// matrix and a scalar field holding the same number may be judged by different limits.
bool same_mat(const mat_t a, const mat_t b) {
    static const zn_tol tol = ZN_TOL_INIT_STD;
    return zn_mat_is_equal(a, b, &tol) != 0;
}

// Point arrays of an already equal count; a missing array with points counts as different.
bool same_points(const point_t *a, const point_t *b, long long n) {
    // Tested before the pointers, so two empty arrays agree even if one is null and the other is
    // allocated.
    if (n <= 0) return true;
    // Also taken when both are null while n is positive: such a record does not even match itself.
    if (!a || !b) return false;
    for (long long i = 0; i < n; i++)
        if (!same_vec(a[i], b[i])) return false;
    return true;
}

// The && chain must keep num_points ahead of same_points, because a.num_points then bounds the
// reads from both arrays. The same order holds in the axes, label and line comparisons.
bool same_arrows(const zv_data_arrow_state &a, const zv_data_arrow_state &b) {
    return a.draw == b.draw && same_ints(a.color, b.color, 3) && a.line_width == b.line_width &&
           a.tip_length == b.tip_length && a.tip_width == b.tip_width &&
           a.num_points == b.num_points && same_points(a.points, b.points, a.num_points);
}

// Only size goes through the tolerance; draw, line_width and the counts must match exactly.
bool same_axes(const zv_data_axes_state &a, const zv_data_axes_state &b) {
    return a.draw == b.draw && same_ints(a.color, b.color, 3) && a.line_width == b.line_width &&
           same(a.size, b.size) && a.num_points == b.num_points &&
           same_points(a.points, b.points, a.num_points);
}

// Labels and points carry separate counts, and both must match before either array is read.
bool same_labels(const zv_data_label_state &a, const zv_data_label_state &b) {
    if (a.draw != b.draw || !same_ints(a.color, b.color, 3) || a.num_labels != b.num_labels ||
        a.num_points != b.num_points)
        return false;
    // As in same_points, the arrays matter only when there is something in them; with a positive
    // count, a null on either side means different.
    if (a.num_labels > 0) {
        if (!a.labels || !b.labels) return false;
        for (int i = 0; i < a.num_labels; i++)
            if (zu_strcmp(a.labels[i], b.labels[i]) != 0) return false;
    }
    // Reached only with equal point counts, which the first test has settled.
    return same_points(a.points, b.points, a.num_points);
}

bool same_lines(const zv_data_line_state &a, const zv_data_line_state &b) {
    return a.draw == b.draw && same_ints(a.color, b.color, 3) && a.line_width == b.line_width &&
           a.num_points == b.num_points && same_points(a.points, b.points, a.num_points);
}

// Compares one polygon with the polygon at the same index in the other view. Contours are matched
// by position and points in order, so the same outline started from another vertex counts as
// different.
bool same_polygon_entry(const zg_polygon &a, const zg_polygon &b) {
    if (a.num_contours != b.num_contours || !same_ints(a.color, b.color, 3) ||
        a.line_width != b.line_width || a.line_style != b.line_style)
        return false;
    // Ends before contour and hole are looked at, so polygons without contours agree whatever
    // those pointers hold.
    if (a.num_contours == 0) return true;
    if (!a.contour || !b.contour) return false;
    for (size_t i = 0; i < a.num_contours; i++) {
        const zg_polygon_contour &ca = a.contour[i], &cb = b.contour[i];
        // Must come before same_points, which gets a single count and uses it to read both
        // contours.
        if (ca.num_points != cb.num_points) return false;
        if (!same_points(ca.point, cb.point, (long long)ca.num_points)) return false;
    }
    if (a.hole && b.hole && !same_ints(a.hole, b.hole, (int)a.num_contours)) return false;
    return true;
}

// Covers the editing state as well as the shapes: two sets with identical polygons still differ
// if, say, curr_point is 2 in one and 3 in the other.
bool same_polygons(const zv_data_polygon_state &a, const zv_data_polygon_state &b) {
    if (a.draw != b.draw || !same_ints(a.color, b.color, 3) || a.move_all != b.move_all ||
        a.line_width != b.line_width || a.line_style != b.line_style ||
        a.contour_in_progress != b.contour_in_progress || a.target_poly != b.target_poly ||
        a.curr_poly != b.curr_poly || a.curr_point != b.curr_point ||
        !same_vec(a.prev_point, b.prev_point) || a.clip_type != b.clip_type ||
        !same(a.scale, b.scale) || !same_vec(a.origin, b.origin) ||
        !same_mat(a.rotation, b.rotation) || !same_mat(a.view2model, b.view2model) ||
        !same_mat(a.model2view, b.model2view) || !same(a.data_vZ, b.data_vZ))
        return false;
    if (a.polygons.num_polygons != b.polygons.num_polygons) return false;
    if (a.polygons.num_polygons == 0) return true;
    if (!a.polygons.polygons || !b.polygons.polygons) return false;
    // Pairs polygons by index, so the same polygons stored in another order count as different.
    for (size_t i = 0; i < a.polygons.num_polygons; i++)
        if (!same_polygon_entry(a.polygons.polygons[i], b.polygons.polygons[i])) return false;
    return true;
}

// Stops at the first part that differs; the polygons, with their nested arrays, come last.
bool same_group(const zv_data_group &a, const zv_data_group &b) {
    return same_arrows(a.arrows, b.arrows) && same_axes(a.axes, b.axes) &&
           same_labels(a.labels, b.labels) && same_lines(a.lines, b.lines) &&
           same_polygons(a.polygons, b.polygons);
}

bool same_axes_rec(const zv_axes &a, const zv_axes &b) {
    return a.draw == b.draw && same_vec(a.axes_pos, b.axes_pos) && same(a.axes_size, b.axes_size) &&
           a.line_width == b.line_width && same_ints(a.axes_color, b.axes_color, 3) &&
           a.pos_only == b.pos_only && a.label_flag == b.label_flag &&
           same_ints(a.label_color, b.label_color, 3) && a.triple_color == b.triple_color &&
           a.tick_enabled == b.tick_enabled && a.tick_length == b.tick_length &&
           a.tick_major_length == b.tick_major_length && same(a.tick_interval, b.tick_interval) &&
           a.ticks_per_major == b.ticks_per_major && a.tick_threshold == b.tick_threshold &&
           same_ints(a.tick_color, b.tick_color, 3) &&
           same_ints(a.tick_major_color, b.tick_major_color, 3);
}

bool same_grid(const zv_grid_state &a, const zv_grid_state &b) {
    return a.rc == b.rc && a.draw == b.draw && a.adaptive == b.adaptive && a.snap == b.snap &&
           same_vec(a.anchor, b.anchor) && same(a.res_h, b.res_h) && same(a.res_v, b.res_v) &&
           a.res_major_h == b.res_major_h && a.res_major_v == b.res_major_v &&
           same_ints(a.color, b.color, 3);
}

// Centre dot and scale bar: everything but the trailing size.
bool same_overlay(const zv_overlay_state &a, const zv_overlay_state &b) {
    // Two overlays that differ only in that size are reported as equal, and same_settings passes
    // this on for both center_dot and scale_bar.
    return a.draw == b.draw && same_ints(a.color, b.color, 3) &&
           same_ints(a.text_color, b.text_color, 3);
}

bool same_params(const zv_params_state &a, const zv_params_state &b) {
    return a.draw == b.draw && a.draw_size == b.draw_size && a.draw_center == b.draw_center &&
           a.draw_az == b.draw_az && a.draw_el == b.draw_el && a.draw_tw == b.draw_tw &&
           a.draw_fps == b.draw_fps && same_ints(a.color, b.color, 3) && a.font_size == b.font_size;
}

bool same_adc(const zv_adc_state &a, const zv_adc_state &b) {
    return a.draw == b.draw && a.x == b.x && a.y == b.y && a.a1_screen == b.a1_screen &&
           a.a2_screen == b.a2_screen && a.odst == b.odst && same_vec(a.pos_model, b.pos_model) &&
           same_vec(a.pos_view, b.pos_view) && same_vec(a.pos_grid, b.pos_grid) &&
           same(a.a1, b.a1) && same(a.a2, b.a2) && same(a.dst, b.dst) &&
           a.anchor_pos == b.anchor_pos && a.anchor_a1 == b.anchor_a1 &&
           a.anchor_a2 == b.anchor_a2 && a.anchor_dst == b.anchor_dst &&
           same_vec(a.anchor_pt_a1, b.anchor_pt_a1) && same_vec(a.anchor_pt_a2, b.anchor_pt_a2) &&
           same_vec(a.anchor_pt_dst, b.anchor_pt_dst) && same_ints(a.line_color, b.line_color, 3) &&
           same_ints(a.tick_color, b.tick_color, 3) && a.line_width == b.line_width;
}

bool same_irect(const zv_interactive_rect_state &a, const zv_interactive_rect_state &b) {
    return a.active == b.active && a.draw == b.draw && a.line_width == b.line_width &&
           a.line_style == b.line_style && same_ints(a.pos, b.pos, 2) &&
           same_ints(a.dim, b.dim, 2) && same(a.x, b.x) && same(a.y, b.y) &&
           same(a.width, b.width) && same(a.height, b.height) && same_ints(a.bg, b.bg, 3) &&
           same_ints(a.color, b.color, 3) && same_ints(a.cdim, b.cdim, 2) &&
           same(a.aspect, b.aspect);
}

// Compares the contents of two settings blocks, nested records included. A field added to
// zv_settings has no effect on the result until it is added to this chain.
bool same_settings(const zv_settings &a, const zv_settings &b) {
    return a.snap_lines == b.snap_lines && same(a.snap_tol_factor, b.snap_tol_factor) &&
           a.emptied_flag == b.emptied_flag && a.zclip == b.zclip && a.lod_other == b.lod_other &&
           a.lod_mesh == b.lod_mesh && a.reserved_b == b.reserved_b &&
           same(a.point_scale, b.point_scale) && same(a.curve_scale, b.curve_scale) &&
           same((fastf_t)a.bot_threshold, (fastf_t)b.bot_threshold) &&
           same_axes_rec(a.model_axes, b.model_axes) && same_axes_rec(a.view_axes, b.view_axes) &&
           same_grid(a.grid, b.grid) && same_overlay(a.center_dot, b.center_dot) &&
           same_params(a.params, b.params) && same_overlay(a.scale_bar, b.scale_bar) &&
           same_adc(a.adc, b.adc) && same_irect(a.irect, b.irect);
}

// Every view parameter that changes what the view shows.
bool same_parameters(const zview &a, const zview &b) {
    // What zv_view_bounds writes, such as gv_scene_radius and gv_obb_center, takes no part here,
    // nor do the database object tables. Views of different scenes can therefore agree.
    if (!same(a.gv_i_scale, b.gv_i_scale) || !same(a.gv_a_scale, b.gv_a_scale) ||
        !same(a.gv_scale, b.gv_scale) || !same(a.gv_size, b.gv_size) ||
        !same(a.gv_isize, b.gv_isize))
        return false;
    if (!same(a.gv_perspective, b.gv_perspective) || !same_vec(a.gv_aet, b.gv_aet) ||
        !same_vec(a.gv_eye_pos, b.gv_eye_pos) || !same_vec(a.gv_keypoint, b.gv_keypoint))
        return false;
    if (a.gv_coord != b.gv_coord || a.gv_rotate_about != b.gv_rotate_about) return false;
    if (!same_mat(a.gv_rotation, b.gv_rotation) || !same_mat(a.gv_center, b.gv_center) ||
        !same_mat(a.gv_model2view, b.gv_model2view) ||
        !same_mat(a.gv_pmodel2view, b.gv_pmodel2view) ||
        !same_mat(a.gv_view2model, b.gv_view2model) ||
        !same_mat(a.gv_perspective_mat, b.gv_perspective_mat))
        return false;
    if (a.gv_width != b.gv_width || a.gv_height != b.gv_height) return false;
    // These values count too, so two views with identical matrices still differ when, for example,
    // gv_prevMouseX is 10 in one and 11 in the other.
    if (!same(a.gv_prevMouseX, b.gv_prevMouseX) || !same(a.gv_prevMouseY, b.gv_prevMouseY) ||
        !same(a.gv_minMousedelta, b.gv_minMousedelta) ||
        !same(a.gv_maxMousedelta, b.gv_maxMousedelta))
        return false;
    if (!same(a.gv_rscale, b.gv_rscale) || !same(a.gv_sscale, b.gv_sscale)) return false;
    if (!same(a.gv_data_vZ, b.gv_data_vZ)) return false;
    if (!same_group(a.gv_data, b.gv_data) || !same_group(a.gv_sdata, b.gv_sdata)) return false;
    if (a.gv_prim_labels.draw != b.gv_prim_labels.draw ||
        !same_ints(a.gv_prim_labels.unused, b.gv_prim_labels.unused, 3) ||
        !same_ints(a.gv_prim_labels.color, b.gv_prim_labels.color, 3))
        return false;
    // gv_settings is compared directly, not through same_settings; the field-by-field comparison
    // is applied to gv_local_settings alone.
    if (a.gv_settings != b.gv_settings) return false;
    return same_settings(a.gv_local_settings, b.gv_local_settings);
}

}  // namespace

ZU_EXTERN_C_BEGIN

int zv_differ(const zview *a, const zview *b) {
    // A null on either side gives -1, even when both are null, so callers must not treat every
    // nonzero result as a difference between two views.
    if (!a || !b) return -1;
    // Parameters take precedence: if both they and the callback fields differ, the result is 1,
    // and 3 implies that the parameters agree.
    if (!same_parameters(*a, *b)) return 1;
    // Only the stored values are compared. Two separate data blocks with equal contents give 3.
    if (a->gv_callback != b->gv_callback || a->gv_callback_data != b->gv_callback_data ||
        a->gv_display != b->gv_display || a->gv_binding_data != b->gv_binding_data ||
        a->gv_callback_stack != b->gv_callback_stack)
        return 3;
    return 0;
}

ZU_EXTERN_C_END
