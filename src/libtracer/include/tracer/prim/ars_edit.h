#pragma once
// Editing of the ARS: its edit command codes and its per-primitive edit state.

#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Edit commands of the ARS (edflag values).
#define ECMD_ARS_PICK 5034        // select the point nearest a line of sight
#define ECMD_ARS_NEXT_PT 5035     // next point of the selected curve
#define ECMD_ARS_PREV_PT 5036     // previous point of the selected curve
#define ECMD_ARS_NEXT_CRV 5037    // same column on the next curve
#define ECMD_ARS_PREV_CRV 5038    // same column on the previous curve
#define ECMD_ARS_MOVE_PT 5039     // move the selected point to a position
#define ECMD_ARS_DEL_CRV 5040     // delete the selected curve
#define ECMD_ARS_DEL_COL 5041     // delete the selected column
#define ECMD_ARS_DUP_CRV 5042     // duplicate the selected curve
#define ECMD_ARS_DUP_COL 5043     // duplicate the selected column
#define ECMD_ARS_MOVE_CRV 5044    // move the selected curve with its selected point
#define ECMD_ARS_MOVE_COL 5045    // move the selected column with its selected point
#define ECMD_ARS_PICK_MENU 5046   // switch to picking and show the pick menu (key 70)
#define ECMD_ARS_EDIT_MENU 5047   // leave picking and show the ARS menu (key 70)
#define ECMD_ARS_SCALE_CRV 5048   // scale the selected curve about its centroid
#define ECMD_ARS_SCALE_COL 5049   // scale the selected column about its centroid
#define ECMD_ARS_INSERT_CRV 5050  // insert a curve after the selected one

// Callback key through which the ARS editor hands a menu (its rows as extra) to the caller.
#define RT_EDIT_KEY_MENU 70

// The ARS editor's state in an edit context's prim_state.
struct rt_ars_edit {
    int selected_curve;      // index of the selected curve, -1 when none
    int selected_column;     // index of the selected point within the curve, -1 when none
    point_t selected_point;  // the selected point's coordinates when it was selected
};

ZU_EXTERN_C_END
