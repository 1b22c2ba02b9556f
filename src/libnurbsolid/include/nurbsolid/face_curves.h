#pragma once
// The intersection stage of the B-rep boolean: the parts of surface/surface intersection curves
// that lie inside trimmed faces, parameter intervals carried between the curves of one
// intersection through 3D points, and the 2D curves along which each face of one B-rep is cut by
// the faces of the other.
#include <nurbsolid/boolean_records.h>
#include <nurbsolid/intersect.h>

#include <array>

/// The loops of a face in its loop order (outer loop first), each the 2D curves of its trims.
using FaceLoops = ON_ClassArray<ON_SimpleArray<ON_Curve *>>;

/// Parameters of the start, middle and end of a stretch.
using ParamTriple = std::array<double, 3>;
/// (u, v) points of the start, middle and end of a stretch.
using UVTriple = std::array<ON_2dPoint, 3>;

/// The increasing, merged intervals of the face-space curve whose points lie inside the face:
/// inside or on the outer loop and not strictly inside a hole. Invalid loops are logged. With
/// `apart_along_loops`, a stretch that runs along the loops is not merged with its neighbours
/// that do not, so that it can be told apart.
NS_EXPORT ON_SimpleArray<ON_Interval> curve_intervals_in_face(const ON_Curve *curve, const FaceLoops &face_loops,
                                                             bool apart_along_loops = false);

/// The intervals of curve_intervals_in_face, each end inside the curve's domain where the curve
/// runs on along a loop within 1e-4 of it carried on to where the curve passes beyond that loop:
/// the stretch of the crossing of two faces that lies over this face, to be cut from the other
/// face, which must reach where the crossing leaves this face (a curve running along this face's
/// edge at a shallow angle comes within the tolerance of it well before it crosses it there).
/// An end of the curve that `ends_on_other` marks (its start, its end) ends on the other face's
/// loops: a stretch from there that runs along this face's loops all the way, on their outer side
/// or not, lies over this face too, so that the other face's cut reaches its own edge there.
NS_EXPORT ON_SimpleArray<ON_Interval> curve_intervals_to_loop_crossings(const ON_Curve *curve,
                                                                        const FaceLoops &face_loops,
                                                                        std::array<bool, 2> ends_on_other = {});

/// Whether the face-space point lies within 1e-4 of one of the loops. Invalid loops answer false.
NS_EXPORT bool point_on_loops(const ON_3dPoint &uv, const FaceLoops &face_loops);

/// Whether the face-space curve runs along the loops all the way: its ends and seven points
/// between lie within 1e-4 of one of them. Invalid loops answer false.
NS_EXPORT bool curve_runs_along_loops(const ON_Curve &curve, const FaceLoops &face_loops);

/// Whether the seven points of the face-space curve between its ends all lie beyond the face,
/// each on the outer side of the loop nearest it within 1e-4 (outside the outer loop, inside a
/// hole): a curve just outside an edge of the face, not in it.
NS_EXPORT bool curve_beyond_loops(const ON_Curve &curve, const FaceLoops &face_loops);

/// The side of the loops a face-space point within 1e-4 of them lies on, by the nearest loop
/// curve (loops run with the face on their left): 1 on the face, -1 off it; 0 where the point
/// lies within `apart` of a loop, farther than 1e-4 from all, or off the square of the nearest
/// curve (beyond a corner), where the tangent does not tell.
NS_EXPORT int side_beside_loops(const ON_2dPoint &uv, const FaceLoops &face_loops, double apart);

/// Whether the closed face-space curve lies within 1e-4 of the loops all round, yet apart from
/// them by more than the tolerance closed curves are cut to (1e-6), on the face's side of the
/// nearest loop curve (loops run with the face on their left) at each of 16 points: the rim of a
/// cylinder standing on a coaxial one's cap whose radius is less than 1e-4 short of the cap's,
/// which bounds a ring of the cap however narrow.
NS_EXPORT bool closed_beside_loops_inside(const ON_Curve &curve, const FaceLoops &face_loops);

/// Whether the face-space curve is a line whose seven points between its ends each lie within
/// 1e-4 of lines of the loops alone, and apart from each of them by more than a rounding (1e-6):
/// a line beside an edge of the face, not on it. The loops need not be closed.
NS_EXPORT bool line_apart_from_loop_lines(const ON_Curve &curve, const FaceLoops &face_loops);

/// Whether the face-space curve runs beside a seam of the closed surface, not on it: two or more
/// of nine points from end to end lie within 1e-4 of the seam's coordinate and none within a
/// rounding (1e-6) of it. A plane just past a cone's seam meets it so: the strip between is
/// part of one side, and cutting to 1e-4 would take the curve for the seam there.
NS_EXPORT bool curve_beside_seam(const ON_Curve &curve, const ON_Surface &surface);

/// Whether the face-space line, longer than ten times 1e-4, runs beside the other line over a
/// stretch: two or more of seven points between its ends lie within 1e-4 of it and apart from it
/// by more than a rounding (1e-6). Lines crossing at a small angle, which pruning, chaining and
/// cutting to 1e-4 would take for one line along that stretch.
NS_EXPORT bool line_beside_line(const ON_Curve &line, const ON_Curve &other);

/// The parameter of the face-space curve whose point on the surface lies nearest p: 64 samples,
/// then narrowed by golden sections. The surface is evaluated where the curve goes, beyond its
/// domain too.
NS_EXPORT double face_curve_param_nearest(const ON_Surface &surface, const ON_Curve &curve, const ON_3dPoint &p);

/// The curve's parameters at the three points. Throws AlgorithmError unless each point lies
/// within 1e-4 of the curve exactly once.
NS_EXPORT ParamTriple points_3d_to_params_3d(const std::array<ON_3dPoint, 3> &points, const ON_Curve *curve);

/// The triple with an end on a closed seam moved to the side of the seam where the stretch runs.
NS_EXPORT UVTriple fix_seam_uv_triple(const UVTriple &uv, const ON_Surface *surface);

/// The interval of the curve from t_start through t_mid to t_end: as given on an open curve; on
/// a closed one, the side of the curve's seam on which the middle lies.
NS_EXPORT ON_Interval interval_from_params(const ON_Curve *curve, double t_start, double t_mid, double t_end);

/// The intervals of the 3D curve that the interval of the face-space curve covers on the surface.
NS_EXPORT ON_SimpleArray<ON_Interval> face_interval_to_3d_intervals(const ON_Interval &interval,
                                                                    const ON_Curve *face_curve,
                                                                    const ON_Curve *curve_3d,
                                                                    const ON_Surface *surface);

/// The interval of the other face's face-space curve that covers the interval of the 3D curve;
/// unset when the points cannot be located.
NS_EXPORT ON_Interval interval_3d_to_face_interval(const ON_Interval &interval_3d, const ON_Curve *face_curve,
                                                   const ON_Curve *curve_3d, const ON_BrepFace *face);

/// The loops of the face as the B-rep's 2D curves of their trims (borrowed).
NS_EXPORT FaceLoops face_loops(const ON_Brep &brep, const ON_BrepFace &face);

/// Pieces of one intersection event's curves: on A, the stretches of the curve on A lying over
/// face j's trimmed region; on B, those of the curve on B lying over face i's. New curves, owned
/// by the caller.
NS_EXPORT void get_subcurves_inside_faces(ON_SimpleArray<ON_Curve *> &pieces_a, ON_SimpleArray<ON_Curve *> &pieces_b,
                                          const ON_Brep &brep_a, const ON_Brep &brep_b, int face_i, int face_j,
                                          const ON_SSX_EVENT &event);

/// Intersects every face pair of A and B that can meet: entry i of `curves` gets the 2D curves
/// cutting face i of A, entry nA + j those cutting face j of B (owned by the lists); one surface
/// tree per surface of each B-rep is appended to the tree lists (owned by the caller). Throws
/// InvalidBooleanOperation for an op outside 0..2 when a face lies far from the other B-rep, and
/// lets InvalidInterval through.
NS_EXPORT void face_pair_subcurves(ON_ClassArray<ON_SimpleArray<SSICurve>> &curves,
                                   ON_SimpleArray<Subsurface *> &trees_a, ON_SimpleArray<Subsurface *> &trees_b,
                                   const ON_Brep &brep_a, const ON_Brep &brep_b, int op);
