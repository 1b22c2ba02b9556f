#pragma once
// Rays fired into NMG models and shells: the record of one ray in flight, what the ray did to
// each face, edge and vertex, the ordered hit list, the thread's spare records and the
// classification of a point by the hits of a ray from it.

#include <stdint.h>
#include <topomesh/export.h>
#include <topomesh/nmg.h>
#include <topomesh/ray.h>
#include <zn/defines.h>
#include <zu/list.h>

/* The spare list is per thread: C and C++ spell the storage class differently. */
#if defined(__cplusplus)
#define NMG_THREAD_LOCAL thread_local
#else
#define NMG_THREAD_LOCAL _Thread_local
#endif

ZU_EXTERN_C_BEGIN

struct seg;

/* ---- Transition codes: state before the element (high four bits) and after it (low four) ---- */
#define NMG_RAY_STATE_INSIDE 1
#define NMG_RAY_STATE_ON 2
#define NMG_RAY_STATE_OUTSIDE 4
#define NMG_RAY_STATE_ANY 8

#define IN_IN 0x11
#define IN_ON 0x12
#define IN_OUT 0x14
#define ON_IN 0x21
#define ON_ON 0x22
#define ON_OUT 0x24
#define OUT_IN 0x41
#define OUT_ON 0x42
#define OUT_OUT 0x44
#define ANY_ANY 0x88

/* ---- Marks of the two vertices of an edge lying along the ray ---- */
#define SEG_START 0x00696e00u
#define SEG_STOP 0x6f757400u

/* ---- Record states (the magic word of a record's link) ---- */
#define NMG_RAY_DATA_MAGIC ZG_RAY_DATA_MAGIC
/* A magic of 0 or 1 on a checked record is reported as this value. */
#define NMG_MISS_LIST 0

/** What a ray did to one face, edge or vertex. */
struct nmg_hitmiss {
    struct zu_list l;            /* magic: HITMISS_HIT, HITMISS_SUB or HITMISS_MISS */
    struct hit hit;              /* distance, point, normal; hit_private the element or use */
    double in_plane_dist;        /* -1.0 for a missed vertex */
    int in_out;                  /* transition code */
    void *in_use;                /* the use through which the ray enters */
    vect_t in_normal;            /* normal on the entry side */
    void *out_use;               /* the use through which the ray leaves */
    vect_t out_normal;           /* normal on the exit side */
    uint32_t seg_mark;           /* SEG_START / SEG_STOP for the ends of an edge along the ray */
    struct nmg_hitmiss *partner; /* the other end of such an edge */
};

/** One ray in flight through an NMG model. */
struct ray_data {
    uint32_t magic;                  /* NMG_RAY_DATA_MAGIC */
    struct model *model;             /* the model the ray is fired into */
    char *manifolds;                 /* the model's manifold table, one byte per structure index */
    vect_t invdir;                   /* reciprocals of the direction components (box clipping) */
    struct xray *ray;                /* start, direction, and the latest box's entry and exit */
    struct application *application; /* the ray-tracing query, or NULL; not read here */
    struct seg *segments;            /* the caller's segment list head, or NULL; not read here */
    struct soltab *soltab;           /* the caller's prepared solid, or NULL; not read here */
    const struct zn_tol *tol;        /* distance and angle tolerances */
    struct nmg_hitmiss **hitmiss;    /* maxindex slots: each element's newest record, or NULL */
    struct zu_list hit_list;         /* hits, by ascending distance */
    struct zu_list miss_list;        /* misses and sub-hits */
    point_t plane_pt;                /* where the ray meets the plane of the face being examined */
    double plane_dist;               /* distance along the ray to plane_pt */
    int subhit;                      /* 1 when the face's examination touched an edge or vertex */
    int classifying;                 /* 1 for point classification, 0 for ray tracing */
};

/** Spare hit records of the calling thread. The head starts zero-filled (uninitialised); the
 *  ray code initialises it when needed. Records left on it are freed when the thread ends. */
NMG_EXPORT extern NMG_THREAD_LOCAL struct zu_list re_nmgfree;

/** Checks one record: a state magic and a non-null hit_private, else logs "file:line: " and the
 *  fault and stops the process. */
NMG_EXPORT void nmg_ck_hitmiss(const struct nmg_hitmiss *hm, const char *file, int line);
#define NMG_CK_HITMISS(_p) nmg_ck_hitmiss((_p), __FILE__, __LINE__)

/** Checks every record of the list behind head hd. */
NMG_EXPORT void nmg_ck_hitmiss_list(const struct zu_list *hd, const char *file, int line);

/** Frees every spare record of the calling thread (each one checked first). */
NMG_EXPORT void nmg_rt_free_spares(void);

/** Fires rd's ray at every shell of its model: hits go to hit_list, misses and sub-hits to
 *  miss_list. The caller fills model, manifolds, invdir, ray, tol, a zero-filled hitmiss table
 *  and two empty lists, and afterwards moves both lists onto re_nmgfree. */
NMG_EXPORT void nmg_isect_ray_model(struct ray_data *rd, struct zu_list *vlfree);

/** After nmg_isect_ray_model stopped part way (a recovery point took over), frees the records
 *  that only rd's hitmiss table still holds and clears the table; the two lists are then moved
 *  onto re_nmgfree as usual. */
NMG_EXPORT void nmg_rt_abandon_ray(struct ray_data *rd);

/** Fires rd's ray at one shell, recording every face, edge and vertex it meets. */
NMG_EXPORT void nmg_isect_ray_shell(struct ray_data *rd, const struct shell *s,
                                    struct zu_list *vlfree);

/** Classifies the ray's start point against shell s by the hits along the ray:
 *  NMG_CLASS_AinB, NMG_CLASS_AonBanti, NMG_CLASS_AoutB or NMG_CLASS_Unknown. */
NMG_EXPORT int nmg_class_ray_vs_shell(struct xray *rp, const struct shell *s, const int in_out_only,
                                      struct zu_list *vlfree, const struct zn_tol *tol);

/** Inserts record a into rd's hit list after every hit not farther along the ray. */
NMG_EXPORT void hit_ins(struct ray_data *rd, struct nmg_hitmiss *a);

/** Checks and prints one record. */
NMG_EXPORT void nmg_rt_print_hitmiss(const struct nmg_hitmiss *a_hit);

/** Logs a hit list, one record after another. */
NMG_EXPORT void nmg_rt_print_hitlist(const struct zu_list *hd);

ZU_EXTERN_C_END
