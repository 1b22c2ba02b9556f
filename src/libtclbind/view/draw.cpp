// Drawing and refreshing the views of a geometry object: the visibility test, framebuffer
// modes, the display list with its transparency passes and per-path edit matrices, the view
// overlays, fitting every view, and the redraw of an edited object in place.

#include <tcl.h>

#include <cstring>
#include <string>
#include <vector>

#include "../ged/go_private.h"
#include <display/dm.h>
#include <display/draw.h>
#include <display/fb.h>
#include <geocmd/commands.h>
#include <geocmd/display_list.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/hash.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/view_set.h>

namespace {

using riravu::ged_data;
using riravu::view_data;

// Null for a view without a display; callers test the result or rely on an earlier check.
dm *view_dm(zview *v) { return static_cast<dm *>(v->gv_display); }

// The settings pointer wins when set. Otherwise the object's own local_settings are used, so the
// result is not null for a valid object.
zv_obj_settings *obj_settings(zv_scene_obj *s) {
    return s->settings ? s->settings : &s->local_settings;
}

// One edited path resolved for this frame, with its edit matrix.
struct EditedPath {
    // Initialised and filled in resolve_edits and released in free_edits. The struct has no
    // destructor, so an entry dropped in any other way keeps its path allocated.
    db_full_path path;
    // Borrowed from the path_edit_params in the hash table, so the table and its values must stay
    // in place until the frame is drawn.
    const fastf_t *mat;
};

struct FrameState {
    dm *d;
    zview *v;
    riravu_ged_data *gd;
    // No line style sent yet. The value lasts across objects and across both transparency passes,
    // so draw_object sends a line attribute only when the style changes.
    int last_dash = -1;
    std::vector<EditedPath> edits;
};

// Turns the text keys of the edited_paths table into full paths once per frame, so that
// draw_object compares resolved paths instead of parsing strings for each object. Without view
// data, a table or an open database, the list stays empty and objects draw unedited.
void resolve_edits(FrameState &fs, ged *gedp) {
    if (!fs.gd || !fs.gd->edited_paths || !gedp->dbip) return;
    for (zu_hash_entry *e = zu_hash_next(fs.gd->edited_paths, nullptr); e;
         e = zu_hash_next(fs.gd->edited_paths, e)) {
        const uint8_t *key = nullptr;
        size_t len = 0;
        if (zu_hash_key(e, &key, &len) != 0 || !key) continue;
        auto *pep = static_cast<path_edit_params *>(zu_hash_value(e, nullptr));
        if (!pep) continue;
        // The key is bytes plus a length and may count its terminating null. One trailing null is
        // dropped: the four bytes of "a/b" plus null become the three-character path "a/b".
        std::string text(reinterpret_cast<const char *>(key), len);
        if (!text.empty() && text.back() == '\0') text.pop_back();
        EditedPath ep;
        db_full_path_init(&ep.path);
        // Paths that no longer resolve are skipped.
        if (db_string_to_path(&ep.path, gedp->dbip, text.c_str()) != 0) {
            db_free_full_path(&ep.path);
            continue;
        }
        ep.mat = pep->edit_mat;
        // The vector entry now carries the path, so the local ep is not freed here; free_edits
        // does that at the end of the frame.
        fs.edits.push_back(ep);
    }
}

void free_edits(FrameState &fs) {
    for (EditedPath &ep : fs.edits) db_free_full_path(&ep.path);
    fs.edits.clear();
}

// Draws one object under the view matrix, or under the view matrix combined with its edit matrix.
// Objects without a full path are skipped. The plain view matrix must be loaded on entry and is
// loaded again on exit, so the next object can rely on it.
void draw_object(FrameState &fs, zv_scene_obj *s) {
    if (!s->fullpath) return;
    if (s->line_style != fs.last_dash) {
        dm_set_line_attr(fs.d, dm_get_linewidth(fs.d), s->line_style);
        fs.last_dash = s->line_style;
    }
    const fastf_t *edit = nullptr;
    // The first edited path that matches the top of the object's path supplies the matrix. Later
    // matches are ignored, so edits of nested paths are not combined.
    for (const EditedPath &ep : fs.edits) {
        if (db_full_path_match_top(&ep.path, s->fullpath)) {
            edit = ep.mat;
            break;
        }
    }
    if (edit) {
        mat_t m;
        // The edit matrix is the right-hand factor, so it acts on model coordinates first and the
        // view transform follows.
        zn_mat_mul(m, fs.v->gv_model2view, edit);
        dm_loadmatrix(fs.d, m, 0);
    }
    // With display lists on, the stored list is replayed and no colour is set here. Otherwise
    // colour and transparency are sent before the vectors, and draw mode 4 takes the hidden-line
    // route.
    if (fs.gd && fs.gd->dlist_on) {
        dm_draw_dlist(fs.d, static_cast<unsigned int>(s->dlist));
    } else {
        const zv_obj_settings *st = obj_settings(s);
        dm_set_fg(fs.d, s->color[0], s->color[1], s->color[2], 0, st->transparency);
        auto *vl = reinterpret_cast<zv_vlist *>(&s->vlist);
        if (st->draw_mode == 4)
            dm_draw_vlist_hidden_line(fs.d, vl);
        else
            dm_draw_vlist(fs.d, vl);
    }
    if (edit) dm_loadmatrix(fs.d, fs.v->gv_model2view, 0);
}

// Visits the objects of every display list in list order and draws those the predicate accepts.
template <typename Pred>
void draw_pass(FrameState &fs, zu_list *head, Pred keep) {
    display_list *dl;
    ZU_LIST_FOR(dl, display_list, head) {
        zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &dl->dl_head_scene_obj)
        if (keep(s)) draw_object(fs, s);
    }
}

void draw_display_list(ged *gedp, zview *v, dm *d) {
    // Both matrices are loaded before the list is checked, so the overlays drawn afterwards get
    // this view's transform even when there is no display list. A perspective of zero or less
    // passes a null perspective matrix.
    dm_loadmatrix(d, v->gv_model2view, 0);
    dm_loadpmatrix(d, v->gv_perspective > 1e-77 ? v->gv_perspective_mat : nullptr);
    zu_list *head = ged_dl(gedp);
    if (!head) return;
    FrameState fs{d, v, ged_data(gedp), -1, {}};
    resolve_edits(fs, gedp);
    if (dm_get_transparency(d)) {
        // Opaque objects go first, with depth writes on, so that they fill the depth buffer before
        // anything translucent is blended over them.
        draw_pass(fs, head, [](zv_scene_obj *s) { return obj_settings(s)->transparency >= 1.0; });
        // Depth writes are off for the translucent pass, so one translucent object does not hide
        // another drawn after it. They are turned on again below for later drawing.
        dm_set_depth_mask(d, 0);
        draw_pass(fs, head, [](zv_scene_obj *s) {
            const double t = obj_settings(s)->transparency;
            // Keeps values that differ from 1.0 by at least 1e-77. A transparency of 0.4 gives 0.6
            // and is drawn here, while exactly 1.0 gives 0 on both sides and was drawn in the
            // first pass.
            return t - 1.0 >= 1e-77 || 1.0 - t >= 1e-77;
        });
        dm_set_depth_mask(d, 1);
    } else {
        draw_pass(fs, head, [](zv_scene_obj *) { return true; });
    }
    free_edits(fs);
}

// Draws the overlays with the unit factors of the open database, then puts the view's own factors
// back, so the swap is not visible to callers.
void draw_view_objects(ged *gedp, zview *v, rt_wdb *wdbp) {
    const fastf_t b2l = v->gv_base2local, l2b = v->gv_local2base;
    if (gedp->dbip) {
        v->gv_base2local = gedp->dbip->dbi_base2local;
        v->gv_local2base = gedp->dbip->dbi_local2base;
    }
    riravu_ged_data *gd = ged_data(gedp);
    dm_prim_label_request labels = {gd ? gd->prim_label_count : 0,
                                    gd ? gd->prim_labels : nullptr};
    dm_draw_viewobjs(wdbp, v, &labels);
    v->gv_base2local = b2l;
    v->gv_local2base = l2b;
}

// Copies framebuffer pixels to the display, limited to the interactive rectangle while that is
// active. Depth writes are off meanwhile, so the image does not hide geometry drawn later. The
// z-buffer comes back on only if go_refresh turned it off.
void paint_fb(zview *v, dm *d, fb *f, int restore_zbuffer) {
    dm_set_depth_mask(d, 0);
    const zv_interactive_rect_state *r = v->gv_settings ? &v->gv_settings->irect : nullptr;
    if (r && r->active)
        fb_refresh(f, r->pos[0], r->pos[1], r->dim[0], r->dim[1]);
    else
        fb_refresh(f, 0, 0, dm_get_width(d), dm_get_height(d));
    dm_set_depth_mask(d, 1);
    if (restore_zbuffer) dm_set_zbuffer(d, 1);
}

// A fatal check of a list link, made without forming a member address of a null record.
void check_link(const void *link, const char *text, int line) {
    if (link) return;
    zu_log("ZU_ASSERT(%s) failure in file %s, line %d\n", text, __FILE__, line);
    zu_bomb("ZU_ASSERT FAILED\n");
}

}  // namespace

namespace riravu {

// Asks Tk whether the view's window is on screen. A view without a display or path name, a missing
// interpreter or a failing command all count as not viewable.
bool is_viewable(zview *v) {
    dm *d = v ? view_dm(v) : nullptr;
    zu_vls *pv = d ? dm_get_pathname(d) : nullptr;
    if (!pv || !zu_vls_strlen(pv)) return false;
    Tcl_Interp *interp = current_interp();
    if (!interp) return false;
    Tcl_Obj *prev = Tcl_GetObjResult(interp);
    // The query overwrites the interpreter's result. This reference keeps the caller's result
    // object alive until it can be put back, so testing visibility does not disturb a script in
    // progress.
    Tcl_IncrRefCount(prev);
    if (eval_words(interp, {"winfo", "viewable", zu_vls_addr(pv)}) != TCL_OK) {
        Tcl_DecrRefCount(prev);
        return false;
    }
    // Stays 0, and so means not viewable, if the result does not parse as an integer.
    int answer = 0;
    (void)Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), &answer);
    Tcl_SetObjResult(interp, prev);
    Tcl_DecrRefCount(prev);
    return answer != 0;
}

// The gate for refreshes requested by commands: nothing is drawn while refresh_on is 0 or the
// window is hidden. go_refresh itself makes neither test.
void refresh_view(zview *v) {
    if (!riravu_current_obj || !v) return;
    riravu_ged_data *gd = ged_data(riravu_current_obj->context);
    if (!gd || !gd->refresh_on || !is_viewable(v)) return;
    go_refresh(riravu_current_obj->context, v);
}

void refresh_all_views(ged *gedp) {
    if (!gedp) return;
    zu_ptbl *views = zv_set_views(&gedp->ged_views);
    for (int64_t i = 0; views && i < views->count; ++i)
        refresh_view(static_cast<zview *>(ZU_PTBL_GET(views, i)));
}

void run_view_callback(ged *gedp, zview *v) {
    riravu_view_data *vd = view_data(v);
    Tcl_Interp *interp = current_interp();
    if (!vd || !interp || !zu_vls_strlen(&vd->gdv_callback)) return;
    // A copy, because the callback may run commands that overwrite ged_result. The saved text is
    // put back whether or not the script succeeds.
    std::string saved = zu_vls_addr(gedp->ged_result);
    (void)Tcl_Eval(interp, zu_vls_addr(&vd->gdv_callback));
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_strcat(gedp->ged_result, saved.c_str());
}

void autoview_all_views(ged *gedp) {
    if (!gedp) return;
    zu_ptbl *views = zv_set_views(&gedp->ged_views);
    for (int64_t i = 0; views && i < views->count; ++i) {
        auto *v = static_cast<zview *>(ZU_PTBL_GET(views, i));
        if (!v || !view_data(v)) continue;
        // autoview works on the current view, so each view is made current in turn. The last one
        // visited stays current afterwards.
        gedp->ged_current_view = v;
        const char *av[] = {"autoview", nullptr};
        if (vud_odov_autoview(gedp, 1, av) == GED_OK) {
            run_view_callback(gedp, v);
            refresh_view(v);
        }
    }
}

// Copies the window size into each viewable view. Hidden views keep their earlier size. gedp must
// not be null.
void size_views_from_dm(ged *gedp) {
    zu_ptbl *views = zv_set_views(&gedp->ged_views);
    for (int64_t i = 0; views && i < views->count; ++i) {
        auto *v = static_cast<zview *>(ZU_PTBL_GET(views, i));
        if (!v || !view_dm(v) || !is_viewable(v)) continue;
        v->gv_width = dm_get_width(view_dm(v));
        v->gv_height = dm_get_height(view_dm(v));
    }
}

}  // namespace riravu

extern "C" {

// Draws one whole frame: it makes the display current and brackets go_refresh_draw with begin and
// end. If a framebuffer mode is set and the z-buffer is on, the z-buffer is switched off first,
// and the restore flag tells go_refresh_draw to switch it back on.
void go_refresh(ged *gedp, zview *v) {
    if (!gedp || !v) return;
    dm *d = view_dm(v);
    if (!d) return;
    riravu_view_data *vd = view_data(v);
    int restore = 0;
    if (vd && vd->fb_mode && dm_get_zbuffer(d)) {
        restore = 1;
        dm_set_zbuffer(d, 0);
    }
    dm_make_current(d);
    dm_draw_begin(d);
    go_refresh_draw(gedp, v, restore);
    dm_draw_end(d);
}

void go_refresh_draw(ged *gedp, zview *v, int restore_zbuffer) {
    if (!gedp || !v) return;
    dm *d = view_dm(v);
    if (!d) return;
    rt_wdb *wdbp = gedp->dbip ? wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT) : nullptr;
    riravu_view_data *vd = view_data(v);
    fb *f = vd ? vd->fbs.fbs_fb : nullptr;
    // A mode counts only when a framebuffer is open. With fb_mode 2 and no framebuffer, mode is 0
    // and the default case restores the z-buffer before drawing geometry.
    const int mode = vd && f ? vd->fb_mode : 0;
    switch (mode) {
        // Framebuffer behind the geometry: the pixels are painted first, then the display list is
        // drawn over them.
        case 1:
            paint_fb(v, d, f, restore_zbuffer);
            draw_display_list(gedp, v, d);
            break;
        // Framebuffer over the geometry: the pixels are painted after the display list, and only
        // the view overlays come on top.
        case 2:
            draw_display_list(gedp, v, d);
            paint_fb(v, d, f, restore_zbuffer);
            break;
        // With an active rectangle, geometry and overlays are drawn and the image then covers them
        // inside the rectangle. Without one, the image fills the window and no geometry is drawn.
        case 3: {
            const zv_interactive_rect_state *r = v->gv_settings ? &v->gv_settings->irect : nullptr;
            if (r && r->active) {
                draw_display_list(gedp, v, d);
                draw_view_objects(gedp, v, wdbp);
                dm_set_depth_mask(d, 0);
                fb_refresh(f, r->pos[0], r->pos[1], r->dim[0], r->dim[1]);
                dm_set_depth_mask(d, 1);
                if (r->draw) dm_draw_rect(d, const_cast<zv_interactive_rect_state *>(r));
            } else {
                dm_set_depth_mask(d, 0);
                fb_refresh(f, 0, 0, dm_get_width(d), dm_get_height(d));
                dm_set_depth_mask(d, 1);
            }
            if (restore_zbuffer) dm_set_zbuffer(d, 1);
            // Returns rather than breaks, because the overlays below would otherwise be drawn on
            // top of the image.
            return;
        }
        default:
            if (restore_zbuffer) dm_set_zbuffer(d, 1);
            draw_display_list(gedp, v, d);
            break;
    }
    draw_view_objects(gedp, v, wdbp);
}

// Redraws every display list entry that holds an object whose path contains any name of the path
// argv[1], keeping mode, transparency and place in the list. The views are refreshed even if
// nothing matched. The result is the status of the last redraw, or GED_OK if there was none.
int to_edit_redraw(ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc < 2) return GED_OK;
    zu_list *head = ged_dl(gedp);
    int ret = GED_OK;
    if (head && gedp->dbip) {
        display_list *dl;
        // Flags start at 0 and mark entries already redrawn. For the path a/b, an entry using both
        // names is redrawn for a and skipped for b.
        ZU_LIST_FOR(dl, display_list, head) dl->dl_work_flag = 0;
        db_full_path fp;
        db_full_path_init(&fp);
        if (db_string_to_path(&fp, gedp->dbip, argv[1]) == 0) {
            for (size_t i = 0; i < fp.fp_len; ++i) {
                directory *dp = fp.fp_names[i];
                display_list *gdlp = reinterpret_cast<display_list *>(head->forw);
                while (gdlp && reinterpret_cast<zu_list *>(gdlp) != head) {
                    // Read before the redraw, which may remove the current entry. It also marks
                    // where the new entry has to go.
                    auto *next_gdlp = reinterpret_cast<display_list *>(gdlp->l.forw);
                    if (gdlp->dl_work_flag) {
                        gdlp = next_gdlp;
                        continue;
                    }
                    zv_scene_obj *first = nullptr, *s;
                    bool hit = false;
                    ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
                        if (!first) first = s;
                        if (s->fullpath && db_full_path_search(s->fullpath, dp)) {
                            hit = true;
                            break;
                        }
                    }
                    if (hit && first) {
                        std::vector<std::string> words = {argv[0]};
                        // The settings come from the first object of the entry, even when a later
                        // one matched. Mode 1 with transparency 0.5 yields the options "-m1" and
                        // "-x0.500000".
                        const zv_obj_settings *st = obj_settings(first);
                        if (st->draw_mode == 4) {
                            words.emplace_back("-h");
                        } else {
                            words.push_back("-m" + std::to_string(st->draw_mode));
                            char x[64];
                            std::snprintf(x, sizeof x, "-x%f", st->transparency);
                            words.emplace_back(x);
                        }
                        // Copied into words before the redraw, so the name outlives gdlp if the
                        // command frees that entry.
                        words.emplace_back(zu_vls_addr(&gdlp->dl_pathname));
                        std::vector<const char *> av;
                        for (auto &w : words) av.push_back(w.c_str());
                        av.push_back(nullptr);
                        ret = vud_odov(gedp, static_cast<int>(av.size()) - 1, av.data());
                        // The new drawing is last: it goes back where the old entry stood.
                        auto *last_gdlp = reinterpret_cast<display_list *>(head->back);
                        check_link(last_gdlp, "(void *)(&last_gdlp->l) != (void *)NULL", __LINE__);
                        check_link(next_gdlp, "(void *)(&next_gdlp->l) != (void *)NULL", __LINE__);
                        check_link(last_gdlp->l.back,
                                   "(void *)((&last_gdlp->l)->back) != (void *)NULL", __LINE__);
                        // For a list A B C, redrawing B leaves A C B, and moving the last entry in
                        // front of C restores the order. An empty list has the head as its last
                        // link, and an entry that is already next_gdlp cannot be inserted before
                        // itself.
                        if (reinterpret_cast<zu_list *>(last_gdlp) != head &&
                            last_gdlp != next_gdlp) {
                            zu_list_dequeue(&last_gdlp->l);
                            zu_list_insert(&next_gdlp->l, &last_gdlp->l);
                        }
                        if (reinterpret_cast<zu_list *>(last_gdlp) != head)
                            last_gdlp->dl_work_flag = 1;
                    }
                    gdlp = next_gdlp;
                }
            }
        }
        db_free_full_path(&fp);
    }
    if (riravu_current_obj) riravu::refresh_all_views(riravu_current_obj->context);
    return ret;
}

}  // extern "C"
