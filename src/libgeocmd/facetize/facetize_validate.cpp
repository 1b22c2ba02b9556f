// Checks of the meshes that regions mode makes: whether a region holds any primitive that can
// be perturbed, the comparison of a BoT's surface area and volume with Crofton ray estimates of
// the CSG it came from, the empty BoT that replaces a region whose CSG no ray crosses, and an
// in-memory copy of a region's tree in which the primitives that the coplanarity plan adjusted
// are replaced by their perturbed variants.
//
// The copy of a primitive root holds its variant (or, without one, the primitive unchanged)
// under the root's name. An exclusive-or node is copied with both operands, each under the
// node's own subtraction flag.

#include <tracer/crofton.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <cmath>
#include <cstring>

#include "facetize_regions.h"

namespace {

// The range check comes first because the type is used as an index into the table of object kinds.
bool has_perturb_op(int minor_type) {
    return minor_type >= 0 && minor_type <= ID_MAXIMUM && OBJ[minor_type].ft_perturb;
}

// The node is zeroed, so operands and matrix are null until the caller sets them.
// perturbed_copy_tree relies on this for a leaf without a matrix and for operators it does not
// know.
union tree *new_node(int op) {
    auto *t = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    t->magic = RT_TREE_MAGIC;
    t->tr_op = op;
    return t;
}

// Copies the object of the source database unchanged under name into the copy.
bool copy_unchanged(perturb_copier &c, struct directory *dp, const std::string &name) {
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    if (rt_db_get_internal(&in, dp, c.dbip, nullptr) < 0) return false;
    return wdb_put_internal(c.wdbp, name.c_str(), &in, 1.0) == 0;
}

// Writes the variant of the primitive dp under name: perturbed by factor when its kind can be,
// else unchanged.
bool write_variant(perturb_copier &c, struct directory *dp, const std::string &name,
                   double factor) {
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    if (rt_db_get_internal(&in, dp, c.dbip, nullptr) < 0) return false;
    // A kind without a perturb function, or one whose function fails, drops through to the
    // unchanged copy at the end. The result is then still true, so true means that an object was
    // written under name, not that it was perturbed.
    if (in.idb_functab && in.idb_functab->ft_perturb) {
        struct rt_db_internal *out = nullptr;
        const int r = in.idb_functab->ft_perturb(&out, &in, 0, factor);
        if (r == 0 && out) {
            // The source form is released before the variant is written, so the variant must not
            // point into it.
            rt_db_free_internal(&in);
            const bool ok = wdb_put_internal(c.wdbp, name.c_str(), out, 1.0) == 0;
            // After a put, the contents are left to wdb_put_internal, as in the other writes of
            // this file, and only the separately allocated struct is freed. On the failure branch
            // below nothing was put, so contents and struct are both released.
            zu_free(out, "rt_db_internal");
            return ok;
        }
        if (out) {
            rt_db_free_internal(out);
            zu_free(out, "rt_db_internal");
        }
    }
    return wdb_put_internal(c.wdbp, name.c_str(), &in, 1.0) == 0;
}

// Identifies one use of a primitive by its path and its side of a subtraction. With path {"r",
// "c"} and leaf "s" it gives "/r/c/s#sub" or "/r/c/s#base", and for a primitive root, whose path
// is empty, "/s#base". The text must match the keys of the plan's variant_of exactly, or no
// variant is found.
std::string leaf_key(const perturb_copier &c, const std::string &leaf, bool sub) {
    std::string key;
    for (const std::string &n : c.path) key += "/" + n;
    key += "/" + leaf;
    key += sub ? "#sub" : "#base";
    return key;
}

// The name the copy uses for the primitive leaf under the current path, writing its variant
// when the plan has one.
std::string copy_primitive_leaf(perturb_copier &c, const std::string &leaf, bool sub) {
    std::string name = leaf;
    if (c.plan) {
        auto it = c.plan->variant_of.find(leaf_key(c, leaf, sub));
        if (it != c.plan->variant_of.end()) {
            const std::string &v = it->second;
            struct directory *dp = db_lookup(c.dbip, leaf.c_str(), 0);
            auto src = c.plan->source_of.find(v);
            if (dp && src != c.plan->source_of.end()) {
                name = v;
                // Several uses can share a variant, so it is written the first time and merely
                // named after that. The shape comes from the leaf's own entry in the source
                // database, the factor from the plan.
                if (!c.copied.count(v) && write_variant(c, dp, v, src->second.factor))
                    c.copied.insert(v);
            }
        }
    }
    // Leaves without a variant arrive here under their own name and are copied once, however often
    // the tree uses them.
    if (!c.copied.count(name)) {
        if (struct directory *dp = db_lookup(c.dbip, name.c_str(), 0))
            if (copy_unchanged(c, dp, name)) c.copied.insert(name);
    }
    return name;
}

}  // namespace

// Depth-first search that stops at the first primitive whose kind can be perturbed. Start it with
// an empty visited set.
bool has_perturb_leaves(struct db_i *dbip, struct directory *dp, std::set<std::string> &visited) {
    if (!dbip || !dp) return false;
    // Each object is examined once, which ends the search in a tree that contains itself and saves
    // repeated work on shared parts. Answering false for a known name is right, because a true
    // answer would have ended the whole search already.
    if (!visited.insert(dp->d_namep).second) return false;
    if (!(dp->d_flags & RT_DIR_COMB)) return has_perturb_op(dp->d_minor_type);
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) return false;
    std::set<std::string> leaves;
    auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
    // The names are copied into a set first, so that the combination can be released before the
    // recursion and is not held in memory at every level.
    if (comb) tree_leaf_names(comb->tree, leaves);
    rt_db_free_internal(&in);
    for (const std::string &name : leaves) {
        struct directory *ldp = db_lookup(dbip, name.c_str(), 0);
        if (ldp && has_perturb_leaves(dbip, ldp, visited)) return true;
    }
    return false;
}

// Recurses into right operands and loops down the left ones, so a long chain of unions that leans
// to the left does not deepen the stack. A name used several times is collected once.
void tree_leaf_names(const union tree *tp, std::set<std::string> &names) {
    while (tp) {
        switch (tp->tr_op) {
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                tree_leaf_names(tp->tr_b.tb_right, names);
                tp = tp->tr_b.tb_left;
                break;
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
                tp = tp->tr_b.tb_left;
                break;
            case OP_DB_LEAF:
                if (tp->tr_l.tl_name) names.insert(tp->tr_l.tl_name);
                return;
            default:
                return;
        }
    }
}

// Returns 1 when mesh and CSG agree, 0 when they do not, 2 when too few hits were counted for a
// judgement, 3 when the mesh has substance but the CSG was not hit, and -1 when the comparison
// could not be made. With -1 the error outputs stay untouched. Tolerances are fractions, the
// reported errors percentages.
int crofton_validate(struct db_i *csg_dbip, const char *csg_name, struct db_i *bot_dbip,
                     const char *bot_name, double *sa_err, double *vol_err, double sa_tol,
                     double vol_tol) {
    if (!csg_dbip || !csg_name || !bot_dbip || !bot_name) return -1;
    point_t mn = {0, 0, 0}, mx = {0, 0, 0};
    bool box = false;
    if (struct directory *dp = db_lookup(csg_dbip, csg_name, 0)) {
        if (rt_bound_internal(csg_dbip, dp, mn, mx) == 0) {
            box = true;
            // The box is used only if it is finite and has thickness along all three axes. The
            // negated comparison also rejects NaN, which a plain <= 0 would let through. Without a
            // usable box the shooter gets null bounds.
            for (int k = 0; k < 3; k++)
                if (!(mx[k] - mn[k] > 0) || !std::isfinite(mn[k]) || !std::isfinite(mx[k]))
                    box = false;
        }
    }
    struct rt_i *rtip = rt_i_create(csg_dbip);
    if (!rtip) return -1;
    if (rt_gettree(rtip, csg_name) != 0) {
        rt_i_destroy(rtip);
        return -1;
    }
    rt_prep_parallel(rtip, 1);
    const struct rt_crofton_params params = {0, 0.05, 2000};
    fastf_t csg_area = 0, csg_vol = 0;
    const int c = rt_crofton_shoot(&csg_area, &csg_vol, rtip, &params, box ? mn : nullptr,
                                   box ? mx : nullptr);
    rt_i_destroy(rtip);
    if (c < 0) return -1;

    struct directory *bdp = db_lookup(bot_dbip, bot_name, 0);
    if (!bdp || (bdp->d_flags & RT_DIR_COMB)) return -1;
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    if (rt_db_get_internal(&in, bdp, bot_dbip, nullptr) < 0) return -1;
    auto *bot = static_cast<struct rt_bot_internal *>(in.idb_ptr);
    // Other kinds of objects and BoTs that are not in solid mode are refused, since an enclosed
    // volume is what gets compared.
    if (in.idb_minor_type != ID_BOT || !bot || bot->bot_mode != RT_BOT_SOLID) {
        rt_db_free_internal(&in);
        return -1;
    }
    // A BoT without faces or vertices keeps both values at 0 and is handled as an empty mesh
    // below.
    double area = 0, vol = 0;
    if (bot->num_faces && bot->num_vertices && bot->faces && bot->vertices) {
        const auto *pts = reinterpret_cast<const point_t *>(bot->vertices);
        area = zg_trimesh_area(bot->faces, bot->num_faces, pts, bot->num_vertices);
        vol = zg_trimesh_volume(bot->faces, bot->num_faces, pts, bot->num_vertices);
    }
    rt_db_free_internal(&in);

    auto set = [&](double a, double v) {
        if (sa_err) *sa_err = a;
        if (vol_err) *vol_err = v;
    };
    // The empty mesh is tested before the hit count, so that an empty mesh for a CSG that no ray
    // crosses counts as agreement with errors of 0. If rays did cross the CSG, the empty mesh is a
    // mismatch of 100 percent.
    if (std::fabs(area) <= 1e-9 && std::fabs(vol) <= 1e-9) {
        set(c > 0 ? 100 : 0, c > 0 ? 100 : 0);
        return c == 0 ? 1 : 0;
    }
    if (c == 0) {
        set(100, 100);
        return 3;
    }
    if (c <= 49) {
        set(100, 100);
        return 2;
    }
    // Errors are relative to the mesh. A mesh area of 100 against an estimate of 104 gives 0.04,
    // reported as 4 and accepted with a tolerance of 0.05. An area or volume that is not above 0
    // counts as fully wrong, which also avoids dividing by it.
    const double sa_rel = area > 0 ? std::fabs(csg_area - area) / area : 1;
    const double vol_rel = vol > 0 ? std::fabs(csg_vol - vol) / vol : 1;
    set(100 * sa_rel, 100 * vol_rel);
    return (sa_rel <= sa_tol && vol_rel <= vol_tol) ? 1 : 0;
}

int write_empty_bot(struct db_i *dbip, const char *name, int verbosity) {
    if (!dbip || !name) return 1;
    if (struct directory *dp = db_lookup(dbip, name, 0)) {
        // The stored object goes first and its directory entry second, because db_delete still
        // needs the entry.
        db_delete(dbip, dp);
        db_dirdelete(dbip, dp);
    }
    // Zeroed memory is what makes the mesh empty: no faces, no vertices and null arrays. Just the
    // magic number, mode and orientation have to be filled in.
    auto *bot = static_cast<struct rt_bot_internal *>(
        zu_calloc(1, sizeof(struct rt_bot_internal), "rt_bot_internal"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    return facetize_write_bot(dbip, bot, name, verbosity);
}

// Copies the object called name, with everything below it, into the target under the same name. A
// name that is already there is not copied again. Combinations get here as the root or from a leaf
// of perturbed_copy_tree, primitives only as the root.
bool perturbed_copy_comb(perturb_copier &c, const std::string &name, bool sub) {
    if (c.copied.count(name)) return true;
    struct directory *dp = db_lookup(c.dbip, name.c_str(), 0);
    if (!dp) return false;
    // A combination that holds itself would never end the copy
    for (const std::string &n : c.path)
        if (n == name) return false;
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    if (rt_db_get_internal(&in, dp, c.dbip, nullptr) < 0) return false;
    if (!(dp->d_flags & RT_DIR_COMB)) {
        // A primitive root: its variant, or the primitive unchanged, under its own name
        rt_db_free_internal(&in);
        bool ok = false;
        if (c.plan) {
            auto it = c.plan->variant_of.find(leaf_key(c, name, sub));
            if (it != c.plan->variant_of.end()) {
                auto src = c.plan->source_of.find(it->second);
                if (src != c.plan->source_of.end())
                    ok = write_variant(c, dp, name, src->second.factor);
            }
        }
        // Also reached when the plan has a variant but writing it failed, so that the root still
        // exists in the copy.
        if (!ok) ok = copy_unchanged(c, dp, name);
        if (ok) c.copied.insert(name);
        return ok;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
    // The path must hold this combination while its tree is copied: leaf_key builds the plan's
    // keys from it, and the check for self-containing combinations above searches it. It is popped
    // straight afterwards so that siblings see the right path.
    c.path.push_back(name);
    union tree *tree = perturbed_copy_tree(c, comb ? comb->tree : nullptr, sub);
    c.path.pop_back();
    rt_db_free_internal(&in);

    struct rt_db_internal out;
    RT_DB_INTERNAL_INIT(&out);
    auto *nc = static_cast<struct rt_comb_internal *>(
        zu_calloc(1, sizeof(struct rt_comb_internal), "rt_comb_internal"));
    // Only the tree is carried over; all other settings of the combination keep the values that
    // rt_comb_internal_init gives them.
    rt_comb_internal_init(nc);
    nc->tree = tree;
    out.idb_major_type = 1;
    out.idb_minor_type = ID_COMBINATION;
    out.idb_functab = &OBJ[ID_COMBINATION];
    out.idb_ptr = nc;
    const bool ok = wdb_put_internal(c.wdbp, name.c_str(), &out, 1.0) == 0;
    if (ok) c.copied.insert(name);
    return ok;
}

// Builds a new tree of the same shape and writes the objects its leaves refer to on the way. The
// sub flag tells whether a leaf lies in a subtracted part, and with it which variant applies.
union tree *perturbed_copy_tree(perturb_copier &c, const union tree *tp, bool sub) {
    if (!tp) return nullptr;
    union tree *n = new_node(tp->tr_op);
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_XOR:
            n->tr_b.tb_left = perturbed_copy_tree(c, tp->tr_b.tb_left, sub);
            n->tr_b.tb_right = perturbed_copy_tree(c, tp->tr_b.tb_right, sub);
            break;
        case OP_SUBTRACT:
            n->tr_b.tb_left = perturbed_copy_tree(c, tp->tr_b.tb_left, sub);
            // The right operand is subtracted, and the flag stays set for all that lies below it.
            // In a - (b - c), a keeps the caller's flag, while b and c are both looked up as
            // subtracted.
            n->tr_b.tb_right = perturbed_copy_tree(c, tp->tr_b.tb_right, true);
            break;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            n->tr_b.tb_left = perturbed_copy_tree(c, tp->tr_b.tb_left, sub);
            break;
        case OP_DB_LEAF: {
            const std::string leaf = tp->tr_l.tl_name ? tp->tr_l.tl_name : "";
            std::string name = leaf;
            struct directory *dp = db_lookup(c.dbip, leaf.c_str(), 0);
            if (dp && (dp->d_flags & RT_DIR_COMB))
                perturbed_copy_comb(c, leaf, sub);
            else
                name = copy_primitive_leaf(c, leaf, sub);
            // Name and matrix are duplicated, because the caller frees the source tree before the
            // copy is written.
            n->tr_l.tl_name = zu_strdupm(name.c_str(), "tl_name");
            if (tp->tr_l.tl_mat) {
                n->tr_l.tl_mat = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "tl_mat"));
                memcpy(n->tr_l.tl_mat, tp->tr_l.tl_mat, sizeof(mat_t));
            }
            break;
        }
        default:
            break;
    }
    return n;
}

// Returns an in-memory database holding root and all it uses, or null when the root cannot be
// copied. The caller owns the result and has to close it. With a null plan the primitives are
// copied unchanged.
struct db_i *perturbed_csg_db(struct db_i *dbip, const char *root, const struct perturb_plan *plan) {
    if (!dbip || !root) return nullptr;
    struct db_i *mem = db_create_inmem();
    if (!mem) return nullptr;
    struct rt_wdb *wdbp = wdb_dbopen(mem, RT_WDB_TYPE_DB_INMEM);
    if (!wdbp) {
        db_close(mem);
        return nullptr;
    }
    perturb_copier c;
    c.dbip = dbip;
    c.wdbp = wdbp;
    c.plan = plan;
    // The root starts as not subtracted, with an empty path. On failure the database is closed
    // here, together with whatever had been written to it.
    if (!perturbed_copy_comb(c, root, false)) {
        db_close(mem);
        return nullptr;
    }
    return mem;
}
