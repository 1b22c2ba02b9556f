// process: list the child processes of the context and abort them by id or program name.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <geocmd/ged.h>
#include <zu/log.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/process.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

namespace {

// Limit for one listed line, counting the process id column as well as the command.
constexpr size_t kLineMax = 80;

// The table stores untyped pointers, so this cast is the one place that states what they are. The
// index must be below the table's count.
ged_subprocess *child_at(struct ged *gedp, int64_t k) {
    return static_cast<ged_subprocess *>(ZU_PTBL_GET(&gedp->ged_subprocesses, k));
}

// The program's base name without extension, or false when the child has no argument vector.
bool program_name(ged_subprocess *rrp, std::string *name, int *argc,
                  const char *const **argv) {
    const char *cmd = nullptr;
    *argc = zu_process_args_n(rrp->process, &cmd, argv);
    // Without a first argument there is no name to take. The listing warns about such a child, and
    // the glob search passes over it.
    if (*argc <= 0 || !*argv) return false;
    struct zu_vls core = ZU_VLS_EMPTY;
    // Only the first argument is used, with its directory stripped. This is the text that globs
    // are matched against.
    zu_path_component(&core, (*argv)[0], ZU_PATH_COMPONENT_CORE);
    *name = zu_vls_cstr(&core);
    zu_vls_free(&core);
    return true;
}

// Ends the process and marks its entry as aborted. The entry stays in the table, so loops over the
// table can go on by index after this call.
void abort_child(ged_subprocess *rrp) {
    zu_pid_terminate(zu_process_pid(rrp->process));
    rrp->aborted = 1;
}

// Goes through the children twice: once to find the widest process id, then to format the lines.
// With ids 812 and 10457 the width is 5, so 812 is padded with two spaces and the commands line
// up.
int list_children(struct ged *gedp) {
    int width = 0;
    for (int64_t k = 0; k < gedp->ged_subprocesses.count; ++k) {
        char digits[32];
        int n = snprintf(digits, sizeof(digits), "%d", zu_process_pid(child_at(gedp, k)->process));
        if (n > width) width = n;
    }
    struct zu_vls lines = ZU_VLS_EMPTY;
    for (int64_t k = 0; k < gedp->ged_subprocesses.count; ++k) {
        ged_subprocess *rrp = child_at(gedp, k);
        std::string name;
        int argc = 0;
        const char *const *argv = nullptr;
        if (!program_name(rrp, &name, &argc, &argv)) {
            zu_log("Warning: no arguments for process!\n");
            continue;
        }
        struct zu_vls line = ZU_VLS_EMPTY;
        zu_vls_printf(&line, "%*d %s", width, zu_process_pid(rrp->process), name.c_str());
        for (int a = 1; a < argc; ++a) zu_vls_printf(&line, " %s", argv[a]);
        // Taking the smaller of the two lengths leaves short lines alone and cuts a 120-character
        // line to 80. The newline is added afterwards, so it is never cut off.
        zu_vls_trunc(&line, static_cast<int>(std::min(zu_vls_strlen(&line), kLineMax)));
        zu_vls_printf(&lines, "%s\n", zu_vls_cstr(&line));
        zu_vls_free(&line);
    }
    // Tests the text rather than the table's count, so a table whose children were all skipped
    // also reports that nothing is running.
    if (zu_vls_strlen(&lines) > 0) {
        struct zu_vls header = ZU_VLS_EMPTY;
        // Pads the heading so that PID ends where the ids end: for a width of 5, two spaces come
        // before the three letters.
        zu_vls_printf(&header, "%*cPID CMD", width - 3, ' ');
        zu_vls_printf(gedp->ged_result, "%s\n%s", zu_vls_cstr(&header), zu_vls_cstr(&lines));
        zu_vls_free(&header);
    } else {
        zu_vls_printf(gedp->ged_result, "No currently running GED subprocesses.");
    }
    zu_vls_free(&lines);
    return GED_OK;
}

// The children form the outer loop and the given ids the inner one. An id listed twice therefore
// still aborts its child only once, because the first match leaves the inner loop.
int abort_by_pid(struct ged *gedp, int argc, const char *argv[]) {
    for (int64_t k = 0; k < gedp->ged_subprocesses.count; ++k) {
        ged_subprocess *rrp = child_at(gedp, k);
        for (int a = 0; a < argc; ++a) {
            int pid = 0;
            if (zu_opt_int(nullptr, 1, &argv[a], &pid) == -1) {
                zu_vls_printf(gedp->ged_result, "PID argument %s is not a valid process id.",
                              argv[a]);
                return GED_ERROR;
            }
            if (pid == zu_process_pid(rrp->process)) {
                abort_child(rrp);
                break;
            }
        }
    }
    return GED_OK;
}

int abort_by_glob(struct ged *gedp, int argc, const char *argv[]) {
    for (int64_t k = 0; k < gedp->ged_subprocesses.count; ++k) {
        ged_subprocess *rrp = child_at(gedp, k);
        std::string name;
        int cargc = 0;
        const char *const *cargv = nullptr;
        if (!program_name(rrp, &name, &cargc, &cargv)) continue;
        for (int a = 0; a < argc; ++a) {
            // Zero means a match here, as with fnmatch. Leaving the loop at the first match keeps
            // a child that fits several patterns from being aborted twice.
            if (zu_path_match(argv[a], name.c_str(), 0) == 0) {
                abort_child(rrp);
                break;
            }
        }
    }
    return GED_OK;
}

}  // namespace

// Clears the old result, then picks the subcommand by its word and its number of arguments. The
// abort forms get only the words after the subcommand, so "process pabort 12 34" hands over two
// ids. A subcommand with too few words falls through to the usage text.
int ged_process_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_trunc(gedp->ged_result, 0);

    if (argc == 2 && std::strcmp(argv[1], "list") == 0) return list_children(gedp);
    if (argc > 2 && std::strcmp(argv[1], "pabort") == 0)
        return abort_by_pid(gedp, argc - 2, argv + 2);
    if (argc > 2 && std::strcmp(argv[1], "gabort") == 0)
        return abort_by_glob(gedp, argc - 2, argv + 2);
    // Has to stand after the abort forms, which accept any number of ids or patterns.
    if (argc > 3) return GED_ERROR;

    zu_vls_printf(gedp->ged_result, "Usage: process [subcommand]\n\n");
    zu_vls_printf(gedp->ged_result, "Subcommands:\n\n");
    zu_vls_printf(gedp->ged_result, "  list          - List all currently running subprocesses.\n");
    zu_vls_printf(gedp->ged_result, "  pabort <pid>  - Abort the specified subprocess.\n\n");
    zu_vls_printf(gedp->ged_result,
                  "  gabort <glob> - Abort all subprocesses whose command matches the glob "
                  "expression.\n\n");
    return GED_ERROR;
}
