#pragma once
// The evaluated wireframe's shared records: the segment classes, the boxes of the leaves, the
// state of one drawing and the evaluation tree, and the steps its files hand each other.

#include <stdint.h>

#include <algorithm>
#include <vector>

#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include "wireframe_eval.h"

struct model;
struct vertex;
struct edgeuse;
struct shell;
struct faceuse;

namespace wire_eval {

// Segment classes, kept in the segment's solid slot.
constexpr int CLASS_SURFACE = 1;
constexpr int CLASS_INSIDE = 2;
constexpr int CLASS_CROSSING = 3;

constexpr uint32_t E_TREE_MAGIC = 0x45545245;  // "ETRE"

// Two distances closer than this are the same.
constexpr double kSame = 1.0e-77;
// Direction components up to this magnitude count as zero.
constexpr double kTinyComponent = 1.0e-39;
// Room of the hit arrays of a face pair, and their growth step.
constexpr size_t kHitsStep = 20;

struct E_tree;

// What the shots along a line ask of every leaf, side by side for all leaves of a region.
struct leaf_box {
    point_t lo, hi;  // the solid's bounding box
    bool skip;       // a dead stand-in: neither owns nor cuts anything
    bool shootable;  // its solid has a ray routine
};

// The boxes of a region's shootable leaves, grouped into a tree whose every node's box holds
// the boxes below it: a line that misses a node's box, or meets it only outside the line's own
// piece, misses every box below it, so a line is tested only against the boxes of the groups it
// passes near. Boxes with a coordinate that is not finite are not grouped: they are near every
// line.
class box_tree {
  public:
    void build(const leaf_box *boxes, long n) {
        nodes_.clear();
        order_.clear();
        always_.clear();
        for (long k = 0; k < n; k++) {
            if (boxes[k].skip || !boxes[k].shootable) continue;
            bool finite = true;
            for (int c = 0; c < 3; c++)
                finite = finite && std::isfinite(boxes[k].lo[c]) && std::isfinite(boxes[k].hi[c]);
            (finite ? order_ : always_).push_back(k);
        }
        if (!order_.empty()) grow(boxes, 0, order_.size());
    }

    // Calls near(k) for every leaf k whose box the piece 0..len of the ray (widened by tol at
    // both ends) may meet; the ray's r_min and r_max are left as the last box test made them.
    template <class F>
    void visit(struct xray *ray, const fastf_t *inv, double len, double tol, F near) const {
        for (long k : always_) near(k);
        if (nodes_.empty()) return;
        size_t stack[64];
        size_t depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const node &nd = nodes_[stack[--depth]];
            if (!rt_in_rpp(ray, inv, nd.lo, nd.hi) || ray->r_max < -tol || ray->r_min > len + tol)
                continue;
            if (nd.left == 0) {
                for (size_t i = nd.first; i < nd.first + nd.count; i++) near(order_[i]);
                continue;
            }
            stack[depth++] = nd.right;
            stack[depth++] = nd.left;
        }
    }

  private:
    static constexpr size_t kLeafSize = 4;
    struct node {
        point_t lo, hi;
        size_t first, count;  // the node's range of order_
        size_t left, right;   // its children; 0 at a leaf node (the root is no one's child)
    };
    std::vector<node> nodes_;
    std::vector<long> order_;   // leaf-table indices of the grouped boxes, by node
    std::vector<long> always_;  // leaf-table indices of the boxes near every line

    // Makes the node of order_[first .. first + count) at the end of nodes_, and those below.
    size_t grow(const leaf_box *boxes, size_t first, size_t count) {
        const size_t at = nodes_.size();
        nodes_.push_back(node{});
        point_t lo, hi, clo, chi;
        VSETALL(lo, INFINITY);
        VSETALL(hi, -INFINITY);
        VSETALL(clo, INFINITY);
        VSETALL(chi, -INFINITY);
        for (size_t i = first; i < first + count; i++) {
            const leaf_box &b = boxes[order_[i]];
            for (int c = 0; c < 3; c++) {
                lo[c] = std::min(lo[c], b.lo[c]);
                hi[c] = std::max(hi[c], b.hi[c]);
                const double mid = 0.5 * (b.lo[c] + b.hi[c]);
                clo[c] = std::min(clo[c], mid);
                chi[c] = std::max(chi[c], mid);
            }
        }
        VMOVE(nodes_[at].lo, lo);
        VMOVE(nodes_[at].hi, hi);
        nodes_[at].first = first;
        nodes_[at].count = count;
        nodes_[at].left = nodes_[at].right = 0;
        // Halving keeps the depth, and the walk's stack, below 64.
        if (count <= kLeafSize) return at;
        int axis = 0;
        for (int c = 1; c < 3; c++)
            if (chi[c] - clo[c] > chi[axis] - clo[axis]) axis = c;
        const size_t half = count / 2;
        auto centre = [&](long k) { return boxes[k].lo[axis] + boxes[k].hi[axis]; };
        std::nth_element(order_.begin() + (long)first, order_.begin() + (long)(first + half),
                         order_.begin() + (long)(first + count), [&](long x, long y) {
                             const double cx = centre(x), cy = centre(y);
                             return cx < cy || (cx == cy && x < y);
                         });
        const size_t left = grow(boxes, first, half);
        const size_t right = grow(boxes, first + half, count - half);
        nodes_[at].left = left;
        nodes_[at].right = right;
        return at;
    }
};

// The state of one evaluated drawing.
struct wire_state {
    struct db_i *dbip;
    const char *path;
    const struct zn_tol *tol;
    const struct zg_tess_tol *ttol;
    struct application ap;
    struct rt_i *rtip;
    struct zu_ptbl leaf_list;  // E_tree leaves in the order made
    int nhalfspaces;           // half-space leaves met while building the current tree
    struct zu_list *vlfree;
    struct zv_scene_obj *sop;
    long nsegs;       // stretches drawn
    bool unknown_op;  // the current region's tree holds a node kind not evaluated
    // Set by the E command: its messages, and leaves prepared as meshes of their tessellation.
    struct zu_vls *msgs;
    int mesh_solids;
    // List heads given back by the evaluation, for the next line to take again.
    struct zu_list spare_heads;
    // Leaf-table indices, in increasing order, of the leaves given segments along the current
    // line (room for every leaf of the region).
    long *hit_leaves;
    long nhit_leaves;
    struct leaf_box *boxes;  // per leaf of the region, in leaf-table order
    box_tree *box_groups;    // the region's boxes, grouped
    // Per leaf, set while the current line passes near its box; and those leaves, as found.
    unsigned char *near;
    long *near_list;  // room for the owners too
    long *visit_list;  // room for every leaf
    // The stretches of the current line found inside leaves that lie under unions alone, as
    // entry and exit pairs in order of entry, with room for inside_room of them.
    double *inside;
    long ninside, inside_room;
    // When set, each candidate line is handed here instead of being classified and drawn.
    ged_eval_line_cb line_sink;
    void *line_data;
};


// One node of the evaluation tree: an operator with two subtrees, a leaf, or an empty node.
struct E_tree {
    uint32_t magic;  // E_TREE_MAGIC
    int op;          // OP_UNION, OP_INTERSECT, OP_SUBTRACT; OP_SOLID or OP_DB_LEAF; OP_NOP
    // The leaf-table indices of the leaves below, first and one past the last (the leaves are
    // entered in the order the tree is built, so a subtree's leaves are neighbours there);
    // equal when the subtree holds none.
    long first_leaf, end_leaf;
    union {
        struct {
            E_tree *left;
            E_tree *right;
        } n;
        struct {
            struct model *model;      // polygon model of the primitive, or null
            struct zu_list segments;  // classified segments along the current line
            struct zu_ptbl edges;     // edges of the model
            struct soltab *solid;     // the primitive prepared in the call's instance
            int borrowed_model;       // model belongs to the primitive's own internal form
            // Not in the classification proper: what the leaf keeps for its own release and for
            // the half-space stand-in.
            struct rt_db_internal *owner_form;  // internal form owning a borrowed model
            int is_half;                        // the solid is a half-space
            int dead;                           // its stand-in could not be prepared
            int has_twin;  // another leaf holds the same object in the same place
            int under_unions;  // every operator above the leaf is a union
            plane_t half_plane;                 // its plane (unit normal, distance)
        } l;
    };
};

inline bool is_leaf(const E_tree *tp) {
    return tp->op == OP_SOLID || tp->op == OP_DB_LEAF;
}

// ---- Segments and their lists (wireframe_segments.cpp) ----

int seg_class(const struct seg *s);
void set_class(struct seg *s, int c);
double entry_of(const struct seg *s);
double exit_of(const struct seg *s);
// A new segment from in to out of the class.
struct seg *new_seg(wire_state *st, double in, double out, int cls);
void drop_seg(wire_state *st, struct seg *s);
void free_segs(wire_state *st, struct zu_list *head);
// An empty list head, taken from the spare heads when there is one.
struct zu_list *new_head(wire_state *st);
void free_spare_heads(wire_state *st);
// Frees the segments of a list and gives its head back.
void drop_list(wire_state *st, struct zu_list *head);
// The classified segments of a OP b along the current line; a and b are used up.
struct zu_list *e_eval_op(struct zu_list *a, int op, struct zu_list *b, wire_state *st);
// The classified segments of the whole tree along the current line.
struct zu_list *e_eval_etree(E_tree *tp, wire_state *st);

// ---- Half-spaces (wireframe_halfspaces.cpp) ----

// Stands a clipped box in for each half-space leaf of the region's tree.
void e_fix_half_spaces(wire_state *st);

// ---- Model geometry shared by the candidate lines and the half-spaces ----

const fastf_t *vertex_point(const struct vertex *v);
const fastf_t *eu_start(const struct edgeuse *eu);
struct shell *first_shell(struct model *m);
void face_plane(const struct faceuse *fu, plane_t pl);
// Where the line of eu, start + t (end - start), meets the plane: t and the point; false when
// the line is parallel to the plane or lies in it.
bool edge_meets_plane(const struct edgeuse *eu, const plane_t pl, const struct zn_tol *tol,
                      fastf_t *t, point_t at);

}  // namespace wire_eval
