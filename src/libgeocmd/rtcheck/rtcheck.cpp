// rtcheck: the family's overlap checker run on the drawn objects from the current view; its
// overlap plot becomes drawn objects and its report reaches the host. This file holds the
// launch, the parts both handler variants share and the display-list variant.

#include <cstring>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/rt_launch.h>
#include <tracer/db.h>
#include <tracer/plot.h>
#include <zu/malloc.h>
#include <zu/process.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "ged_private.h"
#include "ged_rt_private.h"
#include "rtcheck_private.h"

namespace {

// Largest read of the text stream, and its buffer with the terminating zero.
constexpr int kTextMax = 10240;

// Result of zu_process_wait_n for a child that a signal ended.
constexpr int kWaitSignalled = 1067;

struct ged_rtcheck *check_of(void *clientdata) {
    auto *rtcp = static_cast<struct ged_rtcheck *>(clientdata);
    ZU_CK_MAGIC(rtcp ? rtcp->rrtp : nullptr, GED_SUBPROCESS_MAGIC, "ged subprocess");
    return rtcp;
}

void release(ged_subprocess *rrp, int stream) {
    struct ged *gedp = rrp->context;
    if (gedp->ged_delete_io_handler) gedp->ged_delete_io_handler(rrp, stream);
}

int plot_mode(struct ged *gedp) {
    return gedp->i && gedp->i->ged_gdp ? gedp->i->ged_gdp->gd_uplotOutputMode : 0;
}

// Display list: the overlaps replace the ones of an earlier run, colour by colour.
void plot_ended(struct ged_rtcheck *rtcp) {
    struct ged *gedp = rtcp->rrtp->context;
    rtcp->draw_read_failed = 1;
    // The up/down flag of the display list's objects has no place in the scene-object record.
    bool have_vectors = false;
    for (size_t i = 0; i < rtcp->vbp->nused; ++i) have_vectors |= !ZU_LIST_IS_EMPTY(&rtcp->vbp->head[i]);
    if (have_vectors) {
        _ged_cvt_vlblock_to_solids(gedp, rtcp->vbp, "OVERLAPS", 0);
    } else if (db_lookup(gedp->dbip, "OVERLAPSffff00", 0)) {
        dl_erasePathFromDisplay(gedp, "OVERLAPSffff00", 0);
    }
    zv_vlblock_free(rtcp->vbp);
    rtcp->vbp = nullptr;
}

// Display list: the host stops watching both streams before the records go.
void cleanup(struct ged_rtcheck *rtcp) {
    release(rtcp->rrtp, 1);
    release(rtcp->rrtp, 2);
    _ged_rtcheck_finish(rtcp);
}

}  // namespace

bool _ged_rtcheck_read_plot(struct ged_rtcheck *rtcp) {
    struct ged *gedp = rtcp->rrtp->context;
    int c;
    if (!rtcp->fp || feof(rtcp->fp) || (c = fgetc(rtcp->fp)) == EOF) return false;
    rt_process_uplot_value(&rtcp->vhead, rtcp->vbp, rtcp->fp, c, plot_mode(gedp), rtcp->csize);
    return true;
}

bool _ged_rtcheck_read_text(struct ged_rtcheck *rtcp) {
    ged_subprocess *rrp = rtcp->rrtp;
    struct ged *gedp = rrp->context;
    char line[kTextMax + 1];
    std::memset(line, 0, sizeof(line));
    if (zu_process_read_n(rrp->process, 2, kTextMax, line) <= 0) {
        line[0] = '\0';
        // The completion callback hears of the end once, however often the ended stream is
        // reported readable afterwards.
        if (!rtcp->read_failed) {
            rtcp->read_failed = 1;
            if (ged_dl_notify_func_t notify = ged_dl_notify_func_get(gedp)) notify(0);
        }
    }
    if (rtcp->read_failed && rtcp->draw_read_failed) return true;
    if (gedp->ged_output_handler)
        ged_output_handler_cb(gedp, line);
    else
        zu_vls_printf(gedp->ged_result, "%s", line);
    return false;
}

void _ged_rtcheck_finish(struct ged_rtcheck *rtcp) {
    ged_subprocess *rrp = rtcp->rrtp;
    struct ged *gedp = rrp->context;
    if (rtcp->fp) zu_process_file_close(rrp->process, 1);
    rtcp->fp = nullptr;
    const int ret = zu_process_wait_n(&rrp->process, 0);
    // A killed checker (rtabort) is reported as such rather than as a status number.
    if (ret == kWaitSignalled)
        zu_vls_printf(gedp->ged_result, "Raytrace aborted.\n");
    else if (ret != 0)
        _ged_wait_status(gedp->ged_result, ret);
    zu_ptbl_rm(&gedp->ged_subprocesses, rrp);
    rrp->magic = 0;
    zu_free(rrp, "ged_subprocess");
    if (rtcp->vbp) zv_vlblock_free(rtcp->vbp);
    zu_free(rtcp, "ged_rtcheck");
}

extern "C" void rtcheck_vector_handler(void *clientdata, int) {
    struct ged_rtcheck *rtcp = check_of(clientdata);
    if (rtcp->draw_read_failed) {
        if (rtcp->read_failed) cleanup(rtcp);
        return;
    }
    if (_ged_rtcheck_read_plot(rtcp)) return;
    plot_ended(rtcp);
    if (rtcp->read_failed) cleanup(rtcp);
}

extern "C" void rtcheck_output_handler(void *clientdata, int) {
    struct ged_rtcheck *rtcp = check_of(clientdata);
    if (_ged_rtcheck_read_text(rtcp)) cleanup(rtcp);
}

int ged_rtcheck_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_rt_launch_checks(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);

    const std::string program = _ged_rt_program(argv[0]);
    const std::vector<std::string> paths = _ged_rt_drawn_paths(gedp);
    std::vector<const char *> cmd = {program.c_str(), "-M"};
    for (int k = 1; k < argc; ++k) cmd.push_back(argv[k]);
    cmd.push_back(gedp->dbip->dbi_filename);
    for (const std::string &p : paths) cmd.push_back(p.c_str());
    if (paths.empty()) {
        zu_vls_printf(gedp->ged_result, "no objects displayed\n");
        return GED_ERROR;
    }

    struct zu_process *p = _ged_rt_start(gedp, cmd, " ");
    if (!p) return GED_ERROR;
    // The objects are on the command line: the script carries the view only.
    _ged_rt_write_script(gedp, p, -1, nullptr);

    auto *rtcp = static_cast<struct ged_rtcheck *>(zu_calloc(1, sizeof(struct ged_rtcheck), "ged_rtcheck"));
    rtcp->fp = zu_process_file_open(p, 1);
    rtcp->vbp = rt_vlblock_init();
    rtcp->vhead = zv_vlblock_find(rtcp->vbp, 0xff, 0xff, 0);
    rtcp->csize = gedp->ged_current_view->gv_scale * 0.01;
    rtcp->rrtp = _ged_rt_record(gedp, p);

    const bool drawing_state = gedp->ged_new_draw != 0;
    ged_io_func_t plot = drawing_state ? rtcheck2_vector_handler : rtcheck_vector_handler;
    ged_io_func_t text = drawing_state ? rtcheck2_output_handler : rtcheck_output_handler;
    if (gedp->ged_create_io_handler) gedp->ged_create_io_handler(rtcp->rrtp, 1, plot, rtcp);
    zu_ptbl_ins(&gedp->ged_subprocesses, rtcp->rrtp);
    if (gedp->ged_create_io_handler) gedp->ged_create_io_handler(rtcp->rrtp, 2, text, rtcp);
    return GED_OK;
}
