// Unions and differences of random boxes and upright capped cylinders, on a grid of quarters so
// that faces often lie on one plane: each result is a valid closed solid facing outward with
// every edge on two faces, and its volume is the one the shapes' overlap gives; none is
// refused (a refusal would still have to come with -1, the reason and the output left empty).
// 24 cases run by default; NS_BOOLEAN_RANDOM_CASES sets how many and NS_BOOLEAN_RANDOM_SEED
// another seed. Each refused case is printed with its reason, each taking over half a second
// with its time, and at the end the slowest.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "brep_measure.h"
#include "ns_log_capture.h"
#include "ns_test_solids.h"
#include "random_shapes.h"

namespace {

using ns_random::case_count;
using ns_random::common_volume;
using ns_random::random_shape;
using ns_random::Shape;

// The last error the boolean logged.
std::string why(const std::string &log) {
    const size_t at = log.rfind("ON_Boolean() Error: ");
    return log.substr(at == std::string::npos ? 0 : at, 160);
}


// Cases of the random run that were refused. Cylinders whose sides cross at a shallow angle:
// the ends of their crossing line, placed on each side from its own parameters, lie several
// tolerances apart, and the two halves of the line are joined all the same. A cylinder meeting
// a box's faces near their ends: the (u, v) curve of an intersection stops short of its 3D
// curve or collapses to a point, and is rebuilt from the 3D curve.
TEST(BooleanRandom, CasesOnceRefusedClose) {
    const struct {
        Shape a, b;
        int op;
    } cases[] = {
        {{true, 0.25, 0, 1.5, 0, 0.25, 1, 0.25}, {true, 1, 0, 1.25, 0, 0.25, 2, 0.875}, BOOLEAN_DIFF},
        {{true, 0.75, 0, 0.75, 0, 1.5, 2, 0.625}, {true, 1.75, 0, 0.5, 0, 0.75, 2.5, 1}, BOOLEAN_DIFF},
        {{true, 1.25, 0, 0.25, 0, 1.5, 3, 1}, {false, 0, 0.75, 1, 1.5, 1.75, 3.25, 0}, BOOLEAN_DIFF},
        {{true, 1.25, 0, 0.5, 0, 0.5, 2.25, 0.5}, {false, 1.75, 2.25, 0.5, 2.25, 1.75, 3, 0}, BOOLEAN_UNION},
        // Sides of upright cylinders, and a cylinder's side and a box's upright face, meet along
        // upright lines, taken exact: fitted, these stopped short of the faces' ends (the first
        // two by 2.5e-4 under caps on one plane), broke up where the sides cross at a shallow
        // angle, or left the loops running through vertices they did not share.
        {{true, 0.25, 0, 1, 0, 1.5, 2, 0.625}, {true, 1.5, 0, 1.5, 0, 0, 2, 0.75}, BOOLEAN_DIFF},
        {{true, 0.75, 0, 2, 0, 0.5, 2.5, 0.5}, {true, 0, 0, 2, 0, 1.5, 2.5, 0.75}, BOOLEAN_DIFF},
        {{true, 0.75, 0, 1.5, 0, 2, 2.75, 0.875}, {true, 1.5, 0, 0.25, 0, 1, 2.25, 0.625}, BOOLEAN_DIFF},
        {{true, 2, 0, 1.5, 0, 0.75, 1.75, 0.625}, {false, 0.75, 2.25, 1, 2.5, 1.25, 3.25, 0}, BOOLEAN_DIFF},
        {{true, 0.75, 0, 0.75, 0, 0, 0.5, 0.25}, {true, 1.5, 0, 1.5, 0, 0.25, 2.25, 0.875}, BOOLEAN_DIFF},
        {{true, 1.5, 0, 2, 0, 0, 1.75, 0.5}, {false, 1.5, 3.25, 1.25, 2.5, 0.25, 1.75, 0}, BOOLEAN_DIFF},
        // A cylinder's side meets a plane square to its axis (a box's face, another cylinder's
        // cap) along the exact circle: fitted, the arcs leaving a face smaller than the circle
        // ended where their loops could not be closed.
        {{true, 1, 0, 1, 0, 1.75, 2.5, 0.5}, {true, 0.5, 0, 1.5, 0, 1.5, 2, 0.875}, BOOLEAN_DIFF},
        {{true, 1, 0, 1.5, 0, 1.5, 2, 0.625}, {false, 1.5, 3.5, 1.75, 2.25, 1.75, 3.75, 0}, BOOLEAN_UNION},
        {{true, 1.5, 0, 1.25, 0, 0, 1.25, 0.75}, {true, 2, 0, 1.75, 0, 0.5, 2, 0.625}, BOOLEAN_UNION},
        {{true, 1.25, 0, 1, 0, 1, 3, 0.75}, {true, 0.75, 0, 0.5, 0, 1.75, 2.75, 0.375}, BOOLEAN_UNION},
        // Sides that touch along a line without crossing divide neither face: a cylinder
        // touching the inside of another's side, and one touching a box's face along its edge.
        {{true, 0, 0, 2, 0, 1.25, 2.5, 0.875}, {true, 0.5, 0, 2, 0, 1.75, 3.75, 0.375}, BOOLEAN_DIFF},
        {{false, 0, 2, 0, 1, 2, 4, 0}, {true, 0, 0, 0.75, 0, 0.75, 2.5, 0.25}, BOOLEAN_DIFF},
        // A box's face through a cylinder's axis, the box's corner edge inside the cylinder and
        // the next one just outside: the cap's circle and the arc of it left in a loop met as an
        // overlap ending where the subdivision cut them, 1.7e-4 short of the arc's end, and the
        // cap kept a corner off both curves, joined to the box's face the wrong way round.
        {{false, 1.25, 1.75, 1.25, 1.75, 1, 2, 0}, {true, 2, 0, 1.25, 0, 1.5, 3.25, 0.875}, BOOLEAN_UNION},
        // A box on a cylinder's base plane, its face through the axis: the side's bottom circle,
        // cut a rounding past a knot, came out with knots out of order, no split of it worked,
        // and the search for points on it found none, so that the cap's arc and the side's were
        // never joined (the cap's arc was, besides, a polyline 2e-4 off the circle).
        {{false, 2, 3.25, 0.75, 1.5, 0, 1.75, 0}, {true, 2, 0, 0, 0, 0, 0.5, 0.875}, BOOLEAN_UNION},
        // A box's face touching a cylinder's side along a line: the circle where the cylinder
        // crosses the box's top or bottom touches that face's edge. Fitted (the circle touches a
        // side of the plane's domain), or subdivided against the edge, it came within the
        // tolerance of the edge over a stretch taken as an overlap, cut short on both sides, and
        // the face lost the piece between; the circle is now exact and meets the edge at the
        // one point where the edge is nearest its centre. Also where the lines of the face's
        // other sides touch the circle outside the face, and, with the last two, where another
        // cylinder's cap is the plane.
        {{true, 2, 0, 0.5, 0, 1, 2.5, 0.5}, {false, 1.75, 3.25, 0, 0.75, 2, 3.5, 0}, BOOLEAN_DIFF},
        {{false, 0.75, 1.25, 1.5, 2, 2, 2.5, 0}, {true, 1, 0, 1, 0, 1.75, 3.75, 1}, BOOLEAN_DIFF},
        {{true, 1.25, 0, 2, 0, 0.25, 1.5, 0.75}, {false, 0.5, 1, 1.25, 2.5, 1, 2.25, 0}, BOOLEAN_UNION},
        {{false, 0.5, 1.75, 0.25, 2.25, 1, 2.5, 0}, {true, 1, 0, 1, 0, 2, 3.25, 0.75}, BOOLEAN_UNION},
        {{true, 1, 0, 1.25, 0, 0.5, 2.5, 1}, {true, 0.75, 0, 0.5, 0, 1, 2.25, 0.75}, BOOLEAN_DIFF},
        {{true, 0.25, 0, 2, 0, 0, 2, 0.5}, {true, 0.75, 0, 1, 0, 1.25, 2.75, 1}, BOOLEAN_UNION},
        // The touching line through the middle of the box's face: the point taken inside the
        // face lay on the cylinder, and the whole face was taken as lying on it, facing the
        // other way, and dropped; a few points inside a piece must all lie on the other's
        // surface for that.
        {{false, 1.5, 3, 0, 2, 1, 2.5, 0}, {true, 0.75, 0, 1, 0, 1, 3, 0.75}, BOOLEAN_UNION},
        {{true, 1.5, 0, 0.75, 0, 1, 2.25, 0.5}, {false, 1, 2.75, 0, 2, 1.25, 2, 0}, BOOLEAN_UNION},
        // The box's face through the axis, the touching line on the edge of the face beside it:
        // the line where that face's plane crosses the side lies on the edge of the plane's
        // domain, and was clipped away by a rounding.
        {{false, 0.75, 2, 0, 1.25, 1.25, 2.5, 0}, {true, 1.5, 0, 0, 0, 1.75, 3.25, 0.75}, BOOLEAN_DIFF},
        // The box's face through the axis, faces beside it touching the cylinder at the box's
        // corner edges, a cap on the box's bottom plane: the cap's half circle ends at corners
        // of the box's bottom, met there on both sides of each corner, and the two crossings
        // at one place told neither side from the other, so the face was not cut.
        {{true, 1.25, 0, 1.25, 0, 1.5, 2, 1}, {false, 1.25, 3, 0.25, 2.25, 2, 2.5, 0}, BOOLEAN_UNION},
        {{true, 1.25, 0, 1.25, 0, 0.25, 2.25, 0.75}, {false, 1.25, 3, 1.25, 2, 2, 3, 0}, BOOLEAN_UNION},
        // A cylinder touching two faces of a box inside which it ends, at its quarter turns: the
        // middle and the quarter points of its side's piece all lay on the box's faces; the
        // piece is located by points at odd fractions of its box.
        {{false, 0.75, 2.5, 0.75, 1.5, 1.5, 3.25, 0}, {true, 1, 0, 1, 0, 0.5, 2.25, 0.25}, BOOLEAN_DIFF},
        // Cylinders crossing, their bottoms on one plane: a piece of an intersection curve
        // carried onto the other face came out a rounding long, could not be cut from its
        // curve, and failed the boolean; it is none.
        {{true, 2, 0, 1.75, 0, 2, 4, 0.5}, {true, 0.75, 0, 2, 0, 2, 2.5, 1}, BOOLEAN_DIFF},
        // Caps on one plane whose rims all but touch (their lens 0.007 wide): the rims meet
        // at the crossings their circles' equations give.
        {{true, 1, 0, 0.75, 0, 1.5, 2.5, 0.5}, {true, 0.5, 0, 1.75, 0, 0.5, 1.5, 0.625}, BOOLEAN_UNION},
        // A box notched along its top edge by another: the ray locating a piece from inside the
        // notch passed a corner of a chain of the face's loop just over the tolerance away, and
        // met as one curve the chain gave that crossing twice, so that a piece in the notch was
        // kept; the ray now meets each curve of the chain on its own.
        {{false, 0, 1.25, 0.75, 1.5, 0.75, 2.25, 0}, {false, 1, 1.75, 0.5, 2.25, 1.25, 3, 0}, BOOLEAN_DIFF},
        // A cylinder touching two sides of a box from inside, a cap on the box's top or bottom
        // plane: the cap's rim enters the box's face, touches the two sides and leaves by the
        // side it entered. The loop closed by the stretch between the touching points was
        // closed a second time, by the same stretch there and back, so that the piece under
        // the cap stayed joined to the rest of the face: kept twice in a union, never cut in a
        // difference. Also with the box ending at the touching point, and with one plane shared.
        {{true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, {false, 0.75, 1.5, 0.75, 2.75, 2, 2.5, 0}, BOOLEAN_UNION},
        {{false, 0.75, 1.5, 0.75, 2.75, 2, 2.5, 0}, {true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, BOOLEAN_INTERSECT},
        {{false, 0.75, 1.5, 0.75, 2.75, 2, 2.5, 0}, {true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, BOOLEAN_DIFF},
        {{true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, {false, 0.75, 1.5, 0.75, 1.5, 2, 2.5, 0}, BOOLEAN_UNION},
        {{false, 0.75, 1.5, 0.75, 1.5, 2, 2.5, 0}, {true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, BOOLEAN_INTERSECT},
        {{false, 0.75, 1.5, 0.75, 1.5, 2, 2.5, 0}, {true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, BOOLEAN_DIFF},
        {{true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, {false, 0.75, 1.5, 0.75, 2.75, 2, 3, 0}, BOOLEAN_UNION},
        {{false, 0.75, 1.5, 0.75, 2.75, 2, 3, 0}, {true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, BOOLEAN_INTERSECT},
        {{false, 0.75, 1.5, 0.75, 2.75, 2, 3, 0}, {true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, BOOLEAN_DIFF},
        {{true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, {false, 0.75, 1.5, 0.75, 2.75, 1.5, 2.5, 0}, BOOLEAN_UNION},
        {{false, 0.75, 1.5, 0.75, 2.75, 1.5, 2.5, 0}, {true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, BOOLEAN_INTERSECT},
        {{false, 0.75, 1.5, 0.75, 2.75, 1.5, 2.5, 0}, {true, 1, 0, 1.25, 0, 2, 2.5, 0.5}, BOOLEAN_DIFF},
        // A box's section on a cylinder's cap (across it, or the box's own face on the cap's
        // plane) inside the cap's circle but for one corner: the four sides, clipped at the
        // circle, were linked in one pass into two halves whose ends met, each crossing the rim
        // once, and the cap was not cut; chains are linked until no two of them meet.
        {{false, 1.25, 2, 0.75, 1.25, 1.5, 2.75, 0}, {true, 1.5, 0, 1.5, 0, 1.25, 2.25, 0.875}, BOOLEAN_UNION},
        {{true, 0.5, 0, 1.75, 0, 0.25, 2.25, 0.875}, {false, 0.25, 1, 1, 2.25, 0.75, 2.75, 0}, BOOLEAN_DIFF},
        {{true, 1.75, 0, 1, 0, 0, 2, 0.875}, {false, 2, 2.5, 0.5, 1, 1.25, 2, 0}, BOOLEAN_DIFF},
        {{true, 2, 0, 1.75, 0, 1, 2, 0.875}, {false, 1.75, 2.75, 1, 1.75, 0.25, 1.25, 0}, BOOLEAN_UNION},
        // A box's upright corner edge on a cylinder's side, the box's two faces through it both
        // meeting the cap's circle there: the chain of their sections touches the rim at the
        // corner, and the stretch cut from the corner on began with a segment of no length (the
        // chain cut a rounding before its joint), which could not be turned round; the loop
        // was lost and the cap left open. All three operations, in both orders.
        {{true, 1, 0, 1.5, 0, 1.25, 2.625, 0.625}, {false, 0.5, 1.875, 1.125, 2.875, 0, 1.375, 0}, BOOLEAN_UNION},
        {{true, 1, 0, 1.5, 0, 1.25, 2.625, 0.625}, {false, 0.5, 1.875, 1.125, 2.875, 0, 1.375, 0}, BOOLEAN_INTERSECT},
        {{true, 1, 0, 1.5, 0, 1.25, 2.625, 0.625}, {false, 0.5, 1.875, 1.125, 2.875, 0, 1.375, 0}, BOOLEAN_DIFF},
        {{false, 0.5, 1.875, 1.125, 2.875, 0, 1.375, 0}, {true, 1, 0, 1.5, 0, 1.25, 2.625, 0.625}, BOOLEAN_DIFF},
        {{true, 1, 0, 1.5, 0, 0.5, 2.625, 0.625}, {false, 0.5, 1.875, 1.125, 2.875, 0, 1.375, 0}, BOOLEAN_INTERSECT},
        {{true, 1, 0, 1.5, 0, 1.25, 2.625, 0.625}, {false, 0.5, 1.5, 1.125, 1.875, 0, 3, 0}, BOOLEAN_DIFF},
        // Boxes whose faces x = 1.98746 and x = 1.98785 lie 3.9e-4 apart, overlapping 7e-3 in
        // height: the sewing cut the long upright edge of one at the corners of the other's
        // strip, 3.9e-4 beside it, as if they were stray ends of a fitted curve, and built loops
        // running through vertices they do not share. Lines are cut only at vertices on them.
        {{false, 0.409004, 1.98746, 1.05115, 2.96978, 1.32945, 2.98061, 0},
         {false, 1.02993, 1.98785, 1.29783, 2.46933, 0.492204, 1.33648, 0}, BOOLEAN_UNION},
        {{false, 1.02993, 1.98785, 1.29783, 2.46933, 0.492204, 1.33648, 0},
         {false, 0.409004, 1.98746, 1.05115, 2.96978, 1.32945, 2.98061, 0}, BOOLEAN_DIFF},
        // Boxes whose bottoms lie 1.3e-4 apart: the line where the higher bottom crosses the
        // lower box's side lay 8.6e-5 from the side's edge in its (u, v), v running from 0 to 1
        // up a height of 1.56, and was taken as the edge itself, so that the side kept a strip
        // outside the other box. Faces are given domains on which a unit of (u, v) spans at most
        // a unit of space.
        {{false, 1.34113, 2.9069, 0.752729, 1.67957, 0.12946, 1.68835, 0},
         {false, 1.32049, 1.85485, 0.819097, 1.5368, 0.129594, 1.58767, 0}, BOOLEAN_INTERSECT},
        {{false, 1.32049, 1.85485, 0.819097, 1.5368, 0.129594, 1.58767, 0},
         {false, 1.34113, 2.9069, 0.752729, 1.67957, 0.12946, 1.68835, 0}, BOOLEAN_DIFF},
        // A box's corner edge 1e-4 inside a cylinder's side: the sliver of the box's face
        // between that edge and the side lies within the tolerance of the side throughout, and
        // was taken as lying on it, facing its way, and dropped. A piece crossing the other's
        // surface at an angle lies on the side of it that its points do.
        {{true, 1.30824, 0, 0.528125, 0, 1.00688, 1.56581, 0.350048},
         {false, 1.03083, 1.62831, 0.669602, 1.44705, 1.51252, 3.48423, 0}, BOOLEAN_INTERSECT},
        {{false, 1.03083, 1.62831, 0.669602, 1.44705, 1.51252, 3.48423, 0},
         {true, 1.30824, 0, 0.528125, 0, 1.00688, 1.56581, 0.350048}, BOOLEAN_DIFF},
        // Slivers narrower than twice the tolerance, in which every point lies on a loop to
        // within it: a strip of one box's top 1.5e-4 wide beside the other's face, the box's
        // face between its corner edge 5.8e-5 inside a cylinder and the side. They are located
        // at points between their loops clear of them, the loops drawn span by span so that
        // the corner of a chain of lines adds nothing to how far the curves may stray.
        {{false, 0.409004, 1.98746, 1.05115, 2.96978, 1.32945, 2.98061, 0},
         {false, 1.02993, 1.98761, 1.29783, 2.46933, 0.492204, 1.33648, 0}, BOOLEAN_UNION},
        {{true, 1.30824, 0, 0.528125, 0, 1.00688, 1.56581, 0.350048},
         {false, 1.03083, 1.62836, 0.669602, 1.44705, 1.51252, 3.48423, 0}, BOOLEAN_INTERSECT},
        {{false, 1.03083, 1.62836, 0.669602, 1.44705, 1.51252, 3.48423, 0},
         {true, 1.30824, 0, 0.528125, 0, 1.00688, 1.56581, 0.350048}, BOOLEAN_DIFF},
        // Parallel cylinders whose sides meet along an upright line on one cylinder's seam: that
        // line was left to the fitted intersection, which gave it on both sides of the seam and
        // stopped short of the faces' ends, so that 4-6 edges kept one face. It is taken exact
        // on one side of the seam, along the face's own seam trims.
        {{true, 1.25, 0, 0.625, 0, 0.375, 1.875, 0.5}, {true, 1.25, 0, 0.25, 0, 1, 2.625, 0.625}, BOOLEAN_UNION},
        {{true, 1.25, 0, 0.625, 0, 0.375, 1.875, 0.5}, {true, 1.25, 0, 0.25, 0, 1, 2.625, 0.625}, BOOLEAN_INTERSECT},
        {{true, 1.25, 0, 0.625, 0, 0.375, 1.875, 0.5}, {true, 1.25, 0, 0.25, 0, 1, 2.625, 0.625}, BOOLEAN_DIFF},
        {{true, 1.25, 0, 0.25, 0, 1, 2.625, 0.625}, {true, 1.25, 0, 0.625, 0, 0.375, 1.875, 0.5}, BOOLEAN_DIFF},
        {{true, 1.75, 0, 1.625, 0, 0.25, 1.75, 0.375}, {true, 1.625, 0, 1.25, 0, 1.625, 3.375, 0.625}, BOOLEAN_INTERSECT},
        {{true, 0.5, 0, 0.625, 0, 1, 2, 0.625}, {true, 0.625, 0, 0.25, 0, 1, 2.5, 0.375}, BOOLEAN_DIFF},
        {{true, 1.5, 0, 1.375, 0, 1, 2.25, 0.625}, {true, 1.25, 0, 1.75, 0, 0.625, 2, 0.75}, BOOLEAN_DIFF},
        // A box's upright face crossing a cylinder's side 2.2e-4 from its seam: on the box's
        // bottom the cylinder's circle, over [0, 1], crossed the box's edge 6.4e-5 in parameter
        // from its start, which was taken for the start itself, and the bottom was not cut.
        {{false, 1.29171, 2.5193, 0.764886, 1.98027, 1.26073, 2.66245, 0},
         {true, 0.893907, 0, 1.98049, 0, 0.611406, 2.12406, 0.554458},
         BOOLEAN_INTERSECT},
        {{false, 1.29171, 2.5193, 0.764886, 1.98027, 1.26073, 2.66245, 0},
         {true, 0.893907, 0, 1.98049, 0, 0.611406, 2.12406, 0.554458},
         BOOLEAN_UNION},
        {{true, 0.893907, 0, 1.98049, 0, 0.611406, 2.12406, 0.554458},
         {false, 1.29171, 2.5193, 0.764886, 1.98027, 1.26073, 2.66245, 0},
         BOOLEAN_DIFF},
        // The same 1e-3 and 4.9e-4 from the seam of a cylinder of radius 1. At 1e-3 the sewing
        // cut the box's edge along the cylinder's bottom at the seam's vertex, which lies 1e-3
        // beside the edge's end, and moved the end there ("not a valid B-rep"). At 4.9e-4 the arc
        // of the side's section from the seam to the box's face, 7.8e-5 in parameter, was
        // dropped as shorter than the tolerance, and the side was not cut there.
        {{true, 0.893907, 0, 1.98049, 0, 0.611406, 2.12406, 1},
         {false, 1.293907, 2.893907, 1.97949, 3.18049, 1.26073, 2.66245, 0},
         BOOLEAN_UNION},
        {{false, 1.293907, 2.893907, 1.97949, 3.18049, 1.26073, 2.66245, 0},
         {true, 0.893907, 0, 1.98049, 0, 0.611406, 2.12406, 1},
         BOOLEAN_DIFF},
        {{true, 0.893907, 0, 1.98049, 0, 0.611406, 2.12406, 1},
         {false, 1.293907, 2.893907, 1.98, 3.18049, 1.26073, 2.66245, 0},
         BOOLEAN_UNION},
        {{false, 1.293907, 2.893907, 1.98, 3.18049, 1.26073, 2.66245, 0},
         {true, 0.893907, 0, 1.98049, 0, 0.611406, 2.12406, 1},
         BOOLEAN_DIFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ns_random::case_text(c.a, c.b, c.op));
        const auto ba = c.a.brep(), bb = c.b.brep();
        ASSERT_TRUE(ba && bb);
        ON_Brep out;
        ns_test::LogCapture log;
        ASSERT_EQ(ON_Boolean(&out, ba.get(), bb.get(), c.op), 0) << log.text();
        const double want = ns_random::boolean_volume(c.a, c.b, c.op);
        EXPECT_EQ(ns_test::validity_text(out), "");
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(out.SolidOrientation(), 1);
        EXPECT_EQ(ns_test::unmated_edges(out), 0);
        EXPECT_NEAR(ns_test::enclosed_volume(out), want, 1e-4 * want);
    }
}

// Two arcs of a cap's rim that run on from each other across its seam meet only at their shared
// end, but the point was found up to the tolerance short of it on one arc: the cap's piece
// across the seam lost that stretch of its trim (its loop left open by 8.6e-5), and the
// difference came back closed with a volume 1.7e-5 relative off. Every loop must close in its
// face's (u, v) and the volume agree to the integration's accuracy.
TEST(BooleanRandom, CapPieceAcrossTheSeamKeepsItsWholeArc) {
    const Shape cyl{true, 1.9375, 0, 1, 0, 0.5625, 1.25, 0.6875}, box{false, 0.4375, 2.3125, 0.375, 1.6875, 0.9375, 2.75, 0};
    for (const double x1 : {2.3125, 2.3}) {
        Shape b = box;
        b.x1 = x1;
        SCOPED_TRACE(ns_random::case_text(cyl, b, BOOLEAN_DIFF));
        const auto ba = cyl.brep(), bb = b.brep();
        ASSERT_TRUE(ba && bb);
        ON_Brep out;
        ns_test::LogCapture log;
        ASSERT_EQ(ON_Boolean(&out, ba.get(), bb.get(), BOOLEAN_DIFF), 0) << log.text();
        EXPECT_EQ(ns_test::validity_text(out), "");
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(ns_test::unmated_edges(out), 0);
        for (int li = 0; li < out.m_L.Count(); ++li) {
            const ON_BrepLoop &loop = out.m_L[li];
            for (int k = 0; k < loop.m_ti.Count(); ++k) {
                const ON_BrepTrim &t = out.m_T[loop.m_ti[k]], &next = out.m_T[loop.m_ti[(k + 1) % loop.m_ti.Count()]];
                EXPECT_LT(t.PointAtEnd().DistanceTo(next.PointAtStart()), 1e-9) << "loop " << li << " trim " << k;
            }
        }
        const double want = ns_random::boolean_volume(cyl, b, BOOLEAN_DIFF);
        EXPECT_NEAR(ns_test::enclosed_volume(out, 8), want, 1e-7 * want);
    }
}

// A cylinder whose side pokes 1e-10 out through the side of another it all but touches inside
// (too near a tangency to be taken as lines, yet not touching): their intersection curve, fitted,
// zigzags along the line by about the tolerance, and the boolean refuses, with the reason and
// the output left empty, rather than hand back slivers that face every way.
TEST(BooleanRandom, CylinderAllButTouchingAnotherInsideIsRefused) {
    const Shape a{true, 0, 0, 2, 0, 1.25, 2.5, 0.875}, b{true, 0.5000000001, 0, 2, 0, 1.75, 3.75, 0.375};
    const auto ba = a.brep(), bb = b.brep();
    ASSERT_TRUE(ba && bb);
    ON_Brep out;
    ns_test::LogCapture log;
    ASSERT_EQ(ON_Boolean(&out, ba.get(), bb.get(), BOOLEAN_DIFF), -1);
    EXPECT_NE(log.text().find("ON_Boolean() Error: "), std::string::npos) << log.text();
    EXPECT_EQ(out.m_F.Count(), 0);
}

TEST(BooleanRandom, UnionsAndDifferencesAreClosedSolidsOfTheRightVolume) {
    std::mt19937 rng(ns_random::seed());
    const int cases = case_count();
    int refused = 0;
    double slowest = 0.0;
    int slowest_case = -1;
    for (int i = 0; i < cases; ++i) {
        const Shape a = random_shape(rng), b = random_shape(rng);
        const int op = ns_random::random_op(i);
        SCOPED_TRACE("case " + std::to_string(i) + ": " + ns_random::case_text(a, b, op));
        const auto ba = a.brep(), bb = b.brep();
        ASSERT_TRUE(ba && bb);
        const double vab = common_volume(a, b), want = ns_random::boolean_volume(a, b, op);
        ON_Brep out;
        ns_test::LogCapture log;
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = ON_Boolean(&out, ba.get(), bb.get(), op);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (took > slowest) slowest = took, slowest_case = i;
        if (took > 0.5) std::printf("SLOW %.2f s case %d: %s\n", took, i, ns_random::case_text(a, b, op).c_str());
        if (rc != 0) {
            std::printf("REFUSED case %d: %s: %s\n", i, ns_random::case_text(a, b, op).c_str(), why(log.text()).c_str());
            EXPECT_EQ(rc, -1);
            EXPECT_NE(log.text().find("ON_Boolean() Error: "), std::string::npos) << log.text();
            EXPECT_EQ(out.m_F.Count(), 0);
            ++refused;
            continue;
        }
        if (want < 1e-12) {
            EXPECT_EQ(out.m_F.Count(), 0);
            continue;
        }
        EXPECT_EQ(ns_test::validity_text(out), "");
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(ns_test::unmated_edges(out), 0);
        // Operands apart or touching come back as they are, one solid each.
        if (vab > 0.0) {
            EXPECT_EQ(out.SolidOrientation(), 1);
        }
        // Curves where cylinders meet each other are fitted within the tolerance.
        EXPECT_NEAR(ns_test::enclosed_volume(out), want, 1e-4 * want);
    }
    std::printf("%d of %d random booleans refused; slowest case %d, %.3f s\n", refused, cases, slowest_case, slowest);
    EXPECT_EQ(refused, 0);
}

}  // namespace



