#pragma once
// The vector-list walker of the output back-ends (PostScript and plot): projects every segment
// of a chain through the display's current matrix (with the perspective divide), cuts segments
// at the eye plane in perspective, clips them in 3D against the display's clip box and hands
// each surviving segment, in normalised units, to the back-end's writer. Also the conversions
// of normalised values to the integers the files hold, and the shared interpreter result.

#include <display/dm.h>
#include <zg/box.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zv/vlist.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace dm_out {

// The matrices and points of one display's walker.
struct WalkState {
    mat_t mod_mat;   // the matrix loaded by loadMatrix
    mat_t disp_mat;  // identity with the translation of the last display-space point
    mat_t cur_mat;   // the matrix points are projected through
    point_t pen;     // the last projected point
};

inline void reset(WalkState *w) {
    MAT_IDN(w->mod_mat);
    MAT_IDN(w->disp_mat);
    MAT_IDN(w->cur_mat);
    VSETALL(w->pen, 0.0);
}

// Row 3 of m applied to (p, 1).
inline double distance(const mat_t m, const fastf_t *p) {
    return m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
}

inline void project(point_t out, const mat_t m, const fastf_t *p) {
    double w = distance(m, p);
    if (w == 0.0) w = 1.0;
    const double inv = 1.0 / w;
    out[0] = (m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3]) * inv;
    out[1] = (m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7]) * inv;
    out[2] = (m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]) * inv;
}

// A device integer from a value: its integer part, not-a-number as 0, the rest held to the
// int range.
inline int to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// How the display-space command 15 sets the current matrix.
enum class DisplayBlock { kPostScript, kPlot };

// Walks the chain; `segment(start, end)` gets every clipped segment. True when one was given.
template <typename Segment>
bool walk(struct dm *dmp, WalkState *w, struct zu_list *head, DisplayBlock kind, Segment &&segment) {
    double delta = std::fabs(w->cur_mat[15] * 0.0001);
    if (!(delta >= 1e-39)) delta = 1e-39;
    const bool persp = dm_get_perspective(dmp) > 0;
    const fastf_t *clipmin = dm_get_clipmin(dmp);
    const fastf_t *clipmax = dm_get_clipmax(dmp);
    bool have_prev = false;
    point_t prev = {0, 0, 0};
    double prev_dist = 1.0;
    bool written = false;
    for (struct zu_list *q = head->forw; q && q != head; q = q->forw) {
        auto *tvp = reinterpret_cast<struct zv_vlist *>(q);
        const size_t n = tvp->nused < ZV_VLIST_CHUNK ? tvp->nused : ZV_VLIST_CHUNK;
        for (size_t k = 0; k < n; k++) {
            const fastf_t *p = tvp->pt[k];
            switch (tvp->cmd[k]) {
                case ZV_VLIST_DISPLAY_END: MAT_COPY(w->cur_mat, w->mod_mat); break;
                case ZV_VLIST_DISPLAY_BEGIN: {
                    point_t tp;
                    project(tp, w->mod_mat, p);
                    mat_t *target = kind == DisplayBlock::kPlot ? &w->disp_mat : &w->cur_mat;
                    MAT_IDN(*target);
                    (*target)[3] = tp[0];
                    (*target)[7] = tp[1];
                    (*target)[11] = tp[2];
                    if (kind == DisplayBlock::kPlot) MAT_COPY(w->cur_mat, w->disp_mat);
                    break;
                }
                case ZV_VLIST_LINE_MOVE:
                case ZV_VLIST_POLY_MOVE:
                case ZV_VLIST_TRI_MOVE:
                    if (persp) {
                        const double d = distance(w->cur_mat, p);
                        prev_dist = d;
                        VMOVE(prev, p);
                        have_prev = true;
                        if (d <= 0.0) break;
                    }
                    project(w->pen, w->cur_mat, p);
                    break;
                case ZV_VLIST_LINE_DRAW:
                case ZV_VLIST_POLY_DRAW:
                case ZV_VLIST_POLY_END:
                case ZV_VLIST_TRI_DRAW:
                case ZV_VLIST_TRI_END: {
                    point_t end;
                    if (!persp) {
                        project(end, w->cur_mat, p);
                    } else {
                        const double d = distance(w->cur_mat, p);
                        const bool had_prev = have_prev;
                        point_t from;
                        VMOVE(from, prev);
                        const double from_dist = prev_dist;
                        VMOVE(prev, p);
                        prev_dist = d;
                        have_prev = true;
                        if (d <= 0.0 && from_dist <= 0.0) break;
                        // A segment through the eye plane needs the point before it; without
                        // one nothing is written.
                        if ((d <= 0.0 || from_dist <= 0.0) && !had_prev) break;
                        if (d <= 0.0) {
                            const double t = (from_dist - delta) / (from_dist - d);
                            point_t cut;
                            for (int c = 0; c < 3; c++) cut[c] = from[c] + t * (p[c] - from[c]);
                            project(end, w->cur_mat, cut);
                        } else if (from_dist <= 0.0) {
                            const double t = (delta - from_dist) / (d - from_dist);
                            point_t cut;
                            for (int c = 0; c < 3; c++) cut[c] = from[c] + t * (p[c] - from[c]);
                            project(w->pen, w->cur_mat, cut);
                            project(end, w->cur_mat, p);
                        } else {
                            project(end, w->cur_mat, p);
                        }
                    }
                    point_t start;
                    VMOVE(start, w->pen);
                    VMOVE(w->pen, end);
                    if (zg_ray_vclip(start, end, clipmin, clipmax)) {
                        segment(start, end);
                        written = true;
                    }
                    break;
                }
                default: break;
            }
        }
    }
    return written;
}

// The clip box of setWinBounds (window units -2048..2047 to normalised ones).
inline void set_win_bounds(struct dm *dmp, const fastf_t *w, int zclip) {
    fastf_t *mn = dm_get_clipmin(dmp);
    fastf_t *mx = dm_get_clipmax(dmp);
    mn[0] = w[0] / 2048.0;
    mx[0] = w[1] / 2047.0;
    mn[1] = w[2] / 2048.0;
    mx[1] = w[3] / 2047.0;
    if (zclip) {
        mn[2] = w[4] / 2048.0;
        mx[2] = w[5] / 2047.0;
    } else {
        mn[2] = -1e20;
        mx[2] = 1e20;
    }
}

}  // namespace dm_out
