#pragma once
// Edit command codes (edflag values) of the displacement-map and extruded-bitmap editors, and
// the callback key through which they ask the application for a data file name.

// Key 80: called with one argument (the current name) and, as extra, the address of a text
// pointer that the callback sets to the chosen path or leaves null.
#define RT_EDIT_KEY_FILE_NAME 80

#define ECMD_DSP_SET_NAME 25056
#define ECMD_DSP_SET_FILE_SIZE 25057
#define ECMD_DSP_SET_X 25058
#define ECMD_DSP_SET_Y 25059
#define ECMD_DSP_SET_ALT 25060
#define ECMD_DSP_SET_SMOOTH 25061
#define ECMD_DSP_SET_DATASRC 25062

#define ECMD_EBM_SET_FILE_NAME 12053
#define ECMD_EBM_SET_FILE_SIZE 12054
#define ECMD_EBM_SET_DEPTH 12055
