#pragma once
// Helpers shared by the sketch sources and the annotation drawing: segment release and the
// drawing of one segment over a vertex list.

#include <tracer/prim/sketch.h>

struct zg_tess_tol;
struct zu_list;

namespace sketch {

// Releases one segment record and the arrays it owns; false for an unknown kind, which is then
// left alone.
bool free_segment(void *seg);

// The texts that differ between sketch and annotation drawing.
struct DrawMessages {
    const char *radius_too_small;  // "Radius too small in ...!\n"
    const char *ends_too_close;    // "start and end points are too close together ...\n"
    const char *bad_bezier_degree; // "...: ERROR: Bezier curve with illegal degree (%d)\n"
    bool degree_error_checks_index; // a degree-0 Bezier with a bad index counts two errors
};

extern const DrawMessages kSketchMessages;

// Draws one line, arc, NURBS or Bezier segment over `verts` placed at P0 + x A + y B. Returns the
// number of errors (bad vertex indices, bad Bezier degree), or -1 for a segment of another kind,
// which draws nothing.
int draw_curve_segment(struct zu_list *vhead, const struct zg_tess_tol *ttol, const point_t P0,
                       const vect_t A, const vect_t B, const point2d_t *verts, size_t vert_count,
                       const void *seg, const DrawMessages &msgs);

// True when the NURBS curve's knots rise, are finite, match its order and control points and
// leave a span to sample from the first knot to the last.
bool nurb_evaluable(const nurb_seg *nsg);

// The centre of the arc from s to e of radius r on the side given by center_is_left; false after
// the arc's message when the ends coincide or the radius is shorter than half the chord.
bool arc_center(point2d_t center, const point2d_t s, const point2d_t e, fastf_t r,
                int center_is_left, const char *ends_too_close);

}  // namespace sketch
