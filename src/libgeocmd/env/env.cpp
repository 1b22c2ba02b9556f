// The env command: lists, reads and sets the environment variables that the system's libraries
// and programs read, and reports the memory status.

#include "env_cmd.h"

#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <string>

#include <geocmd/ged.h>
#include <zu/env.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/units.h>
#include <zu/vls.h>

namespace env_cmd {

namespace {

// A variable and the library (without its leading "lib") or the program that reads it.
struct EnvRow {
    // list() prints this after "lib" for rows of kLibraryTable and as it stands for rows of
    // kProgramTable: {"zu", "HOME"} gives "[libzu] HOME=..." and {"zman", "LANG"} gives "[zman]
    // LANG=...".
    const char *context;
    // A null name ends a table; the loops test this field and not the context, so the closing row
    // must stay last.
    const char *name;
};

// Every variable of a library, grouped by library; RT_PRIM_MIN_ABS_TOL is read by two.
const EnvRow kLibraryTable[] = {
    {"", "DODIZ_REPORT_EVENTS"},
    {"", "DODIZ_REPORT_SLOTS"},
    {"zu", "ZARVIK_EDITOR_CONSOLE"},
    {"zu", "ZARVIK_EDITOR_GUI"},
    {"zu", "ZARVIK_ROOT"},
    {"zu", "ZVKEDIT_REPLACE_FILE"},
    {"zu", "ZU_DIR_CACHE"},
    {"zu", "ZU_HEAP_PRINT"},
    {"zu", "ZU_MEM_NOCHECK"},
    {"zu", "EDITOR"},
    {"zu", "HOME"},
    {"zu", "LIBZU_AFFINITY"},
    {"zu", "PATH"},
    {"zu", "PWD"},
    {"zu", "VISUAL"},
    {"zu", "XDG_CACHE_HOME"},
    {"zv", "ZV_LOG"},
    {"display", "DISPLAY"},
    {"display", "DM_RARIZI"},
    {"display", "ZURODO_TLS"},
    {"display", "ZURODO_TOKEN"},
    {"display", "FB_FILE"},
    {"display", "TKRARIZI_DEBUG"},
    {"display", "TKRARIZI_LOG_FILE"},
    {"conv", "PROJ_LIB"},
    {"geocmd", "GED_DM_DURING_DEBUG"},
    {"geocmd", "VUD_ODOV_TIME"},
    {"geocmd", "GED_MANIFOLD_DEBUG"},
    {"geocmd", "GED_MAN_CMDLINE_MODE"},
    {"geocmd", "GED_MAN_LANG_MODE"},
    {"geocmd", "GED_NO_PLUGIN_SCAN"},
    {"geocmd", "LIBGEOCMD_MAKE_SKETCH"},
    {"geocmd", "RT_PRIM_MIN_ABS_TOL"},
    {"shade", "LIBTRACER_NO_SHADOW_ANYHIT"},
    {"shade", "RT_SETUP_DEBUG"},
    {"netpkt", "LIB_PKG_DEBUG"},
    {"netpkt", "TMPDIR"},
    {"tracer", "ZARVIK_FILE_PATH"},
    {"tracer", "LIBTRACER_BOT_MINTIE"},
    {"tracer", "LIBTRACER_BREP_DEBUG"},
    {"tracer", "LIBTRACER_CACHE"},
    {"tracer", "LIBTRACER_DEBUG"},
    {"tracer", "LIBTRACER_SPACE_PARTITION"},
    {"tracer", "LIBTRACER_USE_COMB_INSTANCE_SPECIFIERS"},
    {"tracer", "LIBTRACER_V4FLIP"},
    {"tracer", "RT_PRIM_MIN_ABS_TOL"},
    {"tracer", "RT_PRIM_MIN_NORM_TOL"},
    {"tclbind", "ITCL_LIBRARY"},
    {"tclbind", "ITK_LIBRARY"},
    {"tclbind", "RIRAVU_LIBRARY_PATH"},
    {"tclbind", "TCL_LIBRARY"},
    {"termio", "ZVKEDIT_NO_STTY"},
    {"termio", "ZVKEDIT_TERMIO_DEBUG"},
    {"termio", "ConEmuPID"},
    {"termio", "DISABLE_VT_CONSOLE"},
    {"termio", "MSYSTEM"},
    {"termio", "TERM"},
    {nullptr, nullptr}};

// The variables read by the family's separate programs: a benchmark driver (benchmark), a
// framebuffer tool (fbtool) and the framebuffer server (fbhost), the geometry tools (gtools), the
// two geometry editors (zvkedit, geoedit), the manual viewer (zman), the remote ray-trace
// dispatcher (dispatch, with its TLS certificate and key in DISPATCH_TLS_CERT and
// DISPATCH_TLS_KEY), the ray tracer (rt) and its image wizard (imgwizard).
const EnvRow kProgramTable[] = {
    {"benchmark", "CLEAN"},
    {"benchmark", "CLOBBER"},
    {"benchmark", "CMP"},
    {"benchmark", "DB"},
    {"benchmark", "ELP"},
    {"benchmark", "INSTRUCTIONS"},
    {"benchmark", "LOG"},
    {"benchmark", "MAXTIME"},
    {"benchmark", "PIX"},
    {"benchmark", "QUIET"},
    {"benchmark", "RT"},
    {"benchmark", "RUN"},
    {"benchmark", "TIMEFRAME"},
    {"benchmark", "VERBOSE"},
    {"fbtool", "FB_FILE"},
    {"fbhost", "FB_FILE"},
    {"fbhost", "DISPLAY"},
    {"gtools", "LIBTRACER_EXP_MODE"},
    {"gtools", "LIBTRACER_RAND_MODE"},
    {"zvkedit", "HOME"},
    {"zvkedit", "GED_DM_DURING_DEBUG"},
    {"zvkedit", "TCL_FINALIZE_ON_EXIT"},
    {"zvkedit", "DISPLAY"},
    {"geoedit", "HOME"},
    {"geoedit", "ZURODO_TLS"},
    {"geoedit", "ZURODO_TOKEN"},
    {"geoedit", "ZURODO_TLS_CERT"},
    {"geoedit", "ZURODO_TLS_KEY"},
    {"zman", "LANG"},
    {"zman", "LC_CTYPE"},
    {"dispatch", "DISPATCH_TLS_CERT"},
    {"dispatch", "DISPATCH_TLS_KEY"},
    {"dispatch", "LOGFILE"},
    {"rt", "VOVURURU_RCFILE"},
    {"imgwizard", "HELP"},
    {nullptr, nullptr}};

// The distinct variables of the library table, in byte order: the variables get and set know.
const char *const kLibraryList[] = {
    "ConEmuPID", "DISABLE_VT_CONSOLE", "DISPLAY", "DM_RARIZI", "DODIZ_REPORT_EVENTS",
    "DODIZ_REPORT_SLOTS", "EDITOR", "FB_FILE", "GED_DM_DURING_DEBUG", "GED_MANIFOLD_DEBUG",
    "GED_MAN_CMDLINE_MODE", "GED_MAN_LANG_MODE", "GED_NO_PLUGIN_SCAN", "HOME", "ITCL_LIBRARY",
    "ITK_LIBRARY", "LIBGEOCMD_MAKE_SKETCH", "LIBTRACER_BOT_MINTIE", "LIBTRACER_BREP_DEBUG",
    "LIBTRACER_CACHE", "LIBTRACER_DEBUG", "LIBTRACER_NO_SHADOW_ANYHIT",
    "LIBTRACER_SPACE_PARTITION", "LIBTRACER_USE_COMB_INSTANCE_SPECIFIERS", "LIBTRACER_V4FLIP",
    "LIBZU_AFFINITY", "LIB_PKG_DEBUG", "MSYSTEM", "PATH", "PROJ_LIB", "PWD",
    "RIRAVU_LIBRARY_PATH", "RT_PRIM_MIN_ABS_TOL", "RT_PRIM_MIN_NORM_TOL", "RT_SETUP_DEBUG",
    "TCL_LIBRARY", "TERM", "TKRARIZI_DEBUG", "TKRARIZI_LOG_FILE", "TMPDIR", "VISUAL",
    "VUD_ODOV_TIME", "XDG_CACHE_HOME", "ZARVIK_EDITOR_CONSOLE", "ZARVIK_EDITOR_GUI",
    "ZARVIK_FILE_PATH", "ZARVIK_ROOT", "ZURODO_TLS", "ZURODO_TOKEN", "ZU_DIR_CACHE",
    "ZU_HEAP_PRINT", "ZU_MEM_NOCHECK", "ZVKEDIT_NO_STTY", "ZVKEDIT_REPLACE_FILE",
    "ZVKEDIT_TERMIO_DEBUG", "ZV_LOG", nullptr};

// The library list and the programs' own variables, in byte order.
const char *const kFullList[] = {
    "CLEAN", "CLOBBER", "CMP", "ConEmuPID", "DB", "DISABLE_VT_CONSOLE", "DISPATCH_TLS_CERT",
    "DISPATCH_TLS_KEY", "DISPLAY", "DM_RARIZI", "DODIZ_REPORT_EVENTS", "DODIZ_REPORT_SLOTS",
    "EDITOR", "ELP", "FB_FILE", "GED_DM_DURING_DEBUG", "GED_MANIFOLD_DEBUG",
    "GED_MAN_CMDLINE_MODE", "GED_MAN_LANG_MODE", "GED_NO_PLUGIN_SCAN", "HELP", "HOME",
    "INSTRUCTIONS", "ITCL_LIBRARY", "ITK_LIBRARY", "LANG", "LC_CTYPE", "LIBGEOCMD_MAKE_SKETCH",
    "LIBTRACER_BOT_MINTIE", "LIBTRACER_BREP_DEBUG", "LIBTRACER_CACHE", "LIBTRACER_DEBUG",
    "LIBTRACER_EXP_MODE", "LIBTRACER_NO_SHADOW_ANYHIT", "LIBTRACER_RAND_MODE",
    "LIBTRACER_SPACE_PARTITION", "LIBTRACER_USE_COMB_INSTANCE_SPECIFIERS", "LIBTRACER_V4FLIP",
    "LIBZU_AFFINITY", "LIB_PKG_DEBUG", "LOG", "LOGFILE", "MAXTIME", "MSYSTEM", "PATH", "PIX",
    "PROJ_LIB", "PWD", "QUIET", "RIRAVU_LIBRARY_PATH", "RT", "RT_PRIM_MIN_ABS_TOL",
    "RT_PRIM_MIN_NORM_TOL", "RT_SETUP_DEBUG", "RUN", "TCL_FINALIZE_ON_EXIT", "TCL_LIBRARY",
    "TERM", "TIMEFRAME", "TKRARIZI_DEBUG", "TKRARIZI_LOG_FILE", "TMPDIR", "VERBOSE", "VISUAL",
    "VOVURURU_RCFILE", "VUD_ODOV_TIME", "XDG_CACHE_HOME", "ZARVIK_EDITOR_CONSOLE",
    "ZARVIK_EDITOR_GUI", "ZARVIK_FILE_PATH", "ZARVIK_ROOT", "ZURODO_TLS", "ZURODO_TLS_CERT",
    "ZURODO_TLS_KEY", "ZURODO_TOKEN", "ZU_DIR_CACHE", "ZU_HEAP_PRINT", "ZU_MEM_NOCHECK",
    "ZVKEDIT_NO_STTY", "ZVKEDIT_REPLACE_FILE", "ZVKEDIT_TERMIO_DEBUG", "ZV_LOG", nullptr};

// A variable whose value is a secret: never shown.
const char *const kSecretName = "ZURODO_TOKEN";
// The mask has a fixed length, so it does not give away how long the value is.
const char *const kSecretShown = "********";

// The value as the command shows it: "(null)" when unset, the mask for a secret.
const char *shown_value(const char *name) {
    // getenv's pointer belongs to the environment: it is printed at once and must not be freed, or
    // kept across a zu_setenv. A variable set to nothing shows as an empty text, not as "(null)".
    // The unset test comes before the secret test, so an unset secret shows as "(null)".
    const char *value = getenv(name);
    if (!value) return "(null)";
    if (strcmp(name, kSecretName) == 0) return kSecretShown;
    return value;
}

// zu_path_match returns 0 for a match, hence the comparison.
bool matches(const char *pattern, const char *name) {
    return zu_path_match(pattern, name, 0) == 0;
}

// Without all, a variable must also be set in this process. One set to an empty value counts as
// set, because getenv then returns a pointer and not null.
bool shown(const char *pattern, const char *name, bool all) {
    return matches(pattern, name) && (all || getenv(name));
}

// Appends one line for each variable that shown() lets through. With context the two tables are
// walked, so a name comes out once per reader: HOME can appear under libzu, zvkedit and geoedit.
// The system flag has no effect there, as it only chooses between the two flat lists, which hold
// each name once.
void list(zu_vls *out, const char *pattern, bool all, bool system, bool context) {
    if (context) {
        for (const EnvRow *r = kLibraryTable; r->name; ++r)
            if (shown(pattern, r->name, all))
                zu_vls_printf(out, "[lib%s] %s=%s\n", r->context, r->name, shown_value(r->name));
        for (const EnvRow *r = kProgramTable; r->name; ++r)
            if (shown(pattern, r->name, all))
                zu_vls_printf(out, "[%s] %s=%s\n", r->context, r->name, shown_value(r->name));
        return;
    }
    for (const char *const *n = system ? kLibraryList : kFullList; *n; ++n)
        if (shown(pattern, *n, all)) zu_vls_printf(out, "%s=%s\n", *n, shown_value(*n));
}

// An exact, case-sensitive search of the library list alone. A name found only in the program
// table, such as LOGFILE, is listed by env but refused by get and set.
bool known(const char *name) {
    for (const char *const *n = kLibraryList; *n; ++n)
        if (strcmp(*n, name) == 0) return true;
    return false;
}

const char *const kUsage = "Usage: env [-hA] [pattern]\n";
// This and kSetUsage lack the "Usage: " prefix: the error paths add it themselves, while the full
// help prints kUsage, which already has it, and then these two.
const char *const kGetUsage = " env get var_name\n";
const char *const kSetUsage = " env set var_name var_val\n";

// All three sizes are fetched before anything is printed, so a failing query returns 1 and leaves
// no partial line in the result.
int memory_report(zu_vls *out) {
    size_t sizes[3] = {0, 0, 0};
    // The index selects the quantity, in the order of the labels printed below: 0 all, 1 avail, 2
    // page_size.
    for (int k = 0; k < 3; ++k)
        if (zu_mem(k, &sizes[k]) < 0) return 1;
    // Each text holds at most four characters and the terminator. Such a short form loses digits,
    // so the exact number follows it in parentheses.
    char text[3][5];
    for (int k = 0; k < 3; ++k)
        zu_humanize_number(text[k], sizeof text[k], static_cast<int64_t>(sizes[k]), "", 32, 7);
    zu_vls_printf(out, "MEM: all: %s(%zu) avail: %s(%zu) page_size: %s(%zu)\n", text[0], sizes[0],
                  text[1], sizes[1], text[2], sizes[2]);
    return 0;
}

}  // namespace

}  // namespace env_cmd

// Runs one env request and returns 0 when done, 1 for an error and 2 after help. The order of the
// tests sets the priority: help, then the memory report, then a full listing when no words remain,
// then get and set, and last the words as patterns. A null context is turned away before the
// result is touched.
int env_command(ged *gedp, int argc, const char *argv[]) {
    using namespace env_cmd;
    if (!gedp) return 1;
    zu_vls *out = gedp->ged_result;
    // The printing calls below append, so text from an earlier command has to go first.
    zu_vls_trunc(out, 0);
    if (argc < 1 || !argv) return 1;

    int help = 0, all = 0, system = 0, context = 0, memory = 0;
    const zu_opt_desc options[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"A", "all", "", nullptr, &all, "List all relevant variables, not just those currently set"},
        {"S", "system", "", nullptr, &system,
         "Include known variables from external codes, not just Zarvik's own variables"},
        {"C", "context", "", nullptr, &context,
         "When listing variables, identify the library/executable in which they are used"},
        {"M", "memory", "", nullptr, &memory, "Report current memory status"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // The return value is the number of words that are not options, and the code below reads them
    // as args[0] to args[count - 1]. For "env -A H* T*" count is 2 and the patterns are args[0]
    // and args[1].
    const int count = zu_opt_parse(nullptr, static_cast<size_t>(argc - 1), argv + 1, options);
    const char **args = argv + 1;
    if (count < 0) {
        // Nothing is listed after a bad option; a subcommand still gets its usage.
        if (argc > 1 && args[0] && strcmp(args[0], "get") == 0) {
            zu_vls_printf(out, "Usage: %s", kGetUsage);
            return 1;
        }
        if (argc > 1 && args[0] && strcmp(args[0], "set") == 0) {
            zu_vls_printf(out, "Usage: %s", kSetUsage);
            return 1;
        }
        return 0;
    }

    if (help) {
        zu_vls_printf(out, "%s      %s      %s", kUsage, kGetUsage, kSetUsage);
        return 2;
    }
    // Words after -M are not looked at: "env -M get HOME" gives only the memory report.
    if (memory) return memory_report(out);
    // With no words the pattern "*" takes in every name, and the all flag then decides whether
    // unset variables appear.
    if (count == 0) {
        list(out, "*", all, system, context);
        return 0;
    }
    // The words "get" and "set" are subcommands only in first place and in exactly this spelling;
    // elsewhere they are patterns like the others.
    if (strcmp(args[0], "get") == 0) {
        // The count includes the subcommand itself, so "get HOME" makes 2.
        if (count != 2) {
            zu_vls_printf(out, "Usage: %s", kGetUsage);
            return 1;
        }
        if (!known(args[1])) {
            zu_vls_printf(out, "unknown environment variable: %s", args[1]);
            return 1;
        }
        // Asking for a known but unset variable is no error: the answer is "(null)" and the status
        // is 0.
        zu_vls_printf(out, "%s", shown_value(args[1]));
        return 0;
    }
    if (strcmp(args[0], "set") == 0) {
        // The value must arrive as one word: "set EDITOR vi" counts 3, while "set EDITOR vi -x"
        // never gets this far with 3 unless the value is quoted.
        if (count != 3) {
            zu_vls_printf(out, "Usage: %s", kSetUsage);
            return 1;
        }
        // The name is checked before the environment is changed, so set can neither create nor
        // alter a variable outside the library list.
        if (!known(args[1])) {
            zu_vls_printf(out, "unknown environment variable: %s", args[1]);
            return 1;
        }
        // Both the error message and the success message echo the value, so the mask is decided
        // once, ahead of both.
        const bool secret = strcmp(args[1], kSecretName) == 0;
        // The last argument asks for an existing value to be replaced. The change is made in this
        // process's own environment, so later lookups here see it.
        if (zu_setenv(args[1], args[2], 1) != 0) {
            zu_vls_printf(out, "error when setting variable %s to %s", args[1],
                          secret ? kSecretShown : args[2]);
            return 1;
        }
        zu_vls_printf(out, "%s", secret ? kSecretShown : args[2]);
        return 0;
    }
    // Each pattern makes its own pass, in the order given, and nothing removes repeats: with "H*"
    // and "*ME" a set HOME is listed twice.
    for (int k = 0; k < count; ++k) list(out, args[k], all, system, context);
    return 0;
}
