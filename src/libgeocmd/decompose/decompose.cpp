// decompose: writes every connected piece of an NMG object as an NMG object of its own.

#include <cstring>
#include <string>

#include <geocmd/ged.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_close.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

namespace {

// Splits a stored NMG solid into its connected pieces and stores them as new solids named by a
// prefix and a running number. The command function reads the solid into memory and hands its
// shells one by one to the Decomposer, which splits a copy in a collecting region, turns the
// resulting shells into models of their own and writes those to the database. The counter runs on
// across shells and regions, so numbers do not restart. The first failure ends the run, and pieces
// written before it stay in the database. The source solid is changed only in memory and is not
// written back.
constexpr size_t kV4NameMax = 16;

// Holds the settings of one run and its counter. The pointers are borrowed from the command
// function and are not freed here.
struct Decomposer {
    struct ged *gedp;
    const char *cmd;
    std::string prefix;
    bool v4;
    const struct zn_tol *tol;
    int count = 0;

    // A new region of m holding no shell.
    static struct nmgregion *empty_region(struct model *m) {
        // nmg_mrsv makes the region together with a first shell; that shell is killed so that the
        // region holds just what is moved into it later.
        struct nmgregion *r = nmg_mrsv(m);
        nmg_ks(reinterpret_cast<struct shell *>(r->s_hd.forw));
        return r;
    }

    // Writes the piece model under the next name; GED_ERROR with the message ends the run.
    int write(struct model *piece) {
        std::string number = "_" + std::to_string(++count);
        std::string base = prefix;
        // Only the prefix is shortened, so the number survives: a 16-character prefix with "_12"
        // is cut to 13 characters, and the full name has 16 again.
        if (v4 && base.size() + number.size() > kV4NameMax)
            base.resize(number.size() < kV4NameMax ? kV4NameMax - number.size() : 0);
        const std::string name = base + number;
        // A taken name stops the run; the next number is not tried. The piece belongs to this
        // method, so it is killed before returning.
        if (db_lookup(gedp->dbip, name.c_str(), 0)) {
            zu_vls_printf(gedp->ged_result, "%s: cannot create unique solid name (%s)", cmd,
                          name.c_str());
            nmg_km(piece);
            return GED_ERROR;
        }
        unsigned char minor = ID_NMG;
        struct directory *dp =
            db_diradd(gedp->dbip, name.c_str(), RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "%s: Database alloc error, aborting", cmd);
            nmg_km(piece);
            return GED_ERROR;
        }
        struct rt_db_internal intern;
        // From here on the piece is held by intern, which is why the branches below no longer kill
        // it themselves.
        _ged_nmg_internal(&intern, piece);
        if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
            // The directory entry was added before the data was stored; without this a failed
            // write would leave a name with nothing behind it.
            db_dirdelete(gedp->dbip, dp);
            zu_vls_printf(gedp->ged_result, "%s: rt_db_put_internal(%s) failure\n", cmd,
                          name.c_str());
            return GED_ERROR;
        }
        return GED_OK;
    }

    // Splits shell s of model m into the collecting region and writes each piece.
    int shell(struct model *m, struct nmgregion *collect, struct shell *s) {
        void **trans = nullptr;
        // The work is done on a duplicate, so s stays in its region and the caller's walk over the
        // shells remains valid.
        struct shell *copy = nmg_dup_shell(s, &trans, &rt_vlfree, tol);
        zu_free(trans, "decompose translation table");
        // The copy goes into the collecting region before it is split, because the loop below
        // looks for the pieces there.
        nmg_mv_shell_to_region(copy, collect);
        nmg_decompose_shell(copy, &rt_vlfree, tol);
        // The next link is read first because piece_shell is killed at the end of the round. After
        // a full pass the collecting region is empty again for the next shell.
        for (struct zu_list *p = collect->s_hd.forw; p != &collect->s_hd;) {
            struct zu_list *next = p->forw;
            auto *piece_shell = reinterpret_cast<struct shell *>(p);
            struct nmgregion *pr = empty_region(m);
            nmg_shell_a(piece_shell, tol);
            trans = nullptr;
            struct shell *dup = nmg_dup_shell(piece_shell, &trans, &rt_vlfree, tol);
            zu_free(trans, "decompose translation table");
            nmg_mv_shell_to_region(dup, pr);
            // Storing needs a whole model, so the region with the duplicated piece is taken out
            // into a model of its own.
            struct model *piece = nmg_mk_model_from_region(pr, 1, &rt_vlfree);
            if (!piece) {
                // the piece shares nothing with the rest, so this does not happen; keep the
                // model whole all the same
                zu_vls_printf(gedp->ged_result, "%s: Database alloc error, aborting", cmd);
                return GED_ERROR;
            }
            nmg_rebound(piece, tol);
            if (write(piece) != GED_OK) return GED_ERROR;
            nmg_ks(piece_shell);
            p = next;
        }
        return GED_OK;
    }
};

}  // namespace

int ged_decompose_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1 || !argv) {
        zu_vls_trunc(gedp->ged_result, 0);
        return GED_CMD_NAME_MISSING(gedp);
    }
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1 || argc > 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "nmg [prefix]");
        // A call without arguments is a request for help; too many arguments are an error. Both
        // print the usage line.
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    const bool v4 = db_version(gedp->dbip) < 5;
    const char *prefix = argc == 3 ? argv[2] : "sh";
    if (v4 && strlen(prefix) > kV4NameMax) {
        zu_vls_printf(gedp->ged_result, "%s: Prefix %s is too long", argv[0], prefix);
        return GED_ERROR;
    }
    // The last argument asks the lookup to report a missing name itself, so no message is added
    // here.
    struct directory *dp = db_lookup(gedp->dbip, argv[1], 1);
    if (!dp) return GED_ERROR;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "%s: rt_db_get_internal(%s) error\n", argv[0], argv[1]);
        return GED_ERROR;
    }
    if (intern.idb_type != ID_NMG) {
        zu_vls_printf(gedp->ged_result, "%s: %s is not an NMG solid!", argv[0], argv[1]);
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    struct model *m = static_cast<struct model *>(intern.idb_ptr);
    NMG_CK_MODEL(m);

    Decomposer dec{gedp, argv[0], prefix, v4, &wdbp->wdb_tol};
    // This region joins the model's own region list, so the loop below has to step over it;
    // otherwise the pieces would be split again.
    struct nmgregion *collect = Decomposer::empty_region(m);
    int ret = GED_OK;
    for (struct zu_list *rl = m->r_hd.forw; ret == GED_OK && rl != &m->r_hd;) {
        struct zu_list *next_r = rl->forw;
        auto *r = reinterpret_cast<struct nmgregion *>(rl);
        if (r != collect) {
            struct shell *s;
            ZU_LIST_FOR(s, shell, &r->s_hd) {
                if ((ret = dec.shell(m, collect, s)) != GED_OK) break;
            }
        }
        rl = next_r;
    }
    // Frees the whole model, including the collecting region and whatever a failed run left in it.
    rt_db_free_internal(&intern);
    return ret;
}
