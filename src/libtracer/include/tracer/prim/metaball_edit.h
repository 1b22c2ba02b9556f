#pragma once
// Editing of the metaball: its edit command codes and its per-primitive edit state.

#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct wdb_metaball_pnt;

// Edit commands of the metaball (edflag values).
#define ECMD_METABALL_SET_THRESHOLD 36083
#define ECMD_METABALL_SET_METHOD 36084
#define ECMD_METABALL_SELECT_POINT 36085     // select the point nearest a line of sight
#define ECMD_METABALL_MOVE_POINT 36086       // move the selected point by an offset
#define ECMD_METABALL_SCALE_STRENGTH 36087   // scale the selected point's field strength
#define ECMD_METABALL_DELETE_POINT 36088
#define ECMD_METABALL_ADD_POINT 36089
#define ECMD_METABALL_SCALE_BLOBBINESS 30119
#define ECMD_METABALL_SET_BLOBBINESS 30120
#define ECMD_METABALL_NEXT_POINT 30121       // handled when selected
#define ECMD_METABALL_PREV_POINT 30122       // handled when selected

// The metaball editor's state in an edit context's prim_state.
struct rt_metaball_edit {
    struct wdb_metaball_pnt *es_metaball_pnt;  // the selected control point, null when none
};

ZU_EXTERN_C_END
