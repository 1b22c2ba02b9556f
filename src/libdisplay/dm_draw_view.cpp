// Whole frames of a view on its display manager: the scene objects of the view's tables with
// their children, colours, dashes, arrowheads, axes and labels; the view's data overlays; the
// faceplate; and the older display list of entries holding scene objects.

#include <display/draw.h>
#include <display/fb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/units.h>
#include <zu/vls.h>
#include <zv/display_list.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_xform.h>

#include <cmath>

#include "dm_draw_private.h"

namespace {

const unsigned char kWhite[3] = {255, 255, 255};

// The settings pointer wins over the view's own block. Changes made through the result may
// therefore reach whatever else uses the same settings, which is why the faceplate puts back the
// positions it alters.
zv_settings *view_settings(zview *v) {
    return v->gv_settings ? v->gv_settings : &v->gv_local_settings;
}

zv_obj_settings *obj_settings(zv_scene_obj *s) {
    return s->settings ? s->settings : &s->local_settings;
}

bool same_color(const unsigned char *a, unsigned char r, unsigned char g, unsigned char b) {
    return a[0] == r && a[1] == g && a[2] == b;
}

// Arrowheads at the end of every polyline of a vector list.
void draw_vlist_arrows(struct dm *dmp, zv_scene_obj *s, const zv_obj_settings *st) {
    // cur, prev and seen live outside the chunk loop, so a polyline that runs on into the next
    // chunk keeps its last segment.
    if (!s->vlist.forw || ZU_LIST_IS_EMPTY(&s->vlist)) return;
    point_t cur = {0.0, 0.0, 0.0}, prev = {0.0, 0.0, 0.0};
    size_t seen = 0;
    for (zu_list *e = s->vlist.forw; e != &s->vlist; e = e->forw) {
        const auto *chunk = reinterpret_cast<const zv_vlist *>(e);
        for (size_t k = 0; k < chunk->nused; k++) {
            const int cmd = chunk->cmd[k];
            if (cmd != ZV_VLIST_LINE_MOVE && cmd != ZV_VLIST_LINE_DRAW) continue;
            // A move ends the polyline before it, whose last segment is prev to cur. For move A,
            // draw B, draw C, move D, draw E, the head at C is drawn on reaching D; the one at E
            // has no move after it and is drawn behind the loop.
            if (cmd == ZV_VLIST_LINE_MOVE && seen > 0)
                dm_draw_arrowhead(dmp, cur, prev, st->arrow_tip_length, st->arrow_tip_width);
            VMOVE(prev, cur);
            VMOVE(cur, chunk->pt[k]);
            seen++;
        }
    }
    if (seen >= 2) dm_draw_arrowhead(dmp, cur, prev, st->arrow_tip_length, st->arrow_tip_width);
}

// The nine attachment points of a text box, in anchor order 1..9.
void box_anchors(fastf_t out[9][2], const vect2d_t bmin, const vect2d_t bmax) {
    // Row 0 takes the minimum y and column 0 the minimum x, so anchor 1 is (bmin x, bmin y),
    // anchor 5 the centre and anchor 9 (bmax x, bmax y). Callers index with anchor - 1.
    const fastf_t xs[3] = {bmin[0], (bmin[0] + bmax[0]) / 2.0, bmax[0]};
    const fastf_t ys[3] = {bmin[1], (bmin[1] + bmax[1]) / 2.0, bmax[1]};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) {
            out[3 * row + col][0] = xs[col];
            out[3 * row + col][1] = ys[row];
        }
}

// The model point of a box point: truncated to whole pixels, to view and then model
// coordinates at depth z. False when the view cannot convert it.
bool box_point_to_model(point_t out, zview *v, const fastf_t pt[2], fastf_t z) {
    point_t vp = {0.0, 0.0, z};
    if (zv_screen_to_view(v, &vp[X], &vp[Y], std::trunc(pt[0]), std::trunc(pt[1])) != 0)
        return false;
    MAT4X3PNT(out, v->gv_view2model, vp);
    return true;
}

// A label object: its text, and the leader line from the text box to the target.
void draw_label(struct dm *dmp, zv_scene_obj *s, zview *v, const zv_obj_settings *st) {
    auto *l = static_cast<zv_label *>(s->type_data);
    // The label's text and points live in type_data, so an object without it has nothing to draw.
    if (!dmp || !l) return;
    dm_set_fg(dmp, s->color[0], s->color[1], s->color[2], 1, 1.0);
    // A view stored in the object takes precedence over the one being drawn, both for placing the
    // text and for converting the box points back to the model.
    zview *lv = s->view ? s->view : v;
    point_t vpos;
    MAT4X3PNT(vpos, lv->gv_model2view, l->p);
    const char *text = zu_vls_cstr(&l->label);

    vect2d_t bmin = {0.0, 0.0}, bmax = {0.0, 0.0};
    dm_hud_begin(dmp);
    // A nonzero result means that no box could be measured. The text is then not drawn, and the
    // leader, if wanted, starts at the label's own model point.
    const int no_box = dm_string_bbox_2d(dmp, &bmin, &bmax, text, vpos[X], vpos[Y], 1, 1);
    dm_hud_end(dmp);

    point_t start;
    if (no_box) {
        if (!l->line_flag) return;
        VMOVE(start, l->p);
    } else {
        dm_hud_begin(dmp);
        dm_draw_string_2d(dmp, text, vpos[X], vpos[Y], 0, 1);
        dm_hud_end(dmp);
        if (!l->line_flag) return;

        fastf_t anchors[9][2];
        box_anchors(anchors, bmin, bmax);
        zu_log("bmid: %f,%f\n", anchors[4][0], anchors[4][1]);
        // Anchors 1 to 9 name a fixed point of the box, and 0 picks the one nearest to the target.
        // vpos[Z] is passed on so that the leader starts at the depth of the label point.
        if (l->anchor >= 1 && l->anchor <= 9) {
            if (!box_point_to_model(start, lv, anchors[l->anchor - 1], vpos[Z])) return;
        } else if (l->anchor == 0) {
            // The first of equally near points in anchor order wins.
            bool found = false;
            fastf_t best = 0.0;
            for (const auto &a : anchors) {
                point_t m;
                if (!box_point_to_model(m, lv, a, vpos[Z])) return;
                // Squared distances order the points just as plain ones would, without a square
                // root.
                const fastf_t d = DIST_PNT_PNT_SQ(m, l->target);
                if (!found || d < best) {
                    found = true;
                    best = d;
                    VMOVE(start, m);
                }
            }
        } else {
            zu_log("Unhandled anchor case: %d\n", l->anchor);
            return;
        }
    }
    if (l->arrow)
        dm_draw_arrowhead(dmp, l->target, start, st->arrow_tip_length, st->arrow_tip_width);
    else
        dm_draw_line_3d(dmp, start, l->target);
}

// Draws an object and its subtree depth first. `force` shows objects marked hidden, and `override`
// replaces the settings of the object and of its descendants. A null dmp is tolerated in the
// colour and drawing steps, so that update callbacks can still run.
void draw_scene_obj(struct dm *dmp, zv_scene_obj *s, zview *v, int force,
                    zv_obj_settings *override) {
    if (!s || !v) return;
    // Returning here also leaves out the children of a hidden object, even those that are not
    // hidden themselves.
    if (!force && s->hidden == 1) return;

    // Children first
    for (int64_t i = 0; s->children.buffer && i < s->children.count; i++)
        draw_scene_obj(dmp, static_cast<zv_scene_obj *>(s->children.buffer[i]), v,
                       force ? 1 : s->force_children, override);

    // Children have already set their own colour and line attributes by now, so the object must
    // set its own after them, not before.
    zv_obj_settings *st = override ? override : obj_settings(s);
    if (dmp) {
        // The first match decides: the override's colour, white for a highlighted object (illum of
        // 0), the settings' colour if they ask for it, and last the object's own colour.
        const unsigned char *c = s->color;
        if (override)
            c = override->color;
        else if (s->illum == 0)
            c = kWhite;
        else if (st->color_override)
            c = st->color;
        dm_set_fg(dmp, c[0], c[1], c[2], 0, st->transparency);
        dm_set_line_attr(dmp, st->line_width, s->line_style);
    }

    zv_scene_obj *drawn = s;
    if (s->type_flags & ZV_DB_OBJS) {
        if (zv_scene_obj *vo = zv_obj_for_view(s, v)) {
            zv_log(1, "draw_scene_obj - drawing view obj %s[%s]", zu_vls_cstr(&vo->name),
                   zu_vls_cstr(&v->gv_name));
            drawn = vo;
        } else {
            zv_log(1, "draw_scene_obj - no view obj, drawing %s", zu_vls_cstr(&s->name));
        }
        // The callback runs before dm_draw_obj so that the drawing uses what it has updated.
        if (drawn->update_callback) drawn->update_callback(drawn, v, 0);
    }
    if (dmp) dm_draw_obj(dmp, drawn);

    // A tip length or width of zero switches the arrowheads off, as does ZV_NO_ARROWS.
    if (!(s->type_flags & ZV_NO_ARROWS) && s->arrow && !ZERO(st->arrow_tip_length) &&
        !ZERO(st->arrow_tip_width))
        draw_vlist_arrows(dmp, drawn, st);

    if (s->type_flags & ZV_AXES) {
        dm_draw_scene_axes(dmp, s);
        if (!(s->type_flags & ZV_LABELS)) return;
    }
    if (s->type_flags & ZV_LABELS) draw_label(dmp, s, v, st);
}

void draw_table(struct dm *dmp, zu_ptbl *t, zview *v) {
    if (!t || !t->buffer) return;
    for (int64_t i = 0; i < t->count; i++) {
        auto *s = static_cast<zv_scene_obj *>(t->buffer[i]);
        if (!s) continue;
        // With override_flag set, the object's settings are handed down to its whole subtree, and
        // the object itself is then coloured from them as well, even when it is highlighted.
        draw_scene_obj(dmp, s, v, s->force_children, s->override_flag ? obj_settings(s) : nullptr);
    }
}

void draw_arrows(struct dm *dmp, const zv_data_arrow_state *a, fastf_t sf) {
    if (a->num_points < 1 || !a->points) return;
    // The destructor gives the previous line width and style back on return; the name is needed to
    // keep the object alive until then.
    const LineAttrs saved(dmp);
    dm_draw_set_color(dmp, a->color);
    dm_set_line_attr(dmp, a->line_width, 0);
    dm_draw_lines_3d(dmp, a->num_points, a->points, 0);
    // The points are pairs of tail and head. With an odd count the last point has no partner and
    // gets no arrowhead.
    for (int i = 0; i + 1 < a->num_points; i += 2)
        dm_draw_arrowhead(dmp, a->points[i + 1], a->points[i], sf * a->tip_length,
                          sf * a->tip_width);
}

void draw_lines(struct dm *dmp, const zv_data_line_state *l) {
    if (l->num_points <= 0 || !l->points || !dmp) return;
    const LineAttrs saved(dmp);
    dm_draw_set_color(dmp, l->color);
    dm_set_line_attr(dmp, l->line_width, 0);
    dm_draw_lines_3d(dmp, l->num_points, l->points, 0);
}

void draw_polygon(struct dm *dmp, const zg_polygon *p, bool leave_open) {
    dm_draw_set_color(dmp, p->color);
    if (!p->contour) return;
    for (size_t c = 0; c < p->num_contours; c++) {
        const zg_polygon_contour &ct = p->contour[c];
        const bool hole = p->hole && p->hole[c];
        // Holes are drawn in line style 1 whatever the polygon's own style. The attributes are set
        // per contour because holes and outlines can alternate.
        dm_set_line_attr(dmp, p->line_width, hole ? 1 : p->line_style);
        // An empty contour has no last point, and num_points - 1 below would index outside the
        // array.
        if (ct.num_points == 0 || !ct.point) continue;
        dm_draw_lines_3d(dmp, (int)ct.num_points, ct.point, 1);
        // The points are joined in sequence only up to the last one, so the closing edge is a
        // separate line; omitting it is what keeps a polygon open.
        if (!leave_open) dm_draw_line_3d(dmp, ct.point[ct.num_points - 1], ct.point[0]);
    }
}

void draw_polygons(struct dm *dmp, zview *v, const zv_data_polygon_state *ps) {
    const size_t n = ps->polygons.num_polygons;
    if (n == 0 || !ps->polygons.polygons) return;
    const LineAttrs saved(dmp);
    // A current index that names no polygon draws them all in index order.
    const size_t current = ps->curr_poly < n ? ps->curr_poly : n;
    auto draw = [&](size_t i) {
        // Only the last polygon in index order can stay open, whether or not it is the current
        // one.
        const bool leave_open = v->gv_data_mode == 16 && ps->open && i == n - 1;
        draw_polygon(dmp, &ps->polygons.polygons[i], leave_open);
    };
    for (size_t i = 0; i < n; i++)
        if (i != current) draw(i);
    if (current < n) draw(current);
}

void draw_data_labels(struct dm *dmp, zview *v, const zv_data_label_state *ls) {
    dm_draw_set_color(dmp, ls->color);
    if (!ls->labels || !ls->points) return;
    // Stops at the shorter of the two arrays, since a label needs a point and a point a label.
    for (int i = 0; i < ls->num_labels && i < ls->num_points; i++) {
        if (!ls->labels[i]) continue;
        point_t vp;
        MAT4X3PNT(vp, v->gv_model2view, ls->points[i]);
        dm_draw_string_2d(dmp, ls->labels[i], vp[X], vp[Y], 0, 1);
    }
}

// The parameter text of the faceplate, with the frame-time average brought up to date.
void draw_params(struct dm *dmp, zview *v, zv_settings *st) {
    const zv_params_state &p = st->params;
    const int saved_font = dm_get_fontsize(dmp);
    dm_set_fontsize(dmp, p.font_size);
    const int64_t dt = zu_gettime() - dmp->start_time;
    // dt is in microseconds from the start_time that dm_draw_objs sets; values outside this range
    // are ignored so that they do not distort the average. With an average of 0.020 s and dt =
    // 40000, the result is 0.018 + 0.004 = 0.022 s, shown as FPS:45.45.
    if (dt >= 11 && dt <= 29999999) st->frametime = 0.9 * st->frametime + 0.1 * (dt / 1000000.0);

    const char *units = zu_units_string(v->gv_local2base);
    if (!units) units = "";
    struct zu_vls text = ZU_VLS_EMPTY;
    // Puts a space before each item except the first, so any combination of switched-on items is
    // evenly separated.
    auto item = [&text]() -> zu_vls * {
        if (zu_vls_strlen(&text)) zu_vls_strcat(&text, " ");
        return &text;
    };
    if (p.draw_size) zu_vls_printf(item(), "size[%s]: %.2f", units, v->gv_size * v->gv_base2local);
    if (p.draw_center) {
        point_t center;
        MAT_DELTAS_GET(center, v->gv_center);
        // The translation of gv_center is the negated centre, so its sign is turned before the
        // scaling to local units.
        VREVERSE(center, center);
        VSCALE(center, center, v->gv_base2local);
        zu_vls_printf(item(), "center[%s]: (%.2f, %.2f, %.2f)", units, center[X], center[Y],
                      center[Z]);
    }
    if (p.draw_az) zu_vls_printf(item(), "az:%.2f", v->gv_aet[0]);
    if (p.draw_el) zu_vls_printf(item(), "el:%.2f", v->gv_aet[1]);
    if (p.draw_tw) zu_vls_printf(item(), "tw:%.2f", v->gv_aet[2]);
    if (p.draw_fps) zu_vls_printf(item(), "FPS:%.2f", 1.0 / st->frametime);
    dm_draw_set_color(dmp, p.color);
    dm_draw_string_2d(dmp, zu_vls_cstr(&text), -0.98, -0.965, 10, 0);
    zu_vls_free(&text);
    dm_set_fontsize(dmp, saved_font);
}

}  // namespace

void dm_draw_arrowhead(struct dm *dmp, const point_t head, const point_t tail, fastf_t length,
                       fastf_t half_width) {
    // Builds a four-sided pyramid of lines. p1 and p2 are unit vectors at right angles to the
    // shaft and to each other. For a head at (10, 0, 0), a tail at the origin, length 2 and half
    // width 1, the base centre is (8, 0, 0) and the four corners lie 1 away from it.
    vect_t d, p1, p2;
    VSUB2(d, head, tail);
    VUNITIZE(d);
    zn_vec_perp(p1, d);
    VUNITIZE(p1);
    VCROSS(p2, d, p1);
    VUNITIZE(p2);
    point_t base, a, b, c, e;
    VJOIN1(base, head, -length, d);
    VJOIN1(a, base, half_width, p1);
    VJOIN1(b, base, half_width, p2);
    VJOIN1(c, base, -half_width, p1);
    VJOIN1(e, base, -half_width, p2);
    point_t pts[16];
    // Sixteen points taken in pairs give eight segments: four from the head to the corners and
    // four round the base.
    const fastf_t *order[16] = {head, a, head, b, head, c, head, e, a, b, b, c, c, e, e, a};
    for (int i = 0; i < 16; i++) VMOVE(pts[i], order[i]);
    dm_draw_lines_3d(dmp, 16, pts, 0);
}

extern "C" {

int dm_draw_objs(struct zview *v, int (*callback)(struct zview *, void *), void *data) {
    zv_log(3, "libdisplay:dm_draw_objs");
    // A callback replaces the whole drawing, including the check for a display manager, and its
    // result is returned as it is.
    if (callback) return callback(v, data);
    struct dm *dmp = v ? static_cast<struct dm *>(v->gv_display) : nullptr;
    if (!dmp) {
        zu_log("Warning - dm_draw_objs called when view has no associated display manager\n");
        return 0;
    }
    dmp->start_time = zu_gettime();

    // Framebuffer under (mode 2) or instead of (mode 1) the geometry
    const int fb_mode = view_settings(v)->fb_mode;
    if (fb_mode) {
        if (struct fb *f = dm_get_fb(dmp)) {
            // Depth buffering is off while the framebuffer picture is painted, and is turned on
            // again only if it was on before.
            const int zbuffer = dm_get_zbuffer(dmp);
            dm_set_zbuffer(dmp, 0);
            fb_refresh(f, 0, 0, dm_get_width(dmp), dm_get_height(dmp));
            if (zbuffer) dm_set_zbuffer(dmp, 1);
        }
        // In mode 1 the frame ends here, before the matrices are loaded, so neither scene objects
        // nor the faceplate are drawn.
        if (fb_mode == 1) return 0;
    }

    dm_loadmatrix(dmp, v->gv_model2view, 0);
    // A view without perspective passes null in place of a matrix. The call is paired with
    // dm_pop_pmatrix below, which must come before the heads-up layer is drawn.
    dm_loadpmatrix(dmp, v->gv_perspective > SMALL_FASTF ? v->gv_perspective_mat : nullptr);

    // Scene objects: a local table that is the shared one is drawn once.
    const bool independent = v->gv_independent != 0;
    zu_ptbl *shared_db = zv_view_objs(v, ZV_DB_OBJS);
    zu_ptbl *local_db = zv_view_objs(v, ZV_DB_OBJS | ZV_LOCAL_OBJS);
    zu_ptbl *shared_vo = zv_view_objs(v, ZV_VIEW_OBJS);
    zu_ptbl *local_vo = zv_view_objs(v, ZV_VIEW_OBJS | ZV_LOCAL_OBJS);
    // An independent view leaves out the shared tables. Its local table is then drawn even if it
    // is the same one as the shared table, because nothing has drawn it yet.
    if (!independent) draw_table(dmp, shared_db, v);
    if (local_db && (local_db != shared_db || independent)) draw_table(dmp, local_db, v);
    if (!independent) draw_table(dmp, shared_vo, v);
    if (local_vo && (local_vo != shared_vo || independent)) draw_table(dmp, local_vo, v);

    dm_pop_pmatrix(dmp);
    dm_hud_begin(dmp);
    dm_draw_faceplate(v);
    dm_hud_end(dmp);
    return 0;
}

void dm_draw_viewobjs(struct rt_wdb *wdbp, struct zview *v, struct dm_prim_label_request *labels) {
    zv_log(3, "libdisplay:dm_draw_viewobjs");
    if (!v) return;
    struct dm *dmp = static_cast<struct dm *>(v->gv_display);
    const int width = dm_get_width(dmp);
    // Model units per window pixel, which lets arrow tips and axes be given in pixels. A view size
    // of 1000 in a window 500 wide gives 2, so a tip length of 10 becomes 20 units. A width of 0
    // gives 0 instead of a division by zero.
    const fastf_t sf = width > 0 ? v->gv_size / width : 0.0;
    zv_data_group *groups[2] = {&v->gv_data, &v->gv_sdata};

    // Data overlays
    for (zv_data_group *g : groups)
        if (g->arrows.draw) draw_arrows(dmp, &g->arrows, sf);
    for (zv_data_group *g : groups)
        if (g->axes.draw) dm_draw_data_axes(dmp, &g->axes, sf);
    for (zv_data_group *g : groups)
        if (g->lines.draw) draw_lines(dmp, &g->lines);
    for (zv_data_group *g : groups)
        if (g->polygons.draw) draw_polygons(dmp, v, &g->polygons);

    // Scene objects
    draw_table(dmp, zv_view_objs(v, ZV_DB_OBJS), v);
    draw_table(dmp, zv_view_objs(v, ZV_DB_OBJS | ZV_LOCAL_OBJS), v);
    draw_table(dmp, zv_view_objs(v, ZV_VIEW_OBJS), v);
    draw_table(dmp, zv_view_objs(v, ZV_VIEW_OBJS | ZV_LOCAL_OBJS), v);

    // Heads-up layer
    if (dmp) dm_hud_begin(dmp);
    dm_draw_faceplate(v);
    for (zv_data_group *g : groups)
        if (g->labels.draw) draw_data_labels(dmp, v, &g->labels);
    // Primitive labels need the database as well as the request, and are placed with the view's
    // matrix inside the same heads-up bracket as the faceplate.
    if (wdbp && labels && labels->names && v->gv_prim_labels.draw)
        for (int i = 0; i < labels->num; i++)
            dm_draw_prim_labels(dmp, wdbp, zu_vls_cstr(&labels->names[i]), v->gv_model2view,
                                v->gv_prim_labels.color, nullptr, nullptr);
    if (dmp) dm_hud_end(dmp);
}

// Does not open the heads-up layer itself; both callers here wrap it in dm_hud_begin and
// dm_hud_end.
void dm_draw_faceplate(struct zview *v) {
    if (!v) return;
    struct dm *dmp = static_cast<struct dm *>(v->gv_display);
    zv_settings *st = view_settings(v);

    if (st->center_dot.draw && dmp) {
        dm_draw_set_color(dmp, st->center_dot.color);
        dm_draw_point_2d(dmp, 0.0, 0.0);
    }
    if (st->model_axes.draw) {
        // The position is in local units; the axes are drawn at its view position.
        point_t saved, model;
        // The settings field is borrowed to pass the converted position and restored afterwards;
        // without that, the conversion would be applied again on the next frame. With a local2base
        // of 25.4, a coordinate of 2 becomes 50.8 before the view matrix is applied.
        VMOVE(saved, st->model_axes.axes_pos);
        VSCALE(model, saved, v->gv_local2base);
        MAT4X3PNT(st->model_axes.axes_pos, v->gv_model2view, model);
        dm_draw_hud_axes(dmp, v->gv_rotation, &st->model_axes, v->gv_size);
        VMOVE(st->model_axes.axes_pos, saved);
    }
    if (st->view_axes.draw) {
        const fastf_t saved_y = st->view_axes.axes_pos[Y];
        const int width = dm_get_width(dmp);
        // Fits the height coordinate to the window's shape: in a window of 1000 x 500, a Y of 0.8
        // is drawn at 0.4. The stored value is put back afterwards so that it does not shrink from
        // frame to frame.
        if (width > 0) st->view_axes.axes_pos[Y] *= (fastf_t)dm_get_height(dmp) / width;
        dm_draw_hud_axes(dmp, v->gv_rotation, &st->view_axes, v->gv_size);
        st->view_axes.axes_pos[Y] = saved_y;
    }
    if (st->scale_bar.draw)
        dm_draw_scale(dmp, zu_units_string(1.0 / v->gv_base2local), st->scale_bar.color,
                      st->params.color, v->gv_size * v->gv_base2local);
    if (st->adc.draw) dm_draw_adc(dmp, &st->adc, v->gv_view2model, v->gv_model2view);
    if (st->grid.draw)
        dm_draw_grid(dmp, &st->grid, v->gv_model2view, v->gv_scale, v->gv_base2local);
    if (st->irect.draw && st->irect.line_width) dm_draw_rect(dmp, &st->irect);
    if (st->params.draw && dmp) draw_params(dmp, v, st);
}

// Draws one pass over the display list, either the highlighted objects or the others, and returns
// how many were drawn. The caller must already have set the colour r, g, b, since an object of
// that colour causes no colour call, and the highlighted pass sets no colour at all.
int dm_draw_head_dl(struct dm *dmp, struct zu_list *head, unsigned char r, unsigned char g,
                    unsigned char b, int line_width, int dl_flag, int hl_pass,
                    fastf_t transparency_threshold, fastf_t inv_viewsize,
                    const unsigned char *override_color, int mark_down, int hl_dl_flag) {
    if (!dmp || !head || !head->forw || ZU_LIST_IS_EMPTY(head)) return 0;
    const bool bound_cull = dm_get_bound_flag(dmp) != 0;
    // The pass chooses which flag counts, and the display manager must support display lists too;
    // otherwise the vector list is drawn directly.
    const bool use_dlist = (hl_pass ? hl_dl_flag : dl_flag) && dmp->i->displaylist;
    const bool threshold_is_one = transparency_threshold == 1.0;
    unsigned char cur[3] = {r, g, b};
    int drawn = 0;
    for (zu_list *e = head->forw; e != head; e = e->forw) {
        // The cast relies on the list links being at the start of the entry; the same holds for
        // the scene objects below.
        auto *entry = reinterpret_cast<display_list *>(e);
        zu_list *objs = &entry->dl_head_scene_obj;
        if (!objs->forw) continue;
        for (zu_list *o = objs->forw; o != objs; o = o->forw) {
            auto *s = reinterpret_cast<zv_scene_obj *>(o);
            // Marked before the filters, so that an object skipped for pass, transparency or size
            // stays hidden; drawing it successfully clears the mark. Without mark_down, the marks
            // of an earlier pass are kept.
            if (mark_down) s->hidden = 1;
            const bool highlighted = s->illum == 0;
            if (highlighted != (hl_pass != 0)) continue;

            const zv_obj_settings *st = obj_settings(s);
            const fastf_t t = st->transparency;
            // A threshold of exactly 1 selects the opaque objects. Any other value selects
            // translucent ones at or above it: with 0.5, an object at 0.7 is drawn while those at
            // 0.3 and 1.0 are skipped.
            if (threshold_is_one ? t != 1.0 : (t == 1.0 || t < transparency_threshold)) continue;
            // Leaves out objects smaller than a thousandth of the view, unless they ask to be
            // drawn regardless. In a view of size 1000, a size of 0.5 gives 0.0005 and is culled,
            // while 2 gives 0.002 and is drawn.
            if (bound_cull && s->size * inv_viewsize < 0.001 && !s->always_draw) continue;

            dm_set_line_attr(dmp, line_width, s->line_style);
            if (!hl_pass) {
                // The current colour is tracked so that each change is made once.
                const unsigned char *c =
                    st->color_override && override_color ? override_color : s->color;
                if (!same_color(c, cur[0], cur[1], cur[2])) {
                    dm_set_fg(dmp, c[0], c[1], c[2], 0, t);
                    cur[0] = c[0], cur[1] = c[1], cur[2] = c[2];
                }
            }

            int rc;
            auto *vl = reinterpret_cast<zv_vlist *>(&s->vlist);
            if (use_dlist)
                rc = dm_draw_dlist(dmp, (unsigned int)s->dlist);
            else if (!hl_pass && st->draw_mode == 4)
                rc = dm_draw_vlist_hidden_line(dmp, vl);
            else
                rc = dm_draw_vlist(dmp, vl);
            // A failed draw is not counted and leaves the hidden mark as it is.
            if (rc != 0) continue;
            s->hidden = 0;
            drawn++;
        }
    }
    return drawn;
}

}  // extern "C"
