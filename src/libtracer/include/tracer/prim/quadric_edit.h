#pragma once
// Edit command codes (edflag values) of the ellipsoid, sphere, superellipsoid, particle, torus,
// elliptical torus, parabolic and hyperbolic solids, half-space, heart and voxel-volume editors.

// Ellipsoid and sphere.
#define ECMD_ELL_SET_A 3039
#define ECMD_ELL_SET_B 3040
#define ECMD_ELL_SET_C 3041
#define ECMD_ELL_SET_ABC 3042
#define ECMD_SPH_SET_V 10001
#define ECMD_SPH_SET_RADIUS 10002

// Superellipsoid.
#define ECMD_SUPERELL_SET_A 35113
#define ECMD_SUPERELL_SET_B 35114
#define ECMD_SUPERELL_SET_C 35115
#define ECMD_SUPERELL_SET_ABC 35116

// Particle.
#define ECMD_PART_SET_H 16088
#define ECMD_PART_SET_VRAD 16089
#define ECMD_PART_SET_HRAD 16090

// Torus and elliptical torus.
#define ECMD_TOR_SET_RADIUS_1 1021
#define ECMD_TOR_SET_RADIUS_2 1022
#define ECMD_ETO_ROTATE_C 21016
#define ECMD_ETO_SET_R 21057
#define ECMD_ETO_SET_D 21058
#define ECMD_ETO_SET_C 21059

// Right parabolic and hyperbolic cylinders, elliptical paraboloid and hyperboloid, hyperboloid
// of one sheet.
#define ECMD_RPC_SET_B 17043
#define ECMD_RPC_SET_H 17044
#define ECMD_RPC_SET_R 17045
#define ECMD_RHC_SET_B 18046
#define ECMD_RHC_SET_H 18047
#define ECMD_RHC_SET_R 18048
#define ECMD_RHC_SET_C 18049
#define ECMD_EPA_SET_H 19050
#define ECMD_EPA_SET_A 19051
#define ECMD_EPA_SET_B 19052
#define ECMD_EHY_SET_H 20053
#define ECMD_EHY_SET_A 20054
#define ECMD_EHY_SET_B 20055
#define ECMD_EHY_SET_C 20056
#define ECMD_HYP_ROTATE_H 38091
#define ECMD_HYP_ROTATE_H_ALT 38092  // no edit of its own; a rotation mode for the mouse
#define ECMD_HYP_SET_H 38127
#define ECMD_HYP_SET_A 38128
#define ECMD_HYP_SET_B 38129
#define ECMD_HYP_SET_C 38130

// Half-space, heart and voxel volume.
#define ECMD_HALF_SET_D 6001
#define ECMD_HRT_SET_CENTER 43001
#define ECMD_HRT_SET_X_DIR 43002
#define ECMD_HRT_SET_Y_DIR 43003
#define ECMD_HRT_SET_Z_DIR 43004
#define ECMD_HRT_SET_CUSP_DISTANCE 43005
#define ECMD_VOL_VOXEL_SIZE 13048
#define ECMD_VOL_FILE_SIZE 13049
#define ECMD_VOL_THRESHOLD_LOW 13050
#define ECMD_VOL_THRESHOLD_HIGH 13051
#define ECMD_VOL_FILE_NAME 13052

// Callback key of the voxel-volume editor that asks the host for a new data file name.
#define RT_EDIT_KEY_VOL_FILE_NAME 80
