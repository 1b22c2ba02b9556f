// The command executor: finds a command by the base name of argv[0], guards against runaway
// recursion, runs the host's pre- and post-execution callbacks around it, optionally reports
// the time taken, and records the flags in the context.

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <geocmd/ged.h>
#include <geocmd/plugin.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/path.h>
#include <zu/vls.h>

#include "ged_private.h"

namespace {

// Nesting limit of one command name, and of every callback the executor runs.
constexpr int kRecursionLimit = 100;

// The last path component of argv[0] (an argv[0] of /usr/bin/ls names ls); `scratch` holds it
// when it differs from argv[0].
const char *command_name(const char *argv0, std::string &scratch) {
    if (!std::strchr(argv0, '/')) return argv0;
    struct zu_vls base = ZU_VLS_EMPTY;
    zu_path_component(&base, argv0, ZU_PATH_COMPONENT_BASE);
    scratch = zu_vls_cstr(&base);
    zu_vls_free(&base);
    return scratch.c_str();
}

// The depth counter of a name, made at 0 on its first run.
int &depth_of(ged_context_tables *t, std::string_view name) {
    auto it = t->cmd_depth.find(name);
    if (it == t->cmd_depth.end()) it = t->cmd_depth.emplace(std::string(name), 0).first;
    return it->second;
}

// Appends the names being run, innermost first, one per line.
void append_call_stack(struct zu_vls *out, const ged_context_tables *t) {
    for (auto it = t->exec_stack.rbegin(); it != t->exec_stack.rend(); ++it) {
        zu_vls_strcat(out, it->c_str());
        zu_vls_strcat(out, "\n");
    }
}

// The registered callback of a command function for a mode; null when there is none.
const ged_clbk_entry *find_clbk(ged_context_tables *t, int mode, ged_cmd_func func) {
    auto &m = _ged_clbk_map(t, mode);
    auto it = m.find(func);
    if (it == m.end() || !it->second.first) return nullptr;
    return &it->second;
}

}  // namespace

extern "C" int vud_odov(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || !argv || argc <= 0 || !gedp->ged_result_lines) return GED_ERROR;

    // A null entry is allowed only in the last place, where it is dropped.
    for (int k = 0; k < argc; k++) {
        if (argv[k]) continue;
        if (k < argc - 1) {
            zu_log("INTERNAL ERROR: vud_odov() argv[%d] is NULL (argc=%d)\n", k, argc);
            return GED_ERROR;
        }
        argc--;
    }

    _ged_registry_init_once();

    const bool timed = std::getenv("VUD_ODOV_TIME") != nullptr;
    int64_t start = timed ? zu_gettime() : 0;

    gedp->ged_result_lines->ret = GED_ERROR;

    std::string scratch;
    const char *name = command_name(argc > 0 ? argv[0] : "", scratch);
    ged_cmd_func func = zu_plugin_cmd_get(name);
    if (!func) {
        if (gedp->ged_result) zu_vls_printf(gedp->ged_result, "unknown command: %s", name);
        gedp->ged_result_lines->ret = GED_ERROR | GED_UNKNOWN;
        return GED_ERROR | GED_UNKNOWN;
    }

    GED_CK_MAGIC(gedp);
    ged_context_tables *t = gedp->i->tables;

    t->exec_stack.emplace_back(name);
    int &depth = depth_of(t, name);
    depth++;
    if (depth > kRecursionLimit) {
        if (gedp->ged_result) {
            zu_vls_printf(gedp->ged_result,
                          "Recursion limit %d exceeded for command %s - aborted.  vud_odov call "
                          "stack:\n",
                          kRecursionLimit, name);
            append_call_stack(gedp->ged_result, t);
        }
        t->exec_stack.pop_back();
        depth--;
        gedp->ged_result_lines->ret = GED_ERROR;
        return GED_ERROR;
    }

    // Run the command, behind its pre-execution callback.
    int flags;
    const ged_clbk_entry *pre =
        gedp->ged_no_callbacks ? nullptr : find_clbk(t, -1, func);
    if (!pre) {
        flags = func(gedp, argc, argv);
    } else {
        int cret = ged_clbk_exec(gedp->ged_result, gedp, kRecursionLimit, pre->first, argc, argv,
                                 gedp, pre->second);
        if (cret == 0) {
            flags = func(gedp, argc, argv);
        } else {
            zu_log("error running %s pre-execution callback\n", name);
            flags = cret;
        }
    }
    // The command may have run other commands, which stored their own flags.
    gedp->ged_result_lines->ret = flags;

    if (!gedp->ged_no_callbacks) {
        const ged_clbk_entry *post = find_clbk(t, 1, func);
        if (post) {
            int cret = ged_clbk_exec(gedp->ged_result, gedp, kRecursionLimit, post->first, argc,
                                     argv, gedp, post->second);
            if (cret != 0) {
                zu_log("error running %s post-execution callback\n", name);
                gedp->ged_result_lines->ret = cret;
            }
        }
    }

    if (timed) {
        double seconds = static_cast<double>(zu_gettime() - start) / 1000000.0;
        zu_log("%s time: %g\n", name, seconds);
    }

    // A name at depth 0 is not running; its entry stays for the next run, which spares an
    // allocation per run. The reference is still valid: entries are never erased.
    depth--;
    if (!t->exec_stack.empty()) t->exec_stack.pop_back();
    return gedp->ged_result_lines->ret;
}

extern "C" int ged_clbk_exec(struct zu_vls *msgs, struct ged *gedp, int limit, ged_clbk_func f,
                             int argc, const char *argv[], struct ged *cb_gedp, void *data) {
    if (!gedp || !f) return GED_ERROR;
    GED_CK_MAGIC(gedp);
    if (limit < 1) limit = 1;
    ged_context_tables *t = gedp->i->tables;
    int &depth = t->clbk_depth[f];
    depth++;
    if (depth > limit) {
        if (msgs) {
            zu_vls_printf(msgs,
                          "Callback recursion limit %d exceeded.  vud_odov call stack:\n", limit);
            append_call_stack(msgs, t);
        }
        depth--;
        return GED_ERROR;
    }
    int ret = f(argc, argv, cb_gedp, data);
    depth--;  // entries are never erased (see vud_odov), so the reference is still valid
    return ret;
}
