// arb: makes a plate-shaped ARB8 from two angles (create, and the older form without the
// subcommand) and repairs invalid ARBs (repair).

#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <zn/vmath.h>
#include <zu/cmd.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "../edit/edit_private.h"
#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_slab_private.h"
#include "arb_private.h"

namespace {

// Users give both angles in degrees, while std::cos and std::sin take radians; 180 times this
// factor is pi.
constexpr double deg2rad = 0.017453292519943295;

// Only appends text; the caller picks the flag to return. The older form is listed just for the
// bare command, not after a mistyped call.
void print_usage(struct ged *gedp, const char *name, bool legacy) {
    zu_vls_printf(gedp->ged_result, "Usage: %s <subcommand> [args]\n", name);
    zu_vls_printf(gedp->ged_result, "Subcommands: create, repair\n");
    if (legacy) zu_vls_printf(gedp->ged_result, "Legacy Usage: %s name rot fb\n", name);
}

// A plate of 508 by 508 by 50.8 mm whose top face lies in the plane through the origin normal
// to the direction of the two angles.
int create(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    // Four words are right for both callers: "create name rot fb" arrives with the command name
    // stripped, and "arb name rot fb" arrives whole, so the name is argv[1] either way.
    if (argc != 4) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "name rot fb");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    if (db_lookup(gedp->dbip, argv[1], 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", argv[1]);
        return GED_ERROR;
    }
    double rot, fb;
    if (std::sscanf(argv[2], "%lf", &rot) != 1) {
        zu_vls_printf(gedp->ged_result, "%s: bad rotation angle - %s", argv[0], argv[2]);
        return GED_ERROR;
    }
    if (std::sscanf(argv[3], "%lf", &fb) != 1) {
        zu_vls_printf(gedp->ged_result, "%s: bad fallback angle - %s", argv[0], argv[3]);
        return GED_ERROR;
    }
    rot *= deg2rad;
    fb *= deg2rad;
    // This is a unit vector for any pair of angles: rot 0 and fb 0 give (1, 0, 0), and fb 90 gives
    // (0, 0, 1) up to rounding.
    const vect_t n = {std::cos(rot) * std::cos(fb), std::sin(rot) * std::cos(fb), std::sin(fb)};
    // The coordinate axis of the smallest component of n.
    int axis = 0;
    // The axis least aligned with n keeps the cross product below well away from zero length,
    // which VUNITIZE could not scale. For n = (1, 0, 0) the strict comparisons pick axis 1 and
    // keep it on the tie with axis 2.
    if (std::fabs(n[1]) < std::fabs(n[axis])) axis = 1;
    if (std::fabs(n[2]) < std::fabs(n[axis])) axis = 2;
    vect_t e = {0, 0, 0}, p1, p2;
    e[axis] = 1;
    // p1 and p2 span the plane normal to n. With n = (1, 0, 0) and e = (0, 1, 0), p1 is (0, 0, -1)
    // and p2 is (0, -1, 0).
    VCROSS(p1, e, n);
    VUNITIZE(p1);
    VCROSS(p2, p1, n);
    VUNITIZE(p2);
    fastf_t face[4][3];
    // The corners go round the square in order, starting at the origin; for n = (1, 0, 0) they are
    // (0, 0, 0), (0, -508, 0), (0, -508, 508) and (0, 0, 508).
    VSETALL(face[0], 0);
    VSCALE(face[1], p2, 508.0);
    VJOIN1(face[2], face[1], -508.0, p1);
    VSCALE(face[3], p1, -508.0);
    struct rt_db_internal intern;
    _ged_slab_make(&intern, face, n, -50.8);
    unsigned char minor = ID_ARB8;
    // The write below needs a directory entry, so the name is entered first with a placeholder
    // address. If that fails, intern still belongs to this function and must be freed here.
    struct directory *dp =
        db_diradd(gedp->dbip, argv[1], RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", argv[1]);
        return GED_ERROR;
    }
    // The write takes over intern whether or not it succeeds, so neither path after it frees the
    // record.
    if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    return GED_OK;
}

// Repairs one input; GED_OK or GED_ERROR with the report in the result.
int repair_one(struct ged *gedp, const char *name, const char *output, const struct zn_tol *tol) {
    struct directory *dp = db_lookup(gedp->dbip, name, 1);
    // A name that gives nothing to repair counts as success, so it does not turn the result of a
    // run over several inputs into an error.
    if (!dp || dp->d_addr == RT_DIR_PHONY_ADDR || dp->d_major_type != 1) return GED_OK;
    if (dp->d_minor_type != ID_ARB8) {
        zu_vls_printf(gedp->ged_result, "Object %s is not an ARB.\n", name);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    mat_t idn;
    // The identity matrix leaves the points in the object's own coordinates, the ones it is
    // written back in.
    MAT_IDN(idn);
    if (rt_db_get_internal(&intern, dp, gedp->dbip, idn) < 0) return GED_OK;
    // The repair fills a separate record, so the one read stays intact until the outcome is known.
    auto *fixed = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb8"));
    fixed->magic = RT_ARB_INTERNAL_MAGIC;
    const int ret = rt_arb_repair(fixed, static_cast<rt_arb_internal *>(intern.idb_ptr), tol, 1);
    // A negative value means failure, zero an ARB that was valid already. With an output name zero
    // does not stop here: the ARB goes on to be written under the new name.
    if (ret < 0 || (ret == 0 && !output)) {
        if (ret < 0)
            zu_vls_printf(gedp->ged_result, "Unable to repair ARB %s\n", name);
        else
            zu_vls_printf(gedp->ged_result, "ARB %s is already valid\n", name);
        zu_free(fixed, "arb8");
        rt_db_free_internal(&intern);
        return ret < 0 ? GED_ERROR : GED_OK;
    }
    // The repaired record replaces the one read; the object goes to its new or its own name.
    rt_arb_ifree(&intern);
    // From here intern owns the repaired record, so freeing or writing intern disposes of it too;
    // a separate zu_free would release it twice.
    intern.idb_ptr = fixed;
    const char *target = output ? output : name;
    // Without an output name dp is still the entry looked up above, and the write replaces that
    // object in place.
    if (output) {
        unsigned char minor = ID_ARB8;
        dp = db_diradd(gedp->dbip, output, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        if (!dp) {
            rt_db_free_internal(&intern);
            zu_vls_printf(gedp->ged_result, "Failed to write out new ARB %s\n", output);
            return GED_ERROR;
        }
    }
    if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Failed to write out new ARB %s\n", target);
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "Repair completed successfully and written to %s\n", target);
    return GED_OK;
}

// Parses the options, settles the output name and tolerance once, then hands each remaining word
// to repair_one.
int repair(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    int help = 0;
    const char *output = nullptr;
    fastf_t dist = 0;
    struct zu_opt_desc desc[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"o", "output-name", "<name>", zu_opt_str, &output, "Output object name"},
        {"t", "tol", "<#>", zu_opt_fastf_t, &dist, "Distance tolerance for snapping vertices"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    struct zu_vls msgs = ZU_VLS_EMPTY;
    // Parsing starts after the subcommand word. The words left over are gathered at the front,
    // which is why the loop below reads argv[1 + i].
    const int nin = zu_opt_parse(&msgs, static_cast<size_t>(argc - 1), argv + 1, desc);
    zu_vls_free(&msgs);
    if (nin < 0 && !(output && *output)) return GED_OK;
    if (output && !*output) output = nullptr;
    if (help || nin <= 0) {
        char *options = zu_opt_describe(desc, nullptr);
        zu_vls_printf(gedp->ged_result, "Usage: arb repair [options] input_arb\n\n");
        zu_vls_printf(gedp->ged_result, "Attempts to repair and canonicalize an ARB.\n\n");
        zu_vls_printf(gedp->ged_result, "Options:\n%s\n", options ? options : "");
        zu_free(options, "options");
        return GED_HELP;
    }
    if (output) {
        // Several inputs would all be written under the one new name.
        if (nin > 1) {
            zu_vls_printf(gedp->ged_result,
                          "When specifying an output object name, only one input at a time may be "
                          "processed.");
            return GED_ERROR;
        }
        if (db_lookup(gedp->dbip, output, 0)) {
            zu_vls_printf(gedp->ged_result, "Object %s already exists!\n", output);
            return GED_ERROR;
        }
    }
    struct zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 0.999999};
    // Zero, the starting value, means no tolerance was given. The square must change along with
    // the distance: 0.5 needs 0.25.
    if (dist > 0) {
        tol.dist = dist;
        tol.dist_sq = dist * dist;
    }
    int ret = GED_OK;
    // The flags are or-ed, so a failed input does not stop the later ones, yet still shows in the
    // value returned.
    for (int i = 0; i < nin; ++i) ret |= repair_one(gedp, argv[1 + i], output, &tol);
    return ret;
}

// The row of null pointers ends the table for zu_cmd.
const struct zu_cmdtab subcommands[] = {{"create", create}, {"repair", repair}, {nullptr, nullptr}};

}  // namespace

// Picks between the subcommands and the older four-word form. Subcommand names win: "arb create 10
// 20" has four words but goes to create, which then sees three and answers with its usage.
int ged_arb_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        print_usage(gedp, argv[0], true);
        return GED_HELP;
    }
    if (std::strcmp(argv[1], "create") == 0 || std::strcmp(argv[1], "repair") == 0) {
        // Stays an error unless zu_cmd stores a handler's own return value.
        int ret = GED_ERROR;
        zu_cmd(subcommands, argc - 1, argv + 1, 0, gedp, &ret);
        return ret;
    }
    if (argc == 4) {
        zu_log(
            "WARNING: The 'arb name rot fb' syntax is deprecated and will be removed in a future "
            "release.\n");
        zu_log("         Please use 'arb create name rot fb' instead.\n");
        return create(gedp, argc, argv);
    }
    print_usage(gedp, argv[0], false);
    return GED_ERROR;
}
