// rt, art, rtarea, rtedge and reduzeda: the drawn objects and the current view handed to the
// ray-trace program of the command's name, which runs in the background.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <geocmd/rt_launch.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "ged_private.h"
#include "ged_rt_private.h"

namespace {

// A units option among the passed-through arguments keeps the added "-u model" away.
bool is_units_option(const char *arg) {
    if (std::strcmp(arg, "-u") == 0 || std::strcmp(arg, "--units") == 0) return true;
    if (std::strncmp(arg, "-u", 2) == 0 && std::strlen(arg) > 2) return true;
    return std::strncmp(arg, "--units=", 8) == 0;
}

}  // namespace

int ged_rt_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_rt_launch_checks(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);

    if (ged_who_argc(gedp) == 0) {
        zu_vls_printf(gedp->ged_result, "no objects displayed\n");
        return GED_ERROR;
    }

    // The program is looked up by the command's own name, and so is the one program whose
    // standard output is text for the host.
    const std::string program = _ged_rt_program(argv[0]);
    const bool stdout_is_txt = program.size() >= 9 &&
                               program.compare(program.size() - 9, 9, "/reduzeda") == 0;

    std::vector<const char *> cmd = {program.c_str()};
    if (gedp->ged_new_draw) {
        cmd.push_back("-F");
        cmd.push_back("/dev/qtgl");
    }
    cmd.push_back("-M");
    char perspective[32];
    if (gedp->ged_current_view->gv_perspective > 0) {
        snprintf(perspective, sizeof(perspective), "-p%g", gedp->ged_current_view->gv_perspective);
        cmd.push_back(perspective);
    }
    int k = 1;
    bool units_given = false;
    for (; k < argc; ++k) {
        if (std::strcmp(argv[k], "--") == 0) break;
        units_given = units_given || is_units_option(argv[k]);
        cmd.push_back(argv[k]);
    }
    if (!units_given) {
        cmd.push_back("-u");
        cmd.push_back("model");
    }
    cmd.push_back(gedp->dbip->dbi_filename);

    // The names after "--" are the script's objects; without any the drawn paths are.
    const int nobjs = k < argc ? argc - k - 1 : 0;
    const char **objs = nobjs > 0 ? argv + k + 1 : nullptr;
    return _ged_run_rt(gedp, static_cast<int>(cmd.size()), cmd.data(), nobjs, objs,
                       stdout_is_txt ? 1 : 0, nullptr, nullptr, nullptr);
}
