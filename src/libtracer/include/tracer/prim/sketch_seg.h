#pragma once
// Curve segment records shared by the 2D drawings of sketches and annotations: lines, circular
// arcs, NURBS curves and Bezier curves over an indexed vertex list.

#include <stdint.h>
#include <zn/defines.h>
#include <zu/magic.h>

#include <topomesh/nmg.h>  // struct knot_vector

ZU_EXTERN_C_BEGIN

// A straight segment between two vertices.
struct line_seg {
    uint32_t magic;  // CURVE_LSEG_MAGIC
    int start, end;  // vertex indices
};

// A circular arc; a radius of 0 or below means a full circle centred on `end` through `start`.
struct carc_seg {
    uint32_t magic;      // CURVE_CARC_MAGIC
    int start, end;      // vertex indices
    fastf_t radius;      // arc radius
    int center_is_left;  // nonzero: the centre lies left of start -> end
    int orientation;     // 0 counter-clockwise, nonzero clockwise
    int center;          // index of the centre vertex, when one is kept
};

// A NURBS curve over control vertices; rational when bit 0 of pt_type is set.
struct nurb_seg {
    uint32_t magic;        // CURVE_NURB_MAGIC
    int order;             // curve order
    int pt_type;           // point type; bit 0: rational, with weights
    struct knot_vector k;  // knot vector
    int c_size;            // number of control points
    int *ctl_points;       // c_size vertex indices
    fastf_t *weights;      // c_size weights of a rational curve, otherwise null
};

// A Bezier curve of `degree` over degree + 1 control vertices.
struct bezier_seg {
    uint32_t magic;   // CURVE_BEZIER_MAGIC
    int degree;       // curve degree
    int *ctl_points;  // degree + 1 vertex indices
};

// Bit 0 of nurb_seg.pt_type: the curve carries weights.
#define RT_NURB_IS_RATIONAL(pt_type) (((pt_type)&1) != 0)

ZU_EXTERN_C_END
