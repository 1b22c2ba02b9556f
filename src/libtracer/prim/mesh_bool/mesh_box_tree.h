#pragma once
// Axis-aligned boxes of triangles and a bounding-volume tree over them, for the candidate pairs
// of the crossings of two operands and of the check of a result for crossing triangles.

#include <stdint.h>

#include <algorithm>
#include <vector>

namespace zarvik::mesh_bool {

struct Box {
    double lo[3], hi[3];
    bool meets(const Box &o) const {
        for (int c = 0; c < 3; c++)
            if (lo[c] > o.hi[c] || o.lo[c] > hi[c]) return false;
        return true;
    }
    // The sum of the box's sides.
    double extent() const { return (hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]); }
};

// A bounding-volume tree over a range of faces, split at the median of the longest axis.
class BoxTree {
  public:
    BoxTree(const std::vector<Box> &boxes, std::vector<uint32_t> ids) : boxes_(boxes), ids_(std::move(ids)) {
        if (!ids_.empty()) build(0, ids_.size());
    }
    template <class F>
    void query(const Box &q, F &&fn) const {
        if (nodes_.empty()) return;
        uint32_t stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top) {
            const Node &n = nodes_[stack[--top]];
            if (!n.box.meets(q)) continue;
            if (n.count) {
                for (uint32_t i = n.first; i < n.first + n.count; i++)
                    if (boxes_[ids_[i]].meets(q)) fn(ids_[i]);
            } else {
                stack[top++] = n.left;
                stack[top++] = n.left + 1;
            }
        }
    }

    // Calls fn(i, j) for each pair of distinct boxes of the tree that meet, once per pair, until
    // fn returns true; true when it did. The two trees are walked side by side, so that the work
    // goes with the pairs of nodes that meet rather than with a descent for every box.
    template <class F>
    bool self_pairs(F &&fn) const {
        return !nodes_.empty() && walk_pairs(*this, true, fn);
    }
    // As self_pairs, for each pair of a box i of this tree and a box j of o that meet.
    template <class F>
    bool pairs_with(const BoxTree &o, F &&fn) const {
        return !nodes_.empty() && !o.nodes_.empty() && nodes_[0].box.meets(o.nodes_[0].box) &&
               walk_pairs(o, false, fn);
    }

  private:
    // The pairs of nodes (a of this tree, b of o) whose boxes meet, from the roots down: a node
    // pair of one tree with itself (same) stands for the pairs within the node.
    template <class F>
    bool walk_pairs(const BoxTree &o, bool same, F &fn) const {
        struct Pair {
            uint32_t a, b;
        };
        std::vector<Pair> stack{{0, 0}};
        while (!stack.empty()) {
            const Pair p = stack.back();
            stack.pop_back();
            const Node &A = nodes_[p.a], &B = o.nodes_[p.b];
            if (same && p.a == p.b) {
                if (A.count) {
                    for (uint32_t i = A.first; i < A.first + A.count; i++)
                        for (uint32_t j = i + 1; j < A.first + A.count; j++)
                            if (boxes_[ids_[i]].meets(boxes_[ids_[j]]) && fn(ids_[i], ids_[j]))
                                return true;
                    continue;
                }
                stack.push_back({A.left, A.left});
                stack.push_back({A.left + 1, A.left + 1});
                if (nodes_[A.left].box.meets(nodes_[A.left + 1].box))
                    stack.push_back({A.left, A.left + 1});
                continue;
            }
            if (A.count && B.count) {
                for (uint32_t i = A.first; i < A.first + A.count; i++)
                    for (uint32_t j = B.first; j < B.first + B.count; j++)
                        if (boxes_[ids_[i]].meets(o.boxes_[o.ids_[j]]) && fn(ids_[i], o.ids_[j]))
                            return true;
                continue;
            }
            // The inner node of the two, or the larger when both are inner, is split.
            if (!A.count && (B.count || A.box.extent() >= B.box.extent())) {
                for (uint32_t c = A.left; c < A.left + 2; c++)
                    if (nodes_[c].box.meets(B.box)) stack.push_back({c, p.b});
            } else {
                for (uint32_t c = B.left; c < B.left + 2; c++)
                    if (o.nodes_[c].box.meets(A.box)) stack.push_back({p.a, c});
            }
        }
        return false;
    }

    struct Node {
        Box box;
        uint32_t first = 0, count = 0, left = 0;
    };
    uint32_t build(size_t lo, size_t hi) {
        const uint32_t me = (uint32_t)nodes_.size();
        nodes_.emplace_back();
        Box b = boxes_[ids_[lo]];
        for (size_t i = lo + 1; i < hi; i++)
            for (int c = 0; c < 3; c++) {
                b.lo[c] = std::min(b.lo[c], boxes_[ids_[i]].lo[c]);
                b.hi[c] = std::max(b.hi[c], boxes_[ids_[i]].hi[c]);
            }
        nodes_[me].box = b;
        if (hi - lo <= 4) {
            nodes_[me].first = (uint32_t)lo;
            nodes_[me].count = (uint32_t)(hi - lo);
            return me;
        }
        int axis = 0;
        for (int c = 1; c < 3; c++)
            if (b.hi[c] - b.lo[c] > b.hi[axis] - b.lo[axis]) axis = c;
        const size_t mid = (lo + hi) / 2;
        std::nth_element(ids_.begin() + lo, ids_.begin() + mid, ids_.begin() + hi, [&](uint32_t x, uint32_t y) {
            return boxes_[x].lo[axis] + boxes_[x].hi[axis] < boxes_[y].lo[axis] + boxes_[y].hi[axis];
        });
        // Children sit side by side so that the right one is left + 1.
        const uint32_t left = (uint32_t)nodes_.size();
        nodes_.emplace_back();
        nodes_.emplace_back();
        nodes_[me].left = left;
        fill(left, lo, mid);
        fill(left + 1, mid, hi);
        return me;
    }
    void fill(uint32_t slot, size_t lo, size_t hi) {
        // Build the subtree elsewhere, then move its root into the reserved slot.
        const uint32_t root = build(lo, hi);
        nodes_[slot] = nodes_[root];
    }
    const std::vector<Box> &boxes_;
    std::vector<uint32_t> ids_;
    std::vector<Node> nodes_;
};

}  // namespace zarvik::mesh_bool
