// The evaluated wireframe's segments along one line: the classified segments each leaf gives,
// their lists, and their combination through the region's boolean tree.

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

#include "wireframe_eval_private.h"

namespace wire_eval {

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

}  // namespace wire_eval
