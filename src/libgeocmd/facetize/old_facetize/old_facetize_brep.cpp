// facetize_old -B: BoTs of the B-rep solids of union-only trees whose triangles do not overlap
// those of other B-reps by more than a length threshold, in a copy of the hierarchy.

#include <geocmd/obj_util.h>
#include <geocmd/util.h>
#include <nurbsolid/cdt.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/brep.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <vector>

#include "old_facetize_private.h"

namespace {

// One B-rep being tessellated: its object's internal form (which holds the B-rep the state
// refers to) and the state.
struct BrepState {
    // The record has no destructor, so a copy of it shares the same internal form and state. Only
    // the copy kept in the vector may be released, and destroy_states does that.
    struct rt_db_internal intern;
    ON_Brep_CDT_Context *state;
};

// Each state goes before the internal form, because it points into the B-rep held there; the other
// order would destroy a state whose B-rep is already freed. The vector ends up empty, so a second
// call does nothing.
void destroy_states(std::vector<BrepState> &states) {
    for (BrepState &s : states) {
        if (s.state) ON_Brep_CDT_Destroy(s.state);
        rt_db_free_internal(&s.intern);
    }
    states.clear();
}

// Adds the last element of every path of the search result to set (last path first); false when
// one is met a second time (named in the result).
bool collect_last(struct ged *gedp, struct zu_ptbl *paths, std::vector<struct directory *> &set,
                  std::vector<struct directory *> &seen, bool *multiple) {
    for (size_t i = ptbl_len(paths); i-- > 0;) {
        auto *fp = static_cast<struct db_full_path *>(ZU_PTBL_GET(paths, i));
        struct directory *dp = DB_FULL_PATH_CUR_DIR(fp);
        if (!dp) continue;
        // A path search lists an object once for each way it is reached. If a holds b and c, and c
        // holds b too, /a/b and /a/c/b both end in b: the first one met enters set, the other is
        // reported and left out.
        if (std::find(seen.begin(), seen.end(), dp) != seen.end()) {
            zu_vls_printf(gedp->ged_result, "Multiple instances of %s observed.\n", dp->d_namep);
            *multiple = true;
            continue;
        }
        seen.push_back(dp);
        set.push_back(dp);
    }
    // The flag is never cleared here, so it gathers the outcome of successive calls: a call that
    // finds no repeat still returns false when an earlier one did.
    return !*multiple;
}

}  // namespace

// Checks the inputs before anything is written, then builds the copied hierarchy with the future
// mesh names already in it, and last tessellates. The B-reps are held in memory together, because
// overlap resolution needs the states of all of them before the first mesh is exported. Finding no
// B-rep gives 0.
int old_facetize_brep_overlaps(struct ged *gedp, int argc, const char **argv,
                               struct _old_ged_facetize_opts *o) {
    struct db_i *dbip = gedp->dbip;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    o->ttol = &wdbp->wdb_ttol;
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = wdbp->wdb_ttol.abs;
    ttol.rel = wdbp->wdb_ttol.rel;
    ttol.norm = wdbp->wdb_ttol.norm;

    // The sort puts existing names first and new ones last, so the first nin entries are the
    // inputs and argv[argc - 1] is the output name. The extra slot keeps a null after the last
    // object.
    std::vector<struct directory *> dpa(size_t(argc) + 1, nullptr);
    int nonexist = _ged_sort_existing_objs(dbip, argc, argv, dpa.data());
    if (old_facetize_check_names(gedp, argc, argv, o->in_place, nonexist)) return 1;
    const int nin = argc - nonexist;

    // No table is passed, since only the number of matches counts. A refused input leaves the
    // database unchanged because nothing has been created yet.
    if (db_search(nullptr, DB_SEARCH_SILENT, "-bool + -or -bool -", nin, dpa.data(), dbip, nullptr,
                  nullptr, nullptr) > 0) {
        zu_vls_printf(gedp->ged_result,
                      "Found intersection or subtraction objects in specified inputs - currently "
                      "unsupported. "
                      "Aborting.\n");
        return 1;
    }
    if (db_search(nullptr, DB_SEARCH_SILENT, "! -type c -and ! -type brep", nin, dpa.data(), dbip,
                  nullptr, nullptr, nullptr) > 0) {
        zu_vls_printf(
            gedp->ged_result,
            "Found objects in specified inputs which are not of type comb or brep- currently "
            "unsupported. Aborting.\n");
        return 1;
    }
    struct zu_ptbl breps, combs;
    // From here on every exit passes through done, which frees both tables; the returns above come
    // before they are initialised.
    zu_ptbl_init(&breps, 8, "brep paths");
    zu_ptbl_init(&combs, 8, "comb paths");
    int ret = 0;
    std::vector<struct directory *> brep_set, comb_set, seen_b, seen_c;
    std::vector<BrepState> states;
    bool multiple = false;
    // Flag 0 asks for full paths rather than unique objects, which is what lets collect_last see
    // that an object is used twice.
    int nb = db_search(&breps, 0, "-type brep", nin, dpa.data(), dbip, nullptr, nullptr, nullptr);
    if (nb < 0) {
        ret = 1;
        goto done;
    }
    if (nb == 0) {
        zu_vls_printf(gedp->ged_result,
                      "No brep objects present in specified inputs - nothing to convert.\n");
        goto done;
    }
    if (db_search(&combs, 0, "-type c", nin, dpa.data(), dbip, nullptr, nullptr, nullptr) < 0) {
        if (o->verbosity) zu_log("Problem searching for parent combs - aborting.\n");
        ret = 1;
        goto done;
    }
    collect_last(gedp, &breps, brep_set, seen_b, &multiple);
    collect_last(gedp, &combs, comb_set, seen_c, &multiple);
    // The flag is tested only after both tables are walked, so the result names repeated
    // combinations as well as repeated B-reps.
    if (multiple) {
        zu_vls_printf(gedp->ged_result,
                      "Multiple object instances found - suggest using xpush command to create "
                      "unique objects.\n");
        ret = 1;
        goto done;
    }

    zu_vls_sprintf(&o->top_name, "%s", argv[argc - 1]);
    // All names are fixed before any copy is made, because copying a tree looks up the new name of
    // every child, including children whose copy or mesh does not exist yet.
    for (struct directory *dp : brep_set) old_facetize_map_name(gedp, o, dp->d_namep, 1);
    for (struct directory *dp : comb_set) old_facetize_map_name(gedp, o, dp->d_namep, 2);

    {
        std::vector<const char *> av;
        for (int i = 0; i < nin; i++) {
            // Inputs are combinations or B-reps, so a combination is found in the first map and a
            // B-rep in the second. The new top object thus refers to copies and future meshes.
            const char *n = zu_avs_get(&o->comb_map, argv[i]);
            if (!n) n = zu_avs_get(&o->solid_map, argv[i]);
            av.push_back(n ? n : argv[i]);
        }
        av.push_back(nullptr);
        if (!o->quiet)
            zu_log("Creating new top level assembly object %s...\n", zu_vls_cstr(&o->top_name));
        _ged_combadd2(gedp, zu_vls_cstr(&o->top_name), nin, av.data(), 0, DB_OP_UNION, 0, 0,
                      nullptr, 0);
    }
    if (!o->quiet) zu_log("Initializing copies of combinations...\n");
    for (struct directory *dp : comb_set) {
        // The copy is first written without members and then filled by old_facetize_copy_tree.
        // When the first step fails the second is skipped, since _ged_combadd2 would create a
        // combination lacking the original's properties.
        if (old_facetize_copy_comb(gedp, dp->d_namep, o)) {
            if (o->verbosity)
                zu_log("Failed to creating comb %s for %s \n",
                       zu_avs_get(&o->comb_map, dp->d_namep), dp->d_namep);
            continue;
        }
        if (old_facetize_copy_tree(gedp, dp, o) && !o->quiet)
            zu_log("Error: duplication of assembly %s failed!\n", dp->d_namep);
    }

    for (struct directory *dp : brep_set) {
        BrepState s;
        s.state = nullptr;
        // The identity matrix leaves the B-rep in its own coordinates; its placement stays in the
        // member matrices carried over to the copied combinations.
        if (rt_db_get_internal(&s.intern, dp, dbip, zn_mat_identity) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read failure.");
            destroy_states(states);
            ret = 1;
            goto done;
        }
        if (s.intern.idb_minor_type != ID_BREP || !s.intern.idb_ptr) {
            zu_vls_printf(gedp->ged_result, "Error: %s is not a brep solid", dp->d_namep);
            // This record is not in the vector yet, so it is freed on its own before
            // destroy_states releases the earlier ones.
            rt_db_free_internal(&s.intern);
            destroy_states(states);
            ret = 1;
            goto done;
        }
        auto *bi = static_cast<struct rt_brep_internal *>(s.intern.idb_ptr);
        s.state = ON_Brep_CDT_Create(bi->brep, dp->d_namep);
        ON_Brep_CDT_Tol_Set(s.state, &ttol);
        // Ownership passes to the vector here; s goes out of scope without freeing anything.
        states.push_back(s);
    }
    for (BrepState &s : states) ON_Brep_CDT_Tessellate(s.state, 0, nullptr);
    {
        std::vector<ON_Brep_CDT_Context *> sa;
        // These pointers are borrowed: states keeps ownership and must outlive the resolve call.
        for (BrepState &s : states) sa.push_back(s.state);
        // A positive result means that max_time ran out; the run goes on and exports the meshes as
        // far as they were refined.
        int rr = ON_Brep_CDT_Ovlp_Resolve(sa.data(), int(sa.size()), o->max_time, o->threshold);
        if (rr < 0) {
            zu_vls_printf(gedp->ged_result, "Error: RESOLVE fail.\n");
        } else if (rr > 0) {
            zu_vls_printf(
                gedp->ged_result,
                "WARNING: Timeout of %d seconds overlap processing reached, but triangles not "
                "fully "
                "refined to specified threshold.\nGenerating meshes, but larger overlaps will be "
                "present.\n",
                o->max_time);
        }
    }
    for (BrepState &s : states) {
        int *faces = nullptr, *fnorms = nullptr;
        double *verts = nullptr, *norms = nullptr;
        int fc = 0, vc = 0, fnc = 0, nc = 0;
        ON_Brep_CDT_Mesh(&faces, &fc, &verts, &vc, &fnorms, &fnc, &norms, &nc, s.state, 0, nullptr);
        auto *bot = static_cast<struct rt_bot_internal *>(
            zu_calloc(1, sizeof(struct rt_bot_internal), "rt_bot_internal"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = RT_BOT_SOLID;
        bot->orientation = RT_BOT_CCW;
        bot->bot_flags = 0;
        bot->num_faces = size_t(fc);
        bot->faces = faces;
        bot->num_vertices = size_t(vc);
        bot->vertices = verts;
        bot->num_normals = size_t(nc);
        bot->normals = norms;
        bot->num_face_normals = size_t(fnc);
        bot->face_normals = fnorms;
        const char *oname = ON_Brep_CDT_ObjName(s.state);
        // The state was created under the object's own name, so the name it returns is the key
        // under which the mesh name was mapped, and the copied combinations already refer to that
        // mesh name.
        const char *mesh = zu_avs_get(&o->solid_map, oname);
        if (!mesh || wdb_export(wdbp, mesh, bot, ID_BOT, 1.0)) {
            zu_vls_printf(gedp->ged_result, "Error exporting object %s.", mesh ? mesh : oname);
            destroy_states(states);
            ret = 1;
            goto done;
        }
    }
    // The new combinations and meshes changed who refers to whom, so the reference counts are
    // recomputed once everything is written.
    db_update_nref(dbip);
    destroy_states(states);
done:
    db_search_free(&breps);
    db_search_free(&combs);
    return ret;
}
