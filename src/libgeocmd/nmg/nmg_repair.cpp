// nmg_collapse and nmg_fix_normals: NMG objects simplified by edge collapse, face normals
// turned outwards.

#include <cstdlib>
#include <cstring>

#include <geocmd/ged.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_offset.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_tri.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/wdb.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

namespace {

// The third value is the square of the second (0.01 * 0.01 = 0.0001) and the last is one minus the
// fourth (1 - 0.001 = 0.999), so each pair has to be changed together.
const struct zn_tol kNormals = {ZN_TOL_MAGIC, 0.01, 0.01 * 0.01, 0.001, 0.999};

// The writable check comes before the clear, so text already in the result survives a refusal
// there. Both commands turn each value other than GED_OK into GED_ERROR, and they read argv[0]
// only after this has passed.
int preamble(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    return GED_OK;
}

// 1 when every face of the model is planar.
bool all_planar(struct model *m) {
    // The table is filled by the tabulate call and owned here; the loop ends through its condition
    // instead of a return, so the one free below covers both outcomes.
    struct zu_ptbl faces;
    nmg_face_tabulate(&faces, &m->magic, &rt_vlfree);
    bool planar = true;
    for (int64_t k = 0; k < faces.count && planar; k++) {
        auto *f = static_cast<struct face *>(faces.buffer[k]);
        // A face without geometry has a null magic_p and counts as planar, and so does a model
        // with no faces at all.
        if (f->g.magic_p && *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) planar = false;
    }
    zu_ptbl_free(&faces);
    return planar;
}

}  // namespace

int ged_nmg_collapse_core(struct ged *gedp, int argc, const char *argv[]) {
    if (preamble(gedp, argc, argv) != GED_OK) return GED_ERROR;
    const char *usage = "nmg_prim new_prim max_err_dist [min_angle]";
    // The bare command name is a request for help; two or three words are an error with the same
    // usage text.
    if (argc < 4) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    const char *new_name = argv[2];
    if (strchr(new_name, '/')) {
        zu_vls_printf(gedp->ged_result, "Do not use '/' in solid names: %s\n", new_name);
        return GED_ERROR;
    }
    // Both name checks on the target run before the source is read, so a refusal here has nothing
    // to free.
    if (db_lookup(gedp->dbip, new_name, 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists\n", new_name);
        return GED_ERROR;
    }
    struct directory *dp = db_lookup(gedp->dbip, argv[1], 1);
    if (!dp) return GED_ERROR;
    if (dp->d_flags & RT_DIR_COMB) {
        zu_vls_printf(gedp->ged_result,
                      "%s is a combination, only NMG primitives are allowed here\n", argv[1]);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Failed to get internal form of %s!!!!\n", argv[1]);
        return GED_ERROR;
    }
    if (intern.idb_type != ID_NMG) {
        zu_vls_printf(gedp->ged_result, "%s is not an NMG solid!!!!\n", argv[1]);
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    // The distance is typed in the database's local units and converted to base units: with inches
    // as local unit, 2 becomes 2 * 25.4 = 50.8 mm. Text that is no number reads as 0.0 and is
    // refused by the next test.
    const double dist = atof(argv[3]) * gedp->dbip->dbi_local2base;
    if (dist <= 0.0) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "tolerance distance too small\n");
        return GED_ERROR;
    }
    const double angle = argc == 5 ? atof(argv[4]) : 0.0;
    if (angle < 0.0) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "Minimum angle cannot be less than zero\n");
        return GED_ERROR;
    }
    struct model *m = static_cast<struct model *>(intern.idb_ptr);
    NMG_CK_MODEL(m);
    // This has to come before the triangulation, which already alters the model in memory.
    if (!all_planar(m)) {
        zu_log("\tnot planar\n");
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result,
                      "nmg_collapse can only be applied to NMG primitives with planar faces\n");
        return GED_ERROR;
    }
    const struct zn_tol *tol = &wdb_dbopen(gedp->dbip, 0)->wdb_tol;
    // The collapse works on the triangulated model, so this step cannot be moved after it. Both
    // use the database's own tolerance, while dist and angle limit only the collapse.
    nmg_triangulate_model(m, &rt_vlfree, tol);
    const size_t count = static_cast<size_t>(nmg_edge_collapse(m, tol, &rt_vlfree, dist, angle));
    unsigned char minor = ID_NMG;
    // The entry is made only after the model work is finished, so the earlier error exits leave
    // the directory as it was. It starts with a placeholder address and length 0, and the put
    // below gives it its object.
    struct directory *ndp =
        db_diradd(gedp->dbip, new_name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!ndp) {
        zu_vls_printf(gedp->ged_result, "Cannot add %s to directory\n", new_name);
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    if (rt_db_put_internal(ndp, gedp->dbip, &intern, nullptr) < 0) {
        db_dirdelete(gedp->dbip, ndp);  // no entry without an object
        zu_vls_printf(gedp->ged_result, "Database write error, aborting.\n");
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "%zu edges collapsed\n", count);
    return GED_OK;
}

int ged_nmg_fix_normals_core(struct ged *gedp, int argc, const char *argv[]) {
    if (preamble(gedp, argc, argv) != GED_OK) return GED_ERROR;
    if (argc != 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "nmg_prim");
        return GED_HELP;
    }
    struct rt_db_internal intern;
    struct model *m = _ged_nmg_read(gedp, argv[1], &intern);
    if (!m) return GED_ERROR;
    // Without regions there is no shell to turn, so the object is left unwritten and the form is
    // released here.
    if (ZU_LIST_IS_EMPTY(&m->r_hd)) {
        rt_db_free_internal(&intern);
        return GED_OK;
    }
    struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        struct shell *s;
        // Each shell is handled by itself, with the fixed tolerance kNormals and not the
        // database's wdb_tol.
        ZU_LIST_FOR(s, shell, &r->s_hd) nmg_fix_normals(s, &rt_vlfree, &kNormals);
    }
    // The result goes back under the name it was read from, with scale 1.0, so it takes the place
    // of the input object.
    if (wdb_put_internal(wdb_dbopen(gedp->dbip, 0), argv[1], &intern, 1.0) < 0) {
        zu_vls_printf(gedp->ged_result, "wdb_put_internal(%s)", argv[1]);
        return GED_ERROR;
    }
    return GED_OK;
}
