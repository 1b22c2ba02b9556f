// Redrawing and refreshing a view state: turning drawn and staged paths into scene objects of
// the view library and keeping them in step with the database mirror.

#include <geocmd/dbi_state.h>

#include "dbi_state_private.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <cassert>

#include <geocmd/draw.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/plot.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/color.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/knob.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_xform.h>

#include "../ged_release_private.h"

using WalkNext = ZViewState::Impl::WalkNext;
using WalkSubtraction = ZViewState::Impl::WalkSubtraction;
using QuietWalk = ZViewState::Impl::QuietWalk;

namespace {

// The state of a redraw's walk after the steps of the path: open, none or subtracted.
WalkSubtraction subtraction_of(const DbiState &mirror, const std::vector<unsigned long long> &path) {
    // As the mirror answers for a whole path: the first step without a recorded operator ends
    // the search with no subtraction
    for (size_t i = 1; i < path.size(); ++i) {
        auto p = mirror.child_ops.find(path[i - 1]);
        if (p == mirror.child_ops.end()) return WalkSubtraction::none;
        auto c = p->second.find(path[i]);
        if (c == p->second.end()) return WalkSubtraction::none;
        if (c->second == OP_SUBTRACT) return WalkSubtraction::subtracted;
    }
    return WalkSubtraction::open;
}


constexpr int kModeEvaluated = 3;  // evaluated wireframe: a combination is one object
constexpr int kModePoints = 5;     // sampled points: a combination is one object

bool single_object_mode(int mode) { return mode == kModeEvaluated || mode == kModePoints; }

const char *view_name(struct zview *v) { return v ? zu_vls_cstr(&v->gv_name) : "NULL"; }

// The view new objects are made in: the only view, else the first shared one; null when
// every view is independent.
struct zview *primary_view(const std::unordered_set<struct zview *> &views) {
    if (views.size() == 1) return *views.begin();
    for (struct zview *v : views) {
        if (v && !v->gv_independent) return v;
    }
    return nullptr;
}

// A placeholder stands for a member that names no object: it shows only its name and has no
// geometry and no bounds. An object already there for the path and mode is emptied and reused.
void make_placeholder(ZViewState &vs, unsigned long long h, int mode,
                      const std::vector<unsigned long long> &path, struct zview *v) {
    struct zv_scene_obj *o = nullptr;
    auto &modes = vs.scene_objs[h];
    if (auto it = modes.find(mode); it != modes.end() && it->second) {
        o = it->second;
        zv_obj_reset(o);
    } else {
        o = zv_obj_get(v, ZV_DB_OBJS);
        if (!o) {
            if (modes.empty()) vs.scene_objs.erase(h);
            return;
        }
    }
    zu_vls_sprintf(&o->name, "%s", vs.dbi_state->pathstr(path, 0));
    o->view = v;
    modes[mode] = o;
    vs.drawn_paths[h] = path;
    vs.collapsed_stale = true;
}

// The primitives plot with chunks from the tracer's free list (the calling thread's), while a
// released scene object returns its chunks to the list of its view or view set. As the objects
// are drawn, those lists are handed back to the tracer's in one splice each, so that a redraw
// plots into the chunks of what was erased instead of allocating fresh ones every time.
void reclaim_chunks(struct zv_scene_obj *o) {
    // A list already handed over is empty, so each is spliced once however many objects share it
    struct zu_list *to = &rt_vlfree;
    struct zu_list *from = o->vlfree;
    if (!from || from == to || !from->forw || ZU_LIST_IS_EMPTY(from)) return;
    from->forw->back = to->back;
    to->back->forw = from->forw;
    from->back->forw = to;
    to->back = from->back;
    ZU_LIST_INIT(from);
}

// How many members ahead of the one stepped into their reads are started: first the slots of
// the tables looked up by its hash, then (found in them by then) its directory entry, last the
// entry's name.
constexpr size_t kTablesAhead = 6;
constexpr size_t kEntryAhead = 3;
constexpr size_t kNameAhead = 1;

// What is found of the members ahead of the one stepped into, by their place among the
// members (a member's is overwritten only once the step into it is made)
constexpr size_t kAheadKept = 8;
static_assert(kTablesAhead < kAheadKept && kEntryAhead <= kTablesAhead && kNameAhead <= kEntryAhead);

// Starts loading the slots that stepping from the parent path into the member reads first: its
// directory entry, box and operator in the mirror, and its path's entries in the view state.
// Returns the hash of the member's path.
unsigned long long prefetch_tables(const ZViewState &vs, unsigned long long c,
                                   std::vector<unsigned long long> &parent,
                                   const geocmd::FlatHashMap<unsigned long long, int> *ops) {
    DbiState &mirror = *vs.dbi_state;
    mirror.dp_by_hash.prefetch(c);
    mirror.bounds.prefetch(c);
    if (ops) ops->prefetch(c);
    parent.push_back(c);
    const unsigned long long h = mirror.path_hash(parent, 0);
    parent.pop_back();
    vs.scene_objs.prefetch(h);
    vs.drawn_paths.prefetch(h);
    return h;
}

// Finds the member's own directory entry (or null) and starts loading it, and then its name.
[[gnu::always_inline]] inline struct directory *prefetch_entry(const ZViewState &vs,
                                                               unsigned long long c) {
    const auto &dps = vs.dbi_state->dp_by_hash;
    auto it = dps.find(c);
    struct directory *dp = it == dps.end() ? nullptr : it->second;
    if (dp) {
        __builtin_prefetch(dp);
        __builtin_prefetch(reinterpret_cast<const char *>(dp) + sizeof(*dp) - 1);
    }
    return dp;
}
[[gnu::always_inline]] inline void prefetch_name(const struct directory *dp) {
    if (dp) __builtin_prefetch(dp->d_namep);
}

// How many objects ahead of the one drawn the reads of drawing it are started: first the object
// itself, then (loaded by then) its draw data and directory entry, last (the entry loaded by
// then) its record in the database's image.
constexpr size_t kObjectAhead = 4;
constexpr size_t kObjectDataAhead = 2;
constexpr size_t kRecordAhead = 1;

[[gnu::always_inline]] inline void prefetch_object(const struct zv_scene_obj *o) {
    const char *b = reinterpret_cast<const char *>(o);
    for (size_t off = 0; off < sizeof(*o); off += 64) __builtin_prefetch(b + off);
}
[[gnu::always_inline]] inline void prefetch_object_data(const struct zv_scene_obj *o) {
    __builtin_prefetch(o->draw_data);
    __builtin_prefetch(o->dp);
}

}  // namespace

// ---- Redraw ----------------------------------------------------------------------------------

// Classifies every drawn path against the mirror's change sets into invalid and changed paths:
// invalid paths are erased in every mode, and the objects of changed ones released (to be made
// afresh) or, for a member that no longer names an object, emptied into a placeholder.
void ZViewState::release_changed(std::unordered_set<unsigned long long> &invalid,
                                 std::unordered_set<unsigned long long> &changed, struct zview *pv,
                                 unsigned long long &ret) {
    // Classify every drawn path against the change sets: with no changed object every path is
    // valid and unchanged
    if (!dbi_state->changed_hashes.empty()) {
        for (auto &[h, path] : drawn_paths) check_status(&invalid, &changed, h, path, true);
    }

    // Invalid paths are erased in every mode
    if (!invalid.empty()) {
        ReleaseBatch batch;
        for (unsigned long long h : invalid) {
            auto dp = drawn_paths.find(h);
            if (dp == drawn_paths.end()) continue;  // already gone with an earlier one
            std::vector<unsigned long long> parent = dp->second;
            const unsigned long long e = parent.back();
            parent.pop_back();
            erase_hpath(-1, e, parent, false);
        }
    }

    // Changed paths: their objects are released (made afresh below) or, for a member that no
    // longer names an object, emptied into a placeholder
    std::map<int, std::unordered_set<unsigned long long>> by_mode;
    for (auto &[h, path] : drawn_paths) {
        if (changed.empty()) break;  // the table only serves the changed paths
        auto so = scene_objs.find(h);
        if (so == scene_objs.end()) continue;
        for (auto &[m, obj] : so->second) by_mode[m].insert(h);
    }
    for (auto &[m, hashes] : by_mode) {
        for (unsigned long long h : changed) {
            if (!hashes.count(h)) continue;
            auto &modes = scene_objs[h];
            auto mo = modes.find(m);
            struct zv_scene_obj *o = mo == modes.end() ? nullptr : mo->second;
            const std::vector<unsigned long long> path = drawn_paths[h];
            if (dbi_state->missing_names.count(path.back())) {
                if (o) ret = 2;
                make_placeholder(*this, h, m, path, pv);
                impl_->walk_drawn_whole_ = false;
            } else if (o) {
                zv_obj_put(o);
                ++impl_->released_objs_;
                modes.erase(mo);
                collapsed_stale = true;
                ret = 2;
            }
        }
    }
}

// Draws the collapsed paths again (what is still drawn is brought up to date in place), and
// notes a walk that changed nothing while the mirror is settled.
void ZViewState::redraw_collapsed(SceneObjSet &objs, std::unordered_set<struct zview *> &views,
                                  struct zview *pv, bool mirror_settled, unsigned long long &ret) {
    impl_->quiet_walk_.valid = false;
    const size_t failures = impl_->walk_failures_;
    impl_->walk_saw_lod_ = false;
    bool placeholders = false;
    const auto collapsed = mode_collapsed;
    for (const auto &[m, paths] : collapsed) {
        std::vector<size_t> valid, lost;
        for (size_t i = 0; i < paths.size(); ++i) {
            std::vector<unsigned long long> p = paths[i];
            const int st = check_status(nullptr, nullptr, 0, p, true);
            if (st == 0) valid.push_back(i);
            if (st == 2) lost.push_back(i);
        }
        for (size_t i : valid) {
            std::vector<unsigned long long> p = paths[i];
            mat_t m_path;
            impl_->walk_matrix_is_identity_ = !dbi_state->get_path_matrix(m_path, p);
            if (single_object_mode(m)) {
                scene_obj(objs, m, nullptr, m_path, p, views, pv);
            } else {
                impl_->walk_subtraction_ = subtraction_of(*dbi_state, p);
                const unsigned long long e = p.back();
                p.pop_back();
                gather_paths(objs, e, m, pv, nullptr, m_path, nullptr, p, views, &ret);
                impl_->walk_subtraction_ = WalkSubtraction::unknown;
            }
        }
        for (size_t i : lost) {
            std::vector<unsigned long long> p = paths[i];
            make_placeholder(*this, path_hash(p, 0), m, p, pv);
            impl_->walk_drawn_whole_ = false;
            zu_log("invalid expand\n");
            placeholders = true;
        }
    }
    if (mirror_settled && objs.empty() && !placeholders && impl_->walk_failures_ == failures)
        note_walk(views);
}

// Draws the staged paths with the settings. The tables grow by about one entry per child of
// each staged path's last element (one for a leaf) and are sized for that at once.
void ZViewState::draw_staged(SceneObjSet &objs, struct zv_obj_settings *vs,
                             std::unordered_set<struct zview *> &views, struct zview *pv,
                             unsigned long long &ret) {
    if (!staged_paths.empty()) {
        size_t expect = 0;
        for (const std::vector<unsigned long long> &p : staged_paths) {
            auto cs = dbi_state->child_sets.find(p.back());
            const bool leaf = cs == dbi_state->child_sets.end() || cs->second.empty();
            expect += leaf ? 1 : cs->second.size();
        }
        scene_objs.reserve(scene_objs.size() + expect);
        drawn_paths.reserve(drawn_paths.size() + expect);
        objs.reserve(objs.size() + expect);
        if (impl_->walk_drawn_whole_) impl_->walk_drawn_.reserve(impl_->walk_drawn_.size() + expect);
    }
    for (std::vector<unsigned long long> &p : staged_paths) {
        if (!dbi_state->valid_hash_path(p)) continue;
        const unsigned long long h = path_hash(p, 0);
        if (check_status(nullptr, nullptr, h, p, false) != 0) continue;
        mat_t m_path;
        impl_->walk_matrix_is_identity_ = !dbi_state->get_path_matrix(m_path, p);
        if (single_object_mode(vs->draw_mode)) {
            scene_obj(objs, vs->draw_mode, vs, m_path, p, views, pv);
        } else {
            std::vector<unsigned long long> parent(p.begin(), p.end() - 1);
            impl_->walk_subtraction_ = subtraction_of(*dbi_state, p);
            gather_paths(objs, p.back(), vs->draw_mode, pv, vs, m_path, nullptr, parent,
                         views, &ret);
            impl_->walk_subtraction_ = WalkSubtraction::unknown;
        }
    }
}

// Draws the objects into every view, in the order they joined the set.
void ZViewState::draw_objects(const SceneObjSet &objs,
                              const std::unordered_set<struct zview *> &views) {
    for (struct zview *v : views) {
        const auto first = objs.begin();
        const size_t n = objs.size();
        for (size_t i = 0; i < n; ++i) {
            if (i + kObjectAhead < n) prefetch_object(first[i + kObjectAhead]);
            if (i + kObjectDataAhead < n) prefetch_object_data(first[i + kObjectDataAhead]);
            if (i + kRecordAhead < n)
                db_prefetch_object(dbi_state->dbip, first[i + kRecordAhead]->dp);
            struct zv_scene_obj *o = first[i];
            reclaim_chunks(o);
            zv_log(3, "redraw %s[%s]", zu_vls_cstr(&o->name), view_name(v));
            draw_scene(o, v);
        }
    }
}

int ZViewState::redraw(struct zv_obj_settings *vs, std::unordered_set<struct zview *> &views,
                       int no_autoview) {
    zv_log(1, "ZViewState::redraw");
    unsigned long long ret = 0;
    if (views.empty()) return 0;

    // Paths are named through the text of their parent, kept for the length of this redraw,
    // and every matrix the walks below hand down is the product along the path
    struct WalkScope {
        PathText &t;
        bool &path_matrix, &identity;
        WalkSubtraction &subtraction;
        WalkScope(PathText &pt, bool &pm, bool &id, WalkSubtraction &sub)
            : t(pt), path_matrix(pm), identity(id), subtraction(sub) {
            t.elements.clear();
            t.ends.clear();
            t.text.clear();
            t.active = true;
            path_matrix = true;
            identity = false;
        }
        ~WalkScope() {
            t.active = false;
            path_matrix = false;
            identity = false;
            subtraction = WalkSubtraction::unknown;
        }
    } walk_scope(path_text, impl_->walk_matrix_is_path_, impl_->walk_matrix_is_identity_, impl_->walk_subtraction_);

    for (struct zview *v : views) {
        if (v) v->gv_update_hook = zv_view_bounds;
    }
    struct zview *pv = primary_view(views);

    // Paths whose objects changed or went away
    std::unordered_set<unsigned long long> invalid, changed;
    release_changed(invalid, changed, pv, ret);

    // The set of new objects keeps its buckets from one redraw to the next (a redraw within a
    // redraw has a set of its own)
    SceneObjSet own_objs;
    struct ObjsScope {
        bool &busy;
        bool kept;
        SceneObjSet &set;
        ObjsScope(bool &b, SceneObjSet &member, SceneObjSet &local)
            : busy(b), kept(!b), set(b ? local : member) {
            busy = true;
        }
        ~ObjsScope() {
            if (!kept) return;
            set.clear();
            busy = false;
        }
    } objs_scope(impl_->new_objs_busy_, impl_->new_objs_, own_objs);
    SceneObjSet &objs = objs_scope.set;
    objs.start(impl_->released_objs_);

    // The collapsed paths are drawn again; what is still drawn is updated in place. When
    // nothing is to be drawn and nothing changed since a walk of this collapse that changed
    // nothing, walking it again would change nothing either.
    const DbiState &mirror = *dbi_state;
    const bool mirror_settled = mirror.added_dps.empty() && mirror.changed_dps.empty() &&
                                mirror.changed_hashes.empty() && mirror.removed_hashes.empty();
    const bool settled = mirror_settled && invalid.empty() && changed.empty() &&
                         (!vs || staged_paths.empty());
    // A redraw that begins with nothing drawn notes what its walks draw, for the collapse at its
    // end (a redraw within a redraw notes nothing, and ends the outer one's notes)
    impl_->walk_drawn_.clear();
    impl_->walk_drawn_whole_ = objs_scope.kept && drawn_paths.empty() && scene_objs.empty();
    if (!settled || !walk_can_be_skipped(views))
        redraw_collapsed(objs, views, pv, mirror_settled, ret);

    if (vs) draw_staged(objs, vs, views, pv, ret);
    staged_paths.clear();

    if (!no_autoview) {
        for (struct zview *v : views) zv_autoview(v, -1.0, 0);
    }

    // Drawing may give an object a level-of-detail flag the last quiet walk did not see
    if (!objs.empty()) impl_->quiet_walk_.valid = false;
    draw_objects(objs, views);

    if (ZSelectState *sel = dbi_state->default_selection) {
        if (!invalid.empty() || !changed.empty()) {
            sel->refresh();
            sel->collapse();
        }
        sel->draw_sync();
        ret = 2;
    }

    if (!no_autoview) {
        for (struct zview *v : views) zv_autoview(v, -1.0, 0);
    }

    // The collapse follows the drawn tables and the mirror's hierarchy: it is rebuilt when
    // either changed, and kept when neither did (a redraw leaves the mirror's change sets as
    // it found them)
    if (collapsed_stale || !mirror_settled) {
        impl_->collapse_from_walk_ = impl_->walk_drawn_whole_;
        cache_collapsed();
        impl_->collapse_from_walk_ = false;
    }
    impl_->walk_drawn_.clear();
    impl_->walk_drawn_whole_ = false;
    return ret ? 2 : 0;
}

namespace {

// Each view with its two level-of-detail settings (-1 without settings), in the views' order
std::vector<std::array<long long, 3>> views_lod(const std::unordered_set<struct zview *> &views) {
    std::vector<std::array<long long, 3>> out;
    out.reserve(views.size());
    for (struct zview *v : views) {
        const bool have = v && v->gv_settings;
        out.push_back({(long long)(intptr_t)v, have ? (long long)v->gv_settings->lod_other : -1,
                       have ? (long long)v->gv_settings->lod_mesh : -1});
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

void ZViewState::note_walk(const std::unordered_set<struct zview *> &views) {
    impl_->quiet_walk_.valid = true;
    impl_->quiet_walk_.mirror_generation = dbi_state->generation;
    impl_->quiet_walk_.objects = scene_objs.size();
    impl_->quiet_walk_.paths = drawn_paths.size();
    impl_->quiet_walk_.lod = impl_->walk_saw_lod_;
    impl_->quiet_walk_.view_lod.clear();
    if (impl_->walk_saw_lod_) impl_->quiet_walk_.view_lod = views_lod(views);
}

bool ZViewState::walk_can_be_skipped(const std::unordered_set<struct zview *> &views) const {
    const QuietWalk &q = impl_->quiet_walk_;
    if (!q.valid || collapsed_stale || q.mirror_generation != dbi_state->generation ||
        q.objects != scene_objs.size() || q.paths != drawn_paths.size())
        return false;
    return !q.lod || q.view_lod == views_lod(views);
}

namespace {

// Brings an object already drawn in the mode up to date in place: its settings, and, for a
// level-of-detail object, its per-view objects where a view's setting no longer matches them;
// what is to be drawn again joins objs.
void bring_up_to_date(struct zv_scene_obj *r, ZViewState::SceneObjSet &objs, int curr_mode,
                      struct zv_obj_settings *vs,
                      const std::unordered_set<struct zview *> &views) {
    if (vs && vs->draw_mode == curr_mode) {
        r->hidden = (r->line_style && vs->no_subtract) ? 1 : 0;
        if (zv_obj_settings_sync(r->settings, vs)) objs.insert(r);
    }
    // A level-of-detail object is drawn again where a view's setting no longer matches
    // the per-view objects it has
    for (struct zview *w : views) {
        if (!w || !w->gv_settings) continue;
        if (r->csg_obj) {
            if (w->gv_settings->lod_other) {
                if (!zv_obj_have_vo(r, w)) {
                    zv_obj_stale(r);
                    r->draw_params.value2 = -1.0;
                    objs.insert(r);
                }
            } else if (zv_obj_have_vo(r, w) && zv_clear_view_obj(r, w)) {
                zv_obj_stale(r);
                objs.insert(r);
            }
        }
        if (r->mesh_obj) {
            if (w->gv_settings->lod_mesh) {
                if (!zv_obj_have_vo(r, w)) {
                    zv_obj_stale(r);
                    objs.insert(r);
                }
            } else if (zv_obj_have_vo(r, w) && zv_clear_view_obj(r, w)) {
                zv_obj_stale(r);
                objs.insert(r);
            }
        }
    }
}

// Gives a new object of a path what drawing it needs: its draw data, colour, mode and matrix
// (m, or the path's own).
void dress_new_obj(DbiState &mirror, struct zv_scene_obj *o, int curr_mode,
                   struct zv_obj_settings *vs, matp_t m,
                   const std::vector<unsigned long long> &path_hashes) {
    // What drawing the object needs
    draw_update_data_t *ud = draw_data_alloc();
    ud->dbip = mirror.dbip;
    ud->fp = nullptr;
    if (struct rt_wdb *wdbp = mirror.dbip ? wdb_dbopen(mirror.dbip, 0) : nullptr) {
        ud->tol = &wdbp->wdb_tol;
        ud->ttol = &wdbp->wdb_ttol;
    }
    ud->mesh_c = mirror.gedp ? mirror.gedp->ged_lod_ctx : nullptr;
    o->draw_data = ud;
    o->free_callback = free_draw_data;

    // (The colour's bytes, as converting it into a colour and back gives them)
    if (vs && vs->color_override)
        memcpy(o->color, vs->color, sizeof(o->color));
    else
        mirror.path_rgb(o->color, path_hashes);

    o->settings->draw_mode = curr_mode;
    if (m)
        MAT_COPY(o->matrix, m);
    else
        mirror.get_path_matrix(o->matrix, path_hashes);
}

}  // namespace

// ---- One scene object ------------------------------------------------------------------------

struct zv_scene_obj *ZViewState::scene_obj(SceneObjSet &objs, int curr_mode,
                                           struct zv_obj_settings *vs, matp_t m,
                                           std::vector<unsigned long long> &path_hashes,
                                           std::unordered_set<struct zview *> &views,
                                           struct zview *v) {
    // The hash of the path and the last element's own directory entry, as the walk's step into
    // it found them, or found here
    const bool stepped =
        impl_->walk_next_.length && impl_->walk_next_.length == path_hashes.size() &&
        impl_->walk_next_.last == path_hashes.back();
    const unsigned long long h = stepped ? impl_->walk_next_.hash : path_hash(path_hashes, 0);
    struct directory *const stepped_dp = stepped ? impl_->walk_next_.dp : nullptr;
    impl_->walk_next_.length = 0;

    // The path's entry: found, or made here (in the bucket the search has just read) and taken
    // away again when no object comes of it. (Erasing in single modes only ever empties inner
    // tables, so the entry stays the path's below.)
    auto [have, fresh] = scene_objs.try_emplace(h);
    auto &modes = have->second;
    // `have` and `modes` are held across calls into the mirror and the view library below, which
    // must not add paths to this table (an insert may move its entries)
    [[maybe_unused]] const uint64_t entry_slots = scene_objs.slots_number();
    if (!modes.empty()) {
        // Without mixed modes, drawing in one mode takes the path's other modes away
        if (vs && !vs->mixed_modes) {
            std::vector<int> others;
            for (auto &[om, obj] : modes) {
                if (om != curr_mode) others.push_back(om);
            }
            for (int om : others) {
                std::vector<unsigned long long> parent(path_hashes.begin(), path_hashes.end() - 1);
                erase_hpath(om, path_hashes.back(), parent, false);
            }
        }

        // Already drawn in this mode: brought up to date in place
        struct zv_scene_obj *r = nullptr;
        if (auto ro = modes.find(curr_mode); ro != modes.end()) r = ro->second;
        if (r) {
            if (r->csg_obj || r->mesh_obj) impl_->walk_saw_lod_ = true;
            bring_up_to_date(r, objs, curr_mode, vs, views);
            return nullptr;
        }
    }

    // The last element's object: its own entry (which also gives its name, unless the hash
    // stands for an instance or a removed object first), else the object an instance repeats
    const unsigned long long last = path_hashes.back();
    struct directory *dp = nullptr;
    const char *last_name = nullptr;
    auto own_of = [&]() -> struct directory * {
        if (stepped) return stepped_dp;
        auto own = dbi_state->dp_by_hash.find(last);
        return own == dbi_state->dp_by_hash.end() ? nullptr : own->second;
    };
    if (struct directory *own = last ? own_of() : nullptr) {
        dp = own;
        if (!dbi_state->instance_texts.count(last) &&
            (dbi_state->removed_names.empty() || !dbi_state->removed_names.count(last)))
            last_name = dp->d_namep;
    } else {
        dp = dbi_state->get_hdp(last);
    }
    if (!dp) {
        if (fresh) scene_objs.erase(have);
        zu_log("dbi_state:%d - dp lookup failed!\n", 2313);
        ++impl_->walk_failures_;
        return nullptr;
    }
    struct zv_scene_obj *o = zv_obj_get(v, ZV_DB_OBJS);
    if (!o) {
        if (fresh) scene_objs.erase(have);
        ++impl_->walk_failures_;
        return nullptr;
    }
    o->dp = dp;

    dress_new_obj(*dbi_state, o, curr_mode, vs, m, path_hashes);

    // The bounds are only claimed when the mirror found a box; without one the view library
    // computes them from the drawing instead of fitting views to an empty box
    VSETALL(o->bmin, INFINITY);
    VSETALL(o->bmax, -INFINITY);
    if (path_bbox(o, m, path_hashes)) {
        VADD2(o->center, o->bmin, o->bmax);
        VSCALE(o->center, o->center, 0.5);
        o->size = std::max({o->bmax[0] - o->bmin[0], o->bmax[1] - o->bmin[1],
                            o->bmax[2] - o->bmin[2]});
        o->bounds_valid = 1;
    }

    if (vs && !vs->no_dash) {
        if (impl_->walk_subtraction_ == WalkSubtraction::unknown)
            o->line_style = dbi_state->path_is_subtraction(path_hashes);
        else
            o->line_style = impl_->walk_subtraction_ == WalkSubtraction::subtracted;
    }
    if (vs && vs->draw_mode == curr_mode) o->hidden = (o->line_style && vs->no_subtract) ? 1 : 0;
    if (vs) {
        if (vs->line_width) o->settings->line_width = vs->line_width;
        o->settings->transparency = vs->transparency;
    }
    name_path(&o->name, path_hashes, last_name);

    assert(scene_objs.slots_number() == entry_slots && "a path's entry moved while it was held");
    modes[curr_mode] = o;
    auto [dp_it, added] = drawn_paths.try_emplace(h);
    std::vector<unsigned long long> &stored = dp_it->second;
    if (added && !impl_->spare_paths_.empty()) {
        stored = std::move(impl_->spare_paths_.back());
        impl_->spare_paths_.pop_back();
    }
    stored.assign(path_hashes.begin(), path_hashes.end());
    collapsed_stale = true;
    if (impl_->walk_drawn_whole_) impl_->walk_drawn_.push_back({curr_mode, h, stored.data(), stored.size()});
    objs.insert_made(o, impl_->released_objs_);
    return o;
}

int ZViewState::path_bbox(struct zv_scene_obj *o, const fastf_t *m,
                          const std::vector<unsigned long long> &path) {
    if (!impl_->walk_matrix_is_path_ || !m) return dbi_state->get_path_bbox(&o->bmin, &o->bmax, path);
    // The walk's matrix is the product of the members' matrices along the path: the box of the
    // last element is taken under it, and untransformed where it is the identity
    bool identity = true;
    if (impl_->walk_matrix_is_identity_)
        return dbi_state->get_bbox(&o->bmin, &o->bmax, nullptr, path.back());
    for (int i = 0; i < 16 && identity; ++i) identity = m[i] == ((i % 5 == 0) ? 1.0 : 0.0);
    return dbi_state->get_bbox(&o->bmin, &o->bmax, identity ? nullptr : m, path.back());
}

void ZViewState::name_path(struct zu_vls *out, const std::vector<unsigned long long> &path,
                           const char *last_name) {
    if (!path_text.active || path.empty()) {
        dbi_state->print_path(out, path, 0, 0);
        return;
    }
    // The elements before the last: the part shared with the parent named before is kept
    PathText &t = path_text;
    const size_t n = path.size() - 1;
    size_t k = 0;
    while (k < n && k < t.elements.size() && t.elements[k] == path[k]) ++k;
    t.elements.resize(k);
    t.ends.resize(k);
    t.text.resize(k ? t.ends.back() : 0);
    bool all_named = true;
    struct zu_vls name = ZU_VLS_EMPTY;
    for (; k < n; ++k) {
        zu_vls_trunc(&name, 0);
        if (dbi_state->print_hash(&name, path[k])) {
            t.text.append(zu_vls_cstr(&name), zu_vls_strlen(&name));
            t.text.push_back('/');
        } else {
            all_named = false;
        }
        t.elements.push_back(path[k]);
        t.ends.push_back(t.text.size());
    }
    zu_vls_free(&name);
    zu_vls_strncpy(out, t.text.data(), t.text.size());
    if (last_name)
        zu_vls_strcat(out, last_name);
    else
        dbi_state->print_hash(out, path.back());
    // An element without a name is reported each time a path through it is named
    if (!all_named) {
        t.elements.clear();
        t.ends.clear();
        t.text.clear();
    }
}

// ---- Walking down the hierarchy --------------------------------------------------------------

struct zv_scene_obj *ZViewState::gather_paths(SceneObjSet &objs, unsigned long long c_hash,
                                              int curr_mode, struct zview *v,
                                              struct zv_obj_settings *vs, matp_t m, matp_t lm,
                                              std::vector<unsigned long long> &path_hashes,
                                              std::unordered_set<struct zview *> &views,
                                              unsigned long long *ret) {
    auto cs = dbi_state->child_sets.find(c_hash);
    path_hashes.push_back(c_hash);

    mat_t own;
    if (!m) {
        MAT_IDN(own);
        m = own;
    }
    // A member matrix changes the walk's matrix below here, which is put back on the way out;
    // past one, the walk's matrix is no longer known to be the identity
    mat_t saved;
    const bool was_identity = impl_->walk_matrix_is_identity_;
    if (lm) {
        MAT_COPY(saved, m);
        zn_mat_mul(m, saved, lm);
        impl_->walk_matrix_is_identity_ = false;
    }

    struct zv_scene_obj *last = nullptr;
    if (cs == dbi_state->child_sets.end()) {
        last = scene_obj(objs, curr_mode, vs, m, path_hashes, views, v);
        if (ret && last) *ret |= 2;
    } else if (struct directory *dp = dbi_state->get_hdp(c_hash);
               !dp || (dp->d_flags & RT_DIR_HIDDEN) || cs->second.empty()) {
        last = scene_obj(objs, curr_mode, vs, m, path_hashes, views, v);
    } else if (std::find(path_hashes.begin(), path_hashes.end() - 1, c_hash) !=
               path_hashes.end() - 1) {
        // Every walk down stops at a repeated element: a cyclic combination is drawn as the
        // one object of the path that repeats it.
        last = scene_obj(objs, curr_mode, vs, m, path_hashes, views, v);
    } else {
        // The tables each member's step reads are scattered over more memory than the caches
        // hold: their first reads are started a few members ahead of the step
        const auto &kids = cs->second;
        // The element's tables of its members' operators and matrices, found once for them all
        const MemberTables tables_of_members = member_tables(c_hash);
        const geocmd::FlatHashMap<unsigned long long, int> *ops = tables_of_members.ops;
        // The hash of each member's path and its own directory entry, found for the reads
        // started ahead, are handed to the step into it
        const size_t n = kids.size();
        const unsigned long long *kid = n ? &*kids.begin() : nullptr;
        std::array<WalkNext, kAheadKept> ahead;
        size_t tables = 0, entry = 0, name = 0;
        auto start_tables = [&] {
            ahead[tables % kAheadKept].hash = prefetch_tables(*this, kid[tables], path_hashes, ops);
            ++tables;
        };
        auto start_entry = [&] {
            ahead[entry % kAheadKept].dp = prefetch_entry(*this, kid[entry]);
            ++entry;
        };
        auto start_name = [&] { prefetch_name(ahead[name++ % kAheadKept].dp); };
        for (size_t k = 0; k < kTablesAhead && tables < n; ++k) start_tables();
        for (size_t k = 0; k < kEntryAhead && entry < n; ++k) start_entry();
        for (size_t k = 0; k < kNameAhead && name < n; ++k) start_name();
        for (size_t i = 0; i < n; ++i) {
            if (tables < n) start_tables();
            if (entry < n) start_entry();
            if (name < n) start_name();
            impl_->walk_next_ = ahead[i % kAheadKept];
            impl_->walk_next_.length = path_hashes.size() + 1;
            impl_->walk_next_.last = kid[i];
            step_into(tables_of_members, objs, kid[i], curr_mode, v, vs, m, path_hashes, views,
                      ret);
            impl_->walk_next_.length = 0;
            // The members' tables are held for the whole loop: no step may add combinations to
            // the mirror's operator table (an insert may move its entries)
            assert(dbi_state->child_ops.slots_number() == tables_of_members.ops_slots &&
                   "the members' operator table moved while it was held");
        }
    }

    path_hashes.pop_back();
    if (lm) MAT_COPY(m, saved);
    impl_->walk_matrix_is_identity_ = was_identity;
    return last;
}

void ZViewState::walk_tree(SceneObjSet &objs, unsigned long long chash, int curr_mode,
                           struct zview *v, struct zv_obj_settings *vs, matp_t m,
                           std::vector<unsigned long long> &path_hashes,
                           std::unordered_set<struct zview *> &views, unsigned long long *ret) {
    step_into(member_tables(path_hashes.back()), objs, chash, curr_mode, v, vs, m, path_hashes,
              views, ret);
}

ZViewState::MemberTables ZViewState::member_tables(unsigned long long parent) const {
    MemberTables t;
    t.ops_slots = dbi_state->child_ops.slots_number();
    if (!parent) return t;
    if (auto o = dbi_state->child_ops.find(parent); o != dbi_state->child_ops.end())
        t.ops = &o->second;
    if (auto mats = dbi_state->instance_matrices.find(parent);
        mats != dbi_state->instance_matrices.end())
        t.matrices = &mats->second;
    return t;
}

void ZViewState::step_into(const MemberTables &t, SceneObjSet &objs, unsigned long long chash,
                           int curr_mode, struct zview *v, struct zv_obj_settings *vs, matp_t m,
                           std::vector<unsigned long long> &path_hashes,
                           std::unordered_set<struct zview *> &views, unsigned long long *ret) {
    if (vs && vs->no_subtract && t.ops) {
        auto op = t.ops->find(chash);
        if (op != t.ops->end() && op->second == OP_SUBTRACT) return;
    }
    // The step into the member settles whether the path is a subtraction, unless an earlier
    // step did: by its operator in the parent's table, which was found for all its members
    const WalkSubtraction subtraction = impl_->walk_subtraction_;
    if (subtraction == WalkSubtraction::open) {
        impl_->walk_subtraction_ = WalkSubtraction::none;
        if (t.ops) {
            if (auto op = t.ops->find(chash); op != t.ops->end())
                impl_->walk_subtraction_ = op->second == OP_SUBTRACT ? WalkSubtraction::subtracted
                                                              : WalkSubtraction::open;
        }
    }
    // A member without a matrix of its own is placed by the identity, which leaves the walk's
    // matrix as it is: none is multiplied in
    const fastf_t *lm = nullptr;
    if (t.matrices && chash) {
        if (auto it = t.matrices->find(chash); it != t.matrices->end()) lm = it->second.data();
    }
    mat_t own;
    if (lm) memcpy(own, lm, sizeof(mat_t));
    gather_paths(objs, chash, curr_mode, v, vs, m, lm ? own : nullptr, path_hashes, views, ret);
    impl_->walk_subtraction_ = subtraction;
}


// ---- Refresh ---------------------------------------------------------------------------------

int ZViewState::refresh(struct zview *v, int argc, const char **argv) {
    if (!v) return 0;
    zv_log(1, "ZViewState::refresh");
    v->gv_update_hook = zv_view_bounds;
    // The fresh objects are drawn anew, perhaps with other level-of-detail flags
    impl_->quiet_walk_.valid = false;
    int ret = 0;

    // The last objects of the named paths
    std::unordered_set<unsigned long long> named;
    for (int i = 0; argv && i < argc; ++i) {
        std::vector<unsigned long long> p = dbi_state->digest_path(argv[i]);
        if (!p.empty()) named.insert(p.back());
    }

    // Draw mode to the drawn paths that pass through a named object (all of them for none)
    std::map<int, std::vector<unsigned long long>> by_mode;
    for (auto &[h, path] : drawn_paths) {
        auto so = scene_objs.find(h);
        if (so == scene_objs.end() || so->second.empty()) continue;
        if (!named.empty() && std::none_of(path.begin(), path.end(), [&](unsigned long long e) {
                return named.count(e) > 0;
            }))
            continue;
        for (auto &[m, obj] : so->second) by_mode[m].push_back(h);
    }

    for (auto &[m, hashes] : by_mode) {
        for (unsigned long long h : hashes) {
            auto &modes = scene_objs[h];
            auto mo = modes.find(m);
            if (mo == modes.end() || !mo->second) continue;
            struct zv_scene_obj *old = mo->second;
            struct zv_scene_obj *nw = zv_obj_get(v, ZV_DB_OBJS);
            if (!nw) continue;
            zv_obj_sync(nw, old);
            // The hidden flag is part of what the path shows and is kept with it
            nw->hidden = old->hidden;
            nw->draw_data = old->draw_data;
            nw->free_callback = free_draw_data;
            old->draw_data = nullptr;

            modes.erase(mo);
            zu_vls_sprintf(&nw->name, "%s", dbi_state->pathstr(drawn_paths[h], 0));
            nw->view = v;
            nw->dp = old->dp;
            modes[m] = nw;

            zu_log("refresh %s[%s]\n", zu_vls_cstr(&nw->name), view_name(v));
            draw_scene(nw, v);
            zv_obj_put(old);
            ++impl_->released_objs_;
            ret = 2;
        }
    }

    if (ZSelectState *sel = dbi_state->default_selection) {
        sel->draw_sync();
        ret = 2;
    }
    return ret;
}
