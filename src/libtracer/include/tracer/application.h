#pragma once
// One ray query (application) and the records that carry its results: segments and partitions.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <topomesh/curvature.h>
#include <tracer/ray.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/ptbl.h>

ZU_EXTERN_C_BEGIN

struct rt_i;
struct resource;
struct region;
struct soltab;
struct partition;
struct seg;
struct pixel_ext;

/// One ray query: the ray, the callbacks that receive its result, and the caller's options.
struct application {
    uint32_t a_magic;  ///< RT_APPLICATION_MAGIC; 0 is accepted by the shooter and replaced
    struct xray a_ray; ///< the ray to shoot
    int (*a_hit)(struct application *ap, struct partition *part_head, struct seg *seg_head);
    int (*a_miss)(struct application *ap);
    int a_onehit;          ///< 0: to the end; >0 count every region; <0 only non-air regions
    double a_ray_length;   ///< >0: stop after the first non-empty cell ending beyond it (mm)
    struct rt_i *a_rt_i;   ///< the prepared instance; mandatory
    int a_zero1;           ///< must be 0
    struct resource *a_resource;  ///< the calling thread's resource; null means rt_uniresource
    int (*a_overlap)(struct application *ap, struct partition *pp, struct region *reg1,
                     struct region *reg2, struct partition *part_head);
    void (*a_multioverlap)(struct application *ap, struct partition *pp,
                           struct zu_ptbl *regiontable, struct partition *part_head);
    void (*a_logoverlap)(struct application *ap, const struct partition *pp,
                         const struct zu_ptbl *regiontable, const struct partition *part_head);
    int a_level;              ///< recursion level of the ray
    int a_x;                  ///< grid or screen position of the ray
    int a_y;
    const char *a_purpose;    ///< why the ray is shot, for messages; "?" when null
    double a_rbeam;           ///< initial beam radius, mm
    double a_diverge;         ///< growth of the beam radius per mm of travel
    int a_return;             ///< written by the shooter: what a_hit or a_miss returned
    int a_no_booleans;        ///< non-zero: every segment is a partition of its own
    void *a_spare_ptr;        ///< the caller's; never touched by the core
    int a_bot_reverse_normal_disabled;  ///< non-zero: unoriented mesh normals never reversed
    struct pixel_ext *a_pixelext;       ///< null, or the footprint of the ray's pixel
    struct seg *a_finished_segs_hdp;    ///< written by the shooter: the ray's segment list head
    struct partition *a_final_part_hdp; ///< written by the shooter: the final partition list head
    vect_t a_inv_dir;         ///< written by the shooter: 1/r_dir per axis, +infinity where zeroed
    int a_user;               ///< for the caller
    void *a_uptr;             ///< for the caller
    void *a_spectrum;         ///< for the caller
    double a_color[3];        ///< for the caller
    double a_dist;            ///< for the caller
    vect_t a_uvec;            ///< for the caller
    vect_t a_vvec;            ///< for the caller
    double a_refrac_index;    ///< index of refraction of the medium the ray travels in
    double a_cumlen;          ///< for the caller
    int a_flag;               ///< for the caller
    int a_zero2;              ///< must be 0
};

/// The interval in which a ray is inside one solid.
struct seg {
    struct zu_list l;       ///< magic RT_SEG_MAGIC
    struct hit seg_in;      ///< entry
    struct hit seg_out;     ///< exit; seg_in.hit_dist <= seg_out.hit_dist when sound
    struct soltab *seg_stp; ///< the solid
};

/// Texture coordinates of a hit: u and v in [0, 1] and the footprint half-widths of one ray.
struct uv_coords {
    fastf_t uv_u;
    fastf_t uv_v;
    fastf_t uv_du;
    fastf_t uv_dv;
};


/// Refills the segment free list of a resource with one block of segments.
RT_EXPORT void rt_alloc_seg_block(struct resource *resp);

/// Takes a segment from the resource's free list into `p`, refilling the list when empty.
#define RT_GET_SEG(p, res)                                                            \
    do {                                                                              \
        if ((res)->re_seg.forw == NULL || ZU_LIST_IS_EMPTY(&(res)->re_seg))           \
            rt_alloc_seg_block(res);                                                  \
        (p) = (struct seg *)(res)->re_seg.forw;                                       \
        zu_list_dequeue(&(p)->l);                                                     \
        (res)->re_segget++;                                                           \
    } while (0)

/// Returns a segment to the end of the resource's free list.
#define RT_FREE_SEG(p, res)                                                           \
    do {                                                                              \
        ZU_CK_MAGIC(&(p)->l, RT_SEG_MAGIC, "struct seg");                             \
        zu_list_insert(&(res)->re_seg, &(p)->l);                                      \
        (res)->re_segfree++;                                                          \
    } while (0)

/// One interval of the woven ray, claimed by at most one region. A list head is a whole record
/// whose pt_magic is PT_HD_MAGIC; magic and links have the layout of a zu_list link.
struct partition {
    uint32_t pt_magic;            ///< PT_MAGIC for an element, PT_HD_MAGIC for a head
    struct partition *pt_forw;
    struct partition *pt_back;
    struct seg *pt_inseg;         ///< segment supplying the in hit
    struct hit *pt_inhit;         ///< that hit, inside pt_inseg
    struct seg *pt_outseg;        ///< segment supplying the out hit
    struct hit *pt_outhit;        ///< that hit, inside pt_outseg
    struct region *pt_regionp;    ///< the claiming region; null until evaluated
    char pt_inflip;               ///< non-zero: reverse the in hit's normal before use
    char pt_outflip;              ///< non-zero: reverse the out hit's normal before use
    struct region **pt_overlap_reg;  ///< null, or null-terminated overlapping regions (owned)
    struct zu_ptbl pt_seglist;    ///< segments spanning the interval
};

ZU_EXTERN_C_END

#ifdef __cplusplus
static_assert(offsetof(struct partition, pt_magic) == offsetof(struct zu_list, magic) &&
                  offsetof(struct partition, pt_forw) == offsetof(struct zu_list, forw) &&
                  offsetof(struct partition, pt_back) == offsetof(struct zu_list, back),
              "partition links must match a zu_list link");
#endif
