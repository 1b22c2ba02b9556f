// The two-dimensional overlays of a view drawn through a display's slots: data-axes crosses,
// the axes of scene objects, heads-up orientation axes, the angle-distance cursor, the grid of
// dots, the rubber-band rectangle and the scale bar; and the two segment clippers.

#include <display/draw.h>
#include <zg/box.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/adc.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include <cmath>

#include "dm_draw_private.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;
// Relates the cursor's odst setting to a length in view units: length = (odst + 2047) * kSqrtHalf.
// So odst -2047 is length 0, odst 0 is about 1447 and odst 2047 is about 2895.
constexpr double kSqrtHalf = 0.7071067811865476;
// View units run from -2048 to 2047 and are divided by 2048 for drawing, so the upper end is just
// under 1 while the lower end is exactly -1.
constexpr double kDisplayMax = 2047.0 / 2048.0;

// A cross of three segments, each 2h long, centred on p, as six points.
void add_cross(point_t *out, const fastf_t *p, fastf_t h) {
    // Segment k takes entries 2k and 2k + 1, so out must have room for six points. With p = (1, 2,
    // 3) and h = 0.5, the first segment runs from (0.5, 2, 3) to (1.5, 2, 3).
    for (int axis = 0; axis < 3; axis++) {
        VMOVE(out[2 * axis], p);
        VMOVE(out[2 * axis + 1], p);
        out[2 * axis][axis] -= h;
        out[2 * axis + 1][axis] += h;
    }
}

// One 2D segment in normalised units with its y scaled by the aspect.
void line_2d(struct dm *dmp, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2) {
    // Callers pass y in the same unit as x, without the aspect. At aspect 2, a y of 0.5 is drawn
    // at 1.
    const fastf_t aspect = dm_get_aspect(dmp);
    dm_draw_line_2d(dmp, x1, y1 * aspect, x2, y2 * aspect);
}

// The point v of the axes frame turned by the rotation, offset by the axes position.
void hud_point(point_t out, const mat_t rmat, const vect_t v, const zv_axes *axes) {
    // The offset is added after the turn, so the axes rotate about their own centre and stay at
    // the same place on the screen. Z is turned but not offset, as hud_line drops it.
    MAT4X3PNT(out, rmat, v);
    out[X] += axes->axes_pos[X];
    out[Y] += axes->axes_pos[Y];
}

void hud_line(struct dm *dmp, const point_t a, const point_t b) {
    line_2d(dmp, a[X], a[Y], b[X], b[Y]);
}

// The ticks of the heads-up axes.
void draw_hud_ticks(struct dm *dmp, const mat_t rmat, const zv_axes *axes, fastf_t h,
                    fastf_t viewsize) {
    // h is half the axis length in normalised units, where 1 stands for half of viewsize. The
    // early return also keeps the divisions below away from a zero interval, width or viewsize.
    const int width = dm_get_width(dmp);
    if (axes->tick_interval <= 0.0 || width <= 0 || viewsize <= 0.0) return;
    // Whole ticks that fit on one half axis. With h = 0.5, viewsize 100 and interval 5 this is 0.5
    // * 100 / 10 = 5.
    const double nd = std::trunc(h * viewsize / (2.0 * axes->tick_interval));
    // Written as a negated test so that a NaN is refused too. The upper limit bounds the loop and
    // keeps the cast to long in range.
    if (!(nd >= 1.0) || nd > 1e6) return;
    const long n = (long)nd;
    // Pixels between neighbouring ticks: with h = 0.5, 5 ticks and width 1000 this is 0.1 * 500 =
    // 50. Ticks are drawn only when the spacing exceeds tick_threshold.
    const double minor_px = (h / nd) * width / 2.0;
    const bool minor_shown = minor_px > axes->tick_threshold;
    bool major_shown = false;
    // The integer division counts the whole major spacings on the half axis; testing it first
    // avoids dividing by zero below. With n = 5 and ticks_per_major 2 there are 2 majors, 125
    // pixels apart at width 1000.
    if (axes->ticks_per_major > 0 && n / axes->ticks_per_major > 0) {
        const double majors = double(n / axes->ticks_per_major);
        major_shown = (h / majors) * width / 2.0 > axes->tick_threshold;
    }
    if (!minor_shown && !major_shown) return;

    // Distance between ticks in normalised units.
    const fastf_t step = 2.0 * axes->tick_interval / viewsize;
    // Remembers which colour is set, so the display is called only when the kind of tick changes;
    // -1 forces the first call.
    int last_kind = -1;
    for (long i = 1; i <= n; i++) {
        // A position on a major multiple is drawn as a major tick or not at all, never as a minor
        // one. With ticks_per_major 0 all ticks are minor.
        const bool major = axes->ticks_per_major != 0 && i % axes->ticks_per_major == 0;
        if (!major && !minor_shown) continue;
        if (major && !major_shown) continue;
        const int kind = major ? 1 : 0;
        if (kind != last_kind) {
            dm_draw_set_color(dmp, major ? axes->tick_major_color : axes->tick_color);
            last_kind = kind;
        }
        // The lengths are in pixels. A length of 8 at width 1000 gives half = 0.008, a tick 0.016
        // long, which is 8 pixels. The cast forces a floating division.
        const fastf_t half = (major ? axes->tick_major_length : axes->tick_length) /
                             (fastf_t)width;  // half of length / width * 2
        for (int axis = 0; axis < 3; axis++) {
            for (int side = 0; side < (axes->pos_only ? 1 : 2); side++) {
                vect_t at = {0.0, 0.0, 0.0};
                at[axis] = (side ? -1.0 : 1.0) * i * step;
                // Each tick is two crossed segments, one along each of the other axes, so that
                // when one is seen end on the other still shows.
                for (int other = 0; other < 3; other++) {
                    if (other == axis) continue;
                    vect_t a, b;
                    VMOVE(a, at);
                    VMOVE(b, at);
                    a[other] -= half;
                    b[other] += half;
                    point_t pa, pb;
                    hud_point(pa, rmat, a, axes);
                    hud_point(pb, rmat, b, axes);
                    hud_line(dmp, pa, pb);
                }
            }
        }
    }
}

// One angle-distance tick of 40 display units, perpendicular to the radius, clipped.
void adc_tick(struct dm *dmp, fastf_t cx, fastf_t cy, fastf_t px, fastf_t py) {
    // Works in view units. For a centre at (0, 0) and a point at (100, 0) the tick runs from (100,
    // -20) to (100, 20). If the point lies on the centre, the direction stays zero and the tick
    // shrinks to a point.
    fastf_t ux = px - cx, uy = py - cy;
    const fastf_t len = std::sqrt(ux * ux + uy * uy);
    if (len > 0.0) {
        ux /= len;
        uy /= len;
    }
    fastf_t x1 = px + uy * 20.0, y1 = py - ux * 20.0;
    fastf_t x2 = px - uy * 20.0, y2 = py + ux * 20.0;
    // A non-zero result means that nothing of the tick is left inside the view.
    if (zg_lseg_clip(&x1, &y1, &x2, &y2, -2048.0, 2047.0) != 0) return;
    line_2d(dmp, x1 / 2048.0, y1 / 2048.0, x2 / 2048.0, y2 / 2048.0);
}

// The angle from the cursor to an anchor point, when they differ.
bool anchor_delta(const zv_adc_state *adc, const point_t anchor, const mat_t model2view,
                  fastf_t *dx, fastf_t *dy) {
    // Both differences are written even when the result is false; dm_draw_adc relies on this for
    // the distance, where a zero offset is a valid answer.
    point_t vp;
    MAT4X3PNT(vp, model2view, anchor);
    *dx = 2047.0 * vp[X] - adc->x;
    *dy = 2047.0 * vp[Y] - adc->y;
    return !(ZERO(*dx) && ZERO(*dy));
}

// If the anchor lies on the cursor there is no direction, and the previous angle and screen value
// are kept. The screen value falls as the angle grows: 0 degrees gives 2047, 45 gives 0 and 90
// gives -2047.
void adc_anchor_angle(zv_adc_state *adc, const point_t anchor, const mat_t model2view,
                      fastf_t *angle, int *screen) {
    fastf_t dx, dy;
    if (!anchor_delta(adc, anchor, model2view, &dx, &dy)) return;
    *angle = std::atan2(dy, dx) * kRadToDeg;
    *screen = (int)std::trunc((1.0 - *angle / 45.0) * 2047.0);
}

}  // namespace

// The casts keep only the low eight bits of each channel, so 256 is drawn as 0; colours should be
// within 0 to 255.
void dm_draw_set_color(struct dm *dmp, const int color[3]) {
    dm_set_fg(dmp, (unsigned char)color[0], (unsigned char)color[1], (unsigned char)color[2], 1,
              1.0);
}

extern "C" {

void dm_draw_data_axes(struct dm *dmp, struct zv_data_axes_state *axes, fastf_t sf) {
    if (!axes) return;
    // A display with its own slot takes over completely, before the points are checked, so that
    // slot must cope with an empty set itself.
    if (dmp && dmp->i->draw_data_axes) {
        dmp->i->draw_data_axes(dmp, axes, sf);
        return;
    }
    if (axes->num_points <= 0 || !axes->points) return;
    const LineAttrs saved(dmp);
    dm_draw_set_color(dmp, axes->color);
    // Six points for each data point, gathered so that one call draws all the crosses. Widening to
    // size_t first keeps the product from overflowing an int.
    auto *pts = static_cast<point_t *>(
        zu_calloc(size_t(axes->num_points) * 6, sizeof(point_t), "data axes points"));
    // The full length of each cross arm is sf * size; add_cross wants half of it.
    const fastf_t h = sf * axes->size * 0.5;
    for (int i = 0; i < axes->num_points; i++) add_cross(pts + 6 * i, axes->points[i], h);
    dm_set_line_attr(dmp, axes->line_width, 0);
    dm_draw_lines_3d(dmp, axes->num_points * 6, pts, 0);
    zu_free(pts, "data axes points");
}

void dm_draw_scene_axes(struct dm *dmp, struct zv_scene_obj *s) {
    // The flag is tested before the cast: type_data is read as zv_axes only for objects marked
    // ZV_AXES.
    if (!s || !(s->type_flags & ZV_AXES) || !s->type_data) return;
    const auto *axes = static_cast<const zv_axes *>(s->type_data);
    const LineAttrs saved(dmp);
    dm_draw_set_color(dmp, axes->axes_color);
    dm_set_line_attr(dmp, axes->line_width, 0);
    point_t ends[6];
    add_cross(ends, axes->axes_pos, axes->axes_size * 0.5);
    for (int axis = 0; axis < 3; axis++) dm_draw_line_3d(dmp, ends[2 * axis], ends[2 * axis + 1]);
}

void dm_draw_hud_axes(struct dm *dmp, const mat_t rmat, struct zv_axes *axes, fastf_t viewsize) {
    if (!axes || !rmat) return;
    const LineAttrs saved(dmp);
    dm_set_line_attr(dmp, axes->line_width, 0);
    const fastf_t h = axes->axes_size * 0.5;
    static const int kAxisColor[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    static const char *const kAxisName[3] = {"X", "Y", "Z"};

    point_t label_at[3];
    for (int axis = 0; axis < 3; axis++) {
        vect_t v = {0.0, 0.0, 0.0};
        v[axis] = h;
        point_t tip, tail;
        hud_point(tip, rmat, v, axes);
        // The label is moved off the tip by 1/128 along all three axes before the turn, so it
        // follows the tip around. With h = 0.5 the X label is placed at (0.5078, 0.0078, 0.0078).
        vect_t lv;
        VSETALL(lv, 1.0 / 128.0);
        VADD2(lv, lv, v);
        hud_point(label_at[axis], rmat, lv, axes);
        if (axes->pos_only) {
            const vect_t origin = {0.0, 0.0, 0.0};
            hud_point(tail, rmat, origin, axes);
        } else {
            vect_t nv;
            VREVERSE(nv, v);
            hud_point(tail, rmat, nv, axes);
        }
        // With three colours, the label is drawn inside the loop while its axis colour is current,
        // and label_color is not used. With one colour, it is set once at the first axis and the
        // labels wait until the lines are done.
        if (axes->triple_color) {
            dm_draw_set_color(dmp, kAxisColor[axis]);
            if (axes->label_flag)
                dm_draw_string_2d(dmp, kAxisName[axis], label_at[axis][X], label_at[axis][Y], 1,
                                  1);
        } else if (axis == 0) {
            dm_draw_set_color(dmp, axes->axes_color);
        }
        hud_line(dmp, tail, tip);
    }
    if (!axes->triple_color && axes->label_flag) {
        dm_draw_set_color(dmp, axes->label_color);
        for (int axis = 0; axis < 3; axis++)
            dm_draw_string_2d(dmp, kAxisName[axis], label_at[axis][X], label_at[axis][Y], 1, 1);
    }
    if (axes->tick_enabled) draw_hud_ticks(dmp, rmat, axes, h, viewsize);
}

void dm_draw_adc(struct dm *dmp, struct zv_adc_state *adc, const mat_t view2model,
                 const mat_t model2view) {
    // The matrices are required but the display is not: without one, the cursor state is still
    // brought up to date.
    if (!adc || !view2model || !model2view) return;

    // Positions
    if (adc->anchor_pos == 1) {
        adc_model_to_adc_view(adc, model2view, 2047.0);
        adc_view_to_adc_grid(adc, model2view);
    } else if (adc->anchor_pos == 2) {
        adc_grid_to_adc_view(adc, view2model, 2047.0);
    } else {
        adc_view_to_adc_grid(adc, model2view);
    }
    // With anchor_pos 1 the model point is the source and must not be overwritten. This has to
    // follow the branches above, and the position as a whole has to be settled before the angles
    // and distance, which are measured from it.
    if (adc->anchor_pos != 1) MAT4X3PNT(adc->pos_model, view2model, adc->pos_view);

    // Angles and distance
    if (adc->anchor_a1) adc_anchor_angle(adc, adc->anchor_pt_a1, model2view, &adc->a1, &adc->a1_screen);
    if (adc->anchor_a2) adc_anchor_angle(adc, adc->anchor_pt_a2, model2view, &adc->a2, &adc->a2_screen);
    // An anchored distance sets both odst and dst. For r = 1000, odst is trunc(1414.2 - 2047) =
    // -632 and dst is 1000 / 2048 = 0.488. Without an anchor, odst is the input and dst follows
    // from it.
    if (adc->anchor_dst) {
        fastf_t dx, dy;
        anchor_delta(adc, adc->anchor_pt_dst, model2view, &dx, &dy);
        const fastf_t r = std::sqrt(dx * dx + dy * dy);
        adc->odst = (int)std::trunc(r / kSqrtHalf - 2047.0);
        adc->dst = r / 2048.0;
    } else {
        adc->dst = (adc->odst / 2048.0 + 1.0) * kSqrtHalf;
    }
    if (!dmp) return;

    // Cross hairs and angle lines
    dm_draw_set_color(dmp, adc->line_color);
    dm_set_line_attr(dmp, adc->line_width, 0);
    const fastf_t aspect = dm_get_aspect(dmp);
    const fastf_t cx = adc->x, cy = adc->y;
    // The cross hairs span the whole window, so only the cursor's own y takes the aspect; the ends
    // of the vertical line do not.
    dm_draw_line_2d(dmp, -1.0, cy / 2048.0 * aspect, kDisplayMax, cy / 2048.0 * aspect);
    dm_draw_line_2d(dmp, cx / 2048.0, kDisplayMax, cx / 2048.0, -1.0);
    const fastf_t angles[2] = {adc->a1 / kRadToDeg, adc->a2 / kRadToDeg};
    for (int k = 0; k < 2; k++) {
        // The second angle's lines get line style 1 to tell them from the first; style 0 is set
        // again before the ticks.
        if (k == 1) dm_set_line_attr(dmp, adc->line_width, 1);
        const fastf_t s = std::sin(angles[k]), c = std::cos(angles[k]);
        // 8000 units each way exceeds the view's diagonal of about 5791, so with the cursor inside
        // the view the line crosses all of it. The next call draws the perpendicular through the
        // same point.
        line_2d(dmp, (cx - 8000.0 * c) / 2048.0, (cy - 8000.0 * s) / 2048.0,
                (cx + 8000.0 * c) / 2048.0, (cy + 8000.0 * s) / 2048.0);
        line_2d(dmp, (cx - 8000.0 * s) / 2048.0, (cy + 8000.0 * c) / 2048.0,
                (cx + 8000.0 * s) / 2048.0, (cy - 8000.0 * c) / 2048.0);
    }
    dm_set_line_attr(dmp, adc->line_width, 0);
    dm_draw_set_color(dmp, adc->tick_color);

    // Distance ticks
    const fastf_t d = (adc->odst + 2047.0) * kSqrtHalf;
    // Angle 0 puts ticks on the cross hairs, the other two on the angle lines. Four quarter turns
    // for each make twelve ticks.
    const fastf_t tick_angles[3] = {0.0, angles[0], angles[1]};
    for (fastf_t a : tick_angles) {
        const fastf_t s = std::sin(a), c = std::cos(a);
        adc_tick(dmp, cx, cy, cx + d * c, cy + d * s);
        adc_tick(dmp, cx, cy, cx - d * s, cy + d * c);
        adc_tick(dmp, cx, cy, cx - d * c, cy - d * s);
        adc_tick(dmp, cx, cy, cx + d * s, cy - d * c);
    }
}

void dm_draw_grid(struct dm *dmp, struct zv_grid_state *grid, const mat_t model2view,
                  fastf_t scale, fastf_t base2local) {
    if (!dmp || !grid || !model2view) return;
    const int width = dm_get_width(dmp);
    const fastf_t aspect = dm_get_aspect(dmp);
    if (width <= 0 || ZERO(aspect)) return;
    const fastf_t f = base2local;
    // Half the view width in local units; the steps, the pixel size and the anchor below are in
    // the same unit.
    const fastf_t s = scale * f;
    const fastf_t pixel = 2.0 * s / width;
    if (ZERO(grid->res_h) || ZERO(grid->res_v))
        return;
    const fastf_t step_h = f * grid->res_h, step_v = f * grid->res_v;
    // Dots closer together than one pixel would fill the view, so nothing is drawn. With s = 100
    // and width 1000 a pixel is 0.2, and a spacing of 0.1 is refused.
    if (step_h < pixel || step_v < pixel) return;

    dm_draw_set_color(dmp, grid->color);
    dm_set_line_attr(dmp, 1, 0);

    // A major spacing below 1 is drawn as 1: the dot loops step by these counts.
    const long major_h = grid->res_major_h < 1 ? 1 : grid->res_major_h;
    const long major_v = grid->res_major_v < 1 ? 1 : grid->res_major_v;
    // The dots that cover the view plus two major spacings, because the start below can lie up to
    // two of them before the edge. With s = 100, aspect 1, steps of 10 and majors of 5 this gives
    // 20 + 10 = 30.
    const double nr_d = std::trunc(2.0 * s / aspect / step_v + 2.0 * major_v);
    const double nc_d = std::trunc(2.0 * s / step_h + 2.0 * major_h);
    if (!(nr_d >= 1.0) || !(nc_d >= 1.0)) return;
    const long nr = (long)nr_d, nc = (long)nc_d;

    point_t va;
    MAT4X3PNT(va, model2view, grid->anchor);
    const fastf_t ax = va[X] * s, ay = va[Y] * s;
    // Steps from the left edge to the anchor, then rounded to whole major spacings so that dot 0
    // is on a major line and at or before the edge. With s = 100, ax = 30, step 10 and major 5: qx
    // = 13, three majors back, x0 = -120.
    const long qx = (long)std::trunc((s + ax) / step_h);
    const long qy = (long)std::trunc((s / aspect + ay) / step_v);
    const fastf_t x0 = ax - step_h * major_h * (qx / major_h + 1);
    const fastf_t y0 = ay - step_v * major_v * (qy / major_v + 1);

    auto dot = [&](long row, long col) {
        dm_draw_point_2d(dmp, (x0 + col * step_h) / s, (y0 + row * step_v) / s * aspect);
    };
    // Every major row gets all its columns, which makes dotted horizontal lines; the second pair
    // of loops does the same for the major columns.
    for (long row = 0; row < nr; row += major_v)
        for (long col = 0; col < nc; col++) dot(row, col);
    // With a major spacing of 1 the first loops have already drawn every dot.
    if (major_v == 1) return;
    for (long col = 0; col < nc; col += major_h)
        for (long row = 0; row < nr; row++) dot(row, col);
}

void dm_draw_rect(struct dm *dmp, struct zv_interactive_rect_state *rect) {
    if (!dmp || !rect) return;
    // Only a rectangle with no extent in either direction is skipped; one with a single zero side
    // is drawn as a line. Negative sizes work too, as the edges are simply offsets from x and y.
    if (ZERO(rect->width) && ZERO(rect->height))
        return;
    dm_draw_set_color(dmp, rect->color);
    dm_set_line_attr(dmp, rect->line_width, rect->line_style);
    const fastf_t x = rect->x, y = rect->y, w = rect->width, h = rect->height;
    line_2d(dmp, x, y, x, y + h);
    line_2d(dmp, x, y + h, x + w, y + h);
    line_2d(dmp, x + w, y + h, x + w, y);
    line_2d(dmp, x + w, y, x, y);
}

void dm_draw_scale(struct dm *dmp, const char *units, const int line_color[3],
                   const int text_color[3], fastf_t viewsize) {
    const LineAttrs saved(dmp);
    // The line width is passed back unchanged; only the style is set, to 0.
    dm_set_line_attr(dmp, dm_get_linewidth(dmp), 0);
    struct zu_vls label = ZU_VLS_EMPTY;
    // The bar runs from -0.5 to 0.5, half of the normalised width, so it stands for half of
    // viewsize: 200 with units "mm" is labelled "100mm".
    zu_vls_printf(&label, "%g", viewsize * 0.5);
    if (units) zu_vls_printf(&label, "%s", units);

    dm_draw_set_color(dmp, line_color);
    dm_draw_line_2d(dmp, -0.5, -0.8, 0.5, -0.8);
    dm_draw_line_2d(dmp, -0.5, -0.79, -0.5, -0.81);
    dm_draw_line_2d(dmp, 0.5, -0.79, 0.5, -0.81);

    dm_draw_set_color(dmp, text_color);
    dm_draw_string_2d(dmp, "0", -0.505, -0.78, 1, 0);
    // Shifts the label left by 0.015 for every two characters to centre it roughly on the bar's
    // right end. "100mm" has five, so it starts at 0.5 - 0.03 = 0.47.
    const size_t half = zu_vls_strlen(&label) / 2;
    dm_draw_string_2d(dmp, zu_vls_cstr(&label), 0.5 - 0.015 * half, -0.78, 1, 0);
    zu_vls_free(&label);
}

// Clips in place to -2048 to 2047 on both axes; 0 means a part is left, -1 that none is. The ends
// may come back swapped, and may be altered even on -1. From (0, 0) to (4094, 1000) the result is
// (2047, 500) to (0, 0).
int clip(fastf_t *xp1, fastf_t *yp1, fastf_t *xp2, fastf_t *yp2) {
    auto code = [](fastf_t x, fastf_t y) {
        int c = 0;
        if (x < -2048.0) c |= 1;
        if (x > 2047.0) c |= 2;
        if (y < -2048.0) c |= 4;
        if (y > 2047.0) c |= 8;
        return c;
    };
    int c1 = code(*xp1, *yp1), c2 = code(*xp2, *yp2);
    if (c1 == 0 && c2 == 0) return 0;
    for (;;) {
        // A shared bit means both ends are beyond the same edge. Past this test the other end
        // lacks the bits of c1, so the dx or dy divided by below is not zero.
        if (c1 & c2) return -1;
        // The swap makes the first end the outside one, so only that end needs moving. Each pass
        // puts it exactly on one edge, which clears that bit.
        if (c1 == 0) {
            std::swap(*xp1, *xp2);
            std::swap(*yp1, *yp2);
            std::swap(c1, c2);
        }
        const fastf_t dx = *xp2 - *xp1, dy = *yp2 - *yp1;
        if (c1 & 1) {
            *yp1 += dy * (-2048.0 - *xp1) / dx;
            *xp1 = -2048.0;
        } else if (c1 & 2) {
            *yp1 += dy * (2047.0 - *xp1) / dx;
            *xp1 = 2047.0;
        } else if (c1 & 4) {
            *xp1 += dx * (-2048.0 - *yp1) / dy;
            *yp1 = -2048.0;
        } else {
            *xp1 += dx * (2047.0 - *yp1) / dy;
            *yp1 = 2047.0;
        }
        c1 = code(*xp1, *yp1);
        if (c1 == 0 && c2 == 0) return 0;
    }
}

// Clips a segment to a box by following it as a + t * d, with t = 0 at a and 1 at b. It returns 1
// if a part lies inside and 0 otherwise, with the ends unchanged on 0.
int vclip(fastf_t *a, fastf_t *b, const fastf_t *min, const fastf_t *max) {
    if (!a || !b || !min || !max) return 0;
    double exit_t = 1e8, entry_t = -1e8;
    vect_t d;
    VSUB2(d, b, a);
    for (int axis = 0; axis < 3; axis++) {
        double t_exit, t_entry;
        // Along each axis the segment enters through one face and leaves through the other, and
        // the sign of d tells which. An extent of 1e-4 or less counts as parallel: a alone
        // decides, and the axis sets no limit on t.
        if (d[axis] < -1e-4) {
            t_exit = (min[axis] - a[axis]) / d[axis];
            t_entry = (max[axis] - a[axis]) / d[axis];
        } else if (d[axis] > 1e-4) {
            t_exit = (max[axis] - a[axis]) / d[axis];
            t_entry = (min[axis] - a[axis]) / d[axis];
        } else {
            if (a[axis] < min[axis] || a[axis] > max[axis]) return 0;
            continue;
        }
        // The segment leaves this pair of faces before it reaches a, so it cannot meet the box.
        if (t_exit < 0.0) return 0;
        if (t_exit < exit_t) exit_t = t_exit;
        if (t_entry > entry_t) entry_t = t_entry;
    }
    // The last entry must come before the first exit, so a segment that only touches an edge or
    // corner is a miss.
    if (!(exit_t > entry_t && entry_t <= 1.0 && exit_t >= 0.0)) return 0;
    if (!(entry_t <= 0.0 && exit_t >= 1.0)) {
        // Both new ends are measured from the old a, hence the copy. From x = -1 to 3 in a box
        // from 0 to 1, d is 4, entry 0.25 and exit 0.5, so the ends become 0 and 1.
        const point_t a0 = {a[X], a[Y], a[Z]};
        VJOIN1(b, a0, (exit_t < 1.0 ? exit_t : 1.0), d);
        VJOIN1(a, a0, (entry_t > 0.0 ? entry_t : 0.0), d);
    }
    return 1;
}

}  // extern "C"
