#pragma once
// Editing of the sketch: its edit command codes, its per-primitive edit state and the tangent of
// a segment at one of its vertices.

#include <stdint.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct rt_sketch_internal;
struct zu_vls;

// Edit commands of the sketch (edflag values).
#define ECMD_SKETCH_PICK_VERTEX 26001
#define ECMD_SKETCH_MOVE_VERTEX 26002
#define ECMD_SKETCH_PICK_SEGMENT 26003
#define ECMD_SKETCH_MOVE_SEGMENT 26004
#define ECMD_SKETCH_APPEND_LINE 26005
#define ECMD_SKETCH_APPEND_ARC 26006
#define ECMD_SKETCH_APPEND_BEZIER 26007
#define ECMD_SKETCH_DELETE_VERTEX 26008
#define ECMD_SKETCH_DELETE_SEGMENT 26009
#define ECMD_SKETCH_MOVE_VERTEX_LIST 26010
#define ECMD_SKETCH_SPLIT_SEGMENT 26011
#define ECMD_SKETCH_APPEND_NURB 26012
#define ECMD_SKETCH_NURB_EDIT_KV 26013
#define ECMD_SKETCH_NURB_EDIT_WEIGHTS 26014
#define ECMD_SKETCH_ADD_VERTEX 26015
#define ECMD_SKETCH_TOGGLE_ARC_ORIENT 26016
#define ECMD_SKETCH_SET_ARC_RADIUS 26017
#define ECMD_SKETCH_SET_TANGENCY 26018
#define ECMD_SKETCH_SET_PLANE 26019
#define ECMD_SKETCH_TOGGLE_SEGMENT_REVERSE 26020

// The sketch editor's state in an edit context's prim_state.
struct rt_sketch_edit {
    int32_t curr_vert;     // selected vertex, -1 when none
    int32_t curr_seg;      // selected segment, -1 when none
    fastf_t pick_pt[3];    // mouse point of a pending proximity pick (view x, y; z 0)
    int32_t pick_pending;  // 1 while a proximity pick waits for the next Pick Vertex
};

// The unit tangent of segment `seg_idx` (a line or an arc) at its vertex `vert_idx`, pointing
// away from that vertex along a line and along the arc's sense otherwise; 0, or 1 with the reason
// appended to `msg`.
RT_EXPORT int sketch_tangent_at_vertex(const struct rt_sketch_internal *skt, int seg_idx,
                                       int vert_idx, fastf_t *tx, fastf_t *ty, struct zu_vls *msg);

ZU_EXTERN_C_END
