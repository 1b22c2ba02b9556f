// The wireframe with evaluated booleans.
//
// Every primitive of a region is tessellated only to obtain candidate lines: the edges of its
// polygon model and the curves where its faces cross the faces of another primitive. Each
// candidate line is shot through every primitive's own ray routine; the one-dimensional segments
// found along it are classified (on the surface, inside, or on a crossing curve) and combined
// through the region's boolean tree. What the tree leaves on the surface is drawn.

#include "wireframe_eval.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_close.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/half.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/poly.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zg/plane.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

namespace {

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

// Prepares the leaf's solid as the triangle mesh of the first shell of its model; false when
// there is no such mesh or it cannot be prepared.
bool prep_as_mesh(struct soltab *stp, struct model *m, wire_state *st) {
    if (!m || ZU_LIST_IS_EMPTY(&m->r_hd)) return false;
    auto *r = reinterpret_cast<struct nmgregion *>(m->r_hd.forw);
    if (ZU_LIST_IS_EMPTY(&r->s_hd)) return false;
    auto *sh = reinterpret_cast<struct shell *>(r->s_hd.forw);
    struct rt_bot_internal *bot = nmg_bot(sh, st->vlfree, st->tol);
    if (!bot) return false;
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_minor_type = ID_BOT;
    intern.idb_functab = &OBJ[ID_BOT];
    intern.idb_ptr = bot;
    stp->st_id = ID_BOT;
    stp->st_meth = &OBJ[ID_BOT];
    const bool prepared = rt_obj_prep(stp, &intern, st->rtip) == 0;
    rt_db_free_internal(&intern);
    return prepared;
}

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

bool is_leaf(const E_tree *tp) {
    return tp->op == OP_SOLID || tp->op == OP_DB_LEAF;
}

// ---- Segments ----

int seg_class(const struct seg *s) {
    return (int)(intptr_t)s->seg_stp;
}
void set_class(struct seg *s, int c) {
    s->seg_stp = (struct soltab *)(intptr_t)c;
}
double entry_of(const struct seg *s) {
    return s->seg_in.hit_dist;
}
double exit_of(const struct seg *s) {
    return s->seg_out.hit_dist;
}
bool same(double a, double b) {
    return fabs(a - b) < kSame;
}
struct seg *next_seg(struct seg *s) {
    return (struct seg *)s->l.forw;
}

struct seg *new_seg(wire_state *st, double in, double out, int cls) {
    struct seg *s;
    RT_GET_SEG(s, st->ap.a_resource);
    s->l.magic = RT_SEG_MAGIC;
    s->seg_in.hit_magic = RT_HIT_MAGIC;
    s->seg_out.hit_magic = RT_HIT_MAGIC;
    s->seg_in.hit_dist = in;
    s->seg_out.hit_dist = out;
    VSETALL(s->seg_in.hit_point, 0.0);
    VSETALL(s->seg_out.hit_point, 0.0);
    set_class(s, cls);
    return s;
}

// Takes s out of its list and returns it to the free segment list.
void drop_seg(wire_state *st, struct seg *s) {
    ZU_CK_MAGIC(&s->l, RT_SEG_MAGIC, "struct seg");
    zu_list_dequeue(&s->l);
    RT_FREE_SEG(s, st->ap.a_resource);
}

void free_segs(wire_state *st, struct zu_list *head) {
    while (!ZU_LIST_IS_EMPTY(head)) drop_seg(st, (struct seg *)head->forw);
}

// An empty list head, taken from the spare heads when there is one.
struct zu_list *new_head(wire_state *st) {
    struct zu_list *h;
    if (!ZU_LIST_IS_EMPTY(&st->spare_heads)) {
        h = st->spare_heads.forw;
        zu_list_dequeue(h);
    } else {
        h = static_cast<struct zu_list *>(zu_malloc(sizeof(struct zu_list), "seg list head"));
    }
    ZU_LIST_INIT(h);
    return h;
}

// Gives an emptied list head back for reuse.
void put_head(wire_state *st, struct zu_list *h) {
    zu_list_insert(&st->spare_heads, h);
}

void free_spare_heads(wire_state *st) {
    while (!ZU_LIST_IS_EMPTY(&st->spare_heads)) {
        struct zu_list *h = st->spare_heads.forw;
        zu_list_dequeue(h);
        zu_free(h, "seg list head");
    }
}

// Moves every segment of src to the end of dst.
void move_all(struct zu_list *dst, struct zu_list *src) {
    while (!ZU_LIST_IS_EMPTY(src)) {
        struct zu_list *l = src->forw;
        zu_list_dequeue(l);
        zu_list_insert(dst, l);
    }
}

// Puts s before the first segment of head whose entry is not smaller (when strict is false) or
// larger (when strict is true); at the end when there is none.
void insert_sorted(struct zu_list *head, struct seg *s, bool strict) {
    struct seg *at;
    ZU_LIST_FOR(at, seg, head) {
        if (strict ? entry_of(at) > entry_of(s) : !(entry_of(at) < entry_of(s))) break;
    }
    zu_list_insert(&at->l, &s->l);
}

// ---- Combining classified segment lists ----

// Appends the overlap of a and b with class cls to result.
void e_intersect_segs(wire_state *st, const struct seg *a, const struct seg *b,
                    struct zu_list *result, int cls) {
    if (exit_of(a) <= entry_of(b) || exit_of(b) <= entry_of(a)) return;
    const struct seg *in_from = entry_of(a) >= entry_of(b) ? a : b;
    const struct seg *out_from = exit_of(a) <= exit_of(b) ? a : b;
    struct seg *s = new_seg(st, entry_of(in_from), exit_of(out_from), cls);
    VMOVE(s->seg_in.hit_point, in_from->seg_in.hit_point);
    VMOVE(s->seg_out.hit_point, out_from->seg_out.hit_point);
    zu_list_insert(result, &s->l);
}

// Merges each segment with the overlapping ones that follow it.
void e_merge_overlaps(wire_state *st, struct zu_list *head) {
    struct seg *a;
    ZU_LIST_FOR(a, seg, head) {
        struct seg *b = next_seg(a);
        while (&b->l != head && entry_of(b) < exit_of(a) && exit_of(b) > entry_of(a)) {
            struct seg *following = next_seg(b);
            if (exit_of(b) > exit_of(a)) a->seg_out = b->seg_out;
            drop_seg(st, b);
            b = following;
        }
    }
}

// outer, which holds inner, keeps its part before inner; its part after inner becomes a new
// segment of outer's class, placed after `after`, and is returned.
struct seg *split_around(wire_state *st, struct seg *outer, const struct seg *inner,
                         struct seg *after) {
    struct seg *piece = new_seg(st, exit_of(inner), exit_of(outer), seg_class(outer));
    piece->seg_in = inner->seg_out;
    piece->seg_out = outer->seg_out;
    outer->seg_out = inner->seg_in;
    zu_list_append(&after->l, &piece->l);
    return piece;
}

// b and c start together and c ends first: the shared part [b.entry, c.exit] is on the surface
// (held by b), the rest of b, [c.exit, b.exit], stays a crossing stretch (held by c).
void promote_head(struct seg *b, struct seg *c) {
    const struct hit old_b_out = b->seg_out;
    b->seg_out = c->seg_out;
    set_class(b, CLASS_SURFACE);
    c->seg_in = c->seg_out;
    c->seg_out = old_b_out;
    set_class(c, CLASS_CROSSING);
}

// The promotion pass of a union over the surface and crossing segments: where a crossing
// stretch meets a surface stretch, or two crossing stretches coincide, the shared part is on the
// surface of the union.
void promote_crossings(wire_state *st, struct zu_list *on) {
    struct seg *b = (struct seg *)on->forw;
    while (&b->l != on) {
        bool b_dropped = false;
        struct seg *next_b = nullptr;
        struct seg *c = next_seg(b);
        while (&c->l != on) {
            if (!(entry_of(c) < exit_of(b) && exit_of(c) > entry_of(b))) {
                c = next_seg(c);
                continue;
            }
            struct seg *next_c = next_seg(c);
            const int bc = seg_class(b), cc = seg_class(c);
            const bool same_in = same(entry_of(b), entry_of(c));
            const bool same_out = same(exit_of(b), exit_of(c));
            if (bc == CLASS_CROSSING && cc == CLASS_SURFACE) {
                if (same_in && same_out) {
                    set_class(b, CLASS_SURFACE);
                    drop_seg(st, c);
                } else if (same_out) {
                    b->seg_out = c->seg_in;
                } else if (exit_of(b) < exit_of(c)) {
                    if (entry_of(c) > entry_of(b)) {
                        b->seg_out = c->seg_in;
                    } else {
                        b_dropped = true;
                    }
                } else if (same_in) {
                    promote_head(b, c);
                } else {
                    next_c = split_around(st, b, c, c);
                }
            } else if (bc == CLASS_SURFACE && cc == CLASS_CROSSING) {
                if (same_in && same_out) {
                    set_class(c, CLASS_SURFACE);
                    b_dropped = true;
                } else if (same_out) {
                    drop_seg(st, c);
                } else if (exit_of(b) > exit_of(c)) {
                    if (entry_of(c) < entry_of(b)) {
                        c->seg_out = b->seg_in;
                    } else {
                        drop_seg(st, c);
                    }
                } else if (same_in) {
                    c->seg_in = b->seg_out;
                } else {
                    split_around(st, c, b, b);
                }
            } else if (bc == CLASS_CROSSING && cc == CLASS_CROSSING) {
                if (same_in && same_out) {
                    set_class(b, CLASS_SURFACE);
                    drop_seg(st, c);
                    break;  // on with the segment after b
                } else if (same_out) {
                    set_class(c, CLASS_SURFACE);
                    b->seg_out = c->seg_in;
                } else if (exit_of(c) > exit_of(b)) {
                    if (entry_of(c) > entry_of(b)) {
                        struct seg *both = new_seg(st, entry_of(c), exit_of(b), CLASS_SURFACE);
                        both->seg_in = c->seg_in;
                        both->seg_out = b->seg_out;
                        zu_list_insert(&c->l, &both->l);
                        const struct hit old_b_out = b->seg_out;
                        b->seg_out = c->seg_in;
                        c->seg_in = old_b_out;
                    } else {
                        c->seg_in = b->seg_out;
                        set_class(b, CLASS_SURFACE);
                    }
                } else if (same_in) {
                    promote_head(b, c);
                } else {
                    next_c = split_around(st, b, c, c);
                    set_class(c, CLASS_SURFACE);
                }
            }
            if (b_dropped) break;
            c = next_c;
        }
        next_b = next_seg(b);
        if (b_dropped) drop_seg(st, b);
        b = next_b;
    }
}

// Cuts every surface or crossing segment by the inside segments it overlaps.
void cut_by_inside(wire_state *st, struct zu_list *on, struct zu_list *in) {
    struct seg *o = (struct seg *)on->forw;
    while (&o->l != on) {
        bool dropped = false;
        struct seg *i;
        ZU_LIST_FOR(i, seg, in) {
            if (!(entry_of(i) < exit_of(o) && exit_of(i) > entry_of(o))) continue;
            if (entry_of(i) <= entry_of(o) && exit_of(o) <= exit_of(i)) {
                dropped = true;
                break;
            }
            if (entry_of(i) <= entry_of(o)) {
                o->seg_in = i->seg_out;
            } else if (exit_of(i) >= exit_of(o)) {
                o->seg_out = i->seg_in;
            } else {
                split_around(st, o, i, o);
            }
        }
        struct seg *next_o = next_seg(o);
        if (dropped) drop_seg(st, o);
        o = next_o;
    }
}

struct zu_list *union_segments(wire_state *st, struct zu_list *a, struct zu_list *b) {
    if (ZU_LIST_IS_EMPTY(a)) {
        put_head(st, a);
        return b;
    }
    if (ZU_LIST_IS_EMPTY(b)) {
        put_head(st, b);
        return a;
    }
    struct zu_list on, in;
    ZU_LIST_INIT(&on);
    ZU_LIST_INIT(&in);
    while (!ZU_LIST_IS_EMPTY(a)) {
        auto *s = (struct seg *)a->forw;
        zu_list_dequeue(&s->l);
        zu_list_insert(seg_class(s) == CLASS_INSIDE ? &in : &on, &s->l);
    }
    while (!ZU_LIST_IS_EMPTY(b)) {
        auto *s = (struct seg *)b->forw;
        zu_list_dequeue(&s->l);
        insert_sorted(seg_class(s) == CLASS_INSIDE ? &in : &on, s, false);
    }
    put_head(st, b);

    promote_crossings(st, &on);
    e_merge_overlaps(st, &in);
    e_merge_overlaps(st, &on);
    cut_by_inside(st, &on, &in);

    move_all(a, &on);
    while (!ZU_LIST_IS_EMPTY(&in)) {
        auto *s = (struct seg *)in.forw;
        zu_list_dequeue(&s->l);
        insert_sorted(a, s, true);
    }
    return a;
}

void intersect_segments(wire_state *st, struct zu_list *a, struct zu_list *b,
                        struct zu_list *result) {
    if (ZU_LIST_IS_EMPTY(a) || ZU_LIST_IS_EMPTY(b)) return;
    struct seg *sa, *sb;
    ZU_LIST_FOR(sa, seg, a) {
        ZU_LIST_FOR(sb, seg, b) {
            int cls;
            if (seg_class(sa) == CLASS_CROSSING && seg_class(sb) == CLASS_CROSSING)
                cls = CLASS_SURFACE;
            else if (seg_class(sa) == CLASS_SURFACE || seg_class(sa) == CLASS_CROSSING)
                cls = seg_class(sa);
            else
                cls = seg_class(sb);
            e_intersect_segs(st, sa, sb, result, cls);
        }
    }
}

void subtract_segments(wire_state *st, struct zu_list *a, struct zu_list *b,
                       struct zu_list *result) {
    if (ZU_LIST_IS_EMPTY(a)) return;
    if (ZU_LIST_IS_EMPTY(b)) {
        move_all(result, a);
        return;
    }
    struct seg *sa, *sb;
    ZU_LIST_FOR(sa, seg, a) {
        const int ac = seg_class(sa);
        ZU_LIST_FOR(sb, seg, b) {
            const int bc = seg_class(sb);
            if (ac == CLASS_CROSSING && bc == CLASS_CROSSING) {
                e_intersect_segs(st, sa, sb, result, CLASS_SURFACE);
            } else if (ac == CLASS_SURFACE || ac == CLASS_CROSSING) {
                const double ai = entry_of(sa), ao = exit_of(sa);
                const double bi = entry_of(sb), bo = exit_of(sb);
                auto piece = [&](const struct hit &in, const struct hit &out) {
                    struct seg *s = new_seg(st, in.hit_dist, out.hit_dist, ac);
                    s->seg_in = in;
                    s->seg_out = out;
                    zu_list_insert(result, &s->l);
                };
                if (ao <= bi || bo <= ai) {
                    piece(sa->seg_in, sa->seg_out);
                } else if (bi <= ai && bo >= ao) {
                    // b covers a: nothing of a is left
                } else if (bi <= ai) {
                    piece(sb->seg_out, sa->seg_out);
                } else if (bo >= ao) {
                    piece(sa->seg_in, sb->seg_in);
                } else {
                    piece(sa->seg_in, sb->seg_in);
                    piece(sb->seg_out, sa->seg_out);
                }
            } else if (bc == CLASS_SURFACE || bc == CLASS_CROSSING) {
                e_intersect_segs(st, sb, sa, result, bc);
            }
        }
    }
}

// Combines two classified lists; both are consumed and the result is returned in a's head (or,
// for a union with an empty side, in the other side's head).
struct zu_list *e_eval_op(struct zu_list *a, int op, struct zu_list *b, wire_state *st) {
    if (op == OP_UNION) return union_segments(st, a, b);
    struct zu_list result;
    ZU_LIST_INIT(&result);
    if (op == OP_INTERSECT)
        intersect_segments(st, a, b, &result);
    else
        subtract_segments(st, a, b, &result);
    free_segs(st, a);
    free_segs(st, b);
    put_head(st, b);
    move_all(a, &result);
    return a;
}

void drop_list(wire_state *st, struct zu_list *head) {
    if (!head) return;
    free_segs(st, head);
    put_head(st, head);
}

// The stretch [lo, hi) of the current line's hit leaves narrowed to those below the node.
void hits_below(const E_tree *tp, const wire_state *st, long &lo, long &hi) {
    const long *hits = st->hit_leaves;
    lo = std::lower_bound(hits + lo, hits + hi, tp->first_leaf) - hits;
    hi = std::lower_bound(hits + lo, hits + hi, tp->end_leaf) - hits;
}

// Splits the stretch [lo, hi) of hit leaves, all below a node, between its two sides.
void split_hits(const E_tree *left, const E_tree *right, const wire_state *st, long lo, long hi,
                long &llo, long &lhi, long &rlo, long &rhi) {
    const long *hits = st->hit_leaves;
    llo = rlo = lo;
    lhi = rhi = hi;
    if (left->first_leaf == left->end_leaf) {
        llo = lhi;
    } else if (right->first_leaf == right->end_leaf) {
        rlo = rhi;
    } else if (left->end_leaf <= right->first_leaf || right->end_leaf <= left->first_leaf) {
        // Sides apart in leaf order: the common cases, a side holding all of them, cost a
        // comparison.
        const bool left_first = left->end_leaf <= right->first_leaf;
        const long upper_first = left_first ? right->first_leaf : left->first_leaf;
        long &lower_lo = left_first ? llo : rlo, &lower_hi = left_first ? lhi : rhi;
        long &upper_lo = left_first ? rlo : llo;
        if (hits[hi - 1] < upper_first) {
            upper_lo = hi;
        } else if (hits[lo] >= upper_first) {
            lower_lo = hi;
        } else {
            lower_hi = upper_lo = std::lower_bound(hits + lo, hits + hi, upper_first) - hits;
        }
    } else {
        hits_below(left, st, llo, lhi);
        hits_below(right, st, rlo, rhi);
        return;
    }
    // Leaves between the sides' ranges lie below neither.
    if (lhi > llo && hits[lhi - 1] >= left->end_leaf) hits_below(left, st, llo, lhi);
    if (rhi > rlo && hits[rhi - 1] >= right->end_leaf) hits_below(right, st, rlo, rhi);
}

// The leaves' segments combined through the subtree, given the stretch of hit leaves that
// holds every hit leaf below it and no other.
struct zu_list *eval_hits(E_tree *tp, wire_state *st, long lo, long hi) {
    // A subtree none of whose leaves was given a segment evaluates to nothing. Down a chain of
    // operators one side of which has none, the other side's list comes through unchanged or is
    // dropped, so only the side with segments is followed.
    for (;;) {
        ZU_CK_MAGIC(tp, E_TREE_MAGIC, "E_tree");
        if (lo == hi) return nullptr;
        switch (tp->op) {
            case OP_SOLID:
            case OP_DB_LEAF: {
                if (ZU_LIST_IS_EMPTY(&tp->l.segments)) return nullptr;
                struct zu_list *head = new_head(st);
                move_all(head, &tp->l.segments);
                return head;
            }
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT: {
                E_tree *left = tp->n.left, *right = tp->n.right;
                long llo, lhi, rlo, rhi;
                split_hits(left, right, st, lo, hi, llo, lhi, rlo, rhi);
                const bool l = llo < lhi, r = rlo < rhi;
                if (l != r) {
                    if (tp->op == OP_UNION || (tp->op == OP_SUBTRACT && l)) {
                        tp = l ? left : right;
                        lo = l ? llo : rlo;
                        hi = l ? lhi : rhi;
                        continue;
                    }
                    drop_list(st, l ? eval_hits(left, st, llo, lhi) : eval_hits(right, st, rlo, rhi));
                    return nullptr;
                }
                struct zu_list *a = eval_hits(left, st, llo, lhi);
                struct zu_list *b = eval_hits(right, st, rlo, rhi);
                if (!a || !b) {
                    if (tp->op == OP_UNION) return a ? a : b;
                    if (tp->op == OP_SUBTRACT && a) return a;
                    drop_list(st, a);
                    drop_list(st, b);
                    return nullptr;
                }
                struct zu_list *res = e_eval_op(a, tp->op, b, st);
                if (ZU_LIST_IS_EMPTY(res)) {
                    put_head(st, res);
                    return nullptr;
                }
                return res;
            }
            default:
                // An empty node, a member that was not found included, is a leaf without segments.
                return nullptr;
        }
    }
}

// Hands over the leaves' current segments combined through the tree; none stands for an empty
// list, which the operators pass through as they would an empty list: a union gives the other
// side, an intersection nothing, a difference its left side. Most leaves are missed by a line,
// so most of the tree is walked without touching a list.
struct zu_list *e_eval_etree(E_tree *tp, wire_state *st) {
    ZU_CK_MAGIC(tp, E_TREE_MAGIC, "E_tree");
    long lo = 0, hi = st->nhit_leaves;
    hits_below(tp, st, lo, hi);
    return eval_hits(tp, st, lo, hi);
}

// ---- The evaluation tree ----

E_tree *new_node(int op) {
    auto *tp = static_cast<E_tree *>(zu_calloc(1, sizeof(E_tree), "E_tree"));
    tp->magic = E_TREE_MAGIC;
    tp->op = op;
    return tp;
}

E_tree *e_build_etree(union tree *tp, wire_state *st);

// Releases a leaf's solid and model, and the internal form that owns a borrowed model.
void release_leaf_parts(E_tree *leaf) {
    if (struct soltab *stp = leaf->l.solid) {
        if (stp->st_specific && stp->st_meth && stp->st_meth->ft_free) stp->st_meth->ft_free(stp);
        if (stp->st_matp) zu_free(stp->st_matp, "st_matp");
        if (stp->st_piece_rpps) zu_free(stp->st_piece_rpps, "st_piece_rpps[]");
        stp->l.magic = 0;
        zu_free(stp, "struct soltab");
        leaf->l.solid = nullptr;
    }
    if (leaf->l.model && !leaf->l.borrowed_model) nmg_km(leaf->l.model);
    leaf->l.model = nullptr;
    if (leaf->l.owner_form) {
        rt_db_free_internal(leaf->l.owner_form);
        zu_free(leaf->l.owner_form, "rt_db_internal");
        leaf->l.owner_form = nullptr;
    }
}

E_tree *e_add_leaf_solid(struct directory *dp, const fastf_t *mat, wire_state *st, int op) {
    E_tree *leaf = new_node(op);
    ZU_LIST_INIT(&leaf->l.segments);

    auto *intern = static_cast<struct rt_db_internal *>(
        zu_malloc(sizeof(struct rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(intern);
    if (rt_db_get_internal(intern, dp, st->dbip, mat) < 0 || !intern->idb_functab) {
        // Unreadable: a leaf whose segment list stays empty.
        if (st->msgs) zu_vls_printf(st->msgs, "Failed to get internal form of %s\n", dp->d_namep);
        if (intern->idb_ptr) rt_db_free_internal(intern);
        zu_free(intern, "rt_db_internal");
        return leaf;
    }

    switch (intern->idb_type) {
        case ID_HALF: {
            auto *hip = static_cast<const struct rt_half_internal *>(intern->idb_ptr);
            RT_HALF_CK_MAGIC(hip);
            leaf->l.is_half = 1;
            VMOVE(leaf->l.half_plane, hip->N);
            leaf->l.half_plane[W] = hip->d;
            st->nhalfspaces++;
            break;
        }
        case ID_NMG:
            leaf->l.model = static_cast<struct model *>(intern->idb_ptr);
            leaf->l.borrowed_model = 1;
            break;
        case ID_COMBINATION: {
            zu_free(leaf, "E_tree");
            auto *comb = static_cast<struct rt_comb_internal *>(intern->idb_ptr);
            E_tree *sub = comb->tree ? e_build_etree(comb->tree, st) : new_node(OP_NOP);
            rt_db_free_internal(intern);
            zu_free(intern, "rt_db_internal");
            return sub;
        }
        default: {
            struct model *m = nmg_mm();
            struct nmgregion *r = nullptr;
            if (!intern->idb_functab->ft_tessellate ||
                intern->idb_functab->ft_tessellate(&r, m, intern, st->ttol, st->tol) < 0) {
                nmg_km(m);
                m = nullptr;
            }
            leaf->l.model = m;
            break;
        }
    }

    auto *stp = static_cast<struct soltab *>(zu_calloc(1, sizeof(struct soltab), "struct soltab"));
    stp->l.magic = RT_SOLTAB_MAGIC;
    stp->l2.magic = RT_SOLTAB2_MAGIC;
    stp->st_dp = dp;
    stp->st_rtip = st->rtip;
    stp->st_uses = 1;
    if (mat) {
        stp->st_matp = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "st_matp"));
        MAT_COPY(stp->st_matp, mat);
    }
    stp->st_id = intern->idb_type;
    stp->st_meth = intern->idb_functab;
    VSETALL(stp->st_min, INFINITY);
    VSETALL(stp->st_max, -INFINITY);
    leaf->l.solid = stp;
    bool prepared;
    if (st->mesh_solids && leaf->l.model && prep_as_mesh(stp, leaf->l.model, st)) {
        prepared = true;
    } else {
        stp->st_id = intern->idb_type;
        stp->st_meth = intern->idb_functab;
        prepared = rt_obj_prep(stp, intern, st->rtip) == 0;
    }
    if (!prepared && st->msgs) zu_vls_printf(st->msgs, "Prep failure for solid '%s'\n", dp->d_namep);

    if (leaf->l.borrowed_model)
        leaf->l.owner_form = intern;
    else {
        rt_db_free_internal(intern);
        zu_free(intern, "rt_db_internal");
    }
    if (!prepared) {
        // A solid that could not be prepared neither owns nor cuts any stretch: the leaf stays
        // out of the leaf table and counts as an empty leaf.
        release_leaf_parts(leaf);
        return leaf;
    }
    zu_ptbl_ins(&st->leaf_list, leaf);
    return leaf;
}

E_tree *e_build_etree(union tree *tp, wire_state *st) {
    ZU_CK_MAGIC(tp, RT_TREE_MAGIC, "union tree");
    switch (tp->tr_op) {
        case OP_SOLID: {
            struct soltab *stp = tp->tr_a.tu_stp;
            ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
            return e_add_leaf_solid((struct directory *)stp->st_dp, stp->st_matp, st, OP_SOLID);
        }
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT: {
            E_tree *n = new_node(tp->tr_op);
            n->n.left = e_build_etree(tp->tr_b.tb_left, st);
            n->n.right = e_build_etree(tp->tr_b.tb_right, st);
            return n;
        }
        case OP_NOP:
            return new_node(OP_NOP);
        case OP_DB_LEAF: {
            struct directory *dp = db_lookup(st->dbip, tp->tr_l.tl_name, 1);
            // A member that is not found is an empty node, so that the evaluation never meets
            // a missing subtree.
            if (!dp) return new_node(OP_NOP);
            return e_add_leaf_solid(dp, tp->tr_l.tl_mat, st, OP_DB_LEAF);
        }
        default:
            // Other node kinds are not evaluated: the region is drawn as the plain wireframe of
            // its leaves instead.
            if (st->msgs)
                zu_vls_printf(st->msgs, "e_build_etree() Unknown tr_op\n");
            else
                zu_log("build_etree() Unknown tr_op\n");
            st->unknown_op = true;
            return nullptr;
    }
}

void e_free_etree(E_tree *tp, wire_state *st) {
    if (!tp) return;
    ZU_CK_MAGIC(tp, E_TREE_MAGIC, "E_tree");
    if (is_leaf(tp)) {
        free_segs(st, &tp->l.segments);
        if (tp->l.edges.l.magic == ZU_PTBL_MAGIC) zu_ptbl_free(&tp->l.edges);
        release_leaf_parts(tp);
    } else if (tp->op != OP_NOP) {
        e_free_etree(tp->n.left, st);
        e_free_etree(tp->n.right, st);
    }
    tp->magic = 0;
    zu_free(tp, "E_tree");
}

// Gives every node the range of leaf-table indices below it, and every leaf whether another
// leaf holds the same object in the same place.
void index_leaves(E_tree *tp, wire_state *st) {
    if (!tp) return;
    tp->first_leaf = tp->end_leaf = 0;
    if (is_leaf(tp)) {
        auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
        for (int64_t k = 0; k < st->leaf_list.count; k++) {
            if (leaves[k] != tp) continue;
            tp->first_leaf = k;
            tp->end_leaf = k + 1;
        }
        return;
    }
    if (tp->op != OP_UNION && tp->op != OP_INTERSECT && tp->op != OP_SUBTRACT) return;
    index_leaves(tp->n.left, st);
    index_leaves(tp->n.right, st);
    bool any = false;
    for (const E_tree *c : {tp->n.left, tp->n.right}) {
        if (!c || c->first_leaf == c->end_leaf) continue;
        tp->first_leaf = any ? std::min(tp->first_leaf, c->first_leaf) : c->first_leaf;
        tp->end_leaf = any ? std::max(tp->end_leaf, c->end_leaf) : c->end_leaf;
        any = true;
    }
}

// Marks the leaves that every operator above is a union.
void mark_under_unions(E_tree *tp, bool unions) {
    if (!tp) return;
    if (is_leaf(tp)) {
        tp->l.under_unions = unions;
        return;
    }
    if (tp->op != OP_UNION && tp->op != OP_INTERSECT && tp->op != OP_SUBTRACT) return;
    mark_under_unions(tp->n.left, unions && tp->op == OP_UNION);
    mark_under_unions(tp->n.right, unions && tp->op == OP_UNION);
}

// Adds the inside stretch [in, out] of a leaf under unions alone to the current line's, and tells
// whether they now cover the line from 0 to len, each overlapping the next. The union of the
// region then holds the whole line inside, and no part of it is drawn.
bool covers_line(wire_state *st, double in, double out, double len) {
    if (st->ninside == st->inside_room) {
        st->inside_room = 2 * st->inside_room + 8;
        st->inside = static_cast<double *>(
            zu_realloc(st->inside, 2 * sizeof(double) * (size_t)st->inside_room, "inside stretches"));
    }
    double *iv = st->inside;
    long k = st->ninside++;
    for (; k > 0 && iv[2 * (k - 1)] > in; k--) {
        iv[2 * k] = iv[2 * (k - 1)];
        iv[2 * k + 1] = iv[2 * (k - 1) + 1];
    }
    iv[2 * k] = in;
    iv[2 * k + 1] = out;
    if (iv[0] > 0.0) return false;
    double reach = iv[1];
    for (long i = 1; i < st->ninside && reach < len; i++) {
        if (iv[2 * i] >= reach) return false;
        reach = std::max(reach, iv[2 * i + 1]);
    }
    return reach >= len;
}

bool same_object(const struct soltab *a, const struct soltab *b, const struct zn_tol *tol);

void find_twins(wire_state *st) {
    auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
    const int64_t n = st->leaf_list.count;
    for (int64_t i = 0; i < n; i++) leaves[i]->l.has_twin = 0;
    for (int64_t i = 0; i < n; i++) {
        for (int64_t j = i + 1; j < n; j++) {
            if (!same_object(leaves[i]->l.solid, leaves[j]->l.solid, st->tol)) continue;
            leaves[i]->l.has_twin = 1;
            leaves[j]->l.has_twin = 1;
        }
    }
}

// ---- Classifying one line ----

// The ray's inverse direction; tiny components of the direction are set to zero.
void set_inverse(struct xray *ray, vect_t inv) {
    for (int k = 0; k < 3; k++) {
        if (fabs(ray->r_dir[k]) > kTinyComponent) {
            inv[k] = 1.0 / ray->r_dir[k];
        } else {
            ray->r_dir[k] = 0.0;
            inv[k] = INFINITY;
        }
    }
}

// True when a ray from pt along dir meets the solid's surface within the tolerance of pt.
bool on_surface_along(wire_state *st, struct soltab *stp, const point_t pt, const vect_t dir) {
    struct xray ray;
    memset(&ray, 0, sizeof(ray));
    ray.magic = RT_RAY_MAGIC;
    VMOVE(ray.r_pt, pt);
    VMOVE(ray.r_dir, dir);
    for (int k = 0; k < 3; k++)
        if (fabs(ray.r_dir[k]) <= kTinyComponent) ray.r_dir[k] = 0.0;
    set_inverse(&ray, st->ap.a_inv_dir);
    struct seg head;
    ZU_LIST_INIT(&head.l);
    const double tol = st->tol->dist;
    bool found = false;
    if (stp->st_meth->ft_shot(stp, &ray, &st->ap, &head) > 0) {
        struct seg *s;
        ZU_LIST_FOR(s, seg, &head.l) {
            const double in = entry_of(s), out = exit_of(s);
            if ((in > -tol && in < tol) || (out > -tol && out < tol)) found = true;
        }
    }
    free_segs(st, &head.l);
    return found;
}

bool same_object(const struct soltab *a, const struct soltab *b, const struct zn_tol *tol) {
    if (a->st_dp != b->st_dp) return false;
    const fastf_t *ma = a->st_matp ? a->st_matp : zn_mat_identity;
    const fastf_t *mb = b->st_matp ? b->st_matp : zn_mat_identity;
    return zn_mat_is_equal(ma, mb, tol) != 0;
}

void e_shoot_edge(const point_t start, const vect_t dir, struct zu_list *vlfree, struct zu_list *out,
                long owner1, long owner2, E_tree *root, int owner_class, double len,
                wire_state *st) {
    if (st->line_sink) {
        st->line_sink(start, dir, len, st->line_data);
        return;
    }
    struct xray ray;
    memset(&ray, 0, sizeof(ray));
    ray.magic = RT_RAY_MAGIC;
    VMOVE(ray.r_pt, start);
    VMOVE(ray.r_dir, dir);
    vect_t inv;
    set_inverse(&ray, inv);
    auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
    const long nleaves = (long)st->leaf_list.count;
    struct soltab *own1 = leaves[owner1]->l.solid;
    struct soltab *own2 = owner2 >= 0 ? leaves[owner2]->l.solid : nullptr;
    // Only an owner that shares its object with another leaf makes that leaf an owner too
    const bool twin1 = leaves[owner1]->l.has_twin;
    const bool twin2 = owner2 >= 0 && leaves[owner2]->l.has_twin;

    // The leaves' lists are empty here: every evaluation takes all the segments of the leaves
    // it was given.
    st->nhit_leaves = 0;
    st->ninside = 0;
    bool covered = false;
    long nnear = 0;
    st->box_groups->visit(&ray, inv, len, st->tol->dist, [st, &nnear](long k) {
        st->near[k] = 1;
        st->near_list[nnear++] = k;
    });
    // The leaves to visit, in leaf-table order: those near the line and the owners; every leaf
    // when an owner's object is also held by others, which are owners too wherever they lie.
    long *visit = st->near_list;
    long nvisit = nnear;
    if (twin1 || twin2) {
        visit = st->visit_list;
        nvisit = nleaves;
        for (long k = 0; k < nleaves; k++) visit[k] = k;
    } else {
        for (long k : {owner1, owner2}) {
            if (k < 0 || st->near[k]) continue;
            st->near[k] = 1;
            visit[nvisit++] = k;
        }
        std::sort(visit, visit + nvisit);
    }
    for (long i = 0; i < nvisit; i++) {
        const long k = visit[i];
        const leaf_box &box = st->boxes[k];
        if (box.skip) continue;
        const bool owner = k == owner1 || k == owner2 ||
                           (twin1 && same_object(leaves[k]->l.solid, own1, st->tol)) ||
                           (twin2 && same_object(leaves[k]->l.solid, own2, st->tol));
        E_tree *leaf;
        if (owner) {
            leaf = leaves[k];
            zu_list_insert(&leaf->l.segments, &new_seg(st, 0.0, len, owner_class)->l);
            st->hit_leaves[st->nhit_leaves++] = k;
            continue;
        }
        if (!box.shootable || !st->near[k] || !rt_in_rpp(&ray, inv, box.lo, box.hi)) continue;
        // Every segment of a solid lies within its box: where the box lies wholly before the
        // line's start or beyond its end (by more than the tolerance, for rounding), each
        // segment the shot would give is one that is dropped below.
        if (ray.r_max < -st->tol->dist || ray.r_min > len + st->tol->dist) continue;
        leaf = leaves[k];
        struct soltab *stp = leaf->l.solid;
        VMOVE(st->ap.a_inv_dir, inv);
        struct seg head;
        ZU_LIST_INIT(&head.l);
        if (stp->st_meth->ft_shot(stp, &ray, &st->ap, &head) <= 0) {
            free_segs(st, &head.l);
            continue;
        }
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *s = (struct seg *)head.l.forw;
            ZU_CK_MAGIC(&s->l, RT_SEG_MAGIC, "struct seg");
            if (entry_of(s) >= len || exit_of(s) <= 0.0) {
                drop_seg(st, s);
                continue;
            }
            zu_list_dequeue(&s->l);
            if (s->seg_in.hit_dist < 0.0) s->seg_in.hit_dist = 0.0;
            if (s->seg_out.hit_dist > len) s->seg_out.hit_dist = len;

            // On the surface when a short ray across the line from the stretch's middle finds
            // the surface right there.
            point_t mid;
            VJOIN1(mid, start, 0.5 * (entry_of(s) + exit_of(s)), ray.r_dir);
            vect_t across1, across2;
            zn_vec_ortho(across1, ray.r_dir);
            for (int c = 0; c < 3; c++)
                if (fabs(across1[c]) <= kTinyComponent) across1[c] = 0.0;
            int cls = CLASS_INSIDE;
            if (on_surface_along(st, stp, mid, across1)) {
                cls = CLASS_SURFACE;
            } else {
                VCROSS(across2, ray.r_dir, across1);
                if (on_surface_along(st, stp, mid, across2)) cls = CLASS_SURFACE;
            }
            set_class(s, cls);
            zu_list_insert(&leaf->l.segments, &s->l);
            if (cls == CLASS_INSIDE && leaf->l.under_unions &&
                covers_line(st, entry_of(s), exit_of(s), len))
                covered = true;
        }
        if (!ZU_LIST_IS_EMPTY(&leaf->l.segments)) st->hit_leaves[st->nhit_leaves++] = k;
        if (covered) break;
    }
    for (long i = 0; i < nvisit; i++) st->near[visit[i]] = 0;
    if (covered) {
        for (long i = 0; i < st->nhit_leaves; i++) free_segs(st, &leaves[st->hit_leaves[i]]->l.segments);
        return;
    }

    struct zu_list *result = e_eval_etree(root, st);
    if (!result) return;
    struct seg *s;
    ZU_LIST_FOR(s, seg, result) {
        if (seg_class(s) != CLASS_SURFACE) continue;
        point_t a, b;
        VJOIN1(a, start, entry_of(s), ray.r_dir);
        VJOIN1(b, start, exit_of(s), ray.r_dir);
        zv_vlist_append(vlfree, out, a, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(vlfree, out, b, ZV_VLIST_LINE_DRAW);
        st->nsegs++;
    }
    drop_list(st, result);
}

// ---- Candidate lines ----

const fastf_t *vertex_point(const struct vertex *v) {
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

const fastf_t *eu_start(const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    return vertex_point(eu->vu_p->v_p);
}

const fastf_t *eu_end(const struct edgeuse *eu) {
    return eu_start(eu->eumate_p);
}

// The first shell of the model's first region, or null when the tessellation left none.
struct shell *first_shell(struct model *m) {
    if (!m || ZU_LIST_IS_EMPTY(&m->r_hd)) return nullptr;
    auto *r = (struct nmgregion *)m->r_hd.forw;
    if (ZU_LIST_IS_EMPTY(&r->s_hd)) return nullptr;
    return (struct shell *)r->s_hd.forw;
}

void draw_primitive_edges(wire_state *st, E_tree *root) {
    auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
    for (int64_t k = 0; k < st->leaf_list.count; k++) {
        E_tree *leaf = leaves[k];
        // Without a model the table stays unfilled (and empty).
        if (leaf->l.model) nmg_edge_tabulate(&leaf->l.edges, &leaf->l.model->magic, st->vlfree);
    }
    for (int64_t k = 0; k < st->leaf_list.count; k++) {
        E_tree *leaf = leaves[k];
        for (int64_t e = 0; e < leaf->l.edges.count; e++) {
            auto *edge = static_cast<struct edge *>(leaf->l.edges.buffer[e]);
            NMG_CK_EDGE(edge);
            const fastf_t *p1 = eu_start(edge->eu_p);
            const fastf_t *p2 = eu_end(edge->eu_p);
            vect_t v;
            VSUB2(v, p2, p1);
            const double len = MAGNITUDE(v);
            if (len < st->tol->dist) continue;
            VSCALE(v, v, 1.0 / len);
            e_shoot_edge(p1, v, st->vlfree, &st->sop->vlist, (long)k, -1, root, CLASS_SURFACE, len,
                       st);
        }
    }
}

// A growable array of points and their distances along a crossing line.
struct hit_array {
    point_t *pts = nullptr;
    double *dist = nullptr;
    size_t n = 0;
    size_t room = 0;
    const char *label;

    explicit hit_array(const char *l) : label(l) {}
    ~hit_array() {
        if (pts) zu_free(pts, label);
        if (dist) zu_free(dist, label);
    }
    void add(const point_t p) {
        if (n == room) {
            room += kHitsStep;
            pts = static_cast<point_t *>(zu_realloc(pts, room * sizeof(point_t), label));
            dist = static_cast<double *>(zu_realloc(dist, room * sizeof(double), label));
        }
        VMOVE(pts[n], p);
        dist[n] = 0.0;
        n++;
    }
    // Exchange sort by distance.
    void sort() {
        for (size_t i = 0; i + 1 < n; i++)
            for (size_t j = i + 1; j < n; j++)
                if (dist[j] < dist[i]) {
                    const double d = dist[i];
                    dist[i] = dist[j];
                    dist[j] = d;
                    point_t p;
                    VMOVE(p, pts[i]);
                    VMOVE(pts[i], pts[j]);
                    VMOVE(pts[j], p);
                }
    }
};

// Where the line of eu, start + t (end - start), meets the plane: t and the point; false when
// the line is parallel to the plane or lies in it.
bool edge_meets_plane(const struct edgeuse *eu, const plane_t pl, const struct zn_tol *tol,
                      fastf_t *t, point_t at) {
    const fastf_t *a = eu_start(eu);
    vect_t d;
    VSUB2(d, eu_end(eu), a);
    if (zg_isect_line3_plane(t, a, d, pl, tol) <= 0) return false;
    VJOIN1(at, a, *t, d);
    return true;
}

// The points where the edges of fu's loops cross the plane.
void edge_plane_hits(const struct faceuse *fu, const plane_t pl, const struct zn_tol *tol,
                     hit_array *hits) {
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            fastf_t t;
            point_t p;
            if (!edge_meets_plane(eu, pl, tol, &t, p)) continue;
            if (t < -tol->dist || t > 1.0 + tol->dist) continue;
            hits->add(p);
        }
    }
}

// The outward plane of a face.
void face_plane(const struct faceuse *fu, plane_t pl) {
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    HMOVE(pl, f->g.plane_p->N);
    if (f->flip)
        for (int k = 0; k < 4; k++) pl[k] = -pl[k];
}

bool extents_overlap(const struct face *a, const struct face *b, double slack) {
    for (int k = 0; k < 3; k++) {
        if (a->min_pt[k] > b->max_pt[k] + slack) return false;
        if (b->min_pt[k] > a->max_pt[k] + slack) return false;
    }
    return true;
}

// Consecutive pairs of sorted hits as crossing segments, except pairs less than tol apart.
void pairs_to_segments(wire_state *st, const hit_array &h, struct zu_list *out) {
    for (size_t i = 0; i + 1 < h.n; i += 2) {
        if (DIST_PNT_PNT(h.pts[i], h.pts[i + 1]) < st->tol->dist) continue;
        struct seg *s = new_seg(st, h.dist[i], h.dist[i + 1], CLASS_CROSSING);
        VMOVE(s->seg_in.hit_point, h.pts[i]);
        VMOVE(s->seg_out.hit_point, h.pts[i + 1]);
        zu_list_insert(out, &s->l);
    }
}

void draw_face_pair(wire_state *st, E_tree *root, long i, long j, struct faceuse *f1,
                    struct faceuse *f2, const plane_t pl1, const plane_t pl2) {
    hit_array hits1("hits1"), hits2("hits2");
    edge_plane_hits(f1, pl2, st->tol, &hits1);
    edge_plane_hits(f2, pl1, st->tol, &hits2);
    if (hits1.n < 2 || hits2.n < 2) return;

    // Distances along the crossing line from the first hit, and the line's direction.
    point_t base;
    VMOVE(base, hits1.pts[0]);
    vect_t first_dir;
    VSUB2(first_dir, hits1.pts[1], base);
    hits1.dist[0] = 0.0;
    hits1.dist[1] = MAGNITUDE(first_dir);
    for (size_t k = 2; k < hits1.n; k++) {
        vect_t d;
        VSUB2(d, hits1.pts[k], base);
        hits1.dist[k] = MAGNITUDE(d);
        if (VDOT(d, first_dir) < 0.0) hits1.dist[k] = -hits1.dist[k];
    }
    size_t lo = 0, hi = 0;
    for (size_t k = 1; k < hits1.n; k++) {
        if (hits1.dist[k] < hits1.dist[lo]) lo = k;
        if (hits1.dist[k] > hits1.dist[hi]) hi = k;
    }
    vect_t dir;
    VSUB2(dir, hits1.pts[hi], hits1.pts[lo]);
    const double len_sq = MAGSQ(dir);
    if (fabs(len_sq - 1.0) > 1.1920928955078125e-7) {
        const double len = sqrt(len_sq);
        if (len < 2.220446049250313e-16)
            VSETALL(dir, 0.0);
        else
            VSCALE(dir, dir, 1.0 / len);
    }
    hits1.sort();
    for (size_t k = 0; k < hits2.n; k++) {
        vect_t d;
        VSUB2(d, hits2.pts[k], base);
        hits2.dist[k] = MAGNITUDE(d);
        if (VDOT(d, dir) < 0.0) hits2.dist[k] = -hits2.dist[k];
    }
    hits2.sort();

    struct zu_list *list1 = new_head(st);
    struct zu_list *list2 = new_head(st);
    pairs_to_segments(st, hits1, list1);
    pairs_to_segments(st, hits2, list2);
    struct zu_list *both = e_eval_op(list1, OP_INTERSECT, list2, st);
    struct seg *s;
    ZU_LIST_FOR(s, seg, both) {
        point_t start;
        VJOIN1(start, base, entry_of(s), dir);
        e_shoot_edge(start, dir, st->vlfree, &st->sop->vlist, i, j, root, CLASS_CROSSING,
                   exit_of(s) - entry_of(s), st);
    }
    drop_list(st, both);
}

void draw_crossing_lines(wire_state *st, E_tree *root) {
    auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
    const long n = (long)st->leaf_list.count;
    const double slack = st->tol->dist;
    // Per leaf, the box holding the extents of the faces that take part: where two leaves'
    // boxes lie apart by more than the slack, so does every pair of their faces.
    struct face_box {
        point_t lo, hi;
        bool any;
    };
    std::vector<face_box> boxes((size_t)n);
    for (long i = 0; i < n; i++) {
        face_box &b = boxes[(size_t)i];
        b.any = false;
        struct shell *sh = first_shell(leaves[i]->l.model);
        if (!sh) continue;
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &sh->fu_hd) {
            NMG_CK_FACEUSE(fu);
            if (fu->orientation != OT_SAME) continue;
            const struct face *f = fu->f_p;
            if (!b.any) {
                VMOVE(b.lo, f->min_pt);
                VMOVE(b.hi, f->max_pt);
                b.any = true;
            } else {
                VMIN(b.lo, f->min_pt);
                VMAX(b.hi, f->max_pt);
            }
        }
    }
    auto apart = [slack](const face_box &a, const face_box &b) {
        for (int k = 0; k < 3; k++)
            if (a.lo[k] > b.hi[k] + slack || b.lo[k] > a.hi[k] + slack) return true;
        return false;
    };
    for (long i = 0; i < n; i++) {
        struct shell *s1 = first_shell(leaves[i]->l.model);
        if (!s1 || !boxes[(size_t)i].any) continue;
        for (long j = i + 1; j < n; j++) {
            struct shell *s2 = first_shell(leaves[j]->l.model);
            if (!s2 || !boxes[(size_t)j].any || apart(boxes[(size_t)i], boxes[(size_t)j])) continue;
            struct faceuse *f1;
            ZU_LIST_FOR(f1, faceuse, &s1->fu_hd) {
                NMG_CK_FACEUSE(f1);
                if (f1->orientation != OT_SAME) continue;
                plane_t pl1;
                face_plane(f1, pl1);
                struct faceuse *f2;
                ZU_LIST_FOR(f2, faceuse, &s2->fu_hd) {
                    NMG_CK_FACEUSE(f2);
                    if (f2->orientation != OT_SAME) continue;
                    if (!extents_overlap(f1->f_p, f2->f_p, slack)) continue;
                    plane_t pl2;
                    face_plane(f2, pl2);
                    if (zg_coplanar(pl1, pl2, st->tol) != 0) continue;
                    draw_face_pair(st, root, i, j, f1, f2, pl1, pl2);
                }
            }
        }
    }
}

// ---- Half-spaces ----

double above_plane(const fastf_t *p, const plane_t pl) {
    return VDOT(p, pl) - pl[W];
}

// True when a vertex of lu, other than skip1 and skip2, lies farther than tol above the plane.
bool loop_above(const struct loopuse *lu, const plane_t pl, double tol,
                const struct vertex *skip1 = nullptr, const struct vertex *skip2 = nullptr) {
    if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return false;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const struct vertex *v = eu->vu_p->v_p;
        if (v == skip1 || v == skip2) continue;
        if (above_plane(vertex_point(v), pl) > tol) return true;
    }
    return false;
}

// A box model from lo to hi: one region, one shell, six four-sided faces.
struct model *box_model(const point_t lo, const point_t hi, wire_state *st) {
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    struct vertex *verts[8] = {};
    // Corners: bit 0 x, bit 1 y, bit 2 z take hi.
    static const int faces[6][4] = {
        {0, 2, 3, 1},  // z = lo
        {4, 5, 7, 6},  // z = hi
        {0, 1, 5, 4},  // y = lo
        {2, 6, 7, 3},  // y = hi
        {0, 4, 6, 2},  // x = lo
        {1, 3, 7, 5},  // x = hi
    };
    struct faceuse *fus[6];
    for (int f = 0; f < 6; f++) {
        struct vertex **vp[4];
        for (int k = 0; k < 4; k++) vp[k] = &verts[faces[f][k]];
        fus[f] = nmg_cmface(s, vp, 4);
    }
    for (int c = 0; c < 8; c++) {
        const point_t p = {(c & 1) ? hi[X] : lo[X], (c & 2) ? hi[Y] : lo[Y],
                           (c & 4) ? hi[Z] : lo[Z]};
        nmg_vertex_gv(verts[c], p);
    }
    for (int f = 0; f < 6; f++) nmg_calc_face_g(fus[f], st->vlfree);
    nmg_region_a(r, st->tol);
    return m;
}

// Cuts a face of the box by the plane, keeping the part below it.
void cut_face(struct faceuse *fu, const plane_t pl, wire_state *st) {
    const double tol = st->tol->dist;
    auto *lu = (struct loopuse *)fu->lu_hd.forw;
    if (&lu->l == &fu->lu_hd || NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return;

    // The first two edges that the plane crosses, and where.
    struct edgeuse *cut_eu[2] = {};
    point_t cut_pt[2];
    int ncut = 0;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        fastf_t t;
        if (!edge_meets_plane(eu, pl, st->tol, &t, cut_pt[ncut])) continue;
        if (t < 0.0 || t >= 1.0) continue;
        cut_eu[ncut] = eu;
        if (++ncut == 2) break;
    }
    if (ncut < 2) return;

    struct vertexuse *cut_vu[2];
    for (int k = 0; k < 2; k++) {
        if (DIST_PNT_PNT(eu_start(cut_eu[k]), cut_pt[k]) <= tol) {
            // The plane passes through the edge's start: cut there rather than make an edge
            // of no length.
            cut_vu[k] = cut_eu[k]->vu_p;
            continue;
        }
        struct edgeuse *neu = nmg_eusplit(nullptr, cut_eu[k], 0);
        nmg_vertex_gv(neu->vu_p->v_p, cut_pt[k]);
        cut_vu[k] = neu->vu_p;
    }
    if (cut_vu[0]->v_p == cut_vu[1]->v_p) return;
    struct loopuse *other = nmg_cut_loop(cut_vu[0], cut_vu[1], st->vlfree);
    if (!other) return;
    nmg_lu_reorient(lu);
    nmg_lu_reorient(other);
    const struct vertex *v1 = cut_vu[0]->v_p, *v2 = cut_vu[1]->v_p;
    if (loop_above(lu, pl, tol, v1, v2))
        nmg_klu(lu);
    else if (loop_above(other, pl, tol, v1, v2))
        nmg_klu(other);
}

// The part of the box lo..hi inside the half-space as a closed model, or null.
struct model *clipped_box(const point_t lo, const point_t hi, const plane_t pl, wire_state *st) {
    struct model *m = box_model(lo, hi, st);
    struct shell *s = first_shell(m);
    const double tol = st->tol->dist;

    struct zu_ptbl same;
    zu_ptbl_init(&same, 8, "box faces");
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation == OT_SAME) zu_ptbl_ins(&same, fu);
    }
    for (int64_t k = 0; k < same.count; k++) {
        fu = static_cast<struct faceuse *>(same.buffer[k]);
        plane_t fpl;
        face_plane(fu, fpl);
        if (zg_coplanar(fpl, pl, st->tol) > 0) continue;
        cut_face(fu, pl, st);
    }
    for (int64_t k = 0; k < same.count; k++) {
        fu = static_cast<struct faceuse *>(same.buffer[k]);
        bool killed_face = false;
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        while (&lu->l != &fu->lu_hd) {
            struct loopuse *next = (struct loopuse *)lu->l.forw;
            if (loop_above(lu, pl, tol) && nmg_klu(lu)) {
                nmg_kfu(fu);
                killed_face = true;
                break;
            }
            lu = next;
        }
        (void)killed_face;
    }
    zu_ptbl_free(&same);

    nmg_rebound(m, st->tol);
    nmg_model_fuse(m, st->vlfree, st->tol);
    if ((s = first_shell(m)) != nullptr) nmg_close_shell(s, st->vlfree, st->tol);
    nmg_rebound(m, st->tol);
    return m;
}

// Replaces each half-space leaf that cuts the box of the other leaves by the part of that box
// inside it, as a polysolid.
void e_fix_half_spaces(wire_state *st) {
    auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
    point_t lo, hi;
    VSETALL(lo, INFINITY);
    VSETALL(hi, -INFINITY);
    bool any = false;
    for (int64_t k = 0; k < st->leaf_list.count; k++) {
        const struct soltab *stp = leaves[k]->l.solid;
        if (leaves[k]->l.is_half) continue;
        VMIN(lo, stp->st_min);
        VMAX(hi, stp->st_max);
        any = true;
    }
    if (!any) {
        if (st->msgs)
            zu_vls_printf(st->msgs, "A 'half' solid is the only solid in a region (ignored)\n");
        return;
    }
    const double tol = st->tol->dist;
    for (int64_t k = 0; k < st->leaf_list.count; k++) {
        E_tree *leaf = leaves[k];
        if (!leaf->l.is_half) continue;
        const fastf_t *pl = leaf->l.half_plane;
        if (above_plane(lo, pl) >= -tol && above_plane(hi, pl) >= -tol) continue;

        struct model *m = clipped_box(lo, hi, pl, st);
        auto *pg = static_cast<struct rt_pg_internal *>(
            zu_calloc(1, sizeof(struct rt_pg_internal), "rt_pg_internal"));
        if (!nmg_to_poly(m, pg, st->vlfree, st->tol)) {
            zu_free(pg, "rt_pg_internal");
            nmg_km(m);
            continue;
        }
        struct soltab *stp = leaf->l.solid;
        if (stp->st_specific && stp->st_meth->ft_free) stp->st_meth->ft_free(stp);
        stp->st_specific = nullptr;
        stp->st_id = ID_POLY;
        stp->st_meth = &OBJ[ID_POLY];
        VSETALL(stp->st_min, INFINITY);
        VSETALL(stp->st_max, -INFINITY);
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        intern.idb_major_type = 1;
        intern.idb_minor_type = ID_POLY;
        intern.idb_functab = &OBJ[ID_POLY];
        intern.idb_ptr = pg;
        const bool prepared = rt_obj_prep(stp, &intern, st->rtip) == 0;
        rt_db_free_internal(&intern);
        leaf->l.is_half = 0;
        if (prepared) {
            leaf->l.model = m;
        } else {
            // The stand-in could not be prepared: the leaf gives no lines and owns and cuts
            // nothing along the others.
            nmg_km(m);
            stp->st_specific = nullptr;
            leaf->l.dead = 1;
        }
    }
}

// ---- Plain wireframe of a region whose tree is not evaluated ----

void plot_object(wire_state *st, struct directory *dp, const fastf_t *mat);

void plot_leaves(wire_state *st, union tree *tp) {
    if (!tp) return;
    ZU_CK_MAGIC(tp, RT_TREE_MAGIC, "union tree");
    switch (tp->tr_op) {
        case OP_SOLID:
            plot_object(st, (struct directory *)tp->tr_a.tu_stp->st_dp, tp->tr_a.tu_stp->st_matp);
            return;
        case OP_DB_LEAF: {
            struct directory *dp = db_lookup(st->dbip, tp->tr_l.tl_name, 0);
            if (dp) plot_object(st, dp, tp->tr_l.tl_mat);
            return;
        }
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            plot_leaves(st, tp->tr_b.tb_left);
            plot_leaves(st, tp->tr_b.tb_right);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            plot_leaves(st, tp->tr_b.tb_left);
            return;
        default:
            return;
    }
}

void plot_object(wire_state *st, struct directory *dp, const fastf_t *mat) {
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, st->dbip, mat) < 0) return;
    if (intern.idb_type == ID_COMBINATION) {
        plot_leaves(st, static_cast<struct rt_comb_internal *>(intern.idb_ptr)->tree);
    } else if (intern.idb_functab && intern.idb_functab->ft_plot) {
        const bool was_empty = ZU_LIST_IS_EMPTY(&st->sop->vlist);
        intern.idb_functab->ft_plot(&st->sop->vlist, &intern, st->ttol, st->tol, st->sop->view);
        if (was_empty && !ZU_LIST_IS_EMPTY(&st->sop->vlist)) st->nsegs++;
    }
    rt_db_free_internal(&intern);
}

// ---- One region ----

// The region's lines: every edge of every leaf, then every crossing of two leaves' faces.
void Eplot(E_tree *root, wire_state *st) {
    draw_primitive_edges(st, root);
    draw_crossing_lines(st, root);
}

void draw_region(wire_state *st, struct region *regp) {
    st->nhalfspaces = 0;
    st->unknown_op = false;
    // An empty tree draws nothing.
    if (!regp->reg_treetop) return;
    E_tree *root = e_build_etree(regp->reg_treetop, st);
    if (st->unknown_op) {
        e_free_etree(root, st);
        zu_ptbl_reset(&st->leaf_list);
        // The E command skips such a region.
        if (!st->msgs) plot_leaves(st, regp->reg_treetop);
        return;
    }
    if (st->nhalfspaces > 0) {
        if (st->leaf_list.count > 0)
            e_fix_half_spaces(st);
        else if (st->msgs)
            zu_vls_printf(st->msgs, "A 'half' solid is the only solid in a region (ignored)\n");
    }
    index_leaves(root, st);
    mark_under_unions(root, true);
    find_twins(st);
    st->hit_leaves = static_cast<long *>(
        zu_malloc(sizeof(long) * (size_t)(st->leaf_list.count + 1), "hit leaves"));
    st->boxes = static_cast<leaf_box *>(
        zu_malloc(sizeof(leaf_box) * (size_t)(st->leaf_list.count + 1), "leaf boxes"));
    for (int64_t k = 0; k < st->leaf_list.count; k++) {
        const E_tree *leaf = static_cast<const E_tree *>(st->leaf_list.buffer[k]);
        const struct soltab *stp = leaf->l.solid;
        leaf_box &b = st->boxes[k];
        VMOVE(b.lo, stp->st_min);
        VMOVE(b.hi, stp->st_max);
        b.skip = leaf->l.dead != 0;
        b.shootable = stp->st_meth && stp->st_meth->ft_shot;
    }
    const size_t nboxes = (size_t)st->leaf_list.count + 1;
    st->near = static_cast<unsigned char *>(zu_calloc(nboxes, 1, "leaves near the line"));
    st->near_list =
        static_cast<long *>(zu_malloc(sizeof(long) * (nboxes + 2), "leaves near the line"));
    st->visit_list = static_cast<long *>(zu_malloc(sizeof(long) * nboxes, "leaves to visit"));
    st->inside_room = (long)nboxes;
    st->inside = static_cast<double *>(zu_malloc(2 * sizeof(double) * nboxes, "inside stretches"));
    st->box_groups = new box_tree;
    st->box_groups->build(st->boxes, (long)st->leaf_list.count);
    Eplot(root, st);
    delete st->box_groups;
    st->box_groups = nullptr;
    zu_free(st->inside, "inside stretches");
    st->inside = nullptr;
    zu_free(st->visit_list, "leaves to visit");
    st->visit_list = nullptr;
    zu_free(st->near_list, "leaves near the line");
    st->near_list = nullptr;
    zu_free(st->near, "leaves near the line");
    st->near = nullptr;
    zu_free(st->boxes, "leaf boxes");
    st->boxes = nullptr;
    zu_free(st->hit_leaves, "hit leaves");
    st->hit_leaves = nullptr;
    e_free_etree(root, st);
    zu_ptbl_reset(&st->leaf_list);
}

// Evaluates the regions below path into s's chains; with emit, each region's chain is handed
// over (with the count of its stretches) as soon as it is drawn. The stretch count, or -1 when
// the trees cannot be loaded.
long evaluate_regions(struct zv_scene_obj *s, struct db_i *dbip, const char *path,
                      const struct zn_tol *tol, const struct zg_tess_tol *ttol,
                      struct zu_list *vlfree, struct zu_vls *msgs, int mesh_solids,
                      ged_eval_region_cb emit, void *data, ged_eval_line_cb line_sink = nullptr,
                      void *line_data = nullptr) {
    wire_state st;
    memset(&st, 0, sizeof(st));
    st.dbip = dbip;
    st.path = path;
    st.tol = tol;
    st.ttol = ttol;
    st.vlfree = vlfree;
    st.sop = s;
    st.msgs = msgs;
    st.mesh_solids = mesh_solids;
    ZU_LIST_INIT(&st.spare_heads);
    st.line_sink = line_sink;
    st.line_data = line_data;

    if (rt_uniresource.magic != RESOURCE_MAGIC) rt_init_resource(&rt_uniresource, 0, nullptr);
    if (!rt_uniresource.re_seg.forw) ZU_LIST_INIT(&rt_uniresource.re_seg);
    st.ap.a_magic = RT_APPLICATION_MAGIC;
    st.ap.a_resource = &rt_uniresource;
    st.ap.a_purpose = "evaluated wireframe";

    st.rtip = rt_i_create(dbip);
    if (!st.rtip) return -1;
    st.rtip->rti_use_air = 1;
    st.rtip->rti_tol = *tol;
    st.ap.a_rt_i = st.rtip;
    zu_ptbl_init(&st.leaf_list, 8, "leaf_list");

    const char *argv[1] = {path};
    if (rt_gettrees(st.rtip, 1, argv, 1) != 0) {
        zu_ptbl_free(&st.leaf_list);
        rt_i_destroy(st.rtip);
        return -1;
    }
    struct region *regp;
    long total = 0;
    ZU_LIST_FOR(regp, region, &st.rtip->rti_regions) {
        st.nsegs = 0;
        draw_region(&st, regp);
        total += st.nsegs;
        if (emit) emit(regp, &s->vlist, st.nsegs, data);
    }

    free_spare_heads(&st);
    zu_ptbl_free(&st.leaf_list);
    rt_i_destroy(st.rtip);
    return total;
}

}  // namespace

int _ged_draw_evaluated(struct zv_scene_obj *s, struct db_i *dbip, const char *path,
                        const struct zn_tol *tol, const struct zg_tess_tol *ttol,
                        struct zu_list *vlfree) {
    if (!s || !dbip || !path || !tol || !ttol || !vlfree) return -1;
    const long n = evaluate_regions(s, dbip, path, tol, ttol, vlfree, nullptr, 0, nullptr, nullptr);
    s->vlist_len = zv_vlist_cmd_cnt(&s->vlist);
    return n > 0 ? 0 : -1;
}

int _ged_evaluated_regions(struct db_i *dbip, const char *path, const struct zn_tol *tol,
                           const struct zg_tess_tol *ttol, struct zu_list *vlfree,
                           int mesh_solids, struct zu_vls *msgs, ged_eval_region_cb emit,
                           void *data) {
    if (!dbip || !path || !tol || !ttol || !vlfree || !msgs) return -1;
    struct zv_scene_obj scratch;
    memset(&scratch, 0, sizeof(scratch));
    ZU_LIST_INIT(&scratch.vlist);
    const long n = evaluate_regions(&scratch, dbip, path, tol, ttol, vlfree, msgs, mesh_solids,
                                    emit, data);
    return n < 0 ? -1 : 0;
}

int _ged_evaluated_lines(struct db_i *dbip, const char *path, const struct zn_tol *tol,
                         const struct zg_tess_tol *ttol, struct zu_list *vlfree,
                         ged_eval_line_cb sink, void *data) {
    if (!dbip || !path || !tol || !ttol || !vlfree || !sink) return -1;
    struct zv_scene_obj scratch;
    memset(&scratch, 0, sizeof(scratch));
    ZU_LIST_INIT(&scratch.vlist);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    const long n = evaluate_regions(&scratch, dbip, path, tol, ttol, vlfree, &msgs, 0, nullptr,
                                    nullptr, sink, data);
    zu_vls_free(&msgs);
    return n < 0 ? -1 : 0;
}
