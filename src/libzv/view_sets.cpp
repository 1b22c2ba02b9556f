// View sets: member views, shared object tables and the shared free lists.

#include <string.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zv/view_set.h>

#include "scene_obj_private.h"

extern "C" {

// Overwrites s->i, so it must not hold internals that still need freeing.
void zv_set_init(zview_set *s) {
    if (!s) return;
    zview_set_internal *i =
        (zview_set_internal *)zu_calloc(1, sizeof(zview_set_internal), "zview_set_internal");
    s->i = i;
    // The member table starts without storage; the first insertion allocates it.
    i->views.l.magic = ZU_PTBL_MAGIC;
    // The zeroed allocation left the count at 0, so lookups find no members until then.
    i->views.l.forw = i->views.l.back = &i->views.l;
    zu_ptbl_init(&i->shared_db_objs, 8, "db_objs init");
    zu_ptbl_init(&i->shared_view_objs, 8, "view_objs init");
    ZU_LIST_INIT(&i->vlfree);
    i->free_scene_obj = zv_obj_free_list_head_new();
}

// Frees the member table but not the views in it. Clearing s->i at the end makes a second call
// return at once.
void zv_set_free(zview_set *s) {
    if (!s || !s->i) return;
    zview_set_internal *i = s->i;
    zu_ptbl_free(&i->views);
    zu_ptbl_free(&i->shared_db_objs);
    zu_ptbl_free(&i->shared_view_objs);
    zv_obj_free_list_release(&i->free_scene_obj);
    *(uint32_t *)i = 0;
    zu_free(i, "zview_set_internal");
    s->i = nullptr;
}

void zv_set_add_view(zview_set *s, zview *v) {
    if (!s || !v || !s->i) return;
    // Adding a member again leaves a single entry.
    zu_ptbl_ins_unique(&s->i->views, v);
    v->gv_set = s;
    v->gv_independent = 0;
}

void zv_set_rm_view(zview_set *s, zview *v) {
    if (!s || !s->i) return;
    if (!v) {
        zu_ptbl_reset(&s->i->views);
        return;
    }
    zu_ptbl_rm(&s->i->views, v);
    v->gv_set = nullptr;
    v->gv_independent = 1;
}

// Returns the live table, not a copy: it belongs to the set and goes away in zv_set_free.
zu_ptbl *zv_set_views(zview_set *s) {
    if (!s || !s->i) return nullptr;
    return &s->i->views;
}

// The first match in table order wins, so a later view of the same name is not found.
zview *zv_set_find_view(zview_set *s, const char *name) {
    if (!s || !s->i || !name) return nullptr;
    zu_ptbl *t = &s->i->views;
    for (int64_t k = 0; k < t->count; k++) {
        zview *v = (zview *)t->buffer[k];
        if (v && strcmp(zu_vls_cstr(&v->gv_name), name) == 0) return v;
    }
    return nullptr;
}

// The set keeps ownership of the list and releases it in zv_set_free.
zv_scene_obj *zv_set_fsos(zview_set *s) {
    if (!s || !s->i) return nullptr;
    return s->i->free_scene_obj;
}

}  // extern "C"
