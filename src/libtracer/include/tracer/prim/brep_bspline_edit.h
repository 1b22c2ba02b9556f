#pragma once
// The B-rep and spline editors: their edit command codes and per-context states.

#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

#define ECMD_BREP_SRF_SELECT 37010
#define ECMD_BREP_SRF_CV_MOVE 37011
#define ECMD_BREP_SRF_CV_SET 37012

#define ECMD_BSPLINE_MOVE_CP 9017
#define ECMD_SPLINE_VPICK 9018
#define ECMD_BSPLINE_PICK_CP 9019
#define ECMD_BSPLINE_PICK_KNOT 9020
#define ECMD_BSPLINE_SET_KNOT 9021

// The selected control vertex of a B-rep face's surface; all -1 when none.
struct rt_brep_edit {
    int face;
    int i;  // control-vertex row
    int j;  // control-vertex column
};

// The selected control point and knot of a spline. Control point (u, v) of a surface is entry
// v x (second mesh size) + u of its row-major control-point array (row v, column u).
struct rt_bspline_edit {
    int surface;
    int u;            // column
    int v;            // row
    point_t pick;     // the picked view point
    int knot_dir;     // 0 U, 1 V
    int knot_index;
};

ZU_EXTERN_C_END
