// ert: ray-traces what the current view shows straight into the framebuffer of its display
// manager. The context's framebuffer server serves that framebuffer; the child ray tracer
// reaches it through an IPC pair (PKG_ADDR) or the server's TCP port.

#include <display/dm.h>
#include <display/fb_server.h>
#include <geocmd/dbi_state.h>
#include "../dbi_state/dbi_state_private.h"
#include <geocmd/rt_launch.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <zu/dir.h>
#include <zu/env.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/process.h>
#include <zu/str.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ert_private.h"
#include "ged_checks_private.h"
#include "ged_display_cmds_private.h"
#include "ged_launch_private.h"
#include "ged_private.h"

namespace {

// True when the current view shows anything.
bool something_drawn(struct ged *gedp) {
    if (gedp->ged_new_draw) {
        if (!gedp->dbi_state) return false;
        ZViewState *vs = gedp->dbi_state->get_view_state(gedp->ged_current_view);
        return vs && vs->count_drawn_paths(-1, true) > 0;
    }
    struct zu_list *hd = gedp->i->ged_gdp->gd_headDisplay;
    return hd && !ZU_LIST_IS_EMPTY(hd);
}

}  // namespace

int ged_ert_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);

    struct zview *v = gedp->ged_current_view;
    auto *dmp = static_cast<struct dm *>(v->gv_display);
    if (!dmp) {
        zu_vls_printf(gedp->ged_result, "no current display manager set\n");
        return GED_ERROR;
    }
    struct fb *fbp = dm_get_fb(dmp);
    if (!fbp) {
        zu_vls_printf(gedp->ged_result, "attached display manager has no embedded framebuffer\n");
        return GED_ERROR;
    }
    if (!something_drawn(gedp)) {
        zu_vls_printf(gedp->ged_result, "no objects displayed\n");
        return GED_ERROR;
    }
    if (v->gv_settings && v->gv_settings->fb_mode == 0) v->gv_settings->fb_mode = 2;

    // Serve the framebuffer: an IPC pair when the host can watch one, else the TCP listener.
    struct zurodo_obj *fbs = gedp->ged_zurodo;
    fbs->fbs_fb = fbp;
    bool ipc = false;
    if (fbs->fbs_open_ipc_client_handler && fbs_open_ipc(fbs) == 0) {
        ipc = true;
    } else if (!(fbs->fbs_is_listening && fbs_open(fbs, 0) == 0)) {
        zu_vls_printf(gedp->ged_result, "could not open fb server\n");
        return GED_ERROR;
    }

    // The child's command line.
    std::vector<std::string> words;
    char program[1024] = {0};
    zu_dir(program, sizeof(program), ZU_DIR_BIN, "rt", ZU_DIR_EXT, nullptr);
    words.emplace_back(program);
    words.emplace_back("-F");
    words.emplace_back(ipc ? std::string("0") : std::to_string(fbs->fbs_listener.fbsl_port));
    words.emplace_back("-M");
    const int width = dm_get_width(dmp), height = dm_get_height(dmp);
    words.emplace_back("-w");
    words.emplace_back(std::to_string(width));
    words.emplace_back("-n");
    words.emplace_back(std::to_string(height));
    char number[64];
    std::snprintf(number, sizeof(number), "%.14e",
                  height ? static_cast<double>(width) / height : 1.0);
    words.emplace_back("-V");
    words.emplace_back(number);
    if (v->gv_perspective > 0) {
        std::snprintf(number, sizeof(number), "%.14e", v->gv_perspective);
        words.emplace_back("-p");
        words.emplace_back(number);
    }
    int k = 1;
    bool units_given = false;
    for (; k < argc; k++) {
        if (std::strcmp(argv[k], "--") == 0) break;
        if (std::strcmp(argv[k], "-u") == 0) units_given = true;
        words.emplace_back(argv[k]);
    }
    if (!units_given) {
        words.emplace_back("-u");
        words.emplace_back("model");
    }
    words.emplace_back(gedp->dbip->dbi_filename ? gedp->dbip->dbi_filename : "");

    int objc = 0;
    const char **objv = nullptr;
    if (k < argc) {
        objc = argc - k - 1;
        objv = argv + k + 1;
    }

    const size_t room = words.size() + ged_who_argc(gedp) + 1;
    auto **cmd = static_cast<char **>(zu_calloc(room, sizeof(char *), "alloc gd_rt_cmd"));
    for (size_t w = 0; w < words.size(); w++)
        cmd[w] = zu_strdupm(words[w].c_str(), "alloc gd_rt_cmd arg");

    ged_clbk_func end_f = nullptr;
    void *end_d = nullptr;
    ged_clbk_get(&end_f, &end_d, gedp, "ert", 2);

    // The child inherits PKG_ADDR (IPC) or the session token (TCP) only while it starts:
    // the listener refuses clients that do not show the token.
    const char *old_token_env = std::getenv("ZURODO_TOKEN");
    const std::string old_token = old_token_env ? old_token_env : "";
    const bool had_token = old_token_env != nullptr;
    if (ipc) {
        const char *entry = fbs_ipc_child_addr_env(fbs);
        const char *eq = entry ? std::strchr(entry, '=') : nullptr;
        if (eq) zu_setenv("PKG_ADDR", eq + 1, 1);
    } else if (fbs->fbs_token[0]) {
        zu_setenv("ZURODO_TOKEN", fbs->fbs_token, 1);
    }
    // The ordinary start closes inherited descriptors: the IPC child end must survive it.
    ged_rt_spawn_func previous = nullptr;
    if (ipc && fbs->fbs_listener.fbsl_ipc_child) {
        struct pkg_conn *child = fbs->fbs_listener.fbsl_ipc_child;
        ged_ert_keep_fds(pkg_get_read_fd(child), pkg_get_write_fd(child));
        previous = _ged_rt_set_spawn(ged_ert_spawn);
        if (previous != zu_process_create) {
            // A host's own start function stays in charge.
            _ged_rt_set_spawn(previous);
            previous = nullptr;
        }
    }
    int pid = -1;
    const int ret = _ged_run_rt(
        gedp, static_cast<int>(words.size()), const_cast<const char **>(cmd), objc, objv, 0, &pid,
        reinterpret_cast<ged_subprocess_end_func>(reinterpret_cast<void (*)()>(end_f)), end_d);
    if (previous) _ged_rt_set_spawn(previous);
    if (ipc) {
        zu_setenv("PKG_ADDR", "", 1);
    } else if (fbs->fbs_token[0]) {
        if (had_token)
            zu_setenv("ZURODO_TOKEN", old_token.c_str(), 1);
        else
            unsetenv("ZURODO_TOKEN");
    }

    ged_clbk_func during_f = nullptr;
    void *during_d = nullptr;
    ged_clbk_get(&during_f, &during_d, gedp, "ert", 0);
    if (during_f) {
        // The during-callback of ert is handed the process id in place of the context.
        using pid_clbk = int (*)(int, const char **, int *, void *);
        reinterpret_cast<pid_clbk>(reinterpret_cast<void (*)()>(during_f))(argc, argv, &pid,
                                                                           during_d);
    }

    for (size_t w = 0; w < words.size(); w++) zu_free(cmd[w], "free gd_rt_cmd arg");
    zu_free(cmd, "free gd_rt_cmd");
    return ret;
}
