// The view-volume box that follows every view update, and picking of database scene objects
// under a pixel or inside a pixel rectangle.
#include <math.h>
#include <zg/box.h>
#include <zn/vmath.h>
#include <zu/ptbl.h>
#include <zv/knob.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/view_xform.h>

#include <functional>
#include <set>

namespace {

// Sphere around the database scene objects of a view.
struct SceneSphere {
    point_t center;
    fastf_t radius;
};

// Calls fn on the view's database tables: the set's shared one, then the view's local one.
void for_each_db_table(zview *v, const std::function<void(zu_ptbl *)> &fn) {
    if (v->gv_set && v->gv_set->i) fn(&v->gv_set->i->shared_db_objs);
    if (v->gv_objs.db_objs) fn(v->gv_objs.db_objs);
}

bool has_children(const zv_scene_obj *s) {
    return s->children.l.magic == ZU_PTBL_MAGIC && s->children.count > 0;
}

// Widens the box by the bounds cube of s and of each of its children.
void widen_by_obj(point_t lo, point_t hi, bool *any, zv_scene_obj *s, zview *v) {
    if (zv_scene_obj_bound(s, v)) {
        point_t a, b;
        VSET(a, s->center[0] - s->size, s->center[1] - s->size, s->center[2] - s->size);
        VSET(b, s->center[0] + s->size, s->center[1] + s->size, s->center[2] + s->size);
        VMIN(lo, a);
        VMAX(hi, b);
        *any = true;
    }
    if (s->children.l.magic != ZU_PTBL_MAGIC) return;
    for (int64_t i = 0; i < s->children.count; i++) {
        zv_scene_obj *c = static_cast<zv_scene_obj *>(ZU_PTBL_GET(&s->children, i));
        if (c) widen_by_obj(lo, hi, any, c, v);
    }
}

SceneSphere scene_sphere(zview *v) {
    SceneSphere sph = {{0.0, 0.0, 0.0}, 1.0};
    if (!v->gv_set) return sph;
    point_t lo, hi;
    VSETALL(lo, INFINITY);
    VSETALL(hi, -INFINITY);
    bool any = false;
    for_each_db_table(v, [&](zu_ptbl *t) {
        for (int64_t i = 0; i < t->count; i++) {
            zv_scene_obj *s = static_cast<zv_scene_obj *>(ZU_PTBL_GET(t, i));
            if (s) widen_by_obj(lo, hi, &any, s, v);
        }
    });
    if (!any) return sph;
    VADD2(sph.center, lo, hi);
    VSCALE(sph.center, sph.center, 0.5);
    sph.radius = 0.5 * DIST_PNT_PNT(lo, hi);
    return sph;
}

// Model point at view depth 0 under pixel (px, py), snapped as window input is.
void pixel_model_pt(point_t out, zview *v, fastf_t px, fastf_t py) {
    fastf_t x = 0.0, y = 0.0;
    zv_screen_to_view(v, &x, &y, px, py);
    point_t vp = {x, y, 0.0};
    MAT4X3PNT(out, v->gv_view2model, vp);
}

// Unit direction into the screen: the negated third row of the rotation.
void view_dir(vect_t out, const zview *v) {
    VSET(out, v->gv_rotation[8], v->gv_rotation[9], v->gv_rotation[10]);
    fastf_t magsq = MAGSQ(out);
    if (fabs(magsq - 1.0) >= VUNITIZE_TOL) {
        fastf_t mag = sqrt(magsq);
        if (mag < VDIVIDE_TOL) {
            VSETALL(out, 0.0);
        } else {
            VSCALE(out, out, 1.0 / mag);
        }
    }
    VREVERSE(out, out);
}

// Oriented box through the scene: centred on the sphere's plane under the centre pixel,
// reaching the radius along the view direction and to the edge pixels across.
struct TestBox {
    point_t center;
    vect_t e1, e2, e3;
};

void test_box(TestBox *box, zview *v, const SceneSphere &sph, const vect_t dir,
              const fastf_t vert[2], const fastf_t horiz[2], const fastf_t mid[2]) {
    point_t pv, ph, pm;
    pixel_model_pt(pv, v, vert[0], vert[1]);
    pixel_model_pt(ph, v, horiz[0], horiz[1]);
    pixel_model_pt(pm, v, mid[0], mid[1]);
    vect_t off;
    VSUB2(off, pm, sph.center);
    fastf_t along = VDOT(off, dir);
    VJOIN1(box->center, pm, -along, dir);
    VSCALE(box->e1, dir, sph.radius);
    VSUB2(box->e2, pv, pm);
    VSUB2(box->e3, ph, pm);
}

// Leaf objects (children replace their parents) whose bounds meet the box.
void collect_leaves(std::set<zv_scene_obj *> *found, zv_scene_obj *s, zview *v,
                    const TestBox &box) {
    if (has_children(s)) {
        for (int64_t i = 0; i < s->children.count; i++) {
            zv_scene_obj *c = static_cast<zv_scene_obj *>(ZU_PTBL_GET(&s->children, i));
            if (c) collect_leaves(found, c, v, box);
        }
        return;
    }
    if (!zv_scene_obj_bound(s, v)) return;
    if (zg_sat_aabb_obb(s->bmin, s->bmax, box.center, box.e1, box.e2, box.e3)) found->insert(s);
}

// Enters the objects meeting the box into sset in address order; their number.
int select_in_box(zu_ptbl *sset, zview *v, const TestBox &box) {
    std::set<zv_scene_obj *, std::less<zv_scene_obj *>> found;
    for_each_db_table(v, [&](zu_ptbl *t) {
        for (int64_t i = 0; i < t->count; i++) {
            zv_scene_obj *s = static_cast<zv_scene_obj *>(ZU_PTBL_GET(t, i));
            if (s) collect_leaves(&found, s, v, box);
        }
    });
    for (zv_scene_obj *s : found) zu_ptbl_ins(sset, s);
    return static_cast<int>(found.size());
}

}  // namespace

ZU_EXTERN_C_BEGIN

void zv_view_bounds(zview *v) {
    if (!v || !v->gv_width || !v->gv_height) return;
    SceneSphere sph = scene_sphere(v);

    fastf_t w = v->gv_width, h = v->gv_height;
    fastf_t hw = floor(w / 2.0), hh = floor(h / 2.0);

    // Window corners in view coordinates
    fastf_t tlx = 0.0, tly = 0.0, brx = 0.0, bry = 0.0;
    zv_screen_to_view(v, &tlx, &tly, 0.0, 0.0);
    zv_screen_to_view(v, &brx, &bry, w, h);
    v->gv_wmin[0] = fmin(tlx, brx);
    v->gv_wmin[1] = fmin(tly, bry);
    v->gv_wmax[0] = fmax(tlx, brx);
    v->gv_wmax[1] = fmax(tly, bry);

    view_dir(v->gv_view_dir, v);

    if (!(v->gv_perspective > SMALL_FASTF)) {
        const fastf_t bottom_mid[2] = {hw, h}, right_mid[2] = {w, hh}, mid[2] = {hw, hh};
        TestBox box;
        test_box(&box, v, sph, v->gv_view_dir, bottom_mid, right_mid, mid);
        VMOVE(v->gv_obb_center, box.center);
        VMOVE(v->gv_obb_extent1, box.e1);
        VMOVE(v->gv_obb_extent2, box.e2);
        VMOVE(v->gv_obb_extent3, box.e3);
    }

    VJOIN1(v->gv_backout_point, sph.center, -sph.radius, v->gv_view_dir);
    v->gv_scene_radius = sph.radius;
}

int zv_view_objs_select(zu_ptbl *sset, zview *v, int x, int y) {
    if (!sset || !v || !v->gv_width || !v->gv_height) return 0;
    zu_ptbl_reset(sset);
    if (x < 0 || y < 0 || x > v->gv_width || y > v->gv_height) return 0;

    SceneSphere sph = scene_sphere(v);
    vect_t dir;
    view_dir(dir, v);
    const fastf_t below[2] = {(fastf_t)x, (fastf_t)y + 1.0},
                  right[2] = {(fastf_t)x + 1.0, (fastf_t)y}, at[2] = {(fastf_t)x, (fastf_t)y};
    TestBox box;
    test_box(&box, v, sph, dir, below, right, at);
    return select_in_box(sset, v, box);
}

int zv_view_objs_rect_select(zu_ptbl *sset, zview *v, int x1, int y1, int x2, int y2) {
    if (!sset || !v || !v->gv_width || !v->gv_height) return 0;
    zu_ptbl_reset(sset);
    if (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0) return 0;
    if (x1 > v->gv_width || x2 > v->gv_width || y1 > v->gv_height || y2 > v->gv_height) return 0;

    SceneSphere sph = scene_sphere(v);
    vect_t dir;
    view_dir(dir, v);
    fastf_t mx = floor((x1 + x2) / 2.0), my = floor((y1 + y2) / 2.0);
    const fastf_t bottom_mid[2] = {mx, (fastf_t)y2}, right_mid[2] = {(fastf_t)x2, my},
                  mid[2] = {mx, my};
    TestBox box;
    test_box(&box, v, sph, dir, bottom_mid, right_mid, mid);
    return select_in_box(sset, v, box);
}

ZU_EXTERN_C_END
