#pragma once
// Editing of the extrusion: its edit command codes.

#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Edit commands of the extrusion (edflag values).
#define ECMD_EXTR_SET_H 27073
#define ECMD_EXTR_MOVE_H_END 27074
#define ECMD_EXTR_ROTATE_H 27075
#define ECMD_EXTR_SET_SKETCH 27076  // drops the loaded sketch and calls the key-27076 callback
#define ECMD_EXTR_SET_A 27077
#define ECMD_EXTR_SET_B 27078
#define ECMD_EXTR_ROTATE_A 27079
#define ECMD_EXTR_ROTATE_B 27080

ZU_EXTERN_C_END
