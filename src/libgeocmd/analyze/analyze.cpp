// analyze: per-primitive summaries, point-in-solid tests and point clouds filtered by solids.

#include <cstring>
#include <string>
#include <vector>

#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/overlap.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/cmd.h>
#include <zu/log.h>
#include <zu/opt.h>
#include <zu/parallel.h>
#include <zu/vls.h>

#include "../ged_analysis_private.h"
#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "analyze_private.h"

namespace {

// Finds the subcommand among the arguments, parses the options before it and hands the rest to a
// handler; without a subcommand the arguments are summarised as objects. ged_analyze_core keeps
// the context on its stack, and the handlers get it as an untyped pointer. It carries the tables
// from which find_operation picks a function by operator and operand types. Intersect and subtract
// share one routine that folds the operands through temporary database objects, and these are
// removed and renamed by running ordinary commands with the result string saved around them.
const char *kSummarizeUsage = "analyze [options] summarize obj1 <obj2 ...>";
const char *kSummarizePurpose = "Summary of analytical information about listed objects";
const char *kInsideUsage = "analyze [options] inside obj x y z ";
const char *kInsidePurpose = "Determine if the point x,y,z is inside the object obj";
const char *kIntersectUsage = "analyze [options] intersect [-o out_obj] obj1 obj2 <...>";
const char *kIntersectPurpose = "Intersect obj1 with obj2 and any subsequent objs";
const char *kSubtractUsage = "analyze [options] subtract [-o out_obj] obj1 obj2 <...>";
const char *kSubtractPurpose = "Subtract obj2 (and any subsequent objects) from obj1";

// The help protocol of the subcommands: true when it answered, with the flags in ret.
bool subcmd_help(struct ged *gedp, const char *usage, const char *purpose, int argc, const char **argv,
                 int *ret) {
    // The two flags count only as the sole argument; with anything after them they are passed on
    // as ordinary words. A bare subcommand prints its usage but reports GED_ERROR, unlike the two
    // flags.
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n%s\n", usage, purpose);
        *ret = GED_OK;
        return true;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", purpose);
        *ret = GED_OK;
        return true;
    }
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%s\n", usage);
        *ret = GED_ERROR;
        return true;
    }
    return false;
}

// The checks every subcommand makes after its help protocol.
int subcmd_checks(struct ged *gedp, int argc) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (argc < 2) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_trunc(gedp->ged_result, 0);
    return GED_OK;
}

// The type of an entry as the operation tables key it.
int entry_type(const struct directory *dp) {
    return (dp->d_flags & RT_DIR_COMB) ? ID_COMBINATION : dp->d_minor_type;
}

int analyze_inside(void *ds, int argc, const char **argv) {
    auto *ctx = static_cast<analyze_context *>(ds);
    struct ged *gedp = ctx->gedp;
    int ret = GED_OK;
    if (subcmd_help(gedp, kInsideUsage, kInsidePurpose, argc, argv, &ret)) return ret;
    if (subcmd_checks(gedp, argc) != GED_OK) return GED_ERROR;
    if (argc - 1 != 2 && argc - 1 != 4) {
        zu_vls_printf(gedp->ged_result, "%s\n", kInsideUsage);
        return GED_HELP;
    }
    struct directory *dp = db_lookup(gedp->dbip, argv[1], 0);
    if (!dp) {
        zu_vls_sprintf(gedp->ged_result, "specified object %s not found.\n", argv[1]);
        return GED_ERROR;
    }
    vect_t pt;
    struct zu_vls msg;
    zu_vls_init(&msg);
    if (zu_opt_vect_t(&msg, (size_t)(argc - 2), argv + 2, &pt) < 0) {
        zu_vls_sprintf(gedp->ged_result, "invalid point specification:\n%s\n", zu_vls_cstr(&msg));
        zu_vls_free(&msg);
        return GED_ERROR;
    }
    zu_vls_free(&msg);

    int inside = 0;
    {
        // The inner block ends the tester's life before the result is written. A failed load is an
        // error of its own and is not reported as 0, which means outside.
        point_tester tester;
        if (!tester.load(gedp->dbip, dp->d_namep)) {
            zu_vls_sprintf(gedp->ged_result, "point test failed\n");
            return GED_ERROR;
        }
        inside = tester.inside(pt);
    }
    zu_vls_sprintf(gedp->ged_result, "%d\n", inside);
    return GED_OK;
}

// intersect ('+') and subtract ('-'): the first object filtered by each further one in turn.
int analyze_pnts_op(void *ds, char op, const char *usage, const char *purpose, const char *t1,
                    const char *t2, int argc, const char **argv) {
    auto *ctx = static_cast<analyze_context *>(ds);
    struct ged *gedp = ctx->gedp;
    int ret = GED_OK;
    if (subcmd_help(gedp, usage, purpose, argc, argv, &ret)) return ret;
    if (subcmd_checks(gedp, argc) != GED_OK) return GED_ERROR;
    int help = 0;
    const char *out = nullptr;
    struct zu_opt_desc d[3] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"o", "output", "name", zu_opt_str, &out, "Specify output object"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // Parsed from a copy without the command name; n is what is left after the options, and the
    // operands are then read from av[0] on.
    std::vector<const char *> av(argv + 1, argv + argc);
    const int n = zu_opt_parse(nullptr, av.size(), av.data(), d);
    if (help || n < 2) {
        zu_vls_printf(gedp->ged_result, "%s\n", usage);
        return GED_HELP;
    }
    struct db_i *dbip = gedp->dbip;
    // Checked before any work, because rename_object removes whatever holds the target name.
    if (out && db_lookup(dbip, out, 0)) {
        zu_vls_sprintf(gedp->ged_result, "specified output object %s already exists.\n", out);
        return GED_ERROR;
    }
    struct directory *dp1 = db_lookup(dbip, av[0], 1);
    struct directory *dp2 = dp1 ? db_lookup(dbip, av[1], 1) : nullptr;
    if (!dp1 || !dp2) {
        zu_vls_sprintf(gedp->ged_result, "object %s does not exist.\n", dp1 ? av[1] : av[0]);
        return GED_ERROR;
    }
    analyze_op_t f = find_operation(ctx, op, entry_type(dp1), entry_type(dp2));
    if (!f) {
        zu_vls_sprintf(gedp->ged_result, "Unsupported type pairing\n");
        return GED_ERROR;
    }
    remove_object(gedp, t1);
    // f writes its result under t1 and returns the count printed at the end, or a negative value
    // on failure. With A, B and C the calls are f(t1, A, B), then f(t2, t1, C), and t2 is renamed
    // to t1.
    long kept = f(t1, gedp, op, dp1->d_namep, dp2->d_namep);
    if (kept < 0) {
        remove_object(gedp, t1);
        return GED_ERROR;
    }
    for (int i = 2; i < n; i++) {
        // Looked up again in each round because t1 has been replaced under the same name; the
        // lookup also catches a rename that failed, which run_quietly does not report. The type is
        // taken afresh too, since the choice of operation depends on it.
        struct directory *tdp = db_lookup(dbip, t1, 0);
        struct directory *odp = db_lookup(dbip, av[(size_t)i], 1);
        if (!tdp || !odp) {
            zu_vls_sprintf(gedp->ged_result, "object %s does not exist.\n", odp ? t1 : av[(size_t)i]);
            remove_object(gedp, t1);
            remove_object(gedp, t2);
            return GED_ERROR;
        }
        f = find_operation(ctx, op, entry_type(tdp), entry_type(odp));
        if (!f) {
            zu_vls_sprintf(gedp->ged_result, "Unsupported type pairing\n");
            remove_object(gedp, t1);
            remove_object(gedp, t2);
            return GED_ERROR;
        }
        // The result needs a second name because t1 is still an input. The rename comes before the
        // failure test, so the error path removes both names.
        kept = f(t2, gedp, op, t1, odp->d_namep);
        rename_object(gedp, t2, t1);
        if (kept < 0) {
            remove_object(gedp, t1);
            remove_object(gedp, t2);
            return GED_ERROR;
        }
    }
    // With -o the result moves to its new name and the removal after it finds nothing; without -o
    // the result is dropped and only the count remains.
    if (out) rename_object(gedp, t1, out);
    remove_object(gedp, t1);
    zu_vls_sprintf(gedp->ged_result, "%ld\n", kept);
    return GED_OK;
}

int analyze_intersect(void *ds, int argc, const char **argv) {
    return analyze_pnts_op(ds, '+', kIntersectUsage, kIntersectPurpose, "___analyze_cmd_intersect_tmp_obj__",
                           "___analyze_cmd_intersect_tmp_obj_2__", argc, argv);
}

int analyze_subtract(void *ds, int argc, const char **argv) {
    return analyze_pnts_op(ds, '-', kSubtractUsage, kSubtractPurpose, "___analyze_cmd_subtract_tmp_obj__",
                           "___analyze_cmd_subtract_tmp_obj_2__", argc, argv);
}

// One table serves the search for the subcommand, the help listing and the dispatch, so a new
// subcommand is made known by its row here; the null row ends it.
const struct zu_cmdtab kSubcommands[] = {
    {"summarize", analyze_summarize},
    {"inside", analyze_inside},
    {"intersect", analyze_intersect},
    {"subtract", analyze_subtract},
    {nullptr, nullptr},
};

// Runs a command through the executor with the result string kept as it was.
void run_quietly(struct ged *gedp, std::vector<const char *> words) {
    struct zu_vls saved;
    zu_vls_init(&saved);
    zu_vls_vlscat(&saved, gedp->ged_result);
    const int argc = (int)words.size();
    words.push_back(nullptr);
    (void)vud_odov(gedp, argc, words.data());
    // Whatever the command wrote is thrown away and the saved text put back; its status is dropped
    // too, so a caller that depends on the outcome has to look the object up.
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_vlscat(gedp->ged_result, &saved);
    zu_vls_free(&saved);
}

}  // namespace

int analyze_summarize(void *ds, int argc, const char **argv) {
    auto *ctx = static_cast<analyze_context *>(ds);
    struct ged *gedp = ctx->gedp;
    int ret = GED_OK;
    if (subcmd_help(gedp, kSummarizeUsage, kSummarizePurpose, argc, argv, &ret)) return ret;
    if (subcmd_checks(gedp, argc) != GED_OK) return GED_ERROR;
    for (int i = 1; i < argc; i++) {
        struct directory *dp = db_lookup(gedp->dbip, argv[i], 1);
        // An unknown name is skipped and the remaining objects are still handled; a read failure
        // instead ends the command.
        if (!dp) continue;
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read failure.");
            return GED_ERROR;
        }
        _ged_do_list(gedp, dp, 1);
        switch (intern.idb_minor_type) {
            case ID_TOR: case ID_TGC: case ID_ELL: case ID_VOL: case ID_PIPE: case ID_PARTICLE:
            case ID_RPC: case ID_RHC: case ID_EPA: case ID_ETO: case ID_EXTRUDE: case ID_BOT:
            case ID_HYP:
                analyze_general(gedp, &intern);
                break;
            case ID_ARB8: analyze_arb8(gedp, &intern); break;
            case ID_ARS: analyze_ars(gedp, &intern); break;
            case ID_ARBN: analyze_arbn(gedp, &intern); break;
            case ID_SKETCH: analyze_sketch(gedp, &intern); break;
            case ID_SUPERELL: analyze_superell(gedp, &intern); break;
            default: {
                const int t = intern.idb_minor_type;
                // The range test guards the index into OBJ; a type outside it is named "unknown".
                const char *name = (t >= 0 && t <= ID_MAXIMUM) ? OBJ[t].ft_name : "unknown";
                zu_vls_printf(gedp->ged_result, "\nanalyze: unable to process %s solid\n", name);
            }
        }
        rt_db_free_internal(&intern);
    }
    return GED_OK;
}

int analyze_type_class(int type) {
    // The listed types are taken out first because the range test below would otherwise count
    // those inside it as volumetric. Types outside the range are non-volumetric.
    switch (type) {
        case ID_GRIP: case ID_JOINT: case ID_UNUSED1: case ID_BINUNIF: case ID_UNUSED2:
        case ID_CONSTRAINT: case ID_PNTS: case ID_ANNOT:
            return ANALYZE_KEY_NON_VOLUMETRIC;
        default:
            return (type >= ID_TOR && type <= ID_HRT) ? ANALYZE_KEY_VOLUMETRIC : ANALYZE_KEY_NON_VOLUMETRIC;
    }
}

analyze_op_t find_operation(struct analyze_context *ctx, char op, int type1, int type2) {
    const auto *table = op == '+' ? &ctx->i_ops : op == '-' ? &ctx->s_ops : nullptr;
    if (!table) return nullptr;
    const int c1 = analyze_type_class(type1), c2 = analyze_type_class(type2);
    // The exact pair is tried first and the pair of classes last. A point cloud with an ID_ARB8
    // misses on (ID_PNTS, ID_ARB8) and hits on (ID_PNTS, ANALYZE_KEY_VOLUMETRIC); with the
    // operands swapped each lookup misses and the result is null. Class keys share the int space
    // of the types, so their values must not equal a type number.
    for (const auto &key : {std::make_pair(type1, type2), std::make_pair(type1, c2),
                            std::make_pair(c1, type2), std::make_pair(c1, c2)}) {
        auto it = table->find(key);
        if (it != table->end()) return it->second;
    }
    return nullptr;
}

void remove_object(struct ged *gedp, const char *name) { run_quietly(gedp, {"kill", "-f", "-q", name}); }

void rename_object(struct ged *gedp, const char *from, const char *to) {
    // Frees the name for mv. An object already stored under it is lost without a message, so
    // callers must check first if it matters.
    remove_object(gedp, to);
    run_quietly(gedp, {"mv", from, to});
}

int ged_analyze_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc < 1 || !argv) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);

    int help = 0;
    analyze_context ctx;
    ctx.gedp = gedp;
    ctx.cmds = kSubcommands;
    struct zu_opt_desc gopts[3] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"v", "verbose", "", nullptr, &ctx.verbosity, "Verbose output"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    ctx.gopts = gopts;
    // The only pairing registered is a point cloud with a volume, in that order. Both tables name
    // the same function, which is passed the op character along with the operands.
    const std::pair<int, int> key(ID_PNTS, ANALYZE_KEY_VOLUMETRIC);
    ctx.i_ops[key] = op_pnts_vol;
    ctx.s_ops[key] = op_pnts_vol;
    const char *cmdargs = "[options] subcommand [args]";

    if (argc == 1) return _ged_subcmd_help(gedp, gopts, kSubcommands, "analyze", cmdargs, &ctx, 0, nullptr);

    int pos = -1;
    // The first word that names a subcommand wins, so an object called "inside" placed before it
    // would be read as the subcommand.
    for (int i = 1; i < argc && pos < 0; i++)
        if (argv[i] && zu_cmd_valid(kSubcommands, argv[i]) == 0) pos = i;
    // The options before the subcommand (all arguments without one), parsed from a copy so that
    // the summary without a subcommand still gets the whole vector.
    std::vector<const char *> opts(argv + 1, argv + (pos < 0 ? argc : pos));
    if (!opts.empty()) (void)zu_opt_parse(nullptr, opts.size(), opts.data(), gopts);

    if (help) {
        if (pos >= 0)
            _ged_subcmd_help(gedp, gopts, kSubcommands, "analyze", cmdargs, &ctx, argc - pos, argv + pos);
        else
            _ged_subcmd_help(gedp, gopts, kSubcommands, "analyze", cmdargs, &ctx, 0, nullptr);
        return GED_OK;
    }
    if (pos < 0) {
        std::vector<const char *> av(argv, argv + argc);
        av[0] = "summarize";
        av.push_back(nullptr);
        return analyze_summarize(&ctx, argc, av.data());
    }
    int ret = GED_ERROR;
    // Passing argv from pos makes the subcommand's own name argv[0], on which the counts in
    // subcmd_help depend. The handler's status comes back in ret; the return value of zu_cmd only
    // tells whether one was found.
    if (zu_cmd(kSubcommands, argc - pos, argv + pos, 0, &ctx, &ret) != 0) {
        zu_vls_printf(gedp->ged_result, "subcommand %s not defined", argv[pos]);
        return GED_ERROR;
    }
    return ret;
}
