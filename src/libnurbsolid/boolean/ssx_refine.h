#pragma once
// Fitted surface/surface intersection curves carried onto the exact crossing of the surfaces.
#include <brepkit/brepkit.h>

#include <vector>

/// Replaces the curves of a transverse intersection event of the two surfaces (its 3D curve and
/// its curves in each surface's (u, v)) by quintics through points of the exact crossing, found
/// by Newton steps from the fitted curves, with the crossing's first and second derivatives
/// there, all three on one parameter; by cubics with its tangents where a surface has a pole.
/// The fitted curves stray from the surfaces by up to the intersection tolerance, which the
/// faces cut along them inherit as gaps and as errors of the volume they bound; a curve in
/// (u, v) that lies on the crossing already (a line or conic the fit recognised) is kept.
/// False, with the event left as it was, where the surfaces meet at a shallow angle, a point
/// falls on a pole or the steps do not converge.
bool refine_ssx_event(ON_SSX_EVENT &ev, const ON_Surface &sa, const ON_Surface &sb);

/// A coordinate a step took past an end of a domain, back in it: past a closed seam by more than
/// a rounding, on the other side of the seam, where the point lies; else on the end.
double into_domain(const ON_Interval &d, bool closed, double x);

/// The distance from p to the surface, by Gauss-Newton steps from the (u, v) given, which are
/// left at the point of the surface nearest p.
double distance_to_surface(const ON_Surface &s, ON_2dPoint &uv, const ON_3dPoint &p);

/// The event of a crossing of the two surfaces known by points in order along it, with their
/// (u, v) on each surface for seeds: each point settled onto both surfaces (an end on a side of a
/// domain, a seam, held on it), more points where the curves through them stray, and the three
/// curves as cubics with the crossing's tangents on one parameter. A closed curve repeats its
/// first point last. A surface taken `beyond` its domain (a plane) keeps its (u, v) unclamped.
/// False, with the event left as it was, where a point does not settle where it was given.
bool event_through_points(ON_SSX_EVENT &ev, const ON_Surface &sa, const ON_Surface &sb,
                          const std::vector<ON_3dPoint> &p, const std::vector<ON_2dPoint> &a,
                          const std::vector<ON_2dPoint> &b, bool beyond_a, bool beyond_b);
