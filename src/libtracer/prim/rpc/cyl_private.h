#pragma once
// What the right parabolic and right hyperbolic cylinders share: one view of either record,
// their validity test, their prepared record and the engines behind their ray queries,
// wireframes, tessellation and measures. The two differ only in the conic of the end faces.

#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <zn/defines.h>

struct application;
struct curvature;
struct hit;
struct model;
struct nmgregion;
struct seg;
struct soltab;
struct uv_coords;
struct xray;
struct zg_tess_tol;
struct zn_tol;
struct zu_list;
struct zview;

namespace cyl {

// Either record, read through one view. c is 0 for the parabolic one.
struct Shape {
    const char *name;  // "rpc" or "rhc", for messages
    int id;            // ID_RPC or ID_RHC
    bool hyper;
    const fastf_t *V, *H, *B;
    double r, c;
};

// The view of the record of `ip`, whose magic is checked (fatal when wrong).
Shape rpc_shape(const rt_db_internal *ip);
Shape rhc_shape(const rt_db_internal *ip);

// Whether the shape can be traced, drawn and tessellated: |H|, |B|, |r| (and |c|) at least
// 1e-8 and the cosine between H and B below 0.001 in magnitude.
bool valid(const Shape &s);

// Prepared values of either cylinder. Unit coordinates: x' = -Hunit . (p - V) / |H|,
// y' = Runit . (p - V) / r and z' = -Bunit . (p - V) / |B|; the apex line lies at z' = -1 and the
// chord at z' = 0, y' from -1 to 1.
struct specific {
    point_t V;
    vect_t Bunit;
    vect_t Hunit;
    vect_t Runit;   // Bunit x Hunit
    mat_t SoR;      // model offset from V -> unit coordinates
    mat_t invRoS;   // unit-space normal -> model normal
    fastf_t b;      // |B|
    fastf_t r;      // the half-width
    fastf_t rsq;    // r^2
    fastf_t c;      // asymptote distance (hyperbolic only)
    fastf_t cprime; // c / |B|
    bool hyper;
};

int prep(soltab *stp, rt_db_internal *ip, const Shape &s);
int shot(soltab *stp, xray *rp, application *ap, seg *seghead);
void norm(hit *hitp, soltab *stp, xray *rp);
void curve(curvature *cvp, hit *hitp, soltab *stp);
void uv(application *ap, soltab *stp, hit *hitp, uv_coords *uvp);
void print(const soltab *stp);
void free_specific(soltab *stp);

int plot(zu_list *vhead, const Shape &s, const zg_tess_tol *ttol);
int adaptive_plot(zu_list *vhead, rt_db_internal *ip, const Shape &s, const zn_tol *tol,
                  const zview *view, double s_size);
int tess(nmgregion **r, model *m, const Shape &s, const zg_tess_tol *ttol, const zn_tol *tol);

// Adds the solid to *b: the end face at V extruded along H with caps. Nothing is added for a
// shape the B-rep layer refuses (r = 0, B along H).
void brep(ON_Brep **b, const Shape &s);

// The box of the rectangle of width 2r swept from the chord to the apex line, along H.
void bbox(const Shape &s, point_t *min, point_t *max);

// Labels "V", "B", "H", "r" (and "c"); the number written.
int labels(rt_point_labels *labels, const mat_t mat, const Shape &s);

// The hyperbola's semi-axis across the solid: c r / sqrt(b (2c + b)).
double semi_axis(double r, double b, double c);

// The area of the hyperbolic end face.
double rhc_face_area(double r, double b, double c);

// The depth below the chord of the hyperbolic end face's centre of area.
double rhc_centroid_depth(double r, double b, double c);

}  // namespace cyl
