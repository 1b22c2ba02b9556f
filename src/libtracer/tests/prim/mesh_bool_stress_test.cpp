// The mesh booleans against CGAL's corefinement: unions, differences and intersections of boxes,
// spheres, cylinders and tubes from fixed seeds, in general position and in the contacts the
// engine decides symbolically (identical copies, whole and partly shared faces, shared edges,
// corners and vertices, nesting). Every result must be a
// valid solid whose volume agrees with CGAL's within 1e-9 relative (or 1e-12 absolute). The
// default run takes a short series; MESH_BOOL_STRESS_COUNT sets a longer one.
#include "mesh_bool_cgal.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <tracer/mesh_bool.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using zarvik::mesh_bool::Error;
using zarvik::mesh_bool::Manifold;
using zarvik::mesh_bool::MeshGL64;
using zarvik::mesh_bool::OpType;
using mesh_bool_cgal::reference_volume;

// A random operand: a box, a sphere, a cylinder or a tube, about the origin and up to size 2.
MeshGL64 random_shape(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> u(0.3, 1.0);
    switch (rng() % 4) {
    case 0:
        return box({-u(rng), -u(rng), -u(rng)}, {u(rng), u(rng), u(rng)});
    case 1:
        return Manifold::Sphere(u(rng), 8 + 4 * (int)(rng() % 6)).GetMeshGL64();
    case 2:
        return tube(0, 0, -u(rng), u(rng), 0, u(rng), 5 + (int)(rng() % 20));
    default: {
        const double r1 = u(rng);
        return tube(0, 0, -u(rng), u(rng), r1 * 0.5, r1, 5 + (int)(rng() % 20));
    }
    }
}

struct Pair {
    std::string name;
    MeshGL64 a, b;
};

// The extent [lo, hi] of a box along one axis, drawn about the unit box's: inside it, past it
// or flush with one of its sides.
void draw_extent(std::mt19937_64 &rng, double &lo, double &hi) {
    std::uniform_real_distribution<double> u(0.2, 1.5);
    switch (rng() % 3) {
    case 0:
        lo = -u(rng), hi = u(rng);
        break;
    case 1:
        lo = -1, hi = u(rng) - 0.5;
        break;
    default:
        lo = 0.5 - u(rng), hi = 1;
    }
    if (hi <= lo) std::swap(lo, hi), hi += 0.5;
}

// Pairs from seed `seed`: general position, identical copies, a box flush against a box's face,
// a small shape nested in a larger one, a box sharing part of a face, a box touching along an
// edge or part of one, and solids touching at a corner or a vertex.
Pair random_pair(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> off(-1.0, 1.0);
    const int kind = (int)(seed % 7);
    Pair p;
    p.name = "seed " + std::to_string(seed);
    if (kind == 0) {
        p.a = random_shape(rng);
        p.b = moved(random_shape(rng), {off(rng), off(rng), off(rng)});
        p.name += " general";
    } else if (kind == 1) {
        p.a = random_shape(rng);
        p.b = p.a;
        p.name += " identical";
    } else if (kind == 2) {
        // Two boxes sharing a whole face, on a side drawn at random.
        std::uniform_real_distribution<double> u(0.2, 1.5);
        const double d = u(rng);
        const int axis = (int)(rng() % 3), side = rng() % 2 ? 1 : -1;
        std::array<double, 3> lo = {-1, -1, -1}, hi = {1, 1, 1};
        if (side > 0)
            lo[axis] = 1, hi[axis] = 1 + d;
        else
            lo[axis] = -1 - d, hi[axis] = -1;
        p.a = box({-1, -1, -1}, {1, 1, 1});
        p.b = box(lo, hi);
        p.name += " shared face";
    } else if (kind == 4 || kind == 5) {
        // Beyond the unit box on one side of one axis (kind 4) or of two (kind 5), flush there.
        std::uniform_real_distribution<double> u(0.2, 1.5);
        std::array<double, 3> lo, hi;
        for (int c = 0; c < 3; c++) draw_extent(rng, lo[c], hi[c]);
        const int first = (int)(rng() % 3);
        for (int n = 0; n < kind - 2; n++) {
            const int axis = (first + n) % 3;
            const double d = u(rng);
            if (rng() % 2)
                lo[axis] = 1, hi[axis] = 1 + d;
            else
                lo[axis] = -1 - d, hi[axis] = -1;
        }
        p.a = box({-1, -1, -1}, {1, 1, 1});
        p.b = box(lo, hi);
        p.name += kind == 4 ? " part of a face" : " along an edge";
    } else if (kind == 6) {
        std::uniform_real_distribution<double> u(0.2, 1.5);
        p.a = box({-1, -1, -1}, {1, 1, 1});
        if (rng() % 2) {
            // A box at a corner.
            std::array<double, 3> lo, hi;
            for (int c = 0; c < 3; c++) {
                const double d = u(rng);
                if (rng() % 2)
                    lo[c] = 1, hi[c] = 1 + d;
                else
                    lo[c] = -1 - d, hi[c] = -1;
            }
            p.b = box(lo, hi);
            p.name += " at a corner";
        } else {
            // A sphere whose pole vertex lies on the box's top face.
            const double r = 0.125 * (double)(1 + rng() % 4);  // so that 1 + r - r is 1
            p.b = Manifold::Sphere(r, 8 + 4 * (int)(rng() % 4)).Translate({0.5 * off(rng), 0.5 * off(rng), 1 + r}).GetMeshGL64();
            p.name += " sphere on a face";
        }
    } else {
        p.a = random_shape(rng);
        MeshGL64 s = random_shape(rng);
        for (double &x : s.vertProperties) x *= 0.2;
        p.b = moved(s, {0.05 * off(rng), 0.05 * off(rng), 0.05 * off(rng)});
        p.name += " nested";
    }
    return p;
}

void check_pair(const Pair &p) {
    SCOPED_TRACE(p.name);
    const Manifold a(p.a), b(p.b);
    ASSERT_EQ(a.Status(), Error::NoError);
    ASSERT_EQ(b.Status(), Error::NoError);
    const OpType ops[] = {OpType::Add, OpType::Subtract, OpType::Intersect};
    const char *names[] = {"add", "subtract", "intersect"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        const Manifold r = a.Boolean(b, ops[i]);
        EXPECT_EQ(r.Status(), Error::NoError);
        if (r.Status() != Error::NoError) continue;
        EXPECT_EQ(r.FullCheck(), Error::NoError);
        const double want = reference_volume(p.a, p.b, ops[i]);
        EXPECT_NEAR(r.Volume(), want, std::max(1e-12, 1e-9 * fabs(want)));
    }
}

}  // namespace

TEST(MeshBoolStress, AgreesWithCorefinementOnRandomPairs) {
    const char *env = getenv("MESH_BOOL_STRESS_COUNT");
    const uint64_t count = env ? strtoull(env, nullptr, 10) : 40;
    for (uint64_t seed = 1; seed <= count; seed++) {
        check_pair(random_pair(seed));
    }
}
