#pragma once
// Editing of truncated general cones and right elliptical cylinders: their edit command codes and
// the classifier of a cone's standard form.

#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct rt_db_internal;
struct zn_tol;

// Edit commands of the cone (edflag values).
#define ECMD_TGC_MOVE_END_H_RT 2005
#define ECMD_TGC_MOVE_END_H 2006
#define ECMD_TGC_ROTATE_H 2007
#define ECMD_TGC_ROTATE_AXB 2008
#define ECMD_TGC_SET_H 2027
#define ECMD_TGC_SET_H_MOVE_V 2028
#define ECMD_TGC_SET_A 2029
#define ECMD_TGC_SET_B 2030
#define ECMD_TGC_SET_C 2031
#define ECMD_TGC_SET_D 2032
#define ECMD_TGC_SET_AB 2033
#define ECMD_TGC_SET_CD 2034
#define ECMD_TGC_SET_ABCD 2035
#define ECMD_TGC_MOVE_END_H_ADJ_CD 2081
#define ECMD_TGC_MOVE_END_H_MOVE_V_ADJ_AB 2082
#define ECMD_TGC_SET_H_ADJ_CD 2111
#define ECMD_TGC_SET_H_MOVE_V_ADJ_AB 2112

// Edit commands of the right elliptical cylinder.
#define ECMD_REC_SET_V 7001
#define ECMD_REC_SET_H 7002
#define ECMD_REC_SET_RADIUS_1 7003
#define ECMD_REC_SET_RADIUS_2 7004
#define ECMD_REC_SET_RADIUS 7005

// Standard forms of a cone, by the lengths of its axes.
#define RT_TGC_STD_RCC 12    // right circular cylinder
#define RT_TGC_STD_REC 13    // right elliptical cylinder
#define RT_TGC_STD_TRC 14    // truncated right circular cone
#define RT_TGC_STD_OTHER 15  // none of these

// The standard form of the cone in `ip` from |A|, |B|, |C|, |D| compared within tol->dist
// (directions are not examined).
RT_EXPORT int rt_tgc_std_type(const struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END
