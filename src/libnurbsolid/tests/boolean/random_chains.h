#pragma once
// Parts built by one boolean after another, drawn at random: drilled plates, turned parts,
// brackets and chains of random primitives, each a first solid and the steps applied to it.
// Shared by the chained tests and the chain benchmark, so that both draw the same chains.
#include <nurbsolid/boolean_eval.h>

#include <algorithm>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "curved_shapes.h"

namespace ns_chains {

using ns_curved::Solid;

struct Step {
    int op;
    Solid tool;
    // Steps that make the tool of the tool solid first (a chamfer tool: a ring less a cone).
    std::vector<std::pair<int, Solid>> tool_steps = {};
};

// A cylinder of radius r along z from z0 to z1 about (x, y).
inline Solid cylinder_at(double x, double y, double r, double z0, double z1) {
    return ns_curved::moved(ns_curved::cylinder(r, z0, z1), ON_Xform::TranslationTransformation(x, y, 0));
}

// A cone with its apex down at (x, y, apex) opening upward at 45° to a base of radius r.
inline Solid countersink_at(double x, double y, double apex, double r) {
    const ON_Xform down = ON_Xform::RotationTransformation(ON_PI, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0));
    return ns_curved::moved(ns_curved::cone(r, r), ON_Xform::TranslationTransformation(x, y, apex + r) * down);
}

inline double uniform(std::mt19937 &rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
inline int pick(std::mt19937 &rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
inline int random_op(std::mt19937 &rng) {
    static const int ops[] = {BOOLEAN_UNION, BOOLEAN_INTERSECT, BOOLEAN_DIFF};
    return ops[pick(rng, 3)];
}
inline ON_Xform turn_about_z(double angle, double x, double y) {
    return ON_Xform::RotationTransformation(angle, ON_3dVector(0, 0, 1), ON_3dPoint(x, y, 0));
}

struct RandomChain {
    Solid first;
    std::vector<Step> steps;
};

// A plate less through and blind holes (on a grid, near a side, crossing), counterbores and
// countersinks on holes it has.
inline RandomChain drilled_plate(std::mt19937 &rng, int steps) {
    const double x1 = uniform(rng, 1.5, 4), y1 = uniform(rng, 1.5, 3), t = uniform(rng, 0.3, 0.9);
    RandomChain c{ns_curved::box(0, x1, 0, y1, 0, t), {}};
    struct Hole {
        double x, y, r;
    };
    std::vector<Hole> holes;
    for (int k = 0; k < steps; ++k) {
        const int kind = holes.empty() ? 0 : pick(rng, 5);
        if (kind <= 1) {
            const double r = uniform(rng, 0.05, 0.2);
            // Near a side now and then: its rim 1e-3 to 0.05 inside the plate's edge.
            const double x = pick(rng, 4) == 0 ? r + uniform(rng, 1e-3, 0.05) : uniform(rng, r + 0.1, x1 - r - 0.1);
            const double y = uniform(rng, r + 0.1, y1 - r - 0.1);
            const double z0 = kind == 0 ? -0.2 : uniform(rng, 0.3, 0.8) * t;
            c.steps.push_back({BOOLEAN_DIFF, cylinder_at(x, y, r, z0, t + 0.2)});
            holes.push_back({x, y, r});
        } else if (kind == 2) {
            const Hole &h = holes[static_cast<size_t>(pick(rng, static_cast<int>(holes.size())))];
            c.steps.push_back({BOOLEAN_DIFF, cylinder_at(h.x, h.y, h.r * uniform(rng, 1.3, 1.8), t * uniform(rng, 0.5, 0.9), t + 0.2)});
        } else if (kind == 3) {
            const Hole &h = holes[static_cast<size_t>(pick(rng, static_cast<int>(holes.size())))];
            const double rc = h.r * uniform(rng, 1.5, 2.2), above = pick(rng, 2) ? 0.05 : 0.0;
            c.steps.push_back({BOOLEAN_DIFF, countersink_at(h.x, h.y, t + above - rc, rc)});
        } else {
            // A hole across the plate, along x, through its middle height.
            const double r = uniform(rng, 0.05, 0.35) * t;
            const ON_Xform along_x = ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(0, 1, 0), ON_3dPoint(0, 0, 0));
            c.steps.push_back({BOOLEAN_DIFF, ns_curved::moved(ns_curved::cylinder(r, -0.2, x1 + 0.2),
                                                             ON_Xform::TranslationTransformation(0, uniform(rng, 0.3, y1 - 0.3), t / 2) * along_x)});
        }
    }
    return c;
}

// Coaxial cylinders on a shaft, grooves and round grooves, chamfering cones, about the z axis.
inline RandomChain turned_part(std::mt19937 &rng, int steps) {
    double r = uniform(rng, 0.4, 1.0), top = uniform(rng, 0.5, 1.0);
    RandomChain c{ns_curved::cylinder(r, 0, top), {}};
    for (int k = 0; k < steps; ++k) {
        switch (pick(rng, 4)) {
            case 0: {
                // A collar or a step on top.
                const double r1 = uniform(rng, 0.3, 1.1), h = uniform(rng, 0.2, 0.8);
                c.steps.push_back({BOOLEAN_UNION, ns_curved::cylinder(r1, top, top + h)});
                top += h;
                r = std::max(r, r1);
                break;
            }
            case 1: {
                // A groove: a ring cut from the side.
                const double z0 = uniform(rng, 0.1, 0.8) * top, w = uniform(rng, 0.05, 0.2);
                const Solid ring = ns_curved::cylinder(r + 0.3, z0, z0 + w);
                c.steps.push_back({BOOLEAN_DIFF, ring, {{BOOLEAN_DIFF, ns_curved::cylinder(r * uniform(rng, 0.6, 0.9), z0 - 0.1, z0 + w + 0.1)}}});
                break;
            }
            case 2: {
                // A round groove.
                const double minor = uniform(rng, 0.03, 0.15);
                c.steps.push_back({BOOLEAN_DIFF, ns_curved::moved(ns_curved::torus(r, minor),
                                                                 ON_Xform::TranslationTransformation(0, 0, uniform(rng, 0.2, 0.8) * top))});
                break;
            }
            default: {
                // A 45° chamfer at the foot: what lies within a cone opening upward.
                const double ch = uniform(rng, 0.03, 0.2) * r, big = r + top + 0.5;
                c.steps.push_back({BOOLEAN_INTERSECT, countersink_at(0, 0, ch - r, big)});
                break;
            }
        }
    }
    return c;
}

// Boxes at angles united, less holes, then cut by a sphere or a cylinder.
inline RandomChain bracket(std::mt19937 &rng, int steps) {
    RandomChain c{ns_curved::box(0, uniform(rng, 1.5, 3), 0, uniform(rng, 1, 2), 0, uniform(rng, 0.2, 0.5)), {}};
    for (int k = 0; k < steps; ++k) {
        switch (k == 0 ? 0 : pick(rng, 4)) {
            case 0: {
                const double w = uniform(rng, 0.2, 0.5), h = uniform(rng, 0.5, 1.5);
                const Solid rib = ns_curved::box(0, w, 0, uniform(rng, 0.8, 1.5), 0.1, h);
                c.steps.push_back({BOOLEAN_UNION, ns_curved::moved(rib, turn_about_z(uniform(rng, -0.6, 0.6), 0.5, 0.5))});
                break;
            }
            case 1:
            case 2: {
                const double r = uniform(rng, 0.05, 0.2);
                c.steps.push_back({BOOLEAN_DIFF, cylinder_at(uniform(rng, 0.3, 1.3), uniform(rng, 0.3, 0.9), r, -0.5, 3)});
                break;
            }
            default: {
                const Solid cut = pick(rng, 2)
                                      ? ns_curved::moved(ns_curved::sphere(uniform(rng, 0.3, 0.8)),
                                                         ON_Xform::TranslationTransformation(uniform(rng, 0, 2), uniform(rng, 0, 1.5), uniform(rng, 0, 1)))
                                      : cylinder_at(uniform(rng, 0, 2), uniform(rng, 0, 1.5), uniform(rng, 0.2, 0.6), -1, 3);
                c.steps.push_back({BOOLEAN_DIFF, cut});
                break;
            }
        }
    }
    return c;
}

// A primitive of size near 1 turned any way about its middle and moved a little off the origin.
// `kinds` of them: boxes, cylinders, spheres, cones, tori in that order.
inline Solid random_primitive(std::mt19937 &rng, int kinds = 5) {
    Solid s;
    ON_3dPoint middle(0, 0, 0);
    switch (pick(rng, kinds)) {
        case 0:
            s = ns_curved::box(0, uniform(rng, 0.5, 1.5), 0, uniform(rng, 0.5, 1.5), 0, uniform(rng, 0.5, 1.5));
            middle = ON_3dPoint(s.p0 / 2, s.p1 / 2, s.p2 / 2);
            break;
        case 1: {
            const double h = uniform(rng, 0.8, 1.8);
            s = ns_curved::cylinder(uniform(rng, 0.25, 0.7), -h / 2, h / 2);
            break;
        }
        case 2: s = ns_curved::sphere(uniform(rng, 0.4, 1.0)); break;
        case 3:
            s = ns_curved::cone(uniform(rng, 0.3, 0.8), uniform(rng, 0.6, 1.5));
            middle = ON_3dPoint(0, 0, s.p1 / 3);
            break;
        default: s = ns_curved::torus(uniform(rng, 0.5, 0.9), uniform(rng, 0.1, 0.35)); break;
    }
    const ON_Xform away = ON_Xform::TranslationTransformation(uniform(rng, -0.4, 0.4), uniform(rng, -0.4, 0.4), uniform(rng, -0.4, 0.4));
    return ns_curved::moved(s, away * ns_curved::random_rotation(rng) *
                                   ON_Xform::TranslationTransformation(-middle.x, -middle.y, -middle.z));
}

inline RandomChain random_primitives(std::mt19937 &rng, int steps) {
    RandomChain c{random_primitive(rng), {}};
    for (int k = 0; k < steps; ++k) c.steps.push_back({random_op(rng), random_primitive(rng)});
    return c;
}

struct ChainClass {
    const char *name;
    std::function<RandomChain(std::mt19937 &, int)> make;
    int fewest, most;  // steps
};

inline std::vector<ChainClass> chain_classes() {
    return {{"drilled plates", drilled_plate, 1, 8},
            {"turned parts", turned_part, 1, 6},
            {"brackets", bracket, 2, 6},
            {"random chains", random_primitives, 2, 7}};
}

// The generator of class `cls`'s chains on `seed`: the same seed draws the same chains.
inline std::mt19937 chain_rng(unsigned seed, int cls) { return std::mt19937(seed * 31u + static_cast<unsigned>(cls)); }

// The next chain of a class, of a random length within the class's.
inline RandomChain draw_chain(const ChainClass &cls, std::mt19937 &rng) {
    return cls.make(rng, cls.fewest + pick(rng, cls.most - cls.fewest + 1));
}

}  // namespace ns_chains
