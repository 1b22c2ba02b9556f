// Start-up of the binding: library paths, Tcl, Tk and the Itcl family, the binding's commands
// and the packages "Rt", "Dm", "Fb" and "Riravu".

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tclbind_private.h"
#include <zu/argv.h>
#include <zu/dir.h>
#include <zu/env.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace riravu {
// Takes an interpreter from bare start-up to a working binding. riravu_init points Tcl at its
// script library, starts Tcl and optionally Tk, then lets riravu_auto_path extend the search path,
// through which the Itcl packages are found. The binding's own commands and packages come next,
// and the imports into the global namespace come last. The flag below is shared by the whole
// process and makes later calls return at once. The helpers in namespace riravu pass values to Tcl
// as separate words, so no script text has to be quoted.
int riravu_initialised = 0;
}

namespace {

constexpr const char *kVersion = "7.44.0";
// These versions become parts of directory names, such as tcl8.6 and itcl3.4, so they must match
// the installed directories. Itk shares the Itcl version.
constexpr const char *kTclVersion = "8.6";
constexpr const char *kItclVersion = "3.4";
constexpr const char *kIwidgetsVersion = "4.1.1";

// fmt must hold exactly one %s, which takes text. With null messages the reason is dropped and the
// caller sees only the return code.
void report(zu_vls *messages, const char *fmt, const char *text) {
    if (messages) zu_vls_printf(messages, fmt, text);
}

// The library directory with single forward slashes between its names.
std::string library_dir() {
    // Stays an empty string if zu_dir writes nothing, and riravu_init then skips its own search
    // for init.tcl.
    char buf[1024] = {0};
    zu_dir(buf, sizeof buf, ZU_DIR_LIB, nullptr);
    std::string out;
    for (const char *p = buf; *p; ++p) {
        const char c = *p == '\\' ? '/' : *p;
        // Drops a slash that follows another, after backslashes have been turned: C:\app\\lib
        // becomes C:/app/lib.
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

bool exists(const std::string &path) { return zu_file_exists(path.c_str(), nullptr) != 0; }

int set_var_braced(Tcl_Interp *interp, const char *var, const std::string &value) {
    // The value is handed over as one word, never parsed as script text.
    return Tcl_SetVar2(interp, var, nullptr, value.c_str(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)
               ? TCL_OK
               : TCL_ERROR;
}

// The final 1 allows overwriting, so an import replaces a global command of the same name instead
// of failing on it.
int eval_import(Tcl_Interp *interp, const char *pattern) {
    return Tcl_Import(interp, Tcl_GetGlobalNamespace(interp), pattern, 1);
}

}  // namespace

namespace riravu {

// Runs one command whose words are already split. Tcl does no substitution on them, so a path with
// spaces, brackets or dollar signs arrives unchanged. The command's result stays in the
// interpreter for the caller to read.
int eval_words(Tcl_Interp *interp, std::initializer_list<const char *> words, int flags) {
    std::vector<Tcl_Obj *> objs;
    for (const char *w : words) {
        Tcl_Obj *o = Tcl_NewStringObj(w, -1);
        // Tcl_EvalObjv needs its words referenced for the whole call; the matching release after
        // it frees them unless the command kept its own reference.
        Tcl_IncrRefCount(o);
        objs.push_back(o);
    }
    const int rc = Tcl_EvalObjv(interp, static_cast<int>(objs.size()), objs.data(), flags);
    for (Tcl_Obj *o : objs) Tcl_DecrRefCount(o);
    return rc;
}

void append_result(Tcl_Interp *interp, const std::string &text) {
    // The cast matters: the argument list is variadic and must end in a null of pointer type.
    Tcl_AppendResult(interp, text.c_str(), static_cast<char *>(nullptr));
}

void help_alias(Tcl_Interp *interp, const char *topic, const char *word) {
    // The result of the help procedure stays as the command's message; its code is ignored.
    (void)eval_words(interp, {"helplib_alias", topic, word ? word : ""});
}

void help_lib(Tcl_Interp *interp, const char *topic) {
    (void)eval_words(interp, {"helplib", topic});
}

// Returns true only for three integers from 0 to 255. A failed call may still have changed rgb:
// "10 20" stores two values and "255 0 256" stores three before false is returned, so callers
// should parse into a scratch array.
bool parse_rgb(const char *text, int rgb[3]) {
    if (!text || std::sscanf(text, "%d %d %d", &rgb[0], &rgb[1], &rgb[2]) != 3) return false;
    for (int i = 0; i < 3; ++i)
        if (rgb[i] < 0 || rgb[i] > 255) return false;
    return true;
}

}  // namespace riravu

using riravu::riravu_initialised;

extern "C" {

// Works in two passes: first it collects candidate directories in order of preference, then it
// appends the existing ones to auto_path and looks in each for the library start-up scripts. Since
// the first match wins, the order of the blocks below decides which installation is used. Failures
// are logged and never stop the search.
void riravu_auto_path(Tcl_Interp *interp) {
    if (!interp) return;
    std::vector<std::string> candidates;
    bool found_tcl = false, found_tk = false, found_itcl = false, found_itk = false;

    if (const char *p = std::getenv("RIRAVU_LIBRARY_PATH")) {
        // The value is taken whole as one directory, not split at separators. Being first, it wins
        // over the directories below wherever it holds a start-up script.
        std::string v(p);
        if (v.size() > 2048) v.resize(2048);
        candidates.push_back(v);
    }
    if (const char *p = std::getenv("ITCL_LIBRARY")) {
        if (exists(std::string(p) + "/itcl.tcl")) {
            candidates.emplace_back(p);
            // Keeps the second pass from replacing a value of ITCL_LIBRARY that has just proved
            // good.
            found_itcl = true;
        } else {
            zu_log("Warning: ITCL_LIBRARY environment variable is set to %s, but file itcl.tcl "
                   "is not found in that directory, skipping.\n",
                   p);
        }
    }
    if (const char *p = std::getenv("ITK_LIBRARY")) {
        if (exists(std::string(p) + "/itk.tcl")) {
            candidates.emplace_back(p);
        } else {
            zu_log("Warning: ITK_LIBRARY environment variable is set to %s, but file itk.tcl "
                   "is not found in that directory, skipping.\n",
                   p);
        }
    }
    if (const char *lib = Tcl_GetVar2(interp, "tcl_library", nullptr, TCL_GLOBAL_ONLY)) {
        if (*lib) candidates.emplace_back(lib);
    }
    Tcl_ResetResult(interp);
    char libdir[1024] = {0};
    zu_dir(libdir, sizeof libdir, ZU_DIR_LIB, nullptr);
    if (libdir[0]) {
        const std::string names[] = {std::string("tcl") + kTclVersion,
                                     std::string("itcl") + kItclVersion,
                                     std::string("tk") + kTclVersion,
                                     std::string("itk") + kItclVersion,
                                     std::string("Iwidgets") + kIwidgetsVersion,
                                     "Tkhtml3.0",
                                     "Tktable2.10"};
        for (const std::string &n : names) {
            const std::string path = std::string(libdir) + "/" + n;
            if (exists(path)) candidates.push_back(path);
        }
    }
    char scripts[1024] = {0};
    zu_dir(scripts, sizeof scripts, ZU_DIR_DATA, "tclscripts", nullptr);
    if (scripts[0] && exists(scripts)) {
        candidates.emplace_back(scripts);
        char **files = nullptr;
        // The pattern leaves out names that start with a dot. Of the rest only directories are
        // added, one level deep.
        const size_t n = zu_file_list(scripts, "[^.]*", &files);
        for (size_t i = 0; i < n; ++i) {
            const std::string sub = std::string(scripts) + "/" + files[i];
            if (zu_file_directory(sub.c_str())) candidates.push_back(sub);
        }
        if (files) zu_argv_free(static_cast<int64_t>(n), files);
    }

    // Sets a scalar when elem is null, otherwise an array element; writing to Tcl's env array also
    // changes the process environment. On failure the found flag stays false, so a later candidate
    // gets another try.
    auto try_set = [&](const char *var, const char *elem, const std::string &value) {
        if (Tcl_SetVar2(interp, var, elem, value.c_str(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
            return true;
        zu_log("Tcl_Eval ERROR:\n%s\n", Tcl_GetStringResult(interp));
        Tcl_ResetResult(interp);
        return false;
    };
    for (const std::string &c : candidates) {
        if (!exists(c)) continue;
        // Append plus list element adds the path as one quoted element: /opt/my libs goes in as
        // {/opt/my libs} and does not split into two directories.
        if (!Tcl_SetVar2(interp, "auto_path", nullptr, c.c_str(),
                         TCL_GLOBAL_ONLY | TCL_APPEND_VALUE | TCL_LIST_ELEMENT |
                             TCL_LEAVE_ERR_MSG)) {
            zu_log("Tcl_Eval ERROR:\n%s\n", Tcl_GetStringResult(interp));
            Tcl_ResetResult(interp);
        }
        if (!found_tcl && exists(c + "/init.tcl")) {
            found_tcl = try_set("tcl_library", nullptr, c);
            // A TCL_LIBRARY already in the environment is kept, whether it came from the user or
            // from riravu_init.
            if (found_tcl && !std::getenv("TCL_LIBRARY")) (void)try_set("env", "TCL_LIBRARY", c);
        }
        if (!found_tk && exists(c + "/tk.tcl")) found_tk = try_set("tk_library", nullptr, c);
        if (!found_itcl && exists(c + "/itcl.tcl"))
            found_itcl = try_set("env", "ITCL_LIBRARY", c);
        if (!found_itk && exists(c + "/itk.tcl")) found_itk = try_set("env", "ITK_LIBRARY", c);
    }
}

// Adapts Tcl's calling convention to the table's: the client data is the row itself, and its
// handler gets the interpreter as its data argument.
static int registered_cmd(ClientData cd, Tcl_Interp *interp, int argc, const char **argv) {
    const auto *row = static_cast<const zu_cmdtab *>(cd);
    return row->handler(interp, argc, argv);
}

void riravu_register_cmds(Tcl_Interp *interp, struct zu_cmdtab *table) {
    if (!interp || !table) return;
    // The commands keep pointers into the table and no copy is made, so the table must outlive
    // them. A row with a null command ends the loop.
    for (zu_cmdtab *row = table; row->command; ++row)
        Tcl_CreateCommand(interp, row->command, registered_cmd, row, nullptr);
}

void riravu_set_argv(Tcl_Interp *interp, int argc, const char *argv[]) {
    if (!interp) return;
    // A null argv or a negative count becomes an empty argument list, with argc 0.
    if (!argv) argc = 0;
    if (argc < 0) argc = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(argc));
    Tcl_SetVar2(interp, "argc", nullptr, buf, TCL_GLOBAL_ONLY);
    // Tcl_Merge quotes the words into a proper list, so "a b" and "c" give {a b} c. Only then is
    // the text converted from the system encoding to the UTF-8 that Tcl uses inside.
    char *merged = Tcl_Merge(argc, argv);
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(nullptr, merged, -1, &ds);
    Tcl_SetVar2(interp, "argv", nullptr, Tcl_DStringValue(&ds), TCL_GLOBAL_ONLY);
    Tcl_DStringFree(&ds);
    Tcl_Free(merged);
}

int riravu_init(Tcl_Interp *interp, int init_tk, struct zu_vls *messages) {
    // The flag belongs to the process and not to the interpreter, so a second interpreter gets 0
    // here without any commands being created in it.
    if (riravu_initialised) return 0;
    if (!interp) return 1;

    const std::string libdir = library_dir();
    std::string init_tcl;
    if (!libdir.empty()) {
        const std::string candidate = libdir + "/tcl" + kTclVersion + "/init.tcl";
        if (exists(candidate)) {
            init_tcl = candidate.substr(0, 1023);
            const std::string tcl_lib = libdir + "/tcl" + kTclVersion;
            // Must come before Tcl_Init, which searches for init.tcl through these settings. The
            // process environment, the tcl_library variable and the interpreter's env array are
            // all set to the same directory.
            zu_setenv("TCL_LIBRARY", tcl_lib.c_str(), 1);
            (void)set_var_braced(interp, "tcl_library", tcl_lib);
            Tcl_SetVar2(interp, "env", "TCL_LIBRARY", tcl_lib.c_str(), TCL_GLOBAL_ONLY);
        }
    }

    if (Tcl_Init(interp) == TCL_ERROR) {
        const std::string saved = Tcl_GetStringResult(interp);
        Tcl_ResetResult(interp);
        bool recovered = false;
        if (!init_tcl.empty())
            recovered = riravu::eval_words(interp, {"source", init_tcl.c_str()},
                                           TCL_EVAL_GLOBAL) == TCL_OK;
        if (!recovered) {
            report(messages, "Tcl init ERROR:\n%s\n", Tcl_GetStringResult(interp));
            if (!saved.empty()) report(messages, "\nOriginal Tcl_Init ERROR:\n%s\n", saved.c_str());
            return 1;
        }
    }
    if (init_tk && Tk_Init(interp) == TCL_ERROR) {
        report(messages, "Tk init ERROR:\n%s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    // Has to run before the package commands below, because Tcl looks for packages along
    // auto_path.
    riravu_auto_path(interp);
    if (Tcl_Eval(interp, "package require Itcl 3") != TCL_OK) {
        report(messages, "Itcl init ERROR:\n%s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    if (init_tk) {
        if (Tcl_Eval(interp, "package require Itk 3") != TCL_OK) {
            report(messages, "Itk init ERROR:\n%s\n", Tcl_GetStringResult(interp));
            return 1;
        }
        if (Tcl_Eval(interp, "package require Iwidgets") != TCL_OK) {
            report(messages, "Iwidgets init ERROR:\n%s\n", Tcl_GetStringResult(interp));
            return 1;
        }
    }
    // package require leaves a version string as the result; it is cleared before the binding's
    // commands are set up.
    Tcl_ResetResult(interp);
    Zu_Init(interp);
    riravu_zn_setup(interp);
    Tcl_PkgProvide(interp, "Rt", kVersion);
    Dm_Init(interp);
    {
        Tcl_SavedResult saved;
        // Whatever Ged_Init leaves in the result is thrown away, and the earlier result is put
        // back.
        Tcl_SaveResult(interp, &saved);
        Ged_Init(interp);
        Tcl_RestoreResult(interp, &saved);
    }
    // Set only after the steps that can return early above, so a start-up that failed there can be
    // tried again.
    riravu_initialised = 1;
    Cho_Init(interp);
    Tcl_PkgProvide(interp, "Riravu", kVersion);
    riravu_initialised = 1;

    if (eval_import(interp, "::itcl::*") != TCL_OK) {
        report(messages, "Tcl_Import ERROR:\n%s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    // slavehook registers a script for the separate interpreter in which auto_mkindex parses
    // sources, so imports made here must be repeated there. Without Tk only the first row is used.
    static const char *const kHooks[] = {
        "auto_mkindex_parser::slavehook { _%@namespace import -force ::itcl::* }",
        "auto_mkindex_parser::slavehook { _%@namespace import -force ::tk::* }",
        "auto_mkindex_parser::slavehook { _%@namespace import -force ::itk::* }"};
    if (init_tk) {
        for (const char *p : {"::itk::*", "::iwidgets::*"}) {
            if (eval_import(interp, p) != TCL_OK) {
                report(messages, "Tcl_Import ERROR:\n%s\n", Tcl_GetStringResult(interp));
                return 1;
            }
        }
        for (const char *h : kHooks) {
            if (Tcl_Eval(interp, h) != TCL_OK) {
                report(messages, "Tcl_Eval ERROR:\n%s\n", Tcl_GetStringResult(interp));
                return 1;
            }
        }
        Tcl_ResetResult(interp);
        // Tk start-up counts as successful only if the interpreter has a main window.
        return Tk_MainWindow(interp) ? 0 : 1;
    }
    if (Tcl_Eval(interp, kHooks[0]) != TCL_OK) {
        report(messages, "Tcl_Eval ERROR:\n%s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    Tcl_ResetResult(interp);
    return 0;
}

// The 0 and 1 of riravu_init equal TCL_OK and TCL_ERROR, so they can be returned to Tcl unchanged.
int Riravu_Init(Tcl_Interp *interp) { return riravu_init(interp, 1, nullptr); }

}  // extern "C"
