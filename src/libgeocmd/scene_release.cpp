/*
 * Scene objects handed to release_scene_obj while a ReleaseBatch lives on the thread are queued;
 * the outermost batch then strips them from their owner tables and releases each distinct one
 * once. Nested batches add to the same queue. With no batch alive, an object is released at once.
 */
#include "ged_release_private.h"

#include <unordered_set>

#include <zu/ptbl.h>
#include <zv/scene_obj.h>

namespace {

thread_local std::vector<zv_scene_obj *> *held = nullptr;

}  // namespace

void detach_from_tables(const std::vector<zv_scene_obj *> &objs) {
    std::unordered_set<zv_scene_obj *> gone(objs.begin(), objs.end());
    std::unordered_set<zu_ptbl *> seen;
    for (zv_scene_obj *o : objs) {
        zu_ptbl *t = o ? o->owner_table : nullptr;
        if (!t || !seen.insert(t).second) continue;
        int64_t kept = 0;
        for (int64_t i = 0; i < t->count; i++) {
            auto *e = static_cast<zv_scene_obj *>(t->buffer[i]);
            if (e && e->owner_table == t && gone.count(e)) continue;
            t->buffer[kept++] = e;
        }
        t->count = kept;
    }
    for (zv_scene_obj *o : objs)
        if (o && o->owner_table && seen.count(o->owner_table)) o->owner_table = nullptr;
}

ReleaseBatch::ReleaseBatch() : outermost(held == nullptr) {
    if (outermost) held = new std::vector<zv_scene_obj *>;
}

ReleaseBatch::~ReleaseBatch() {
    if (!outermost) return;
    std::vector<zv_scene_obj *> *objs = held;
    // Cleared before the releases, so a release_scene_obj call made while zv_obj_put runs acts at
    // once instead of growing the vector being walked.
    held = nullptr;
    detach_from_tables(*objs);
    std::unordered_set<zv_scene_obj *> done;
    for (zv_scene_obj *o : *objs)
        if (done.insert(o).second) zv_obj_put(o);
    delete objs;
}

void release_scene_obj(zv_scene_obj *o) {
    if (!o) return;
    if (held)
        held->push_back(o);
    else
        zv_obj_put(o);
}
