// ZViewState: what one view shows of the database, by path and draw mode: staging, erasing,
// the status of drawn paths against the mirror's change sets, the collapsed description of
// what is drawn and the queries over it.

#include <geocmd/dbi_state.h>

#include "dbi_state_private.h"

#include <algorithm>
#include <span>
#include <type_traits>

#include <zu/log.h>
#include <zv/scene_obj.h>

#include "../ged_release_private.h"

using WalkDrawn = ZViewState::Impl::WalkDrawn;

namespace {

// True when the last element of the path occurs earlier in it.
bool repeats_last(const std::vector<unsigned long long> &path) {
    if (path.size() < 2) return false;
    return std::find(path.begin(), path.end() - 1, path.back()) != path.end() - 1;
}

// True when the two paths' first n elements are the same (both have at least n).
bool same_prefix(std::span<const unsigned long long> a, std::span<const unsigned long long> b,
                 size_t n) {
    // From the last element of the prefix, where paths of different parents differ most often
    // (a loop: the prefixes are short, shorter than a library comparison's set-up)
    while (n--) {
        if (a[n] != b[n]) return false;
    }
    return true;
}

// How many entries ahead of the one in hand the memory of an entry is asked for, in the walks
// over the drawn paths below: their paths and tables are scattered over more memory than the
// caches hold.
constexpr size_t kPathsAhead = 8;

// The children of an element, or null when it has no entry (a primitive, or a combination
// that never had members).
const DbiState::ChildSet *children_of(DbiState *s, unsigned long long e) {
    auto it = s->child_sets.find(e);
    return it == s->child_sets.end() ? nullptr : &it->second;
}

}  // namespace

ZViewState::ZViewState(DbiState *s)
    : impl_(std::make_unique<Impl>()),
      scene_objs(impl_->scene_objs),
      drawn_paths(impl_->drawn_paths),
      dbi_state(s),
      mode_fully_drawn(impl_->mode_fully_drawn),
      all_fully_drawn(impl_->all_fully_drawn),
      mode_partly_drawn(impl_->mode_partly_drawn),
      all_partly_drawn(impl_->all_partly_drawn) {}

ZViewState::~ZViewState() = default;

// ---- Staging and erasing ---------------------------------------------------------------------

void ZViewState::add_path(const char *path) {
    if (!path) return;
    std::vector<unsigned long long> p = dbi_state->digest_path(path);
    add_hpath(p);
}

void ZViewState::add_hpath(std::vector<unsigned long long> &path) {
    if (path.empty()) return;
    staged_paths.push_back(path);
}

void ZViewState::erase_path(int mode, int argc, const char **argv) {
    if (!argc || !argv) return;
    ReleaseBatch batch;
    for (int i = 0; i < argc; ++i) {
        std::vector<unsigned long long> p = dbi_state->digest_path(argv[i]);
        if (p.empty()) continue;
        const unsigned long long e = p.back();
        p.pop_back();
        erase_hpath(mode, e, p, false);
    }
    // Nothing erased leaves the collapsed state as it is
    if (collapsed_stale) cache_collapsed();
}

void ZViewState::erase_hpath(int mode, unsigned long long c_hash,
                             std::vector<unsigned long long> &path_hashes, bool cache_collapse) {
    // What a redraw's walks drew is no longer all that is drawn
    impl_->walk_drawn_whole_ = false;
    const DbiState::ChildSet *children = children_of(dbi_state, c_hash);
    const bool has_children = children && !children->empty();
    path_hashes.push_back(c_hash);

    // The path's own objects. Besides leaves, a combination is drawn as one object at its own
    // path in modes 3 and 5, and also when it is hidden, has lost all its members or repeats
    // along the path, in any mode: such an object goes with its path whatever the mode, or it
    // would stay on screen with nothing left to erase it.
    const unsigned long long h = path_hash(path_hashes, 0);
    auto so = scene_objs.find(h);
    if (so != scene_objs.end()) {
        if (mode < 0) {
            collapsed_stale = true;
            for (auto &[m, obj] : so->second) {
                release_scene_obj(obj);
                ++impl_->released_objs_;
            }
            for (auto &[m, fully] : mode_fully_drawn) fully.erase(h);
            scene_objs.erase(so);
        } else {
            auto mo = so->second.find(mode);
            if (mo != so->second.end()) {
                collapsed_stale = true;
                release_scene_obj(mo->second);
                ++impl_->released_objs_;
                so->second.erase(mo);
                if (auto f = mode_fully_drawn.find(mode); f != mode_fully_drawn.end())
                    f->second.erase(h);
            }
        }
        auto left = scene_objs.find(h);
        if (left == scene_objs.end() || left->second.empty()) {
            if (auto d = drawn_paths.find(h); d != drawn_paths.end()) {
                keep_path_storage(d->second);
                drawn_paths.erase(d);
            }
            all_fully_drawn.erase(h);
        }
    }

    // The walk down stops at a repeated element, so that a cyclic hierarchy ends.
    if (repeats_last(path_hashes)) {
        path_hashes.pop_back();
        return;
    }

    if (has_children) {
        for (unsigned long long c : *children) erase_hpath(mode, c, path_hashes, false);
    }
    path_hashes.pop_back();
    if (cache_collapse) cache_collapsed();
}

void ZViewState::keep_path_storage(std::vector<unsigned long long> &path) {
    if (impl_->spare_paths_.size() < kSparePathsKept && path.capacity())
        impl_->spare_paths_.push_back(std::move(path));
}

unsigned long long ZViewState::path_hash(std::vector<unsigned long long> &path, size_t max_len) {
    return dbi_state->path_hash(path, max_len);
}

void ZViewState::clear() {
    collapsed_stale = true;
    impl_->quiet_walk_.valid = false;
    scene_objs.clear();
    drawn_paths.clear();
    staged_paths.clear();
    mode_collapsed.clear();
    all_collapsed.clear();
    mode_fully_drawn.clear();
    all_fully_drawn.clear();
    mode_partly_drawn.clear();
    all_partly_drawn.clear();
}

// ---- Status against the change sets ----------------------------------------------------------

int ZViewState::check_status(std::unordered_set<unsigned long long> *invalid_objects,
                             std::unordered_set<unsigned long long> *changed_paths,
                             unsigned long long phash, std::vector<unsigned long long> &cpath,
                             bool lcheck) {
    const auto &changed = dbi_state->changed_hashes;
    const auto &removed = dbi_state->removed_hashes;
    if (!removed.empty() && changed.empty()) return 0;
    // With both sets empty nothing along or below the path can have changed.
    if (removed.empty() && changed.empty()) return 0;

    bool invalid = false;
    const size_t n = cpath.size();
    for (size_t i = 0; i < n && !invalid; ++i) {
        const unsigned long long e = cpath[i];
        if (i > 0 && cpath[i - 1] && changed.count(cpath[i - 1])) {
            const auto *kids = children_of(dbi_state, cpath[i - 1]);
            if (!kids || !kids->count(e)) {
                invalid = true;
                break;
            }
        }
        if (removed.count(e)) {
            if (i > 0 && i == n - 1) {
                if (changed_paths) changed_paths->insert(phash);
                return 2;
            }
            invalid = true;
            break;
        }
        if (changed.count(e)) {
            zu_log("changed\n");
            if (changed_paths) changed_paths->insert(phash);
            if (i == n - 1) return 0;
        }
    }

    if (!invalid) {
        if (lcheck && n) {
            std::vector<unsigned long long> visited(cpath.begin(), cpath.end() - 1);
            if (leaf_check(cpath.back(), visited) == 3 && changed_paths)
                changed_paths->insert(phash);
        }
        return 0;
    }
    if (invalid_objects) invalid_objects->insert(phash);
    if (changed_paths) changed_paths->erase(phash);
    return 1;
}

int ZViewState::leaf_check(unsigned long long chash,
                           std::vector<unsigned long long> &path_hashes) {
    if (!chash) return 0;
    if (dbi_state->removed_hashes.count(chash) || dbi_state->changed_hashes.count(chash)) return 3;
    // The visited path only grows during one check: an object reached a second time, through
    // a cycle or a second parent, is not searched again.
    path_hashes.push_back(chash);
    if (repeats_last(path_hashes)) return 0;
    const auto *kids = children_of(dbi_state, chash);
    if (!kids || kids->empty()) return 0;
    for (unsigned long long c : *kids) {
        if (leaf_check(c, path_hashes) == 3) return 3;
    }
    return 0;
}

// ---- The collapsed state ---------------------------------------------------------------------

namespace {

// A drawn path taking part in the collapse: its hash and the elements of its path in
// drawn_paths (their array, not the table's entry, which is read only to find them).
struct Member {
    unsigned long long hash;
    std::span<const unsigned long long> path;
};

Member member_of(unsigned long long h, const std::vector<unsigned long long> &path) {
    return {h, std::span<const unsigned long long>(path.data(), path.size())};
}

// The hash of the path's first n elements (0 < n <= its length).
unsigned long long prefix_hash(DbiState *s, std::span<const unsigned long long> p, size_t n) {
    return s->path_hash(p.data(), n);
}
// Path length to the drawn paths standing for subtrees whose top is their prefix of that length.
using Levels = std::map<size_t, std::vector<Member>>;

// True when every child of the parent is among the distinct elements.
bool all_children_present(const DbiState::ChildSet &kids,
                          const geocmd::FlatHashSet<unsigned long long> &present) {
    return std::all_of(kids.begin(), kids.end(),
                       [&](unsigned long long e) { return present.contains(e); });
}

// The collapse proper over lists of members (see depth_group_collapse), into the sets of the
// view state's tables or of a caller's.
template <class HashSet>
void collapse_levels(DbiState *s, std::vector<std::vector<unsigned long long>> &collapsed,
                     HashSet &d_paths, HashSet &p_d_paths, Levels &levels) {
    constexpr bool kFlatSets = std::is_same_v<HashSet, geocmd::FlatHashSet<unsigned long long>>;
    // A member with its path's element at the level's depth, read while grouping
    struct Grouped {
        Member m;
        unsigned long long elem;
    };
    // A group's members are by_group[first, first + count), in the level's order
    struct Group {
        unsigned long long parent_obj = 0;
        size_t first = 0, count = 0;
    };
    geocmd::FlatHashMap<unsigned long long, size_t> group_of;
    std::vector<Group> groups;
    std::vector<size_t> group_at;  // per member of the level
    std::vector<unsigned long long> elems;
    std::vector<Grouped> by_group;
    while (!levels.empty()) {
        const size_t c = levels.rbegin()->first;
        if (c == 1) break;
        const std::vector<Member> level = std::move(levels.rbegin()->second);
        levels.erase(c);

        // The members of each parent prefix. Members of one parent mostly come one after
        // another, so the hash of the previous member's prefix is reused when it is the same.
        // Each group's members are counted first and then placed side by side.
        group_of.clear();
        groups.clear();
        group_at.resize(level.size());
        elems.resize(level.size());
        std::span<const unsigned long long> prev;
        size_t prev_group = 0;
        for (size_t i = 0; i < level.size(); ++i) {
            if (i + kPathsAhead < level.size())
                __builtin_prefetch(level[i + kPathsAhead].path.data());
            const std::span<const unsigned long long> p = level[i].path;
            if (prev.empty() || !same_prefix(p, prev, c - 1)) {
                auto [it, fresh] = group_of.try_emplace(prefix_hash(s, p, c - 1), groups.size());
                if (fresh) groups.emplace_back();
                prev = p;
                prev_group = it->second;
            }
            Group &g = groups[prev_group];
            g.parent_obj = p[c - 2];
            ++g.count;
            group_at[i] = prev_group;
            elems[i] = p[c - 1];
        }
        std::vector<size_t> next(groups.size());  // the next place of each group's members
        for (size_t gi = 0, at = 0; gi < groups.size(); at += groups[gi++].count)
            groups[gi].first = next[gi] = at;
        by_group.resize(level.size());
        for (size_t i = 0; i < level.size(); ++i)
            by_group[next[group_at[i]]++] = {level[i], elems[i]};

        for (Group &g : groups) {
            const std::span<const Grouped> members(by_group.data() + g.first, g.count);
            // Each member's prefix of this length is fully drawn (a member whose whole path is
            // this long is its own drawn path, whose hash it is). While every one of those
            // prefixes is new to the set, the members' elements at this depth are distinct, and
            // the group covers its parent's children when as many of those elements are
            // children; fewer members than children cannot cover them all. Members that are the
            // children themselves, one each in the children's order (as a walk down the parent
            // draws them), cover them without a search.
            const auto *kids = children_of(s, g.parent_obj);
            const bool may_cover = kids && !kids->empty() && members.size() >= kids->size();
            const bool in_order =
                may_cover && members.size() == kids->size() &&
                std::equal(members.begin(), members.end(), kids->begin(),
                           [](const Grouped &x, unsigned long long e) { return x.elem == e; });
            const bool search = may_cover && !in_order;
            size_t fresh = 0, kids_met = 0;
            for (size_t i = 0; i < members.size(); ++i) {
                const Member &m = members[i].m;
                if (i + kPathsAhead < members.size()) {
                    const Grouped &next = members[i + kPathsAhead];
                    if constexpr (kFlatSets) {
                        if (next.m.path.size() == c) d_paths.prefetch(next.m.hash);
                    }
                    if (search) kids->prefetch(next.elem);
                }
                fresh += d_paths.insert(m.path.size() == c ? m.hash : prefix_hash(s, m.path, c))
                             .second;
                if (search) kids_met += kids->contains(members[i].elem);
            }
            bool complete = !kids || kids->empty();
            if (in_order) {
                complete = true;
            } else if (may_cover && fresh == members.size()) {
                complete = kids_met == kids->size();
            } else if (may_cover) {
                // Some members share their element here: the distinct ones are counted
                geocmd::FlatHashSet<unsigned long long> present;
                present.reserve(members.size());
                for (const Grouped &x : members) present.insert(x.elem);
                complete = present.size() >= kids->size() && all_children_present(*kids, present);
            }
            if (complete) {
                // The first member now stands for the parent prefix
                levels[c - 1].push_back(members.front().m);
                continue;
            }
            for (const Grouped &x : members)
                collapsed.emplace_back(x.m.path.begin(), x.m.path.begin() + (ptrdiff_t)c);
            // The prefixes above are shared by the group: marked once
            const std::span<const unsigned long long> p = members.front().m.path;
            for (size_t k = c - 1; k >= 1; --k) p_d_paths.insert(prefix_hash(s, p, k));
        }
    }

    if (auto tops = levels.find(1); tops != levels.end()) {
        for (const Member &x : tops->second) {
            std::vector<unsigned long long> top{x.path.front()};
            d_paths.insert(s->path_hash(top, 0));
            collapsed.push_back(std::move(top));
        }
    }
}

}  // namespace

void ZViewState::cache_collapsed() {
    collapsed_stale = false;
    // A walk of the collapse rebuilt here has not been made yet
    impl_->quiet_walk_.valid = false;
    // Draw mode to the paths drawn in it (each path looked up once)
    std::map<int, std::vector<Member>> by_mode;
    size_t drawn = 0;
    int last_mode = 0;
    std::vector<Member> *last_list = nullptr;  // paths mostly come in one mode after another
    auto add_member = [&](int m, const Member &x) {
        if (!last_list || m != last_mode) {
            last_mode = m;
            last_list = &by_mode[m];
            // Mostly every path is drawn in one mode
            if (last_list->empty()) last_list->reserve(drawn_paths.size());
        }
        last_list->push_back(x);
    };
    if (impl_->collapse_from_walk_) {
        // A redraw that began with nothing drawn noted every path its walks drew, each of them
        // with an object: the same members, in the order drawn
        for (const WalkDrawn &w : impl_->walk_drawn_)
            add_member(w.mode, {w.hash, std::span<const unsigned long long>(w.elements, w.length)});
        drawn = drawn_paths.size();
    } else {
        auto ahead = drawn_paths.begin();
        for (size_t k = 0; k < kPathsAhead && ahead != drawn_paths.end(); ++k, ++ahead)
            scene_objs.prefetch(ahead->first);
        for (auto &[h, path] : drawn_paths) {
            if (ahead != drawn_paths.end()) scene_objs.prefetch((ahead++)->first);
            auto so = scene_objs.find(h);
            if (so == scene_objs.end() || so->second.empty()) continue;
            ++drawn;
            for (auto &[m, obj] : so->second) add_member(m, member_of(h, path));
        }
    }

    // A top-level path is its own collapsed path and fully drawn; longer ones are grouped by
    // length for the collapse (mostly all of one length: a level is sized for them all at once,
    // and found once for each run of members of one length)
    struct SortIn {
        std::vector<std::vector<unsigned long long>> &collapsed;
        geocmd::FlatHashSet<unsigned long long> &fully;
        Levels &levels;
        size_t expect;
        size_t last_length = 0;
        std::vector<Member> *last_level = nullptr;
        void operator()(const Member &x) {
            const size_t n = x.path.size();
            if (n == 1) {
                collapsed.emplace_back(x.path.begin(), x.path.end());
                fully.insert(x.hash);
                return;
            }
            if (!last_level || n != last_length) {
                last_length = n;
                last_level = &levels[n];
                if (last_level->empty()) last_level->reserve(expect);
            }
            last_level->push_back(x);
        }
    };

    // The tables of modes no longer drawn go; those of the others are emptied in place, keeping
    // their storage for the paths that come back. The drawn sets of a mode that goes keep
    // theirs for a mode drawn later, as after an erase of everything and a fresh drawing.
    auto keep_drawn_modes = [&](auto &table, auto &&keep_storage) {
        for (auto it = table.begin(); it != table.end();) {
            if (by_mode.count(it->first)) {
                it->second.clear();
                ++it;
            } else {
                keep_storage(it->second);
                it = table.erase(it);
            }
        }
    };
    using DrawnSet = geocmd::FlatHashSet<unsigned long long>;
    auto keep_set = [](std::vector<DrawnSet> &spare) {
        return [&spare](DrawnSet &set) {
            if (spare.size() >= kSpareSetsKept) return;
            set.clear();
            spare.push_back(std::move(set));
        };
    };
    auto drawn_set = [](auto &table, int m, std::vector<DrawnSet> &spare) -> DrawnSet & {
        auto [it, made] = table.try_emplace(m);
        if (made && !spare.empty()) {
            it->second = std::move(spare.back());
            spare.pop_back();
        }
        return it->second;
    };
    keep_drawn_modes(mode_collapsed, [](auto &) {});
    keep_drawn_modes(mode_fully_drawn, keep_set(impl_->spare_fully_sets_));
    keep_drawn_modes(mode_partly_drawn, keep_set(impl_->spare_partly_sets_));
    for (auto &[m, members] : by_mode) {
        DrawnSet &fully = drawn_set(mode_fully_drawn, m, impl_->spare_fully_sets_);
        DrawnSet &partly = drawn_set(mode_partly_drawn, m, impl_->spare_partly_sets_);
        // Every member's path is fully drawn, and so are the combinations above them that
        // collapse: about one entry per member
        fully.reserve(members.size());
        Levels levels;
        std::vector<std::vector<unsigned long long>> &collapsed = mode_collapsed[m];
        SortIn sort_in{collapsed, fully, levels, members.size()};
        for (const Member &x : members) sort_in(x);
        collapse_levels(dbi_state, collapsed, fully, partly, levels);
    }

    // Over all modes: a path drawn in several modes is visited once per mode, and takes part
    // in the collapse once. With one mode drawn, that is the same walk over the same paths as
    // the mode's own.
    if (by_mode.size() == 1) {
        const int m = by_mode.begin()->first;
        all_collapsed = mode_collapsed[m];
        all_fully_drawn = mode_fully_drawn[m];
        all_partly_drawn = mode_partly_drawn[m];
        return;
    }
    all_collapsed.clear();
    all_fully_drawn.clear();
    all_partly_drawn.clear();
    all_fully_drawn.reserve(drawn);
    Levels levels;
    geocmd::FlatHashSet<unsigned long long> grouped;
    SortIn sort_in{all_collapsed, all_fully_drawn, levels, drawn};
    for (auto &[m, members] : by_mode) {
        for (const Member &x : members) {
            if (x.path.size() == 1 || grouped.insert(x.hash).second) sort_in(x);
        }
    }
    collapse_levels(dbi_state, all_collapsed, all_fully_drawn, all_partly_drawn, levels);
}

void ZViewState::depth_group_collapse(
    std::vector<std::vector<unsigned long long>> &collapsed,
    std::unordered_set<unsigned long long> &d_paths,
    std::unordered_set<unsigned long long> &p_d_paths,
    std::map<size_t, std::unordered_set<unsigned long long>> &depth_groups) {
    Levels levels;
    for (auto &[c, hashes] : depth_groups) {
        auto &level = levels[c];
        for (unsigned long long x : hashes) level.push_back(member_of(x, drawn_paths.at(x)));
    }
    collapse_levels(dbi_state, collapsed, d_paths, p_d_paths, levels);
    // What is left of the group table: the top-level group, when the collapse reached it
    depth_groups.clear();
    if (auto tops = levels.find(1); tops != levels.end()) {
        for (const Member &x : tops->second) depth_groups[1].insert(x.hash);
    }
}

// ---- Queries ---------------------------------------------------------------------------------

std::vector<std::string> ZViewState::list_drawn_paths(int mode, bool list_collapsed) {
    std::vector<std::string> out;
    auto add = [&](const std::vector<unsigned long long> &path) {
        out.emplace_back(dbi_state->pathstr(path, 0));
    };
    if (list_collapsed) {
        if (mode < 0) {
            for (const auto &p : all_collapsed) add(p);
        } else if (auto mc = mode_collapsed.find(mode); mc != mode_collapsed.end()) {
            for (const auto &p : mc->second) add(p);
        }
    } else if (mode < 0) {
        for (const auto &[h, p] : drawn_paths) add(p);
    } else {
        for (const auto &[h, modes] : scene_objs) {
            if (!modes.count(mode)) continue;
            if (auto dp = drawn_paths.find(h); dp != drawn_paths.end()) add(dp->second);
        }
    }
    std::sort(out.begin(), out.end(), [](const std::string &a, const std::string &b) {
        return natural_compare(a.c_str(), b.c_str()) < 0;
    });
    return out;
}

size_t ZViewState::count_drawn_paths(int mode, bool list_collapsed) {
    if (mode < 0) return list_collapsed ? all_collapsed.size() : drawn_paths.size();
    if (list_collapsed) {
        auto mc = mode_collapsed.find(mode);
        return mc == mode_collapsed.end() ? 0 : mc->second.size();
    }
    size_t n = 0;
    for (const auto &[h, modes] : scene_objs) n += modes.count(mode);
    return n;
}

int ZViewState::is_hdrawn(int mode, unsigned long long phash) {
    if (mode < 0) {
        if (all_fully_drawn.count(phash)) return 1;
        return all_partly_drawn.count(phash) ? 2 : 0;
    }
    auto fully = mode_fully_drawn.find(mode);
    if (fully == mode_fully_drawn.end()) return 0;
    if (fully->second.count(phash)) return 1;
    auto partly = mode_partly_drawn.find(mode);
    return (partly != mode_partly_drawn.end() && partly->second.count(phash)) ? 2 : 0;
}

void ZViewState::print_view_state(struct zu_vls *outvls) {
    struct zu_vls tmp = ZU_VLS_EMPTY;
    struct zu_vls *out = outvls ? outvls : &tmp;
    zu_vls_printf(out, "Object count: %zd\n", (ssize_t)drawn_paths.size());
    struct zu_vls ptext = ZU_VLS_EMPTY;
    for (auto &[phash, path] : drawn_paths) {
        dbi_state->print_path(&ptext, path, 0, 1);
        zu_vls_printf(out, "%s\n", zu_vls_cstr(&ptext));
    }
    zu_vls_free(&ptext);
    zu_vls_free(&tmp);
}
