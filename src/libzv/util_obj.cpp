// Scene objects: taking them from free lists, resetting and releasing them, children, per-view
// copies, lookups, bounds and objects made from vlist blocks.

#include <math.h>
#include <string.h>
#include <sys/types.h>

#include <unordered_set>

#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/name.h>
#include <zu/path.h>
#include <zu/str.h>
#include <zv/lod.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

#include "block_region.h"
#include "scene_obj_private.h"

// Per-view copies in insertion order; erasure keeps the order of the rest.
struct zv_obj_view_map {
    // Entries 0 to count - 1 are in use, and keys[i] belongs with vals[i]. Slots from count up to
    // capacity hold leftovers and must not be read.
    size_t count;
    size_t capacity;
    // Views are matched by address and are not owned by the map. A view's entry has to be removed
    // before its address can be reused for another view.
    zview **keys;
    zv_scene_obj **vals;
};

namespace {

const char *const kObjLabel = "zv_scene_obj";
const char *const kMapLabel = "zv_obj_view_map";

// The zero fill gives null arrays and a capacity of 0, which map_insert takes as the sign to
// allocate its first slots.
zv_obj_view_map *map_new() {
    return (zv_obj_view_map *)zu_calloc(1, sizeof(zv_obj_view_map), kMapLabel);
}

// Frees the map's arrays, and the map itself unless it was cut with its object.
void map_free(zv_obj_view_map *m, bool own_block = true) {
    if (!m) return;
    // The copies listed in vals are not released here; zv_obj_reset or zv_clear_view_obj does that
    // beforehand.
    if (m->keys) zu_free(m->keys, kMapLabel);
    if (m->vals) zu_free(m->vals, kMapLabel);
    if (own_block) zu_free(m, kMapLabel);
}

// Returns -1 both for a null map and for a view without an entry, hence the signed result. The
// scan is linear.
ssize_t map_find(const zv_obj_view_map *m, const zview *v) {
    if (!m) return -1;
    for (size_t i = 0; i < m->count; i++)
        if (m->keys[i] == v) return (ssize_t)i;
    return -1;
}

// Does not look for an existing entry, so the caller must have checked that the view has none; a
// second entry would be hidden behind the first in map_find.
void map_insert(zv_obj_view_map *m, zview *v, zv_scene_obj *s) {
    if (m->count == m->capacity) {
        // Capacity goes 0, 4, 8, 16 and so on. The fifth insert is thus the first that has to move
        // existing entries.
        size_t cap = m->capacity ? 2 * m->capacity : 4;
        m->keys = (zview **)zu_realloc(m->keys, cap * sizeof(zview *), kMapLabel);
        m->vals = (zv_scene_obj **)zu_realloc(m->vals, cap * sizeof(zv_scene_obj *), kMapLabel);
        m->capacity = cap;
    }
    m->keys[m->count] = v;
    m->vals[m->count] = s;
    m->count++;
}

// Needs i below count. Removing index 1 from the views A, B, C shifts C into slot 1 and leaves a
// count of 2; the capacity is kept for later inserts.
void map_erase_at(zv_obj_view_map *m, size_t i) {
    for (size_t j = i + 1; j < m->count; j++) {
        m->keys[j - 1] = m->keys[j];
        m->vals[j - 1] = m->vals[j];
    }
    m->count--;
}

// Objects come from regions of their own rather than one heap block each: an object and its
// per-view map are cut together from a region, which goes back to the system when the last of its
// objects is freed.
struct pooled_obj {
    // Stored with the object because the thread that frees it may have a different region under
    // its own cursor.
    block_region *region;
    zv_scene_obj obj;
    zv_obj_view_map map;
};

block_kind g_obj_kind = {sizeof(pooled_obj), kObjLabel, false, 0};
// One cursor per thread, so threads cut their objects from separate regions.
thread_local block_cursor t_objs = {&g_obj_kind, nullptr, false};

// A zero-filled object and map from the calling thread's region.
pooled_obj *pooled_obj_new() {
    block_region *r = nullptr;
    auto *po = static_cast<pooled_obj *>(block_take(&t_objs, &r));
    po->region = r;
    return po;
}

// Frees an object cut from a region. The calling thread's own region goes too once none of its
// objects is left, so that freeing the last view frees every object record.
void pooled_obj_free(pooled_obj *po) {
    block_give_back(&t_objs, po->region, po);
}

// The pool record of an object cut from a region, or null for an object allocated elsewhere. Only
// a pooled object's map lies right behind it: a map of its own is a heap block of its own.
pooled_obj *pooled(zv_scene_obj *s) {
    // Works out where the map would lie if this object were part of a pooled_obj, using integers
    // so that no pointer outside the object's own memory is formed. A null or separately allocated
    // map does not match that address, and the object is then treated as a plain heap block.
    const uintptr_t map_at = (uintptr_t)s + (offsetof(pooled_obj, map) - offsetof(pooled_obj, obj));
    if ((uintptr_t)s->per_view != map_at) return nullptr;
    return (pooled_obj *)((char *)s - offsetof(pooled_obj, obj));
}

// Accepts a null pointer and a zero-filled record alike, so callers can use it before any access
// to count or buffer.
bool table_ready(const zu_ptbl *t) {
    return t && t->l.magic == ZU_PTBL_MAGIC;
}

bool vls_ready(const zu_vls *s) {
    return s->vls_magic == ZU_VLS_MAGIC;
}

void obj_settings_defaults(zv_obj_settings *s) {
    s->draw_mode = 0;
    s->transparency = 1.0;
    s->color_override = 0;
    s->color[0] = 255;
    s->color[1] = 0;
    s->color[2] = 0;
    s->line_width = 1;
    s->arrow_tip_length = 0.0;
    s->arrow_tip_width = 0.0;
    s->no_subtract = 0;
    s->no_dash = 0;
    s->mixed_modes = 0;
}

// The settings and values a reset leaves an object with, once what it held is released.
void reset_fields(zv_scene_obj *s) {
    // The name is truncated rather than freed, so a recycled object reuses its buffer. The buffer
    // itself is freed in zv_obj_free_list_release.
    if (!vls_ready(&s->name)) zu_vls_init(&s->name);
    zu_vls_trunc(&s->name, 0);

    obj_settings_defaults(&s->local_settings);
    s->aux_flag = 0;
    MAT_IDN(s->matrix);
    s->color[0] = 255;
    s->color[1] = 0;
    s->color[2] = 0;
    s->hidden = 0;
    s->illum = 1;
    // An inside-out box: the first point merged with VMINMAX replaces both corners, with no
    // special case for an empty box.
    VSETALL(s->bmin, INFINITY);
    VSETALL(s->bmax, -INFINITY);
    VSETALL(s->center, 0.0);
    s->size = 0.0;
    s->extra_value = 0.0;
    s->bounds_valid = 0;
    s->force_children = 0;
    s->line_style = 0;
    s->arrow = 0;
    s->draw_flags = 0;
    memset(&s->draw_params, 0, sizeof(s->draw_params));
    s->aux = nullptr;
    s->user_data = nullptr;
    s->draw_data = nullptr;
    s->view = nullptr;
    s->type_data = nullptr;
    s->update_callback = nullptr;
    // Needed for recycled per-view copies, since zv_obj_get_vo points their settings at the source
    // object's record. Without this the next user of the object would change settings belonging to
    // another one.
    s->settings = &s->local_settings;
    s->dp = nullptr;
    s->fullpath = nullptr;
    s->drawn = 0;
    s->change_count = 0;
    s->csg_obj = 0;
    s->mesh_obj = 0;
    s->always_draw = 0;
    s->override_flag = 0;
}

// Moves every chunk of `from` to the end of `to`; `from` is left an empty head.
void move_chunks(zu_list *to, zu_list *from) {
    // A null link means the head was never initialised, which is treated as holding nothing.
    if (!from->forw) {
        ZU_LIST_INIT(from);
        return;
    }
    if (ZU_LIST_IS_EMPTY(from)) return;
    ZU_CK_MAGIC(to, ZU_LIST_HEAD_MAGIC, "zu_list");
    // Taking the first chunk each time and adding it at the end keeps the drawing order: moving A,
    // B onto a list holding X gives X, A, B.
    while (from->forw != from) {
        zu_list *e = from->forw;
        zu_list_dequeue(e);
        zu_list_insert(to, e);
    }
}

// Unlinks the first object of the free list behind head, or makes a new one (and says so in
// *fresh when asked). A head whose first link is null is a broken list unless the caller accepts
// it as empty.
zv_scene_obj *take_from_free_list(zv_scene_obj *head, bool null_link_is_empty = false,
                                  bool *fresh = nullptr) {
    zu_list *hl = &head->l;
    if (!null_link_is_empty) ZU_ASSERT(hl->forw != NULL);
    // Must be worked out before anything is unlinked. Callers pass the answer to reset_taken,
    // which skips the release work for a new object.
    if (fresh) *fresh = !hl->forw || hl->forw == hl;
    if (!hl->forw || hl->forw == hl) return zv_obj_new();
    // The cast relies on the link being the first member of zv_scene_obj.
    zv_scene_obj *s = (zv_scene_obj *)hl->forw;
    zu_list_dequeue(&s->l);
    // An object that arrives without a map gets one from the heap. Its address differs from the
    // place pooled() expects, so the map is later freed as a block of its own.
    if (!s->per_view) s->per_view = map_new();
    // Objects are mostly taken one after another: the memory of the next one, with the map cut
    // behind it, is asked for now, well before it is taken and reset
    if (hl->forw != hl) {
        const char *next = reinterpret_cast<const char *>(hl->forw);
        // Steps by 64 bytes, a common cache line size. A prefetch is a hint that does not fault,
        // so it does no harm when the next object has no map behind it.
        for (size_t off = 0; off < sizeof(zv_scene_obj) + sizeof(zv_obj_view_map); off += 64)
            __builtin_prefetch(next + off);
    }
    return s;
}

// Zero selects the set's database table and any other value its view table. Null means that the
// view has no set or that the set has no internals, and the table helpers accept that.
zu_ptbl *set_table(zview *v, int which) {
    if (!v->gv_set || !v->gv_set->i) return nullptr;
    return which ? &v->gv_set->i->shared_view_objs : &v->gv_set->i->shared_db_objs;
}

zv_settings *active_settings(zview *v) {
    return v->gv_settings ? v->gv_settings : &v->gv_local_settings;
}

// Compares names exactly, unlike match_in_table, which treats its argument as a pattern.
bool name_in_table(const zu_ptbl *t, const char *name) {
    if (!table_ready(t)) return false;
    for (int64_t i = 0; i < t->count; i++) {
        const zv_scene_obj *o = (const zv_scene_obj *)t->buffer[i];
        if (o && strcmp(zu_vls_cstr(&o->name), name) == 0) return true;
    }
    return false;
}

// The first match in table order wins, so insertion order decides between several objects that fit
// the pattern.
zv_scene_obj *match_in_table(const zu_ptbl *t, const char *pattern) {
    if (!table_ready(t)) return nullptr;
    for (int64_t i = 0; i < t->count; i++) {
        zv_scene_obj *o = (zv_scene_obj *)t->buffer[i];
        if (o && zu_path_match(pattern, zu_vls_cstr(&o->name), 0) == 0) return o;
    }
    return nullptr;
}

// Releases every object of a table in the given direction and empties it. The objects the
// table owns are taken off it here, all at once: each release would otherwise scan and move
// the whole table. An owned object entered more than once is released once.
void clear_table(zu_ptbl *t, bool forward) {
    if (!table_ready(t)) return;
    // Once an owned object has been released its owner_table is null, and a second entry for it
    // would look like an object the table does not own. The set tells the two cases apart.
    std::unordered_set<zv_scene_obj *> owned_done;
    const int64_t n = t->count;
    // The count is checked again on each round because releasing an object can run callbacks or
    // remove entries from the table.
    for (int64_t k = 0; k < n && k < t->count; k++) {
        // With three entries, the forward order visits 0, 1, 2 and the backward order 2, 1, 0.
        const int64_t i = forward ? k : t->count - 1 - k;
        zv_scene_obj *o = (zv_scene_obj *)t->buffer[i];
        if (!o) continue;
        if (o->owner_table == t) {
            // With no owner recorded, zv_obj_put skips its own removal, so the entries stay in
            // place while the loop walks over them. The final reset drops them together.
            o->owner_table = nullptr;
            owned_done.insert(o);
        } else if (owned_done.count(o)) {
            continue;
        }
        zv_obj_put(o);
    }
    zu_ptbl_reset(t);
}

size_t table_count(const zu_ptbl *t) {
    return table_ready(t) ? (size_t)t->count : 0;
}

// Bounds of one object from its level-of-detail record or its chain; false when it has none.
bool bound_one(zv_scene_obj *r) {
    if ((r->type_flags & ZV_MESH_LOD) && r->draw_data) {
        const zv_mesh_lod *lod = (const zv_mesh_lod *)r->draw_data;
        VSETALL(r->bmin, INFINITY);
        VSETALL(r->bmax, -INFINITY);
        point_t p;
        // The record's corners are in the object's own coordinates, so they pass through its
        // matrix first. A mirroring matrix can swap low and high, which VMINMAX sorts out again.
        MAT4X3PNT(p, r->matrix, lod->bmin);
        VMINMAX(r->bmin, r->bmax, p);
        MAT4X3PNT(p, r->matrix, lod->bmax);
        VMINMAX(r->bmin, r->bmax, p);
        return true;
    }
    // A mesh object whose draw_data is missing has no bounds, even if its chain holds points.
    if (!(r->type_flags & ZV_MESH_LOD) && r->vlist.forw && !ZU_LIST_IS_EMPTY(&r->vlist)) {
        VSETALL(r->bmin, INFINITY);
        VSETALL(r->bmax, -INFINITY);
        size_t len = 0;
        int disp = 0;
        // The box has to be inside out on entry, because the call widens it. An unknown command is
        // logged, but the result still counts as bounds.
        int bad = zv_vlist_bbox(&r->vlist, r->bmin, r->bmax, &len, &disp);
        r->bbox_flag = disp;
        if (bad) zu_log("unknown vlist op %d\n", bad);
        return true;
    }
    return false;
}

// The key packs red, green and blue into its low 24 bits: 0xFF8000 gives 255, 128, 0. Higher bits
// are ignored.
void color_from_key(unsigned char c[3], long key) {
    c[0] = (unsigned char)((key >> 16) & 255);
    c[1] = (unsigned char)((key >> 8) & 255);
    c[2] = (unsigned char)(key & 255);
}

// Resets an object taken from a free list. A new one holds nothing to release and has its
// table, map, name and chain set up empty already: only its settings and values are set.
void reset_taken(zv_scene_obj *s, bool fresh) {
    if (fresh)
        reset_fields(s);
    else
        zv_obj_reset(s);
}

}  // namespace

// The result is on no list and has no owner, free list or view. The caller sets these, or the
// object cannot find its way back when it is put.
zv_scene_obj *zv_obj_new(void) {
    pooled_obj *po = pooled_obj_new();
    zv_scene_obj *s = &po->obj;
    // Pointing at the map cut behind the object is also what marks it as pooled; replacing this
    // pointer would make pooled() fail to recognise it.
    s->per_view = &po->map;
    zu_vls_init(&s->name);
    ZU_LIST_INIT(&s->vlist);
    // An empty children table with no slots yet (the record is zero-filled): most objects never
    // get a child, and the table takes its slots at the first insert.
    zu_list_init_magic(&s->children.l, ZU_PTBL_MAGIC);
    obj_settings_defaults(&s->local_settings);
    s->settings = &s->local_settings;
    MAT_IDN(s->matrix);
    return s;
}

// The head is a full object record used for its list link. It is a heap block rather than a pooled
// object, so it does not keep a region alive.
zv_scene_obj *zv_obj_free_list_head_new(void) {
    zv_scene_obj *h = (zv_scene_obj *)zu_calloc(1, sizeof(zv_scene_obj), "free_scene_obj head");
    ZU_LIST_INIT(&h->l);
    return h;
}

// Destroys the idle objects and then the head. An object still in use is not on the list and is
// not freed, and it must not be put back afterwards, since its free_scene_obj would point at freed
// memory.
void zv_obj_free_list_release(zv_scene_obj **head) {
    zv_scene_obj *h = *head;
    if (!h) return;
    if (h->l.forw) {
        while (h->l.forw != &h->l) {
            zv_scene_obj *s = (zv_scene_obj *)h->l.forw;
            zu_list_dequeue(&s->l);
            // zv_obj_reset clears both callbacks when it runs them, so they fire here just for
            // objects that reached the list with a callback still set.
            if (s->free_callback) s->free_callback(s);
            if (s->data_free_callback) s->data_free_callback(s);
            zu_ptbl_free(&s->children);
            // What reset left behind: the name buffer and the map storage.
            if (vls_ready(&s->name)) zu_vls_free(&s->name);
            // Wipes the link's magic number before the memory is given up.
            s->l.magic = 0;
            if (pooled_obj *po = pooled(s)) {
                // The map's arrays must go before the object is handed back, because the map lies
                // in the same pooled record and may vanish with the region.
                map_free(s->per_view, false);
                pooled_obj_free(po);
            } else {
                map_free(s->per_view);
                zu_free(s, kObjLabel);
            }
        }
    }
    map_free(h->per_view);
    zu_free(h, "free_scene_obj head");
    *head = nullptr;
}

extern "C" {

zu_ptbl *zv_view_objs(zview *v, int flags) {
    if (!v) return nullptr;
    zu_ptbl *t = nullptr;
    // The database flag is looked at first: with both kinds asked for, the view table is returned
    // just when there is no database table. With neither flag the result is null.
    if (flags & ZV_DB_OBJS) t = (flags & ZV_LOCAL_OBJS) ? v->gv_objs.db_objs : set_table(v, 0);
    if (!t && (flags & ZV_VIEW_OBJS))
        t = (flags & ZV_LOCAL_OBJS) ? v->gv_objs.view_objs : set_table(v, 1);
    return t;
}

// Prepares an object without entering it in a table; zv_obj_get and zv_vlblock_obj do the insert.
// Head, chunk list and tables are picked from the same place, either the view or its set, so that
// what is released later returns to where it came from.
zv_scene_obj *zv_obj_create(zview *v, int flags) {
    if (!v) return nullptr;
    zv_scene_obj *head;
    zu_list *vlfree;
    zu_ptbl *db_tbl, *view_tbl;
    // Labels use the view's own storage even in a shared view. So does any view without a usable
    // set.
    bool local =
        (flags & (ZV_LOCAL_OBJS | ZV_LABELS)) || v->gv_independent || !v->gv_set || !v->gv_set->i;
    if (local) {
        head = v->gv_objs.free_scene_obj;
        vlfree = &v->gv_objs.vlfree;
        db_tbl = v->gv_objs.db_objs;
        view_tbl = v->gv_objs.view_objs;
    } else {
        zview_set_internal *si = v->gv_set->i;
        head = si->free_scene_obj;
        vlfree = &si->vlfree;
        db_tbl = &si->shared_db_objs;
        view_tbl = &si->shared_view_objs;
    }
    if (!head) return nullptr;
    // Labels belong to no table, so zv_obj_get returns them without inserting them anywhere.
    zu_ptbl *tbl = (flags & ZV_LABELS) ? nullptr : ((flags & ZV_DB_OBJS) ? db_tbl : view_tbl);

    bool fresh = false;
    zv_scene_obj *s = take_from_free_list(head, false, &fresh);
    s->type_flags = 0;
    // Old flags and callbacks are dropped before the reset, which would otherwise act on them: it
    // calls a callback that is set and frees type_data when the label flag is on.
    s->update_callback = nullptr;
    s->free_callback = nullptr;
    s->data_free_callback = nullptr;
    reset_taken(s, fresh);
    s->view = v;
    s->type_flags = flags;
    // These three fields are set after the reset and survive later resets. They tell zv_obj_put
    // which list takes the object, which one takes its chunks and which table lists it.
    s->free_scene_obj = head;
    s->vlfree = vlfree;
    s->owner_table = tbl;
    return s;
}

zv_scene_obj *zv_obj_get(zview *v, int flags) {
    if (!v) return nullptr;
    // Keeps the flags stored in the object in line with the storage an independent view uses.
    if (v->gv_independent) flags |= ZV_LOCAL_OBJS;
    zv_scene_obj *s = zv_obj_create(v, flags);
    if (s && s->owner_table) zu_ptbl_ins(s->owner_table, s);
    return s;
}

zv_scene_obj *zv_obj_get_child(zv_scene_obj *s) {
    // A parent that has been put back has a null free_scene_obj, so it can no longer get children.
    if (!s || !s->free_scene_obj) return nullptr;
    bool fresh = false;
    zv_scene_obj *c = take_from_free_list(s->free_scene_obj, true, &fresh);
    c->type_flags = 0;
    reset_taken(c, fresh);
    if (!table_ready(&s->children)) zu_ptbl_init(&s->children, 8, "children");
    if (!vls_ready(&s->name)) zu_vls_init(&s->name);
    // The number is the count before the insert: the first child of "wing" is "child:wing:0", the
    // next "child:wing:1".
    zu_vls_sprintf(&c->name, "child:%s:%zd", zu_vls_cstr(&s->name), (ssize_t)s->children.count);
    c->view = s->view;
    c->dp = s->dp;
    c->user_data = s->user_data;
    c->free_scene_obj = s->free_scene_obj;
    c->vlfree = s->vlfree;
    // The child is listed in its parent's table and no owner_table is set, so resetting or putting
    // the parent is what releases it.
    zu_ptbl_ins(&s->children, c);
    return c;
}

// Releases what the object holds and restores defaults, but leaves type_flags, free_scene_obj,
// vlfree, owner_table and the map itself alone. An object in use can therefore be reset and filled
// again without leaving its table.
void zv_obj_reset(zv_scene_obj *s) {
    if (!s) return;

    // Children go back to their free list
    if (table_ready(&s->children)) {
        for (int64_t i = 0; i < s->children.count; i++) {
            zv_scene_obj *c = (zv_scene_obj *)s->children.buffer[i];
            if (c) zv_obj_put(c);
        }
        zu_ptbl_reset(&s->children);
    } else {
        zu_ptbl_init(&s->children, 8, "children");
    }

    // Per-view copies are released before the map forgets them, so none is lost.
    if (s->per_view) {
        zv_obj_view_map *m = s->per_view;
        // Each entry is dropped from the map before its copy is put, so code run during the
        // release does not find a half-released copy through the map.
        while (m->count) {
            zv_scene_obj *vo = m->vals[m->count - 1];
            m->count--;
            if (vo) zv_obj_put(vo);
        }
    }

    if (s->free_callback) {
        // The pointer is cleared before the call, so a callback that resets the object again does
        // not run twice. It runs ahead of reset_fields and can still read user_data, draw_data and
        // the view.
        zv_obj_free_cb_t cb = s->free_callback;
        s->free_callback = nullptr;
        cb(s);
    }
    if (s->data_free_callback) {
        zv_obj_free_cb_t cb = s->data_free_callback;
        s->data_free_callback = nullptr;
        cb(s);
    }

    // This has to happen before reset_fields sets type_data to null, or the label would leak.
    if ((s->type_flags & ZV_LABELS) && s->type_data) {
        zv_label *l = (zv_label *)s->type_data;
        zu_vls_free(&l->label);
        *(unsigned char *)&l->flags = 0;
        zu_free(l, "zv_label");
    }

    if (!s->vlist.forw) {
        ZU_LIST_INIT(&s->vlist);
    } else if (!ZU_LIST_IS_EMPTY(&s->vlist)) {
        // Chunks are recycled rather than freed, so an object with a non-empty chain needs a valid
        // vlfree.
        move_chunks(s->vlfree, &s->vlist);
    }
    ZU_LIST_INIT(&s->vlist);

    reset_fields(s);
}

// Returns an object, with its children and per-view copies, to the free list it came from. The
// record stays allocated and may be handed out again at once, so the caller must drop its pointers
// to it.
void zv_obj_put(zv_scene_obj *s) {
    if (!s) return;
    if (table_ready(&s->children)) {
        // zv_obj_reset walks the same children again below. By then their free_scene_obj is null,
        // so the second pass does not link them into the free list twice.
        for (int64_t i = 0; i < s->children.count; i++) {
            zv_scene_obj *c = (zv_scene_obj *)s->children.buffer[i];
            if (c) zv_obj_put(c);
        }
    }
    // Must come before the reset, which clears the view and with it the way to the snap table. An
    // entry left there would point at a recycled object.
    if (s->view) {
        zv_settings *st = active_settings(s->view);
        if (table_ready(&st->snap_objs)) zu_ptbl_rm(&st->snap_objs, s);
    }
    zv_obj_reset(s);
    zu_vls_trunc(&s->name, 0);
    s->aux = nullptr;
    if (s->owner_table) zu_ptbl_rm(s->owner_table, s);
    // The list is remembered and the field cleared before linking, so putting an idle object again
    // does not append it a second time. Without a list the object is left unlinked.
    zv_scene_obj *head = s->free_scene_obj;
    s->free_scene_obj = nullptr;
    s->owner_table = nullptr;
    if (head) zu_list_append(&head->l, &s->l);
}

void zv_obj_stale(zv_scene_obj *s) {
    if (!s) return;
    s->stale = 1;
    if (table_ready(&s->children)) {
        // A null child needs no test here, since the call returns at once for it.
        for (int64_t i = 0; i < s->children.count; i++)
            zv_obj_stale((zv_scene_obj *)s->children.buffer[i]);
    }
    if (s->per_view) {
        for (size_t i = 0; i < s->per_view->count; i++) zv_obj_stale(s->per_view->vals[i]);
    }
}

int zv_obj_settings_sync(zv_obj_settings *dst, const zv_obj_settings *src) {
    if (!dst || !src) return 0;
    int changed = 0;
    if (dst->line_width != src->line_width) {
        dst->line_width = src->line_width;
        changed = 1;
    }
    // Written as a negated "less than" so that a NaN difference counts as a change. Differences
    // below SMALL_FASTF are ignored and the old value stays.
    if (!(fabs(dst->arrow_tip_length - src->arrow_tip_length) < SMALL_FASTF)) {
        dst->arrow_tip_length = src->arrow_tip_length;
        changed = 1;
    }
    if (!(fabs(dst->arrow_tip_width - src->arrow_tip_width) < SMALL_FASTF)) {
        dst->arrow_tip_width = src->arrow_tip_width;
        changed = 1;
    }
    if (!(fabs(dst->transparency - src->transparency) < SMALL_FASTF)) {
        dst->transparency = src->transparency;
        changed = 1;
    }
    if (dst->draw_mode != src->draw_mode) {
        dst->draw_mode = src->draw_mode;
        changed = 1;
    }
    if (dst->color_override != src->color_override) {
        dst->color_override = src->color_override;
        changed = 1;
    }
    if (memcmp(dst->color, src->color, sizeof(dst->color)) != 0) {
        memcpy(dst->color, src->color, sizeof(dst->color));
        changed = 1;
    }
    if (dst->no_subtract != src->no_subtract) {
        dst->no_subtract = src->no_subtract;
        changed = 1;
    }
    if (dst->no_dash != src->no_dash) {
        dst->no_dash = src->no_dash;
        changed = 1;
    }
    if (dst->mixed_modes != src->mixed_modes) {
        dst->mixed_modes = src->mixed_modes;
        changed = 1;
    }
    return changed;
}

// The result reports a change of settings alone; a new centre, matrix or colour is copied without
// affecting it. Name, chain, children and callbacks are not copied.
int zv_obj_sync(zv_scene_obj *dst, const zv_scene_obj *src) {
    if (!dst || !src) return 0;
    int ret = zv_obj_settings_sync(dst->settings, src->settings);
    VMOVE(dst->center, src->center);
    memcpy(dst->color, src->color, sizeof(dst->color));
    VMOVE(dst->bmin, src->bmin);
    VMOVE(dst->bmax, src->bmax);
    MAT_COPY(dst->matrix, src->matrix);
    dst->size = src->size;
    dst->line_style = src->line_style;
    dst->arrow = src->arrow;
    dst->draw_flags = src->draw_flags;
    dst->draw_params = src->draw_params;
    return ret;
}

zv_scene_obj *zv_obj_for_view(zv_scene_obj *s, zview *v) {
    if (!s || !v || !s->per_view) return nullptr;
    ssize_t i = map_find(s->per_view, v);
    return i < 0 ? nullptr : s->per_view->vals[i];
}

int zv_obj_have_vo(zv_scene_obj *s, zview *v) {
    return zv_obj_for_view(s, v) ? 1 : 0;
}

// Returns the existing copy or makes one, so repeated calls for the same view give the same
// object. Making one needs a view with a set, whose free list supplies the record; the copy starts
// without a chain or children.
zv_scene_obj *zv_obj_get_vo(zv_scene_obj *s, zview *v) {
    if (!s || !v || !s->per_view) return nullptr;
    zv_scene_obj *vo = zv_obj_for_view(s, v);
    if (vo) return vo;
    if (!v->gv_set || !v->gv_set->i || !v->gv_set->i->free_scene_obj) return nullptr;

    // Copies come from, and go back to, the free list of the view's set.
    zv_scene_obj *head = v->gv_set->i->free_scene_obj;
    bool fresh = false;
    vo = take_from_free_list(head, false, &fresh);
    vo->type_flags = 0;
    reset_taken(vo, fresh);
    zv_obj_settings_sync(vo->settings, s->settings);
    VMOVE(vo->center, s->center);
    memcpy(vo->color, s->color, sizeof(vo->color));
    VMOVE(vo->bmin, s->bmin);
    VMOVE(vo->bmax, s->bmax);
    MAT_COPY(vo->matrix, s->matrix);
    vo->size = s->size;
    vo->line_style = s->line_style;
    vo->arrow = s->arrow;
    vo->draw_flags = s->draw_flags;
    vo->draw_params = s->draw_params;
    vo->user_data = s->user_data;
    vo->dp = s->dp;
    zu_vls_sprintf(&vo->name, "%s", zu_vls_cstr(&s->name));
    vo->view = v;
    // Chunks released by the copy go to the view's own list, although the record itself returns to
    // the set's.
    vo->vlfree = &v->gv_objs.vlfree;
    vo->free_scene_obj = head;
    map_insert(s->per_view, v, vo);
    // From here on copy and source share one settings record, so a change made through either
    // shows in both. The source has to outlive the copy, which holds because resetting the source
    // releases its copies first.
    vo->settings = s->settings;
    return vo;
}

int zv_clear_view_obj(zv_scene_obj *s, zview *v) {
    if (!s || !s->per_view) return 0;
    zv_obj_view_map *m = s->per_view;
    if (!v) {
        // A null view means every copy. The result is then 0 even when copies were released.
        while (m->count) {
            zv_scene_obj *vo = m->vals[m->count - 1];
            m->count--;
            if (vo) zv_obj_put(vo);
        }
        return 0;
    }
    ssize_t i = map_find(m, v);
    if (i < 0) return 0;
    zv_scene_obj *vo = m->vals[i];
    // The entry is removed first, so the map does not list the copy while it is being released.
    map_erase_at(m, (size_t)i);
    if (vo) zv_obj_put(vo);
    return 1;
}

size_t zv_clear(zview *v, int flags) {
    if (!v) return 0;
    int kinds = flags & (ZV_DB_OBJS | ZV_VIEW_OBJS);
    if (!kinds) kinds = ZV_DB_OBJS | ZV_VIEW_OBJS;
    zu_ptbl *sdb = set_table(v, 0);
    zu_ptbl *sview = set_table(v, 1);
    zu_ptbl *ldb = v->gv_objs.db_objs;
    zu_ptbl *lview = v->gv_objs.view_objs;
    // With flags 0, both shared and local tables are cleared. With ZV_DB_OBJS alone, a view in a
    // set clears the shared database table and leaves its local one, unless it is independent.
    // Adding ZV_LOCAL_OBJS limits the work to the view's own tables.
    bool shared = !(flags & ZV_LOCAL_OBJS) && sdb;
    bool local = flags == 0 || (flags & ZV_LOCAL_OBJS) || v->gv_independent;

    if (kinds & ZV_DB_OBJS) {
        if (shared) clear_table(sdb, true);
        if (local) clear_table(ldb, true);
    }
    if (kinds & ZV_VIEW_OBJS) {
        if (shared) clear_table(sview, false);
        if (local) clear_table(lview, false);
    }

    // Counts what remains in all the tables the view can reach, including kinds that were not to
    // be cleared, so a result above 0 does not by itself mean failure.
    size_t left = table_count(sdb) + table_count(sview);
    if (ldb != sdb) left += table_count(ldb);
    if (lview != sview) left += table_count(lview);
    return left;
}

zv_scene_obj *zv_find_obj(zview *v, const char *pattern) {
    if (!v || !pattern) return nullptr;
    zv_scene_obj *s = nullptr;
    // Shared objects are searched before local ones, and database objects before view objects, so
    // a shared object hides a local one that also matches.
    if (!v->gv_independent && v->gv_set && v->gv_set->i) {
        if ((s = match_in_table(set_table(v, 0), pattern))) return s;
        if ((s = match_in_table(set_table(v, 1), pattern))) return s;
    }
    if ((s = match_in_table(v->gv_objs.db_objs, pattern))) return s;
    return match_in_table(v->gv_objs.view_objs, pattern);
}

// Looks at direct children and does not descend further.
zv_scene_obj *zv_find_child(zv_scene_obj *s, const char *pattern) {
    if (!s || !pattern) return nullptr;
    return match_in_table(&s->children, pattern);
}

void zv_uniq_obj_name(zu_vls *out, const char *seed, zview *v) {
    if (!out || !v) return;
    zu_vls cand = ZU_VLS_EMPTY;
    if (seed)
        zu_vls_strcpy(&cand, seed);
    else
        zu_vls_sprintf(&cand, "%s:obj_0", zu_vls_cstr(&v->gv_name));
    for (;;) {
        // Fetched anew in each round because changing the candidate can move its buffer.
        const char *c = zu_vls_cstr(&cand);
        bool taken = name_in_table(set_table(v, 0), c) || name_in_table(set_table(v, 1), c) ||
                     name_in_table(v->gv_objs.db_objs, c) || name_in_table(v->gv_objs.view_objs, c);
        if (!taken) break;
        // The pattern picks the last run of digits with the separators around it: in "part_7b"
        // that is "_7".
        if (zu_vls_incr(&cand, "([-_:]*[0-9]+[-_:]*)[^0-9]*$", nullptr, nullptr, nullptr) < 0)
            break;
    }
    zu_vls_sprintf(out, "%s", zu_vls_cstr(&cand));
    zu_vls_free(&cand);
}

int zv_scene_obj_bound(zv_scene_obj *s, zview *v) {
    if (!s) return 0;
    // When no bounds are found the function returns 0 and leaves this inside-out box in the
    // object, so callers must check the result before using it.
    VSETALL(s->bmin, INFINITY);
    VSETALL(s->bmax, -INFINITY);
    zv_scene_obj *r = zv_obj_for_view(s, v);
    if (!r) r = s;

    if (!bound_one(r)) {
        // Falls back on the first per-view copy that has bounds, which serves objects whose
        // geometry lives in their copies alone.
        zv_scene_obj *found = nullptr;
        if (r->per_view) {
            for (size_t i = 0; i < r->per_view->count && !found; i++) {
                zv_scene_obj *vo = r->per_view->vals[i];
                if (vo && bound_one(vo)) found = vo;
            }
        }
        if (!found) return 0;
        VMOVE(r->bmin, found->bmin);
        VMOVE(r->bmax, found->bmax);
    }

    // Centre is the midpoint and size the longest edge: a box from (0,0,0) to (4,2,1) gives centre
    // (2,1,0.5) and size 4.
    VADD2(r->center, r->bmin, r->bmax);
    VSCALE(r->center, r->center, 0.5);
    vect_t ext;
    VSUB2(ext, r->bmax, r->bmin);
    r->size = ext[0];
    if (ext[1] > r->size) r->size = ext[1];
    if (ext[2] > r->size) r->size = ext[2];
    if (r != s) {
        // The result was worked out on the view's copy, so it is passed back to the source object
        // as well.
        VMOVE(s->center, r->center);
        VMOVE(s->bmin, r->bmin);
        VMOVE(s->bmax, r->bmax);
        s->size = r->size;
    }
    return 1;
}

// Finds the smallest view-space z over the object's own points when mode is 0 or less, and the
// largest otherwise. Children are not visited. An object without points gives 0.0, the same as one
// whose extreme lies at 0.
fastf_t zv_vZ_calc(zv_scene_obj *s, zview *v, int mode) {
    if (!s || !v || !s->vlist.forw || ZU_LIST_IS_EMPTY(&s->vlist)) return 0.0;
    bool have = false;
    fastf_t best = 0.0;
    const zu_list *hd = &s->vlist;
    for (const zu_list *e = hd->forw; e && e != hd; e = e->forw) {
        const zv_vlist *c = (const zv_vlist *)e;
        for (size_t i = 0; i < c->nused; i++) {
            point_t vp;
            MAT4X3PNT(vp, v->gv_model2view, c->pt[i]);
            if (!have || (mode <= 0 ? vp[2] < best : vp[2] > best)) best = vp[2];
            have = true;
        }
    }
    return have ? best : 0.0;
}

// Visits all children and copies even after a change has been found, so the whole tree ends up in
// the same state. The result is 1 if any of them differed.
int zv_illum_obj(zv_scene_obj *s, char state) {
    if (!s) return 0;
    int changed = 0;
    if (table_ready(&s->children)) {
        for (int64_t i = 0; i < s->children.count; i++)
            if (zv_illum_obj((zv_scene_obj *)s->children.buffer[i], state)) changed = 1;
    }
    if (s->illum != (unsigned char)state) {
        s->illum = (unsigned char)state;
        changed = 1;
    }
    if (s->per_view) {
        for (size_t i = 0; i < s->per_view->count; i++)
            if (zv_illum_obj(s->per_view->vals[i], state)) changed = 1;
    }
    return changed;
}

void zv_vlblock_to_objs(zu_ptbl *objs, const char *root, zv_vlblock *b, zview *v,
                        zv_scene_obj *free_scene_obj, zu_list *vlfree) {
    if (!objs || !b || !free_scene_obj) return;
    ZU_CK_MAGIC(b, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    ZU_ASSERT(free_scene_obj->l.forw != NULL);
    if (!root) root = "";
    // Without a list of its own, released chunks go where the block takes them from.
    if (!vlfree) vlfree = b->free_vlist_hd;
    zu_vls nm = ZU_VLS_EMPTY;

    // Objects made from an earlier block with these names go back first
    for (size_t i = 0; i < b->nused; i++) {
        // Names use the position in the block, and empty chains are skipped. With chains 0 and 2
        // filled, the names end in obj0 and obj2.
        if (ZU_LIST_IS_EMPTY(&b->head[i])) continue;
        zu_vls_sprintf(&nm, "%sobj%zd", root, (ssize_t)i);
        int64_t j = 0;
        // The index stays put after a removal, because the following entry has moved into the
        // freed slot.
        while (table_ready(objs) && j < objs->count) {
            zv_scene_obj *o = (zv_scene_obj *)objs->buffer[j];
            if (!o || strcmp(zu_vls_cstr(&o->name), zu_vls_cstr(&nm)) != 0) {
                j++;
                continue;
            }
            zu_ptbl_rm(objs, o);
            move_chunks(vlfree, &o->vlist);
            // An idle object carries no list or owner; both are set when it is taken again.
            o->free_scene_obj = nullptr;
            o->owner_table = nullptr;
            zu_list_append(&free_scene_obj->l, &o->l);
        }
    }

    for (size_t i = 0; i < b->nused; i++) {
        if (ZU_LIST_IS_EMPTY(&b->head[i])) continue;
        zv_scene_obj *o = take_from_free_list(free_scene_obj);
        if (!vls_ready(&o->name)) zu_vls_init(&o->name);
        o->aux = nullptr;
        if (o->vlist.forw && !ZU_LIST_IS_EMPTY(&o->vlist)) move_chunks(vlfree, &o->vlist);
        ZU_LIST_INIT(&o->vlist);
        o->type_flags = ZV_VIEW_OBJS;
        o->view = v;
        // Released later, the object returns to the list it came from.
        o->free_scene_obj = free_scene_obj;
        o->vlfree = vlfree;
        zu_vls_sprintf(&o->name, "%sobj%zd", root, (ssize_t)i);
        color_from_key(o->color, b->rgb[i]);
        // The chunks are moved, not copied, which leaves the block's chain empty. Counting has to
        // follow the move.
        move_chunks(&o->vlist, &b->head[i]);
        o->vlist_len = zv_vlist_cmd_cnt(&o->vlist);
        zu_ptbl_ins(objs, o);
    }
    zu_vls_free(&nm);
}

zv_scene_obj *zv_vlblock_obj(zv_vlblock *b, zview *v, const char *name) {
    if (!b || !v) return nullptr;
    ZU_CK_MAGIC(b, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    if (!name) name = "";
    zv_scene_obj *s = zv_find_obj(v, name);
    if (s) {
        // The reset sends the earlier children back to the free list but keeps the object in its
        // table, so rebuilding under the same name replaces the old geometry.
        zv_obj_reset(s);
    } else {
        s = zv_obj_create(v, v->gv_independent ? (ZV_VIEW_OBJS | ZV_LOCAL_OBJS) : ZV_VIEW_OBJS);
        if (!s) return nullptr;
        if (s->owner_table) zu_ptbl_ins(s->owner_table, s);
    }
    // The object keeps its view and is found again by its name.
    s->view = v;
    zu_vls_sprintf(&s->name, "%s", name);

    for (size_t i = 0; i < b->nused; i++) {
        if (ZU_LIST_IS_EMPTY(&b->head[i])) continue;
        zv_scene_obj *c = zv_obj_get_child(s);
        // Chains not reached yet stay in the block.
        if (!c) break;
        move_chunks(&c->vlist, &b->head[i]);
        c->vlist_len = zv_vlist_cmd_cnt(&c->vlist);
        color_from_key(c->color, b->rgb[i]);
        // Replaces the name given by zv_obj_get_child with one built from the colour, such as
        // "grid_255_255_0". The colour must be set first.
        zu_vls_sprintf(&c->name, "%s_%d_%d_%d", name, c->color[0], c->color[1], c->color[2]);
    }
    return s;
}

}  // extern "C"
