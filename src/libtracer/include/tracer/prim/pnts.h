#pragma once
// The point cloud: its record and the point records of its eight kinds.

#include <stdint.h>
#include <zn/defines.h>
#include <zu/color.h>
#include <zu/export.h>
#include <zu/list.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

// Point kinds: bit 0 colour, bit 1 scale, bit 2 normal.
typedef enum {
    RT_PNT_TYPE_PNT = 0,
    RT_PNT_TYPE_COL = 1,
    RT_PNT_TYPE_SCA = 2,
    RT_PNT_TYPE_COL_SCA = 3,
    RT_PNT_TYPE_NRM = 4,
    RT_PNT_TYPE_COL_NRM = 5,
    RT_PNT_TYPE_SCA_NRM = 6,
    RT_PNT_TYPE_COL_SCA_NRM = 7,
    RT_PNT_UNKNOWN = 8,
} rt_pnt_type;

// Point records: list link, position v, then colour c, scale s and normal n as the kind has them.
struct pnt {
    struct zu_list l;
    point_t v;
};
struct pnt_color {
    struct zu_list l;
    point_t v;
    struct zu_color c;
};
struct pnt_scale {
    struct zu_list l;
    point_t v;
    fastf_t s;
};
struct pnt_color_scale {
    struct zu_list l;
    point_t v;
    struct zu_color c;
    fastf_t s;
};
struct pnt_normal {
    struct zu_list l;
    point_t v;
    vect_t n;
};
struct pnt_color_normal {
    struct zu_list l;
    point_t v;
    struct zu_color c;
    vect_t n;
};
struct pnt_scale_normal {
    struct zu_list l;
    point_t v;
    fastf_t s;
    vect_t n;
};
struct pnt_color_scale_normal {
    struct zu_list l;
    point_t v;
    struct zu_color c;
    fastf_t s;
    vect_t n;
};

// A point cloud. `point` is the head node of the list of the kind's records (a node that carries
// no point); the list is empty when count is 0.
struct rt_pnts_internal {
    uint32_t magic;    // RT_PNTS_INTERNAL_MAGIC
    fastf_t scale;     // default sphere radius for kinds without their own scale, millimetres
    rt_pnt_type type;  // point kind
    uint64_t count;    // number of points
    void *point;       // head node of the point list, or null
};

// Ends through zu_badmagic unless the pointer is an rt_pnts_internal.
#define RT_PNTS_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_PNTS_INTERNAL_MAGIC, "rt_pnts_internal")

ZU_EXTERN_C_END
