// nmg_simplify: writes an ARB, TGC or polysolid equivalent to an NMG object.

#include <cstring>

#include <geocmd/ged.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_tab.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/poly.h>
#include <tracer/prim/tgc.h>
#include <tracer/wdb.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

namespace {

constexpr const char *kUsage = "[arb|tgc|poly] new_prim nmg_prim";

// The values are bits, so that convert can test each kind on its own: kAll is 1 + 2 + 4 = 7 and
// passes all three tests, while kTgc = 2 passes only the second.
enum Kind { kArb = 1, kTgc = 2, kPoly = 4, kAll = 7 };

// A new internal form of the given type around a zeroed record of size bytes with its magic.
void *new_record(struct rt_db_internal *ip, int id, size_t size, uint32_t magic) {
    // The init has to come first because it resets the whole structure, including the fields set
    // below.
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_minor_type = id;
    // The function table entry is picked with the same id as the minor type; rt_db_free_internal
    // works through it, which lets convert drop a record after a failed attempt.
    ip->idb_functab = &OBJ[id];
    // Zeroed memory means that pointers a failed conversion never reached are null when the record
    // is released. The magic is written to the first four bytes, so the record type must begin
    // with its magic number.
    void *p = zu_calloc(1, size, "nmg_simplify record");
    *static_cast<uint32_t *>(p) = magic;
    ip->idb_ptr = p;
    return p;
}

// Stops at the first face whose geometry is something other than a plane. Faces with no geometry
// are passed over, so a model without faces gives false.
bool has_nonplanar_face(struct model *m) {
    struct zu_ptbl faces;
    nmg_face_tabulate(&faces, &m->magic, &rt_vlfree);
    bool found = false;
    for (int64_t k = 0; k < faces.count && !found; k++) {
        auto *f = static_cast<struct face *>(faces.buffer[k]);
        if (f->g.magic_p && *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) found = true;
    }
    zu_ptbl_free(&faces);
    return found;
}

// Tries the selected conversions in order; true with out filled on the first success.
bool convert(struct model *m, struct shell *s, int kinds, const struct zn_tol *tol,
             struct rt_db_internal *out) {
    // The merge and the simplification change the shell in memory. With kAll the TGC and polysolid
    // attempts therefore see the simplified shell; with kTgc or kPoly alone they see it as it was
    // read.
    if (kinds & kArb) {
        nmg_shell_coplanar_face_merge(s, tol, 0, &rt_vlfree);
        nmg_simplify_shell(s, &rt_vlfree);
        auto *arb = static_cast<struct rt_arb_internal *>(
            new_record(out, ID_ARB8, sizeof(struct rt_arb_internal), RT_ARB_INTERNAL_MAGIC));
        if (nmg_to_arb(m, arb)) return true;
        // The failed record is released before the next attempt, since new_record reinitialises
        // out and would lose the pointer to it.
        rt_db_free_internal(out);
    }
    if (kinds & kTgc) {
        auto *tgc = static_cast<struct rt_tgc_internal *>(
            new_record(out, ID_TGC, sizeof(struct rt_tgc_internal), RT_TGC_INTERNAL_MAGIC));
        if (nmg_to_tgc(m, tgc, tol)) return true;
        rt_db_free_internal(out);
    }
    if (kinds & kPoly) {
        auto *pg = static_cast<struct rt_pg_internal *>(
            new_record(out, ID_POLY, sizeof(struct rt_pg_internal), RT_PG_INTERNAL_MAGIC));
        if (nmg_to_poly(m, pg, &rt_vlfree, tol)) return true;
        rt_db_free_internal(out);
    }
    // Every failed attempt has released its own record by now, so the caller must not free out
    // after a false result.
    return false;
}

// The returned text is used as a printf format with one name as argument, so each line needs
// exactly one %s. The default case serves kAll.
const char *failure_line(int kinds) {
    switch (kinds) {
        case kArb: return "Failed to construct an ARB equivalent to %s\n";
        case kTgc: return "Failed to construct a TGC equivalent to %s\n";
        case kPoly: return "Failed to construct a POLY equivalent to %s\n";
        default: return "Failed to construct an ARB or TGC or POLY equivalent to %s\n";
    }
}

}  // namespace

int ged_nmg_simplify_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s\n", argv[0], kUsage);
        return GED_HELP;
    }
    // Three words mean no kind was given, four mean the kind comes first.
    if (argc != 3 && argc != 4) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_ERROR;
    }
    int kinds = kAll;
    if (argc == 4) {
        // Only the leading letters are compared: "arb8" selects kArb and "polysolid" selects
        // kPoly, but "pol" fails because the fourth character is compared too.
        if (strncmp(argv[1], "arb", 3) == 0) kinds = kArb;
        else if (strncmp(argv[1], "tgc", 3) == 0) kinds = kTgc;
        else if (strncmp(argv[1], "poly", 4) == 0) kinds = kPoly;
        else {
            zu_vls_printf(gedp->ged_result, "%s is unknown or simplification is not yet supported\n",
                          argv[1]);
            zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
            return GED_ERROR;
        }
    }
    // Counting from the end makes the optional kind irrelevant: the names are argv[1] and argv[2]
    // with three words, argv[2] and argv[3] with four.
    const char *new_name = argv[argc - 2];
    const char *nmg_name = argv[argc - 1];
    if (db_lookup(gedp->dbip, new_name, 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists\n", new_name);
        return GED_ERROR;
    }
    struct directory *dp = db_lookup(gedp->dbip, nmg_name, 0);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "%s does not exist\n", nmg_name);
        return GED_ERROR;
    }
    struct rt_db_internal nmg_intern;
    if (rt_db_get_internal(&nmg_intern, dp, gedp->dbip, zn_mat_identity) < 0) {
        zu_vls_printf(gedp->ged_result, "rt_db_get_internal() error\n");
        return GED_ERROR;
    }

    // These variables are set up before the first goto because C++ does not allow a jump to a
    // label past an initialised variable in the same scope.
    int ret = GED_ERROR;
    struct model *m = nullptr;
    struct shell *s = nullptr;
    size_t shells = 0;
    const struct zn_tol *tol = &wdb_dbopen(gedp->dbip, 0)->wdb_tol;
    struct rt_db_internal out;
    if (nmg_intern.idb_type != ID_NMG) {
        zu_vls_printf(gedp->ged_result, "%s is not an NMG solid\n", nmg_name);
        goto fail;
    }
    m = static_cast<struct model *>(nmg_intern.idb_ptr);
    NMG_CK_MODEL(m);
    if (has_nonplanar_face(m)) {
        zu_vls_printf(gedp->ged_result,
                      "%s cannot be applied to \"%s\" because it has non-planar faces\n", argv[0],
                      nmg_name);
        goto fail;
    }
    struct nmgregion *r;
    // The whole model is counted, across regions, while s keeps the first shell met. Once the
    // count has been found to be one, s is non-null and is that only shell; a model with no shells
    // is refused as well.
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        struct shell *each;
        ZU_LIST_FOR(each, shell, &r->s_hd) {
            if (!s) s = each;
            shells++;
        }
    }
    if (shells != 1) {
        zu_vls_printf(gedp->ged_result, "shell count is not one\n");
        goto fail;
    }
    // The conversion may reshape the model, but only in memory: the source form is released
    // afterwards and is not written back.
    if (!convert(m, s, kinds, tol, &out)) goto fail;

    // These notes are given only after a successful conversion, and they must be built before
    // nmg_intern is released because s points into it.
    if (!ZU_LIST_IS_EMPTY(&s->lu_hd))
        zu_vls_printf(gedp->ged_result, "wire loops in %s have been ignored in conversion\n",
                      nmg_name);
    if (!ZU_LIST_IS_EMPTY(&s->eu_hd))
        zu_vls_printf(gedp->ged_result, "wire edges in %s have been ignored in conversion\n",
                      nmg_name);
    if (s->vu_p)
        zu_vls_printf(gedp->ged_result,
                      "Single vertexuse in shell of %s has been ignored in conversion\n", nmg_name);
    // From here on the exits return directly; going to fail would release nmg_intern a second
    // time.
    rt_db_free_internal(&nmg_intern);
    {
        // The type comes from out, since with kAll only the conversion itself decides which one it
        // is. The surrounding braces keep these initialised variables out of the scope of the fail
        // label.
        unsigned char minor = static_cast<unsigned char>(out.idb_minor_type);
        struct directory *ndp =
            db_diradd(gedp->dbip, new_name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        if (!ndp) {
            rt_db_free_internal(&out);
            zu_vls_printf(gedp->ged_result, "Cannot add %s to directory\n", new_name);
            return GED_ERROR;
        }
        if (rt_db_put_internal(ndp, gedp->dbip, &out, nullptr) < 0) {
            // no entry is left behind without an object
            db_dirdelete(gedp->dbip, ndp);
            zu_vls_printf(gedp->ged_result, "Database write error, aborting.\n");
            return GED_ERROR;
        }
    }
    return GED_OK;

fail:
    // The general failure line is added after the specific reason, if one was given. Nothing is
    // done for out here: it was either not filled yet or already released by convert.
    rt_db_free_internal(&nmg_intern);
    zu_vls_printf(gedp->ged_result, failure_line(kinds), nmg_name);
    return ret;
}
