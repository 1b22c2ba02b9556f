// Reduction: a coarser copy of one triangle mesh, and a database whose dangling references are
// dropped and whose union-only combinations are folded into the combinations that use them.

#include <math.h>
#include <string.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/prim/bot.h>
#include <tracer/reduce.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Simplifies either a whole database or a single triangle mesh. rt_reduce_db first removes
// references to absent objects, then loads the combinations into CombInfo records, folds
// union-only ones into their users in memory, and finally deletes the folded objects and rewrites
// the rest. Problems on that path are thrown as ReduceFailure and become -1 at the C entry point.
// rt_reduce_obj shares none of this: it copies a mesh, derives tolerances from its side lengths
// and a level from 0 to 1, and fuses and decimates the copy.
struct Member {
    int op;
    struct directory *dp;
    mat_t mat;
};

// A combination as a flat list of members, in tree order, plus its attributes. Folding changes
// this record, and rewrite later turns it back into a tree.
struct CombInfo {
    std::vector<Member> members;
    std::map<std::string, std::string> attrs;
};

// Failures end the reduction with the message logged; callers get -1.
struct ReduceFailure {
    // Points at a string literal in each use here, so nobody frees it.
    const char *msg;
};

[[noreturn]] void fail(const char *msg) {
    throw ReduceFailure{msg};
}

void collect_missing(const struct db_i *dbip, const union tree *tp, std::set<std::string> *out) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_DB_LEAF:
            if (!db_lookup(dbip, tp->tr_l.tl_name, 0)) out->insert(tp->tr_l.tl_name);
            return;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            collect_missing(dbip, tp->tr_b.tb_left, out);
            collect_missing(dbip, tp->tr_b.tb_right, out);
            return;
        default:
            return;
    }
}

void delete_object(struct db_i *dbip, struct directory *dp, const char *msg) {
    // The stored body goes first, while the entry that locates it still exists. dp must not be
    // used after this returns.
    if (db_delete(dbip, dp) != 0 || db_dirdelete(dbip, dp) != 0) fail(msg);
}

// One pass over the combinations; true when one was deleted and the pass must start again.
bool drop_dangling_pass(struct db_i *dbip) {
    struct directory **dpv = nullptr;
    size_t n = db_ls(dbip, LS_SEL_COMB, nullptr, &dpv);
    bool restart = false;
    try {
        // A deletion ends the pass, because combinations already visited may refer to the deleted
        // one. If A uses B and B uses only an absent C, the first pass deletes B, the second finds
        // A empty and deletes it, and the third changes nothing. Since each restart has removed a
        // combination, the passes come to an end.
        for (size_t i = 0; i < n && !restart; i++) {
            struct directory *dp = dpv[i];
            struct rt_db_internal ip;
            if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) fail("rt_db_get_internal() failed");
            auto *comb = static_cast<struct rt_comb_internal *>(ip.idb_ptr);
            std::set<std::string> missing;
            collect_missing(dbip, comb->tree, &missing);
            bool ok = true;
            for (const std::string &name : missing) {
                // Removing an earlier name may already have emptied the tree.
                if (!comb->tree) break;
                int ret = db_tree_rm_dbleaf(&comb->tree, name.c_str(), 0);
                // -1 only says the last leaf went and the tree is now empty.
                if (ret != 0 && ret != -1) ok = false;
            }
            if (!ok) {
                rt_db_free_internal(&ip);
                fail("db_tree_rm_dbleaf() failed");
            }
            if (!comb->tree || db_tree_nleaves(comb->tree) == 0) {
                rt_db_free_internal(&ip);
                delete_object(dbip, dp, "failed to delete directory");
                restart = true;
            } else if (!missing.empty()) {
                // rt_db_put_internal releases ip itself, which is why this branch has no free of
                // its own.
                if (rt_db_put_internal(dp, dbip, &ip, nullptr) < 0)
                    fail("rt_db_put_internal() failed");
            } else {
                rt_db_free_internal(&ip);
            }
        }
    } catch (...) {
        zu_free(dpv, "dpv");
        throw;
    }
    if (dpv) zu_free(dpv, "dpv");
    return restart;
}

void read_comb(struct db_i *dbip, struct directory *dp, CombInfo *info) {
    struct rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) fail("rt_db_get_internal() failed");
    auto *comb = static_cast<struct rt_comb_internal *>(ip.idb_ptr);
    if (comb->tree) {
        db_non_union_push(comb->tree);
        size_t node_count = db_tree_nleaves(comb->tree);
        auto *list = static_cast<struct rt_tree_array *>(
            zu_calloc(node_count + 1, sizeof(struct rt_tree_array), "tree list"));
        // The call returns the position after the last filled element, so the difference is the
        // number of leaves written. Passing 0 leaves the tree intact for rt_db_free_internal.
        size_t actual_count =
            static_cast<size_t>(db_flatten_tree(list, comb->tree, OP_UNION, 0) - list);
        if (actual_count != node_count) {
            zu_free(list, "tree list");
            rt_db_free_internal(&ip);
            fail("actual_count == node_count");
        }
        for (size_t i = 0; i < actual_count; i++) {
            const union tree *leaf = list[i].node;
            struct directory *mdp = db_lookup(dbip, leaf->tr_l.tl_name, 0);
            if (!mdp) {
                zu_free(list, "tree list");
                rt_db_free_internal(&ip);
                fail("db_lookup() failed");
            }
            Member m;
            m.op = list[i].op;
            m.dp = mdp;
            if (leaf->tr_l.tl_mat)
                memcpy(m.mat, leaf->tr_l.tl_mat, sizeof(mat_t));
            else
                MAT_IDN(m.mat);
            info->members.push_back(m);
        }
        zu_free(list, "tree list");
    }
    rt_db_free_internal(&ip);

    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(dbip, &avs, dp) < 0) {
        zu_avs_free(&avs);
        fail("db5_get_attributes() failed");
    }
    for (size_t i = 0; i < avs.count; i++)
        info->attrs[avs.avp[i].name] = avs.avp[i].value ? avs.avp[i].value : "";
    zu_avs_free(&avs);
}

bool uses(const CombInfo &p, const struct directory *x) {
    for (const Member &m : p.members)
        if (m.dp == x) return true;
    return false;
}

// X's attributes (outside the ignored names) must agree with P, or, where P lacks one or holds
// another value, with every combination among P's members.
bool compatible(const CombInfo &x, const CombInfo &p,
                const std::map<struct directory *, CombInfo> &combs,
                const std::set<std::string> &ignored) {
    for (const auto &[name, value] : x.attrs) {
        if (ignored.count(name)) continue;
        auto it = p.attrs.find(name);
        if (it != p.attrs.end() && it->second == value) continue;
        // X is among these members and agrees with itself. If X has a colour that P lacks, a
        // sibling combination without that colour blocks the fold, while primitive siblings do
        // not.
        for (const Member &m : p.members) {
            auto c = combs.find(m.dp);
            if (c == combs.end()) continue;  // primitives do not count
            if (c->second.attrs.empty()) return false;
            auto a = c->second.attrs.find(name);
            if (a == c->second.attrs.end() || a->second != value) return false;
        }
    }
    return true;
}

// Puts X's members in the place of each use of X and keeps the other members in order. If P uses X
// twice and X has two members, four new ones appear. The list is built aside because the loop is
// still reading p->members.
void fold(struct directory *xdp, const CombInfo &x, CombInfo *p,
          const std::set<std::string> &ignored) {
    std::vector<Member> out;
    for (const Member &pm : p->members) {
        if (pm.dp != xdp) {
            out.push_back(pm);
            continue;
        }
        for (const Member &xm : x.members) {
            Member nm;
            nm.op = pm.op;
            nm.dp = xm.dp;
            memcpy(nm.mat, xm.mat, sizeof(mat_t));
            // The product is left in nm.mat, so X's own matrix acts first and P's after it.
            // Working on a copy keeps x unchanged for its other parents.
            zn_mat_mul2(pm.mat, nm.mat);
            out.push_back(nm);
        }
    }
    p->members = out;
    // P's own value wins; X only supplies names that P does not have.
    for (const auto &[name, value] : x.attrs)
        if (!ignored.count(name) && !p->attrs.count(name)) p->attrs[name] = value;
}

// The leaf gets its own copies of the matrix and name, so the tree can be freed without touching
// the Member or the directory entry.
union tree *leaf_of(const Member &m) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_l.tl_op = OP_DB_LEAF;
    tp->tr_l.tl_mat = zn_mat_dup(m.mat);
    tp->tr_l.tl_name = zu_strdup(m.dp->d_namep);
    return tp;
}

// Reads the stored combination again and swaps just its tree, so its other fields survive. The
// attributes are then replaced as a whole by the merged set.
void rewrite(struct db_i *dbip, struct directory *dp, const CombInfo &info) {
    if (info.members.empty()) fail("combination has no members");
    struct rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) fail("rt_db_get_internal() failed");
    auto *comb = static_cast<struct rt_comb_internal *>(ip.idb_ptr);
    if (comb->tree) db_free_tree(comb->tree);
    comb->tree = nullptr;
    size_t n = info.members.size();
    auto *list = static_cast<struct rt_tree_array *>(
        zu_calloc(n, sizeof(struct rt_tree_array), "tree list"));
    for (size_t i = 0; i < n; i++) {
        list[i].op = info.members[i].op;
        list[i].node = leaf_of(info.members[i]);
    }
    comb->tree = db_mkduvo_tree(list, n);
    zu_free(list, "tree list");
    if (!comb->tree) {
        rt_db_free_internal(&ip);
        fail("db_mkduvo_tree() failed");
    }
    if (rt_db_put_internal(dp, dbip, &ip, nullptr) < 0) fail("rt_db_put_internal() failed");

    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    for (const auto &[name, value] : info.attrs) {
        if (zu_avs_add(&avs, name.c_str(), value.c_str()) == 0) {
            zu_avs_free(&avs);
            fail("zu_avs_add() failed");
        }
    }
    int ret = db5_replace_attributes(dp, &avs, dbip);
    zu_avs_free(&avs);
    if (ret < 0) fail("db5_replace_attributes() failed");
}

void reduce(struct db_i *dbip, size_t attr_count, const char **attr_names,
            const struct zu_ptbl *preserve) {
    while (drop_dangling_pass(dbip)) {
    }

    std::set<std::string> ignored;
    for (size_t i = 0; i < attr_count && attr_names; i++)
        if (attr_names[i]) ignored.insert(attr_names[i]);
    std::set<const struct directory *> keep;
    if (preserve)
        for (int64_t i = 0; i < preserve->count; i++)
            keep.insert(static_cast<const struct directory *>(ZU_PTBL_GET(preserve, i)));

    db_update_nref(dbip);
    std::map<struct directory *, CombInfo> combs;
    {
        struct directory **dpv = nullptr;
        size_t n = db_ls(dbip, LS_SEL_COMB, nullptr, &dpv);
        try {
            // Everything is loaded before any folding, and folding works on these records alone. A
            // failure up to the deletions below therefore leaves the stored database as the
            // dangling pass left it.
            for (size_t i = 0; i < n; i++) read_comb(dbip, dpv[i], &combs[dpv[i]]);
        } catch (...) {
            if (dpv) zu_free(dpv, "dpv");
            throw;
        }
        if (dpv) zu_free(dpv, "dpv");
    }

    std::set<struct directory *> removed;
    std::vector<struct directory *> order;
    // The keys are copied because the loop below erases from combs. They are ordered by address,
    // so the folding order can differ between runs.
    for (const auto &entry : combs) order.push_back(entry.first);
    for (struct directory *xdp : order) {
        auto xit = combs.find(xdp);
        if (xit == combs.end() || keep.count(xdp)) continue;
        const CombInfo &x = xit->second;
        if (x.members.empty()) continue;
        bool all_union = true;
        for (const Member &m : x.members)
            if (m.op != OP_UNION) all_union = false;
        if (!all_union) continue;
        std::vector<struct directory *> parents;
        bool ok = true;
        for (auto &[pdp, p] : combs) {
            if (!uses(p, xdp)) continue;
            // A combination that uses itself cannot be folded away, and one unwilling parent is
            // enough to keep X.
            if (pdp == xdp || !compatible(x, p, combs, ignored)) ok = false;
            parents.push_back(pdp);
        }
        // A combination nobody uses stays: folding it would lose its geometry.
        if (!ok || parents.empty()) continue;
        // Chains work in either order. With A using B and B using C, C may fold into B first and
        // travel on to A, or B goes first and A then uses C directly. The parents are already in
        // the map, so x stays valid until the erase below.
        for (struct directory *pdp : parents) fold(xdp, x, &combs[pdp], ignored);
        if (!removed.insert(xdp).second) fail("already removed");
        combs.erase(xit);
    }

    for (struct directory *dp : removed) delete_object(dbip, dp, "failed to delete object");
    db_update_nref(dbip);

    for (const auto &[dp, info] : combs) {
        if (removed.count(dp)) fail("deleted but not removed");
        rewrite(dbip, dp, info);
    }
}

}  // namespace

// Returns 0 or -1 and lets no exception out to C callers. Changes already written when a failure
// occurs are not undone. The names in attr_names are left out of the attribute comparison and the
// merge, and entries in preserve are not folded away.
extern "C" int rt_reduce_db(struct db_i *dbip, size_t attr_count, const char **attr_names,
                            const struct zu_ptbl *preserve) {
    if (!dbip) {
        zu_log("rt_reduce_db(): no database\n");
        return -1;
    }
    RT_CK_DBI(dbip);
    // Failures are logged and reported to the caller rather than ending the process.
    try {
        reduce(dbip, attr_count, attr_names, preserve);
    } catch (const ReduceFailure &f) {
        zu_log("%s\n", f.msg);
        return -1;
    } catch (...) {
        zu_log("rt_reduce_db(): out of memory\n");
        return -1;
    }
    return 0;
}

namespace {

// Shortest and longest side over every face (0 and 0 for a mesh without sides).
void edge_length_range(const struct rt_bot_internal *bot, double *shortest, double *longest) {
    double lo_sq = INFINITY, hi_sq = 0.0;
    for (size_t f = 0; f < bot->num_faces; f++) {
        const int *fv = &bot->faces[3 * f];
        for (int s = 0; s < 3; s++) {
            int a = fv[s], b = fv[(s + 1) % 3];
            // Sides with an index outside the vertex array are left out of the range.
            if (a < 0 || b < 0 || (size_t)a >= bot->num_vertices || (size_t)b >= bot->num_vertices)
                continue;
            vect_t d;
            VSUB2(d, &bot->vertices[3 * a], &bot->vertices[3 * b]);
            double len_sq = MAGSQ(d);
            if (len_sq < lo_sq) lo_sq = len_sq;
            if (len_sq > hi_sq) hi_sq = len_sq;
        }
    }
    if (lo_sq == INFINITY) lo_sq = 0.0;
    *shortest = sqrt(lo_sq);
    *longest = sqrt(hi_sq);
}

}  // namespace

// Accepts triangle meshes only, and returns -1 with op untouched for other objects or a bad level.
// The level test is a negated range check, so a NaN is refused as well.
extern "C" int rt_reduce_obj(struct rt_db_internal *op, const struct rt_db_internal *ip,
                             fastf_t reduction_level, unsigned flags) {
    RT_CK_DB_INTERNAL(ip);
    // A level outside 0..1 is logged and refused rather than ending the process.
    if (!(reduction_level >= 0.0 && reduction_level <= 1.0)) {
        zu_log("rt_reduce_obj(): invalid reduction_level\n");
        return -1;
    }
    if (ip->idb_major_type != 1 || ip->idb_minor_type != ID_BOT || !ip->idb_ptr) {
        zu_log("rt_reduce_obj(): no reduction function for the given object\n");
        return -1;
    }
    const auto *in = static_cast<const struct rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(in);

    double shortest, longest;
    edge_length_range(in, &shortest, &longest);
    // Merging a single mesh yields a separate one, so the fusing and decimating below do not alter
    // the input.
    struct rt_bot_internal *bot = rt_bot_merge(1, &in);

    const bool keep_detail = (flags & 1u) != 0;
    // With sides from 2 to 10 and a level of 0.5 this is 6, which makes dist 3 and the angle 11.25
    // degrees. Bit 0 of flags drops dist and angle to their minimums but leaves this length as it
    // is.
    const double feature_len = shortest + reduction_level * (longest - shortest);
    double dist = keep_detail ? 0.0 : reduction_level * feature_len;
    if (dist < 1e-8) dist = 1e-8;
    double angle = keep_detail ? 0.0 : reduction_level * 22.5;
    // About 0.057 degrees, the smallest angle used even at level 0.
    const double min_angle = 90.0 - acos(0.001) * 180.0 / M_PI;
    if (angle < min_angle) angle = min_angle;

    struct zn_tol tol = ZN_TOL_INIT_ZERO;
    tol.dist = dist;
    tol.dist_sq = dist * dist;
    tol.perp = tol.para = cos(angle * M_PI / 180.0);

    // The order matters: faces can be matched as duplicates once equal vertices share an index,
    // and condensing then drops the vertices no face uses before decimation starts.
    rt_bot_vertex_fuse(bot, &tol);
    rt_bot_face_fuse(bot);
    rt_bot_condense(bot);
    rt_bot_decimate(bot, dist, angle, feature_len > 1e-8 ? feature_len : 1e-8);

    // When the result replaces the input, the old mesh is freed only now, after its last use.
    // Otherwise op is initialised afresh, so whatever it pointed to before is not released.
    if (op == ip) {
        rt_bot_ifree(op);
    } else {
        RT_DB_INTERNAL_INIT(op);
    }
    op->idb_major_type = 1;
    op->idb_minor_type = ID_BOT;
    op->idb_functab = &OBJ[ID_BOT];
    op->idb_ptr = bot;
    return 0;
}
