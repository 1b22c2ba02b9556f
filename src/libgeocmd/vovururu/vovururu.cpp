// vovururu: the family's interactive ray tracer started on the database with the current view
// as long options; nothing goes to its standard input.

#include <cstdio>
#include <string>
#include <vector>

#include <geocmd/rt_launch.h>
#include <tracer/db.h>
#include <zn/quat.h>
#include <zu/dir.h>
#include <zu/process.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "ged_private.h"
#include "ged_rt_private.h"

int ged_vovururu_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_rt_launch_checks(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    struct zview *v = gedp->ged_current_view;

    vect_t eye;
    _ged_rt_set_eye_model(gedp, eye);
    quat_t quat;
    quat_mat2quat(quat, v->gv_rotation);

    char dir[4096];
    if (!zu_dir(dir, sizeof(dir), ZU_DIR_BIN, nullptr)) dir[0] = '\0';
    const std::string program = std::string(dir) + "/vovururu";
    char size[64], orientation[256], eye_pt[256], perspective[64];
    snprintf(size, sizeof(size), "%.15e", v->gv_size);
    snprintf(orientation, sizeof(orientation), "%.15e %.15e %.15e %.15e", quat[0], quat[1], quat[2],
             quat[3]);
    snprintf(eye_pt, sizeof(eye_pt), "%.15e %.15e %.15e", eye[0], eye[1], eye[2]);

    std::vector<const char *> cmd = {program.c_str(), "--no-gui", "--viewsize", size,
                                     "--orientation", orientation, "--eye_pt", eye_pt};
    if (v->gv_perspective > 0) {
        snprintf(perspective, sizeof(perspective), "%g", v->gv_perspective);
        cmd.push_back("--perspective");
        cmd.push_back(perspective);
    }
    cmd.push_back("-i");
    cmd.push_back(gedp->dbip->dbi_filename);
    for (int k = 1; k < argc; ++k) cmd.push_back(argv[k]);

    for (const char *w : cmd) zu_vls_printf(gedp->ged_result, "%s ", w);
    zu_vls_printf(gedp->ged_result, "\n");

    struct zu_process *p = _ged_rt_start(gedp, cmd, " ");
    if (!p) return GED_ERROR;

    // Nothing goes to the program's standard input: it is closed at once, so that a program
    // that reads it sees its end instead of waiting for the host.
    zu_process_file_open(p, 0);
    zu_process_file_close(p, 0);

    ged_subprocess *rrp = _ged_rt_record(gedp, p);
    zu_ptbl_ins(&gedp->ged_subprocesses, rrp);
    if (gedp->ged_create_io_handler) gedp->ged_create_io_handler(rrp, 2, _ged_rt_output_handler, rrp);
    return GED_OK;
}
