// ZSelectState: one named set of selected paths and the sets derived from it (active paths,
// the prefixes of selected paths, and the combinations holding a selected object).

#include <geocmd/dbi_state.h>
#include "dbi_state_private.h"

#include <algorithm>
#include <deque>
#include <map>

#include <geocmd/ged.h>
#include <zu/hash.h>
#include <zu/ptbl.h>
#include <zv/scene_obj.h>
#include <zv/view_set.h>

namespace {

using HashPath = std::vector<unsigned long long>;

// 1 when the last element of the path occurs earlier in it.
bool last_repeats(const HashPath &path) {
    return path.size() > 1 && std::find(path.begin(), path.end() - 1, path.back()) != path.end() - 1;
}

// The children of an element, or null when it has no entry in the child table.
const DbiState::ChildSet *children_of(DbiState *s, unsigned long long h) {
    auto it = s->child_sets.find(h);
    return it == s->child_sets.end() ? nullptr : &it->second;
}

// Every step of the path is a link of the hierarchy: each element but the last has children
// and the next element is one of them.
bool links_exist(DbiState *s, const HashPath &path) {
    for (size_t i = 1; i < path.size(); ++i) {
        const auto *kids = children_of(s, path[i - 1]);
        if (!kids || !kids->count(path[i])) return false;
    }
    return true;
}

HashPath without_last(const HashPath &path) { return HashPath(path.begin(), path.end() - 1); }

// Visits the hash of the parent path plus the element and of every path below it; a cycle ends
// the walk at the repeated element. The parent path is as on entry afterwards.
template <typename Visit>
void walk_below(DbiState *s, unsigned long long e, HashPath &path, const Visit &visit) {
    path.push_back(e);
    visit(s->path_hash(path, 0));
    if (!last_repeats(path)) {
        if (const auto *kids = children_of(s, e)) {
            for (unsigned long long c : *kids) walk_below(s, c, path, visit);
        }
    }
    path.pop_back();
}

}  // namespace

ZSelectState::ZSelectState(DbiState *s) : dbi_state(s) {}

// ---- Selecting and unselecting ---------------------------------------------------------------

int ZSelectState::select_path(const char *path, bool update) {
    if (!path) return 0;
    HashPath hpath = dbi_state->digest_path(path);
    if (hpath.empty()) return 0;
    const int ret = select_hpath(hpath);
    if (update) characterize();
    return ret;
}

int ZSelectState::select_hpath(std::vector<unsigned long long> &hpath) {
    if (hpath.empty()) return 0;
    const unsigned long long h = dbi_state->path_hash(hpath, 0);
    if (selected.count(h)) return 1;
    if (!links_exist(dbi_state, hpath)) return 0;

    // Selected paths never overlap: the ancestors and the descendants of the path go.
    // An ancestor that was selected also takes the active marks of its whole subtree with it,
    // or its other branches would stay highlighted with nothing selected above them; the
    // new path's own subtree becomes active again through characterize.
    for (size_t n = hpath.size() - 1; n >= 1; --n) {
        const unsigned long long ph = dbi_state->path_hash(hpath, n);
        active.erase(ph);
        if (!selected.erase(ph)) continue;
        HashPath above(hpath.begin(), hpath.begin() + (long)n - 1);
        walk_below(dbi_state, hpath[n - 1], above, [this](unsigned long long h) { active.erase(h); });
    }
    if (const auto *kids = children_of(dbi_state, hpath.back())) {
        for (unsigned long long c : *kids) {
            HashPath below = hpath;
            clear_paths(c, below);
        }
    }
    selected[h] = hpath;
    return 1;
}

int ZSelectState::deselect_path(const char *path, bool update) {
    if (!path) return 0;
    HashPath hpath = dbi_state->digest_path(path);
    if (hpath.empty()) return 0;
    const int ret = deselect_hpath(hpath);
    if (update) characterize();
    return ret;
}

int ZSelectState::deselect_hpath(std::vector<unsigned long long> &hpath) {
    if (hpath.empty()) return 0;
    if (const auto *kids = children_of(dbi_state, hpath.back())) {
        for (unsigned long long c : *kids) {
            HashPath below = hpath;
            clear_paths(c, below);
        }
    }
    const unsigned long long h = dbi_state->path_hash(hpath, 0);
    selected.erase(h);
    active.erase(h);
    return 1;
}

void ZSelectState::clear_paths(unsigned long long c_hash,
                               std::vector<unsigned long long> &path_hashes) {
    walk_below(dbi_state, c_hash, path_hashes, [this](unsigned long long h) {
        selected.erase(h);
        active.erase(h);
    });
}

void ZSelectState::add_paths(unsigned long long c_hash,
                             std::vector<unsigned long long> &path_hashes) {
    walk_below(dbi_state, c_hash, path_hashes, [this](unsigned long long h) { active.insert(h); });
}

void ZSelectState::clear() {
    selected.clear();
    active.clear();
    characterize();
}

// ---- The derived sets ------------------------------------------------------------------------

void ZSelectState::characterize() {
    active_parents.clear();
    immediate_parents.clear();
    grand_parents.clear();

    // Everything at and below a selected path is active; its proper prefixes are active parents
    for (auto &[phash, path] : selected) {
        if (path.empty()) continue;
        HashPath parent = without_last(path);
        add_paths(path.back(), parent);
        for (size_t n = path.size() - 1; n >= 1; --n)
            active_parents.insert(dbi_state->path_hash(path, n));
    }

    // The parents of every object, database-wide
    std::unordered_map<unsigned long long, std::unordered_set<unsigned long long>> parents;
    for (auto &[parent, kids] : dbi_state->child_sets) {
        for (unsigned long long c : kids) parents[c].insert(parent);
    }

    for (auto &[phash, path] : selected) {
        if (path.empty()) continue;
        auto it = parents.find(path.back());
        if (it != parents.end()) immediate_parents.insert(it->second.begin(), it->second.end());
    }

    // The ancestors of the immediate parents, breadth first. Every walk of the hierarchy stops
    // at a repeated element: an ancestor already recorded is not queued again, so a cycle
    // above a selected object visits each ancestor once and ends.
    std::deque<unsigned long long> queue(immediate_parents.begin(), immediate_parents.end());
    while (!queue.empty()) {
        const unsigned long long x = queue.front();
        queue.pop_front();
        auto it = parents.find(x);
        if (it == parents.end()) continue;
        for (unsigned long long y : it->second) {
            if (grand_parents.insert(y).second) queue.push_back(y);
        }
    }
}

void ZSelectState::refresh() {
    active.clear();
    for (auto it = selected.begin(); it != selected.end();) {
        it = links_exist(dbi_state, it->second) ? std::next(it) : selected.erase(it);
    }
    for (auto &[phash, path] : selected) {
        if (path.empty()) continue;
        HashPath parent = without_last(path);
        add_paths(path.back(), parent);
    }
}

// ---- Collapsing and expanding ----------------------------------------------------------------

void ZSelectState::collapse() {
    std::vector<HashPath> out;
    // Path length to the hashes of selected paths; each stands for the subtree at its prefix
    // of that length
    std::map<size_t, std::unordered_set<unsigned long long>> groups;
    for (auto &[phash, path] : selected) {
        if (path.size() == 1)
            out.push_back(path);
        else if (path.size() > 1)
            groups[path.size()].insert(phash);
    }

    while (!groups.empty()) {
        auto deepest = std::prev(groups.end());
        const size_t c = deepest->first;
        if (c == 1) break;

        // Group the members by the prefix above their length-c element
        struct Parent {
            unsigned long long obj = 0;
            std::vector<unsigned long long> members;
        };
        std::vector<unsigned long long> parent_order;
        std::unordered_map<unsigned long long, Parent> by_parent;
        for (unsigned long long x : deepest->second) {
            const HashPath &p = selected[x];
            const unsigned long long key = dbi_state->path_hash(p, c - 1);
            auto [it, fresh] = by_parent.try_emplace(key);
            if (fresh) parent_order.push_back(key);
            it->second.obj = p[c - 2];
            it->second.members.push_back(x);
        }

        for (unsigned long long key : parent_order) {
            const Parent &g = by_parent[key];
            std::unordered_set<unsigned long long> present;
            for (unsigned long long x : g.members) present.insert(selected[x][c - 1]);
            bool complete = true;
            if (const auto *kids = children_of(dbi_state, g.obj)) {
                for (unsigned long long k : *kids) {
                    if (!present.count(k)) {
                        complete = false;
                        break;
                    }
                }
            }
            if (complete) {
                // The first member now stands for the parent's prefix
                groups[c - 1].insert(g.members.front());
            } else {
                for (unsigned long long x : g.members) {
                    const HashPath &p = selected[x];
                    out.emplace_back(p.begin(), p.begin() + (long)c);
                }
            }
        }
        groups.erase(c);
    }
    if (auto top = groups.find(1); top != groups.end()) {
        for (unsigned long long x : top->second) out.push_back(HashPath{selected[x].front()});
    }

    selected.clear();
    for (HashPath &p : out) selected.try_emplace(dbi_state->path_hash(p, 0), p);
    characterize();
}

void ZSelectState::expand() {
    std::vector<HashPath> out;
    for (auto &[phash, path] : selected) {
        if (path.empty()) continue;
        HashPath parent = without_last(path);
        expand_paths(out, path.back(), parent);
    }
    selected.clear();
    for (HashPath &p : out) selected.try_emplace(dbi_state->path_hash(p, 0), p);
    characterize();
}

void ZSelectState::expand_paths(std::vector<std::vector<unsigned long long>> &out_paths,
                                unsigned long long c_hash,
                                std::vector<unsigned long long> &path_hashes) {
    path_hashes.push_back(c_hash);
    if (last_repeats(path_hashes)) {
        // The repeated element ends the path
        out_paths.push_back(path_hashes);
    } else if (const auto *kids = children_of(dbi_state, c_hash)) {
        // A combination without members yields nothing
        for (unsigned long long c : *kids) expand_paths(out_paths, c, path_hashes);
    } else {
        out_paths.push_back(path_hashes);
    }
    path_hashes.pop_back();
}

// ---- Queries ---------------------------------------------------------------------------------

int ZSelectState::is_selected(unsigned long long phash) {
    return phash && selected.count(phash) ? 1 : 0;
}

int ZSelectState::is_active(unsigned long long phash) {
    return phash && active.count(phash) ? 1 : 0;
}

int ZSelectState::is_active_parent(unsigned long long phash) {
    return phash && active_parents.count(phash) ? 1 : 0;
}

int ZSelectState::is_immediate_parent_obj(unsigned long long hash) {
    return hash && immediate_parents.count(hash) ? 1 : 0;
}

int ZSelectState::is_grand_parent_obj(unsigned long long hash) {
    return hash && grand_parents.count(hash) ? 1 : 0;
}

int ZSelectState::is_parent_obj(unsigned long long hash) {
    return is_immediate_parent_obj(hash) || is_grand_parent_obj(hash) ? 1 : 0;
}

std::vector<std::string> ZSelectState::list_selected_paths() {
    std::vector<std::string> out;
    struct zu_vls text = ZU_VLS_EMPTY;
    for (auto &[phash, path] : selected) {
        zu_vls_trunc(&text, 0);
        dbi_state->print_path(&text, path);
        out.emplace_back(zu_vls_cstr(&text));
    }
    zu_vls_free(&text);
    std::sort(out.begin(), out.end(), [](const std::string &a, const std::string &b) {
        return natural_compare(a.c_str(), b.c_str()) < 0;
    });
    return out;
}

int ZSelectState::draw_sync() {
    struct ged *gedp = dbi_state->gedp;
    if (!gedp) return 0;
    std::vector<ZViewState *> states;
    struct zu_ptbl *views = zv_set_views(&gedp->ged_views);
    for (size_t i = 0; views && i < (size_t)views->count; ++i) {
        auto *v = static_cast<struct zview *>(ZU_PTBL_GET(views, i));
        if (!v) continue;
        ZViewState *vs = dbi_state->get_view_state(v);
        if (std::find(states.begin(), states.end(), vs) == states.end()) states.push_back(vs);
    }

    // Illumination 0 highlights an active path; 1 is the normal state. Without an active path
    // every object is shown normal: where a sync left them all so, nothing has changed that
    const bool plain = active.empty() || (active.size() == 1 && active.count(0));
    int changed = 0;
    for (ZViewState *vs : states) {
        if (plain && vs->highlights_clear) continue;
        vs->highlights_clear = plain;
        for (auto &[phash, modes] : vs->scene_objs) {
            const char flag = (phash && !active.empty() && active.count(phash)) ? 0 : 1;
            for (auto &[mode, obj] : modes) {
                if (zv_illum_obj(obj, flag)) changed = 1;
            }
        }
    }
    return changed;
}

unsigned long long ZSelectState::state_hash() {
    struct zu_data_hash_state *hs = zu_data_hash_create();
    if (!hs) return 0;
    for (auto &[phash, path] : selected) zu_data_hash_update(hs, &phash, sizeof(phash));
    const unsigned long long h = (unsigned long long)zu_data_hash_val(hs);
    zu_data_hash_destroy(hs);
    return h;
}
