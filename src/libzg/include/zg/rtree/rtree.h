#pragma once
// Our own R-tree: a header-only spatial index of axis-aligned boxes in any dimension, with
// box searches, a walk over all entries and the pair join of two trees. Every visitor returns
// true to go on and false to stop early.
#include <stddef.h>

#include <memory>
#include <utility>
#include <vector>

namespace zg::rtree {

/// An R-tree of DataT entries keyed by boxes of Scalar coordinates in kDims dimensions. Nodes hold
/// at most kMaxEntries entries; an overfull node is split by the quadratic rule so that both halves
/// keep at least kMinEntries. Boxes are closed: boxes that only touch overlap.
template <typename DataT, typename Scalar, int kDims, int kMaxEntries = 8, int kMinEntries = kMaxEntries / 2>
class RTree {
    static_assert(kDims > 0, "an R-tree needs at least one axis");
    static_assert(kMinEntries >= 1 && 2 * kMinEntries <= kMaxEntries, "node fill bounds are inconsistent");

public:
    /// A closed axis-aligned box.
    struct Rect {
        Scalar min[kDims];
        Scalar max[kDims];
    };

    RTree() = default;
    RTree(const RTree &) = delete;
    RTree &operator=(const RTree &) = delete;
    RTree(RTree &&) noexcept = default;
    RTree &operator=(RTree &&) noexcept = default;

    /// Adds data under the box from min to max.
    void insert(const Scalar min[kDims], const Scalar max[kDims], const DataT &data)
    {
        Rect r = make_rect(min, max);
        if (!root_) root_ = std::make_unique<Node>(0);
        insert_at_level(Entry{r, nullptr, data}, 0);
        count_++;
    }

    /// Removes one entry equal to data whose box overlaps min..max; false when none is found.
    /// Entries of nodes left underfull are inserted again.
    bool remove(const Scalar min[kDims], const Scalar max[kDims], const DataT &data)
    {
        if (!root_) return false;
        Rect r = make_rect(min, max);
        std::vector<Entry> orphans;
        if (!remove_from(root_.get(), r, data, orphans)) return false;
        count_--;
        if (root_->entries.empty()) root_ = std::make_unique<Node>(0);
        // The entries of dissolved nodes go back in from the top
        for (Entry &e : orphans) insert_at_level(std::move(e), 0);
        // A root with one child gives way to that child
        while (!root_->leaf() && root_->entries.size() == 1) {
            std::unique_ptr<Node> child = std::move(root_->entries[0].child);
            root_ = std::move(child);
        }
        if (count_ == 0) root_.reset();
        return true;
    }

    /// Removes every entry.
    void clear()
    {
        root_.reset();
        count_ = 0;
    }

    /// Number of entries.
    size_t size() const { return count_; }
    /// True when the tree holds no entry.
    bool empty() const { return count_ == 0; }
    /// Number of node levels (0 for an empty tree, 1 for a lone leaf).
    int height() const { return root_ ? root_->level + 1 : 0; }

    /// Calls visit(data, rect) for each entry whose box overlaps min..max; returns the number of
    /// calls made (the last is the one that stopped the search, if any).
    template <typename Visitor>
    size_t search(const Scalar min[kDims], const Scalar max[kDims], Visitor &&visit) const
    {
        size_t calls = 0;
        if (root_) search_node(root_.get(), make_rect(min, max), visit, calls);
        return calls;
    }

    /// Calls visit(data, rect) for every entry, node by node depth first; false when stopped.
    template <typename Visitor>
    bool walk(Visitor &&visit) const
    {
        return !root_ || walk_node(root_.get(), visit);
    }

    /// Calls visit(data_a, data_b) for every pair of an entry of a and an entry of b whose boxes
    /// overlap or touch; returns false when the visitor stopped the join.
    template <typename Visitor>
    static bool join(const RTree &a, const RTree &b, Visitor &&visit)
    {
        if (!a.root_ || !b.root_) return true;
        return join_nodes(a.root_.get(), a.root_->cover(), b.root_.get(), b.root_->cover(), visit);
    }

private:
    struct Node;

    struct Entry {
        Rect rect;
        std::unique_ptr<Node> child;  // set in inner nodes
        DataT data{};                 // meaningful in leaves
    };

    struct Node {
        explicit Node(int lvl) : level(lvl) {}
        int level;  // 0 for leaves
        std::vector<Entry> entries;

        bool leaf() const { return level == 0; }
        Rect cover() const
        {
            Rect r = entries[0].rect;
            for (size_t i = 1; i < entries.size(); i++) r = combine(r, entries[i].rect);
            return r;
        }
    };

    static Rect make_rect(const Scalar min[kDims], const Scalar max[kDims])
    {
        Rect r;
        for (int d = 0; d < kDims; d++) {
            r.min[d] = min[d];
            r.max[d] = max[d];
        }
        return r;
    }

    static Rect combine(const Rect &a, const Rect &b)
    {
        Rect r;
        for (int d = 0; d < kDims; d++) {
            r.min[d] = a.min[d] < b.min[d] ? a.min[d] : b.min[d];
            r.max[d] = a.max[d] > b.max[d] ? a.max[d] : b.max[d];
        }
        return r;
    }

    static bool overlap(const Rect &a, const Rect &b)
    {
        for (int d = 0; d < kDims; d++) {
            if (a.min[d] > b.max[d] || b.min[d] > a.max[d]) return false;
        }
        return true;
    }

    // Content of the box (length, area, volume), in double to keep integer boxes from overflowing.
    static double volume(const Rect &r)
    {
        double v = 1.0;
        for (int d = 0; d < kDims; d++) v *= static_cast<double>(r.max[d]) - static_cast<double>(r.min[d]);
        return v;
    }

    // Inserts e into a node of the given level, splitting upward as needed.
    void insert_at_level(Entry e, int level)
    {
        std::unique_ptr<Node> sibling = insert_into(root_.get(), std::move(e), level);
        if (sibling) {
            // The root split: grow the tree by one level
            auto top = std::make_unique<Node>(root_->level + 1);
            Rect left = root_->cover(), right = sibling->cover();
            top->entries.push_back(Entry{left, std::move(root_), DataT{}});
            top->entries.push_back(Entry{right, std::move(sibling), DataT{}});
            root_ = std::move(top);
        }
    }

    // Returns the new sibling when node had to split.
    std::unique_ptr<Node> insert_into(Node *node, Entry e, int level)
    {
        if (node->level == level) {
            node->entries.push_back(std::move(e));
        } else {
            size_t best = choose_subtree(node, e.rect);
            Entry &slot = node->entries[best];
            std::unique_ptr<Node> split = insert_into(slot.child.get(), std::move(e), level);
            slot.rect = slot.child->cover();
            if (split) {
                Rect r = split->cover();
                node->entries.push_back(Entry{r, std::move(split), DataT{}});
            }
        }
        if (static_cast<int>(node->entries.size()) <= kMaxEntries) return nullptr;
        return split_node(node);
    }

    // The child whose box grows least to take r; ties go to the smaller box.
    static size_t choose_subtree(const Node *node, const Rect &r)
    {
        size_t best = 0;
        double best_growth = 0.0, best_vol = 0.0;
        for (size_t i = 0; i < node->entries.size(); i++) {
            double vol = volume(node->entries[i].rect);
            double growth = volume(combine(node->entries[i].rect, r)) - vol;
            if (i == 0 || growth < best_growth || (growth == best_growth && vol < best_vol)) {
                best = i;
                best_growth = growth;
                best_vol = vol;
            }
        }
        return best;
    }

    // Quadratic split: the two entries that waste most area seed two groups; the rest join the
    // group they enlarge least, unless a group needs them all to reach the minimum fill.
    std::unique_ptr<Node> split_node(Node *node)
    {
        std::vector<Entry> all = std::move(node->entries);
        node->entries.clear();
        auto other = std::make_unique<Node>(node->level);

        size_t seed_a = 0, seed_b = 1;
        double worst = -1.0;
        for (size_t i = 0; i < all.size(); i++) {
            for (size_t j = i + 1; j < all.size(); j++) {
                double waste = volume(combine(all[i].rect, all[j].rect)) - volume(all[i].rect) - volume(all[j].rect);
                if (waste > worst) {
                    worst = waste;
                    seed_a = i;
                    seed_b = j;
                }
            }
        }
        Rect cover_a = all[seed_a].rect, cover_b = all[seed_b].rect;
        std::vector<bool> placed(all.size(), false);
        placed[seed_a] = placed[seed_b] = true;
        node->entries.push_back(std::move(all[seed_a]));
        other->entries.push_back(std::move(all[seed_b]));

        size_t left = all.size() - 2;
        while (left > 0) {
            size_t na = node->entries.size(), nb = other->entries.size();
            bool to_a_all = na + left == static_cast<size_t>(kMinEntries);
            bool to_b_all = nb + left == static_cast<size_t>(kMinEntries);
            // The unplaced entry with the strongest preference goes next
            size_t pick = 0;
            double best_diff = -1.0, grow_a = 0.0, grow_b = 0.0;
            for (size_t i = 0; i < all.size(); i++) {
                if (placed[i]) continue;
                double ga = volume(combine(cover_a, all[i].rect)) - volume(cover_a);
                double gb = volume(combine(cover_b, all[i].rect)) - volume(cover_b);
                double diff = ga > gb ? ga - gb : gb - ga;
                if (diff > best_diff) {
                    best_diff = diff;
                    pick = i;
                    grow_a = ga;
                    grow_b = gb;
                }
            }
            bool to_a;
            if (to_a_all) {
                to_a = true;
            } else if (to_b_all) {
                to_a = false;
            } else if (grow_a != grow_b) {
                to_a = grow_a < grow_b;
            } else {
                to_a = na <= nb;
            }
            placed[pick] = true;
            if (to_a) {
                cover_a = combine(cover_a, all[pick].rect);
                node->entries.push_back(std::move(all[pick]));
            } else {
                cover_b = combine(cover_b, all[pick].rect);
                other->entries.push_back(std::move(all[pick]));
            }
            left--;
        }
        return other;
    }

    // Removes the entry from the subtree; underfull nodes below are dissolved into orphans.
    bool remove_from(Node *node, const Rect &r, const DataT &data, std::vector<Entry> &orphans)
    {
        for (size_t i = 0; i < node->entries.size(); i++) {
            Entry &e = node->entries[i];
            if (!overlap(e.rect, r)) continue;
            if (node->leaf()) {
                if (!(e.data == data)) continue;
                node->entries.erase(node->entries.begin() + static_cast<long>(i));
                return true;
            }
            if (!remove_from(e.child.get(), r, data, orphans)) continue;
            if (static_cast<int>(e.child->entries.size()) < kMinEntries) {
                gather_leaf_entries(e.child.get(), orphans);
                node->entries.erase(node->entries.begin() + static_cast<long>(i));
            } else {
                e.rect = e.child->cover();
            }
            return true;
        }
        return false;
    }

    static void gather_leaf_entries(Node *node, std::vector<Entry> &out)
    {
        for (Entry &e : node->entries) {
            if (node->leaf()) {
                out.push_back(std::move(e));
            } else {
                gather_leaf_entries(e.child.get(), out);
            }
        }
    }

    template <typename Visitor>
    static bool search_node(const Node *node, const Rect &r, Visitor &visit, size_t &calls)
    {
        for (const Entry &e : node->entries) {
            if (!overlap(e.rect, r)) continue;
            if (node->leaf()) {
                calls++;
                if (!visit(e.data, e.rect)) return false;
            } else if (!search_node(e.child.get(), r, visit, calls)) {
                return false;
            }
        }
        return true;
    }

    template <typename Visitor>
    static bool walk_node(const Node *node, Visitor &visit)
    {
        for (const Entry &e : node->entries) {
            if (node->leaf() ? !visit(e.data, e.rect) : !walk_node(e.child.get(), visit)) return false;
        }
        return true;
    }

    // Descends the higher of the two nodes (a first on equal levels) until both are leaves.
    template <typename Visitor>
    static bool join_nodes(const Node *a, const Rect &ra, const Node *b, const Rect &rb, Visitor &visit)
    {
        if (a->leaf() && b->leaf()) {
            for (const Entry &ea : a->entries) {
                if (!overlap(ea.rect, rb)) continue;
                for (const Entry &eb : b->entries) {
                    if (overlap(ea.rect, eb.rect) && !visit(ea.data, eb.data)) return false;
                }
            }
            return true;
        }
        if (!a->leaf() && a->level >= b->level) {
            for (const Entry &ea : a->entries) {
                if (overlap(ea.rect, rb) && !join_nodes(ea.child.get(), ea.rect, b, rb, visit)) return false;
            }
            return true;
        }
        for (const Entry &eb : b->entries) {
            if (overlap(eb.rect, ra) && !join_nodes(a, ra, eb.child.get(), eb.rect, visit)) return false;
        }
        return true;
    }

    std::unique_ptr<Node> root_;
    size_t count_ = 0;
};

}  // namespace zg::rtree
