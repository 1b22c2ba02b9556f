#pragma once
// The prepared record of an elliptical paraboloid and the canonical-space helpers that the
// elliptical hyperboloid shares with it. In canonical space the plate is the unit disc at z = 0
// and the apex lies at (0, 0, -1).

#include <math.h>
#include <stddef.h>
#include <tracer/prim/epa.h>
#include <zn/defines.h>
#include <zn/vmath.h>

struct application;
struct curvature;
struct db_i;
struct hit;
struct rt_db_internal;
struct zu_external;
struct zu_vls;
struct seg;
struct soltab;
struct uv_coords;
struct xray;

// Prepared values of a paraboloid.
struct epa_specific {
    point_t V;     // vertex: centre of the plate
    vect_t Hunit;  // unit H
    vect_t Aunit;  // A as stored
    vect_t Bunit;  // Aunit x Hunit
    mat_t SoR;     // world offset from V -> canonical coordinates
    mat_t invRoS;  // canonical gradient -> world normal
};

namespace epa {

// Surface numbers of the hits.
constexpr int kBody = 1;
constexpr int kPlate = 2;

// Coefficients of a ray's quadratic below this count as zero.
constexpr double kCoefZero = 1.0e-10;

// A value within 2^-23 of a whole number prints as that number.
inline double snap(double v) {
    const double r = rint(v);
    if (fabs(v - r) < VUNITIZE_TOL) return r + 0.0;  // + 0.0: never print "-0"
    return v;
}

// True when the parameters describe a solid that can be traced: positive radii, unit A, a
// non-vanishing H nearly perpendicular to A.
bool valid_shape(const vect_t H, const vect_t A, double r_1, double r_2);

// The canonical frame of a solid: unit H, B = A x unit H, and the two matrices.
void build_frame(const vect_t H, const vect_t A, double r_1, double r_2, vect_t Hunit, vect_t Bunit,
                 mat_t SoR, mat_t invRoS);

// The box of the eight corners V +- r_1 A +- r_2 B and the same moved by H; B = A x unit H.
void bbox_of(point_t *min, point_t *max, const point_t V, const vect_t H, const vect_t A,
             double r_1, double r_2);

// Sets the bounding sphere and box of a prepared solid.
void set_bounds(soltab *stp, const point_t V, const vect_t H, const vect_t A, double r_1,
                double r_2);

// The ray's start and direction in canonical space.
void canonical_ray(vect_t pprime, vect_t dprime, const xray *rp, const point_t V, const mat_t SoR);

// The common tail of the shot: the body hits come from the quadratic a k^2 + b k + c = 0 and
// are kept when `on_body` accepts the canonical z of their point; one body hit is completed by
// the plate. Appends the segment and returns 2, or 0 for a miss.
int finish_shot(soltab *stp, application *ap, seg *seghead, const vect_t pprime,
                const vect_t dprime, double a, double b, double c, bool (*on_body)(double z));

// Texture coordinates of a hit of either solid: u around the axis, v up from the plate rim
// (body) or in from the rim (plate).
void canonical_uv(application *ap, const hit *hitp, const point_t V, const mat_t SoR,
                  uv_coords *uvp);

// The normal and curvature scale of a body hit from the canonical gradient `grad`.
void body_normal(hit *hitp, const vect_t grad, const mat_t invRoS);

// Principal curvatures of a body hit: `hess` is the canonical Hessian diagonal matching the
// gradient used by body_normal.
void body_curvature(curvature *cvp, const hit *hitp, const mat_t SoR, const mat_t invRoS,
                    const vect_t hess);

// Writes one "name (x, y, z)" line to standard error.
void print_vect(const char *name, const vect_t v);

// Storage helpers ------------------------------------------------------------------------------

constexpr size_t kV4Bytes = 128;  // one v4 solid record
constexpr size_t kV4Offset = 20;  // offset of the first float in the record

// Checks the magics of an import's or export's arguments (the database is optional).
void check_io_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip);

// True when the database holds v4 records of the other byte order.
bool v4_flipped(const db_i *dbip);

// Widens `count` 4-byte floats, byte-reversed first when `flip`.
void read_v4_floats(fastf_t *out, const unsigned char *in, size_t count, bool flip);

// Narrows `count` values into 4-byte floats in this machine's order.
void write_v4_floats(unsigned char *out, const double *in, size_t count);

// Why a writer refuses the shape (the text after the writer's name), or null when it is valid.
const char *check_export(const vect_t H, const vect_t A, double r_1, double r_2);

// The "\tV (x, y, z)" and "\tH (x, y, z) mag=m" lines of a description, in local units.
void append_point_line(zu_vls *str, const point_t V, double mm2local);
void append_height_line(zu_vls *str, const vect_t H, double mm2local);

// One "\tname=value" line of a description; the value is already in local units.
void append_value_line(zu_vls *str, const char *name, double value);

// Editing aids ---------------------------------------------------------------------------------

// Fills one label with `text` and p under `mat` (null: the identity).
void set_label(rt_point_labels *label, const char *text, const mat_t mat, const point_t p);

// The four labels "V", "H", "A" and "B" of a plate-and-apex solid.
void set_shape_labels(rt_point_labels *labels, const mat_t mat, const point_t V, const vect_t H,
                      const vect_t A, double r_1, double r_2);

// The "V" key point (also for a null key) under `mat`; the key, or null for any other key.
const char *vertex_keypoint(point_t *pt, const char *keystr, const mat_t mat, const point_t V);

// A new internal of type `id` holding `rec`.
rt_db_internal *new_internal(int id, void *rec);

}  // namespace epa
