// DbiState: recording the objects of the open database, walking combination trees into the
// child tables, applying change sets, and the view and selection registries.

#include <geocmd/dbi_state.h>

#include "dbi_state_private.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <string>

#include <geocmd/draw_cache.h>
#include <geocmd/ged.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/color.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/str.h>
#include <zv/view.h>
#include <zv/view_set.h>

namespace {

// Also the value cached under "rid" for an object without an id, so that knowing there is none
// differs from having no cached entry.
constexpr int kNoRegionId = -1;
constexpr int kNoColor = 2147483647;  // 0x7fffffff: the object has no colour

// Both overloads hash the same bytes, so a name read from the directory and the same name held in
// a std::string lead to the same table key.
unsigned long long name_hash(const char *s, size_t len) {
    return (unsigned long long)zu_data_hash(s, len);
}
unsigned long long name_hash(const std::string &s) { return name_hash(s.data(), s.size()); }

// A 4-byte cached value; false when absent or of another size.
bool cached_int(ged_draw_cache *c, unsigned long long h, const char *suffix, int *out) {
    if (!c) return false;
    void *data = nullptr;
    const size_t n = draw_cache_get(c, h, suffix, &data);
    // A miss leaves *out untouched, so callers can preset their default.
    const bool usable = n == sizeof(int) && data;
    if (usable) memcpy(out, data, sizeof(int));
    // Ends the lookup after the value has been copied out, and on the unusable path as well.
    draw_cache_get_done(c);
    return usable;
}

void cache_int(ged_draw_cache *c, unsigned long long h, const char *suffix, int v) {
    draw_cache_write(c, h, suffix, &v, sizeof(v));
}

bool names_default(const char *sname) {
    return !sname || zu_strcasecmp(sname, "default") == 0;
}

// The state of one tree walk: the parent and how often each member name was met.
struct WalkContext {
    DbiState *s;
    unsigned long long parent;
    // Starts empty for each combination, so the numbering of repeated members restarts in every
    // parent.
    std::unordered_map<std::string, unsigned long long> seen;
};

// Enters one member under the parent's hash in the ordered list, the set, the operator table and,
// where it has one, the matrix table. Names and matrices are copied, because the caller frees the
// tree after the walk.
void record_leaf(WalkContext &ctx, const union tree *tp, int op) {
    DbiState *s = ctx.s;
    RT_CK_DBI(s->dbip);
    const char *n = tp->tr_l.tl_name ? tp->tr_l.tl_name : "";
    const struct directory *dp = db_lookup(s->dbip, n, 0);
    const unsigned long long count = ++ctx.seen[n];
    const unsigned long long p = ctx.parent;

    unsigned long long h;
    std::string text;
    if (count == 1) {
        text = n;
        h = name_hash(text);
    } else {
        // Repeated members are told apart by their instance text, the same in every parent
        text = std::string(n) + "@" + std::to_string(count - 1);
        h = name_hash(text);
        // Leads from the instance back to the object it places; update() needs this to find the
        // instances of a removed object.
        s->instance_bases[h] = name_hash(n, strlen(n));
        s->instance_texts[h] = text;
    }
    s->child_lists[p].push_back(h);
    s->child_sets[p].insert(h);

    // A member whose object is not in the directory stays in the tables, with its text kept here
    // under its hash; the entry goes once the lookup succeeds.
    if (!dp)
        s->missing_names[h] = text;
    else
        s->missing_names.erase(h);

    // No entry means the member has no matrix of its own.
    if (tp->tr_l.tl_mat) {
        std::array<fastf_t, 16> m;
        memcpy(m.data(), tp->tr_l.tl_mat, sizeof(fastf_t) * 16);
        s->instance_matrices[p][h] = m;
    }
    s->child_ops[p][h] = op;
}

[[noreturn]] void unknown_node(const union tree *tp) {
    zu_log("unrecognized operator %d\n", tp->tr_op);
    zu_bomb("draw walk\n");
}

bool is_binary(int op) {
    return op == OP_UNION || op == OP_INTERSECT || op == OP_SUBTRACT || op == OP_XOR;
}
bool is_unary(int op) { return op == OP_NOT || op == OP_UNARY_G || op == OP_UNARY_X; }

// Declared ahead because the two walkers call each other.
void walk_node(const union tree *tp, WalkContext &ctx, int op);

// The left spine below a node: right operands are walked as subtrees, the leftmost leaf joins
// as a union.
void walk_left_chain(const union tree *tp, WalkContext &ctx) {
    while (tp) {
        RT_CK_TREE(tp);
        const int kind = tp->tr_op;
        if (is_binary(kind)) {
            // An xor is recorded as a union here; intersection and subtraction keep their own
            // operator.
            const int rop = (kind == OP_INTERSECT || kind == OP_SUBTRACT) ? kind : OP_UNION;
            walk_node(tp->tr_b.tb_right, ctx, rop);
            tp = tp->tr_b.tb_left;
        } else if (is_unary(kind)) {
            tp = tp->tr_b.tb_left;
        } else if (kind == OP_DB_LEAF) {
            record_leaf(ctx, tp, OP_UNION);
            return;
        } else {
            unknown_node(tp);
        }
    }
}

void walk_node(const union tree *tp, WalkContext &ctx, int op) {
    RT_CK_TREE(tp);
    const int kind = tp->tr_op;
    if (kind == OP_DB_LEAF) {
        record_leaf(ctx, tp, op);
    } else if (is_unary(kind)) {
        walk_left_chain(tp->tr_b.tb_left, ctx);
    } else if (is_binary(kind)) {
        // Intersection and subtraction set the operator of their right operand; a union or xor
        // hands on the one this node was given.
        const int rop = (kind == OP_INTERSECT || kind == OP_SUBTRACT) ? kind : op;
        // Right before left, the same order walk_left_chain uses. Swapping them would change both
        // the list order and which repeat gets which number.
        walk_node(tp->tr_b.tb_right, ctx, rop);
        walk_left_chain(tp->tr_b.tb_left, ctx);
    } else {
        unknown_node(tp);
    }
}

}  // namespace

// ---- Construction ----------------------------------------------------------------------------

DbiState::DbiState(struct ged *ctx)
    : impl_(std::make_unique<Impl>()),
      child_sets(impl_->child_sets),
      dp_by_hash(impl_->dp_by_hash),
      child_ops(impl_->child_ops),
      bounds(impl_->bounds) {
    // Everything up to the null check is set up even without a database, so the destructor can
    // release it in either case.
    zu_vls_init(&hash_text);
    zu_vls_init(&path_text);
    default_view_state = new ZViewState(this);
    default_selection = new ZSelectState(this);
    // The registry owns the default set; default_selection is a second pointer to it.
    selection_sets["default"] = default_selection;
    gedp = ctx;
    if (!ctx || !ctx->dbip) return;
    dbip = ctx->dbip;
    // A database held only in memory has no file name and so no store (draw_cache_create
    // answers null for it).
    dcache = draw_cache_create(dbip->dbi_filename);
    // Visits each bucket of the directory's hash table and follows its chain. The tables start
    // empty, so no reset is asked for.
    for (int i = RT_DBNHASH - 1; i >= 0; --i) {
        for (struct directory *dp = db_dirptr(dbip, i); dp; dp = dp->d_next) update_dp(dp, 0);
    }
}

DbiState::~DbiState() {
    zu_vls_free(&hash_text);
    zu_vls_free(&path_text);
    // This also deletes the default set, which is why default_selection is merely nulled
    // afterwards. The default view state is not in view_states and needs its own delete.
    for (auto &[name, ss] : selection_sets) delete ss;
    selection_sets.clear();
    default_selection = nullptr;
    delete default_view_state;
    default_view_state = nullptr;
    for (auto &[v, vs] : view_states) delete vs;
    view_states.clear();
    draw_cache_destroy(dcache);
    dcache = nullptr;
}

// ---- Recording objects -----------------------------------------------------------------------

unsigned long long DbiState::update_dp(struct directory *dp, int reset) {
    if (!dp || (dp->d_flags & RT_DIR_HIDDEN)) return 0;
    const unsigned long long h = name_hash(dp->d_namep, strlen(dp->d_namep));
    ++generation;
    dp_by_hash[h] = dp;
    // A box computed for the object's earlier shape must not outlive the change.
    bounds.erase(h);

    if (dp->d_flags & RT_DIR_COMB) populate_maps(dp, h, reset);

    // Below, these tables are written just for values that differ from the default, so an old
    // entry would survive if it were not erased first.
    region_ids.erase(h);
    inherit_flags.erase(h);
    colors.erase(h);

    int region_id = kNoRegionId;
    int region_flag = 0;
    int inherit_flag = 0;
    int color = kNoColor;
    const bool have_rid = cached_int(dcache, h, "rid", &region_id);
    const bool have_rf = cached_int(dcache, h, "rf", &region_flag);
    const bool have_if = cached_int(dcache, h, "if", &inherit_flag);
    const bool have_c = cached_int(dcache, h, "c", &color);

    bool loaded_avs = false;
    // One absent value is enough to load the attributes, but those found in the cache are kept and
    // not computed again.
    if (!have_rid || !have_rf || !have_if || !have_c) {
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        // Values computed from attributes that could not be read are the defaults; they are
        // not cached, so that a later run tries the object again.
        const bool read = db5_get_attributes(dbip, &avs, dp) == 0;
        ged_draw_cache *c = read ? dcache : nullptr;
        if (!have_rf) {
            const char *v = zu_avs_get(&avs, "region");
            region_flag = (v && (strcmp(v, "R") == 0 || strcmp(v, "1") == 0)) ? 1 : 0;
            cache_int(c, h, "rf", region_flag);
        }
        if (!have_rid) {
            region_id = kNoRegionId;
            if (const char *v = zu_avs_get(&avs, "region_id")) {
                int parsed = kNoRegionId;
                const char *argv[2] = {v, nullptr};
                // An id that does not parse as one integer leaves -1, the same as having no
                // region_id.
                if (zu_opt_int(nullptr, 1, argv, &parsed) == 1) region_id = parsed;
            }
            cache_int(c, h, "rid", region_id);
        }
        if (!have_if) {
            const char *v = zu_avs_get(&avs, "inherit");
            inherit_flag = (v && strcmp(v, "1") == 0) ? 1 : 0;
            cache_int(c, h, "if", inherit_flag);
        }
        if (!have_c) {
            color = kNoColor;
            const char *v = zu_avs_get(&avs, "color");
            // "color" takes precedence; "rgb" is consulted when it is absent.
            if (!v) v = zu_avs_get(&avs, "rgb");
            struct zu_color zc;
            const char *argv[2] = {v, nullptr};
            if (v && zu_opt_color(nullptr, 1, argv, &zc) > 0) {
                color = (int)color_int(&zc);
                zu_log("have color: %u\n", (unsigned int)color);
            }
            // The absence of a colour is cached too. Otherwise each object without one would have
            // its attributes loaded on every run.
            cache_int(c, h, "c", color);
        }
        loaded_avs = read;
        zu_avs_free(&avs);
    }

    if (region_flag && region_id == kNoRegionId) {
        // A region without an id is region 0 here; the cache keeps the -1 read from the object.
        region_ids[h] = 0;
    } else if (region_id != kNoRegionId) {
        // The id counts even without the region flag: region_id 1000 on a plain combination is
        // recorded as 1000.
        region_ids[h] = region_id;
    }
    if (inherit_flag) inherit_flags[h] = 1;
    if (color != kNoColor) colors[h] = (unsigned int)color;

    if (loaded_avs) zu_log("Had to load avs\n");
    return h;
}

void DbiState::populate_maps(struct directory *dp, unsigned long long phash, int reset) {
    if (!dp || !(dp->d_flags & RT_DIR_COMB)) return;
    ++generation;
    // The old members go before the object is read, so a combination that then fails to load is
    // left with none. Instance texts and bases stay, since other parents may share them; update()
    // sweeps those.
    if (reset) {
        if (auto it = child_sets.find(phash); it != child_sets.end()) it->second.clear();
        if (auto it = child_lists.find(phash); it != child_lists.end()) it->second.clear();
        if (auto it = instance_matrices.find(phash); it != instance_matrices.end())
            it->second.clear();
        if (auto it = child_ops.find(phash); it != child_ops.end()) it->second.clear();
    }
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    RT_CK_COMB(comb);
    // A combination without members has a null tree.
    if (comb->tree) populate_walk_tree(comb->tree, phash);
    rt_db_free_internal(&intern);
}

void DbiState::populate_walk_tree(const union tree *tp, unsigned long long phash) {
    ++generation;
    WalkContext ctx{this, phash, {}};
    // Starting from union means a combination whose tree is a single leaf records that leaf as a
    // union.
    walk_node(tp, ctx, OP_UNION);
}

// Drops the stored values as well as those in memory. update_dp prefers cached values to the
// object's attributes, so after an attribute change it would bring back the old ones unless this
// ran first.
void DbiState::clear_cache(struct directory *dp) {
    if (!dp || !dcache) return;
    const unsigned long long h = name_hash(dp->d_namep, strlen(dp->d_namep));
    ++generation;
    for (const char *suffix : {"bb", "rid", "rf", "if", "c"}) draw_cache_del(dcache, h, suffix);
    bounds.erase(h);
    region_ids.erase(h);
    inherit_flags.erase(h);
    colors.erase(h);
}

// ---- Applying changes ------------------------------------------------------------------------

int DbiState::update() {
    if (added_dps.empty() && changed_dps.empty() && removed_hashes.empty()) {
        changed_hashes.clear();
        removed_names.clear();
        return 0;
    }
    ++generation;
    if (need_update_nref) {
        db_update_nref(dbip);
        need_update_nref = false;
    }

    changed_hashes.clear();
    for (struct directory *dp : changed_dps)
        changed_hashes.insert(name_hash(dp->d_namep, strlen(dp->d_namep)));

    for (unsigned long long r : removed_hashes) {
        zu_log("removed: %llu\n", r);
        // References to the removed object stay printable after this update
        for (auto &[parent, children] : child_lists) {
            for (unsigned long long c : children) {
                // A plain reference has the removed object's own hash and takes its text from
                // removed_names.
                if (c == r) {
                    if (auto n = removed_names.find(r); n != removed_names.end())
                        missing_names[c] = n->second;
                    continue;
                }
                auto b = instance_bases.find(c);
                // A repeat such as "bolt@1" has another hash than "bolt", so it is matched through
                // its base and keeps its instance text.
                if (b != instance_bases.end() && b->second == r) missing_names[c] = instance_texts[c];
            }
        }
        // Erases what was recorded for the object itself, including its entries as a parent. Its
        // place in other combinations' lists stays, as those still refer to it by name.
        dp_by_hash.erase(r);
        bounds.erase(r);
        inherit_flags.erase(r);
        colors.erase(r);
        region_ids.erase(r);
        instance_matrices.erase(r);
        child_ops.erase(r);
        child_sets.erase(r);
        child_lists.erase(r);
    }

    for (struct directory *dp : added_dps) {
        zu_log("added: %s\n", dp->d_namep);
        const unsigned long long h = update_dp(dp, 0);
        missing_names.erase(h);
    }
    for (struct directory *dp : changed_dps) {
        zu_log("changed: %s\n", dp->d_namep);
        // The old members are still recorded here, hence the reset.
        update_dp(dp, 1);
    }

    // Forget instances that no combination holds any more
    std::unordered_set<unsigned long long> held;
    for (auto &[parent, children] : child_lists) held.insert(children.begin(), children.end());
    for (auto it = instance_bases.begin(); it != instance_bases.end();) {
        if (!held.count(it->first)) {
            instance_texts.erase(it->first);
            it = instance_bases.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = instance_texts.begin(); it != instance_texts.end();) {
        it = held.count(it->first) ? std::next(it) : instance_texts.erase(it);
    }

    // Redraw every view state with the views that share it, while the change sets still hold
    // this update's changes
    if (gedp) {
        // Views that are not independent all map to the default state; grouping them gives one
        // redraw per state rather than one per view.
        std::unordered_map<ZViewState *, std::unordered_set<struct zview *>> groups;
        struct zu_ptbl *views = zv_set_views(&gedp->ged_views);
        for (size_t i = 0; views && i < (size_t)views->count; ++i) {
            auto *v = static_cast<struct zview *>(ZU_PTBL_GET(views, i));
            if (v) groups[get_view_state(v)].insert(v);
        }
        for (auto &[vs, vset] : groups) vs->redraw(nullptr, vset, 1);
    }

    added_dps.clear();
    changed_dps.clear();
    changed_hashes.clear();
    removed_hashes.clear();
    removed_names.clear();
    return 1;
}

// ---- Registries ------------------------------------------------------------------------------

ZViewState *DbiState::get_view_state(struct zview *v) {
    if (!v || !v->gv_independent) return default_view_state;
    auto it = view_states.find(v);
    if (it != view_states.end()) return it->second;
    auto *vs = new ZViewState(this);
    view_states[v] = vs;
    return vs;
}

std::vector<ZSelectState *> DbiState::get_selected_states(const char *sname) {
    std::vector<ZSelectState *> out;
    if (names_default(sname)) {
        out.push_back(default_selection);
        return out;
    }
    // A pattern selects among existing sets and creates none, so the result can be empty. "*"
    // includes the default set, which is registered by name.
    if (strchr(sname, '*')) {
        for (auto &[name, ss] : selection_sets) {
            if (zu_path_match(sname, name.c_str(), 0) == 0) out.push_back(ss);
        }
        return out;
    }
    for (auto &[name, ss] : selection_sets) {
        if (zu_strcasecmp(name.c_str(), sname) == 0) out.push_back(ss);
    }
    // An exact name that matches nothing creates the set, so this branch yields at least one.
    // Matching ignores case: asking for "Parts" when "parts" exists returns the existing set.
    if (out.empty()) {
        auto *ss = new ZSelectState(this);
        selection_sets[sname] = ss;
        out.push_back(ss);
    }
    return out;
}

// Unlike get_selected_states, this creates nothing and does not expand patterns: a "*" is compared
// as an ordinary character, and an unknown name gives null.
ZSelectState *DbiState::find_selected_state(const char *sname) {
    if (names_default(sname)) return default_selection;
    for (auto &[name, ss] : selection_sets) {
        if (zu_strcasecmp(name.c_str(), sname) == 0) return ss;
    }
    return nullptr;
}

void DbiState::put_selected_state(const char *sname) {
    if (names_default(sname)) {
        // The default set always survives; it is only emptied.
        default_selection->clear();
        return;
    }
    for (auto it = selection_sets.begin(); it != selection_sets.end(); ++it) {
        if (zu_strcasecmp(it->first.c_str(), sname) == 0) {
            // Pointers to this set obtained earlier from the lookups above are dangling from here
            // on.
            delete it->second;
            selection_sets.erase(it);
            // The erase invalidated the iterator, so the loop must not go on.
            return;
        }
    }
}

std::vector<std::string> DbiState::list_selection_sets() {
    std::vector<std::string> names;
    // The default set's name is listed as well.
    for (auto &[name, ss] : selection_sets) names.push_back(name);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return natural_compare(a.c_str(), b.c_str()) < 0;
    });
    return names;
}
