// Boolean tree nodes: operator characters, leaf counts, flattening, searching, editing, copying,
// checking, freeing, measuring and the normal form with unions on top.

#include <stdio.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/comb.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <vector>

#include "tree_walk_private.h"

namespace {

// Marker written over a node's magic while it is being released.
constexpr uint32_t kFreedTreeMagic = static_cast<uint32_t>(-3);

// Being noreturn lets the visitors below end a switch here without returning a bool. The operator
// number goes to the log because the text given to zu_bomb holds only the function name.
[[noreturn]] void bad_op(const char *fn, int op) {
    zu_log("%s: bad op %d\n", fn, op);
    char msg[128];
    snprintf(msg, sizeof(msg), "%s\n", fn);
    zu_bomb(msg);
}

// Prepared solids, walk states and tessellated regions belong to the ray-tracing core, which
// does not yet hand such trees to these editors.
[[noreturn]] void unsupported_op(const char *fn, int op) {
    zu_log("%s: op %d (prepared solid, region state or tessellated region) is not supported here\n",
           fn, op);
    char msg[128];
    snprintf(msg, sizeof(msg), "%s\n", fn);
    zu_bomb(msg);
}

using tree_walk::kind_of;
using tree_walk::op_kind;

// Classification is left to kind_of, so the editors and the walker agree on which operators have
// two operands.
bool is_binary(int op) {
    return kind_of(op) == op_kind::binary;
}

bool is_ray_leaf(int op) {
    return op == OP_SOLID || op == OP_REGION || op == OP_TESS;
}

// The node is zero-filled, so operands, name and matrix start out null and the copying code may
// leave a field alone when its source is null. The label matches the one used wherever nodes are
// freed.
union tree *new_node(int op) {
    union tree *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    return tp;
}

// The operator is tested first because tr_l is one view of a union and means nothing for other
// kinds of node. A leaf without a name matches nothing.
bool named_leaf(const union tree *tp, const char *name) {
    return tp->tr_op == OP_DB_LEAF && tp->tr_l.tl_name && strcmp(tp->tr_l.tl_name, name) == 0;
}

}  // namespace

extern "C" {

// Matching is case-sensitive: 'u' is a union while 'U' gives DB_OP_NULL. Intersection has three
// spellings.
int db_char2op(char c) {
    switch (c) {
        case 'u':
            return DB_OP_UNION;
        case '+':
        case 'n':
        case 'x':
            return DB_OP_INTERSECT;
        case '-':
        case '\\':
            return DB_OP_SUBTRACT;
        default:
            return DB_OP_NULL;
    }
}

// Only the first symbol after leading white space decides; the rest is ignored, so both "u" and
// "union" give a union, and "  - x" gives a subtraction. Null, blank and unrecognised input all
// give DB_OP_NULL.
int db_str2op(const char *str) {
    if (!str) return DB_OP_NULL;
    // Bytes are read as unsigned so that the lead bytes of UTF-8 sequences, which are above 0x7f,
    // compare equal to the constants below.
    const unsigned char *s = reinterpret_cast<const unsigned char *>(str);
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') s++;
    if (!*s) return DB_OP_NULL;
    // Printable ASCII is settled here, and what gets past is a control character or a multi-byte
    // sequence. The tests below read a byte only after the one before it matched a non-zero value,
    // so a string cut short in mid-sequence is not read past its terminator.
    if (*s >= 0x20 && *s < 0x7f) return db_char2op(static_cast<char>(*s));

    // Set signs written in UTF-8.
    if (s[0] == 0xC3 && s[1] == 0x97) return DB_OP_INTERSECT;  // multiplication sign
    if (s[0] == 0xCB && s[1] == 0x96) return DB_OP_INTERSECT;  // modifier letter plus
    if (s[0] == 0xCB && s[1] == 0x97) return DB_OP_SUBTRACT;   // modifier letter minus
    if (s[0] == 0xE2 && s[1] == 0x88) {
        if (s[2] == 0xAA) return DB_OP_UNION;                     // union
        if (s[2] == 0xA9) return DB_OP_INTERSECT;                 // intersection
        if (s[2] == 0x92 || s[2] == 0x96) return DB_OP_SUBTRACT;  // minus sign, set minus
        return DB_OP_NULL;
    }
    if (s[0] == 0xE2 && s[1] == 0x8B) {
        if (s[2] == 0x83) return DB_OP_UNION;      // n-ary union
        if (s[2] == 0x82) return DB_OP_INTERSECT;  // n-ary intersection
        return DB_OP_NULL;
    }
    if (s[0] == 0xE2 && s[1] == 0x80 && s[2] >= 0x8A && s[2] <= 0x95) return DB_OP_SUBTRACT;
    if (s[0] == 0xEF && s[1] == 0xBC && s[2] == 0x8D) return DB_OP_SUBTRACT;  // full-width minus
    // These are the small-form hyphen-minus, U+FE63, and the small em dash, U+FE58.
    if (s[0] == 0xEF && s[1] == 0xB9 && (s[2] == 0xA3 || s[2] == 0x98)) return DB_OP_SUBTRACT;
    return DB_OP_NULL;
}

// Counts the leaves that stand for something: empty nodes add nothing and a null tree gives 0. For
// a tree that db_flatten_tree accepts, this is the number of array elements it will write.
size_t db_tree_nleaves(const union tree *root) {
    size_t leaves = 0;
    tree_walk::preorder(root, [&leaves](const union tree *tp, auto &push) {
        if (!tp) return true;
        RT_CK_TREE(tp);
        if (tree_walk::push_operands(tp, push, true)) return true;
        switch (tp->tr_op) {
            case OP_NOP:
                return true;
            case OP_SOLID:
            case OP_REGION:
            case OP_DB_LEAF:
                leaves++;
                return true;
            default:
                bad_op("db_tree_nleaves", tp->tr_op);
        }
    });
    return leaves;
}

// Writes the leaves from left to right, each with the operator that joins it to what came before,
// and returns the position after the last one. With op a union, (a - b) u c gives u a, - b, u c.
// Grouping is lost: a - (b u c) gives the same list, so the tree must already be in a shape where
// that does not matter. The array's size is not checked; the caller must provide room for every
// leaf.
struct rt_tree_array *db_flatten_tree(struct rt_tree_array *rt_tree_array, union tree *root, int op,
                                      int freeflag) {
    // A right operand joins with its parent's operator, a left one with the operator its
    // parent joined with.
    struct Step {
        union tree *tp;
        int op;
    };
    std::vector<Step> pending{{root, op}};
    while (!pending.empty()) {
        // The step is copied out because pop_back and the later push_back calls would invalidate a
        // reference into the vector.
        const Step step = pending.back();
        pending.pop_back();
        union tree *tp = step.tp;
        RT_CK_TREE(tp);
        switch (tp->tr_op) {
            case OP_DB_LEAF:
                rt_tree_array->op = step.op;
                rt_tree_array->node = tp;
                rt_tree_array++;
                break;
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
                // The right operand is pushed first so that the left one is popped first, which
                // keeps the leaves in reading order.
                pending.push_back({tp->tr_b.tb_right, tp->tr_op});
                pending.push_back({tp->tr_b.tb_left, step.op});
                // Both operands are on the stack by now, so the node is no longer needed to reach
                // them. Without freeflag the tree stays whole and the array merely points at its
                // leaves.
                if (freeflag) {
                    // The leaves now belong to the array; only this operator node goes.
                    tp->magic = kFreedTreeMagic;
                    tp->tr_b.tb_left = nullptr;
                    tp->tr_b.tb_right = nullptr;
                    zu_free(tp, "union tree");
                }
                break;
            default:
                bad_op("db_flatten_tree", tp->tr_op);
        }
    }
    return rt_tree_array;
}

/* Searching ------------------------------------------------------------------------------- */

union tree *db_find_named_leaf(union tree *root, const char *cp) {
    // Stays null when no leaf carries the name, and that is what the caller gets.
    union tree *found = nullptr;
    tree_walk::preorder(root, [&](union tree *tp, auto &push) {
        RT_CK_TREE(tp);
        if (tree_walk::push_operands(tp, push, false)) return true;
        switch (tp->tr_op) {
            case OP_DB_LEAF:
                if (!named_leaf(tp, cp)) return true;
                found = tp;
                return false;
            default:
                if (tp->tr_op == OP_SOLID || tp->tr_op == OP_REGION)
                    unsupported_op("db_find_named_leaf", tp->tr_op);
                bad_op("db_find_named_leaf", tp->tr_op);
        }
    });
    return found;
}

// Finds the operator node that has the named leaf as a direct operand. side becomes 1 for left or
// 2 for right and is left alone when nothing is found. A root that is itself the leaf has no
// parent and gives null, which is why db_tree_rm_dbleaf tests the root separately.
union tree *db_find_named_leafs_parent(int *side, union tree *root, const char *cp) {
    union tree *found = nullptr;
    tree_walk::preorder(root, [&](union tree *tp, auto &push) {
        RT_CK_TREE(tp);
        if (tp->tr_op == OP_DB_LEAF) return true;
        // Only leaves naming an object and binary nodes are accepted here; an empty node or a
        // one-operand operator ends in zu_bomb.
        if (kind_of(tp->tr_op) != op_kind::binary) {
            if (tp->tr_op == OP_SOLID || tp->tr_op == OP_REGION)
                unsupported_op("db_find_named_leafs_parent", tp->tr_op);
            bad_op("db_find_named_leafs_parent", tp->tr_op);
        }
        RT_CK_TREE(tp->tr_b.tb_left);
        RT_CK_TREE(tp->tr_b.tb_right);
        // The left side is tested first, so for a - a the answer is side 1.
        if (named_leaf(tp->tr_b.tb_left, cp)) {
            *side = 1;
            found = tp;
            return false;
        }
        if (named_leaf(tp->tr_b.tb_right, cp)) {
            *side = 2;
            found = tp;
            return false;
        }
        tree_walk::push_both(tp, push);
        return true;
    });
    return found;
}

/* Editing --------------------------------------------------------------------------------- */

namespace {

bool is_leaf_kind(int op) {
    return kind_of(op) == op_kind::leaf;
}

// The binary node tp keeps the contents of `keep` (one of its operands) after `drop` is freed.
void take_over_operand(union tree *tp, union tree *drop, union tree *keep) {
    // The unwanted operand is released before tp is overwritten. tp keeps its address, so a
    // pointer to it from its own parent, or from the caller, remains valid.
    db_free_tree(drop);
    *tp = *keep;
    // Only the shell of keep is freed. Its operands, or its name and matrix, now belong to tp, so
    // db_free_tree here would destroy what was just taken over.
    keep->magic = kFreedTreeMagic;
    zu_free(keep, "union tree");
}

}  // namespace

// The operator disappears along with the operand: deleting the left side of a - b leaves plain b.
// The left operand must be a leaf, while the right one may be a whole subtree, which moves up into
// tp.
void db_tree_del_lhs(union tree *tp) {
    RT_CK_TREE(tp);
    if (!is_binary(tp->tr_op)) zu_bomb("db_tree_del_lhs() called with leaf node as parameter\n");
    RT_CK_TREE(tp->tr_b.tb_left);
    RT_CK_TREE(tp->tr_b.tb_right);
    if (!is_leaf_kind(tp->tr_b.tb_left->tr_op))
        zu_bomb("db_tree_del_lhs() lhs is not a leaf node\n");
    take_over_operand(tp, tp->tr_b.tb_left, tp->tr_b.tb_right);
}

// Mirror image of db_tree_del_lhs: (a u b) - c becomes a u b in the same node. Here the left
// operand may be any subtree.
void db_tree_del_rhs(union tree *tp) {
    RT_CK_TREE(tp);
    if (!is_binary(tp->tr_op)) zu_bomb("db_tree_del_rhs() called with leaf node as parameter\n");
    RT_CK_TREE(tp->tr_b.tb_left);
    RT_CK_TREE(tp->tr_b.tb_right);
    if (!is_leaf_kind(tp->tr_b.tb_right->tr_op))
        zu_bomb("db_tree_del_rhs() rhs is not a leaf node\n");
    take_over_operand(tp, tp->tr_b.tb_right, tp->tr_b.tb_left);
}

// Removes every leaf with the given name. Returns 0 when one was found, -1 for a null tree, -2
// when the name does not occur and -3 for an unexpected side. With nflag set the tree is only
// searched and stays unchanged.
int db_tree_rm_dbleaf(union tree **tp, const char *cp, int nflag) {
    if (!*tp) return -1;
    RT_CK_TREE(*tp);
    int result = -2;
    int side = 0;
    union tree *parent;
    // The search restarts from the root after each removal, because collapsing a node changes the
    // tree around it. Taking a out of a u (b - a) first turns the root into b - a, then into b.
    while ((parent = db_find_named_leafs_parent(&side, *tp, cp)) != nullptr) {
        if (nflag) return 0;
        result = 0;
        switch (side) {
            case 1:
                db_tree_del_lhs(parent);
                break;
            case 2:
                db_tree_del_rhs(parent);
                break;
            default:
                zu_log("db_tree_rm_dbleaf() unknown side=%d?\n", side);
                return -3;
        }
    }
    // What may remain is a single leaf at the root, as when a is removed from a u a. There is no
    // parent to collapse into, so the whole tree is freed and the caller's pointer set to null,
    // which callers have to expect.
    if (named_leaf(*tp, cp)) {
        if (nflag) return 0;
        db_free_tree(*tp);
        *tp = nullptr;
        result = 0;
    }
    return result;
}

// The third argument is ignored; results and nflag are those of db_tree_rm_dbleaf.
int db_tree_del_dbleaf(union tree **tp, const char *cp, void *unused, int nflag) {
    (void)unused;
    return db_tree_rm_dbleaf(tp, cp, nflag);
}

void db_tree_mul_dbleaf(union tree *root, const mat_t mat) {
    tree_walk::preorder(root, [mat](union tree *tp, auto &push) {
        RT_CK_TREE(tp);
        if (tree_walk::push_operands(tp, push, false)) return true;
        switch (tp->tr_op) {
            case OP_DB_LEAF:
                // A null matrix stands for the identity, so the product is just mat. Each leaf
                // gets its own duplicate because db_free_tree frees the matrix of every leaf
                // separately.
                if (!tp->tr_l.tl_mat) {
                    tp->tr_l.tl_mat = zn_mat_dup(mat);
                } else {
                    // mat goes on the left, so it acts after the transformation the leaf already
                    // had. The product is built in a temporary because tl_mat is itself one of the
                    // inputs.
                    mat_t product;
                    zn_mat_mul(product, mat, tp->tr_l.tl_mat);
                    MAT_COPY(tp->tr_l.tl_mat, product);
                }
                return true;
            default:
                if (tp->tr_op == OP_SOLID || tp->tr_op == OP_REGION)
                    unsupported_op("db_tree_mul_dbleaf", tp->tr_op);
                bad_op("db_tree_mul_dbleaf", tp->tr_op);
        }
    });
}

// Calls leaf_func for each leaf that names an object, handing the four user pointers through
// unchanged. Null trees are skipped. The leaf is passed as a non-const pointer, so the callback
// can edit it in place.
void db_tree_funcleaf(struct db_i *dbip, struct rt_comb_internal *comb, union tree *comb_tree,
                      db_tree_leaf_func_t leaf_func, void *user_ptr1, void *user_ptr2,
                      void *user_ptr3, void *user_ptr4) {
    tree_walk::preorder(comb_tree, [&](union tree *tp, auto &push) {
        if (!tp) return true;
        RT_CK_TREE(tp);
        if (tree_walk::push_operands(tp, push, false)) return true;
        switch (tp->tr_op) {
            case OP_DB_LEAF:
                leaf_func(dbip, comb, tp, user_ptr1, user_ptr2, user_ptr3, user_ptr4);
                return true;
            default:
                if (tp->tr_op == OP_SOLID || tp->tr_op == OP_REGION) {
                    unsupported_op("db_tree_funcleaf", tp->tr_op);
                }
                zu_log("db_tree_funcleaf: bad op %d\n", tp->tr_op);
                zu_bomb("db_tree_funcleaf: bad op\n");
        }
    });
}

/* Copying, checking, freeing -------------------------------------------------------------- */

union tree *db_dup_subtree(const union tree *root) {
    // Each step copies one node into the slot its parent's copy keeps for it.
    struct Step {
        const union tree *tp;
        union tree **slot;
    };
    union tree *out = nullptr;
    // An explicit stack replaces recursion, so depth is limited by memory and not by the call
    // stack. The slots are fields of allocated nodes, or out itself, and stay put when the vector
    // grows.
    std::vector<Step> pending{{root, &out}};
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        const union tree *tp = step.tp;
        // A null operand is copied as null, and a null root gives a null result.
        if (!tp) {
            *step.slot = nullptr;
            continue;
        }
        RT_CK_TREE(tp);
        union tree *copy;
        switch (tp->tr_op) {
            case OP_NOP:
                copy = new_node(OP_NOP);
                break;
            case OP_REGION:
                // A walk's region node carries its own copy of the walk state and path.
                copy = new_node(OP_REGION);
                if (tp->tr_c.tc_ctsp)
                    copy->tr_c.tc_ctsp = db_dup_combined_tree_state(tp->tr_c.tc_ctsp);
                break;
            case OP_TESS:
                // The copy names the same region; only the name is its own.
                copy = new_node(OP_TESS);
                if (tp->tr_d.td_name)
                    copy->tr_d.td_name = zu_strdupm(tp->tr_d.td_name, "region name");
                copy->tr_d.td_r = tp->tr_d.td_r;
                break;
            case OP_DB_LEAF:
                copy = new_node(OP_DB_LEAF);
                // The copy owns its name and matrix, so either tree can be edited or freed without
                // touching the other. An absent matrix stays absent.
                copy->tr_l.tl_name = zu_strdupm(tp->tr_l.tl_name, "tl_name");
                if (tp->tr_l.tl_mat) copy->tr_l.tl_mat = zn_mat_dup(tp->tr_l.tl_mat);
                break;
            default: {
                const op_kind kind = kind_of(tp->tr_op);
                if (kind != op_kind::binary && kind != op_kind::unary) {
                    // Of the operators is_ray_leaf knows, only OP_SOLID can get this far, as
                    // regions and tessellated regions have cases above.
                    if (is_ray_leaf(tp->tr_op)) unsupported_op("db_dup_subtree", tp->tr_op);
                    bad_op("db_dup_subtree", tp->tr_op);
                }
                copy = new_node(tp->tr_op);
                // The region pointer is shared with the original, not duplicated.
                copy->tr_b.tb_regionp = tp->tr_b.tb_regionp;
                // A one-operand operator has just its left slot filled; the right one stays null
                // from new_node. The operands themselves are copied on later turns of the loop.
                if (kind == op_kind::binary)
                    pending.push_back({tp->tr_b.tb_right, &copy->tr_b.tb_right});
                pending.push_back({tp->tr_b.tb_left, &copy->tr_b.tb_left});
                break;
            }
        }
        *step.slot = copy;
    }
    return out;
}

// Checks the magic number of each node visited and what its kind must carry. It returns nothing: a
// node that fails ends in the checking macro or in bad_op.
void db_ck_tree(const union tree *root) {
    tree_walk::preorder(root, [](const union tree *tp, auto &push) {
        RT_CK_TREE(tp);
        if (tree_walk::push_operands(tp, push, true)) return true;
        switch (tp->tr_op) {
            case OP_NOP:
                return true;
            case OP_SOLID:
                // A solid leaf may have no prepared solid attached, so the magic is tested only
                // when there is a pointer.
                if (tp->tr_a.tu_stp) ZU_CK_MAGIC(tp->tr_a.tu_stp, RT_SOLTAB_MAGIC, "struct soltab");
                return true;
            case OP_REGION:
                RT_CK_CTS(tp->tr_c.tc_ctsp);
                return true;
            case OP_DB_LEAF:
                ZU_ASSERT(tp->tr_l.tl_name != NULL);
                return true;
            default:
                if (tp->tr_op == OP_SOLID || tp->tr_op == OP_REGION)
                    unsupported_op("db_ck_tree", tp->tr_op);
                bad_op("db_ck_tree", tp->tr_op);
        }
    });
}

// Frees the nodes together with what they own: names, matrices, walk states and regions. A null
// tree is accepted, so callers such as become_nop need no test of their own. The caller's pointer
// is not cleared, so it must not be used afterwards.
void db_free_tree(union tree *root) {
    tree_walk::preorder(root, [](union tree *tp, auto &push) {
        if (!tp) return true;
        RT_CK_TREE(tp);
        // Spoil the magic first, so that freeing the same node again is caught by the check
        // above.
        tp->magic = kFreedTreeMagic;
        switch (tp->tr_op) {
            case OP_NOP:
                break;
            case OP_SOLID:
                // The solid is handed to rt_free_soltab and not to zu_free, since it is not a
                // plain block belonging to this node.
                if (tp->tr_a.tu_stp) rt_free_soltab(tp->tr_a.tu_stp);
                tp->tr_a.tu_stp = nullptr;
                break;
            case OP_REGION:
                if (tp->tr_c.tc_ctsp) db_free_combined_tree_state(tp->tr_c.tc_ctsp);
                tp->tr_c.tc_ctsp = nullptr;
                break;
            case OP_DB_LEAF:
                if (tp->tr_l.tl_mat) {
                    zu_free(tp->tr_l.tl_mat, "tl_mat");
                    tp->tr_l.tl_mat = nullptr;
                }
                if (tp->tr_l.tl_name) {
                    zu_free(tp->tr_l.tl_name, "tl_name");
                    tp->tr_l.tl_name = nullptr;
                }
                break;
            case OP_TESS:
                if (tp->tr_d.td_name) {
                    zu_free(const_cast<char *>(tp->tr_d.td_name), "region name");
                    tp->tr_d.td_name = nullptr;
                }
                // The region goes; its model stays with whoever owns it, even when left empty.
                if (tp->tr_d.td_r && tp->tr_d.td_r->l.magic == NMG_REGION_MAGIC)
                    nmg_kr(tp->tr_d.td_r);
                tp->tr_d.td_r = nullptr;
                break;
            // Such a node has only its operator cleared; returning here skips the zu_free below,
            // so its memory is not released.
            case OP_FREE:
                tp->tr_op = 0;
                return true;
            default:
                if (kind_of(tp->tr_op) == op_kind::binary) {
                    // The operands are pushed before the pointers are cleared and the node freed,
                    // as nothing else would lead to them afterwards.
                    tree_walk::push_both(tp, push);
                    tp->tr_b.tb_left = nullptr;
                    tp->tr_b.tb_right = nullptr;
                    break;
                }
                if (kind_of(tp->tr_op) == op_kind::unary) {
                    // The operand is followed only when its magic still marks a live node, so one
                    // that has already been released is not pushed.
                    if (tp->tr_b.tb_left && tp->tr_b.tb_left->magic == RT_TREE_MAGIC)
                        push(tp->tr_b.tb_left);
                    tp->tr_b.tb_left = nullptr;
                    break;
                }
                if (is_ray_leaf(tp->tr_op)) unsupported_op("db_free_tree", tp->tr_op);
                bad_op("db_free_tree", tp->tr_op);
        }
        tp->tr_op = 0;
        zu_free(tp, "union tree");
        return true;
    });
}

/* Measuring ------------------------------------------------------------------------------- */

int db_count_tree_nodes(const union tree *root, int count) {
    tree_walk::preorder(root, [&count](const union tree *tp, auto &push) {
        RT_CK_TREE(tp);
        if (tree_walk::push_operands(tp, push, true)) {
            count++;
            return true;
        }
        switch (tp->tr_op) {
            case OP_NOP:
            case OP_REGION:
            case OP_DB_LEAF:
                count++;
                return true;
            default:
                if (tp->tr_op == OP_SOLID || tp->tr_op == OP_REGION) {
                    unsupported_op("db_count_tree_nodes", tp->tr_op);
                }
                bad_op("db_count_tree_nodes", tp->tr_op);
        }
    });
    return count;
}

// Returns 1 when no operator other than union occurs, which includes a tree that is a single leaf.
// One other operator settles the answer, so (a u b) - c gives 0 at the root without looking at its
// operands.
int db_is_tree_all_unions(const union tree *root) {
    int all_unions = 1;
    tree_walk::preorder(root, [&all_unions](const union tree *tp, auto &push) {
        RT_CK_TREE(tp);
        if (tp->tr_op == OP_UNION) {
            tree_walk::push_both(tp, push);
            return true;
        }
        switch (kind_of(tp->tr_op)) {
            case op_kind::leaf:
                // A tessellated region is refused here even though it is a leaf.
                if (tp->tr_op == OP_TESS) bad_op("db_is_tree_all_unions", tp->tr_op);
                return true;
            case op_kind::binary:
            case op_kind::unary:
                all_unions = 0;
                return false;
            default:
                bad_op("db_is_tree_all_unions", tp->tr_op);
        }
    });
    return all_unions;
}

// Counts the separate terms under the top unions: (a - b) u (c u d) has 3, because a - b is one
// term and is not entered. An empty node counts too, although db_tally_subtree_regions stores
// nothing for it.
int db_count_subtree_regions(const union tree *root) {
    int regions = 0;
    tree_walk::preorder(root, [&regions](const union tree *tp, auto &push) {
        RT_CK_TREE(tp);
        if (tp->tr_op == OP_UNION) {
            tree_walk::push_both(tp, push);
            return true;
        }
        // Below the unions on top, each operator node or leaf is one region's tree
        const op_kind kind = kind_of(tp->tr_op);
        if (kind == op_kind::binary || kind == op_kind::unary || tp->tr_op == OP_NOP ||
            tp->tr_op == OP_REGION || tp->tr_op == OP_DB_LEAF) {
            regions++;
            return true;
        }
        if (tp->tr_op == OP_SOLID) unsupported_op("db_count_subtree_regions", tp->tr_op);
        bad_op("db_count_subtree_regions", tp->tr_op);
    });
    return regions;
}

// Moves each term under the top unions into reg_trees, starting at index cur, and returns the next
// free index, so calls for several trees can be chained. The array then owns the moved subtrees,
// while the original tree, now unions over empty nodes, remains for the caller to free.
int db_tally_subtree_regions(union tree *root, union tree **reg_trees, int cur, int lim) {
    tree_walk::preorder(root, [&](union tree *tp, auto &push) {
        RT_CK_TREE(tp);
        // The limit is tested at each node visited, before its kind is known, so an empty node met
        // when the array is full also ends in zu_bomb. Room for as many terms as
        // db_count_subtree_regions reports is enough, because that count includes the empty nodes.
        if (cur >= lim) zu_bomb("db_tally_subtree_regions: array overflow\n");
        if (tp->tr_op == OP_NOP) return true;
        if (tp->tr_op == OP_UNION) {
            tree_walk::push_both(tp, push);
            return true;
        }
        const op_kind kind = kind_of(tp->tr_op);
        if (kind == op_kind::binary || kind == op_kind::unary || tp->tr_op == OP_REGION ||
            tp->tr_op == OP_DB_LEAF) {
            // Move the subtree into a new record; what stays in the tree is an empty node.
            union tree *moved = new_node(tp->tr_op);
            *moved = *tp;
            // Wiping the old node removes its operand pointers. Were they left, freeing the
            // original tree and freeing the array entry would both release the same operands.
            memset(tp, 0, sizeof(*tp));
            tp->magic = RT_TREE_MAGIC;
            tp->tr_op = OP_NOP;
            reg_trees[cur++] = moved;
            return true;
        }
        if (tp->tr_op == OP_SOLID) unsupported_op("db_tally_subtree_regions", tp->tr_op);
        bad_op("db_tally_subtree_regions", tp->tr_op);
    });
    return cur;
}

/* Normalising ----------------------------------------------------------------------------- */

union tree *db_left_hvy_node(union tree *tp) {
    RT_CK_TREE(tp);
    // Anything but a union is returned unchanged, so the function can be called on any valid node.
    if (tp->tr_op != OP_UNION) return tp;
    // Each turn shortens the chain of unions on the right by one: a u (b u (c u d)) becomes (a u
    // b) u (c u d) and then ((a u b) u c) u d. On return the right operand of tp is not a union.
    // Unions elsewhere are not searched for, and tp itself stays on top.
    while (tp->tr_b.tb_right->tr_op == OP_UNION) {
        // a u (b u c)  becomes  (a u b) u c, reusing both nodes.
        union tree *rhs = tp->tr_b.tb_right;
        union tree *a = tp->tr_b.tb_left;
        union tree *b = rhs->tr_b.tb_left;
        union tree *c = rhs->tr_b.tb_right;
        rhs->tr_b.tb_left = a;
        rhs->tr_b.tb_right = b;
        tp->tr_b.tb_left = rhs;
        tp->tr_b.tb_right = c;
    }
    return tp;
}

namespace {

// Turns tp into an empty node after freeing both of its operands.
void become_nop(union tree *tp) {
    // tp keeps its address, so the parent needs no update. The operand pointers must be cleared
    // along with the change of operator, because they refer to freed nodes.
    db_free_tree(tp->tr_b.tb_left);
    db_free_tree(tp->tr_b.tb_right);
    tp->tr_b.tb_left = nullptr;
    tp->tr_b.tb_right = nullptr;
    tp->tr_op = OP_NOP;
}

}  // namespace

// Rewrites the tree in place until unions stand above intersections and subtractions. tp remains
// the root of the result, whatever its operator becomes. Terms can multiply: (a u b) n (c u d)
// ends as four intersections, with operands duplicated as needed.
void db_non_union_push(union tree *tp) {
    RT_CK_TREE(tp);
    const int op = tp->tr_op;
    // These nodes have no operands to rearrange, and a region node counts as one finished term.
    if (op == OP_NOP || op == OP_DB_LEAF || op == OP_REGION) return;
    if (op == OP_SOLID) unsupported_op("db_non_union_push", op);
    // A complement read from a stored combination stays above its operand, normalised inside.
    if (kind_of(op) == op_kind::unary) {
        if (tp->tr_b.tb_left) db_non_union_push(tp->tr_b.tb_left);
        return;
    }
    if (!is_binary(op)) bad_op("db_non_union_push", op);

    // Operands are normalised first. Any union inside an operand that can rise has then reached
    // its top, so the cases below need to look only one level down.
    db_non_union_push(tp->tr_b.tb_left);
    db_non_union_push(tp->tr_b.tb_right);

    union tree *lhs = tp->tr_b.tb_left;
    union tree *rhs = tp->tr_b.tb_right;

    // A union on the left is handled before one on the right. If both sides are unions, the right
    // one is dealt with when the new terms are normalised.
    if ((op == OP_INTERSECT || op == OP_SUBTRACT) && lhs->tr_op == OP_UNION) {
        union tree *l1 = lhs->tr_b.tb_left;
        union tree *l2 = lhs->tr_b.tb_right;
        // Empty nodes are what db_tally_subtree_regions leaves behind. An empty left side stays
        // empty whatever is intersected with it or subtracted from it, so the right side is freed
        // too.
        if (l1->tr_op == OP_NOP && l2->tr_op == OP_NOP) {
            become_nop(tp);
            return;
        }
        // With one half empty the union is pointless: lhs collapses into its other half, and tp is
        // normalised again because that half may bring a different operator to the top.
        if (l1->tr_op == OP_NOP) {
            db_tree_del_lhs(lhs);
            db_non_union_push(tp);
            return;
        }
        if (l2->tr_op == OP_NOP) {
            db_tree_del_rhs(lhs);
            db_non_union_push(tp);
            return;
        }
        // (l1 u l2) op r  becomes  (l1 op r') u (l2 op r).
        union tree *right_term = new_node(op);
        right_term->tr_b.tb_left = l2;
        right_term->tr_b.tb_right = rhs;
        // The old union node is reused for the first term, so only one new node is needed. Its
        // operands were saved in l1 and l2 beforehand, since they are overwritten here.
        lhs->tr_op = op;
        lhs->tr_b.tb_left = l1;
        // Both terms need the right operand, and each node must own its operands alone, otherwise
        // freeing the tree would release rhs twice. Thus (a u b) - c becomes (a - c') u (b - c),
        // with c' a full copy.
        lhs->tr_b.tb_right = db_dup_subtree(rhs);
        tp->tr_op = OP_UNION;
        tp->tr_b.tb_left = lhs;
        tp->tr_b.tb_right = right_term;
        // The terms may still have a union on their right: (a u b) - (c u d) yields a - (c u d),
        // which this call turns into (a - c) - d.
        db_non_union_push(lhs);
        db_non_union_push(right_term);
    } else if (op == OP_SUBTRACT && rhs->tr_op == OP_UNION) {
        union tree *r1 = rhs->tr_b.tb_left;
        union tree *r2 = rhs->tr_b.tb_right;
        // Subtracting from nothing leaves nothing, so the right side need not be examined.
        if (lhs->tr_op == OP_NOP) {
            become_nop(tp);
            return;
        }
        if (r1->tr_op == OP_NOP && r2->tr_op == OP_NOP) {
            // Nothing is subtracted: the node becomes its left operand.
            db_free_tree(rhs);
            *tp = *lhs;
            // The contents of lhs have moved into tp, so just the shell is freed, as in
            // take_over_operand.
            lhs->magic = kFreedTreeMagic;
            zu_free(lhs, "union tree");
            return;
        }
        if (r1->tr_op == OP_NOP) {
            db_tree_del_lhs(rhs);
            db_non_union_push(tp);
            return;
        }
        if (r2->tr_op == OP_NOP) {
            db_tree_del_rhs(rhs);
            db_non_union_push(tp);
            return;
        }
        // l - (r1 u r2)  becomes  (l - r1) - r2.
        rhs->tr_op = OP_SUBTRACT;
        // Each operand is used once in the new form, so nothing is copied and the union node is
        // simply reused. tp keeps its subtraction operator.
        rhs->tr_b.tb_left = lhs;
        rhs->tr_b.tb_right = r1;
        tp->tr_b.tb_left = rhs;
        tp->tr_b.tb_right = r2;
        // r1 may itself be a union: a - ((b u c) u d) first becomes (a - (b u c)) - d, and this
        // call makes it ((a - b) - c) - d.
        db_non_union_push(tp->tr_b.tb_left);
        db_non_union_push(tp->tr_b.tb_right);
    } else if (op == OP_INTERSECT && rhs->tr_op == OP_UNION) {
        union tree *r1 = rhs->tr_b.tb_left;
        union tree *r2 = rhs->tr_b.tb_right;
        // Intersecting with two empty halves leaves nothing, so the left side is released as well.
        if (r1->tr_op == OP_NOP && r2->tr_op == OP_NOP) {
            become_nop(tp);
            return;
        }
        if (r1->tr_op == OP_NOP) {
            db_tree_del_lhs(rhs);
            db_non_union_push(tp);
            return;
        }
        if (r2->tr_op == OP_NOP) {
            db_tree_del_rhs(rhs);
            db_non_union_push(tp);
            return;
        }
        // l n (r1 u r2)  becomes  (l n r1) u (l' n r2).
        union tree *left_term = new_node(OP_INTERSECT);
        left_term->tr_b.tb_left = lhs;
        left_term->tr_b.tb_right = r1;
        rhs->tr_op = OP_INTERSECT;
        // The left operand appears in both terms, so the second one gets a copy: a n (b u c)
        // becomes (a n b) u (a' n c). Both terms are then normalised, since r1 or r2 can be
        // another union.
        rhs->tr_b.tb_left = db_dup_subtree(lhs);
        rhs->tr_b.tb_right = r2;
        tp->tr_op = OP_UNION;
        tp->tr_b.tb_left = left_term;
        tp->tr_b.tb_right = rhs;
        db_non_union_push(left_term);
        db_non_union_push(rhs);
    }

    // The node may have been a union from the start or have become one above. The branches that
    // return early after calling this function again on tp have been through this step in that
    // call.
    if (tp->tr_op == OP_UNION) db_left_hvy_node(tp);
}

}  // extern "C"
