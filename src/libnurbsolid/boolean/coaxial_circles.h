#pragma once
// The exact circles where two coaxial surfaces of revolution meet, for the boolean's face pairs.
#include <nurbsolid/ssx.h>

/// The circles where two surfaces of revolution about one line meet (coaxial cylinders, cones,
/// spheres and tori: a countersink in a hole, a collar on a shaft), found where their profiles
/// about the line cross, each the isocurve of both surfaces across their closed directions: the
/// events the surface intersection would fit from points, exact. Fitted circles stray from the
/// crossing by up to the tolerance along the surfaces, and faces cut along them bound volumes off
/// by as much. False, and nothing found, for surfaces that are not both turned about one line,
/// for profiles that touch, run along each other, cross at an end of both surfaces' domains (two
/// faces meeting rim to rim) or on the line itself; true with no events for coaxial surfaces that
/// do not meet. A crossing at an end of one surface's domain is that surface's end circle (a
/// chamfer cone's rim on a shaft).
bool coaxial_circles(const ON_Surface &sa, const ON_Surface &sb, const ON_Cone *cone_a, const ON_Cone *cone_b,
                     const ON_Torus *torus_a, const ON_Torus *torus_b, ON_ClassArray<ON_SSX_EVENT> &events);
