// The wrappers around the command library's commands: views refreshed after a change, fitted
// after the first drawing, chosen by name for view commands, and a dialogue for missing
// arguments.

#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "go_private.h"
#include "wrappers.h"
#include <display/dm.h>
#include <geocmd/commands.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/view_set.h>

namespace {

using riravu::ged_data;
using riravu::view_data;

// An argument vector of owned copies, always null-terminated.
struct ArgVec {
    // Owns the text. The pointer vector only refers into it, so a command that reorders its argv
    // leaves these words as they were.
    std::vector<std::string> words;
    std::vector<const char *> ptrs;
    ArgVec(int argc, const char *argv[]) {
        for (int i = 0; i < argc; ++i) words.emplace_back(argv[i] ? argv[i] : "");
    }
    // The pointers are rebuilt on each call because appending a word can move the strings. Those
    // from an earlier call must not be used after words has grown.
    const char **data() {
        ptrs.clear();
        for (auto &w : words) ptrs.push_back(w.c_str());
        ptrs.push_back(nullptr);
        return ptrs.data();
    }
    int argc() const { return static_cast<int>(words.size()); }
};

// Asks for the missing arguments: the callback when one is set, else a prompt on standard
// input. 1: an answer in `answer`; 0: no more input; -1: the callback failed (its message is
// in the context's result).
int ask_more(ged *gedp, std::string &answer) {
    riravu_ged_data *gd = ged_data(gedp);
    Tcl_Interp *interp = riravu::current_interp();
    if (gd && interp && zu_vls_strlen(&gd->more_args_callback)) {
        // Copied first, since the callback script may run subcommands that overwrite the context's
        // result.
        const std::string prompt = zu_vls_addr(gedp->ged_result);
        if (riravu::eval_prefix(interp, zu_vls_addr(&gd->more_args_callback), {prompt}) !=
            TCL_OK) {
            zu_vls_trunc(gedp->ged_result, 0);
            zu_vls_printf(gedp->ged_result, "%s", Tcl_GetStringResult(interp));
            Tcl_ResetResult(interp);
            return -1;
        }
        answer = Tcl_GetStringResult(interp);
        Tcl_ResetResult(interp);
        return 1;
    }
    zu_log("\r%s", zu_vls_addr(gedp->ged_result));
    if (!std::getline(std::cin, answer)) return 0;
    return 1;
}

// Appends the words of an answer, without an empty first or last element.
void append_answer(ArgVec &av, const std::string &answer) {
    int n = 0;
    const char **items = nullptr;
    // The answer is read as a Tcl list, so "{a b} c" adds two words. An answer that is no valid
    // list, such as one with an unclosed brace, adds none, and the caller's loop runs the command
    // again with the same words.
    if (Tcl_SplitList(nullptr, answer.c_str(), &n, &items) != TCL_OK) return;
    // For "{} x {}" the range shrinks from 0..3 to 1..2 and only x is added. A lone "{}" is
    // dropped by the first check, and the hi > lo test keeps the second from dropping it twice.
    int lo = 0, hi = n;
    if (hi > lo && items[lo][0] == '\0') ++lo;
    if (hi > lo && items[hi - 1][0] == '\0') --hi;
    for (int i = lo; i < hi; ++i) av.words.emplace_back(items[i]);
    // Tcl_SplitList puts the pointers and their strings in one block, so a single free releases
    // both, once the words have been copied.
    Tcl_Free(reinterpret_cast<char *>(items));
}

// Appends to whatever the command left in the result. The marker is followed directly by the
// words: "in" and "s" give "BUILT_BY_MORE_ARGSin s ".
void built_by_more_args(ged *gedp, ArgVec &av) {
    zu_vls_printf(gedp->ged_result, "BUILT_BY_MORE_ARGS");
    for (const std::string &w : av.words) zu_vls_printf(gedp->ged_result, "%s ", w.c_str());
}

int run_who(ged *gedp, int argc, const char *arg1) {
    const char *av[] = {"who", arg1, nullptr};
    return vud_odov_who(gedp, argc, av);
}

// Runs a command on the view named by argv[1]. The out pointer is written only once the command
// has run, so a caller can tell a usage or lookup failure, where it stays null, from a failure of
// the command itself.
int view_common(ged *gedp, int argc, const char *argv[], to_ged_func_t func, const char *usage,
                int maxargs, zview **out_view) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage ? usage : "");
        return GED_HELP;
    }
    // The limit counts the command and view names too: 5 allows three further arguments. A limit
    // of -1 means none.
    if (maxargs != -1 && maxargs < argc) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage ? usage : "");
        return GED_ERROR;
    }
    zview *v = zv_set_find_view(&gedp->ged_views, argv[1]);
    if (!v) {
        zu_vls_printf(gedp->ged_result, "View not found - %s", argv[1]);
        return GED_ERROR;
    }
    gedp->ged_current_view = v;
    gedp->ged_refresh_clientdata = v;
    // The view name is taken out: "ae v1 30 45" reaches the command as "ae 30 45" with a count of
    // 3.
    std::vector<const char *> av = {argv[0]};
    for (int i = 2; i < argc; ++i) av.push_back(argv[i]);
    av.push_back(nullptr);
    const int ret = func(gedp, argc - 1, av.data());
    // The command may have changed the view's perspective, so it is passed on to the display
    // before anything is redrawn.
    if (auto *d = static_cast<dm *>(v->gv_display)) dm_set_perspective(d, v->gv_perspective);
    *out_view = v;
    return ret;
}

int view_wrapper(ged *gedp, int argc, const char *argv[], to_ged_func_t func, const char *usage,
                 int maxargs, bool callback, bool refresh) {
    zview *v = nullptr;
    const int ret = view_common(gedp, argc, argv, func, usage, maxargs, &v);
    if (!v) return ret;
    // With both level of detail settings on, the redraw comes before the return code is looked at,
    // so it also happens after a command that failed.
    if (v->gv_settings && v->gv_settings->lod_mesh && v->gv_settings->lod_other) {
        const char *av[] = {"redraw", nullptr};
        (void)vud_odov_redraw(gedp, 1, av);
        if (auto *d = static_cast<dm *>(v->gv_display)) {
            v->gv_width = dm_get_width(d);
            v->gv_height = dm_get_height(d);
        }
    }
    // Any nonzero code, not just an error, skips the callback and the refresh.
    if (ret) return ret;
    // The callback runs before the refresh, so changes its script makes to the view appear in the
    // same redraw.
    if (callback) riravu::run_view_callback(gedp, v);
    if (refresh) riravu::refresh_view(v);
    return GED_OK;
}

}  // namespace

extern "C" {

int to_wrap_plain(ged *gedp, int argc, const char *argv[], to_ged_func_t func, const char *,
                  int) {
    return func(gedp, argc, argv);
}

int to_wrap_refresh(ged *gedp, int argc, const char *argv[], to_ged_func_t func, const char *,
                    int) {
    const int ret = func(gedp, argc, argv);
    if (ret == GED_OK) riravu::refresh_all_views(gedp);
    return ret;
}

// Asks what is drawn before the command runs, because afterwards the new objects would be listed
// too. Views are fitted only when the list was empty; otherwise they keep their position and are
// just refreshed.
int to_wrap_autoview(ged *gedp, int argc, const char *argv[], to_ged_func_t func, const char *,
                     int) {
    bool fit = true;
    if (run_who(gedp, 1, nullptr) != GED_OK || zu_vls_strlen(gedp->ged_result) != 0) fit = false;
    // Only leading options are examined: "-R" in "draw -R a" turns fitting off, while in "draw a
    // -R" the scan has already stopped at a.
    for (int i = 1; i < argc && argv[i][0] == '-'; ++i)
        if (std::strcmp(argv[i], "-R") == 0) fit = false;
    riravu::size_views_from_dm(gedp);
    const int ret = func(gedp, argc, argv);
    if (ret != GED_OK) return ret;
    if (fit)
        riravu::autoview_all_views(gedp);
    else
        riravu::refresh_all_views(gedp);
    return ret;
}

// Repeats the command with a growing argument list for as long as it sets the GED_MORE bit. When
// input ends, the loop stops and the code returned still carries that bit.
int to_more_args_func(ged *gedp, int argc, const char *argv[], to_ged_func_t func, const char *,
                      int) {
    ArgVec av(argc, argv);
    int ret = func(gedp, av.argc(), av.data());
    while (ret & GED_MORE) {
        std::string answer;
        const int got = ask_more(gedp, answer);
        if (got < 0) return GED_ERROR;
        if (got == 0) break;
        append_answer(av, answer);
        ret = func(gedp, av.argc(), av.data());
    }
    built_by_more_args(gedp, av);
    return ret;
}

int to_wrap_view_refresh(ged *gedp, int argc, const char *argv[], to_ged_func_t func,
                         const char *usage, int maxargs) {
    return view_wrapper(gedp, argc, argv, func, usage, maxargs, false, true);
}

int to_wrap_view_callback(ged *gedp, int argc, const char *argv[], to_ged_func_t func,
                          const char *usage, int maxargs) {
    return view_wrapper(gedp, argc, argv, func, usage, maxargs, true, false);
}

int to_wrap_view_both(ged *gedp, int argc, const char *argv[], to_ged_func_t func,
                      const char *usage, int maxargs) {
    return view_wrapper(gedp, argc, argv, func, usage, maxargs, true, true);
}

// Leaves out both the view callback and the refresh, so the view pointer it gets back is not used.
int to_wrap_dm(ged *gedp, int argc, const char *argv[], to_ged_func_t func, const char *usage,
               int maxargs) {
    zview *v = nullptr;
    return view_common(gedp, argc, argv, func, usage, maxargs, &v);
}

int to_wrap_dplot(ged *gedp, int argc, const char *argv[], to_ged_func_t func, const char *,
                  int) {
    // The vector grows as answers come (no fixed table).
    ArgVec av(argc, argv);
    // Sampled before the first run, since the command's own drawing would make the list non-empty.
    bool nothing_drawn = run_who(gedp, 2, "b") == GED_OK && zu_vls_strlen(gedp->ged_result) == 0;
    zu_vls_trunc(gedp->ged_result, 0);
    int ret = func(gedp, av.argc(), av.data());
    bool first = true;
    while (ret & GED_MORE) {
        // The result holds the prompt for the next argument, but the who calls below write to the
        // same buffer. It is kept here and put back before ask_more shows it.
        const std::string saved = zu_vls_addr(gedp->ged_result);
        zu_vls_trunc(gedp->ged_result, 0);
        if (run_who(gedp, 1, nullptr) == GED_OK && zu_vls_strlen(gedp->ged_result) == 0)
            nothing_drawn = true;
        riravu::size_views_from_dm(gedp);
        // Fitting can happen only in the first round, so later answers don't move a view the user
        // is already working with.
        if (first && nothing_drawn)
            riravu::autoview_all_views(gedp);
        else
            riravu::refresh_all_views(gedp);
        first = false;
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_strcat(gedp->ged_result, saved.c_str());
        std::string answer;
        const int got = ask_more(gedp, answer);
        if (got < 0) return GED_ERROR;
        if (got == 0) break;
        append_answer(av, answer);
        ret = func(gedp, av.argc(), av.data());
    }
    riravu::size_views_from_dm(gedp);
    riravu::refresh_all_views(gedp);
    built_by_more_args(gedp, av);
    return GED_OK;
}

// Runs the command once for each view by making that view current in turn. The last view stays
// current afterwards, and the separate return codes are dropped.
int to_wrap_lod(ged *gedp, int argc, const char *argv[], to_ged_func_t func, const char *, int) {
    zu_ptbl *views = zv_set_views(&gedp->ged_views);
    for (int64_t i = 0; views && i < views->count; ++i) {
        gedp->ged_current_view = static_cast<zview *>(ZU_PTBL_GET(views, i));
        (void)func(gedp, argc, argv);
    }
    return GED_OK;
}

int to_wrap_draw_after(ged *gedp, int argc, const char *argv[], to_ged_func_t func,
                       const char *, int) {
    const int ret = func(gedp, argc, argv);
    if (ret == GED_OK && argc >= 2) {
        // The name is argv[1] with two or four words and argv[2] otherwise: "cmd a b" redraws b,
        // "cmd a b c" redraws a.
        const char *obj = argc == 4 ? argv[1] : (argc > 2 ? argv[2] : argv[1]);
        const char *av[] = {"draw", obj, nullptr};
        (void)to_edit_redraw(gedp, 2, av);
    }
    return ret;
}

// Rows of the view table whose handlers are not part of this build.
int to_not_built(ged *gedp, int, const char *argv[], to_ged_func_t, const char *, int) {
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result, "%s: not available in this build", argv[0]);
    return GED_ERROR;
}

}  // extern "C"
