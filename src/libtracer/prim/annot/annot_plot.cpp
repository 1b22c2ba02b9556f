// Annotation drawing: one display-space block anchored at V holding the segments, drawn as the
// sketch draws them, and the text labels placed by their position codes.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/annot.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zv/font.h>
#include <zv/vlist.h>

#include "../sketch/sketch_private.h"

namespace {

// Turns an annotation into drawing commands on a vlist. rt_annot_plot opens a display block at the
// anchor, draws each segment in 2-D coordinates relative to it, and closes the block. Labels go
// through draw_text, which strokes the text twice: once into a scratch list to measure it, then
// into the real list at the shifted position. Other segments go to the sketch drawing code with
// the messages below. Bad segments are counted and skipped, so the rest of the annotation is still
// drawn.
const sketch::DrawMessages kAnnotMessages = {
    "Radius too small in annotation!\n",
    "start and end points are too close together in circular arc of annotation\n",
    "g_annot: ERROR: Bezier curve with illegal degree (%d)\n",
    false,
};

// Draws one label; 1 when its reference vertex or position code is bad, else 0.
int draw_text(zu_list *vhead, const rt_annot_internal *aip, const txt_seg *tsg) {
    // The sign of ref_pt is checked before the cast to size_t. Codes outside 1 to 9 are rejected
    // because the column and row arithmetic below is meaningful only in that range.
    if (tsg->ref_pt < 0 || (size_t)tsg->ref_pt >= aip->vert_count || tsg->rel_pos < 1 ||
        tsg->rel_pos > 9)
        return 1;
    const fastf_t *ref = aip->verts[tsg->ref_pt];
    const char *text = zu_vls_cstr(&tsg->label);

    // Measure the strokes at the reference vertex, then give the chunks back.
    zu_list scratch;
    ZU_LIST_INIT(&scratch);
    // Size and angle are the same as in the final drawing, so the measured extent already includes
    // the rotation.
    zv_vlist_2string(&scratch, &rt_vlfree, text, ref[0], ref[1], tsg->txt_size,
                     tsg->txt_rot_angle);
    // The box starts inverted so that the first point sets both corners. If the text yields no
    // strokes it stays inverted, and the tests below turn that into a zero width and height
    // instead of infinities.
    point_t bmin = {INFINITY, INFINITY, INFINITY}, bmax = {-INFINITY, -INFINITY, -INFINITY};
    zv_vlist_bbox(&scratch, bmin, bmax, nullptr, nullptr);
    zu_list *e;
    while ((e = zu_list_pop(&scratch)) != nullptr) zu_list_insert(&rt_vlfree, e);
    // The extent is measured from the reference vertex and not from the box's left edge, because
    // that vertex is where the text was started.
    double w = bmax[0] >= bmin[0] ? bmax[0] - ref[0] : 0.0;
    double h = bmax[1] >= bmin[1] ? bmax[1] - ref[1] : 0.0;

    double x = ref[0], y = ref[1];
    // Codes run left to right, then bottom to top. Code 6 gives column 5 % 3 = 2 and row 5 / 3 =
    // 1, so the text moves left by its full width and down by half its height: with w 10 and h 4,
    // a vertex at (20, 30) starts the text at (10, 28).
    switch ((tsg->rel_pos - 1) % 3) {  // column: left, centre, right
        case 0:
            if (tsg->rel_pos != RT_TXT_POS_TL) x += 1.0;
            break;
        case 1:
            x -= w / 2.0;
            break;
        default:
            x -= w;
            break;
    }
    switch ((tsg->rel_pos - 1) / 3) {  // row: bottom, middle, top
        case 1:
            y -= h / 2.0;
            break;
        case 2:
            y -= h;
            break;
        default:
            break;
    }
    zv_vlist_2string(vhead, &rt_vlfree, text, x, y, tsg->txt_size, tsg->txt_rot_angle);
    return 0;
}

}  // namespace

extern "C" int rt_annot_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                             const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                             const struct zview *info) {
    (void)tol;
    (void)info;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_annot_internal *>(ip->idb_ptr);
    RT_ANNOT_CK_MAGIC(aip);

    zv_vlist_append(&rt_vlfree, vhead, aip->V, ZV_VLIST_DISPLAY_BEGIN);
    // The block is already anchored at V, so the segments are drawn around zero; adding V here
    // would apply it twice.
    static const point_t origin = {0.0, 0.0, 0.0};
    static const vect_t xaxis = {1.0, 0.0, 0.0}, yaxis = {0.0, 1.0, 0.0};
    int errors = 0;
    for (size_t i = 0; i < aip->ant.count; i++) {
        const void *seg = aip->ant.segments[i];
        if (*(const uint32_t *)seg == ANN_TSEG_MAGIC) {
            errors += draw_text(vhead, aip, (const txt_seg *)seg);
            continue;
        }
        int ret = sketch::draw_curve_segment(vhead, ttol, origin, xaxis, yaxis, aip->verts,
                                             aip->vert_count, seg, kAnnotMessages);
        // A negative result means an unknown kind, which is logged but not added to the error
        // count. It therefore doesn't make the plot return -1 by itself.
        if (ret < 0)
            zu_log("seg_to_vlist: ERROR: unrecognized segment type!\n");
        else
            errors += ret;
    }
    // The block is closed before errors are reported, so a failed plot still leaves a balanced
    // begin and end in the list.
    zv_vlist_append(&rt_vlfree, vhead, origin, ZV_VLIST_DISPLAY_END);
    if (errors) {
        zu_log("WARNING: Errors in annotation (%d segments reference non-existent vertices)\n",
               errors);
        return -1;
    }
    return 0;
}
