// The R-tree: insertion by least enlargement with quadratic node splits, removal with the
// orphaned entries inserted again, and overlap searches.
#include <brepkit/rtree.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Indexes boxes with integer or pointer ids in a height-balanced tree: leaves hold the entries,
// and each branch above them holds a box covering its child. Insertion descends to one leaf, and
// splits travel back up, adding a new root when the old one divides. Removal tightens boxes on the
// way up, dissolves underfull nodes and inserts their entries again from the root. Searches enter
// just the branches whose boxes overlap the query, so covering boxes must be kept right after each
// change. The public calls differ in id type and dimension and meet in the same insert, remove and
// search helpers, with 2d boxes lying at z = 0.
constexpr int kMaxBranches = 8;
// Splitting a full node and one extra branch shares out 9, so both halves can reach this minimum,
// as 4 and 5.
constexpr int kMinBranches = 4;

struct Box {
    double lo[3];
    double hi[3];
};

Box cover(const Box &a, const Box &b) {
    Box c;
    for (int i = 0; i < 3; ++i) {
        c.lo[i] = std::min(a.lo[i], b.lo[i]);
        c.hi[i] = std::max(a.hi[i], b.hi[i]);
    }
    return c;
}

bool overlap(const Box &a, const Box &b) {
    // Boxes that merely touch count as overlapping, which lets flat boxes and single points be
    // found.
    for (int i = 0; i < 3; ++i)
        if (a.lo[i] > b.hi[i] || b.lo[i] > a.hi[i]) return false;
    return true;
}

// The square of the half-diagonal: a size that also ranks flat (two-dimensional) boxes.
double measure(const Box &a) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double h = 0.5 * (a.hi[i] - a.lo[i]);
        s += h * h;
    }
    return s;
}

// Fails on NaN, infinite or inverted bounds, so that boxes in the tree can be compared and
// measured. Axes from dim on are set to zero.
bool make_box(const double *lo, const double *hi, int dim, Box &b) {
    for (int i = 0; i < 3; ++i) {
        b.lo[i] = i < dim ? lo[i] : 0.0;
        b.hi[i] = i < dim ? hi[i] : 0.0;
        if (!std::isfinite(b.lo[i]) || !std::isfinite(b.hi[i]) || b.lo[i] > b.hi[i]) return false;
    }
    return true;
}

// A leaf entry uses data and has a null child; a branch higher up uses child and has data 0. The
// node's level tells which applies.
struct Branch {
    Box box;
    ON_RTreeNode *child;
    ON__INT_PTR data;
};

}  // namespace

struct ON_RTreeNode {
    int level = 0;  // 0 for a leaf
    int count = 0;
    Branch branch[kMaxBranches];
};

namespace {

// The node must hold at least one branch, since the first box starts the union.
Box node_cover(const ON_RTreeNode *n) {
    Box b = n->branch[0].box;
    for (int i = 1; i < n->count; ++i) b = cover(b, n->branch[i].box);
    return b;
}

// Frees the whole subtree; child pointers are followed only above the leaves.
void free_node(ON_RTreeNode *n) {
    if (!n) return;
    if (n->level > 0)
        for (int i = 0; i < n->count; ++i) free_node(n->branch[i].child);
    delete n;
}

// Splits the node's branches and the extra one into the node and a new sibling, by the quadratic
// method: the pair that would waste most space seeds the two groups.
ON_RTreeNode *split(ON_RTreeNode *n, const Branch &extra) {
    // The branches are copied out first because the node's own array is refilled below.
    std::vector<Branch> all(n->branch, n->branch + n->count);
    all.push_back(extra);
    const int total = static_cast<int>(all.size());
    // Starting at 0 and 1 keeps the seeds two different branches even if no pair beats the initial
    // value.
    int s0 = 0, s1 = 1;
    double worst = -1.0;
    for (int i = 0; i < total; ++i)
        for (int j = i + 1; j < total; ++j) {
            // Along one axis, [0, 1] and [9, 10] have the cover [0, 10]: 25 - 0.25 - 0.25 = 24.5,
            // a large waste that makes them good seeds for separate groups.
            const double waste = measure(cover(all[i].box, all[j].box)) - measure(all[i].box) - measure(all[j].box);
            if (waste > worst) {
                worst = waste;
                s0 = i;
                s1 = j;
            }
        }
    auto *sibling = new ON_RTreeNode();
    sibling->level = n->level;
    n->count = 0;
    std::vector<char> placed(static_cast<size_t>(total), 0);
    n->branch[n->count++] = all[static_cast<size_t>(s0)];
    sibling->branch[sibling->count++] = all[static_cast<size_t>(s1)];
    placed[static_cast<size_t>(s0)] = placed[static_cast<size_t>(s1)] = 1;
    Box c0 = all[static_cast<size_t>(s0)].box, c1 = all[static_cast<size_t>(s1)].box;
    for (int left = total - 2; left > 0; --left) {
        // A group that needs every remaining branch to reach the minimum takes them.
        ON_RTreeNode *forced = nullptr;
        // With 5 in one group, 1 in the other and 3 left, 1 + 3 = 4, so the smaller group takes
        // all three.
        if (n->count + left <= kMinBranches) forced = n;
        if (sibling->count + left <= kMinBranches) forced = sibling;
        int pick = -1;
        double best = -1.0, d0 = 0.0, d1 = 0.0;
        for (int i = 0; i < total; ++i) {
            if (placed[static_cast<size_t>(i)]) continue;
            const double e0 = measure(cover(c0, all[static_cast<size_t>(i)].box)) - measure(c0);
            const double e1 = measure(cover(c1, all[static_cast<size_t>(i)].box)) - measure(c1);
            // The branch with the strongest preference goes next, while the groups are still small
            // enough for the choice to matter; those that fit either equally well can wait.
            if (std::fabs(e0 - e1) > best) {
                best = std::fabs(e0 - e1);
                pick = i;
                d0 = e0;
                d1 = e1;
            }
        }
        // Unless forced, the branch joins the group it enlarges less, and on a tie the one with
        // fewer branches.
        ON_RTreeNode *to = forced ? forced : (d0 < d1 || (d0 == d1 && n->count <= sibling->count)) ? n : sibling;
        if (to->count >= kMaxBranches) to = to == n ? sibling : n;
        to->branch[to->count++] = all[static_cast<size_t>(pick)];
        if (to == n)
            c0 = cover(c0, all[static_cast<size_t>(pick)].box);
        else
            c1 = cover(c1, all[static_cast<size_t>(pick)].box);
        placed[static_cast<size_t>(pick)] = 1;
    }
    return sibling;
}

// Inserts a leaf entry below the node; returns a new sibling when the node had to split.
ON_RTreeNode *insert_below(ON_RTreeNode *n, const Branch &leaf) {
    if (n->level == 0) {
        if (n->count < kMaxBranches) {
            n->branch[n->count++] = leaf;
            return nullptr;
        }
        return split(n, leaf);
    }
    int best = 0;
    double best_growth = 0.0, best_size = 0.0;
    for (int i = 0; i < n->count; ++i) {
        const double size = measure(n->branch[i].box);
        const double growth = measure(cover(n->branch[i].box, leaf.box)) - size;
        // Least growth wins and a tie goes to the smaller box, so an entry already inside several
        // branches enters the tightest.
        if (i == 0 || growth < best_growth || (growth == best_growth && size < best_size)) {
            best = i;
            best_growth = growth;
            best_size = size;
        }
    }
    ON_RTreeNode *child = n->branch[best].child;
    ON_RTreeNode *sibling = insert_below(child, leaf);
    // Needed after each insertion: the child's box may have grown, or shrunk if the child gave
    // branches to a sibling.
    n->branch[best].box = node_cover(child);
    if (!sibling) return nullptr;
    // The sibling has the child's level, so it belongs in this node beside it; if there is no
    // room, this node splits in turn and its parent handles the result.
    const Branch b{node_cover(sibling), sibling, 0};
    if (n->count < kMaxBranches) {
        n->branch[n->count++] = b;
        return nullptr;
    }
    return split(n, b);
}

void collect_leaves(ON_RTreeNode *n, std::vector<Branch> &out) {
    for (int i = 0; i < n->count; ++i) {
        if (n->level == 0)
            out.push_back(n->branch[i]);
        else
            collect_leaves(n->branch[i].child, out);
    }
}

// Finds the entry by id along branches overlapping the box, so the box need not equal the stored
// one but must touch it. At most one entry goes, even if the id was inserted several times.
bool remove_below(ON_RTreeNode *n, const Box &box, ON__INT_PTR id, std::vector<Branch> &orphans) {
    for (int i = 0; i < n->count; ++i) {
        if (!overlap(n->branch[i].box, box)) continue;
        if (n->level == 0) {
            if (n->branch[i].data != id) continue;
            // The last branch fills the hole, so the order within a node is not kept.
            n->branch[i] = n->branch[--n->count];
            return true;
        }
        ON_RTreeNode *child = n->branch[i].child;
        if (!remove_below(child, box, id, orphans)) continue;
        if (child->count >= kMinBranches) {
            n->branch[i].box = node_cover(child);
        } else {
            // An underfull child is dissolved: its entries are copied to orphans before the node
            // is freed, and its branch leaves this node. That may make this node underfull, and
            // its parent then treats it the same way.
            collect_leaves(child, orphans);
            free_node(child);
            n->branch[i] = n->branch[--n->count];
        }
        return true;
    }
    return false;
}

// Visits the entries overlapping the box; false when the visitor stopped the walk.
template <class Visit>
bool search_below(const ON_RTreeNode *n, const Box &box, Visit &visit) {
    for (int i = 0; i < n->count; ++i) {
        if (!overlap(n->branch[i].box, box)) continue;
        if (n->level == 0) {
            if (!visit(n->branch[i].data)) return false;
        } else if (!search_below(n->branch[i].child, box, visit)) {
            return false;
        }
    }
    return true;
}

}  // namespace

ON_RTree::ON_RTree() : root_(new ON_RTreeNode()) {}

ON_RTree::~ON_RTree() { free_node(root_); }

void ON_RTree::RemoveAll() {
    free_node(root_);
    // root_ stays non-null even when empty, so the other methods can use it without a check.
    root_ = new ON_RTreeNode();
    count_ = 0;
}

bool ON_RTree::insert(const double lo[3], const double hi[3], ON__INT_PTR id) {
    Box b;
    if (!lo || !hi || !make_box(lo, hi, 3, b)) return false;
    // A returned sibling means the root itself split. Both halves go under a new root one level
    // higher, so all leaves remain at the same depth.
    ON_RTreeNode *sibling = insert_below(root_, Branch{b, nullptr, id});
    if (sibling) {
        auto *top = new ON_RTreeNode();
        top->level = root_->level + 1;
        top->branch[0] = Branch{node_cover(root_), root_, 0};
        top->branch[1] = Branch{node_cover(sibling), sibling, 0};
        top->count = 2;
        root_ = top;
    }
    ++count_;
    return true;
}

bool ON_RTree::remove(const double lo[3], const double hi[3], ON__INT_PTR id) {
    Box b;
    if (!lo || !hi || !make_box(lo, hi, 3, b)) return false;
    std::vector<Branch> orphans;
    if (!remove_below(root_, b, id, orphans)) return false;
    --count_;
    // A root with one child hands over to it.
    while (root_->level > 0 && root_->count == 1) {
        ON_RTreeNode *child = root_->branch[0].child;
        // Just the root node is deleted, not its subtree, because the child lives on as the new
        // root.
        delete root_;
        root_ = child;
    }
    // If its last child was dissolved, the root is replaced by an empty leaf, so that the orphans
    // have a level 0 node to enter.
    if (root_->level > 0 && root_->count == 0) {
        delete root_;
        root_ = new ON_RTreeNode();
    }
    for (const Branch &o : orphans) {
        // Orphans are still in the count, and insert adds one for each, so one is taken off first.
        // They wait until the root is settled, because insert descends from it.
        --count_;
        insert(o.box.lo, o.box.hi, o.data);
    }
    return true;
}

namespace {

// A two-dimensional box as a flat three-dimensional one; false for a missing corner.
bool lift(const double *lo2, const double *hi2, double lo[3], double hi[3]) {
    if (!lo2 || !hi2) return false;
    lo[0] = lo2[0];
    lo[1] = lo2[1];
    hi[0] = hi2[0];
    hi[1] = hi2[1];
    lo[2] = hi[2] = 0.0;
    return true;
}

// Pointers and ints become the same integer type, so an entry is matched by value whichever
// overload added it.
ON__INT_PTR as_id(void *p) { return reinterpret_cast<ON__INT_PTR>(p); }

}  // namespace

bool ON_RTree::Insert(const double a_min[3], const double a_max[3], void *id) { return insert(a_min, a_max, as_id(id)); }
bool ON_RTree::Insert(const double a_min[3], const double a_max[3], int id) { return insert(a_min, a_max, id); }
bool ON_RTree::Insert2d(const double a_min[2], const double a_max[2], void *id) {
    double lo[3], hi[3];
    return lift(a_min, a_max, lo, hi) && insert(lo, hi, as_id(id));
}
bool ON_RTree::Insert2d(const double a_min[2], const double a_max[2], int id) {
    double lo[3], hi[3];
    return lift(a_min, a_max, lo, hi) && insert(lo, hi, id);
}

bool ON_RTree::Remove(const double a_min[3], const double a_max[3], void *id) { return remove(a_min, a_max, as_id(id)); }
bool ON_RTree::Remove(const double a_min[3], const double a_max[3], int id) { return remove(a_min, a_max, id); }
bool ON_RTree::Remove2d(const double a_min[2], const double a_max[2], void *id) {
    double lo[3], hi[3];
    return lift(a_min, a_max, lo, hi) && remove(lo, hi, as_id(id));
}
bool ON_RTree::Remove2d(const double a_min[2], const double a_max[2], int id) {
    double lo[3], hi[3];
    return lift(a_min, a_max, lo, hi) && remove(lo, hi, id);
}

// The callback returns true to go on and false to stop. A stopped search returns false, just as
// invalid arguments do, while one that finds nothing returns true.
bool ON_RTree::Search(const double a_min[3], const double a_max[3], bool (*callback)(void *, ON__INT_PTR),
                      void *context) const {
    Box b;
    if (!a_min || !a_max || !callback || !make_box(a_min, a_max, 3, b)) return false;
    auto visit = [&](ON__INT_PTR id) { return callback(context, id); };
    return search_below(root_, b, visit);
}

bool ON_RTree::Search2d(const double a_min[2], const double a_max[2], bool (*callback)(void *, ON__INT_PTR),
                        void *context) const {
    double lo[3], hi[3];
    return lift(a_min, a_max, lo, hi) && Search(lo, hi, callback, context);
}

// Hits are appended, so earlier contents of results stay. True means the box was valid, not that
// something was found.
bool ON_RTree::Search(const double a_min[3], const double a_max[3], ON_SimpleArray<void *> &results) const {
    Box b;
    if (!a_min || !a_max || !make_box(a_min, a_max, 3, b)) return false;
    auto visit = [&](ON__INT_PTR id) {
        results.Append(reinterpret_cast<void *>(id));
        return true;
    };
    return search_below(root_, b, visit);
}

bool ON_RTree::Search(const double a_min[3], const double a_max[3], ON_SimpleArray<int> &results) const {
    Box b;
    if (!a_min || !a_max || !make_box(a_min, a_max, 3, b)) return false;
    auto visit = [&](ON__INT_PTR id) {
        // Ids added through the int overloads come back unchanged by this narrowing.
        results.Append(static_cast<int>(id));
        return true;
    };
    return search_below(root_, b, visit);
}

bool ON_RTree::Search2d(const double a_min[2], const double a_max[2], ON_SimpleArray<void *> &results) const {
    double lo[3], hi[3];
    return lift(a_min, a_max, lo, hi) && Search(lo, hi, results);
}

bool ON_RTree::Search2d(const double a_min[2], const double a_max[2], ON_SimpleArray<int> &results) const {
    double lo[3], hi[3];
    return lift(a_min, a_max, lo, hi) && Search(lo, hi, results);
}

ON_BoundingBox ON_RTree::BoundingBox() const {
    // node_cover needs at least one branch, so an empty tree gives a default box instead.
    if (root_->count == 0) return ON_BoundingBox();
    const Box b = node_cover(root_);
    return ON_BoundingBox(ON_3dPoint(b.lo[0], b.lo[1], b.lo[2]), ON_3dPoint(b.hi[0], b.hi[1], b.hi[2]));
}
