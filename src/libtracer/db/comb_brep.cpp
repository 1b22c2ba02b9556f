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

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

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

using BrepPtr = std::unique_ptr<ON_Brep>;

// How far apart the boxes of two operands lie for the boolean to join them without
// intersecting them (2^-32).
constexpr double kApart = 2.3283064365386963e-10;

// The operands of a run of one operator down the left side of a tree, (((first op t1) op t2)
// ... op tn): first, t1, ..., tn.
std::vector<const union tree *> left_run(const union tree *tp) {
    std::vector<const union tree *> operands;
    const int op = tp->tr_op;
    for (; tp->tr_op == op; tp = tp->tr_b.tb_left) operands.push_back(tp->tr_b.tb_right);
    operands.push_back(tp);
    std::reverse(operands.begin(), operands.end());
    return operands;
}

// The B-reps of the operands, converted last first as the tree's own order takes them; the first
// failure's code, with nothing kept, when one fails or comes out empty.
int operand_breps(std::vector<BrepPtr> &out, const std::vector<const union tree *> &operands,
                  const struct db_i *dbip) {
    out.resize(operands.size());
    for (size_t i = operands.size(); i-- > 0;) {
        ON_Brep *b = ON_Brep::New();
        const int ret = tree_brep(&b, operands[i], dbip);
        out[i].reset(b);
        if (ret == 0 && !b) return -2;
        if (ret != 0) {
            out.clear();
            return ret;
        }
    }
    return 0;
}

// A op B as a new B-rep, null when the boolean fails.
BrepPtr boolean_of(const ON_Brep &a, const ON_Brep &b, int op) {
    BrepPtr out(ON_Brep::New());
    if (ON_Boolean(out.get(), &a, &b, op) < 0) return nullptr;
    return out;
}

// A part of a union with its box, found once.
struct Part {
    BrepPtr brep;
    ON_BoundingBox box;
};

// Where to halve parts[from, to), sorted along one axis by their boxes' low ends: the cut
// nearest the middle with every box before it ending short of the box after it, so that the
// halves' boxes lie apart; 0 when there is none.
size_t cut_between_boxes(const std::vector<Part> &parts, size_t from, size_t to, int axis) {
    const size_t mid = from + (to - from) / 2;
    size_t best = 0;
    double reach = -HUGE_VAL;
    for (size_t i = from + 1; i < to; ++i) {
        reach = std::max(reach, parts[i - 1].box.m_max[axis]);
        if (reach + kApart < parts[i].box.m_min[axis] &&
            (best == 0 || (i > mid ? i - mid : mid - i) < (best > mid ? best - mid : mid - best)))
            best = i;
    }
    return best;
}

// The union of parts[from, to), halved again and again across the widest spread of the parts'
// boxes, where the halves' boxes lie apart when they can: the boolean joins such halves without
// intersecting a face, and each face takes part in a number of unions that grows with the
// logarithm of the parts. Null when a union fails.
BrepPtr balanced_union(std::vector<Part> &parts, size_t from, size_t to) {
    if (to - from == 1) return BrepPtr(parts[from].brep->Duplicate());
    ON_BoundingBox spread;
    for (size_t i = from; i < to; ++i) spread.Set(parts[i].box.Center(), i > from);
    const ON_3dVector d = spread.Diagonal();
    int axes[3] = {0, 1, 2};
    std::stable_sort(axes, axes + 3, [&d](int p, int q) { return d[p] > d[q]; });
    size_t cut = 0;
    for (int axis : axes) {
        std::stable_sort(parts.begin() + from, parts.begin() + to,
                         [axis](const Part &p, const Part &q) { return p.box.m_min[axis] < q.box.m_min[axis]; });
        if ((cut = cut_between_boxes(parts, from, to, axis)) != 0) break;
    }
    if (cut == 0) {
        // No cut leaves the halves apart: halve the widest spread in the middle.
        std::stable_sort(parts.begin() + from, parts.begin() + to, [axis = axes[0]](const Part &p, const Part &q) {
            return p.box.Center()[axis] < q.box.Center()[axis];
        });
        cut = from + (to - from) / 2;
    }
    BrepPtr low = balanced_union(parts, from, cut), high = balanced_union(parts, cut, to);
    if (!low || !high) return nullptr;
    BrepPtr joined = boolean_of(*low, *high, 0);
    // Two outward solids whose boxes lie apart are joined as they are, into an outward solid:
    // it is marked so, and the unions above it do not integrate its faces again to find out.
    if (joined && low->SolidOrientation() == 1 && high->SolidOrientation() == 1 &&
        low->BoundingBox().MinimumDistanceTo(high->BoundingBox()) > kApart)
        joined->SetSolidOrientationForExperts(1);
    return joined;
}

// The union of the B-reps, copied.
BrepPtr balanced_union_of(const std::vector<BrepPtr> &breps, size_t first) {
    std::vector<Part> parts;
    for (size_t i = first; i < breps.size(); ++i) parts.push_back({BrepPtr(breps[i]->Duplicate()), breps[i]->BoundingBox()});
    return balanced_union(parts, 0, parts.size());
}

// The operands joined one after the other by the operator, as the tree says.
BrepPtr in_turn(const std::vector<BrepPtr> &operands, int op) {
    BrepPtr acc(operands[0]->Duplicate());
    for (size_t i = 1; acc && i < operands.size(); ++i) acc = boolean_of(*acc, *operands[i], op);
    return acc;
}

// A run of three or more operands of a union, or of a subtraction with two or more tools. Each
// boolean of the run in turn meets a result that holds the faces of every boolean before it, so
// that the run's work grows with the square of its operands: a plate less a grid of holes
// intersects every hole's wall again with each new hole. A union's parts, and a subtraction's
// tools, are joined by balanced_union instead, and the subtraction takes them out of the first
// operand in one boolean. Where a boolean of that order fails, the run is evaluated in turn.
int run_brep(ON_Brep **b, const std::vector<const union tree *> &operands, int op, const struct db_i *dbip) {
    std::vector<BrepPtr> parts;
    const int ret = operand_breps(parts, operands, dbip);
    if (ret != 0) return ret;
    BrepPtr result;
    if (op == 0) {
        result = balanced_union_of(parts, 0);
    } else if (BrepPtr tools = balanced_union_of(parts, 1)) {
        result = boolean_of(*parts[0], *tools, op);
    }
    if (!result) result = in_turn(parts, op);
    if (!result) return -1;
    if (!*b) *b = ON_Brep::New();
    (*b)->Append(*result);
    return 0;
}

int tree_brep(ON_Brep **b, const union tree *tp, const struct db_i *dbip) {
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT: {
            const int op = tp->tr_op == OP_UNION ? 0 : tp->tr_op == OP_INTERSECT ? 1 : 2;
            if (op != 1) {
                const std::vector<const union tree *> operands = left_run(tp);
                if (operands.size() >= 3) {
                    const int ret = run_brep(b, operands, op, dbip);
                    if (ret != 0) {
                        delete *b;
                        *b = nullptr;
                    }
                    return ret;
                }
            }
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
