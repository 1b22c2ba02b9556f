#pragma once
// The combination editor: its edit command codes and its per-context state, whose members the
// caller fills before the commands that read them.

#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

#define ECMD_COMB_ADD_MEMBER 12001
#define ECMD_COMB_DEL_MEMBER 12002
#define ECMD_COMB_SET_OP 12003
#define ECMD_COMB_SET_MATRIX 12004
#define ECMD_COMB_SET_REGION 12005
#define ECMD_COMB_SET_COLOR 12006
#define ECMD_COMB_SET_SHADER 12007
#define ECMD_COMB_SET_MATERIAL 12008
#define ECMD_COMB_SET_REGION_ID 12009
#define ECMD_COMB_SET_AIRCODE 12010
#define ECMD_COMB_SET_DUVOMATER 12011
#define ECMD_COMB_SET_LOS 12012

struct rt_comb_edit {
    struct zu_vls es_name;      // name of the member to add
    int es_mat_valid;           // nonzero: es_mat is given to a new member
    mat_t es_mat;               // matrix of a new member
    struct zu_vls es_shader;    // shader text of "Set Shader"
    struct zu_vls es_material;  // material text of "Set Material"
};

struct rt_edit;

// Writes the context's combination back to the database it was read from (its src_dbip, under
// its src_objname); the write releases the context's internal. 0, or 1 with a message in msgs.
RT_EXPORT int comb_write_back(struct rt_edit *s);

ZU_EXTERN_C_END
