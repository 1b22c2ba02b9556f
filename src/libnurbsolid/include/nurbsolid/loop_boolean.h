#pragma once
// Union, intersection and difference of two closed 2D loops of trim curves: both loops are cut
// where they meet and at their joints into segments, each classified against the other loop;
// the segments the operation keeps are walked into closed loops, sorted by orientation into
// outer loops and holes. Face pieces are rebuilt from such a result with the holes they get.
#include <nurbsolid/boolean_records.h>
#include <nurbsolid/intersect.h>
#include <nurbsolid/loop2d.h>

#include <list>
#include <set>

/// Where a point or segment lies relative to the other loop.
enum { POS_ON = 0, POS_IN = 1, POS_OUT = 2 };

/// The loops of a loop boolean: counter-clockwise outer loops and clockwise holes. The caller owns
/// every curve; none is shared with the input loops.
struct NS_EXPORT LoopBooleanResult {
    ON_ClassArray<ON_SimpleArray<ON_Curve *>> m_outer_loops;
    ON_ClassArray<ON_SimpleArray<ON_Curve *>> m_hole_loops;
};

/// A point on loop 1 (A) or 2 (B): on curve m_seg at m_t, classified against the other loop.
struct NS_EXPORT LoopPoint {
    int m_loop = 0;
    int m_seg = 0;
    double m_t = 0.0;
    ON_2dPoint m_pt;
    int m_pos = POS_ON;
};

/// The stretch of one loop between two consecutive points, with that loop's curve pointers.
struct NS_EXPORT LoopSegment {
    ON_SimpleArray<ON_Curve *> m_curves;
    LoopPoint m_from;
    LoopPoint m_to;
    int m_pos = POS_ON;
};

/// The order of loop points: along the loop (curve index, then parameter, points whose
/// parameters and positions both lie within 1e-4 being one) on one loop, by position (points
/// 1e-4 apart, x then y) across loops. Across loops this is not a strict weak order, so the
/// collections are only ever inserted into and walked, never searched.
struct NS_EXPORT LoopPointOrder {
    bool operator()(const LoopPoint &a, const LoopPoint &b) const;
};

/// Segments in the order of their start points.
struct NS_EXPORT LoopSegmentOrder {
    bool operator()(const LoopSegment &a, const LoopSegment &b) const {
        return LoopPointOrder()(a.m_from, b.m_from);
    }
};

/// Points and segments in that order; a new entry goes after every entry equivalent to it.
using LoopPointSet = std::multiset<LoopPoint, LoopPointOrder>;
using LoopSegmentSet = std::multiset<LoopSegment, LoopSegmentOrder>;

/// Whether the boxes of the two loops, grown by tol, share no point: such loops come nowhere
/// within tol of each other and neither holds the other, so that their loop boolean meets no
/// curve and finds no region in common. A loop with a missing curve is never apart.
bool loops_apart(const ON_SimpleArray<ON_Curve *> &loop_a, const ON_SimpleArray<ON_Curve *> &loop_b, double tol);

/// Whether no curve of one loop comes within twice tol of a curve of the other (by the boxes and
/// hulls of their pieces): their loop boolean with tolerance tol cuts neither, and each lies
/// wholly inside or wholly outside the other. A loop with a missing curve is never so.
bool loops_meet_nowhere(const ON_SimpleArray<ON_Curve *> &loop_a, const ON_SimpleArray<ON_Curve *> &loop_b,
                        double tol);

/// Fills the empty result with A op B (0 union, 2 A minus B, any other intersection). The input
/// loops are not changed. Throws InvalidGeometry when a location test meets an invalid loop.
NS_EXPORT void loop_boolean(LoopBooleanResult &result, const ON_SimpleArray<ON_Curve *> &loop_a,
                            const ON_SimpleArray<ON_Curve *> &loop_b, int op);

/// Turns the loop to run counter-clockwise (+1) or clockwise (-1), reversing its curves and their
/// order; false when the orientation cannot be told or a curve cannot be reversed or is null.
NS_EXPORT bool standardize_loop_orientation(ON_SimpleArray<ON_Curve *> &loop, int orientation);

/// The start of the loop's first curve and the end of every curve, classified against the other.
NS_EXPORT LoopPointSet get_loop_points(int loop_id, const ON_SimpleArray<ON_Curve *> &loop,
                                       const ON_SimpleArray<ON_Curve *> &other);

/// A new curve along the segment, owned by the caller. Throws InvalidInterval.
NS_EXPORT ON_Curve *segment_curve(const LoopSegment &segment);

/// The classified segments between consecutive points; slivers below 1e-4 are left out.
NS_EXPORT LoopSegmentSet get_loop_segments(const LoopPointSet &points, const ON_SimpleArray<ON_Curve *> &loop,
                                           const ON_SimpleArray<ON_Curve *> &other);

/// Removes from the set the first segment that runs back along the same curve between the same
/// two points, or inserts the segment when there is none.
NS_EXPORT void insert_or_cancel(LoopSegmentSet &segments, const LoopSegment &segment);

/// The segments of the set that run between the segment's two points, either way.
NS_EXPORT LoopSegmentSet matching_segments(const LoopSegmentSet &segments, const LoopSegment &segment);

/// Walks the selected segments, consuming them all, into closed loops of new curves.
NS_EXPORT std::list<ON_SimpleArray<ON_Curve *>> construct_loops_from_segments(LoopSegmentSet &segments);

/// Appends to `pieces` the new face pieces of `source` bounded by the result's outer loops, with
/// the result's hole and the source's holes merged, cut out of the outer loops they cross, or
/// attached clockwise to the outer loops they lie in. The result's outer-loop curves are taken
/// over or deleted; its hole curves and the source's stay their owners'.
NS_EXPORT void pieces_from_loop_result(ON_SimpleArray<TrimmedFace *> &pieces, const TrimmedFace &source,
                                       LoopBooleanResult &result);
