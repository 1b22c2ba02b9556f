// A whole combination evaluated into one B-rep: every leaf becomes a B-rep of its own (read from
// the database, converted by its row's brep slot or copied), moved by its member matrix, and the
// tree's operators join them with the B-rep boolean.

#include <brepkit/brep.h>
#include <brepkit/xform.h>
#include <nurbsolid/boolean_eval.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zu/log.h>

namespace {

// The fixed tolerance of the leaf conversions.
zn_tol leaf_tolerance() {
    zn_tol tol;
    tol.magic = ZN_TOL_MAGIC;
    tol.dist = 0.0005;
    tol.dist_sq = 2.5e-7;
    tol.perp = 1e-77;
    tol.para = 1;
    return tol;
}

int tree_brep(ON_Brep **b, const union tree *tp, const struct db_i *dbip);

// Fills *b from one combination internal; an empty tree leaves a null B-rep.
int comb_internal_brep(ON_Brep **b, const struct rt_db_internal *ip, const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    RT_CK_DBI(dbip);
    const auto *comb = static_cast<const rt_comb_internal *>(ip->idb_ptr);
    RT_CK_COMB(comb);
    if (!comb->tree) {
        delete *b;
        *b = nullptr;
        return 0;
    }
    return tree_brep(b, comb->tree, dbip);
}

// Converts one database member into *b, under its member matrix.
int leaf_brep(ON_Brep **b, const struct tree_db_leaf &leaf, const struct db_i *dbip) {
    struct directory *dp = db_lookup(dbip, leaf.tl_name, 0);
    if (!dp) {
        zu_log("Cannot find %s.\n", leaf.tl_name);
        return -1;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return -1;
    const zn_tol tol = leaf_tolerance();
    int ret = 0;
    if (intern.idb_type == ID_COMBINATION) {
        ret = comb_internal_brep(b, &intern, dbip);
    } else if (intern.idb_type == ID_BREP) {
        const auto *bi = static_cast<const rt_brep_internal *>(intern.idb_ptr);
        RT_BREP_CK_MAGIC(bi);
        if (bi->brep) {
            if (!*b) *b = ON_Brep::New();
            **b = *bi->brep;
        }
    } else if (intern.idb_functab && intern.idb_functab->ft_brep) {
        intern.idb_functab->ft_brep(b, &intern, &tol);
    } else {
        ret = -1;
    }
    if (ret == 0 && (!*b || (*b)->m_F.Count() == 0)) ret = -2;
    if (ret == 0 && leaf.tl_mat && !zn_mat_is_identity(leaf.tl_mat)) {
        ON_Xform xf(leaf.tl_mat);
        if (!(*b)->Transform(xf))
            ret = -1;
        else if (zn_mat_det3(leaf.tl_mat) < 0)
            (*b)->Flip();
    }
    rt_db_free_internal(&intern);
    return ret;
}

int tree_brep(ON_Brep **b, const union tree *tp, const struct db_i *dbip) {
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT: {
            const int op = tp->tr_op == OP_UNION ? 0 : tp->tr_op == OP_INTERSECT ? 1 : 2;
            ON_Brep *right = ON_Brep::New();
            ON_Brep *left = ON_Brep::New();
            int ret = tree_brep(&right, tp->tr_b.tb_right, dbip);
            if (ret == 0) ret = tree_brep(&left, tp->tr_b.tb_left, dbip);
            if (ret == 0 && (!left || !right)) ret = -2;
            if (ret == 0) {
                if (!*b) *b = ON_Brep::New();
                if (ON_Boolean(*b, left, right, op) < 0) ret = -1;
            }
            delete right;
            delete left;
            if (ret != 0) {
                delete *b;
                *b = nullptr;
            }
            return ret;
        }
        case OP_XOR:
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            zu_log("operation %d isn't supported yet.\n", tp->tr_op);
            delete *b;
            *b = nullptr;
            return -1;
        case OP_DB_LEAF: {
            const int ret = leaf_brep(b, tp->tr_l, dbip);
            if (ret != 0) {
                delete *b;
                *b = nullptr;
            }
            return ret;
        }
        default:
            zu_log("OPCODE NOT IMPLEMENTED: %d\n", tp->tr_op);
            delete *b;
            *b = nullptr;
            return -1;
    }
}

}  // namespace

extern "C" int rt_comb_brep(ON_Brep **b, const struct rt_db_internal *ip, const struct zn_tol *tol,
                            const struct db_i *dbip) {
    (void)tol;
    if (!b) return -1;
    return comb_internal_brep(b, ip, dbip);
}
