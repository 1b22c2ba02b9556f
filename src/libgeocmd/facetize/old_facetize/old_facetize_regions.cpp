// facetize_old -r: copies of the input hierarchies in which every region holds a mesh of itself,
// converted region by region and method by method, with each attempt recorded in attributes so
// that an interrupted run can be resumed (--resume).

#include <geocmd/obj_util.h>
#include <geocmd/util.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/name.h>
#include <zu/ptbl.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "old_facetize_private.h"

namespace {

// The returned keys serve the resume test and the log lines. They must stay equal to the literals
// that old_facetize_mark_attempt writes, or a resumed run would not recognise attempts recorded
// earlier.
const char *method_attr(int method) {
    switch (method) {
        case FACETIZE_METHOD_NMG:
            return "facetize:NMG";
        case FACETIZE_METHOD_SPSR:
            return "facetize:SPSR";
        case FACETIZE_METHOD_CONTINUATION:
            return "facetize:CM";
        case FACETIZE_METHOD_MANIFOLD:
            return "facetize:MANIFOLD";
        default:
            return "";
    }
}

// Runs "attr set obj key value"; 0 on success.
int set_attr(struct ged *gedp, const char *obj, const char *key, const char *value) {
    // attr writes into the result: keep what the run has written there so far.
    struct zu_vls keep = ZU_VLS_EMPTY;
    zu_vls_vlscat(&keep, gedp->ged_result);
    const char *av[6] = {"attr", "set", obj, key, value, nullptr};
    int ret = vud_odov(gedp, 5, av);
    // Whatever attr wrote is dropped together with the old text, and then only the saved text is
    // put back, so messages of earlier steps survive any number of attribute calls.
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_vlscat(gedp->ged_result, &keep);
    zu_vls_free(&keep);
    return ret;
}

// Picks the next method and drops the bits that go with it; 0 when none is left.
int next_method(struct _old_ged_facetize_opts *o) {
    // The order is fixed: mesh boolean, NMG, continuation, Poisson. Starting from 0xF, successive
    // calls return 0x8, 0x1, 0x4 and 0x2 and leave 0x7, 0x6, 0x2 and 0. Each choice also clears
    // the methods ranked before it, so a run never goes back to one of them.
    if (o->methods & FACETIZE_METHOD_MANIFOLD) {
        o->methods &= ~FACETIZE_METHOD_MANIFOLD;
        return FACETIZE_METHOD_MANIFOLD;
    }
    if (o->methods & FACETIZE_METHOD_NMG) {
        o->methods &= ~(FACETIZE_METHOD_NMG | FACETIZE_METHOD_MANIFOLD);
        return FACETIZE_METHOD_NMG;
    }
    if (o->methods & FACETIZE_METHOD_CONTINUATION) {
        o->methods &=
            ~(FACETIZE_METHOD_NMG | FACETIZE_METHOD_CONTINUATION | FACETIZE_METHOD_MANIFOLD);
        return FACETIZE_METHOD_CONTINUATION;
    }
    if (o->methods & FACETIZE_METHOD_SPSR) {
        o->methods &= ~(FACETIZE_METHOD_NMG | FACETIZE_METHOD_SPSR | FACETIZE_METHOD_CONTINUATION |
                        FACETIZE_METHOD_MANIFOLD);
        return FACETIZE_METHOD_SPSR;
    }
    return 0;
}

// One entry of the method passes: the region to convert, its copy and its mesh.
struct PassEntry {
    // The names are held as strings of their own, independent of the maps or attribute sets they
    // were read from. copy is empty for a primitive that lies outside every region, as it gets a
    // mesh but no copied combination.
    std::string region, copy, mesh;
};

// The method passes over the entries; the entries that failed every method go to failed.
// Returns 1 when the passes ended on short memory, else 0.
int method_passes(struct ged *gedp, struct _old_ged_facetize_opts *o,
                  const std::vector<PassEntry> &entries, std::vector<PassEntry> *failed,
                  bool resume) {
    struct db_i *dbip = gedp->dbip;
    std::vector<PassEntry> work = entries;
    int ret = 0;
    failed->clear();
    // Each pass offers one method to the entries that the previous pass left over. The loop uses
    // up o->methods, so a caller that needs the requested set later must save it first.
    while (o->methods && !work.empty()) {
        int method = next_method(o);
        if (!method) {
            // Bits outside the four known methods end up here. next_method would leave them set on
            // each call, so without this return the loop would never end.
            zu_log("Error: methods isn't empty (%d), but no method selected??\n", o->methods);
            *failed = work;
            return 0;
        }
        std::vector<PassEntry> fails;
        const int n = int(work.size());
        for (int k = 0; k < n; k++) {
            const PassEntry &e = work[k];
            // An existing object under the mesh name counts as success: the entry is not added to
            // fails and drops out of later passes. This is how a resumed run passes over regions
            // finished before the interruption.
            if (db_lookup(dbip, e.mesh.c_str(), 0)) continue;  // converted already
            if (resume && !o->retry) {
                struct directory *cdp = db_lookup(dbip, e.copy.c_str(), 0);
                struct zu_attribute_value_set avs;
                zu_avs_init_empty(&avs);
                // The mark is set before a conversion starts, so it also tells of an attempt that
                // was cut short. Such an entry goes straight to the next method unless the retry
                // option asks for another try.
                bool tried = cdp && db5_get_attributes(dbip, &avs, cdp) == 0 &&
                             zu_avs_get(&avs, method_attr(method));
                zu_avs_free(&avs);
                if (tried) {
                    fails.push_back(e);
                    continue;
                }
            }
            struct old_facetize_method_info info = {};
            // Marking comes before the conversion on purpose: if the process dies inside the
            // method, the attribute is already in the database and a resume can move past it.
            old_facetize_mark_attempt(gedp, o, e.copy.c_str(), method, &info);
            struct directory *rdp = db_lookup(dbip, e.region.c_str(), 0);
            struct directory *start[1] = {rdp};
            // The missing-object test comes first, so the solidity check never gets a null entry.
            // Poisson reconstruction is let through even when the tree is not solid; the other
            // methods give the entry up for this pass.
            if (!rdp ||
                (!old_facetize_trees_solid(gedp, 1, start, o) && method != FACETIZE_METHOD_SPSR)) {
                if (!o->quiet)
                    zu_log(
                        "%s: non-solid objects in specified tree(s) - cannot apply facetization "
                        "method %s\n",
                        e.region.c_str(), method_attr(method));
                fails.push_back(e);
                continue;
            }
            if (old_facetize_convert_region(gedp, e.region.c_str(), e.mesh.c_str(), o, k + 1, n,
                                            method, &info)) {
                fails.push_back(e);
                size_t avail = 0;
                // Memory is looked at only after a failed conversion. A failed query or a reading
                // of 0 counts as unknown and does not stop the run; 149999999 stops it, 150000000
                // does not.
                if (zu_mem(ZU_MEM_AVAIL, &avail) == 0 && avail > 0 && avail < 150000000) {
                    zu_log("Too little available memory to continue, aborting\n");
                    *failed = work;
                    return 1;
                }
            }
            // Attributes filled by the attempt's result record.
            if (method == FACETIZE_METHOD_CONTINUATION || info.failure_mode == 2)
                old_facetize_mark_attempt(gedp, o, e.copy.c_str(), -method, &info);
        }
        *failed = fails;
        work = fails;
    }
    // This matters when no method was requested at all: the loop body never ran, failed is still
    // empty, and every entry must be reported as not converted. After a normal last pass both
    // lists are equal already.
    if (!o->methods) *failed = work;
    return ret;
}

// The summary lines of a run.
void summary(struct ged *gedp, int total, const std::vector<std::string> &failed) {
    // With 10 entries and 3 failures the line reads 7 of 10. Successes are never counted directly,
    // so failed must hold each unconverted region just once.
    zu_vls_printf(gedp->ged_result, "Objects successfully converted: %d of %d\n",
                  total - int(failed.size()), total);
    if (!failed.empty()) {
        zu_vls_printf(gedp->ged_result, "WARNING: %d objects failed:\n", int(failed.size()));
        for (const std::string &f : failed) zu_vls_printf(gedp->ged_result, "\t%s\n", f.c_str());
    }
}

// "%s_FAILED-0" of the top name, numbered until free, holding the names.
int failed_comb(struct ged *gedp, struct _old_ged_facetize_opts *o,
                const std::vector<std::string> &names) {
    struct zu_vls fname = ZU_VLS_EMPTY;
    zu_vls_sprintf(&fname, "%s_FAILED-0", zu_vls_cstr(&o->top_name));
    // The name starts at -0 and is raised until no object bears it, so the list of an earlier run
    // on the same top name is kept.
    zu_vls_incr(&fname, nullptr, nullptr, old_facetize_name_free, gedp->dbip);
    std::vector<const char *> av;
    for (const std::string &s : names) av.push_back(s.c_str());
    av.push_back(nullptr);
    int ret = _ged_combadd2(gedp, zu_vls_cstr(&fname), int(names.size()), av.data(), 0, DB_OP_UNION,
                            0, 0, nullptr, 0);
    zu_vls_free(&fname);
    return ret;
}

// The copy or mesh name of an object from the maps, or null.
const char *mapped(struct _old_ged_facetize_opts *o, const char *name) {
    // The order of the two lookups matters. A region has both a copy name and a mesh name, and
    // assemblies must refer to the copy, which carries the region's properties; a bare primitive
    // is only in the second map and yields its mesh.
    const char *n = zu_avs_get(&o->comb_map, name);
    return n ? n : zu_avs_get(&o->solid_map, name);
}

}  // namespace

// The chosen name only has to be free in the database at this moment; nothing is created under it
// here. A null or empty name is ignored and gets no entry.
void old_facetize_map_name(struct ged *gedp, struct _old_ged_facetize_opts *o, const char *name,
                           int kind) {
    if (!name || !*name) return;
    struct zu_vls cand = ZU_VLS_EMPTY;
    // A mesh takes the suffix of the options. A copy takes _orig when working in place, because
    // the later swap leaves the original under that name; otherwise the candidate is the name
    // itself.
    if (kind == 1)
        zu_vls_sprintf(&cand, "%s%s", name, zu_vls_cstr(&o->suffix));
    else
        zu_vls_sprintf(&cand, "%s%s", name, o->in_place ? "_orig" : "");
    // For a copy outside in-place mode the candidate is the original's own name and therefore
    // taken: wing becomes wing-0 and is numbered on from there until free.
    if (db_lookup(gedp->dbip, zu_vls_cstr(&cand), 0)) {
        zu_vls_printf(&cand, "-0");
        zu_vls_incr(&cand, nullptr, nullptr, old_facetize_name_free, gedp->dbip);
    }
    zu_avs_add(kind == 1 ? &o->solid_map : &o->comb_map, name, zu_vls_cstr(&cand));
    zu_vls_free(&cand);
}

// Writes a combination without members that has the properties and attributes of cname, under the
// name mapped for it. The members are added afterwards, by old_facetize_copy_tree for an assembly
// or as a single mesh for a region. Returns 1 when the source is absent or no combination, has no
// mapped name, or cannot be read or written.
int old_facetize_copy_comb(struct ged *gedp, const char *cname, struct _old_ged_facetize_opts *o) {
    struct db_i *dbip = gedp->dbip;
    struct directory *dp = db_lookup(dbip, cname, 0);
    const char *copy = zu_avs_get(&o->comb_map, cname);
    // The flag test is also what makes the cast of the internal form to a combination valid
    // further down.
    if (!dp || !(dp->d_flags & RT_DIR_COMB) || !copy) return 1;
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(dbip, &avs, dp)) {
        zu_avs_free(&avs);
        return 1;
    }
    struct rt_db_internal in;
    if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) {
        zu_avs_free(&avs);
        return 1;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
    auto *nc = static_cast<struct rt_comb_internal *>(
        zu_calloc(1, sizeof(struct rt_comb_internal), "rt_comb_internal"));
    rt_comb_internal_init(nc);
    // The tree stays null instead of pointing at the source's tree, as each of the two internal
    // forms is freed separately.
    nc->tree = nullptr;
    nc->region_flag = comb->region_flag;
    zu_vls_vlscat(&nc->shader, &comb->shader);
    std::memcpy(nc->rgb, comb->rgb, 3);
    nc->rgb_set = comb->rgb_set;
    nc->region_id = comb->region_id;
    nc->aircode = comb->aircode;
    nc->DUVOmater = comb->DUVOmater;
    nc->los = comb->los;
    nc->inherit = comb->inherit;

    struct rt_db_internal ni;
    RT_DB_INTERNAL_INIT(&ni);
    ni.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ni.idb_minor_type = ID_COMBINATION;
    ni.idb_functab = &OBJ[ID_COMBINATION];
    ni.idb_ptr = nc;
    unsigned char type = ID_COMBINATION;
    int ret = 0;
    // The directory entry gets a placeholder address until the object is written. Passing the
    // source's flags on keeps the copy marked as a combination and, where it applies, as a region.
    struct directory *ndp = db_diradd(dbip, copy, RT_DIR_PHONY_ADDR, 0, dp->d_flags, &type);
    if (!ndp) {
        zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", copy);
        // The write that would have taken the new form was never reached, so it is freed here.
        rt_db_free_internal(&ni);
        ret = 1;
    } else if (rt_db_put_internal(ndp, dbip, &ni, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        ret = 1;
    } else {
        // The attributes are added only after the object has been written, since they are stored
        // with it.
        db5_update_attributes(ndp, &avs, dbip);
    }
    rt_db_free_internal(&in);
    zu_avs_free(&avs);
    return ret;
}

// Fills the copy made by old_facetize_copy_comb with the source's members under their new names.
// Every child must have been mapped before; one without a name stops the work before any member is
// added. A source without members gives 1 too.
int old_facetize_copy_tree(struct ged *gedp, struct directory *dp,
                           struct _old_ged_facetize_opts *o) {
    struct db_i *dbip = gedp->dbip;
    const char *copy = zu_avs_get(&o->comb_map, dp->d_namep);
    struct rt_db_internal in;
    if (!copy || rt_db_get_internal(&in, dp, dbip, nullptr) < 0) return 1;
    auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
    struct directory **children = nullptr;
    int *ops = nullptr;
    matp_t *mats = nullptr;
    int n = db_comb_children(dbip, comb, &children, &ops, &mats);
    int ret = 0;
    std::vector<const char *> names;
    bool plain = true;
    if (n <= 0) {
        ret = 1;
        goto done;
    }
    for (int i = 0; i < n; i++) {
        // The names are borrowed from the maps, so neither map may change until the members have
        // been added.
        const char *nn = mapped(o, children[i]->d_namep);
        if (!nn) {
            zu_log("Error - object %s has no name mapping??\n", children[i]->d_namep);
            ret = 1;
            goto done;
        }
        names.push_back(nn);
        // The first member carries the operator of the node above it: it is the base.
        if (i == 0) ops[i] = OP_UNION;
        // One operator other than union, or one real matrix, is enough to leave the quick way,
        // because a single call for all members can carry neither per-member operators nor
        // matrices.
        if (ops[i] != OP_UNION || (mats[i] && !zn_mat_is_identity(mats[i]))) plain = false;
    }
    if (plain) {
        names.push_back(nullptr);
        ret = _ged_combadd2(gedp, copy, n, names.data(), 0, DB_OP_UNION, 0, 0, nullptr, 0);
    } else {
        // Members are added one at a time in their original order, since a subtraction or
        // intersection acts on what stands before it. For a, b and a subtracted c this makes three
        // calls: union, union, subtract. The first failure ends the loop.
        for (int i = 0; i < n && !ret; i++) {
            const char *one[2] = {names[i], nullptr};
            int rel = ops[i] == OP_INTERSECT  ? DB_OP_INTERSECT
                      : ops[i] == OP_SUBTRACT ? DB_OP_SUBTRACT
                                              : DB_OP_UNION;
            ret = _ged_combadd2(gedp, copy, 1, one, 0, rel, 0, 0, mats[i], 0);
        }
    }
done:
    // The error exits also come here, so mats may still be null; the matrices are freed before the
    // array that holds them.
    if (mats) {
        for (int i = 0; i < n; i++) zu_free(mats[i], "child matrix");
        zu_free(mats, "child matrices");
    }
    zu_free(ops, "child ops");
    zu_free(children, "children");
    rt_db_free_internal(&in);
    return ret ? 1 : 0;
}

void old_facetize_mark_attempt(struct ged *gedp, struct _old_ged_facetize_opts *o,
                               const char *cname, int method,
                               const struct old_facetize_method_info *info) {
    // A negative method records what the finished attempt's result record holds.
    std::vector<std::pair<std::string, std::string>> attrs;
    char buf[64];
    // The buffer is shared, but each call returns a string of its own. The %g form keeps six
    // significant digits: 0.0005 is stored as 0.0005, and 1.23456789 as 1.23457.
    auto g = [&](double v) {
        snprintf(buf, sizeof(buf), "%g", v);
        return std::string(buf);
    };
    switch (method) {
        case FACETIZE_METHOD_NMG:
            attrs.push_back({"facetize:NMG", "1"});
            // Without a tolerance record only the attempt mark is written.
            if (o->ttol) {
                attrs.push_back({"facetize:nmg_abs", g(o->ttol->abs)});
                attrs.push_back({"facetize:nmg_rel", g(o->ttol->rel)});
                attrs.push_back({"facetize:nmg_norm", g(o->ttol->norm)});
            }
            break;
        case FACETIZE_METHOD_SPSR:
            attrs.push_back({"facetize:SPSR", "1"});
            snprintf(buf, sizeof(buf), "%d", o->spsr_opts.depth);
            attrs.push_back({"facetize:spsr_depth", buf});
            attrs.push_back({"facetize:spsr_weight", g(o->spsr_opts.point_weight)});
            attrs.push_back({"facetize:spsr_samples_per_node", g(o->spsr_opts.samples_per_node)});
            break;
        case FACETIZE_METHOD_CONTINUATION:
            attrs.push_back({"facetize:CM", "1"});
            break;
        // Continuation is 0x4, so this case is -4. The values are known only once the method has
        // run, which is why they are not stored with the start mark.
        case -FACETIZE_METHOD_CONTINUATION:
            attrs.push_back(
                {"facetize:continuation_feature_size", g(info ? info->feature_size : 0)});
            attrs.push_back(
                {"facetize:continuation_average_thickness", g(info ? info->avg_thickness : 0)});
            break;
        default:
            break;
    }
    // Independent of the switch: a Poisson attempt passes -2, matches no case above, and still
    // gets this mark when its failure code is 2.
    if (method < 0 && info && info->failure_mode == 2) attrs.push_back({"facetize:EMPTY", "1"});
    for (auto &a : attrs)
        if (set_attr(gedp, cname, a.first.c_str(), a.second.c_str()) != GED_OK && o->verbosity)
            zu_log("Error adding attribute %s to comb %s", a.first.c_str(), cname);
}

// Collects the finished meshes by the method that made them, in one combination per method.
// Returns 1 for a null name or an unknown method.
int old_facetize_method_comb_add(struct ged *gedp, struct _old_ged_facetize_opts *o,
                                 const char *objname, int method) {
    if (!objname) return 1;
    struct zu_vls *comb = nullptr;
    const char *form = nullptr;
    switch (method) {
        case FACETIZE_METHOD_NMG:
            comb = &o->nmg_comb;
            form = "%s_NMGBOOL-0";
            break;
        case FACETIZE_METHOD_SPSR:
            comb = &o->spsr_comb;
            form = "%s_SPSR-0";
            break;
        case FACETIZE_METHOD_CONTINUATION:
            comb = &o->continuation_comb;
            form = "%s_CONTINUATION-0";
            break;
        case FACETIZE_METHOD_MANIFOLD:
            comb = &o->manifold_comb;
            form = "%s_MANIFOLD-0";
            break;
        default:
            return 1;
    }
    // The combination is named at its first mesh and the name is kept in the option record, so
    // later meshes of the run join the same one. For a top name car and NMG the numbering starts
    // from car_NMGBOOL-0. The top name must be set before this point.
    if (!zu_vls_strlen(comb)) {
        zu_vls_sprintf(comb, form, zu_vls_cstr(&o->top_name));
        zu_vls_incr(comb, nullptr, nullptr, old_facetize_name_free, gedp->dbip);
    }
    const char *av[2] = {objname, nullptr};
    return _ged_combadd2(gedp, zu_vls_cstr(comb), 1, av, 0, DB_OP_UNION, 0, 0, nullptr, 0);
}

// Runs exactly one method on one region and files the mesh under that method when it succeeds.
// ocnt and max_cnt serve the progress text only. Returns 1 for a missing region, an unknown method
// or a failed conversion; the sampling methods leave their reason in info.
int old_facetize_convert_region(struct ged *gedp, const char *objname, const char *newname,
                                struct _old_ged_facetize_opts *o, int ocnt, int max_cnt, int method,
                                struct old_facetize_method_info *info) {
    struct db_i *dbip = gedp->dbip;
    if (!db_lookup(dbip, objname, 0)) return 1;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    const struct zg_tess_tol *tt = &wdbp->wdb_ttol;
    const char *av[2] = {objname, nullptr};
    // Starts as failure, so a method number that matches no case is reported as a failed
    // conversion.
    int ret = 1;
    struct zu_vls msg = ZU_VLS_EMPTY;
    switch (method) {
        case FACETIZE_METHOD_NMG:
            // The two boolean methods run with log output captured. The flag says that the status
            // line has not reached the capture yet, so it is set before the method starts.
            o->status_pending = 1;
            zu_vls_sprintf(&o->status,
                           "NMG: tessellating %s (%d of %d) with tolerances a=%g, r=%g, n=%g\n",
                           objname, ocnt, max_cnt, tt->abs, tt->rel, tt->norm);
            if (!o->quiet) zu_log("%s", zu_vls_cstr(&o->status));
            ret = old_facetize_method_nmg(gedp, 1, av, newname, o);
            break;
        case FACETIZE_METHOD_SPSR:
            if (!o->quiet) zu_log("SPSR: tessellating %s (%d of %d)\n", objname, ocnt, max_cnt);
            if (o->verbosity)
                zu_log(
                    "SPSR: tessellating %s with depth %d, interpolation weight %g, and "
                    "samples-per-node %g\n",
                    objname, o->spsr_opts.depth, o->spsr_opts.point_weight,
                    o->spsr_opts.samples_per_node);
            ret = old_facetize_method_spsr(info, gedp, objname, newname, o);
            if (ret && !o->quiet) {
                old_facetize_failure_message(&msg, info->failure_mode, "SPSR", info);
                zu_log("%s", zu_vls_cstr(&msg));
            }
            break;
        case FACETIZE_METHOD_CONTINUATION:
            if (!o->quiet) zu_log("CM: tessellating %s (%d of %d)\n", objname, ocnt, max_cnt);
            ret = old_facetize_method_continuation(info, gedp, objname, newname, o);
            if (ret && !o->quiet) {
                old_facetize_failure_message(&msg, info->failure_mode, "CM", info);
                zu_log("%s", zu_vls_cstr(&msg));
            }
            break;
        case FACETIZE_METHOD_MANIFOLD:
            o->status_pending = 1;
            zu_vls_sprintf(
                &o->status,
                "MANIFOLD: tessellating %s (%d of %d) with tolerances a=%g, r=%g, n=%g\n", objname,
                ocnt, max_cnt, tt->abs, tt->rel, tt->norm);
            if (!o->quiet) zu_log("%s", zu_vls_cstr(&o->status));
            ret = old_facetize_method_manifold(gedp, 1, av, newname, o);
            break;
        default:
            break;
    }
    zu_vls_free(&msg);
    if (ret) return 1;
    // Filing the mesh is a convenience: a failure here is at most logged, and the region still
    // counts as converted.
    if (old_facetize_method_comb_add(gedp, o, newname, method) != GED_OK && o->verbosity > 1)
        zu_log("Error adding %s to methodology combination\n", newname);
    return 0;
}

// Names come first, then the copied assemblies and regions that refer to meshes not yet written,
// then the method passes that write those meshes. With this order an interrupted run leaves a
// hierarchy whose attributes tell old_facetize_resume what is still to be done.
int old_facetize_regions(struct ged *gedp, int argc, const char **argv,
                         struct _old_ged_facetize_opts *o) {
    struct db_i *dbip = gedp->dbip;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    const struct zg_tess_tol *tt = &wdbp->wdb_ttol;
    o->ttol = tt;
    // Saved because the method passes clear the bits of o->methods one after another, while the
    // capture step at the end needs the set as requested.
    const int requested = o->methods;
    std::vector<struct directory *> dpa(size_t(argc) + 1, nullptr);
    int nonexist = _ged_sort_existing_objs(dbip, argc, argv, dpa.data());
    if (old_facetize_check_names(gedp, argc, argv, o->in_place, nonexist)) return 1;

    // In place, all arguments are inputs and the first one lends its name to the failure and
    // method combinations. Otherwise the last argument names the new top object and is taken off
    // argc, so that argc covers inputs only from here on.
    if (o->in_place) {
        zu_vls_sprintf(&o->top_name, "%s", argv[0]);
    } else {
        zu_vls_sprintf(&o->top_name, "%s", argv[argc - 1]);
        argc--;
    }

    int ret = 0, total = 0;
    std::vector<std::string> failed_names;
    struct zu_ptbl assemblies, regions;
    zu_ptbl_init(&assemblies, 8, "assemblies");
    zu_ptbl_init(&regions, 8, "active regions");
    std::vector<PassEntry> entries, failed;

    // Inputs that are primitives are converted at once.
    for (int i = 0; i < argc; i++) {
        // The name check above has refused lists with unsuitable names, so an input has its
        // directory entry here. Combinations wait for the searches below.
        if (dpa[i]->d_flags & RT_DIR_COMB) continue;
        old_facetize_map_name(gedp, o, argv[i], 1);
        struct zu_vls line = ZU_VLS_EMPTY;
        zu_vls_sprintf(&line, "NMG: tessellating solid %s with tolerances a=%g, r=%g, n=%g\n",
                       argv[i], tt->abs, tt->rel, tt->norm);
        zu_vls_sprintf(&o->status, "%s", zu_vls_cstr(&line));
        if (!o->quiet) zu_log("%s", zu_vls_cstr(&line));
        zu_vls_free(&line);
        o->status_pending = 1;
        const char *one[2] = {argv[i], nullptr};
        // A failure ends the run at once, before any part of the hierarchy has been copied.
        if (old_facetize_method_nmg(gedp, 1, one, zu_avs_get(&o->solid_map, argv[i]), o)) {
            zu_ptbl_free(&assemblies);
            zu_ptbl_free(&regions);
            return 1;
        }
    }

    // Assemblies are the combinations above the regions. With unique objects the table holds
    // directory entries, each once, rather than paths, so an assembly used in several places is
    // copied only once.
    if (db_search(&assemblies, DB_SEARCH_UNIQUE_OBJECTS, "-type c ! -type r ! -below -type r", argc,
                  dpa.data(), dbip, nullptr, nullptr, nullptr) < 0) {
        if (o->verbosity) zu_log("Problem searching for parent combs - aborting.\n");
        ret = 1;
        goto end;
    }
    // The first half finds the topmost regions, the second the primitives outside any region. If
    // car holds door, a region made of s1, and also the bare primitive s2, then car is the
    // assembly, door and s2 are converted, and s1 is left out as part of door.
    if (db_search(&regions, DB_SEARCH_UNIQUE_OBJECTS,
                  "( -type r ! -below -type r ) -or ( ! -below -type r ! -type comb )", argc,
                  dpa.data(), dbip, nullptr, nullptr, nullptr) < 0) {
        if (o->verbosity) zu_log("Problem searching for active regions - aborting.\n");
        ret = 1;
        goto end;
    }
    // Nothing to convert is no error; the run still ends with its summary, then reading 0 of 0.
    if (!ptbl_len(&regions)) goto end;

    for (size_t i = 0; i < ptbl_len(&regions); i++) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&regions, i));
        old_facetize_map_name(gedp, o, dp->d_namep, 1);
        // A region needs two names, one for the mesh and one for the combination that will hold
        // it. A bare primitive needs only the first.
        if (dp->d_flags & RT_DIR_COMB) old_facetize_map_name(gedp, o, dp->d_namep, 2);
    }
    for (size_t i = 0; i < ptbl_len(&assemblies); i++)
        old_facetize_map_name(
            gedp, o, static_cast<struct directory *>(ZU_PTBL_GET(&assemblies, i))->d_namep, 2);

    if (!o->in_place) {
        std::vector<const char *> av;
        for (int i = 0; i < argc; i++) {
            const char *n = mapped(o, argv[i]);
            av.push_back(n ? n : argv[i]);
        }
        av.push_back(nullptr);
        if (!o->quiet)
            zu_log("Creating new top level assembly object %s...\n", zu_vls_cstr(&o->top_name));
        ret = _ged_combadd2(gedp, zu_vls_cstr(&o->top_name), argc, av.data(), 0, DB_OP_UNION, 0, 0,
                            nullptr, 0);
    }

    if (!o->quiet) zu_log("Initializing copies of assembly combinations...\n");
    // This has to follow the naming of regions and assemblies, because the members of each copy
    // are looked up in both maps.
    for (size_t i = 0; i < ptbl_len(&assemblies); i++) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&assemblies, i));
        const char *copy = zu_avs_get(&o->comb_map, dp->d_namep);
        if (old_facetize_copy_comb(gedp, dp->d_namep, o)) {
            if (o->verbosity) zu_log("Failed to creating comb %s for %s \n", copy, dp->d_namep);
            continue;
        }
        if (!o->quiet)
            zu_log("Duplicating assembly (%d of %zu) %s -> %s\n", int(i + 1), ptbl_len(&assemblies),
                   dp->d_namep, copy);
        if (old_facetize_copy_tree(gedp, dp, o) && !o->quiet)
            zu_log("Error: duplication of assembly %s failed!\n", dp->d_namep);
    }

    for (size_t i = 0; i < ptbl_len(&regions); i++) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&regions, i));
        std::string name = dp->d_namep;
        const char *mesh = zu_avs_get(&o->solid_map, name.c_str());
        const char *copy = zu_avs_get(&o->comb_map, name.c_str());
        // Bare primitives have no copy name and are passed over: the copied assemblies refer to
        // their meshes directly.
        if (!mesh || !copy) continue;
        std::string m = mesh, c = copy;
        if (!o->quiet)
            zu_log("Copying region (%d of %d) %s -> %s\n", int(i + 1), int(ptbl_len(&regions)),
                   name.c_str(), c.c_str());
        if (old_facetize_copy_comb(gedp, name.c_str(), o)) {
            if (o->verbosity)
                zu_log("Failed to creating comb %s for %s \n", c.c_str(), name.c_str());
            continue;
        }
        const char *one[2] = {m.c_str(), nullptr};
        // The mesh becomes the region copy's only member before it exists. The reference is filled
        // when a method pass later writes an object under this exact name.
        if (_ged_combadd2(gedp, c.c_str(), 1, one, 0, DB_OP_UNION, 0, 0, nullptr, 0) != GED_OK) {
            if (o->verbosity) zu_log("Error adding %s to comb %s", m.c_str(), c.c_str());
            continue;
        }
        // This attribute and the next are what a resumed run searches for and reads; a region copy
        // lacking either one is not picked up again.
        if (set_attr(gedp, c.c_str(), "facetize:original_region", name.c_str()) != GED_OK &&
            o->verbosity)
            zu_log("Error adding attribute facetize_original_region to comb %s", c.c_str());
        if (set_attr(gedp, c.c_str(), "facetize:target_name", m.c_str()) != GED_OK && o->verbosity)
            zu_log("Error adding attribute facetize_target_name to comb %s", c.c_str());
    }

    for (size_t i = 0; i < ptbl_len(&regions); i++) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&regions, i));
        const char *mesh = zu_avs_get(&o->solid_map, dp->d_namep);
        const char *copy = zu_avs_get(&o->comb_map, dp->d_namep);
        entries.push_back({dp->d_namep, copy ? copy : "", mesh ? mesh : ""});
    }
    total = int(entries.size());
    if (method_passes(gedp, o, entries, &failed, false)) ret = 1;
    if (!failed.empty()) {
        // The original region names are listed, so the failure combination shows the geometry
        // still to be converted.
        for (const PassEntry &e : failed) failed_names.push_back(e.region);
        ret = failed_comb(gedp, o, failed_names);
    }

    if (o->in_place) {
        if (o->verbosity)
            zu_log("Generation complete, swapping new geometry into original tree...\n");
        // Only names are exchanged. With door and its copy door_orig, door afterwards holds the
        // mesh and door_orig the old tree, so assemblies that refer to door get the mesh without
        // being edited. Failed regions keep their names and their geometry.
        for (const PassEntry &e : entries) {
            bool bad = false;
            for (const std::string &f : failed_names) bad = bad || f == e.region;
            if (bad || e.copy.empty()) continue;
            if (old_facetize_swap_names(gedp, e.region.c_str(), e.copy.c_str())) {
                ret = 1;
                // Stops at the first failed rename; swaps already made are kept.
                break;
            }
        }
    }

end:
    db_update_nref(dbip);
    // The capture is added before the summary, so the counts stand at the end of the result.
    old_facetize_append_capture(gedp, o, requested);
    summary(gedp, total, failed_names);
    // These tables hold plain directory pointers, not allocated paths, so freeing the table itself
    // is enough.
    zu_ptbl_free(&assemblies);
    zu_ptbl_free(&regions);
    return ret ? 1 : 0;
}

// Continues an interrupted region run from the attributes it left behind. Nothing is copied or
// renamed: the hierarchy must already exist, and only the method passes are repeated for it.
int old_facetize_resume(struct ged *gedp, int argc, const char **argv,
                        struct _old_ged_facetize_opts *o) {
    struct db_i *dbip = gedp->dbip;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    o->ttol = &wdbp->wdb_ttol;
    const int requested = o->methods;
    zu_vls_sprintf(&o->top_name, "%s", argv[0]);
    std::vector<struct directory *> dpa(size_t(argc) + 1, nullptr);
    // Each name must already exist, since a resumed run has no new top object to create. The first
    // one serves as top name for the failure and method combinations.
    if (_ged_sort_existing_objs(dbip, argc, argv, dpa.data())) {
        zu_vls_sprintf(gedp->ged_result, "one or more new object names supplied to resume.");
        return 1;
    }
    int ret = 0, total = 0;
    std::vector<std::string> failed_names;
    std::vector<PassEntry> entries, failed;
    struct zu_ptbl found;
    zu_ptbl_init(&found, 8, "resume combs");
    if (db_search(&found, DB_SEARCH_UNIQUE_OBJECTS, "-attr facetize:original_region", argc,
                  dpa.data(), dbip, nullptr, nullptr, nullptr) < 0) {
        if (o->verbosity) zu_log("Problem searching for active regions - aborting.\n");
        zu_ptbl_free(&found);
        return 1;
    }
    for (size_t i = 0; i < ptbl_len(&found); i++) {
        auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&found, i));
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (db5_get_attributes(dbip, &avs, dp) == 0) {
            const char *region = zu_avs_get(&avs, "facetize:original_region");
            const char *mesh = zu_avs_get(&avs, "facetize:target_name");
            // The combination found is itself the copy, so its own name fills that field. The
            // strings are taken over before the attribute set they point into is freed.
            if (region && mesh) entries.push_back({region, dp->d_namep, mesh});
        }
        zu_avs_free(&avs);
    }
    zu_ptbl_free(&found);
    // No marked combination means there is nothing to resume; that is success, and no summary is
    // added.
    if (entries.empty()) return 0;
    total = int(entries.size());
    // The last argument turns on the skipping of attempts already marked; meshes that exist are
    // passed over and counted as converted in the summary.
    if (method_passes(gedp, o, entries, &failed, true)) ret = 1;
    if (!failed.empty()) {
        for (const PassEntry &e : failed) failed_names.push_back(e.region);
        ret = failed_comb(gedp, o, failed_names);
    }
    db_update_nref(dbip);
    old_facetize_append_capture(gedp, o, requested);
    summary(gedp, total, failed_names);
    return ret ? 1 : 0;
}
