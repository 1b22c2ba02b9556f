#pragma once
// Boolean trees of combinations: the node record, operator characters, searching, editing,
// copying, freeing, measuring, normalising, the list text form and the diagnostic printers.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/bomb.h>
#include <zu/magic.h>

struct zu_vls;
struct db_i;
struct directory;
struct region;
struct soltab;
struct combined_tree_state;
struct nmgregion;
struct rt_comb_internal;

// Node kinds (tr_op).
#define OP_SOLID 1      // leaf: prepared solid
#define OP_UNION 2      // binary: union
#define OP_INTERSECT 3  // binary: intersection
#define OP_SUBTRACT 4   // binary: left minus right
#define OP_XOR 5        // binary: exclusive or
#define OP_REGION 6     // leaf: region state during a tree walk
#define OP_NOP 7        // empty node (no leaves)
#define OP_NOT 8        // unary: complement
#define OP_UNARY_G 9    // unary
#define OP_UNARY_X 10   // unary
#define OP_TESS 11      // leaf: tessellated region
#define OP_DB_LEAF 12   // leaf: database member (name and matrix)
#define OP_FREE 13      // node already released

// Operator characters: the relation of a member to the members before it.
#define DB_OP_NULL 0
#define DB_OP_UNION 'u'
#define DB_OP_SUBTRACT '-'
#define DB_OP_INTERSECT '+'

ZU_EXTERN_C_BEGIN

/** Operator node: binary kinds use both operands, unary kinds only tb_left. */
struct tree_node {
    uint32_t magic;
    int32_t tb_op;
    struct region *tb_regionp;  // set by ray-tracing preparation; null in database trees
    union tree *tb_left;
    union tree *tb_right;
};

/** Prepared-solid leaf (OP_SOLID). */
struct tree_leaf {
    uint32_t magic;
    int32_t tu_op;
    struct region *tu_regionp;
    struct soltab *tu_stp;
};

/** Region-state leaf of a tree walk (OP_REGION); the state is owned by the node. */
struct tree_cts {
    uint32_t magic;
    int32_t tc_op;
    struct region *tc_pad;
    struct combined_tree_state *tc_ctsp;
};

/** Tessellated-region leaf (OP_TESS): an owned region name and an NMG region. */
struct tree_nmgregion {
    uint32_t magic;
    int32_t td_op;
    const char *td_name;
    struct nmgregion *td_r;
};

/** Database leaf (OP_DB_LEAF): an optional owned matrix (null is the identity), an owned name. */
struct tree_db_leaf {
    uint32_t magic;
    int32_t tl_op;
    matp_t tl_mat;
    char *tl_name;
};

/** One node of a boolean tree (magic RT_TREE_MAGIC); every kind has the same size. */
union tree {
    uint32_t magic;
    struct tree_node tr_b;
    struct tree_leaf tr_a;
    struct tree_cts tr_c;
    struct tree_nmgregion tr_d;
    struct tree_db_leaf tr_l;
};

// The kind and region pointer sit at the same place in every member of the union.
#define tr_op tr_a.tu_op
#define tr_regionp tr_a.tu_regionp

/** One element of a flattened tree: a database leaf and the kind that joins it to those before. */
struct rt_tree_array {
    union tree *node;
    int op;
};

/** Counts gathered by db_tree_counter before a tree is serialised. */
struct db_tree_counter_state {
    uint32_t magic;  // DB_TREE_COUNTER_STATE_MAGIC
    size_t n_mat;
    size_t n_leaves;
    size_t n_oper;
    size_t leaf_bytes;
    int non_union_seen;
};
#define DB_TREE_COUNTER_STATE_MAGIC 0x64546373u

/* Operator characters and small tree services --------------------------------------------- */

/** Operator character of c: 'u', '+', '-' or 0. */
RT_EXPORT int db_char2op(char c);
/** Operator character of a text (ASCII letters or the UTF-8 set signs), or 0. */
RT_EXPORT int db_str2op(const char *str);
/** Number of leaves of a tree (0 for a null tree); an unknown node kind is fatal. */
RT_EXPORT size_t db_tree_nleaves(const union tree *tp);
/** Writes the database leaves of tp into the array from position; returns the position after. */
RT_EXPORT struct rt_tree_array *db_flatten_tree(struct rt_tree_array *rt_tree_array, union tree *tp,
                                                int op, int freeflag);
/** Lists the members of a combination that exist in the database; returns their number. */
RT_EXPORT int db_comb_children(struct db_i *dbip, struct rt_comb_internal *comb,
                               struct directory ***children, int **bool_ops, matp_t **mats);

/* Searching ------------------------------------------------------------------------------- */

/** First database leaf named name, depth first, left before right; null when none. */
RT_EXPORT union tree *db_find_named_leaf(union tree *tp, const char *cp);
/** Operator node with a database-leaf operand named name; side is 1 (left) or 2 (right). */
RT_EXPORT union tree *db_find_named_leafs_parent(int *side, union tree *tp, const char *cp);

/* Editing --------------------------------------------------------------------------------- */

/** Frees the leaf left operand of a binary node; the node takes over its right operand. */
RT_EXPORT void db_tree_del_lhs(union tree *tp);
/** Frees the leaf right operand of a binary node; the node takes over its left operand. */
RT_EXPORT void db_tree_del_rhs(union tree *tp);
/** Removes every database leaf named cp: 0 found, -1 empty tree, -2 absent, -3 corrupt. */
RT_EXPORT int db_tree_rm_dbleaf(union tree **tp, const char *cp, int nflag);
/** Same as db_tree_rm_dbleaf; the third argument is not used. */
RT_EXPORT int db_tree_del_dbleaf(union tree **tp, const char *cp, void *unused, int nflag);
/** Multiplies every database leaf's matrix on the left by mat. */
RT_EXPORT void db_tree_mul_dbleaf(union tree *tp, const mat_t mat);

/** Function called for every database leaf by db_tree_funcleaf. */
typedef void (*db_tree_leaf_func_t)(struct db_i *dbip, struct rt_comb_internal *comb,
                                    union tree *leaf, void *user_ptr1, void *user_ptr2,
                                    void *user_ptr3, void *user_ptr4);
/** Calls func for every database leaf of tp, left to right. */
RT_EXPORT void db_tree_funcleaf(struct db_i *dbip, struct rt_comb_internal *comb,
                                union tree *comb_tree, db_tree_leaf_func_t leaf_func,
                                void *user_ptr1, void *user_ptr2, void *user_ptr3, void *user_ptr4);

/* Copying, checking, freeing -------------------------------------------------------------- */

/** Deep copy of a tree (null for null). */
RT_EXPORT union tree *db_dup_subtree(const union tree *tp);
/** Checks the magic of every node; a broken node is fatal. */
RT_EXPORT void db_ck_tree(const union tree *tp);
/** Frees a tree and everything it owns; null is ignored. */
RT_EXPORT void db_free_tree(union tree *tp);

/* Measuring ------------------------------------------------------------------------------- */

/** count plus the number of nodes of tp. */
RT_EXPORT int db_count_tree_nodes(const union tree *tp, int count);
/** 1 when every operator of the tree is a union, else 0. */
RT_EXPORT int db_is_tree_all_unions(const union tree *tp);
/** Number of union-separated subtrees. */
RT_EXPORT int db_count_subtree_regions(const union tree *tp);
/** Moves the union-separated subtrees into reg_trees from cur; returns the next free index. */
RT_EXPORT int db_tally_subtree_regions(union tree *tp, union tree **reg_trees, int cur, int lim);

/* Normalising ----------------------------------------------------------------------------- */

/** Rotates a union's right spine so that it leans left; returns tp. */
RT_EXPORT union tree *db_left_hvy_node(union tree *tp);
/** Pushes unions above every intersection and subtraction, in place. */
RT_EXPORT void db_non_union_push(union tree *tp);

/* Text forms ------------------------------------------------------------------------------ */

/** Appends the list form of tp to vls; returns the number of database leaves written. */
RT_EXPORT int db_tree_list(struct zu_vls *vls, const union tree *tp);
/**
 * Parses a list form into a new tree; null with a message appended to vls on any error.
 *
 * The form is a Tcl list (words split on blanks, braces group a word): every node is a list whose
 * first word is a one-character operator and whose further words are its operands, each itself a
 * node in braces.
 *   l NAME [MATRIX]   a member: the object NAME, optionally placed by MATRIX, its 16 numbers in
 *                     row order as one braced word (the identity is dropped; a matrix that does
 *                     not keep the axes perpendicular is dropped with a warning in vls)
 *   u A B             union of A and B
 *   - A B             A minus B (a backslash is read as a minus too)
 *   n A B             intersection of A and B (+ and x are read as n too)
 *   ! A, G A, X A     the unary operators
 *   N                 an empty node
 * Binary operators take exactly two operands, so unions of three members nest:
 *   u {u {l a} {l b}} {l c}            a, b and c
 *   - {u {l a} {l b}} {l c}            (a u b) - c
 *   - {l box} {l hole {1 0 0 10  0 1 0 0  0 0 1 0  0 0 0 1}}   hole moved by 10 along x
 *   l {my part}                        a member whose name holds a blank
 * Names are copied, not looked up: members need not exist yet. "^" (written for an exclusive or)
 * is not read. The tree belongs to the caller, who frees it with db_free_tree, or hands it to a
 * combination (rt_comb_internal's tree), which then owns it.
 */
RT_EXPORT union tree *db_tree_parse(struct zu_vls *vls, const char *str);
/** Appends an indented description of a tree, one member a line. */
RT_EXPORT void db_tree_describe(struct zu_vls *vls, const union tree *tp, int indented, int lvl,
                                double mm2local);

/* Diagnostic printers --------------------------------------------------------------------- */

/** Appends the infix text of a tree. */
RT_EXPORT void rt_pr_tree_vls(struct zu_vls *vls, const union tree *tp);
/** Logs a tree, one node per line, indented by lvl. */
RT_EXPORT void rt_pr_tree(const union tree *tp, int lvl);
/** The infix text of a tree in a new string; the caller frees it with zu_free. */
RT_EXPORT char *rt_pr_tree_str(const union tree *tp);

ZU_EXTERN_C_END

#ifdef __cplusplus
/** Calls fn on every OP_TESS leaf below tp, left operands first. */
template <class F>
inline void rt_tree_each_tess_leaf(union tree *tp, F &&fn) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_TESS:
            fn(tp);
            break;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            rt_tree_each_tess_leaf(tp->tr_b.tb_left, fn);
            rt_tree_each_tess_leaf(tp->tr_b.tb_right, fn);
            break;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            rt_tree_each_tess_leaf(tp->tr_b.tb_left, fn);
            break;
        default:
            break;
    }
}
#endif

// Ends through zu_badmagic unless the node is a valid tree node.
#define RT_CK_TREE(_p) ZU_CK_MAGIC(_p, RT_TREE_MAGIC, "union tree")
