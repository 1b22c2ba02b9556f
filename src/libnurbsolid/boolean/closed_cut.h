#pragma once
// The plane on which closed intersection curves are cut from faces: the face's (u, v) scaled so
// that the loops' tolerance spans a hundredth of it in space. Closed curves are exact where they
// pass near a face's loops (sections of round surfaces by planes), and a circle just off a loop
// (a hole's rim a little beyond a counterbore's, a circle just off a sphere's seam) bounds a
// strip narrower than the loops' tolerance with it, which the faces on both sides of its edges
// must cut alike.
#include <brepkit/brepkit.h>

/// How far apart in space a closed intersection curve and a face's loops lie before they are
/// taken to meet.
constexpr double kClosedCutTol = 1e-6;

/// The factor that takes the surface's (u, v) to a plane on which the loops' tolerance (1e-4)
/// spans kClosedCutTol of space where the surface's parameters run fastest; never below 1.
double closed_cut_scale(const ON_Surface &s);

/// Duplicates of the loop's curves scaled about the origin of (u, v) by k, their joints and the
/// joints of their segments kept; owned by the caller.
ON_SimpleArray<ON_Curve *> scaled_loop(const ON_SimpleArray<ON_Curve *> &loop, double k);
