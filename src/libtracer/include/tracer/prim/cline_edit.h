#pragma once
// Edit command codes (edflag values) of the cline editor.

#define ECMD_CLINE_SET_H 29077
#define ECMD_CLINE_MOVE_END_H 29078
#define ECMD_CLINE_SET_R 29079
#define ECMD_CLINE_SET_T 29080
