// db: one command giving access to many database commands as subcommands, with its own find
// and version; the older top-level find/dbfind and version/dbversion.

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include <geocmd/util.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zu/cmd.h>
#include <zu/getopt.h>
#include <zu/log.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_dbcmds_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

namespace {

constexpr const char *kFindUsage = "db find [-a] <objects>";
constexpr const char *kFindPurpose = "list combinations that reference specified objects";
constexpr const char *kVersionUsage = "db version";
constexpr const char *kVersionPurpose = "report the open database format version";
constexpr const char *kDbUsage = "[options] subcommand [args]";

// The forwarded subcommands, in table order; each runs the command of its name.
constexpr const char *kForwarded[] = {
    "adjust", "arced", "attr", "bo", "bot_face_sort", "bot_smooth", "c", "cat", "cc", "close",
    "closedb", "color", "comb", "comb_color", "concat", "copyeval", "cp", "dbip", "dump", "dup",
    "edcomb", "edit", "edmater", "expand", "facetize", "form", "g", "get", "get_type", "hide",
    "i", "importFg4Section", "item", "keep", "kill", "killall", "killtree", "l", "listeval",
    "log", "ls", "lt", "make", "make_name", "match", "mater", "mirror", "move_arb_edge",
    "move_arb_face", "mv", "mvall", "vedu", "nmg_collapse", "ocenter", "open", "opendb",
    "orotate", "oscale", "otranslate", "pathlist", "paths", "prcolor", "push", "put", "r", "rm",
    "rmater", "rmap", "rotate_arb_face", "shader", "shells", "showmats", "summary", "title",
    "tol", "tops", "track", "unhide", "units", "whatid", "whichair", "whichid", "wmater",
    "xpush"};
constexpr size_t kForwardedCount = sizeof(kForwarded) / sizeof(kForwarded[0]);
// Adding or removing a forwarded name fails to compile until this number is changed with it.
static_assert(kForwardedCount == 84);

// The command a forwarder runs: its own name, except close and open.
const char *forwarded_command(const char *row) {
    // The table also has rows named "closedb" and "opendb", which map to themselves, so both
    // spellings run the same command.
    if (std::strcmp(row, "close") == 0) return "closedb";
    if (std::strcmp(row, "open") == 0) return "opendb";
    return row;
}

// Answers the two help queries itself and otherwise runs the command through vud_odov with argv[0]
// replaced. argc must be at least 1, since av[0] is written; the dispatcher passes the subcommand
// name as the first word.
int forward(struct ged *gedp, const char *row, int argc, const char **argv) {
    const char *cmd = forwarded_command(row);
    // The query counts only as the sole argument; with more words the flag is passed on to the
    // command like other arguments.
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(gedp->ged_result, "db %s [args]\nrun the libgeocmd '%s' database command\n",
                      row, cmd);
        return GED_OK;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(gedp->ged_result, "run the libgeocmd '%s' database command\n", cmd);
        return GED_OK;
    }
    // Works on a copy so that the caller's argv keeps its words. The closing null is not counted
    // in argc: {"close"} becomes {"closedb", null} with argc still 1.
    std::vector<const char *> av(argv, argv + argc);
    av[0] = cmd;
    av.push_back(nullptr);
    return vud_odov(gedp, argc, av.data());
}

// One function per row, so that the help listing shows every row under its own name.
template <size_t N>
int forwarder(void *data, int argc, const char **argv) {
    // data is the gedp that ged_db_core hands to zu_cmd. N picks the name from the same array the
    // table is built from, so a row cannot run another row's command.
    return forward(static_cast<struct ged *>(data), kForwarded[N], argc, argv);
}

// Handles the bare name and the help queries, then passes the rest on with "find" as argv[0].
// _ged_find_refs does the database check and empties the result, so neither is done here.
int db_find(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", kFindUsage);
        return GED_HELP;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n%s\n", kFindUsage, kFindPurpose);
        return GED_OK;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", kFindPurpose);
        return GED_OK;
    }
    return _ged_find_refs(gedp, argc, argv);
}

// The database is touched only when no argument is given, so both help queries are answered even
// with none open. Arguments other than those queries give the usage line and GED_ERROR.
int db_version_sub(void *data, int argc, const char **argv) {
    auto *gedp = static_cast<struct ged *>(data);
    if (argc == 1) {
        if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
        zu_vls_trunc(gedp->ged_result, 0);
        if (!gedp->dbip) {
            zu_vls_printf(gedp->ged_result, "A database is not open!");
            return GED_ERROR;
        }
        zu_vls_printf(gedp->ged_result, "%d", db_version(gedp->dbip));
        return GED_OK;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n%s\n", kVersionUsage, kVersionPurpose);
        return GED_OK;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", kVersionPurpose);
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s", kVersionUsage);
    return GED_ERROR;
}

// Expands to {kForwarded[0], forwarder<0>}, {kForwarded[1], forwarder<1>} and so on. The 3 extra
// slots hold find, version and the null row that ends the table: 84 + 3 = 87.
template <size_t... N>
constexpr std::array<zu_cmdtab, kForwardedCount + 3> make_table(std::index_sequence<N...>) {
    return {{{kForwarded[N], forwarder<N>}..., {"find", db_find}, {"version", db_version_sub},
             {nullptr, nullptr}}};
}

const auto kSubcommands = make_table(std::make_index_sequence<kForwardedCount>{});

}  // namespace

// Sets *flag to 1 when the letter is present and leaves it alone otherwise, so the caller must set
// it to 0 first. On return zu_optind is the index of the first operand, which the caller reads.
int _ged_flag_option(struct ged *gedp, int argc, const char *argv[], char letter, int *flag) {
    // With letter 'a' the option string is "a"; having no colon, the option takes no value.
    const char letters[] = {letter, '\0'};
    // The scan position is global. Without this reset a second command would go on where the last
    // scan stopped.
    zu_optind = 1;
    const int opterr = zu_opterr;  // the message goes into the result instead
    zu_opterr = 0;
    int rc = GED_OK;
    char *const *words = const_cast<char *const *>(argv);
    // The loop ends through rc instead of a return, so zu_opterr is restored after an unknown
    // option as well.
    for (int c; rc == GED_OK && (c = zu_getopt(argc, words, letters)) != -1;) {
        if (c == letter) {
            *flag = 1;
        } else {
            zu_vls_printf(gedp->ged_result, "Unrecognized option - %c", zu_optopt);
            rc = GED_ERROR;
        }
    }
    zu_opterr = opterr;
    return rc;
}

// Scans the whole directory, loads each combination and compares its leaf names with the operands.
// Nothing is indexed, so the cost grows with the number of combinations. Names match as a whole,
// with no patterns.
int _ged_find_refs(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "<objects>");
        return GED_HELP;
    }
    int all = 0;
    if (_ged_flag_option(gedp, argc, argv, 'a', &all) != GED_OK) return GED_ERROR;
    struct db_i *dbip = gedp->dbip;
    // Buckets are read from the last to the first, so the output follows the hash table and not
    // the alphabet.
    for (int h = RT_DBNHASH - 1; h >= 0; --h) {
        for (struct directory *dp = db_dirptr(dbip, h); dp; dp = dp->d_next) {
            if (!(dp->d_flags & RT_DIR_COMB)) continue;
            // Hidden combinations are passed over unless -a was given.
            if (!all && (dp->d_flags & RT_DIR_HIDDEN)) continue;
            struct rt_db_internal intern;
            // A failed read ends the search; names found so far stay in the result ahead of the
            // message.
            if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
                zu_vls_printf(gedp->ged_result, "Database read error, aborting");
                return GED_ERROR;
            }
            auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
            // Operands start where the option scan stopped: for "find -a x y" zu_optind is 2 and k
            // takes 2 and 3. No other option scan may run between the two, as the index is global.
            for (int k = zu_optind; k < argc; ++k) {
                // Each matching member lists the combination once.
                if (comb)
                    _ged_edit_each_leaf(comb->tree, [&](union tree *leaf) {
                        if (leaf->tr_l.tl_name && std::strcmp(leaf->tr_l.tl_name, argv[k]) == 0)
                            zu_vls_printf(gedp->ged_result, "%s ", dp->d_namep);
                    });
            }
            rt_db_free_internal(&intern);
        }
    }
    return GED_OK;
}

// Splits the words at the first subcommand name: what stands before it is parsed as options of db,
// and what follows is dispatched with the subcommand as argv[0]. Help is settled before dispatch,
// and a line without a usable subcommand goes to a registered callback if there is one.
int ged_db_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);

    int help = 0;
    struct zu_opt_desc opts[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    const zu_cmdtab *cmds = kSubcommands.data();
    // n and v name the subcommands to describe; 0 and null ask for the general listing. The return
    // is GED_HELP in both cases.
    auto print_help = [&](int n, const char **v) {
        _ged_subcmd_help(gedp, opts, cmds, "db", kDbUsage, gedp, n, v);
        return GED_HELP;
    };
    if (argc == 1) return print_help(0, nullptr);
    // "db help cp" passes n = 1 and v = {"cp"}.
    if (std::strcmp(argv[1], "help") == 0)
        return argc == 2 ? print_help(0, nullptr) : print_help(argc - 2, argv + 2);

    // The first argument naming a subcommand; the words before it are options.
    int cmd_pos = -1;
    for (int k = 1; k < argc; ++k) {
        if (zu_cmd_valid(cmds, argv[k]) == 0) {
            cmd_pos = k;
            break;
        }
    }
    // For "db -h cp a b" cmd_pos is 2 and nopts is 1. With no subcommand, all words after "db" are
    // treated as options.
    const int nopts = (cmd_pos < 0 ? argc : cmd_pos) - 1;
    // The parser gets its own array, so argv stays intact for the callback and the error text
    // below.
    std::vector<const char *> before(argv + 1, argv + 1 + nopts);
    before.push_back(nullptr);
    const int loose = nopts ? zu_opt_parse(nullptr, static_cast<size_t>(nopts), before.data(), opts)
                            : 0;
    // Help wins over running: "db -h cp" describes cp and does not start it.
    if (help) return cmd_pos < 0 ? print_help(0, nullptr) : print_help(argc - cmd_pos, argv + cmd_pos);
    // A nonzero return from the option parser is handled like an unknown subcommand, even if a
    // valid one follows.
    if (cmd_pos < 0 || loose != 0) {
        ged_clbk_func f = nullptr;
        void *data = nullptr;
        if (ged_clbk_get(&f, &data, gedp, "db", 0) == GED_OK && f)
            return ged_clbk_exec(gedp->ged_result, gedp, 100, f, argc, argv, gedp, data);
        zu_vls_printf(gedp->ged_result, "db: unknown subcommand '%s'\n", argv[1]);
        _ged_subcmd_help(gedp, opts, cmds, "db", kDbUsage, gedp, 0, nullptr);
        // Two flags are combined, so a caller must test the bits; comparing the value with
        // GED_ERROR would miss this case.
        return GED_ERROR | GED_UNKNOWN;
    }
    int ret = GED_ERROR;
    // Two outcomes are kept apart: the return of zu_cmd tells whether a function was dispatched,
    // and ret carries that function's own status.
    if (zu_cmd(cmds, argc - cmd_pos, argv + cmd_pos, 0, gedp, &ret) != 0) {
        zu_vls_printf(gedp->ged_result, "db: subcommand '%s' could not be dispatched\n",
                      argv[cmd_pos]);
        return GED_ERROR;
    }
    return ret;
}

// The warning goes to the log, not into the result, so scripts that read the result get the names
// alone. A null or absent argv[0] is replaced by "find" in the message.
int ged_dbfind_core(struct ged *gedp, int argc, const char *argv[]) {
    zu_log("WARNING: top-level '%s' is deprecated and will be removed in a future release - use "
           "'db find' instead.\n",
           argc > 0 && argv[0] ? argv[0] : "find");
    return _ged_find_refs(gedp, argc, argv);
}

// Takes no operands: any extra word gives the usage line and GED_ERROR. Unlike the subcommand, it
// checks for a database before looking at the arguments, so even the usage needs one open.
int ged_dbversion_core(struct ged *gedp, int argc, const char *argv[]) {
    if (argc > 0 && argv[0])
        zu_log("WARNING: top-level '%s' is deprecated and will be removed in a future release - "
               "use 'db version' instead.\n",
               argv[0]);
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%d", db_version(gedp->dbip));
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
    return GED_ERROR;
}
