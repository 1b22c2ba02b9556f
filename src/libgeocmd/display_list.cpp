// The display list: entries per drawn path, erasing with the regrouping of what stays,
// recolouring, display-only objects and whole-list queries.

#include <geocmd/display_list.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <unordered_set>

#include "ged_draw_cmds_private.h"
#include "ged_private.h"
#include "ged_release_private.h"
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/plot.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

namespace {

// Keeps what is drawn as a two-level list: entries named by a database path, and in them scene
// objects that carry their own full path in a ged_zv_data record. dl_addToDisplay finds or makes
// the entry for a path, and the erasing functions compare paths to choose what goes. When an entry
// loses only some objects, it can be unlinked and the rest regrouped under longer paths. Released
// objects return their vector lists to the global free list, and their path record goes through
// the free callback. Display-only objects are marked by a directory entry with a phony address.
constexpr uint32_t kDisplayListMagic = 0x646c6973u;  // "dlis"
constexpr const char *kEntryLabel = "display_list";
constexpr const char *kDataLabel = "ged_zv_data";

// Null for an object without path data; the callers test for this and mostly pass over such
// objects.
ged_zv_data *zv_data(struct zv_scene_obj *s) { return static_cast<ged_zv_data *>(s->user_data); }

// Null as soon as one link of the chain is missing, so callers need only this one test before
// walking the list.
struct zu_list *display_head(struct ged *gedp) {
    if (!gedp || !gedp->i || !gedp->i->ged_gdp) return nullptr;
    return gedp->i->ged_gdp->gd_headDisplay;
}

// A record made for a path holds the path's three arrays in its own block, right after it.
struct directory **names_in_block(ged_zv_data *d) {
    // The pointer array comes first because pointers need at least the alignment of the int arrays
    // behind it.
    return reinterpret_cast<struct directory **>(d + 1);
}

// Tells the two layouts apart by address alone. An in-block path must not be grown or freed by the
// path functions, since its arrays are not allocations of their own; call drop_path first.
bool path_in_block(ged_zv_data *d) {
    return d->path.fp_capacity && d->path.fp_names == names_in_block(d);
}

// Lets go of the record's path, whether its arrays are in the record's block or on their own.
void drop_path(ged_zv_data *d) {
    // In-block arrays disappear with the record, so only the fields are reset; freeing them would
    // pass a pointer from the middle of a block to the allocator.
    if (path_in_block(d))
        db_full_path_init(&d->path);
    else
        db_free_full_path(&d->path);
}

// The path data goes with the object: the reset of a released object frees it.
void free_zv_data(struct zv_scene_obj *s) {
    ged_zv_data *d = zv_data(s);
    if (!d) return;
    // The kept form and the path are released while the record that points to them still exists.
    _ged_dl_release_kept_form(d);
    drop_path(d);
    zu_free(d, kDataLabel);
    // Clearing the pointer makes a second call for the same object do nothing.
    s->user_data = nullptr;
}

// A display-list object's vector lists go back to the global free list and the object to the
// view set's free objects (leaving the view's object table).
void release_obj(struct ged *gedp, struct zv_scene_obj *s, bool notify) {
    // The notice must come first, as it needs the display list number that the object still holds.
    if (notify) ged_destroy_vlist_cb(gedp, (unsigned int)s->dlist, 1);
    zu_list_dequeue(&s->l);
    // Chunks are moved, not freed, so later drawing can reuse them. The object then reaches
    // zv_obj_put with an empty vector list.
    while (!ZU_LIST_IS_EMPTY(&s->vlist)) {
        struct zu_list *chunk = s->vlist.forw;
        zu_list_dequeue(chunk);
        zu_list_insert(&rt_vlfree, chunk);
    }
    s->vlist_len = 0;
    struct zv_scene_obj *fsos = zv_set_fsos(&gedp->ged_views);
    // Read before zv_obj_put, which resets the object. An object without a free list of its own is
    // linked into the view set's list by hand below.
    const bool has_free_list = s->free_scene_obj != nullptr;
    zv_obj_put(s);
    if (!has_free_list && fsos) zu_list_insert(&fsos->l, &s->l);
}

// The entry must already be out of the list and hold no objects, for neither is looked at here.
void free_entry(struct display_list *gdlp) {
    zu_vls_free(&gdlp->dl_pathname);
    zu_free(gdlp, kEntryLabel);
}

// Null when the object has no path data or an empty path.
struct directory *first_element(struct zv_scene_obj *s) {
    ged_zv_data *d = zv_data(s);
    if (!d || d->path.fp_len < 1) return nullptr;
    return d->path.fp_names[0];
}

// Erases an entry with all its objects; the display-only objects' directory entries go too.
void erase_whole(struct ged *gedp, struct display_list *gdlp) {
    struct zv_scene_obj *s;
    // The notices go out for the whole entry before anything is released, so the releases below
    // are told not to send them again.
    ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj)
        ged_destroy_vlist_cb(gedp, (unsigned int)s->dlist, 1);
    // Several objects may share one display-only top element; the set lets its directory entry be
    // deleted once.
    std::unordered_set<struct directory *> deleted;
    while (!ZU_LIST_IS_EMPTY(&gdlp->dl_head_scene_obj)) {
        s = reinterpret_cast<struct zv_scene_obj *>(gdlp->dl_head_scene_obj.forw);
        struct directory *top = first_element(s);
        if (top && top->d_addr == RT_DIR_PHONY_ADDR && gedp->dbip && deleted.insert(top).second)
            db_dirdelete(gedp->dbip, top);
        release_obj(gedp, s, false);
    }
    zu_list_dequeue(&gdlp->l);
    free_entry(gdlp);
}

// Moves an object to the entry of its path cut to n elements; false when no entry can be
// found or made for that path.
bool move_to_prefix(struct ged *gedp, struct zv_scene_obj *s, size_t n) {
    ged_zv_data *d = zv_data(s);
    if (!d) return false;
    struct db_full_path cut;
    db_full_path_init(&cut);
    // The cut is made on a copy, so the object keeps its full path: with n at 2, an object at
    // /a/b/c goes to the entry for /a/b and still knows c.
    db_dup_full_path(&cut, &d->path);
    if (cut.fp_len > n) cut.fp_len = n;
    char *text = db_path_to_string(&cut);
    db_free_full_path(&cut);
    if (!text) return false;
    // This may return an existing entry for a shorter path that covers the cut one, so the
    // destination need not bear exactly this name.
    struct display_list *dest = dl_addToDisplay(display_head(gedp), gedp->dbip, text);
    zu_free(text, "db_path_to_string");
    if (!dest) return false;
    // The object leaves its old entry only once the destination is known; on failure it stays
    // where it was.
    zu_list_dequeue(&s->l);
    zu_list_insert(&dest->dl_head_scene_obj, &s->l);
    // The back pointer has to follow the move, or it would refer to an entry that the split is
    // about to free.
    d->gdlp = dest;
    return true;
}

// True as well when the two paths are equal. Objects without path data do not match.
bool obj_path_starts_with(struct zv_scene_obj *s, const struct db_full_path *p) {
    ged_zv_data *d = zv_data(s);
    return d && db_full_path_match_top(p, &d->path);
}

// Regroups the objects of an entry (no longer in the list) that lost some of its objects
// under path p: 0 when nothing was left to regroup, else 1.
int split_entry(struct ged *gedp, struct display_list *gdlp, struct db_full_path *p) {
    if (ZU_LIST_IS_EMPTY(&gdlp->dl_head_scene_obj)) return 0;
    // The new entries are one element longer than p. If /a/b/c was erased from entry /a, p is
    // /a/b: the first round moves objects below /a/b to entries such as /a/b/x, and the next
    // round, with p at /a, moves the others to entries such as /a/y.
    const size_t n = p->fp_len + 1;
    if (n <= 2) {
        // Last round: each object is either moved or released, so the list shrinks with every pass
        // and the loop ends.
        while (!ZU_LIST_IS_EMPTY(&gdlp->dl_head_scene_obj)) {
            auto *s = reinterpret_cast<struct zv_scene_obj *>(gdlp->dl_head_scene_obj.forw);
            // An object that cannot be placed (no path data, or no entry for its path) goes
            // with the entry
            if (!move_to_prefix(gedp, s, n)) release_obj(gedp, s, true);
        }
        return 1;
    }
    struct zu_list *l = gdlp->dl_head_scene_obj.forw;
    while (l != &gdlp->dl_head_scene_obj) {
        struct zu_list *next = l->forw;
        auto *s = reinterpret_cast<struct zv_scene_obj *>(l);
        // A failed move is ignored here, because the object is tried again with a shorter path in
        // the next round.
        if (obj_path_starts_with(s, p)) move_to_prefix(gedp, s, n);
        l = next;
    }
    const size_t saved = p->fp_len;
    // The caller's path is shortened in place for the recursion and its length restored
    // afterwards, so the caller sees it unchanged.
    p->fp_len--;
    split_entry(gedp, gdlp, p);
    p->fp_len = saved;
    return 1;
}

void unlink_split_free(struct ged *gedp, struct display_list *gdlp, struct db_full_path *p,
                       int *result) {
    // The entry must leave the list before the split. Its path covers those of its objects, so
    // dl_addToDisplay would otherwise find this same entry and put them back into it.
    zu_list_dequeue(&gdlp->l);
    const int r = split_entry(gedp, gdlp, p);
    if (result) *result = r;
    // Whatever the split could not place (objects without path data) goes with the entry
    while (!ZU_LIST_IS_EMPTY(&gdlp->dl_head_scene_obj))
        release_obj(gedp, reinterpret_cast<struct zv_scene_obj *>(gdlp->dl_head_scene_obj.forw),
                    true);
    free_entry(gdlp);
}

}  // namespace

extern "C" {

// Returns the entry for a path, making one if none covers it. The list owns the result. An entry
// for a covers a request for a/b, but one for a/b does not cover a request for a.
struct display_list *dl_addToDisplay(struct zu_list *hdlp, struct db_i *dbip, const char *name) {
    if (!hdlp || !dbip || !name) return nullptr;
    const char *leaf = strrchr(name, '/');
    leaf = leaf ? leaf + 1 : name;
    // Only the last element is looked up here, c for a/b/c; if the database does not know it, no
    // entry is made.
    struct directory *dp = db_lookup(dbip, leaf, 1);
    if (!dp) return nullptr;

    struct db_full_path path;
    db_full_path_init(&path);
    // A failed parse is not an error: such a name can still match an entry by its exact text.
    const bool parsed = db_string_to_path(&path, dbip, name) == 0;

    struct display_list *found = nullptr;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, hdlp) {
        if (strcmp(zu_vls_cstr(&gdlp->dl_pathname), name) == 0) {
            found = gdlp;
            break;
        }
        if (!parsed) continue;
        struct db_full_path dlpath;
        db_full_path_init(&dlpath);
        const bool dl_parsed =
            db_string_to_path(&dlpath, dbip, zu_vls_cstr(&gdlp->dl_pathname)) == 0;
        const bool top = dl_parsed && db_full_path_match_top(&dlpath, &path);
        db_free_full_path(&dlpath);
        if (top) {
            found = gdlp;
            break;
        }
    }
    db_free_full_path(&path);
    if (found) return found;

    // Zeroed memory also leaves dl_work_flag at 0, which tells _dl_eraseAllPathsFromDisplay that a
    // regrouped entry has not been visited.
    auto *n = static_cast<struct display_list *>(zu_calloc(1, sizeof(display_list), kEntryLabel));
    n->l.magic = kDisplayListMagic;
    n->dl_leaf = dp;
    zu_vls_init(&n->dl_pathname);
    zu_vls_strcpy(&n->dl_pathname, name);
    ZU_LIST_INIT(&n->dl_head_scene_obj);
    // Inserting before the head puts the entry at the end of the list, which the walk in
    // dl_erasePathFromDisplay counts on.
    zu_list_insert(hdlp, &n->l);
    return n;
}

// An entry with exactly this name is erased whole and ends the search. Otherwise the objects at or
// below the path are taken out of the entries, and with allow_split the remaining objects of an
// affected entry are regrouped.
void dl_erasePathFromDisplay(struct ged *gedp, const char *path, int allow_split) {
    struct zu_list *hdlp = display_head(gedp);
    if (!hdlp || !path || ZU_LIST_IS_EMPTY(hdlp)) return;

    struct db_full_path subpath;
    db_full_path_init(&subpath);
    const bool parsed = gedp->dbip && db_string_to_path(&subpath, gedp->dbip, path) == 0;

    // Entries that a split appends after the current last one are not visited.
    struct zu_list *last = hdlp->back;
    struct zu_list *l = hdlp->forw;
    while (l != hdlp) {
        struct zu_list *next = l->forw;
        // Noted now because the entry may be freed below, after which its address should not be
        // used for the test.
        const bool was_last = l == last;
        auto *gdlp = reinterpret_cast<struct display_list *>(l);

        if (strcmp(zu_vls_cstr(&gdlp->dl_pathname), path) == 0) {
            erase_whole(gedp, gdlp);
            break;
        }
        if (parsed) {
            int released = 0;
            struct zu_list *o = gdlp->dl_head_scene_obj.forw;
            while (o != &gdlp->dl_head_scene_obj) {
                struct zu_list *onext = o->forw;
                auto *s = reinterpret_cast<struct zv_scene_obj *>(o);
                if (obj_path_starts_with(s, &subpath)) {
                    release_obj(gedp, s, true);
                    ++released;
                }
                o = onext;
            }
            // An entry left without objects is removed even when splitting is off.
            if (ZU_LIST_IS_EMPTY(&gdlp->dl_head_scene_obj)) {
                zu_list_dequeue(&gdlp->l);
                free_entry(gdlp);
            } else if (allow_split && released) {
                struct db_full_path shorter;
                db_full_path_init(&shorter);
                db_dup_full_path(&shorter, &subpath);
                // The split works from the parent of the erased path. Erasing a/b from entry a
                // gives a, so an object at a/c/d ends up in the entry a/c.
                if (shorter.fp_len) shorter.fp_len--;
                unlink_split_free(gedp, gdlp, &shorter, nullptr);
                db_free_full_path(&shorter);
            }
        }
        if (was_last) break;
        l = next;
    }
    db_free_full_path(&subpath);
}

// Erases by element name: an entry goes whole if its own path contains the name, while other
// entries lose just the objects whose paths contain it. With skip_first the first element does not
// count as a match.
void _dl_eraseAllNamesFromDisplay(struct ged *gedp, const char *name, int skip_first) {
    struct zu_list *hdlp = display_head(gedp);
    if (!hdlp || !name) return;

    struct db_full_path subpath;
    db_full_path_init(&subpath);
    const bool parsed = gedp->dbip && db_string_to_path(&subpath, gedp->dbip, name) == 0;

    struct zu_list *l = hdlp->forw;
    while (l != hdlp) {
        struct zu_list *next = l->forw;
        auto *gdlp = reinterpret_cast<struct display_list *>(l);

        // Does any name of the entry's path (but the first, with skip_first) match?
        bool named = false;
        std::string piece;
        bool first = true;
        const char *p = zu_vls_cstr(&gdlp->dl_pathname);
        for (;; ++p) {
            // Whole elements are compared, so b does not match ab. The end of the string closes
            // the last element, and a leading slash yields an empty piece that does not count as
            // the first.
            if (*p == '/' || *p == '\0') {
                if (!piece.empty()) {
                    if (!(skip_first && first) && piece == name) named = true;
                    first = false;
                }
                piece.clear();
                if (!*p || named) break;
                continue;
            }
            piece += *p;
        }

        if (named) {
            erase_whole(gedp, gdlp);
        } else if (parsed) {
            // The name may lie below the entry's own path: erasing b also has to find the object
            // a/b/c in the entry a.
            struct zu_list *o = gdlp->dl_head_scene_obj.forw;
            while (o != &gdlp->dl_head_scene_obj) {
                struct zu_list *onext = o->forw;
                auto *s = reinterpret_cast<struct zv_scene_obj *>(o);
                ged_zv_data *d = zv_data(s);
                if (d && db_full_path_subset(&d->path, &subpath, skip_first))
                    release_obj(gedp, s, true);
                o = onext;
            }
        }
        l = next;
    }
    db_free_full_path(&subpath);
}

// Erases wherever the given path occurs as a run of elements within a longer one, not just at its
// start. A path that the database cannot resolve erases nothing.
void _dl_eraseAllPathsFromDisplay(struct ged *gedp, const char *path, int skip_first) {
    struct zu_list *hdlp = display_head(gedp);
    if (!hdlp || !path || !gedp->dbip) return;

    struct db_full_path subpath;
    db_full_path_init(&subpath);
    if (db_string_to_path(&subpath, gedp->dbip, path) != 0) {
        db_free_full_path(&subpath);
        return;
    }

    struct display_list *gdlp;
    // The flags still hold the marks of an earlier call, so they are cleared before the walk.
    ZU_LIST_FOR(gdlp, display_list, hdlp) gdlp->dl_work_flag = 0;

    struct zu_list *l = hdlp->forw;
    while (l != hdlp) {
        struct zu_list *next = l->forw;
        gdlp = reinterpret_cast<struct display_list *>(l);
        if (gdlp->dl_work_flag) {
            l = next;
            continue;
        }
        gdlp->dl_work_flag = 1;

        struct db_full_path fullpath;
        db_full_path_init(&fullpath);
        if (db_string_to_path(&fullpath, gedp->dbip, zu_vls_cstr(&gdlp->dl_pathname)) != 0) {
            db_free_full_path(&fullpath);
            l = next;
            continue;
        }

        if (db_full_path_subset(&fullpath, &subpath, skip_first)) {
            erase_whole(gedp, gdlp);
        } else {
            // One match is enough for this round: the split below frees the entry and moves its
            // other objects, and further matches are found when their new entries are visited.
            struct zv_scene_obj *hit = nullptr;
            struct zv_scene_obj *s;
            ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
                ged_zv_data *d = zv_data(s);
                if (d && db_full_path_subset(&d->path, &subpath, skip_first)) {
                    hit = s;
                    break;
                }
            }
            if (hit) {
                struct db_full_path p;
                db_full_path_init(&p);
                // The path is copied before the release, which frees the record it lives in. A
                // match at a/b/c/d leaves a/b/c as the path to split by.
                db_dup_full_path(&p, &zv_data(hit)->path);
                if (p.fp_len) p.fp_len--;
                release_obj(gedp, hit, true);
                int regrouped = 0;
                unlink_split_free(gedp, gdlp, &p, &regrouped);
                db_free_full_path(&p);
                // The regrouped entries are new: start over; visited ones keep their mark
                if (regrouped) next = hdlp->forw;
            }
        }
        db_free_full_path(&fullpath);
        l = next;
    }
    db_free_full_path(&subpath);
}

// Computes the box around the drawn objects. Returns 1 when no object counted, with min and max
// left at plus and minus infinity. Display-only objects count only with a nonzero pflag.
int dl_bounding_sph(struct zu_list *hdlp, vect_t min, vect_t max, int pflag) {
    for (int i = 0; i < 3; ++i) {
        // Starting from inverted limits lets the first object replace both without a special case.
        min[i] = INFINITY;
        max[i] = -INFINITY;
    }
    if (!hdlp) return 1;
    bool counted = false;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, hdlp) {
        struct zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            if (!zv_data(s)) continue;
            struct directory *top = first_element(s);
            if (!pflag && top && top->d_addr == RT_DIR_PHONY_ADDR) continue;
            for (int i = 0; i < 3; ++i) {
                // The size is used as a half width: a center at 10 with size 4 spans 6 to 14 on
                // that axis.
                const fastf_t lo = s->center[i] - s->size;
                const fastf_t hi = s->center[i] + s->size;
                if (lo < min[i]) min[i] = lo;
                if (hi > max[i]) max[i] = hi;
            }
            counted = true;
        }
    }
    return counted ? 0 : 1;
}

// Sets the shown color: the object's own base color if it asks for that, else the first entry of
// the color table whose range holds its region id, else the base color again.
void color_soltab(struct db_i *dbip, struct zv_scene_obj *s) {
    ged_zv_data *d = s ? zv_data(s) : nullptr;
    if (!d) return;
    d->default_color_in_use = 0;
    if (!d->use_own_color) {
        const struct mater *mp = dbip ? db_mater_head(dbip) : nullptr;
        for (; mp; mp = mp->next) {
            // Both ends belong to the range, and the first match wins, so the order of the table
            // matters where ranges overlap.
            if (d->region_id < mp->low || d->region_id > mp->high) continue;
            s->color[0] = mp->r;
            s->color[1] = mp->g;
            s->color[2] = mp->b;
            return;
        }
        if (d->fallback_to_default) d->default_color_in_use = 1;
    }
    memcpy(s->color, d->basecolor, 3);
}

void dl_color_soltab(struct zu_list *hdlp, struct db_i *dbip) {
    if (!hdlp) return;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, hdlp) {
        struct zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            if (dbip) {
                color_soltab(dbip, s);
                continue;
            }
            // Without a database there is no color table, so this gives the result color_soltab
            // reaches when no range matches.
            ged_zv_data *d = zv_data(s);
            if (!d) continue;
            d->default_color_in_use = (!d->use_own_color && d->fallback_to_default) ? 1 : 0;
            memcpy(s->color, d->basecolor, 3);
        }
    }
}

void dl_set_iflag(struct zu_list *hdlp, int iflag) {
    if (!hdlp) return;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, hdlp) {
        struct zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) s->illum = (unsigned char)iflag;
    }
}

// A hash of the element names of the drawn objects, for noticing that the display has changed. A
// missing or empty list gives 0.
unsigned long long dl_name_hash(struct ged *gedp) {
    struct zu_list *hdlp = display_head(gedp);
    if (!hdlp || ZU_LIST_IS_EMPTY(hdlp)) return 0;
    return _ged_dl_paths_hash(hdlp, 0);
}

// The names are fed in list order, so the same objects in another order generally give another
// value. The head must not be null.
unsigned long long _ged_dl_paths_hash(struct zu_list *hdlp, int with_sizes) {
    struct zu_data_hash_state *st = zu_data_hash_create();
    if (!st) return 0;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, hdlp) {
        struct zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            ged_zv_data *d = zv_data(s);
            if (!d) continue;
            // Adds the length and capacity of the path, so two paths with the same names but a
            // different allocation also differ.
            if (with_sizes) {
                zu_data_hash_update(st, &d->path.fp_len, sizeof(d->path.fp_len));
                zu_data_hash_update(st, &d->path.fp_capacity, sizeof(d->path.fp_capacity));
            }
            for (size_t i = 0; i < d->path.fp_len; ++i) {
                const struct directory *dp = d->path.fp_names[i];
                if (dp && dp->d_namep) zu_data_hash_update(st, dp->d_namep, strlen(dp->d_namep));
            }
        }
    }
    const unsigned long long h = zu_data_hash_val(st);
    zu_data_hash_destroy(st);
    return h;
}

struct zu_list *ged_dl(struct ged *gedp) { return display_head(gedp); }

void ged_dl_notify_func_set(struct ged *gedp, ged_dl_notify_func_t f) {
    if (!gedp || !gedp->i || !gedp->i->ged_gdp) return;
    gedp->i->ged_gdp->gd_rtCmdNotify = f;
}

ged_dl_notify_func_t ged_dl_notify_func_get(struct ged *gedp) {
    if (!gedp || !gedp->i || !gedp->i->ged_gdp) return nullptr;
    return gedp->i->ged_gdp->gd_rtCmdNotify;
}

// Returns the object's record, making a zeroed one with an empty path if there is none. The object
// owns it through the free callback, which is set in both cases.
ged_zv_data *_ged_dl_zv_data(struct zv_scene_obj *s) {
    ged_zv_data *d = zv_data(s);
    if (!d) {
        d = static_cast<ged_zv_data *>(zu_calloc(1, sizeof(ged_zv_data), kDataLabel));
        db_full_path_init(&d->path);
        s->user_data = d;
    }
    s->free_callback = free_zv_data;
    return d;
}

// Gives the object a copy of the path. The source must not be the object's own stored path,
// because that is dropped before the copy is made.
ged_zv_data *_ged_dl_zv_data_for_path(struct zv_scene_obj *s, const struct db_full_path *pathp) {
    if (ged_zv_data *had = zv_data(s)) {
        drop_path(had);
        // An existing block cannot take a path of another length, so here the arrays are allocated
        // separately; drop_path later tells the two cases apart.
        if (pathp->fp_len) db_dup_path_tail(&had->path, pathp, 0);
        return had;
    }
    // One block for the record and its path, sized to the path: a drawn object keeps both for
    // as long as it is shown.
    const size_t n = pathp->fp_len;
    // The block needs one pointer and two ints per element: with 8-byte pointers and 4-byte ints,
    // three elements add 24 + 12 + 12 = 48 bytes to the record.
    const size_t names = n * sizeof(struct directory *), ints = n * sizeof(int);
    auto *d = static_cast<ged_zv_data *>(
        zu_malloc(sizeof(ged_zv_data) + names + 2 * ints, kDataLabel));
    // Only the record is cleared; the arrays behind it are filled by the copies below.
    memset(d, 0, sizeof(ged_zv_data));
    db_full_path_init(&d->path);
    if (n) {
        d->path.fp_len = d->path.fp_capacity = n;
        d->path.fp_names = names_in_block(d);
        d->path.fp_bool = reinterpret_cast<int *>(d->path.fp_names + n);
        d->path.fp_cinst = d->path.fp_bool + n;
        memcpy(d->path.fp_names, pathp->fp_names, names);
        memcpy(d->path.fp_bool, pathp->fp_bool, ints);
        memcpy(d->path.fp_cinst, pathp->fp_cinst, ints);
    }
    s->user_data = d;
    s->free_callback = free_zv_data;
    return d;
}

// Hands the kept form over to the caller, who must then free it. Returns 0 and leaves ip untouched
// when there is none.
int _ged_dl_take_kept_form(ged_zv_data *d, struct rt_db_internal *ip) {
    if (!d || !d->kept_ptr) return 0;
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = d->kept_major_type;
    ip->idb_minor_type = d->kept_minor_type;
    ip->idb_functab = d->kept_functab;
    ip->idb_ptr = d->kept_ptr;
    d->kept_functab = nullptr;
    // Clearing the pointer is what passes on the ownership: a later release finds nothing and does
    // not free the form twice.
    d->kept_ptr = nullptr;
    return 1;
}

void _ged_dl_release_kept_form(ged_zv_data *d) {
    struct rt_db_internal intern;
    if (_ged_dl_take_kept_form(d, &intern)) rt_db_free_internal(&intern);
}

// Sends no notice that the vector list is destroyed; a caller that needs one has to send it
// itself.
void _ged_dl_release_obj(struct ged *gedp, struct zv_scene_obj *s) { release_obj(gedp, s, false); }


void _ged_dl_free_entry(struct display_list *gdlp) { free_entry(gdlp); }

// Empties the whole list without notices and, unlike erase_whole, without deleting the directory
// entries of display-only objects.
void _ged_dl_free_all(struct ged *gedp) {
    struct zu_list *hdlp = display_head(gedp);
    if (!hdlp) return;
    // The objects are gathered for this call while the list is still intact, before the loop
    // starts to take it apart.
    detach_from_tables(display_list_objs(hdlp));
    while (!ZU_LIST_IS_EMPTY(hdlp)) {
        auto *gdlp = reinterpret_cast<struct display_list *>(hdlp->forw);
        while (!ZU_LIST_IS_EMPTY(&gdlp->dl_head_scene_obj))
            release_obj(gedp, reinterpret_cast<struct zv_scene_obj *>(gdlp->dl_head_scene_obj.forw),
                        false);
        zu_list_dequeue(&gdlp->l);
        free_entry(gdlp);
    }
}

// Draws a vector list as a display-only object under a name of its own. Returns 0 on success, -1
// if the name belongs to a stored object or something cannot be made, and also 0 when a required
// argument is missing. Without copy the chunks are taken over and vhead is left empty.
int invent_solid(struct ged *gedp, const char *name, struct zu_list *vhead, long rgb, int copy,
                 fastf_t transparency, int dmode, int csoltab) {
    if (!gedp || !gedp->ged_current_view || !gedp->dbip || !name) return 0;
    struct db_i *dbip = gedp->dbip;

    if (struct directory *dp = db_lookup(dbip, name, 0)) {
        if (dp->d_addr != RT_DIR_PHONY_ADDR) {
            zu_log("invent_solid(%s) would clobber existing database entry, ignored\n", name);
            return -1;
        }
        // A display-only object of that name is replaced
        dl_erasePathFromDisplay(gedp, name, 0);
    }

    struct zv_scene_obj *s = zv_obj_get(gedp->ged_current_view, ZV_DB_OBJS);
    if (!s) return -1;
    ged_zv_data *d = _ged_dl_zv_data(s);
    // The object may come with an old path; it is emptied because the new directory entry is
    // appended below as the first and only element.
    drop_path(d);

    const unsigned char minor = '0';
    // The phony address marks the entry as display-only, and the name has to be in the directory
    // before dl_addToDisplay looks it up.
    struct directory *dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID,
                                     const_cast<unsigned char *>(&minor));
    if (!dp) {
        zv_obj_put(s);
        return -1;
    }

    if (copy) {
        zv_vlist_copy(&rt_vlfree, &s->vlist, vhead);
        s->vlist_len = zv_vlist_cmd_cnt(&s->vlist);
    } else {
        // A length left over from earlier use is dropped when the list is empty, so the count
        // matches the chunks added below.
        if (ZU_LIST_IS_EMPTY(&s->vlist)) s->vlist_len = 0;
        s->vlist_len += zv_vlist_cmd_cnt(vhead);
        while (!ZU_LIST_IS_EMPTY(vhead)) {
            struct zu_list *chunk = vhead->forw;
            zu_list_dequeue(chunk);
            zu_list_insert(&s->vlist, chunk);
        }
    }

    // The bounds are computed from the vectors, so this has to follow the filling of the list.
    zv_scene_obj_bound(s, gedp->ged_current_view);
    db_add_node_to_full_path(&d->path, dp);
    struct display_list *gdlp = dl_addToDisplay(display_head(gedp), dbip, name);

    s->illum = 1;
    s->line_style = 0;
    // The color is packed as red, green, blue from the high byte down: 0xff8000 gives 255, 128 and
    // 0.
    s->color[0] = d->basecolor[0] = (unsigned char)((rgb >> 16) & 0xff);
    s->color[1] = d->basecolor[1] = (unsigned char)((rgb >> 8) & 0xff);
    s->color[2] = d->basecolor[2] = (unsigned char)(rgb & 0xff);
    d->region_id = 0;
    s->dlist = 0;
    d->use_own_color = 0;
    d->default_color_in_use = 0;
    d->fallback_to_default = 0;
    s->settings->transparency = transparency;
    s->settings->draw_mode = dmode;

    if (!gdlp) {
        zv_obj_put(s);
        return -1;
    }
    d->gdlp = gdlp;
    zu_list_insert(&gdlp->dl_head_scene_obj, &s->l);
    // This follows the setting of the region id and base color, which color_soltab reads. With
    // region id 0, a table range that includes 0 replaces the given color.
    if (csoltab) color_soltab(dbip, s);

    // Called last, when the object has its vectors, color and entry.
    ged_create_vlist_solid_cb(gedp, s);
    return 0;
}

// Makes one display-only object per color of the block, skipping colors without vectors. With copy
// at 0 the block's lists are emptied.
void _ged_cvt_vlblock_to_solids(struct ged *gedp, struct zv_vlblock *vbp, const char *name,
                                int copy) {
    if (!gedp || !vbp || !name) return;
    char prefix[32];
    // Longer names are cut to 31 characters, which leaves room in the 64-byte buffer for the
    // hexadecimal color.
    snprintf(prefix, sizeof(prefix), "%s", name);
    for (size_t i = 0; i < vbp->nused; ++i) {
        if (ZU_LIST_IS_EMPTY(&vbp->head[i])) continue;
        char namebuf[64];
        // The color keeps the names apart: the name ray with color 0xff00 gives rayff00. Drawing
        // the same name and color again replaces the earlier object.
        snprintf(namebuf, sizeof(namebuf), "%s%lx", prefix, vbp->rgb[i]);
        invent_solid(gedp, namebuf, &vbp->head[i], vbp->rgb[i], copy, 1.0, 0, 0);
    }
}

}  // extern "C"

// Collects the objects in list order without changing the list. The pointers are borrowed and stay
// usable only until the objects are released; the head must not be null.
std::vector<struct zv_scene_obj *> display_list_objs(struct zu_list *hdlp) {
    std::vector<struct zv_scene_obj *> objs;
    for (struct zu_list *e = hdlp->forw; e != hdlp; e = e->forw) {
        auto *gdlp = reinterpret_cast<struct display_list *>(e);
        for (struct zu_list *o = gdlp->dl_head_scene_obj.forw; o != &gdlp->dl_head_scene_obj; o = o->forw)
            objs.push_back(reinterpret_cast<struct zv_scene_obj *>(o));
    }
    return objs;
}
