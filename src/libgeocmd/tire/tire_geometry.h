#pragma once
// The tire's profile arithmetic: general conics fitted through points and slopes of the profile
// and their conversion into the ellipses of elliptical tori. Profile coordinates: x is axial
// (0 on the mid-plane), y the distance from the axis, millimetres.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <geocmd/export.h>

#include "tire_tread.h"

/// a·x² + b·x·y + c·y² + d·x + e·y + 1 = 0.
struct ProfileConic {
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0, e = 0.0;
};

/// A 5×5 conic system: one row per condition, columns a, b, c, d, e, and its right-hand side.
struct ConicSystem {
    std::array<std::array<double, 5>, 5> m{};
    std::array<double, 5> r{};
};

/// The three body conics: crown, shoulder, lower.
struct BodyConics {
    ProfileConic crown, shoulder, lower;
    bool ok = false;
};

/// An ellipse in profile coordinates: centre, semi-major vector, semi-minor length.
struct ProfileEllipse {
    double cx = 0.0, cy = 0.0;
    double ux = 0.0, uy = 0.0;
    double minor = 0.0;
    bool ok = false;
};

/// The body profile lengths p0 … p7: tread width, crown height, sidewall offset, section width,
/// sidewall maximum radius, crown radius, hub width, rim radius.
using BodyProfile = std::array<double, 8>;

/// The body profile of the tire's outer surface, or of its inner cut (the outer one thinned by
/// the wall thickness).
GED_EXPORT BodyProfile tire_body_profile(const TireDimensions &dims, const TreadSettings &tread, bool inner);

/// Row i of sys: the conic passes through (x, y).
GED_EXPORT void conic_point_row(ConicSystem &sys, int i, double x, double y);
/// Row i of sys: the conic has slope s = dy/dx at (x, y).
GED_EXPORT void conic_slope_row(ConicSystem &sys, int i, double x, double y, double s);

/// Solves the system by full-pivoting LU; false unless the rank is 5, every unknown is finite
/// and the residual is small.
GED_EXPORT bool solve_conic_system(const ConicSystem &sys, ProfileConic &out);
/// The crown, shoulder and lower conics of the body profile p.
GED_EXPORT BodyConics fit_body_conics(const BodyProfile &p);
/// The conic's slope dy/dx at (x, y).
GED_EXPORT double conic_slope(const ProfileConic &k, double x, double y);
/// The ellipse of an elliptic conic; not ok for circles, parabolas, hyperbolas and degenerate ones.
GED_EXPORT ProfileEllipse conic_to_ellipse(const ProfileConic &k);
/// The axial position where the shoulder conic reaches the radius y0; false when it does not.
GED_EXPORT bool tread_start_on_sidewall(const ProfileConic &shoulder, double y0, double &x);
/// The squared tread's conic of half-width x at the outer radius R.
GED_EXPORT bool fit_squared_tread_conic(double x, double p1, double p2, double R, ProfileConic &out);

/// The curved tread's two conics, each with its own outcome.
struct CurvedTreadConics {
    ProfileConic profile;
    bool profile_ok = false;
    /// The profile conic's ellipse converted and its shoulder slope finite.
    ProfileEllipse profile_ellipse;
    bool slope_ok = false;
    ProfileConic side;
    bool side_ok = false;
};
/// The curved tread's profile conic and side conic.
GED_EXPORT CurvedTreadConics fit_curved_tread_conics(double p0, double p1, double p2, double R, double x,
                                                     double y0);

/// Writes the tire's rubber: the outer body, the tread shape (tread shapes 1 and 2), the inner cut
/// and the region prefix.tire.r; 0 on success.
GED_EXPORT int build_tire_body(GeneratedObjectWriter &w, const std::string &prefix, double p0, double p1,
                               double p2, double width, double p4, double R, double p6, double p7,
                               double thickness, const TreadSettings &tread);
/// Writes one body surface under base (base.c its union); returns the writer's failed flag.
GED_EXPORT bool build_body_surface(GeneratedObjectWriter &w, const std::string &base, const ProfileEllipse &crown,
                                   const ProfileEllipse &shoulder, const ProfileEllipse &lower, double p5,
                                   double p1, double p0, double p6, double p7, double width, double p4);
/// Writes prefix.tire.r: the outer body less the inner cut, with the tread when has_tread.
GED_EXPORT int write_tire_region(GeneratedObjectWriter &w, const std::string &prefix, bool has_tread);

/// Cuts the tread elements into the tread shape: per element a sketch over the top of the tire and
/// three radial extrusions of it, their union prefix.tread.master.c, and prefix.tread.c, the
/// tread shape less n copies of it turned about the axis; 0 on success.
GED_EXPORT int build_tread_grooves(GeneratedObjectWriter &w, const std::string &prefix, int n,
                                   const TreadSettings &tread, double c, double y0, double R);

/// Writes the wheel of rim width c and rim radius R with walls of thickness e: the rim, the hub and
/// the region prefix.wheel.r; 0 on success.
GED_EXPORT int build_wheel(GeneratedObjectWriter &w, const std::string &prefix, double c, double R, double e);
/// Writes the wheel's hub, prefix.wheel.hub.c, with its bore, lightening holes and bolt holes.
GED_EXPORT int build_hub(GeneratedObjectWriter &w, const std::string &prefix, double p, double k, double e,
                         double R, double c);

/// One pass of a whole tire through the writer: body, wheel, air and the attributed top
/// combination; 0 on success.
GED_EXPORT int build_tire_objects(GeneratedObjectWriter &w, const TireSpec &spec);
/// Writes one tire all or nothing, after a dry run; 0 on success, else 1 with the reason in result.
GED_EXPORT int generate_tire(struct rt_wdb *wdbp, const TireSpec &spec, struct zu_vls *result);

/// The option converter of an ISO tire size such as 215/55R17 into three doubles (width, aspect
/// ratio, rim diameter): 1, or -1 with a message.
GED_EXPORT int parse_iso_size(struct zu_vls *msgs, size_t argc, const char **argv, void *target);

/// One tire of the demo sampler and its place in the grid.
struct TireDemoEntry {
    const char *name;
    const char *preset;
    double width_mm, aspect_ratio, rim_diameter_in;
    double tread_depth;   ///< 1/32 inch
    double hub_width_in;
    int pattern_count;
    double x, y;          ///< offset in the sampler, mm
};

/// The eleven rows of the demo sampler, passenger tires first.
GED_EXPORT const std::vector<TireDemoEntry> &tire_demo_table();
/// Writes "all", the demo tires at their offsets, with the sampler's attributes.
GED_EXPORT int write_demo_assembly(GeneratedObjectWriter &w, const char *demo_file);
/// Writes the eleven demo tires and "all" into the context's database, all or nothing.
GED_EXPORT int generate_tire_demo(struct ged *gedp, const char *demo_file);
