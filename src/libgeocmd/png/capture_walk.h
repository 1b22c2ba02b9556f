#pragma once
// The walk that the capture commands (png, ps, plot) share: every vector of every scene object
// of the display list projected through the view matrix, cut at the eye plane in perspective,
// and clipped to a box of view space. The commands turn the surviving segments into pixels,
// PostScript or plot3 lines.

#include <geocmd/ged.h>
#include <zg/box.h>
#include <zn/mat.h>
#include <zn/persp.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zv/display_list.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <cmath>

namespace ged_capture {

/// The projection state a command keeps from segment to segment and from run to run.
struct Projection {
    point_t last = {0, 0, 0};
    point_t start = {0, 0, 0};
    point_t end = {0, 0, 0};
};

/// The capture matrix of a view: model-to-view, in perspective multiplied by a perspective
/// matrix. Returns true when the view is in perspective.
inline bool capture_matrix(const struct zview *v, mat_t m, bool use_perspective) {
    MAT_COPY(m, v->gv_model2view);
    if (!use_perspective || v->gv_perspective <= 0) return false;
    mat_t persp;
    if (std::fabs(v->gv_eye_pos[Z] - 1.0) < 1e-77) {
        const float near_plane = 0.01f;
        persp_mat(persp, v->gv_perspective, 1.0, near_plane, 1.0e10, 1.0);
    } else {
        const point_t l = {-1.0, -1.0, -1.0};
        const point_t h = {1.0, 1.0, 200.0};
        deering_persp_mat(persp, l, h, v->gv_eye_pos);
    }
    mat_t tmp;
    zn_mat_mul(tmp, persp, v->gv_model2view);
    MAT_COPY(m, tmp);
    return true;
}

inline fastf_t homogeneous_w(const mat_t m, const point_t q) {
    return m[12] * q[X] + m[13] * q[Y] + m[14] * q[Z] + m[15];
}

/// Walks the display list. on_object(s) runs before each scene object's vectors; on_segment(
/// start, end) gets each segment that survives the clip box [clip_min, clip_max].
template <class OnObject, class OnSegment>
void walk_display_list(struct zu_list *hdl, const mat_t m, bool perspective, Projection &st,
                       const fastf_t *clip_min, const fastf_t *clip_max, OnObject &&on_object,
                       OnSegment &&on_segment) {
    fastf_t delta = std::fabs(m[15] * 0.0001);
    if (delta < 1e-39) delta = 1e-39;

    for (struct zu_list *dp = hdl->forw; dp != hdl; dp = dp->forw) {
        auto *gdlp = reinterpret_cast<struct display_list *>(dp);
        struct zu_list *sh = &gdlp->dl_head_scene_obj;
        for (struct zu_list *sp = sh->forw; sp != sh; sp = sp->forw) {
            auto *s = reinterpret_cast<struct zv_scene_obj *>(sp);
            on_object(s);
            fastf_t last_w = 1.0;
            point_t last_model = {0, 0, 0};
            for (struct zu_list *vp = s->vlist.forw; vp != &s->vlist; vp = vp->forw) {
                auto *chunk = reinterpret_cast<struct zv_vlist *>(vp);
                const size_t n = chunk->nused;
                for (size_t k = 0; k < n; k++) {
                    const fastf_t *p = chunk->pt[k];
                    switch (chunk->cmd[k]) {
                        case ZV_VLIST_LINE_MOVE:
                        case ZV_VLIST_POLY_MOVE:
                        case ZV_VLIST_TRI_MOVE:
                            if (!perspective) {
                                MAT4X3PNT(st.last, m, p);
                                break;
                            }
                            VMOVE(last_model, p);
                            last_w = homogeneous_w(m, p);
                            if (last_w > 0) MAT4X3PNT(st.last, m, p);
                            break;
                        case ZV_VLIST_LINE_DRAW:
                        case ZV_VLIST_POLY_DRAW:
                        case ZV_VLIST_POLY_END:
                        case ZV_VLIST_TRI_DRAW:
                        case ZV_VLIST_TRI_END: {
                            if (!perspective) {
                                MAT4X3PNT(st.end, m, p);
                            } else {
                                const fastf_t w = homogeneous_w(m, p);
                                if (w <= 0 && last_w <= 0) {
                                    VMOVE(last_model, p);
                                    last_w = w;
                                    continue;
                                }
                                if (w <= 0) {
                                    // Cut the segment where it reaches the eye plane.
                                    const fastf_t t = (last_w - delta) / (last_w - w);
                                    point_t q;
                                    for (int a = 0; a < 3; a++)
                                        q[a] = last_model[a] + t * (p[a] - last_model[a]);
                                    MAT4X3PNT(st.end, m, q);
                                } else if (last_w <= 0) {
                                    const fastf_t t = (delta - last_w) / (w - last_w);
                                    point_t q;
                                    for (int a = 0; a < 3; a++)
                                        q[a] = last_model[a] + t * (p[a] - last_model[a]);
                                    MAT4X3PNT(st.last, m, q);
                                    MAT4X3PNT(st.end, m, p);
                                } else {
                                    MAT4X3PNT(st.end, m, p);
                                }
                                // The next segment starts from this point.
                                VMOVE(last_model, p);
                                last_w = w;
                            }
                            VMOVE(st.start, st.last);
                            VMOVE(st.last, st.end);
                            if (zg_ray_vclip(st.start, st.end, clip_min, clip_max) == 0) break;
                            on_segment(st.start, st.end);
                            break;
                        }
                        default:
                            // Normals, points and the matrix and attribute codes draw nothing.
                            break;
                    }
                }
            }
        }
    }
}

}  // namespace ged_capture
