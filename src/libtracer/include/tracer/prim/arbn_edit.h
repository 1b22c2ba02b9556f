#pragma once
// Editing of the ARBN: its edit command codes and its per-primitive edit state.

#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Edit commands of the ARBN (edflag values).
#define ECMD_ARBN_PLANE_SELECT 14010    // select a plane by index
#define ECMD_ARBN_PLANE_SET_DIST 14011  // set the selected plane's distance (local units)
#define ECMD_ARBN_PLANE_SET_NORM 14012  // set the selected plane's normal
#define ECMD_ARBN_PLANE_ROTATE 14013    // rotate the selected plane's normal (degrees)
#define ECMD_ARBN_PLANE_ADD 14014       // append a plane (nx ny nz d) and select it
#define ECMD_ARBN_PLANE_DEL 14015       // delete the selected plane

// The ARBN editor's state in an edit context's prim_state.
struct rt_arbn_edit {
    int selected_plane;  // index of the selected plane, -1 when none
};

ZU_EXTERN_C_END
