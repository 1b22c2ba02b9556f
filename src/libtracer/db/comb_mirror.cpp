// Reflecting a combination across a plane: the reflection goes in front of every member's
// matrix.

#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/tree.h>

#include "../prim/mirror_private.h"

namespace {

// Puts m in front of the matrix of every database leaf under tp. Unary nodes (a complement)
// are walked into, where a plain leaf walk would stop on them.
void mirror_tree(union tree *tp, const mat_t m) {
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            mirror_tree(tp->tr_b.tb_left, m);
            mirror_tree(tp->tr_b.tb_right, m);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            if (tp->tr_b.tb_left) mirror_tree(tp->tr_b.tb_left, m);
            return;
        case OP_NOP:
            return;
        default:
            db_tree_mul_dbleaf(tp, m);
            return;
    }
}

}  // namespace

extern "C" int rt_comb_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *comb = static_cast<rt_comb_internal *>(ip->idb_ptr);
    ZU_CK_MAGIC(comb, RT_COMB_MAGIC, "rt_comb_internal");
    if (!comb->tree) return 0;
    mat_t m;
    mirror::matrix(m, plane);
    mirror_tree(comb->tree, m);
    return 0;
}
