#pragma once
// Curved operands for the boolean tests: boxes, capped cylinders, spheres, cones and tori, each
// built in its own frame and moved by a rigid motion, as our B-rep and as OCCT's solid of the
// same shape, with their analytic volumes.
#include <brepkit/brepkit.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "ns_test_solids.h"
#include "ns_test_solids_more.h"
#include "occt_oracle.h"

namespace ns_curved {

/// The rigid motion that leaves every point where it is.
inline ON_Xform identity() { return ON_Xform(1.0); }

/// The rotation drawn uniformly over all rotations (from a uniform unit quaternion).
inline ON_Xform random_rotation(std::mt19937 &rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double u1 = unit(rng), u2 = 2 * ON_PI * unit(rng), u3 = 2 * ON_PI * unit(rng);
    const double a = std::sqrt(1 - u1), b = std::sqrt(u1);
    const double w = a * std::sin(u2), x = a * std::cos(u2), y = b * std::sin(u3), z = b * std::cos(u3);
    ON_Xform m(1.0);
    m[0][0] = 1 - 2 * (y * y + z * z), m[0][1] = 2 * (x * y - w * z), m[0][2] = 2 * (x * z + w * y);
    m[1][0] = 2 * (x * y + w * z), m[1][1] = 1 - 2 * (x * x + z * z), m[1][2] = 2 * (y * z - w * x);
    m[2][0] = 2 * (x * z - w * y), m[2][1] = 2 * (y * z + w * x), m[2][2] = 1 - 2 * (x * x + y * y);
    return m;
}

/// An operand in its own frame, moved into place by `place`:
/// a box [0, p0] × [0, p1] × [0, p2]; a cylinder of radius p0 about the z axis from z = 0 to p1;
/// a sphere of radius p0 about the origin (its seam the meridian on y = 0, x > 0, its poles on the
/// z axis); a cone with its base disc of radius p0 on z = 0 and its apex at (0, 0, p1); a torus
/// about the z axis, tube radius p1 around a circle of radius p0 on z = 0.
struct Solid {
    enum Kind { Box, Cylinder, Sphere, Cone, Torus } kind;
    double p0, p1, p2;
    ON_Xform place;

    double volume() const {
        switch (kind) {
            case Box: return p0 * p1 * p2;
            case Cylinder: return ON_PI * p0 * p0 * p1;
            case Sphere: return 4 * ON_PI * p0 * p0 * p0 / 3;
            case Cone: return ON_PI * p0 * p0 * p1 / 3;
            case Torus: return 2 * ON_PI * ON_PI * p0 * p1 * p1;
        }
        return 0.0;
    }

    std::unique_ptr<ON_Brep> brep() const {
        std::unique_ptr<ON_Brep> b;
        switch (kind) {
            case Box: b = ns_test::make_box(0, p0, 0, p1, 0, p2); break;
            case Cylinder: b = ns_test::make_capped_cylinder(0, 0, p0, 0, p1); break;
            case Sphere: {
                const ON_Arc half(ON_3dPoint(0, 0, -p0), ON_3dPoint(p0, 0, 0), ON_3dPoint(0, 0, p0));
                b = ns_test::revolve(ON_ArcCurve(half), false);
                break;
            }
            case Cone: b = ns_test::make_cone(p0, p1); break;
            case Torus: b = ns_test::make_torus(p0, p1); break;
        }
        if (b && !is_identity() && !b->Transform(place)) b.reset();
        return b;
    }

    ns_test::OcctSolid occt() const {
        ns_test::OcctSolid s;
        switch (kind) {
            case Box: s = ns_test::occt_box(0, p0, 0, p1, 0, p2); break;
            case Cylinder: s = ns_test::occt_cylinder(0, 0, p0, 0, p1); break;
            case Sphere: s = ns_test::occt_sphere(p0); break;
            case Cone: s = ns_test::occt_cone(p0, p1); break;
            case Torus: s = ns_test::occt_torus(p0, p1); break;
        }
        if (is_identity()) return s;
        double m[12];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) m[4 * r + c] = place[r][c];
        return ns_test::occt_moved(s, m);
    }

    bool is_identity() const {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (place[r][c] != (r == c ? 1.0 : 0.0)) return false;
        return true;
    }

    std::string text() const {
        static const char *const names[] = {"box", "cylinder", "sphere", "cone", "torus"};
        char s[400];
        int n = std::snprintf(s, sizeof s, "%s %.17g %.17g %.17g", names[kind], p0, p1, p2);
        if (!is_identity()) {
            n += std::snprintf(s + n, sizeof s - n, " moved by");
            for (int r = 0; r < 3; ++r)
                n += std::snprintf(s + n, sizeof s - n, " [%.17g %.17g %.17g %.17g]", place[r][0], place[r][1],
                                   place[r][2], place[r][3]);
        }
        return s;
    }
};

/// The rigid motion whose rows are given, as the random cases print them.
inline ON_Xform rows(const double (&m)[3][4]) {
    ON_Xform x(1.0);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) x[i][k] = m[i][k];
    return x;
}

/// The volume of the cap of height h cut from a sphere of radius r.
inline double cap(double r, double h) { return ON_PI * h * h * (3 * r - h) / 3; }

/// The solid placed by `place` after `local`.
inline Solid moved(Solid s, const ON_Xform &place) {
    s.place = place * s.place;
    return s;
}

inline Solid box(double x0, double x1, double y0, double y1, double z0, double z1) {
    return {Solid::Box, x1 - x0, y1 - y0, z1 - z0, ON_Xform::TranslationTransformation(x0, y0, z0)};
}
inline Solid cylinder(double r, double z0, double z1) {
    return {Solid::Cylinder, r, z1 - z0, 0, ON_Xform::TranslationTransformation(0, 0, z0)};
}
inline Solid sphere(double r) { return {Solid::Sphere, r, 0, 0, identity()}; }
inline Solid cone(double r, double h) { return {Solid::Cone, r, h, 0, identity()}; }
inline Solid torus(double major, double minor) { return {Solid::Torus, major, minor, 0, identity()}; }

}  // namespace ns_curved
