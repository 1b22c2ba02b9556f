// View transforms: orientation, centre and scale setters, auto-fitting, window conversions and
// interactive adjustment.

#include <math.h>
#include <string.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zv/scene_obj.h>
#include <zv/snap.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/view_xform.h>

namespace {

constexpr fastf_t kMinScale = 5e-5;

// The line snap first; the grid snap only when the line snap did not move the point.
void apply_snaps(zview *v, fastf_t *fx, fastf_t *fy) {
    const zv_settings *s = v->gv_settings;
    if (!s) return;
    if (s->snap_lines && zv_snap_lines_2d(v, fx, fy)) return;
    if (s->grid.snap) zv_snap_grid_2d(v, fx, fy);
}

// Maps a pixel, with rows counted downwards, to view coordinates with y upwards. x runs from -1 to
// 1, and y is divided by the aspect ratio so that a unit is equally long both ways. In an 800 by
// 400 window pixel (600, 100) gives x = 0.5 and y = 0.5 / 2 = 0.25. The caller has to rule out a
// zero width or height.
void normalised_pt(const zview *v, fastf_t px, fastf_t py, fastf_t *x, fastf_t *y) {
    const fastf_t w = v->gv_width, h = v->gv_height;
    *x = 2.0 * px / w - 1.0;
    *y = (1.0 - 2.0 * py / h) / (w / h);
}

// gv_center is a translation by the negated centre, hence the flipped signs. Only the translation
// elements are written, so the rest of the matrix must already be set.
void set_center(zview *v, const point_t c) {
    MAT_DELTAS(v->gv_center, -c[0], -c[1], -c[2]);
}

struct FitBox {
    // The inverted start makes the first widen replace both corners.
    point_t min = {INFINITY, INFINITY, INFINITY};
    point_t max = {-INFINITY, -INFINITY, -INFINITY};
    bool empty = true;
    bool primary = false;

    // Treats the object as a cube reaching size to each side of its centre: centre (1, 2, 3) and
    // size 2 give (-1, 0, 1) to (3, 4, 5).
    void widen(const zv_scene_obj *s) {
        point_t lo, hi;
        VSETALL(lo, -s->size);
        VSETALL(hi, s->size);
        VADD2(lo, lo, s->center);
        VADD2(hi, hi, s->center);
        VMIN(min, lo);
        VMAX(max, hi);
        empty = false;
    }
};

const int64_t kPrimaryKinds = ZV_DB_OBJS | ZV_LABELS | ZV_POLYGONS;

bool table_ready(const zu_ptbl *t) {
    return t && t->l.magic == ZU_PTBL_MAGIC;
}

void fit_db_obj(FitBox &box, zv_scene_obj *s, zview *v) {
    if (table_ready(&s->children)) {
        for (int64_t i = 0; i < s->children.count; i++) {
            zv_scene_obj *c = (zv_scene_obj *)s->children.buffer[i];
            if (c) fit_db_obj(box, c, v);
        }
    }
    // Valid bounds are reused, others are computed here. An object without bounds is left out, but
    // its children have already been added.
    if (!s->bounds_valid && !zv_scene_obj_bound(s, v)) return;
    box.widen(s);
    box.primary = true;
}

// Searches the whole subtree, so a parent counts when just a nested child is of a primary kind.
bool has_primary_kind(const zv_scene_obj *s) {
    if (s->type_flags & kPrimaryKinds) return true;
    if (table_ready(&s->children)) {
        for (int64_t i = 0; i < s->children.count; i++) {
            const zv_scene_obj *c = (const zv_scene_obj *)s->children.buffer[i];
            if (c && has_primary_kind(c)) return true;
        }
    }
    return false;
}

void fit_view_obj(FitBox &box, zv_scene_obj *s, zview *v, int all_view_objs) {
    if (table_ready(&s->children)) {
        for (int64_t i = 0; i < s->children.count; i++) {
            zv_scene_obj *c = (zv_scene_obj *)s->children.buffer[i];
            if (c) fit_view_obj(box, c, v, all_view_objs);
        }
    }
    // Drops this object alone; its children were judged above by their own kinds.
    if (box.primary && !all_view_objs && !(s->type_flags & kPrimaryKinds)) return;
    if (zv_scene_obj_bound(s, v)) box.widen(s);
}

void fit_view_table(FitBox &box, zu_ptbl *t, zview *v, int all_view_objs) {
    if (!table_ready(t)) return;
    // A pass of its own, before any fitting, so that a primary object late in the table already
    // rules out other kinds ahead of it. The flag stays set for the next table.
    for (int64_t i = 0; i < t->count; i++) {
        const zv_scene_obj *s = (const zv_scene_obj *)t->buffer[i];
        if (s && has_primary_kind(s)) box.primary = true;
    }
    for (int64_t i = 0; i < t->count; i++) {
        zv_scene_obj *s = (zv_scene_obj *)t->buffer[i];
        if (s) fit_view_obj(box, s, v, all_view_objs);
    }
}

}  // namespace

extern "C" {

// Rebuilds gv_rotation from the angles in gv_aet, given in degrees. The twist, element 2, is
// multiplied on the left, so it applies after the other two. The combined matrices such as
// gv_model2view are not touched here.
void zv_mat_aet(zview *v) {
    if (!v) return;
    mat_t rot, tw;
    zn_mat_angles(rot, 270.0 + v->gv_aet[1], 0.0, 270.0 - v->gv_aet[0]);
    const fastf_t t = -v->gv_aet[2] * ZN_DEG2RAD;
    zn_mat_zrot(tw, sin(t), cos(t));
    zn_mat_mul(v->gv_rotation, tw, rot);
}

fastf_t zv_view_get_scale(const zview *v) {
    return v ? v->gv_scale : 0.0;
}

void zv_view_set_scale(zview *v, fastf_t s) {
    if (!v) return;
    v->gv_scale = s;
    v->gv_size = 2.0 * s;
    // A size of zero or less gets 0 as its reciprocal instead of a division by zero. Scale 250
    // gives size 500 and reciprocal 0.002.
    v->gv_isize = v->gv_size > 0.0 ? 1.0 / v->gv_size : 0.0;
}

fastf_t zv_view_get_size(const zview *v) {
    return v ? v->gv_size : 0.0;
}

void zv_view_set_size(zview *v, fastf_t s) {
    if (!v) return;
    v->gv_scale = s / 2.0;
    v->gv_size = s;
    v->gv_isize = s > 0.0 ? 1.0 / s : 0.0;
}

fastf_t zv_view_get_perspective(const zview *v) {
    return v ? v->gv_perspective : 0.0;
}

void zv_view_set_perspective(zview *v, fastf_t p) {
    if (v) v->gv_perspective = p;
}

void zv_view_get_aet(const zview *v, vect_t out) {
    if (!out) return;
    if (!v) {
        VSETALL(out, 0.0);
        return;
    }
    VMOVE(out, v->gv_aet);
}

void zv_view_set_aet(zview *v, const vect_t aet) {
    if (!v || !aet) return;
    VMOVE(v->gv_aet, aet);
    zv_mat_aet(v);
}

void zv_view_get_rotation(const zview *v, mat_t out) {
    if (!out) return;
    if (!v) {
        MAT_IDN(out);
        return;
    }
    MAT_COPY(out, v->gv_rotation);
}

void zv_view_set_rotation(zview *v, const mat_t m) {
    if (!v || !m) return;
    MAT_COPY(v->gv_rotation, m);
}

void zv_view_get_center_vec(const zview *v, point_t out) {
    if (!out) return;
    if (!v) {
        VSETALL(out, 0.0);
        return;
    }
    VSET(out, -v->gv_center[3], -v->gv_center[7], -v->gv_center[11]);
}

void zv_view_set_center_vec(zview *v, const point_t c) {
    if (!v || !c) return;
    set_center(v, c);
}

// Copies the matrices as they stand, without a zv_update. The name, set, settings and objects of
// dst stay its own.
void zv_sync(zview *dst, const zview *src) {
    if (!dst || !src) return;
    dst->gv_i_scale = src->gv_i_scale;
    dst->gv_a_scale = src->gv_a_scale;
    dst->gv_scale = src->gv_scale;
    dst->gv_size = src->gv_size;
    dst->gv_isize = src->gv_isize;
    dst->gv_width = src->gv_width;
    dst->gv_height = src->gv_height;
    dst->gv_base2local = src->gv_base2local;
    dst->gv_rscale = src->gv_rscale;
    dst->gv_sscale = src->gv_sscale;
    dst->gv_perspective = src->gv_perspective;
    VMOVE(dst->gv_aet, src->gv_aet);
    VMOVE(dst->gv_eye_pos, src->gv_eye_pos);
    VMOVE(dst->gv_keypoint, src->gv_keypoint);
    dst->gv_coord = src->gv_coord;
    dst->gv_rotate_about = src->gv_rotate_about;
    MAT_COPY(dst->gv_rotation, src->gv_rotation);
    MAT_COPY(dst->gv_center, src->gv_center);
    MAT_COPY(dst->gv_model2view, src->gv_model2view);
    MAT_COPY(dst->gv_pmodel2view, src->gv_pmodel2view);
    MAT_COPY(dst->gv_view2model, src->gv_view2model);
    MAT_COPY(dst->gv_perspective_mat, src->gv_perspective_mat);
}

void zv_autoview_bounds(zview *v, const point_t min, const point_t max, fastf_t factor) {
    if (!v || !min || !max) return;
    // A factor near zero or below selects 2.0, which makes gv_size twice gv_scale, as in the
    // setters.
    if (factor < SQRT_SMALL_FASTF) factor = 2.0;
    point_t c;
    VADD2(c, min, max);
    VSCALE(c, c, 0.5);
    vect_t r;
    VSUB2(r, max, c);
    // A flat box or a single point could otherwise give a zero scale and an infinite gv_isize.
    for (int i = 0; i < 3; i++)
        if (r[i] < SQRT_SMALL_FASTF) r[i] = SQRT_SMALL_FASTF;
    MAT_IDN(v->gv_center);
    set_center(v, c);
    // The largest half extent wins: a box from (0, 0, 0) to (10, 4, 2) has half extents 5, 2 and
    // 1, so with factor 2 the scale is 5 and the size 10.
    v->gv_scale = r[0];
    if (r[1] > v->gv_scale) v->gv_scale = r[1];
    if (r[2] > v->gv_scale) v->gv_scale = r[2];
    v->gv_size = factor * v->gv_scale;
    v->gv_isize = 1.0 / v->gv_size;
    zv_update(v);
}

void zv_autoview(zview *v, fastf_t factor, int all_view_objs) {
    if (!v) return;
    FitBox box;
    zview_set_internal *si = (v->gv_set && v->gv_set->i) ? v->gv_set->i : nullptr;

    // Database objects
    zu_ptbl *db_tables[2] = {si ? &si->shared_db_objs : nullptr, v->gv_objs.db_objs};
    // Runs before the view objects because it sets box.primary, which decides what they may add.
    for (zu_ptbl *t : db_tables) {
        if (!table_ready(t)) continue;
        for (int64_t i = 0; i < t->count; i++) {
            zv_scene_obj *s = (zv_scene_obj *)t->buffer[i];
            if (s) fit_db_obj(box, s, v);
        }
    }

    // View objects
    fit_view_table(box, si ? &si->shared_view_objs : nullptr, v, all_view_objs);
    fit_view_table(box, v->gv_objs.view_objs, v, all_view_objs);

    if (box.empty) {
        // Nothing had bounds, and the infinite corners give no usable centre, so a cube about the
        // origin stands in.
        VSETALL(box.min, -1000.0);
        VSETALL(box.max, 1000.0);
    }
    zv_autoview_bounds(v, box.min, box.max, factor);
}

int zv_screen_to_view(zview *v, fastf_t *fx, fastf_t *fy, fastf_t px, fastf_t py) {
    if (!v || v->gv_width == 0 || v->gv_height == 0) return -1;
    fastf_t x, y;
    normalised_pt(v, px, py, &x, &y);
    if (fx) *fx = x;
    if (fy) *fy = y;
    apply_snaps(v, fx, fy);
    return 0;
}

int zv_screen_pt(point_t out, fastf_t px, fastf_t py, zview *v) {
    if (!out || !v || v->gv_width == 0 || v->gv_height == 0) return -1;
    // With z = 0 the result lies in the plane through the view centre.
    point_t vp = {0.0, 0.0, 0.0};
    normalised_pt(v, px, py, &vp[0], &vp[1]);
    apply_snaps(v, &vp[0], &vp[1]);
    MAT4X3PNT(out, v->gv_view2model, vp);
    return 0;
}

// Performs at most one action per call, tested in the order rotate, translate, scale, centre.
// Returns 1 after an action and 0 when nothing was done.
int zv_adjust(zview *v, int x, int y, const point_t keypoint, unsigned long flags) {
    if (!v || !flags) return 0;

    if (flags & ZV_ADJUST_ROTATE) {
        mat_t r, xf, xinv;
        zn_mat_angles(r, y / 4.0, x / 4.0, 0.0);
        const point_t origin = {0.0, 0.0, 0.0};
        point_t vkp;
        MAT4X3PNT(vkp, v->gv_model2view, keypoint ? keypoint : origin);
        zn_mat_xform_about_pnt(xf, r, vkp);
        // The inverse finds the point that the turn brings to the view origin; taken to model
        // space, it is the new centre. A keypoint at the current centre leaves the centre where it
        // is.
        zn_mat_inv(xinv, xf);
        point_t vc, mc;
        MAT4X3PNT(vc, xinv, origin);
        MAT4X3PNT(mc, v->gv_view2model, vc);
        set_center(v, mc);
        mat_t newrot;
        // With r on the left the turn is about the view's axes. The product goes to newrot first
        // because gv_rotation is also an input.
        zn_mat_mul(newrot, r, v->gv_rotation);
        MAT_COPY(v->gv_rotation, newrot);
        zv_update(v);
        return 1;
    }

    if (flags & ZV_ADJUST_TRANSLATE) {
        // Without a window there is no pixel size to move by.
        if (v->gv_width == 0 || v->gv_height == 0) return 0;
        const fastf_t aspect = (fastf_t)v->gv_width / (fastf_t)v->gv_height;
        // Both axes move 2 / width per pixel, as in normalised_pt: in an 800 by 400 window x = 80,
        // y = 40 gives (0.2, -0.1).
        const point_t delta = {2.0 * x / v->gv_width, -2.0 * y / (v->gv_height * aspect), 0.0};
        point_t p;
        MAT4X3PNT(p, v->gv_view2model, delta);
        // gv_center holds the negated centre -c, and p is c plus the shift d, so the sum is -2c +
        // c + d = -(c - d): the centre moves against the drag. With c = 5 and d = 1 the element
        // goes from -5 to -4.
        MAT_DELTAS(v->gv_center, 2.0 * v->gv_center[3] + p[0], 2.0 * v->gv_center[7] + p[1],
                   2.0 * v->gv_center[11] + p[2]);
        zv_update(v);
        return 1;
    }

    if (flags & ZV_ADJUST_SCALE) {
        // A zero pixel count gives no zoom ratio: nothing changes.
        if (x == 0 || y == 0) return 0;
        // The scale is multiplied by x / y: 100 with x = 1 and y = 2 becomes 50.
        v->gv_scale = v->gv_scale / ((fastf_t)y / (fastf_t)x);
        // Also catches x and y of opposite sign, whose ratio is negative, and keeps the reciprocal
        // below finite.
        if (v->gv_scale < kMinScale) v->gv_scale = kMinScale;
        v->gv_size = 2.0 * v->gv_scale;
        v->gv_isize = 1.0 / v->gv_size;
        zv_update(v);
        return 1;
    }

    if (flags & ZV_ADJUST_CENTER) {
        point_t vp = {0.0, 0.0, 0.0};
        if (v->gv_width != 0 && v->gv_height != 0) normalised_pt(v, x, y, &vp[0], &vp[1]);
        apply_snaps(v, &vp[0], &vp[1]);
        point_t mc;
        MAT4X3PNT(mc, v->gv_view2model, vp);
        set_center(v, mc);
        zv_update(v);
        return 1;
    }

    return 0;
}

int zv_view_plane(plane_t out, const zview *v) {
    if (!out || !v) return -1;
    const point_t c = {-v->gv_center[3], -v->gv_center[7], -v->gv_center[11]};
    // The third rotation row is the view's z axis in model space. It is reversed below, so an
    // unturned view gives the normal (0, 0, -1).
    vect_t n = {v->gv_rotation[8], v->gv_rotation[9], v->gv_rotation[10]};
    VUNITIZE(n);
    VREVERSE(n, n);
    return zg_plane_pt_nrml(reinterpret_cast<plane_t *>(out), c, n);
}

}  // extern "C"
