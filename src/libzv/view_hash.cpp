// Hashes of a view with everything it shows, and of a display list.
#include <string.h>
#include <zu/hash.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/display_list.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_cmp.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

namespace {

// Owns one hash state for the length of a hash computation.
class Hasher {
  public:
    Hasher() : s_(zu_data_hash_create()) {}
    ~Hasher() { zu_data_hash_destroy(s_); }
    // A copy would hold the same state and destroy it a second time.
    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    // Feeds the raw bytes of r, so a pointer member counts as an address and what it points to
    // needs a call of its own. Pass the object itself: a pointer argument would hash just the
    // pointer.
    template <typename T>
    void rec(const T &r) {
        zu_data_hash_update(s_, &r, sizeof(T));
    }
    void bytes(const void *p, size_t n) { zu_data_hash_update(s_, p, n); }
    // A null array or a count of zero or less adds nothing.
    void points(const point_t *p, long long n) {
        if (p && n > 0) bytes(p, (size_t)n * sizeof(point_t));
    }
    uint64_t value() const { return zu_data_hash_val(s_); }

  private:
    zu_data_hash_state *s_;
};

// The parts after the first line already lie within s and so go in twice. The hash depends on the
// order of feeding, so dropping or moving a line changes the value for the same settings.
void feed_settings(Hasher &h, const zv_settings &s) {
    h.rec(s);
    h.rec(s.adc);
    h.rec(s.model_axes);
    h.rec(s.view_axes);
    h.rec(s.grid);
    h.rec(s.center_dot);
    h.rec(s.params);
    h.rec(s.scale_bar);
    h.rec(s.irect);
}

void feed_group(Hasher &h, const zv_data_group &g) {
    // The arrows' points are left out
    h.rec(g.arrows);
    h.rec(g.axes);
    if (g.axes.num_points) h.points(g.axes.points, g.axes.num_points);
    h.rec(g.labels);
    if (g.labels.num_points) h.points(g.labels.points, g.labels.num_points);
    // The label record holds just the address of the string array, so the text is fed here. Null
    // and empty strings add nothing.
    if (g.labels.labels) {
        for (int i = 0; i < g.labels.num_labels; i++) {
            const char *t = g.labels.labels[i];
            if (t && *t) h.bytes(t, strlen(t));
        }
    }
    h.rec(g.lines);
    if (g.lines.num_points) h.points(g.lines.points, g.lines.num_points);

    const zv_data_polygon_state &ps = g.polygons;
    h.rec(ps);
    h.rec(ps.polygons);
    // Polygons come last, so this early return skips nothing else; a part added to the group has
    // to go before it.
    if (!ps.polygons.polygons) return;
    for (size_t i = 0; i < ps.polygons.num_polygons; i++) {
        const zg_polygon &p = ps.polygons.polygons[i];
        h.rec(p);
        if (!p.contour) continue;
        for (size_t c = 0; c < p.num_contours; c++) {
            h.rec(p.contour[c]);
            h.points(p.contour[c].point, (long long)p.contour[c].num_points);
        }
        // One int per contour: 3 contours feed 3 * sizeof(int) bytes.
        if (p.hole && p.num_contours) h.bytes(p.hole, p.num_contours * sizeof(int));
    }
}

// One scene object: its record, its vector-list chunks and its settings.
void feed_obj(Hasher &h, const zv_scene_obj *s) {
    h.rec(*s);
    // A list head that was never initialised lacks this magic, and its links are not followed.
    if (s->vlist.magic == ZU_LIST_HEAD_MAGIC) {
        for (const zu_list *l = s->vlist.forw; l && l != &s->vlist; l = l->forw)
            h.bytes(l, sizeof(zv_vlist));
    }
    if (s->settings) h.rec(*s->settings);
    h.rec(s->local_settings);
}

// The objects of a table in order, each after its children.
void feed_table(Hasher &h, const zu_ptbl *t) {
    if (!t || t->l.magic != ZU_PTBL_MAGIC) return;
    for (int64_t i = 0; i < t->count; i++) {
        const zv_scene_obj *s = static_cast<const zv_scene_obj *>(ZU_PTBL_GET(t, i));
        if (!s) continue;
        if (s->children.l.magic == ZU_PTBL_MAGIC) {
            // One level only: a child's own children are not visited.
            for (int64_t c = 0; c < s->children.count; c++) {
                const zv_scene_obj *child =
                    static_cast<const zv_scene_obj *>(ZU_PTBL_GET(&s->children, c));
                if (child) feed_obj(h, child);
            }
        }
        feed_obj(h, s);
    }
}

}  // namespace

ZU_EXTERN_C_BEGIN

uint64_t zv_hash(const zview *v) {
    if (!v) return 0;
    Hasher h;
    h.rec(*v);
    if (v->gv_settings) feed_settings(h, *v->gv_settings);
    feed_settings(h, v->gv_local_settings);
    feed_group(h, v->gv_data);
    feed_group(h, v->gv_sdata);
    h.rec(v->gv_prim_labels);

    // A view outside a set contributes just its own tables.
    const zview_set_internal *set = (v->gv_set && v->gv_set->i) ? v->gv_set->i : NULL;
    // Database objects go in before view objects, and each shared table before the view's own;
    // this order is part of the value.
    if (set) feed_table(h, &set->shared_db_objs);
    feed_table(h, v->gv_objs.db_objs);
    if (set) feed_table(h, &set->shared_view_objs);
    feed_table(h, v->gv_objs.view_objs);
    return h.value();
}

// A null head gives 0, while an empty list gives the value of a state that was fed nothing.
// Objects go straight to feed_obj, so their children are not visited.
uint64_t zv_dl_hash(const zu_list *head) {
    if (!head) return 0;
    Hasher h;
    for (const zu_list *l = head->forw; l && l != head; l = l->forw) {
        const display_list *dl = reinterpret_cast<const display_list *>(l);
        h.rec(*dl);
        size_t n = zu_vls_strlen(&dl->dl_pathname);
        if (n) h.bytes(zu_vls_cstr(&dl->dl_pathname), n);
        const zu_list *objs = &dl->dl_head_scene_obj;
        for (const zu_list *o = objs->forw; o && o != objs; o = o->forw)
            feed_obj(h, reinterpret_cast<const zv_scene_obj *>(o));
    }
    return h.value();
}

ZU_EXTERN_C_END
