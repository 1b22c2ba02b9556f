// labelface: draws the index of every face of an NMG object as text in the current view, on
// each drawn path through the named objects.

#include <set>
#include <vector>

#include <display/dm.h>
#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "../ged_checks_private.h"
#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

namespace {

// Copies of the model's faces (bounding box and index only), each face once, chained through
// their own links, so that the model's face rings stay as they are.
class FaceList {
  public:
    // A face is reached through each of its face uses, normally two that share one face structure,
    // so the set of indexes lets only the first one through.
    explicit FaceList(struct model *m) {
        ZU_LIST_INIT(&head_);
        std::set<int64_t> seen;
        struct nmgregion *r;
        ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
            struct shell *s;
            ZU_LIST_FOR(s, shell, &r->s_hd) {
                struct faceuse *fu;
                ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                    const struct face *f = fu->f_p;
                    if (!seen.insert(f->index).second) continue;
                    // Zeroing the copy leaves its geometry and use pointers null. Code that walks
                    // this list may read only the link, the box and the index.
                    struct face copy = {};
                    copy.l.magic = NMG_FACE_MAGIC;
                    VMOVE(copy.min_pt, f->min_pt);
                    VMOVE(copy.max_pt, f->max_pt);
                    copy.index = f->index;
                    faces_.push_back(copy);
                }
            }
        }
        // Chaining waits until the vector is complete: a push_back that reallocates would move the
        // elements and leave the links pointing at freed memory.
        for (struct face &f : faces_) zu_list_append(head_.back, &f.l);
    }
    // A copied object would have links that still lead into the head and the elements of the
    // source, so copying is ruled out.
    FaceList(const FaceList &) = delete;
    FaceList &operator=(const FaceList &) = delete;
    struct zu_list *head() { return &head_; }

  private:
    struct zu_list head_;
    std::vector<struct face> faces_;  // never grows after the chain is made
};

}  // namespace

int ged_labelface_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || !gedp->dbip) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK || _ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0],
                      "object(s) - label faces of wireframes of objects (currently NMG only)");
        return GED_HELP;
    }
    struct rt_db_internal intern;
    // The faces to label come from the model of argv[1], which must therefore be an NMG object.
    // The loop below uses the names, argv[1] included, only to select drawn paths.
    struct model *m = _ged_nmg_read(gedp, argv[1], &intern);
    if (!m) return GED_ERROR;

    struct zview *view = gedp->ged_current_view;
    struct zv_vlblock *vbp = rt_vlblock_init();
    mat_t mat;
    // The inverse of the view rotation turns the text's axes back into model space, so that the
    // labels lie in the plane of the screen.
    zn_mat_inv(mat, view->gv_rotation);
    // The text height follows the zoom: a view size of 500 gives labels of size 5.
    const fastf_t size = view->gv_size / 100.0;
    FaceList faces(m);
    struct zu_list *hdlp = ged_dl(gedp);
    for (int i = 1; i < argc; i++) {
        struct directory *named = db_lookup(gedp->dbip, argv[i], 1);
        // A name that is not in the database is passed over, and the remaining names are still
        // handled.
        if (!named) continue;
        struct display_list *gdlp;
        ZU_LIST_FOR(gdlp, display_list, hdlp) {
            struct zv_scene_obj *s;
            ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
                auto *d = static_cast<ged_zv_data *>(s->user_data);
                // Scene objects without path data cannot be matched to a name and are skipped.
                if (!d || !db_full_path_search(&d->path, named)) continue;
                rt_label_vlist_faces(vbp, faces.head(), mat, size);
            }
        }
    }
    // The labels of all paths gather in one block, which is converted once after the display lists
    // have been walked and must be freed only after that.
    _ged_cvt_vlblock_to_solids(gedp, vbp, "_LABELFACE_", 0);
    zv_vlblock_free(vbp);
    if (view->gv_display) dm_set_dirty(static_cast<struct dm *>(view->gv_display), 1);
    rt_db_free_internal(&intern);
    return GED_OK;
}
