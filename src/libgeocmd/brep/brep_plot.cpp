// The plot subcommand: the table of 31 views of a B-rep's elements, ray-tracing trees and
// triangulations, each drawn into the plot chains and handed to the display.

#include <brepkit/nurbs_surface.h>
#include <nurbsolid/brep_cdt_fast.h>
#include <nurbsolid/cdt.h>
#include <nurbsolid/curve_tree.h>
#include <nurbsolid/surface_tree.h>
#include <tracer/plot.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include "brep_draw.h"
#include "brep_private.h"

namespace {

const char kPlotUsage[] = "brep [options] <objname> plot <subcommand> [args]\n";

// Colour components as plain ints, the form the drawing helpers take; option_color fills them from
// bytes, so those lie in 0 to 255.
struct Rgb {
    int r, g, b;
};

// The command table passes its context as void *. In this table it is always the
// brep_subcmd_context that plot_dispatch builds on its stack, so nothing may keep the pointer
// after a row returns.
brep_subcmd_context *ctx_of(void *bs) {
    return static_cast<brep_subcmd_context *>(bs);
}

// The -C colour when one was given, else the row's default.
Rgb option_color(const brep_cmd_context *gb, Rgb fallback) {
    if (!gb->color) return fallback;
    unsigned char rgb[3];
    zu_color_to_rgb_chars(gb->color, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// Replaces the first %s by plain text substitution: "_BC_E_%s" for an object named wing gives
// "_BC_E_wing". Because no formatting takes place, a percent sign inside the object name is
// harmless to the result.
std::string drawing_name(const char *fmt, const brep_cmd_context *gb) {
    std::string name(fmt);
    const size_t at = name.find("%s");
    if (at != std::string::npos) name.replace(at, 2, gb->object_name);
    return name;
}

// Builds the help line from the row name. The default tail describes optional indices and ranges;
// rows with other arguments pass their own.
std::string usage_of(const char *row, const char *tail = " [[index][index-index]]") {
    return std::string("brep [options] <objname1> plot ") + row + tail;
}

// The help probes of a row; true when one was answered.
bool probe(brep_subcmd_context *sc, int argc, const char **argv, const std::string &usage,
           const char *purpose) {
    // A probe must be the sole word after the row name. Rows call this before parsing indices,
    // otherwise the flag would reach the index parser.
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(sc->result, "%s\n%s\n", usage.c_str(), purpose);
        return true;
    }
    if (std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(sc->result, "%s\n", purpose);
        return true;
    }
    return false;
}

// Reads the index elements after the row name; an empty set becomes every index below count.
// Indices at or beyond count are dropped without a message.
bool indices(brep_subcmd_context *sc, int argc, const char **argv, int count,
             std::vector<int> &out) {
    brep_index_set set;
    // Skips the row name itself. A parse failure returns false, and the row then ends with 1
    // before anything is drawn.
    if (parse_index_set(set, sc->result, argc - 1, argv + 1) != 0) return false;
    // Emptiness is judged before filtering. A request holding nothing but indices past the end
    // therefore draws no element, rather than falling back to all of them.
    if (set.empty()) {
        for (int i = 0; i < count; ++i) out.push_back(i);
        return true;
    }
    for (int i : set) {
        // Stopping at the first index past the end relies on the set being walked in ascending
        // order. With count 5 and {1, 3, 7}, out receives 1 and 3.
        if (i >= count) break;
        out.push_back(i);
    }
    return true;
}

using ElementDraw = void (*)(brep_subcmd_context *sc, ON_Brep *brep, int index);

// The common frame of the index-taking rows over one element array.
int element_rows(void *bs, int argc, const char **argv, const std::string &usage,
                 const char *purpose, int count_of(const ON_Brep *), const char *name_fmt,
                 ElementDraw draw) {
    // The fixed order is probe, index parsing, drawing, publishing. The callers differ in the
    // array size, the drawing name and the function that draws one element.
    brep_subcmd_context *sc = ctx_of(bs);
    if (probe(sc, argc, argv, usage, purpose)) return 0;
    ON_Brep *brep = brep_of(sc->brep);
    std::vector<int> set;
    if (!indices(sc, argc, argv, count_of(brep), set)) return 1;
    // draw is a plain function pointer, so the lambdas given to it cannot capture; what they need
    // arrives through sc, the B-rep and the index. An invalid element writes its message and the
    // loop goes on.
    for (int i : set) draw(sc, brep, i);
    // Published once after the loop, so the chosen elements share one drawing.
    publish_plot(sc->brep->ged_context, sc->brep->plots, drawing_name(name_fmt, sc->brep).c_str());
    return 0;
}

// This and the seven counters after it are passed as function pointers, because element_rows looks
// up the B-rep itself and can ask for the array size only then.
int curve2_count(const ON_Brep *b) {
    return b->m_C2.Count();
}
int curve3_count(const ON_Brep *b) {
    return b->m_C3.Count();
}
int surface_count(const ON_Brep *b) {
    return b->m_S.Count();
}
int vertex_count(const ON_Brep *b) {
    return b->m_V.Count();
}
int edge_count(const ON_Brep *b) {
    return b->m_E.Count();
}
int trim_count(const ON_Brep *b) {
    return b->m_T.Count();
}
int loop_count(const ON_Brep *b) {
    return b->m_L.Count();
}
int face_count(const ON_Brep *b) {
    return b->m_F.Count();
}

// Default for most curve, trim, loop and face rows; the -C colour replaces it through
// option_color.
constexpr Rgb kYellow{255, 255, 0};

// Rescales the face's parameters to its estimated real size, so flat parameter plots keep the
// surface's proportions: a surface measuring 20 by 5 gets the domain 0..20 by 0..5. It changes the
// face inside the B-rep, not a copy, so later reads in the same command see the new domain.
void face_domain_reset(ON_BrepFace &face) {
    double width = 0.0, height = 0.0;
    const ON_Surface *s = face.SurfaceOf();
    // If the size cannot be determined, the existing domain stays as it is.
    if (s && s->GetSurfaceSize(&width, &height)) {
        face.SetDomain(0, 0.0, width);
        face.SetDomain(1, 0.0, height);
    }
}

// ---- Element plots ----

void curve_element(brep_subcmd_context *sc, const ON_Curve *c, int i) {
    // Array slots can hold a null curve, so the pointer is tested before IsValid is called on it.
    if (!c || !c->IsValid()) {
        zu_vls_printf(sc->result, "curve %d is not valid, skipping", i);
        return;
    }
    const Rgb k = option_color(sc->brep, kYellow);
    draw_curve(c, sc->brep->plots, sc->brep->plot_resolution, k.r, k.g, k.b);
}

int plot_c2(void *bs, int argc, const char **argv) {
    return element_rows(bs, argc, argv, usage_of("C2"), "2D parameter space geometric curves",
                        curve2_count, "_BC_C2_%s", [](brep_subcmd_context *sc, ON_Brep *b, int i) {
                            curve_element(sc, b->m_C2[i], i);
                        });
}

int plot_c3(void *bs, int argc, const char **argv) {
    return element_rows(
        bs, argc, argv, usage_of("C3"), "3D geometric curves", curve3_count, "_BC_C3_%s",
        [](brep_subcmd_context *sc, ON_Brep *b, int i) { curve_element(sc, b->m_C3[i], i); });
}

// Checks in two steps, first the edge and then the curve it refers to, because either can be bad
// on its own; the second message names both indices so the user can tell which.
int plot_e(void *bs, int argc, const char **argv) {
    return element_rows(
        bs, argc, argv, usage_of("E"), "topological 3D edges", edge_count, "_BC_E_%s",
        [](brep_subcmd_context *sc, ON_Brep *b, int i) {
            ON_BrepEdge &e = b->m_E[i];
            if (!e.IsValid()) {
                zu_vls_printf(sc->result, "edge %d is not valid, skipping", i);
                return;
            }
            // Draws the curve the edge refers to, taken from the 3D curve array, not the edge
            // object itself.
            const ON_Curve *c = e.EdgeCurveOf();
            if (!c || !c->IsValid()) {
                zu_vls_printf(sc->result, "curve %d associated with edge %d is not valid, skipping",
                              e.EdgeCurveIndexOf(), i);
                return;
            }
            const Rgb k = option_color(sc->brep, kYellow);
            draw_curve(c, sc->brep->plots, sc->brep->plot_resolution, k.r, k.g, k.b);
        });
}

// Shared by the face rows and tree_rows. It writes the message itself, so callers simply skip the
// face.
bool face_valid(brep_subcmd_context *sc, const ON_BrepFace &f, int i) {
    if (f.IsValid()) return true;
    zu_vls_printf(sc->result, "face %d is not valid, skipping", i);
    return false;
}

int plot_f(void *bs, int argc, const char **argv) {
    return element_rows(bs, argc, argv, usage_of("F"), "topological faces", face_count, "_BC_F_%s",
                        [](brep_subcmd_context *sc, ON_Brep *b, int i) {
                            ON_BrepFace &f = b->m_F[i];
                            if (!face_valid(sc, f, i)) return;
                            const Rgb k = option_color(sc->brep, kYellow);
                            // The true argument maps the trims onto the surface in 3D; plot_f2d
                            // passes false to leave them in the parameter plane.
                            draw_face_trims(f, sc->brep->plots, sc->brep->plot_resolution, true,
                                            k.r, k.g, k.b);
                        });
}

// Draws the trims flat at z = 0 inside a red frame marking the surface's domain. The frame colour
// is fixed; -C applies to the trims.
int plot_f2d(void *bs, int argc, const char **argv) {
    return element_rows(bs, argc, argv, usage_of("F2d"), "topological faces in parametric space",
                        face_count, "_BC_F2d_%s", [](brep_subcmd_context *sc, ON_Brep *b, int i) {
                            ON_BrepFace &f = b->m_F[i];
                            if (!face_valid(sc, f, i)) return;
                            zu_list *red = zv_vlblock_find(sc->brep->plots, 255, 0, 0);
                            // Must come before the domain is read and the trims are drawn, so that
                            // frame and trims are in the same rescaled coordinates.
                            face_domain_reset(f);
                            const ON_Surface *s = f.SurfaceOf();
                            double umin, umax, vmin, vmax;
                            s->GetDomain(0, &umin, &umax);
                            s->GetDomain(1, &vmin, &vmax);
                            // Pushes the frame out by one percent so that it does not lie on top
                            // of trims running along the domain border: 0..20 becomes -0.2..20.2.
                            const double du = 0.01 * (umax - umin), dv = 0.01 * (vmax - vmin);
                            umin -= du;
                            umax += du;
                            vmin -= dv;
                            vmax += dv;
                            auto seg = [&](double a, double bb, double c, double d) {
                                const point_t p = {a, bb, 0}, q = {c, d, 0};
                                zv_vlist_append(&rt_vlfree, red, p, ZV_VLIST_LINE_MOVE);
                                zv_vlist_append(&rt_vlfree, red, q, ZV_VLIST_LINE_DRAW);
                            };
                            seg(umin, vmin, umin, vmax);
                            seg(umax, vmin, umax, vmax);
                            seg(umin, vmin, umax, vmin);
                            seg(umin, vmax, umax, vmax);
                            const Rgb k = option_color(sc->brep, kYellow);
                            draw_face_trims(f, sc->brep->plots, sc->brep->plot_resolution, false,
                                            k.r, k.g, k.b);
                        });
}

// Marks the running direction of the trims with small arrowheads on the surface. Samples are taken
// span by span, so the spacing follows the knots of each trim curve and the plot resolution.
int plot_ftd(void *bs, int argc, const char **argv) {
    return element_rows(
        bs, argc, argv, usage_of("FTD"), "face trim direction", face_count, "_BC_FTD_%s",
        [](brep_subcmd_context *sc, ON_Brep *b, int i) {
            ON_BrepFace &f = b->m_F[i];
            if (!face_valid(sc, f, i)) return;
            const ON_Surface *s = f.SurfaceOf();
            zu_list *green = zv_vlblock_find(sc->brep->plots, 0, 255, 0);
            const int res = sc->brep->plot_resolution;
            // The resolution divides the span length below, so anything under 1 draws nothing.
            if (res < 1) return;
            auto seg = [&](const ON_3dPoint &p, const ON_3dPoint &q) {
                const point_t a = {p.x, p.y, p.z}, c = {q.x, q.y, q.z};
                zv_vlist_append(&rt_vlfree, green, a, ZV_VLIST_LINE_MOVE);
                zv_vlist_append(&rt_vlfree, green, c, ZV_VLIST_LINE_DRAW);
            };
            for (int li = 0; li < f.LoopCount(); ++li) {
                const ON_BrepLoop *loop = f.Loop(li);
                if (!loop) continue;
                for (int k = 0; k < loop->m_ti.Count(); ++k) {
                    const ON_BrepTrim *trim = b->Trim(loop->m_ti[k]);
                    const ON_Curve *c = trim ? trim->TrimCurveOf() : nullptr;
                    if (!c) continue;
                    const int n = c->SpanCount();
                    if (n < 1) continue;
                    // A curve with n spans has n + 1 bounding parameters, and GetSpanVector fills
                    // that many.
                    std::vector<double> knots(static_cast<size_t>(n) + 1);
                    if (!c->GetSpanVector(knots.data())) continue;
                    for (int j = 1; j <= n; ++j) {
                        const double step = (knots[j] - knots[j - 1]) / res;
                        // A step of zero would never advance the loop below. Written as a negated
                        // comparison, the test also turns away NaN.
                        if (!(step > 0.0)) continue;
                        // Starts one step into the span, because the point behind it is needed for
                        // the direction. A span 0..1 at resolution 4 is sampled near 0.25, 0.5,
                        // 0.75 and 1.
                        for (double t = knots[j - 1] + step; t <= knots[j]; t += step) {
                            const ON_3dPoint uv = c->PointAt(t);
                            const ON_3dPoint p = s->PointAt(uv.x, uv.y);
                            // A second point a tenth of a step earlier; the vector from it to p is
                            // the direction of travel on the surface.
                            const ON_3dPoint uvq = c->PointAt(t - 0.1 * step);
                            const ON_3dPoint q = s->PointAt(uvq.x, uvq.y);
                            ON_3dVector nrm = s->NormalAt(uv.x, uv.y);
                            nrm.Unitize();
                            ON_3dVector d = p - q;
                            d.Unitize();
                            // The two barbs end one unit behind the tip and one unit to either
                            // side, perpendicular to both direction and normal. For p = (0,0,0), d
                            // = (1,0,0) and normal (0,0,1) they end at (-1,-1,0) and (-1,1,0). The
                            // size is in model units and does not scale with the object.
                            const ON_3dPoint back = p - d;
                            ON_3dVector w1 = ON_CrossProduct(d, nrm), w2 = ON_CrossProduct(nrm, d);
                            w1.Unitize();
                            w2.Unitize();
                            seg(p, back + w1);
                            seg(p, back + w2);
                        }
                    }
                }
            }
        });
}

// Draws a loop trim by trim; mapped chooses between curves on the surface (L) and curves in the
// parameter plane (L2d). Neither row calls face_domain_reset, so L2d shows the parameters as
// stored.
void loop_element(brep_subcmd_context *sc, ON_Brep *b, int i, bool mapped) {
    ON_BrepLoop &l = b->m_L[i];
    if (!l.IsValid()) {
        zu_vls_printf(sc->result, "loop %d is not valid, skipping", i);
        return;
    }
    const Rgb k = option_color(sc->brep, kYellow);
    for (int t = 0; t < l.m_ti.Count(); ++t) {
        const ON_BrepTrim *trim = b->Trim(l.m_ti[t]);
        if (trim)
            draw_trim(*trim, sc->brep->plots, sc->brep->plot_resolution, mapped, k.r, k.g, k.b);
    }
}

int plot_l(void *bs, int argc, const char **argv) {
    return element_rows(
        bs, argc, argv, usage_of("L"), "topological trimming loops in 3D", loop_count, "_BC_L_%s",
        [](brep_subcmd_context *sc, ON_Brep *b, int i) { loop_element(sc, b, i, true); });
}

int plot_l2d(void *bs, int argc, const char **argv) {
    return element_rows(
        bs, argc, argv, usage_of("L2d"), "2D parameter space topological trimming loops",
        loop_count, "_BC_L2d_%s",
        [](brep_subcmd_context *sc, ON_Brep *b, int i) { loop_element(sc, b, i, false); });
}

// Returns null after writing the message, so the surface rows need one test. The pointer still
// belongs to the B-rep.
ON_Surface *valid_surface(brep_subcmd_context *sc, ON_Brep *b, int i) {
    ON_Surface *s = b->m_S[i];
    if (s && s->IsValid()) return s;
    zu_vls_printf(sc->result, "surface %d is not valid, skipping", i);
    return nullptr;
}

int plot_s(void *bs, int argc, const char **argv) {
    return element_rows(bs, argc, argv, usage_of("S"), "untrimmed surfaces", surface_count,
                        "_BC_S_%s", [](brep_subcmd_context *sc, ON_Brep *b, int i) {
                            const ON_Surface *s = valid_surface(sc, b, i);
                            if (!s) return;
                            const Rgb k = option_color(sc->brep, {200, 200, 200});
                            draw_surface_grid(s, sc->brep->plots, sc->brep->plot_resolution, k.r,
                                              k.g, k.b);
                        });
}

int plot_scv(void *bs, int argc, const char **argv) {
    return element_rows(bs, argc, argv, usage_of("SCV"), "surface control vertex mesh",
                        surface_count, "_BC_SCV_%s",
                        [](brep_subcmd_context *sc, ON_Brep *b, int i) {
                            const ON_Surface *s = valid_surface(sc, b, i);
                            if (!s) return;
                            ON_NurbsSurface ns;
                            // Control points exist only in the NURBS form, so the surface is
                            // converted first. The result is a local copy and the B-rep is
                            // untouched.
                            s->GetNurbForm(ns, 0.0);
                            const int cu = ns.CVCount(0), cv = ns.CVCount(1);
                            zu_list *chain = zv_vlblock_find(sc->brep->plots, 255, 218, 185);
                            auto put = [&](const ON_3dPoint &p, int cmd) {
                                const point_t q = {p.x, p.y, p.z};
                                zv_vlist_append(&rt_vlfree, chain, q, cmd);
                            };
                            // Draws the mesh in one direction. With rows true, a is the first
                            // index and c runs along the second; with false the roles swap. The
                            // two calls below must therefore exchange the counts as well.
                            auto net = [&](int outer, int inner, bool rows) {
                                for (int a = 0; a < outer; ++a) {
                                    // Preloaded with the first control point of the row, so the
                                    // first segment has zero length and the loop needs no special
                                    // case to mark that point.
                                    ON_3dPoint prev;
                                    rows ? ns.GetCV(a, 0, prev) : ns.GetCV(0, a, prev);
                                    for (int c = 0; c < inner; ++c) {
                                        ON_3dPoint p;
                                        rows ? ns.GetCV(a, c, p) : ns.GetCV(c, a, p);
                                        put(prev, ZV_VLIST_LINE_MOVE);
                                        put(p, ZV_VLIST_LINE_DRAW);
                                        put(p, ZV_VLIST_POINT_DRAW);
                                        prev = p;
                                    }
                                }
                            };
                            net(cu, cv, true);
                            net(cv, cu, false);
                        });
}

int plot_sk(void *bs, int argc, const char **argv) {
    return element_rows(bs, argc, argv, usage_of("SK"), "surface knots in 3D", surface_count,
                        "_BC_SK_%s", [](brep_subcmd_context *sc, ON_Brep *b, int i) {
                            ON_Surface *s = valid_surface(sc, b, i);
                            if (s) draw_surface_knots(s, sc->brep->plots, true);
                        });
}

int plot_sk2d(void *bs, int argc, const char **argv) {
    return element_rows(bs, argc, argv, usage_of("SK2d"), "surface knots in parametric space",
                        surface_count, "_BC_SK2d_%s",
                        [](brep_subcmd_context *sc, ON_Brep *b, int i) {
                            ON_Surface *s = valid_surface(sc, b, i);
                            if (s) draw_surface_knots(s, sc->brep->plots, false);
                        });
}

int plot_sn(void *bs, int argc, const char **argv) {
    return element_rows(bs, argc, argv, usage_of("SN"), "surface normals", surface_count,
                        "_BC_SN_%s", [](brep_subcmd_context *sc, ON_Brep *b, int i) {
                            ON_Surface *s = valid_surface(sc, b, i);
                            if (!s) return;
                            // The knot lines give the normals something to stand on; they go in
                            // first and appear even when the resolution is too low for normals.
                            draw_surface_knots(s, sc->brep->plots, true);
                            zu_list *green = zv_vlblock_find(sc->brep->plots, 0, 255, 0);
                            const ON_Interval U = s->Domain(0), V = s->Domain(1);
                            // Normals are drawn a tenth of the bounding diagonal long, which keeps
                            // them readable on both small and large surfaces: a diagonal of 50
                            // gives 5.
                            const double len = s->BoundingBox().Diagonal().Length();
                            const int res = sc->brep->plot_resolution;
                            // Protects the divisions by res below.
                            if (res < 1) return;
                            for (int iu = 0; iu <= res; ++iu) {
                                for (int iv = 0; iv < res; ++iv) {
                                    // ParameterAt maps a fraction of 0 to 1 onto the domain: for
                                    // 2..6 with res 4, iu = 1 is 0.25 and gives u = 3.
                                    const double u = U.ParameterAt(static_cast<double>(iu) / res);
                                    const double v = V.ParameterAt(static_cast<double>(iv) / res);
                                    const ON_3dPoint p = s->PointAt(u, v);
                                    ON_3dVector n = s->NormalAt(u, v);
                                    n.Unitize();
                                    const ON_3dPoint q = p + n * (0.1 * len);
                                    const point_t a = {p.x, p.y, p.z}, c = {q.x, q.y, q.z};
                                    zv_vlist_append(&rt_vlfree, green, a, ZV_VLIST_LINE_MOVE);
                                    zv_vlist_append(&rt_vlfree, green, c, ZV_VLIST_LINE_DRAW);
                                }
                            }
                        });
}

// Traces the four sides of the untrimmed domain on the surface. Its tail in the help line mentions
// options, but the row reads indices like its neighbours.
int plot_suv(void *bs, int argc, const char **argv) {
    return element_rows(
        bs, argc, argv, usage_of("SUV", " [options] [[index][index-index]]"), "surface uv bounds",
        surface_count, "_BC_SUV_%s", [](brep_subcmd_context *sc, ON_Brep *b, int i) {
            const ON_Surface *s = valid_surface(sc, b, i);
            if (!s) return;
            zu_list *chain = zv_vlblock_find(sc->brep->plots, 255, 255, 0);
            auto seg = [&](const ON_3dPoint &p, const ON_3dPoint &q) {
                const point_t a = {p.x, p.y, p.z}, c = {q.x, q.y, q.z};
                zv_vlist_append(&rt_vlfree, chain, a, ZV_VLIST_LINE_MOVE);
                zv_vlist_append(&rt_vlfree, chain, c, ZV_VLIST_LINE_DRAW);
            };
            double umin, umax, vmin, vmax;
            s->GetDomain(0, &umin, &umax);
            s->GetDomain(1, &vmin, &vmax);
            if (umin < umax) {
                const double step = (umax - umin) / 1000;
                // The sides at constant v, in steps of a thousandth of the u range. Clamping the
                // end of a piece to umax keeps the last one from overshooting when rounding leaves
                // t just short of the end.
                for (double v : {vmin, vmax}) {
                    for (double t = umin; t < umax; t += step)
                        seg(s->PointAt(t, v), s->PointAt(std::min(t + step, umax), v));
                }
            }
            if (vmin < vmax) {
                const double step = (vmax - vmin) / 1000;
                // The same for the sides at constant u.
                for (double u : {umin, umax}) {
                    for (double t = vmin; t < vmax; t += step)
                        seg(s->PointAt(u, t), s->PointAt(u, std::min(t + step, vmax)));
                }
            }
        });
}

// Takes exactly one surface and one parameter pair, so it parses its own arguments instead of
// going through element_rows, and bad input ends the row with 1 before anything is published.
int plot_suvp(void *bs, int argc, const char **argv) {
    brep_subcmd_context *sc = ctx_of(bs);
    static const char purpose[] = "surface 3D point at uv coordinates";
    const std::string usage = "brep [options] <objname1> plot SUVP index u v";
    if (probe(sc, argc, argv, usage, purpose)) return 0;
    if (argc != 4) {
        zu_vls_printf(sc->result, "%s", usage.c_str());
        return 1;
    }
    ON_Brep *b = brep_of(sc->brep);
    int index = 0;
    // The parsers get no message string; the row writes its own text naming the rejected word.
    if (zu_opt_int(nullptr, 1, &argv[1], &index) < 0) {
        zu_vls_printf(sc->result, "invalid surface specifier: %s", argv[1]);
        return 1;
    }
    // Has to precede the array access below, since the index comes straight from the command line.
    if (index < 0 || index >= b->m_S.Count()) {
        zu_vls_printf(sc->result, "surface id %d is not valid", index);
        return 1;
    }
    fastf_t u = 0, v = 0;
    if (zu_opt_fastf_t(nullptr, 1, &argv[2], &u) < 0) {
        zu_vls_printf(sc->result, "invalid u coordinate specifier: %s", argv[2]);
        return 1;
    }
    if (zu_opt_fastf_t(nullptr, 1, &argv[3], &v) < 0) {
        zu_vls_printf(sc->result, "invalid u coordinate specifier: %s", argv[3]);
        return 1;
    }
    const ON_Surface *s = b->m_S[index];
    if (!s || !s->IsValid()) {
        zu_vls_printf(sc->result, "surface %d is not valid, skipping", index);
        return 1;
    }
    const Rgb k = option_color(sc->brep, {0, 255, 0});
    draw_point(s->PointAt(u, v), sc->brep->plots, k.r, k.g, k.b);
    publish_plot(sc->brep->ged_context, sc->brep->plots,
                 drawing_name("_BC_SUVP_%s", sc->brep).c_str());
    return 0;
}

// Counterpart of loop_element for one trim: mapped draws it on the surface, otherwise it stays in
// the parameter plane.
void trim_element(brep_subcmd_context *sc, ON_Brep *b, int i, bool mapped) {
    ON_BrepTrim &t = b->m_T[i];
    if (!t.IsValid()) {
        zu_vls_printf(sc->result, "trim %d is not valid, skipping", i);
        return;
    }
    const Rgb k = option_color(sc->brep, kYellow);
    draw_trim(t, sc->brep->plots, sc->brep->plot_resolution, mapped, k.r, k.g, k.b);
}

int plot_t(void *bs, int argc, const char **argv) {
    return element_rows(
        bs, argc, argv, usage_of("T"), "topological trims in 3D", trim_count, "_BC_T_%s",
        [](brep_subcmd_context *sc, ON_Brep *b, int i) { trim_element(sc, b, i, true); });
}

int plot_t2d(void *bs, int argc, const char **argv) {
    return element_rows(bs, argc, argv, usage_of("T2d"), "2D parameter space topological trims",
                        trim_count, "_BC_T_%s", [](brep_subcmd_context *sc, ON_Brep *b, int i) {
                            trim_element(sc, b, i, false);
                        });
}

// Points default to green, as in SUVP, unlike the yellow curves.
int plot_v(void *bs, int argc, const char **argv) {
    return element_rows(bs, argc, argv, usage_of("V"), "3D vertices", vertex_count, "_BC_V_%s",
                        [](brep_subcmd_context *sc, ON_Brep *b, int i) {
                            ON_BrepVertex &v = b->m_V[i];
                            if (!v.IsValid()) {
                                zu_vls_printf(sc->result, "vertex %d is not valid, skipping", i);
                                return;
                            }
                            const Rgb k = option_color(sc->brep, {0, 255, 0});
                            draw_point(v.Point(), sc->brep->plots, k.r, k.g, k.b);
                        });
}

// ---- Tree plots ----

// Trees of the faces' ray tracing: the surface tree's leaf boxes, the trim pieces' boxes and
// the isocurves of the leaves.
int tree_rows(void *bs, int argc, const char **argv, const char *row, const char *purpose,
              const char *name_fmt, bool reset, int depth,
              void (*draw)(brep_subcmd_context *, const zarvik::SurfaceTree &, int face)) {
    // Same frame as element_rows, but a surface tree is built per face and handed to draw along
    // with the face index.
    brep_subcmd_context *sc = ctx_of(bs);
    if (probe(sc, argc, argv, usage_of(row), purpose)) return 0;
    ON_Brep *b = brep_of(sc->brep);
    std::vector<int> set;
    if (!indices(sc, argc, argv, b->m_F.Count(), set)) return 1;
    for (int i : set) {
        ON_BrepFace &f = b->m_F[i];
        // Skips just this face; the remaining ones are still drawn and published.
        if (!face_valid(sc, f, i)) continue;
        // The tree is built from the face's domain, so the rescaling has to happen before the next
        // line.
        if (reset) face_domain_reset(f);
        // Lives for one pass of the loop. A draw function must copy what it needs into the plot
        // chains, as the nodes disappear with the tree.
        const zarvik::SurfaceTree tree(&f, true, depth, 0.005);
        draw(sc, tree, i);
    }
    publish_plot(sc->brep->ged_context, sc->brep->plots, drawing_name(name_fmt, sc->brep).c_str());
    return 0;
}

// The box rows for surfaces rescale the domain first; FSBB draws the leaves' 3D boxes and reports
// how many there are for the face.
int plot_fsbb(void *bs, int argc, const char **argv) {
    return tree_rows(bs, argc, argv, "FSBB", "face surface bounding boxes", "_BC_SBB_%s", true, 8,
                     [](brep_subcmd_context *sc, const zarvik::SurfaceTree &t, int face) {
                         const int n = draw_surface_tree_leaves(t, sc->brep->plots, true);
                         zu_vls_printf(sc->result, "Face: %d contains %d SBBs", face, n);
                     });
}

// Draws the same leaves as FSBB, but as rectangles of their u and v ranges.
int plot_fsbb2d(void *bs, int argc, const char **argv) {
    return tree_rows(bs, argc, argv, "FSBB2d", "2D parameter space surface bounding boxes",
                     "_BC_SBB_%s", true, 8,
                     [](brep_subcmd_context *sc, const zarvik::SurfaceTree &t, int face) {
                         const int n = draw_surface_tree_leaves(t, sc->brep->plots, false);
                         zu_vls_printf(sc->result, "Face: %d contains %d SBBs", face, n);
                     });
}

// Trim boxes are built on the stored domain, without rescaling. FTBB places them on the surface,
// FTBB2d leaves them flat.
int plot_ftbb(void *bs, int argc, const char **argv) {
    return tree_rows(bs, argc, argv, "FTBB", "face trim bounding boxes in 3D", "_BC_TBB_%s", false,
                     8, [](brep_subcmd_context *sc, const zarvik::SurfaceTree &t, int) {
                         draw_trim_tree_leaves(t, sc->brep->plots, true);
                     });
}

int plot_ftbb2d(void *bs, int argc, const char **argv) {
    return tree_rows(bs, argc, argv, "FTBB2d", "trim bounding boxes in parametric space",
                     "_BC_TBB_%s", false, 8,
                     [](brep_subcmd_context *sc, const zarvik::SurfaceTree &t, int) {
                         draw_trim_tree_leaves(t, sc->brep->plots, false);
                     });
}

// Combines the trimmed outline with the isocurves of the tree's leaves. Both are drawn in fixed
// yellow, so -C has no effect here.
int plot_i(void *bs, int argc, const char **argv) {
    return tree_rows(bs, argc, argv, "I", "isosurfaces", "_BC_I_%s", false, 0,
                     [](brep_subcmd_context *sc, const zarvik::SurfaceTree &t, int face) {
                         // The draw function receives an index, not the face, so the face is
                         // looked up again in the same B-rep.
                         const ON_BrepFace &f = brep_of(sc->brep)->m_F[face];
                         draw_face_trims(f, sc->brep->plots, sc->brep->plot_resolution, true, 255,
                                         255, 0);
                         // The tree may have no root, in which case the trim outline alone is
                         // shown.
                         if (t.getRootNode())
                             draw_leaf_isocurves(t, sc->brep->plots, *t.getRootNode());
                     });
}

// ---- Triangulation plots ----

int per_face_cdt(void *bs, int argc, const char **argv, const char *row, const char *purpose,
                 const char *name_fmt, int plot_type) {
    // Triangulates the faces one call at a time. plot_type selects the view: CDT passes 0, CDTW 1,
    // CDT2d 2, CDTM2d 3 and CDTP2d 4.
    brep_subcmd_context *sc = ctx_of(bs);
    if (probe(sc, argc, argv, usage_of(row), purpose)) return 0;
    ON_Brep *b = brep_of(sc->brep);
    brep_index_set set;
    if (parse_index_set(set, sc->result, argc - 1, argv + 1) != 0) return 1;
    std::vector<int> faces;
    if (set.empty()) {
        for (int i = 0; i < b->m_F.Count(); ++i) faces.push_back(i);
    } else {
        for (int i : set) faces.push_back(i);
    }
    // The tessellation and distance tolerances come from the database writer, so the plot follows
    // the settings in force there.
    rt_wdb *w = sc->brep->writer;
    for (int i : faces) {
        brep_facecdt_plot(sc->result, sc->brep->object_name.c_str(), &w->wdb_ttol, &w->wdb_tol, b,
                          nullptr, sc->brep->plots, &rt_vlfree, i, plot_type, -1);
    }
    publish_plot(sc->brep->ged_context, sc->brep->plots, drawing_name(name_fmt, sc->brep).c_str());
    return 0;
}

// Runs one triangulation context over the whole selection, where per_face_cdt makes a separate
// call per face. mode selects the view: CDTN passes 0, CDTNW 1 and CDTN2d 2.
int whole_cdt(void *bs, int argc, const char **argv, const char *row, const char *purpose,
              const char *name_fmt, int mode) {
    brep_subcmd_context *sc = ctx_of(bs);
    if (probe(sc, argc, argv, usage_of(row), purpose)) return 0;
    ON_Brep *b = brep_of(sc->brep);
    brep_index_set set;
    if (parse_index_set(set, sc->result, argc - 1, argv + 1) != 0) return 1;
    zu_color yellow;
    zu_color_from_str(&yellow, "255/255/0");
    std::vector<int> faces;
    for (int i : set) faces.push_back(i);
    // The whole-object wireframe and parameter-space views list every face explicitly.
    if (faces.empty() && mode != 0) {
        for (int i = 0; i < b->m_F.Count(); ++i) faces.push_back(i);
    }
    const zg_tess_tol &wt = sc->brep->writer->wdb_ttol;
    // Starts from zero and takes over just the absolute, relative and normal tolerances of the
    // writer.
    zg_tess_tol tol = ZG_TESS_TOL_INIT_ZERO;
    tol.abs = wt.abs;
    tol.rel = wt.rel;
    tol.norm = wt.norm;
    // Stays null when no face was named and mode is 0; the tessellator then receives a count of
    // zero and no list.
    int *array = nullptr;
    if (!faces.empty()) {
        // The count passed below excludes the extra zeroed element. Memory from zu_calloc has to
        // go back through zu_free.
        array = static_cast<int *>(zu_calloc(faces.size() + 1, sizeof(int), "face array"));
        std::copy(faces.begin(), faces.end(), array);
    }
    // The order matters: tolerances are set before tessellating, the result is turned into plot
    // lines while the context still exists, and the context is destroyed before the face array is
    // released.
    ON_Brep_CDT_Context *state = ON_Brep_CDT_Create(b, sc->brep->object_name.c_str());
    ON_Brep_CDT_Tol_Set(state, &tol);
    ON_Brep_CDT_Tessellate(state, static_cast<int>(faces.size()), array);
    ON_Brep_CDT_VList(sc->brep->plots, &rt_vlfree, &yellow, mode, state);
    ON_Brep_CDT_Destroy(state);
    if (array) zu_free(array, "free face array");
    publish_plot(sc->brep->ged_context, sc->brep->plots, drawing_name(name_fmt, sc->brep).c_str());
    return 0;
}

int plot_cdt(void *bs, int argc, const char **argv) {
    return per_face_cdt(bs, argc, argv, "CDT", "triangulation of face in 3D", "_BC_CDT_%s", 0);
}
int plot_cdt2d(void *bs, int argc, const char **argv) {
    return per_face_cdt(bs, argc, argv, "CDT2d", "triangulation of face in parametric space",
                        "_BC_CDT2d_%s", 2);
}
int plot_cdtm2d(void *bs, int argc, const char **argv) {
    return per_face_cdt(bs, argc, argv, "CDTM2d", "Triangulation of face ??", "_BC_CDTm2d_%s", 3);
}
int plot_cdtp2d(void *bs, int argc, const char **argv) {
    return per_face_cdt(bs, argc, argv, "CDTP2d", "face triangulation points?", "_BC_CDTp2d_%s", 4);
}
int plot_cdtw(void *bs, int argc, const char **argv) {
    return per_face_cdt(bs, argc, argv, "CDTW", "face triangulation wireframe in 3D", "_BC_CDTw_%s",
                        1);
}
int plot_cdtn(void *bs, int argc, const char **argv) {
    return whole_cdt(bs, argc, argv, "CDTN", "(Debug) new triangulation of face in 3D",
                     "_BC_CDTw_%s", 0);
}
int plot_cdtn2d(void *bs, int argc, const char **argv) {
    return whole_cdt(bs, argc, argv, "CDTN2d",
                     "(Debug) new triangulation of face in parametric space", "_BC_CDT2d_%s", 2);
}
int plot_cdtnw(void *bs, int argc, const char **argv) {
    return whole_cdt(bs, argc, argv, "CDTNW", "(Debug) new face triangulation wireframe in 3D",
                     "_BC_CDTw_%s", 1);
}

// The key is the name a row is looked up by, while the name in its help line is a separate string
// in the handler, so renaming a row touches both. The null row ends the table and must stay last.
const struct zu_cmdtab kPlotTable[] = {
    {"C2", plot_c2},         {"C3", plot_c3},         {"E", plot_e},           {"F", plot_f},
    {"F2d", plot_f2d},       {"FSBB", plot_fsbb},     {"FSBB2d", plot_fsbb2d}, {"FTBB", plot_ftbb},
    {"FTBB2d", plot_ftbb2d}, {"FTD", plot_ftd},       {"I", plot_i},           {"L", plot_l},
    {"L2d", plot_l2d},       {"S", plot_s},           {"SCV", plot_scv},       {"SK", plot_sk},
    {"SK2d", plot_sk2d},     {"SN", plot_sn},         {"SUV", plot_suv},       {"SUVP", plot_suvp},
    {"T", plot_t},           {"T2d", plot_t2d},       {"V", plot_v},           {"CDT", plot_cdt},
    {"CDT2d", plot_cdt2d},   {"CDTm2d", plot_cdtm2d}, {"CDTp2d", plot_cdtp2d}, {"CDTw", plot_cdtw},
    {"CDTn", plot_cdtn},     {"CDTn2d", plot_cdtn2d}, {"CDTnw", plot_cdtnw},   {nullptr, nullptr}};

}  // namespace

// ---- Tree drawing ----

int draw_surface_tree_leaves(const zarvik::SurfaceTree &tree, zv_vlblock *plots, bool in3d) {
    // Draws the leaves into three colour chains and returns their number, which the FSBB rows
    // report. The list holds pointers into the tree and does not own the nodes.
    std::list<const zarvik::BBNode *> leaves;
    tree.getLeaves(leaves);
    zu_list *red = zv_vlblock_find(plots, 255, 0, 0);
    zu_list *blue = zv_vlblock_find(plots, 0, 0, 255);
    zu_list *magenta = zv_vlblock_find(plots, 255, 0, 255);
    const point_t origin = {0, 0, 0};
    // Gives the three chains a starting point even if no leaf uses that colour; a move alone draws
    // no line.
    for (zu_list *c : {red, blue, magenta})
        zv_vlist_append(&rt_vlfree, c, origin, ZV_VLIST_LINE_MOVE);
    int n = 0;
    for (const zarvik::BBNode *leaf : leaves) {
        // Red marks leaves trimmed away entirely, blue those crossed by trims, magenta the rest.
        // The fully trimmed test comes first and wins when both flags are set.
        zu_list *chain = leaf->fullyTrimmed ? red : leaf->needsTrimCheck ? blue : magenta;
        if (in3d) {
            draw_box(chain, leaf->box.m_min, leaf->box.m_max);
        } else {
            // Pulls the rectangle in by 0.001 per side so that neighbouring leaves do not share a
            // line: a u range of 0..1 is drawn from 0.001 to 0.999.
            const ON_3dPoint lo(leaf->uRange.Min() + 0.001, leaf->vRange.Min() + 0.001, 0);
            const ON_3dPoint hi(leaf->uRange.Max() - 0.001, leaf->vRange.Max() - 0.001, 0);
            draw_box(chain, lo, hi);
        }
        ++n;
    }
    return n;
}

// Builds the box from the leaf's two end points, whatever order they are in: (2, 5) and (4, 1)
// give min (2, 1) and max (4, 5). Bulges between the ends are not covered.
void leaf_corner_box(const zarvik::BRNode &leaf, ON_3dPoint &min, ON_3dPoint &max) {
    // Starting from reversed infinities lets the first set point replace both corners. If both
    // points are unset the box stays reversed, and the range test in draw_trimmed_isocurve then
    // rejects the leaf.
    const double inf = std::numeric_limits<double>::infinity();
    min = ON_3dPoint(inf, inf, inf);
    max = ON_3dPoint(-inf, -inf, -inf);
    for (const ON_3dPoint &p : {leaf.start, leaf.end}) {
        if (p == ON_3dPoint::UnsetPoint) continue;
        min = ON_3dPoint(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = ON_3dPoint(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
}

void draw_trim_tree_leaves(const zarvik::SurfaceTree &tree, zv_vlblock *plots, bool in3d) {
    zu_list *red = zv_vlblock_find(plots, 255, 0, 0);
    zu_list *blue = zv_vlblock_find(plots, 0, 0, 255);
    zu_list *magenta = zv_vlblock_find(plots, 255, 0, 255);
    const point_t origin = {0, 0, 0};
    for (zu_list *c : {red, blue, magenta})
        zv_vlist_append(&rt_vlfree, c, origin, ZV_VLIST_LINE_MOVE);
    // A face without trims has no curve tree and so no trim leaves.
    if (!tree.curveTree) return;
    std::list<const zarvik::BRNode *> leaves;
    tree.curveTree->getLeaves(leaves);
    zu_list *green = zv_vlblock_find(plots, 0, 255, 0);
    const ON_Surface *s = tree.getSurface();
    for (const zarvik::BRNode *leaf : leaves) {
        // The colour shows the leaf's direction flag: green for increasing, blue otherwise.
        zu_list *chain = leaf->increasing ? green : blue;
        ON_3dPoint lo, hi;
        leaf_corner_box(*leaf, lo, hi);
        if (in3d) {
            if (!s) continue;
            // Maps the two parameter corners onto the surface. Their order can flip on the way, so
            // minimum and maximum are taken again per axis: a = (3, 0, 1) and c = (1, 2, 1) give
            // (1, 0, 1) and (3, 2, 1).
            const ON_3dPoint a = s->PointAt(lo.x, lo.y), c = s->PointAt(hi.x, hi.y);
            lo = ON_3dPoint(std::min(a.x, c.x), std::min(a.y, c.y), std::min(a.z, c.z));
            hi = ON_3dPoint(std::max(a.x, c.x), std::max(a.y, c.y), std::max(a.z, c.z));
        }
        draw_box(chain, lo, hi);
    }
}

namespace {

// Sorted crossings with runs closer than 1e-6 to their first member reduced to that member.
std::vector<double> distinct_crossings(std::vector<double> x) {
    std::sort(x.begin(), x.end());
    std::vector<double> out;
    for (double c : x) {
        // Compares with the value last kept, not with the previous neighbour. For 0, 0.0000006 and
        // 0.0000012 the second is dropped and the third kept, so a chain of close values cannot
        // collapse into one.
        if (!out.empty() && std::fabs(c - out.back()) < 1e-6) continue;
        out.push_back(c);
    }
    return out;
}

// Draws the part of one isocurve that lies inside the trims, clipped to lo..hi. It gathers where
// trims cross the whole line, pairs those crossings as entry and exit, and draws the overlap of
// each pair with the leaf's range. along_u means u varies and v is fixed.
void draw_trimmed_isocurve(const zarvik::SurfaceTree &tree, zv_vlblock *plots, double lo, double hi,
                           double fixed, bool along_u) {
    zu_list *chain = zv_vlblock_find(plots, 255, 255, 0);
    const ON_Surface *s = tree.getSurface();
    if (!s) return;
    double dmin = 0.0, dmax = 0.0;
    s->GetDomain(along_u ? 0 : 1, &dmin, &dmax);
    // The search starts at the low end of the domain, not at lo. Crossings before the leaf are
    // needed too, or the pairing below would start on the wrong side.
    const ON_2dPoint p = along_u ? ON_2dPoint(dmin, fixed) : ON_2dPoint(fixed, dmin);
    std::list<const zarvik::BRNode *> leaves;
    if (tree.curveTree) {
        if (along_u)
            tree.curveTree->getLeavesRight(leaves, p, 0.001);
        else
            tree.curveTree->getLeavesAbove(leaves, p, 0.001);
    }
    std::vector<double> crossings;
    for (const zarvik::BRNode *leaf : leaves) {
        // A trim piece running parallel to the isocurve has no single crossing parameter, so it
        // does not take part.
        if (along_u ? leaf->horizontal : leaf->vertical) continue;
        ON_3dPoint mn, mx;
        leaf_corner_box(*leaf, mn, mx);
        const double a = along_u ? mn.y : mn.x, b = along_u ? mx.y : mx.x;
        // Keeps leaves whose span across the isocurve contains the fixed value, with 0.001 of
        // slack for pieces that end right on it.
        if (a - 0.001 <= fixed && fixed <= b + 0.001) {
            crossings.push_back(along_u ? leaf->getCurveEstimateOfU(fixed, 0.001)
                                        : leaf->getCurveEstimateOfV(fixed, 0.001));
        }
    }
    // Two trim pieces meeting on the line report the same crossing twice. Merging them has to come
    // before the parity test, which would otherwise count wrongly.
    crossings = distinct_crossings(crossings);
    // Inside and outside alternate along the line, so closed trims give an even count. With an odd
    // count the pairs cannot be formed and nothing is drawn.
    if (crossings.empty() || crossings.size() % 2 != 0) return;
    auto at = [&](double t) { return along_u ? s->PointAt(t, fixed) : s->PointAt(fixed, t); };
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        // Crossings 1, 4, 6, 9 with lo = 3 and hi = 7 give the pieces 3..4 and 6..7.
        double g = std::max(crossings[k], lo);
        const double d = std::min(crossings[k + 1], hi);
        const double step = (d - g) / 50;
        // Pairs outside the leaf's range produce a negative step and drop out here. So do pieces
        // up to 0.05 long, whose fiftieth is not above 0.001.
        if (!(step > 0.001) || !(g < d)) continue;
        while (g < d) {
            // The end of the last piece is clamped to d so that the line does not run past the
            // trim.
            const ON_3dPoint a = at(g), b = at(std::min(g + step, d));
            const point_t pa = {a.x, a.y, a.z}, pb = {b.x, b.y, b.z};
            zv_vlist_append(&rt_vlfree, chain, pa, ZV_VLIST_LINE_MOVE);
            zv_vlist_append(&rt_vlfree, chain, pb, ZV_VLIST_LINE_DRAW);
            g += step;
        }
    }
}

}  // namespace

// Isocurve at constant v, with u running from ulo to uhi.
void draw_trimmed_isocurve_u(const zarvik::SurfaceTree &tree, zv_vlblock *plots, double ulo,
                             double uhi, double v) {
    draw_trimmed_isocurve(tree, plots, ulo, uhi, v, true);
}

// Isocurve at constant u, with v running from vlo to vhi.
void draw_trimmed_isocurve_v(const zarvik::SurfaceTree &tree, zv_vlblock *plots, double vlo,
                             double vhi, double u) {
    draw_trimmed_isocurve(tree, plots, vlo, vhi, u, false);
}

void draw_leaf_isocurves(const zarvik::SurfaceTree &tree, zv_vlblock *plots,
                         const zarvik::BBNode &node) {
    // An inner node has children and draws nothing of its own; the recursion ends at the leaves,
    // and null children are skipped.
    if (!node.children.empty()) {
        for (const zarvik::BBNode *child : node.children)
            if (child) draw_leaf_isocurves(tree, plots, *child);
        return;
    }
    // Tested before needsTrimCheck, as in the colouring of draw_surface_tree_leaves, so a leaf
    // with both flags draws nothing.
    if (node.fullyTrimmed) return;
    const double ulo = node.uRange.Min(), uhi = node.uRange.Max();
    const double vlo = node.vRange.Min(), vhi = node.vRange.Max();
    // A leaf crossed by trims has its four borders clipped individually, since any of them may be
    // partly cut away.
    if (node.needsTrimCheck) {
        draw_trimmed_isocurve_u(tree, plots, ulo, uhi, vlo);
        draw_trimmed_isocurve_u(tree, plots, ulo, uhi, vhi);
        draw_trimmed_isocurve_v(tree, plots, vlo, vhi, ulo);
        draw_trimmed_isocurve_v(tree, plots, vlo, vhi, uhi);
        return;
    }
    // An untrimmed leaf needs no clipping. Its borders at vlo and ulo are drawn directly, in
    // tenths of the range.
    zu_list *chain = zv_vlblock_find(plots, 255, 255, 0);
    const ON_Surface *s = tree.getSurface();
    if (!s) return;
    auto seg = [&](const ON_3dPoint &a, const ON_3dPoint &b) {
        const point_t pa = {a.x, a.y, a.z}, pb = {b.x, b.y, b.z};
        zv_vlist_append(&rt_vlfree, chain, pa, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(&rt_vlfree, chain, pb, ZV_VLIST_LINE_DRAW);
    };
    if (ulo < uhi) {
        const double step = (uhi - ulo) / 10;
        // For ulo = 0 and uhi = 5 the pieces are 0.5 long; the clamp keeps rounding from carrying
        // the final end point past uhi.
        for (double t = ulo; t < uhi; t += step)
            seg(s->PointAt(t, vlo), s->PointAt(std::min(t + step, uhi), vlo));
    }
    if (vlo < vhi) {
        const double step = (vhi - vlo) / 10;
        for (double t = vlo; t < vhi; t += step)
            seg(s->PointAt(ulo, t), s->PointAt(ulo, std::min(t + step, vhi)));
    }
}

// Entry point for the plot rows. The B-rep is checked here once, so the rows can dereference
// brep_of without a test of their own.
int plot_dispatch(brep_cmd_context *gb, int argc, const char **argv) {
    brep_subcmd_context sc{gb, brep_result(gb), kPlotTable};
    if (!brep_of(gb)) {
        zu_vls_printf(sc.result, "attempting to plot, but no ON_Brep data present\n");
        return 1;
    }
    // sc is a local that the chosen row receives as its void * context, so it stays valid for the
    // duration of this call.
    return brep_nested_run(sc.result, kPlotTable, &sc, kPlotUsage, "\t\t", argc, argv);
}
