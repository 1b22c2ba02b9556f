// rrt: any program, found on the executable search path, started with the drawn paths as its
// last arguments and the view script (without draw lines) on its standard input.

#include <string>
#include <vector>

#include <geocmd/rt_launch.h>
#include <tracer/db.h>
#include <zu/vls.h>

#include "ged_private.h"
#include "ged_rt_private.h"

int ged_rrt_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_rt_launch_checks(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    // Without a program the database file would be run as one.
    if (argc < 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s prog [options]", argv[0]);
        return GED_ERROR;
    }

    const std::vector<std::string> paths = _ged_rt_drawn_paths(gedp);
    std::vector<const char *> cmd(argv + 1, argv + argc);
    cmd.push_back(gedp->dbip->dbi_filename);
    for (const std::string &p : paths) cmd.push_back(p.c_str());
    return _ged_run_rt(gedp, static_cast<int>(cmd.size()), cmd.data(), -1, nullptr, 0, nullptr,
                       nullptr, nullptr);
}
