// The drawing-state variant of the overlap check's handlers: the overlaps become the view
// object "rtcheck::" of the current view, and the host makes the last call (mask -1) once it
// has dropped its watchers.

#include <cstring>
#include <string>
#include <vector>

#include <zu/log.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "ged_private.h"
#include "rtcheck_private.h"

namespace {

constexpr const char kObjName[] = "rtcheck::";

struct ged_rtcheck *check_of(void *clientdata) {
    auto *rtcp = static_cast<struct ged_rtcheck *>(clientdata);
    ZU_CK_MAGIC(rtcp ? rtcp->rrtp : nullptr, GED_SUBPROCESS_MAGIC, "ged subprocess");
    return rtcp;
}

// Every earlier "rtcheck::" object goes; the new overlaps become the view object.
void plot_ended(struct ged_rtcheck *rtcp) {
    struct ged *gedp = rtcp->rrtp->context;
    struct zview *v = gedp->ged_current_view;
    rtcp->draw_read_failed = 1;
    if (!v) return;
    std::vector<struct zv_scene_obj *> old;
    if (struct zu_ptbl *objs = zv_view_objs(v, ZV_VIEW_OBJS)) {
        for (int64_t k = 0; k < objs->count; ++k) {
            auto *s = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(objs, k));
            if (s && std::strncmp(zu_vls_cstr(&s->name), kObjName, sizeof(kObjName) - 1) == 0) old.push_back(s);
        }
    }
    for (struct zv_scene_obj *s : old) zv_obj_put(s);

    size_t used = 0;
    for (size_t i = 0; i < rtcp->vbp->nused; ++i) used += !ZU_LIST_IS_EMPTY(&rtcp->vbp->head[i]);
    if (used == 0) return;
    zu_log("final nused: %zu\n", used);
    zv_vlblock_obj(rtcp->vbp, v, kObjName);
}

// Each call before the last releases one watched stream; the host then calls with -1.
void cleanup(struct ged_rtcheck *rtcp, int mask) {
    ged_subprocess *rrp = rtcp->rrtp;
    struct ged *gedp = rrp->context;
    zu_log("handler cleanup: %d\n", mask);
    if (mask != -1 && gedp->ged_delete_io_handler) {
        if (rrp->stdin_watched)
            gedp->ged_delete_io_handler(rrp, 0);
        else if (rrp->stdout_watched)
            gedp->ged_delete_io_handler(rrp, 1);
        else if (rrp->stderr_watched)
            gedp->ged_delete_io_handler(rrp, 2);
        return;
    }
    zu_log("doing cleanup: %d\n", mask);
    _ged_rtcheck_finish(rtcp);
}

}  // namespace

extern "C" void rtcheck2_vector_handler(void *clientdata, int mask) {
    struct ged_rtcheck *rtcp = check_of(clientdata);
    if (rtcp->draw_read_failed) {
        if (rtcp->read_failed) cleanup(rtcp, mask);
        return;
    }
    if (mask != -1 && _ged_rtcheck_read_plot(rtcp)) return;
    plot_ended(rtcp);
    if (rtcp->read_failed) cleanup(rtcp, mask);
}

extern "C" void rtcheck2_output_handler(void *clientdata, int mask) {
    struct ged_rtcheck *rtcp = check_of(clientdata);
    if (_ged_rtcheck_read_text(rtcp)) cleanup(rtcp, mask);
}
