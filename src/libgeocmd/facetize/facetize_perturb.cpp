// The coplanarity-avoidance plan: a slightly altered copy (variant) of every primitive instance
// under the inputs, written into the working copy, so that faces of different operands that lie
// in one plane no longer coincide. Base operands move by about 0.0005 mm, subtracted operands by
// about 0.05 mm (or 1% of a small primitive's diagonal), varied per instance by a hash.

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/comb.h>
#include <tracer/tree.h>
#include <zn/vmath.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "facetize_pipeline.h"

namespace {

// One instance of a primitive, not one primitive: a primitive reached by two paths gives two
// records. An empty variant means that no name was assigned, and the later passes skip the record.
struct plan_leaf {
    std::string name;
    std::string path;
    bool is_sub = false;
    int minor_type = 0;
    std::string variant;
};

// The stack holds the names from the input down to the current object, and a leaf's path is built
// from it.
struct plan_collector {
    struct db_i *dbip = nullptr;
    std::vector<std::string> stack;
    std::vector<plan_leaf> leaves;
};

void plan_collect(plan_collector &c, struct directory *dp, bool is_sub);

// The subtracted role is inherited and never switched back: in a - (b - c), a is a base operand
// while b and c both count as subtracted.
void plan_walk_tree(plan_collector &c, const union tree *tp, bool is_sub) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
            plan_walk_tree(c, tp->tr_b.tb_left, is_sub);
            plan_walk_tree(c, tp->tr_b.tb_right, is_sub);
            break;
        case OP_SUBTRACT:
            plan_walk_tree(c, tp->tr_b.tb_left, is_sub);
            plan_walk_tree(c, tp->tr_b.tb_right, true);
            break;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            plan_walk_tree(c, tp->tr_b.tb_left, is_sub);
            break;
        case OP_DB_LEAF:
            // A name that is not in the database adds no leaf.
            if (struct directory *dp = db_lookup(c.dbip, tp->tr_l.tl_name, 0))
                plan_collect(c, dp, is_sub);
            break;
        default:
            break;
    }
}

void plan_collect(plan_collector &c, struct directory *dp, bool is_sub) {
    // A combination that holds itself would never end the walk
    if (c.stack.size() > 4096) return;
    // Each push is matched by the pop at the end, as nothing returns in between; a leaf path
    // therefore names just its own ancestors, such as /all.g/r1/box.s.
    c.stack.push_back(dp->d_namep);
    if (dp->d_flags & RT_DIR_COMB) {
        struct rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        if (rt_db_get_internal(&in, dp, c.dbip, nullptr) >= 0) {
            auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
            if (comb && comb->tree) plan_walk_tree(c, comb->tree, is_sub);
            // The tree belongs to this internal record, so it is freed only after the walk below
            // it has ended.
            rt_db_free_internal(&in);
        }
    } else if (dp->d_flags & RT_DIR_SOLID) {
        plan_leaf leaf;
        leaf.name = dp->d_namep;
        for (const std::string &n : c.stack) leaf.path += "/" + n;
        leaf.is_sub = is_sub;
        leaf.minor_type = dp->d_minor_type;
        c.leaves.push_back(std::move(leaf));
    }
    c.stack.pop_back();
}

// The range is tested before the type is used as an index into OBJ; a type without an ft_perturb
// function cannot have variants.
bool can_perturb(int minor_type) {
    return minor_type >= 0 && minor_type <= ID_MAXIMUM && OBJ[minor_type].ft_perturb;
}

// The first subtracted box.s becomes box.s__adj_sub_0.
std::string variant_name(const std::string &prim, bool is_sub, int idx) {
    const char *infix = is_sub ? "__adj_sub_" : "__adj_";
    std::string cand = prim + infix + std::to_string(idx);
    if (cand.size() <= 64) return cand;
    char hex[16];
    // A candidate over 64 characters is cut to 40 characters of the primitive name, the infix and
    // 8 hex digits, 58 at most. The hash covers the whole candidate, so the index and the cut-off
    // tail still influence the name.
    snprintf(hex, sizeof(hex), "%08llx",
             static_cast<unsigned long long>(zu_data_hash(cand.data(), cand.size()) &
                                             0xffffffffULL));
    return prim.substr(0, 40) + infix + hex;
}

// The environment can replace the default. Only a leading positive number counts: 0.1mm gives 0.1,
// while 0, a negative value or plain text gives 0.05.
double sub_floor() {
    const char *v = getenv("RT_PRIM_MIN_ABS_TOL");
    if (!v) return 0.05;
    char *end = nullptr;
    const double f = strtod(v, &end);
    if (end != v && f > 0) return f;
    return 0.05;
}

}  // namespace

void perturb_plan_free(struct perturb_plan *plan) {
    delete plan;
}

// Works in passes: collect the instances, name them, map paths to names, then create the objects
// and take back the mappings of those that fail. Sources are read from s->dbip, variants go to the
// working copy.
struct perturb_plan *perturb_plan_build(struct _ged_facetize_state *s, int argc,
                                        struct directory **dpa) {
    if (!s || !s->dbip) return nullptr;
    plan_collector c;
    c.dbip = s->dbip;
    for (int i = 0; i < argc && dpa; i++)
        if (dpa[i]) plan_collect(c, dpa[i], false);

    auto *plan = new perturb_plan;
    // Without leaves the plan is empty but not null, and the working copy is never opened.
    if (c.leaves.empty()) return plan;

    struct db_i *wdbip = db_open(zu_vls_cstr(s->wfile), "rw");
    if (!wdbip) {
        delete plan;
        return nullptr;
    }
    if (db_dirbuild(wdbip) < 0) {
        db_close(wdbip);
        delete plan;
        return nullptr;
    }
    db_update_nref(wdbip);

    // Starts with every name in the working copy and gains each one chosen below, so no variant
    // takes the name of an existing object or of another variant.
    std::set<std::string> names;
    for (int i = 0; i < RT_DBNHASH; i++)
        for (struct directory *dp = db_dirptr(wdbip, i); dp; dp = dp->d_next)
            names.insert(dp->d_namep);

    // Naming
    std::map<std::string, int> counter[2];
    for (plan_leaf &leaf : c.leaves) {
        struct directory *dp = db_lookup(s->dbip, leaf.name.c_str(), 0);
        if (!dp || !can_perturb(dp->d_minor_type)) {
            plan->failed++;
            continue;
        }
        // Counted apart for each role and primitive, so the third subtracted box.s starts at index
        // 2.
        int i = counter[leaf.is_sub][leaf.name]++;
        std::string cand = variant_name(leaf.name, leaf.is_sub, i);
        // The counter does not follow these extra steps. If box.s__adj_1 is taken, the second base
        // instance gets 2; the third starts at 2, finds it used and gets 3.
        while (names.count(cand) && i < INT_MAX) {
            i++;
            cand = variant_name(leaf.name, leaf.is_sub, i);
        }
        if (i == INT_MAX) {
            plan->failed++;
            continue;
        }
        names.insert(cand);
        leaf.variant = cand;
    }

    // Mapping
    for (const plan_leaf &leaf : c.leaves) {
        if (leaf.variant.empty()) continue;
        // The role is part of the key because one path can occur in both: box.s - box.s in r gives
        // /r/box.s#base and /r/box.s#sub.
        plan->variant_of[leaf.path + (leaf.is_sub ? "#sub" : "#base")] = leaf.variant;
        plan->mapped++;
        if (leaf.is_sub) plan->mapped_sub++;
    }

    // Creation
    std::map<std::string, int> made[2];
    for (const plan_leaf &leaf : c.leaves) {
        if (leaf.variant.empty()) continue;
        if (db_lookup(wdbip, leaf.variant.c_str(), 0)) continue;
        // Counts the instances processed in this pass. It feeds the hash and can differ from the
        // index in the variant's name when that one had to step past a taken name.
        const int idx = made[leaf.is_sub][leaf.name]++;
        bool ok = false;
        double factor = 0;
        struct directory *dp = db_lookup(s->dbip, leaf.name.c_str(), 0);
        struct rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        if (dp && rt_db_get_internal(&in, dp, s->dbip, nullptr) >= 0) {
            if (in.idb_functab && in.idb_functab->ft_perturb) {
                point_t mn, mx;
                // A negative diagonal means the bounds are unknown; a subtracted operand then gets
                // the fixed magnitude below.
                double diag = -1;
                if (rt_bound_internal(s->dbip, dp, mn, mx) == 0) {
                    vect_t d;
                    VSUB2(d, mx, mn);
                    diag = MAGNITUDE(d);
                }
                // Hashing name, role and index makes the factor vary between instances yet come
                // out the same for the same input.
                struct zu_data_hash_state *h = zu_data_hash_create();
                zu_data_hash_update(h, leaf.name.data(), leaf.name.size());
                const char role = leaf.is_sub ? 's' : 'b';
                zu_data_hash_update(h, &role, 1);
                zu_data_hash_update(h, &idx, sizeof(idx));
                const uint64_t hv = zu_data_hash_val(h);
                zu_data_hash_destroy(h);

                double mag = 0.0005;
                if (leaf.is_sub) {
                    // A subtracted primitive with a diagonal of 0.5 gets 0.005; one of 0.02 would
                    // get 0.0002 and is raised to 0.0005. From a diagonal of 1 upwards sub_floor
                    // decides.
                    mag = (diag > 1e-77 && diag < 1) ? diag * 0.01 : sub_floor();
                    if (mag < 0.0005) mag = 0.0005;
                }
                // Scales by 1.0 to 1.9 in steps of 0.1: a magnitude of 0.05 with a hash ending in
                // 3 gives 0.065.
                factor = mag * (1.0 + static_cast<double>(hv % 10) / 10.0);
                if (s->verbosity >= 2)
                    zu_log("[PLAN_PERTURB] src=%s  role=%s  idx=%d  bbox_diag=%.4f  factor=%.6f "
                           "mm  variant=%s\n",
                           leaf.name.c_str(), leaf.is_sub ? "SUB" : "BASE", idx, diag, factor,
                           leaf.variant.c_str());
                struct rt_db_internal *out = nullptr;
                const int pret = in.idb_functab->ft_perturb(&out, &in, 0, factor);
                rt_db_free_internal(&in);
                if (pret == 0 && out) {
                    int minor = out->idb_minor_type;
                    struct directory *ndp = db_diradd(wdbip, leaf.variant.c_str(),
                                                      RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
                    // The contents are freed here only if no directory entry was made and the
                    // write was not reached; the struct itself is freed either way.
                    if (ndp && rt_db_put_internal(ndp, wdbip, out, nullptr) >= 0) ok = true;
                    else if (!ndp) rt_db_free_internal(out);
                    zu_free(out, "rt_db_internal");
                } else if (out) {
                    rt_db_free_internal(out);
                    zu_free(out, "rt_db_internal");
                }
            } else {
                rt_db_free_internal(&in);
            }
        }
        if (ok) {
            plan->created.push_back(leaf.variant);
            plan->source_of[leaf.variant] = {leaf.name, factor};
            continue;
        }
        // The mapping was entered before creation, so it is withdrawn here under the same key;
        // otherwise the path would lead to a variant that was not written.
        const std::string key = leaf.path + (leaf.is_sub ? "#sub" : "#base");
        // The counts drop only if an entry was really erased.
        if (plan->variant_of.erase(key)) {
            plan->mapped--;
            if (leaf.is_sub) plan->mapped_sub--;
        }
        plan->failed++;
    }
    db_close(wdbip);
    return plan;
}
