// facetize -B: the B-rep solids under union-only combination trees become BoTs whose triangles
// do not overlap those of neighbouring solids beyond a length threshold. The work is done on the
// working copy of the database: every solid instance is pushed into an object of its own, the
// solids are tessellated together with their overlaps resolved, the meshes replace the solids,
// and the converted trees are copied into a keep file and concatenated into the user's database.
//
// The keep file is created 0600, as it holds the user's geometry. A time limit of 0 reaches the
// overlap resolution as 0.

#include <fcntl.h>
#include <geocmd/commands.h>
#include <geocmd/util.h>
#include <nurbsolid/cdt.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/brep.h>
#include <tracer/search.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "facetize_pipeline.h"

namespace {

// Takes the list by value, so the null appended for the command does not show up in the caller's
// vector. {"xpush", name} gives argc 2 and an array of three pointers.
int run_cmd(int (*cmd)(struct ged *, int, const char *[]), struct ged *gedp,
            std::vector<const char *> av) {
    // Counted before the terminating null is added, which must not be part of argc.
    const int argc = static_cast<int>(av.size());
    av.push_back(nullptr);
    return cmd(gedp, argc, av.data());
}

// One B-rep being tessellated: the internal form that owns the B-rep and the state over it.
struct brep_solid {
    // There is no destructor, and copying into the vector copies the pointers alone. Release
    // therefore goes through destroy_solids, or by hand for an entry not yet in the vector.
    struct rt_db_internal intern;
    ON_Brep_CDT_Context *state = nullptr;
};

void destroy_solids(std::vector<brep_solid> &solids) {
    for (brep_solid &b : solids) {
        // The state is destroyed before the internal form, because it was created over the B-rep
        // that the internal form owns.
        if (b.state) ON_Brep_CDT_Destroy(b.state);
        rt_db_free_internal(&b.intern);
    }
    solids.clear();
}

// An empty database file at path, readable by its owner only.
bool create_keep_file(const char *path) {
    // Creating the file here, before wdb_fopen opens the same path, lets this call decide its
    // mode. O_NOFOLLOW makes the open fail if the last path component is a symbolic link, and
    // O_TRUNC empties a leftover file.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    struct rt_wdb *w = wdb_fopen(path);
    if (!w) return false;
    wdb_close(w);
    return true;
}

}  // namespace

int brep_nonovlp_mode(struct _ged_facetize_state *s, int argc, const char **argv) {
    if (!s || !s->ged || !s->dbip || argc < 1 || !argv) return 1;
    struct zu_vls *res = s->ged->ged_result;
    auto **dpa = static_cast<struct directory **>(
        zu_calloc(static_cast<size_t>(argc), sizeof(struct directory *), "dp array"));
    // Sorting puts the existing objects first and the missing names last, so the first argc -
    // missing entries of argv and dpa are the inputs.
    const int missing = _ged_sort_existing_objs(s->dbip, argc, argv, dpa);
    if (check_object_list(s->in_place, s->ged, argc, argv, missing)) {
        zu_free(dpa, "dp array");
        return 1;
    }
    const int count = argc - missing;

    // The result table is null because the number of matches is all that matters: one intersection
    // or subtraction is enough to refuse the input.
    if (db_search(nullptr, DB_SEARCH_SILENT, "-bool + -or -bool -", count, dpa, s->dbip, nullptr,
                  nullptr, nullptr) > 0) {
        zu_vls_printf(res, "Found intersection or subtraction objects in specified inputs - "
                           "currently unsupported. Aborting.\n");
        zu_free(dpa, "dp array");
        return 1;
    }
    if (db_search(nullptr, DB_SEARCH_SILENT, "! -type c -and ! -type brep", count, dpa, s->dbip,
                  nullptr, nullptr, nullptr) > 0) {
        zu_vls_printf(res, "Found objects in specified inputs which are not of type comb or "
                           "brep- currently unsupported. Aborting.\n");
        zu_free(dpa, "dp array");
        return 1;
    }

    // No leaf list is passed, so no DSP data files are copied; the check above has already limited
    // the input to combinations and B-reps.
    if (working_db_setup(s, nullptr)) {
        zu_free(dpa, "dp array");
        return 1;
    }
    const std::string wfile = zu_vls_cstr(s->wfile);
    struct ged *wged = ged_open("db", wfile.c_str(), 1);
    if (!wged) {
        zu_free(dpa, "dp array");
        return 1;
    }
    // A solid used at two places becomes two objects, each with its placement applied. That puts
    // all solids into one coordinate system, which comparing neighbours requires, and lets them be
    // read below with the identity matrix.
    for (int i = 0; i < count; i++) run_cmd(vud_odov_xpush, wged, {"xpush", argv[i]});

    struct rt_wdb *wdbp = wdb_dbopen(wged->dbip, 0);
    // This points into wdbp, which belongs to the working context, so it has to be nulled before
    // that context is closed.
    s->tol = &wdbp->wdb_ttol;
    zg_tess_tol ttol = {};
    ttol.magic = ZG_TESS_TOL_MAGIC;
    ttol.abs = wdbp->wdb_ttol.abs;
    ttol.rel = wdbp->wdb_ttol.rel;
    ttol.norm = wdbp->wdb_ttol.norm;

    // The working copy's entries of the inputs
    std::vector<struct directory *> roots;
    // The entries in dpa belong to the user's database and cannot be used with the working one, so
    // each input is looked up again by name. Names that are not found are left out.
    for (int i = 0; i < count; i++)
        if (struct directory *dp = db_lookup(wged->dbip, argv[i], 0)) roots.push_back(dp);

    struct zu_ptbl found;
    zu_ptbl_init(&found, 8, "brep results");
    // The search has to follow the xpush, as it must find the separate objects that the push
    // produced.
    const int n = db_search(&found, DB_SEARCH_UNIQUE_OBJECTS, "-type brep",
                            static_cast<int>(roots.size()), roots.data(), wged->dbip, nullptr,
                            nullptr, nullptr);
    // The tolerances live with the working context; the state keeps no pointer into it.
    auto finish = [&](int ret) {
        // Does not release found or solids; each caller does that itself. After it, the directory
        // entries of the working copy and wdbp are no longer usable.
        s->tol = nullptr;
        ged_close(wged);
        zu_free(dpa, "dp array");
        return ret;
    };
    if (n < 0) {
        zu_ptbl_free(&found);
        return finish(1);
    }
    // Having nothing to convert is not an error: the user gets a message, the return value is 0
    // and the database is left as it was.
    if (found.count == 0) {
        zu_vls_printf(res, "No brep objects present in specified inputs - nothing to convert.\n");
        zu_ptbl_free(&found);
        return finish(0);
    }
    std::vector<struct directory *> set;
    {
        // The set filters repeated entries while the vector keeps the order of the search, so A,
        // B, A becomes A, B. A solid listed twice would be checked for overlap against itself.
        std::set<struct directory *> seen;
        for (int64_t i = 0; i < found.count; i++) {
            auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(&found, i));
            if (dp && seen.insert(dp).second) set.push_back(dp);
        }
    }
    zu_ptbl_free(&found);

    std::vector<brep_solid> solids;
    solids.reserve(set.size());
    for (struct directory *dp : set) {
        // Until push_back at the end of the loop, b is not covered by destroy_solids, so the type
        // check below frees its internal form separately.
        brep_solid b;
        RT_DB_INTERNAL_INIT(&b.intern);
        if (rt_db_get_internal(&b.intern, dp, wged->dbip, zn_mat_identity) < 0) {
            zu_vls_printf(res, "Database read failure.");
            destroy_solids(solids);
            return finish(1);
        }
        RT_CK_DB_INTERNAL(&b.intern);
        auto *bi = static_cast<struct rt_brep_internal *>(b.intern.idb_ptr);
        if (!bi || bi->magic != RT_BREP_INTERNAL_MAGIC) {
            zu_vls_printf(res, "Error: %s is not a brep solid", dp->d_namep);
            rt_db_free_internal(&b.intern);
            destroy_solids(solids);
            return finish(1);
        }
        // The state works on the B-rep held by b.intern, which must stay loaded as long as the
        // state is in use.
        b.state = ON_Brep_CDT_Create(bi->brep, dp->d_namep);
        ON_Brep_CDT_Tol_Set(b.state, &ttol);
        solids.push_back(b);
    }
    // Every solid needs its triangles before the resolution starts, since that step takes all the
    // states together.
    for (brep_solid &b : solids) ON_Brep_CDT_Tessellate(b.state, 0, nullptr);

    auto **sa = static_cast<ON_Brep_CDT_Context **>(
        zu_calloc(solids.size(), sizeof(ON_Brep_CDT_Context *), "state array"));
    // The array borrows the states. It is freed on its own later, while solids keeps ownership.
    for (size_t i = 0; i < solids.size(); i++) sa[i] = solids[i].state;
    const int rr = ON_Brep_CDT_Ovlp_Resolve(sa, static_cast<int>(solids.size()), s->max_time,
                                            s->nonovlp_threshold);
    if (rr < 0) {
        zu_vls_printf(res, "Error: RESOLVE fail.\n");
    } else if (rr > 0) {
        // Reaching the time limit is a warning only: the meshes are exported as far as they have
        // been refined.
        zu_vls_printf(res,
                      "WARNING: Timeout of %d seconds overlap processing reached, but triangles "
                      "not fully refined to specified threshold.\nGenerating meshes, but larger "
                      "overlaps will be present.\n",
                      s->max_time);
    }
    zu_free(sa, "array of states");

    for (brep_solid &b : solids) {
        int *faces = nullptr, *fnorms = nullptr;
        double *verts = nullptr, *norms = nullptr;
        int fc = 0, vc = 0, fnc = 0, nc = 0;
        // The four arrays returned here are put into the BoT without copying, so ownership moves
        // with them and this loop does not free them.
        ON_Brep_CDT_Mesh(&faces, &fc, &verts, &vc, &fnorms, &fnc, &norms, &nc, b.state, 0,
                         nullptr);
        auto *bot = static_cast<struct rt_bot_internal *>(
            zu_calloc(1, sizeof(struct rt_bot_internal), "rt_bot_internal"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = RT_BOT_SOLID;
        bot->orientation = RT_BOT_CCW;
        bot->bot_flags = 0;
        bot->num_faces = static_cast<size_t>(fc);
        bot->faces = faces;
        bot->num_vertices = static_cast<size_t>(vc);
        bot->vertices = verts;
        bot->num_normals = static_cast<size_t>(nc);
        bot->normals = norms;
        bot->num_face_normals = static_cast<size_t>(fnc);
        bot->face_normals = fnorms;
        const char *oname = ON_Brep_CDT_ObjName(b.state);
        // Exporting under the solid's own name, into the working copy, lets the combinations above
        // it refer to the mesh without being edited.
        if (wdb_export(wdbp, oname, bot, ID_BOT, 1.0) != 0) {
            zu_vls_printf(res, "Error exporting object %s.", oname);
            destroy_solids(solids);
            return finish(1);
        }
    }

    char keep[1024];
    // A working copy named "x.g" gets the keep file "x.g_keep" beside it.
    snprintf(keep, sizeof(keep), "%s_keep", wfile.c_str());
    const bool have_keep = create_keep_file(keep);
    if (have_keep) {
        std::vector<const char *> kav = {"keep", keep};
        for (int i = 0; i < argc; i++) kav.push_back(argv[i]);
        run_cmd(vud_odov_keep, wged, kav);
    }
    // The cleanup is shared by both outcomes, which is why have_keep is tested only after it.
    s->tol = nullptr;
    ged_close(wged);
    destroy_solids(solids);
    zu_free(dpa, "dp array");
    if (!have_keep) return 1;

    // This is the step that changes the user's database; everything before it wrote to the working
    // copy or the keep file.
    run_cmd(vud_odov_dbconcat, s->ged, {"dbconcat", "-L", keep, "brep_facetize_"});
    // The folder is cleared last because dbconcat still has to read the keep file.
    if (s->wdir) zu_dirclear(s->wdir);
    return 0;
}
