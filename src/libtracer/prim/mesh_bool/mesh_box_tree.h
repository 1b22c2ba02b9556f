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

  private:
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
