#pragma once
// The text that describes one curve segment (line, arc, NURBS or Bezier curve) over a vertex
// list, shared by the sketch and annotation descriptions.

#include <stddef.h>
#include <zn/defines.h>

struct zu_vls;

namespace curve_text {

// Where the sketch and annotation descriptions of a segment differ.
struct Style {
    bool arc_ends_follow_reverse;  // a reversed arc names its end vertex first
    bool snap_arc_radius;          // the arc radius prints as a whole number when within 2^-23
};

// Appends the description of a line, arc, NURBS or Bezier segment over `verts` (vertices out of
// range are named by number); false, with nothing appended, for a segment of another kind.
bool describe_curve_segment(zu_vls *str, const point2d_t *verts, size_t vert_count,
                            const void *seg, int reverse, double mm2local, const Style &style);

}  // namespace curve_text
