// Drawing routines shared by the plot and intersect subcommands.

#include "brep_draw.h"

#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <tracer/plot.h>
#include <zu/color.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

namespace {

// Vlist entries come from the free list rt_vlfree, which is shared by all the drawing that goes
// through this helper.
void append(zu_list *chain, const ON_3dPoint &p, int cmd) {
    const point_t pt = {p.x, p.y, p.z};
    zv_vlist_append(&rt_vlfree, chain, pt, cmd);
}

// The move lifts the pen, so a segment does not connect to what the chain already holds;
// neighbouring segments repeat their common point.
void segment(zu_list *chain, const ON_3dPoint &a, const ON_3dPoint &b) {
    append(chain, a, ZV_VLIST_LINE_MOVE);
    append(chain, b, ZV_VLIST_LINE_DRAW);
}

}  // namespace

void draw_point(const ON_3dPoint &p, zv_vlblock *plots, int r, int g, int b) {
    zu_list *chain = zv_vlblock_find(plots, r, g, b);
    // The size travels as the x of a point and has to precede the marker it applies to.
    append(chain, ON_3dPoint(4, 0, 0), ZV_VLIST_POINT_SIZE);
    append(chain, p, ZV_VLIST_POINT_DRAW);
}

void draw_curve(const ON_Curve *curve, zv_vlblock *plots, int res, int r, int g, int b) {
    zu_list *chain = zv_vlblock_find(plots, r, g, b);
    // A linear curve needs no sampling: n spans have n + 1 boundary parameters, and one segment
    // joins each neighbouring pair. With 3 spans, 4 parameters give 3 segments, whatever res is.
    if (curve->IsLinear(2.3283064365386963e-10)) {
        const int n = curve->SpanCount();
        if (n < 1) return;
        std::vector<double> k(static_cast<size_t>(n) + 1);
        if (!curve->GetSpanVector(k.data())) return;
        for (int i = 1; i <= n; ++i) segment(chain, curve->PointAt(k[i - 1]), curve->PointAt(k[i]));
        return;
    }
    const ON_Interval d = curve->Domain();
    // The last step evaluates at res / res, exactly 1, so the curve ends on its domain end. A res
    // of 0 or less draws nothing here.
    for (int i = 0; i < res; ++i) {
        segment(chain, curve->PointAt(d.ParameterAt(static_cast<double>(i) / res)),
                curve->PointAt(d.ParameterAt(static_cast<double>(i + 1) / res)));
    }
}

void draw_trim(const ON_BrepTrim &trim, zv_vlblock *plots, int res, bool mapped, int r, int g,
               int b) {
    const ON_Surface *s = trim.SurfaceOf();
    const ON_Curve *c = trim.TrimCurveOf();
    zu_list *chain = zv_vlblock_find(plots, r, g, b);
    // A res of 0 is let through and gives a lone move to the start of the trim; the division below
    // is guarded for that case.
    if (res < 0 || !c || (mapped && !s)) return;
    const ON_Interval d = c->Domain();
    for (int i = 0; i <= res; ++i) {
        ON_3dPoint p = c->PointAt(d.ParameterAt(res ? static_cast<double>(i) / res : 0.0));
        // The trim's 2D point is the surface's (u, v), so evaluating the surface there lifts it
        // into 3D.
        if (mapped) p = s->PointAt(p.x, p.y);
        append(chain, p, i == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW);
    }
}

void draw_face_trims(const ON_BrepFace &face, zv_vlblock *plots, int res, bool mapped, int r, int g,
                     int b) {
    const ON_Surface *s = face.SurfaceOf();
    zu_list *chain = zv_vlblock_find(plots, r, g, b);
    const ON_Brep *brep = face.Brep();
    // The surface is required only for mapped drawing; in parameter space the trims can be drawn
    // without it.
    if (res < 1 || !brep || (mapped && !s)) return;
    for (int li = 0; li < face.LoopCount(); ++li) {
        const ON_BrepLoop *loop = face.Loop(li);
        if (!loop) continue;
        for (int k = 0; k < loop->m_ti.Count(); ++k) {
            const ON_BrepTrim *trim = brep->Trim(loop->m_ti[k]);
            const ON_Curve *c = trim ? trim->TrimCurveOf() : nullptr;
            if (!c) continue;
            const ON_Interval d = c->Domain();
            auto p = [&](int i) {
                ON_3dPoint q = c->PointAt(d.ParameterAt(static_cast<double>(i) / res));
                return mapped ? s->PointAt(q.x, q.y) : q;
            };
            // Carrying the previous point over means res + 1 evaluations for a trim instead of 2 *
            // res.
            ON_3dPoint prev = p(0);
            for (int i = 0; i < res; ++i) {
                const ON_3dPoint next = p(i + 1);
                segment(chain, prev, next);
                prev = next;
            }
        }
    }
}

void draw_curve_on_surface(const ON_Curve *curve, const ON_Surface *surface, zv_vlblock *plots,
                           int r, int g, int b) {
    // The curve's x and y are used as surface parameters, so only a 2D curve makes sense here.
    if (curve->Dimension() != 2) return;
    zu_list *chain = zv_vlblock_find(plots, r, g, b);
    const ON_Interval d = curve->Domain();
    ON_3dPoint prev;
    for (int i = 0; i <= 1000; ++i) {
        const ON_3dPoint c = curve->PointAt(d.ParameterAt(i / 1000.0));
        const ON_3dPoint p = surface->PointAt(c.x, c.y);
        // The first sample only sets prev, so 1001 samples give 1000 segments.
        if (i > 0) segment(chain, prev, p);
        prev = p;
    }
}

void draw_surface_grid(const ON_Surface *surface, zv_vlblock *plots, int res, int r, int g, int b) {
    // The inner isocurves take the colour at half its value.
    const unsigned char rgb[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                  static_cast<unsigned char>(b)};
    double hsv[3];
    zu_rgb_to_hsv(rgb, hsv);
    // Halving the value darkens the colour and keeps its hue: (200, 100, 50) becomes about (100,
    // 50, 25).
    hsv[2] *= 0.5;
    unsigned char inner[3];
    zu_hsv_to_rgb(hsv, inner);
    zu_list *edge = zv_vlblock_find(plots, r, g, b);
    zu_list *mid = zv_vlblock_find(plots, inner[0], inner[1], inner[2]);
    if (res < 1) return;
    const ON_Interval U = surface->Domain(0), V = surface->Domain(1);
    // The steps 0 and 10 fall on the ends of the domain and take the full colour, the nine between
    // them the darker one. Both directions together give 22 lines of res segments.
    for (int k = 0; k <= 10; ++k) {
        const double u = U.ParameterAt(k / 10.0);
        zu_list *chain = (k == 0 || k == 10) ? edge : mid;
        for (int l = 0; l < res; ++l) {
            segment(chain, surface->PointAt(u, V.ParameterAt(static_cast<double>(l) / res)),
                    surface->PointAt(u, V.ParameterAt(static_cast<double>(l + 1) / res)));
        }
    }
    for (int j = 0; j <= 10; ++j) {
        const double v = V.ParameterAt(j / 10.0);
        zu_list *chain = (j == 0 || j == 10) ? edge : mid;
        for (int i = 0; i < res; ++i) {
            segment(chain, surface->PointAt(U.ParameterAt(static_cast<double>(i) / res), v),
                    surface->PointAt(U.ParameterAt(static_cast<double>(i + 1) / res), v));
        }
    }
}

void draw_surface_knots(ON_Surface *surface, zv_vlblock *plots, bool in3d) {
    const int nu = surface->SpanCount(0), nv = surface->SpanCount(1);
    double width = 0.0, height = 0.0;
    // This changes the caller's surface, not a copy. It has to come before the span vectors are
    // read, since they must be in the same domain as the later evaluations.
    if (surface->GetSurfaceSize(&width, &height)) {
        surface->SetDomain(0, 0.0, width);
        surface->SetDomain(1, 0.0, height);
    }
    if (nu < 0 || nv < 0) return;
    std::vector<double> su(static_cast<size_t>(nu) + 1), sv(static_cast<size_t>(nv) + 1);
    if (!surface->GetSpanVector(0, su.data()) || !surface->GetSpanVector(1, sv.data())) return;
    zu_list *chain = zv_vlblock_find(plots, 0, 255, 0);
    // Visits the (nu + 1) * (nv + 1) crossings of the span lines, so 2 by 3 spans give 12 points
    // or normals.
    for (double u : su) {
        for (double v : sv) {
            if (in3d) {
                const ON_3dPoint p = surface->PointAt(u, v);
                ON_3dVector n = surface->NormalAt(u, v);
                // Brought to unit length first, so the drawn normals are 3 units long whatever the
                // surface's size.
                n.Unitize();
                segment(chain, p, p + n * 3.0);
            } else {
                append(chain, ON_3dPoint(u, v, 0), ZV_VLIST_POINT_DRAW);
            }
        }
    }
}

void draw_box(zu_list *chain, const ON_3dPoint &min, const ON_3dPoint &max) {
    const ON_3dPoint p[8] = {{max.x, min.y, min.z}, {max.x, max.y, min.z}, {max.x, max.y, max.z},
                             {max.x, min.y, max.z}, {min.x, min.y, min.z}, {min.x, max.y, min.z},
                             {min.x, max.y, max.z}, {min.x, min.y, max.z}};
    // Corners 0 to 3 lie on the max x side and 4 to 7 opposite them on the min x side. A row draws
    // three edges and leaves its fourth side open; a later row draws that side, or for the last
    // row the first one already did, so 4 * 3 draws cover the 12 edges once.
    static const int order[4][4] = {{0, 1, 2, 3}, {4, 0, 3, 7}, {5, 4, 7, 6}, {1, 5, 6, 2}};
    for (const auto &line : order) {
        for (int k = 0; k < 4; ++k)
            append(chain, p[line[k]], k == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW);
    }
}

void publish_plot(ged *gedp, zv_vlblock *plots, const char *name) {
    // Only the view object gets the "brep::" prefix; the older path receives the bare name.
    if (gedp->ged_new_draw) {
        const std::string view_name = std::string("brep::") + name;
        zv_vlblock_obj(plots, gedp->ged_current_view, view_name.c_str());
    } else {
        _ged_cvt_vlblock_to_solids(gedp, plots, name, 0);
    }
}
