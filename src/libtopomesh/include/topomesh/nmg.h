#pragma once
// Non-manifold geometry records: models, regions, shells, faces, loops, edges and vertices, their
// uses, geometry and bounding boxes; the orientation codes, the debug flag word and record checks.
// The headers compile as C; every record is a plain struct read directly by callers, with a fixed
// field order, widths and signedness (`index` and `maxindex` signed 64-bit) and, in every ring
// element, the ring link `l` first so that a link and its record share one address.

#include <stddef.h>
#include <stdint.h>
#include <topomesh/export.h>
#include <zn/defines.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/malloc.h>

ZU_EXTERN_C_BEGIN

struct zv_vlblock;

/* ---- Orientation codes of uses ---- */
#define OT_NONE 0      /* not yet known (new edgeuses) */
#define OT_SAME 1      /* same direction as the face's plane */
#define OT_OPPOSITE 2  /* against the face's plane */
#define OT_UNSPEC 3    /* unspecified (new faceuses until a plane is given) */
#define OT_BOOLPLACE 4 /* placeholder used by the Boolean evaluator */

/* ---- Bits of nmg_debug ---- */
#define NMG_DEBUG_PL_ANIM 0x00000001u   /* animated display of evaluation steps */
#define NMG_DEBUG_PL_SLOW 0x00000002u   /* delays in that animation */
#define NMG_DEBUG_GRAPHCL 0x00000004u   /* graphic display of classification */
#define NMG_DEBUG_PL_LOOP 0x00000008u   /* loop classification plots (with GRAPHCL) */
#define NMG_DEBUG_PLOTEM 0x00000010u    /* plot files written by debugged routines */
#define NMG_DEBUG_POLYSECT 0x00000020u  /* face intersection logs */
#define NMG_DEBUG_VERIFY 0x00000040u    /* frequent validation of shells */
#define NMG_DEBUG_BOOL 0x00000080u      /* Boolean driver logs */
#define NMG_DEBUG_CLASSIFY 0x00000100u  /* classifier logs */
#define NMG_DEBUG_BOOLEVAL 0x00000200u  /* Boolean evaluation (what is retained) */
#define NMG_DEBUG_BASIC 0x00000400u     /* making, killing, geometry and modification logs */
#define NMG_DEBUG_MESH 0x00000800u      /* meshing: edge search */
#define NMG_DEBUG_MESH_EU 0x00001000u   /* meshing: edges meshed */
#define NMG_DEBUG_POLYTO 0x00002000u    /* polygon to NMG conversion */
#define NMG_DEBUG_LABEL_PTS 0x00004000u /* point labels in plot files */
#define NMG_DEBUG_UNUSED1 0x00008000u   /* tested by nothing */
#define NMG_DEBUG_NMGRT 0x00010000u     /* NMG ray tracing */
#define NMG_DEBUG_FINDEU 0x00020000u    /* edgeuse search */
#define NMG_DEBUG_CMFACE 0x00040000u    /* face construction */
#define NMG_DEBUG_CUTLOOP 0x00080000u   /* loop cutting */
#define NMG_DEBUG_VU_SORT 0x00100000u   /* face cutter: sorting of coincident vertexuses */
#define NMG_DEBUG_FCUT 0x00200000u      /* face cutter */
#define NMG_DEBUG_RT_SEGS 0x00400000u   /* NMG ray segments */
#define NMG_DEBUG_RT_ISECT 0x00800000u  /* NMG ray intersection */
#define NMG_DEBUG_TRI 0x01000000u       /* triangulation */
#define NMG_DEBUG_PT_FU 0x02000000u     /* point versus faceuse classification */
#define NMG_DEBUG_MANIF 0x04000000u     /* manifold painting */
#define NMG_DEBUG_UNUSED2 0x08000000u   /* tested by nothing */
#define NMG_DEBUG_UNUSED3 0x10000000u   /* tested by nothing */
#define NMG_DEBUG_UNUSED4 0x20000000u   /* tested by nothing */
#define NMG_DEBUG_UNUSED5 0x40000000u   /* tested by nothing */
#define NMG_DEBUG_UNUSED6 0x80000000u   /* tested by nothing */

/* ---- Record kinds, in the order used wherever kinds are counted ---- */
#define NMG_KIND_MODEL 0
#define NMG_KIND_NMGREGION 1
#define NMG_KIND_REGION_A 2
#define NMG_KIND_SHELL 3
#define NMG_KIND_SHELL_A 4
#define NMG_KIND_FACEUSE 5
#define NMG_KIND_FACE 6
#define NMG_KIND_FACE_G_PLANE 7
#define NMG_KIND_FACE_G_SNURB 8
#define NMG_KIND_LOOPUSE 9
#define NMG_KIND_LOOP 10
#define NMG_KIND_LOOP_A 11
#define NMG_KIND_EDGEUSE 12
#define NMG_KIND_EDGE 13
#define NMG_KIND_EDGE_G_LSEG 14
#define NMG_KIND_EDGE_G_CNURB 15
#define NMG_KIND_VERTEXUSE 16
#define NMG_KIND_VERTEXUSE_A_PLANE 17
#define NMG_KIND_VERTEXUSE_A_CNURB 18
#define NMG_KIND_VERTEX 19
#define NMG_KIND_VERTEX_G 20
#define NMG_N_KINDS 21

struct model;
struct nmgregion;
struct region_a;
struct shell;
struct shell_a;
struct faceuse;
struct face;
struct face_g_plane;
struct face_g_snurb;
struct loopuse;
struct loop;
struct loop_a;
struct edgeuse;
struct edge;
struct edge_g_lseg;
struct edge_g_cnurb;
struct vertexuse;
struct vertexuse_a_plane;
struct vertexuse_a_cnurb;
struct vertex;
struct vertex_g;

/** A knot vector, embedded by value in NURBS surface and curve geometry. */
struct knot_vector {
    uint32_t magic; /* NMG_KNOT_VECTOR_MAGIC */
    int k_size;     /* number of knots */
    fastf_t *knots; /* k_size knots, owned by the enclosing geometry */
};

/** Top of a tree of NMG records. */
struct model {
    uint32_t magic;      /* NMG_MODEL_MAGIC */
    struct zu_list r_hd; /* its regions */
    char *manifolds;     /* one byte per index, or NULL */
    int64_t index;       /* 0 when made */
    int64_t maxindex;    /* next index to hand out */
};

/** A region of a model. */
struct nmgregion {
    struct zu_list l;      /* on the model's r_hd */
    struct model *m_p;     /* owning model */
    struct region_a *ra_p; /* bounding box, or NULL */
    struct zu_list s_hd;   /* its shells */
    int64_t index;
};

/** Bounding box of a region. */
struct region_a {
    uint32_t magic; /* NMG_REGION_A_MAGIC */
    point_t min_pt;
    point_t max_pt;
    int64_t index;
};

/** A shell of a region. */
struct shell {
    struct zu_list l;       /* on the region's s_hd */
    struct nmgregion *r_p;  /* owning region */
    struct shell_a *sa_p;   /* bounding box, or NULL */
    struct zu_list fu_hd;   /* faceuses */
    struct zu_list lu_hd;   /* wire loopuses */
    struct zu_list eu_hd;   /* wire edgeuses */
    struct vertexuse *vu_p; /* lone vertexuse, or NULL */
    int64_t index;
};

/** Bounding box of a shell. */
struct shell_a {
    uint32_t magic; /* NMG_SHELL_A_MAGIC */
    point_t min_pt;
    point_t max_pt;
    int64_t index;
};

/** One side of a face. */
struct faceuse {
    struct zu_list l;         /* on the shell's fu_hd */
    struct shell *s_p;        /* owning shell */
    struct faceuse *fumate_p; /* the other side */
    int orientation;          /* OT_* */
    int spare;                /* copied by cloning, otherwise unused */
    struct face *f_p;         /* the face */
    struct zu_list lu_hd;     /* loopuses of this side */
    int64_t index;
};

/** A face, owned by its faceuse pair. */
struct face {
    struct zu_list l;     /* on the geometry's f_hd, or a ring of itself alone */
    struct faceuse *fu_p; /* the faceuse it was made through */
    union {
        uint32_t *magic_p;
        struct face_g_plane *plane_p;
        struct face_g_snurb *snurb_p;
    } g;            /* geometry, or NULL */
    int flip;       /* nonzero: the face's plane is the negated geometry plane */
    point_t min_pt; /* bounding box */
    point_t max_pt;
    int64_t index;
};

/** Planar face geometry, shared by the faces on f_hd. */
struct face_g_plane {
    uint32_t magic;      /* NMG_FACE_G_PLANE_MAGIC */
    struct zu_list f_hd; /* faces using this plane */
    plane_t N;           /* unit normal and distance from the origin */
    int64_t index;
};

/** NURBS surface face geometry, shared by the faces on f_hd. */
struct face_g_snurb {
    struct zu_list l;     /* the NURBS support's own list of surfaces */
    struct zu_list f_hd;  /* faces using this surface */
    int order[2];         /* order in u and v */
    struct knot_vector u; /* u knots */
    struct knot_vector v; /* v knots */
    int s_size[2];        /* control mesh rows, columns */
    int pt_type;          /* point-type word of the control points */
    fastf_t *ctl_points;  /* rows x columns x coordinates */
    int dir;              /* direction of the latest split */
    point_t min_pt;       /* bounding box */
    point_t max_pt;
    int64_t index;
};

/** One use of a loop, in a faceuse or (wire loop) in a shell. */
struct loopuse {
    struct zu_list l; /* on the parent's lu_hd */
    union {
        struct faceuse *fu_p;
        struct shell *s_p;
        uint32_t *magic_p;
    } up;                     /* parent */
    struct loopuse *lumate_p; /* the mate loopuse */
    int orientation;          /* OT_* */
    struct loop *l_p;         /* the loop */
    struct zu_list down_hd;   /* edgeuses, or forw = the lone vertexuse and back = NULL */
    int64_t index;
};

/** A loop, owned by its loopuse pair. */
struct loop {
    uint32_t magic;       /* NMG_LOOP_MAGIC */
    struct loopuse *lu_p; /* the loopuse it was made through */
    struct loop_a *lg_p;  /* bounding box, or NULL */
    int64_t index;
};

/** Bounding box of a loop. */
struct loop_a {
    uint32_t magic; /* NMG_LOOP_A_MAGIC */
    point_t min_pt;
    point_t max_pt;
    int64_t index;
};

/** One use of an edge, in a loopuse or (wire edge) in a shell. */
struct edgeuse {
    struct zu_list l;  /* on the parent's down_hd or eu_hd */
    struct zu_list l2; /* on the edge geometry's eu_hd2, or a ring of itself alone */
    union {
        struct loopuse *lu_p;
        struct shell *s_p;
        uint32_t *magic_p;
    } up;                     /* parent */
    struct edgeuse *eumate_p; /* same edge, opposite direction */
    struct edgeuse *radial_p; /* radially adjacent use */
    struct edge *e_p;         /* the edge */
    int orientation;          /* OT_* */
    struct vertexuse *vu_p;   /* vertexuse at the start */
    union {
        uint32_t *magic_p;
        struct edge_g_lseg *lseg_p;
        struct edge_g_cnurb *cnurb_p;
    } g; /* geometry, or NULL */
    int64_t index;
};

/** An edge, shared by the edgeuses around it. */
struct edge {
    uint32_t magic;       /* NMG_EDGE_MAGIC */
    struct edgeuse *eu_p; /* one of its uses */
    int is_real;          /* 1 once marked real */
    int64_t index;
};

/** Line edge geometry, shared by the edgeuses whose l2 is on eu_hd2. */
struct edge_g_lseg {
    struct zu_list l;      /* unused links */
    struct zu_list eu_hd2; /* l2 links of the users */
    point_t e_pt;          /* a point on the line */
    vect_t e_dir;          /* direction, not normalised */
    int64_t index;
};

/** NURBS curve edge geometry in a NURBS face's parameter space. */
struct edge_g_cnurb {
    struct zu_list l;      /* the NURBS support's own list of curves */
    struct zu_list eu_hd2; /* l2 links of the users */
    int order;             /* 0: piecewise linear, no knots or control points */
    struct knot_vector k;  /* knots */
    int c_size;            /* number of control points */
    int pt_type;           /* point-type word */
    fastf_t *ctl_points;   /* c_size x coordinates */
    int64_t index;
};

/** One use of a vertex. */
struct vertexuse {
    struct zu_list l; /* on the vertex's vu_hd */
    union {
        struct shell *s_p;
        struct loopuse *lu_p;
        struct edgeuse *eu_p;
        uint32_t *magic_p;
    } up;               /* parent */
    struct vertex *v_p; /* the vertex */
    union {
        uint32_t *magic_p;
        struct vertexuse_a_plane *plane_p;
        struct vertexuse_a_cnurb *cnurb_p;
    } a; /* attribute owned by the use, or NULL */
    int64_t index;
};

/** Normal at a vertexuse. */
struct vertexuse_a_plane {
    uint32_t magic; /* NMG_VERTEXUSE_A_PLANE_MAGIC */
    vect_t N;
    int64_t index;
};

/** Parameter position of a vertexuse on a NURBS curve or surface. */
struct vertexuse_a_cnurb {
    uint32_t magic; /* NMG_VERTEXUSE_A_CNURB_MAGIC */
    fastf_t param[3];
    int64_t index;
};

/** A vertex, shared by its vertexuses. */
struct vertex {
    uint32_t magic;        /* NMG_VERTEX_MAGIC */
    struct zu_list vu_hd;  /* its vertexuses */
    struct vertex_g *vg_p; /* its point, or NULL */
    int64_t index;
};

/** The point of a vertex. */
struct vertex_g {
    uint32_t magic; /* NMG_VERTEX_G_MAGIC */
    point_t coord;
    int64_t index;
};

/* ---- Record checks: a NULL, misaligned or wrong-kind pointer ends the process ---- */
#define NMG_CK_MODEL(_p) ZU_CK_MAGIC(_p, NMG_MODEL_MAGIC, "model")
#define NMG_CK_REGION(_p) ZU_CK_MAGIC(_p, NMG_REGION_MAGIC, "region")
#define NMG_CK_REGION_A(_p) ZU_CK_MAGIC(_p, NMG_REGION_A_MAGIC, "region_a")
#define NMG_CK_SHELL(_p) ZU_CK_MAGIC(_p, NMG_SHELL_MAGIC, "shell")
#define NMG_CK_SHELL_A(_p) ZU_CK_MAGIC(_p, NMG_SHELL_A_MAGIC, "shell_a")
#define NMG_CK_FACEUSE(_p) ZU_CK_MAGIC(_p, NMG_FACEUSE_MAGIC, "faceuse")
#define NMG_CK_FACE(_p) ZU_CK_MAGIC(_p, NMG_FACE_MAGIC, "face")
#define NMG_CK_FACE_G_PLANE(_p) ZU_CK_MAGIC(_p, NMG_FACE_G_PLANE_MAGIC, "face_g_plane")
#define NMG_CK_FACE_G_SNURB(_p) ZU_CK_MAGIC(_p, NMG_FACE_G_SNURB_MAGIC, "face_g_snurb")
#define NMG_CK_LOOPUSE(_p) ZU_CK_MAGIC(_p, NMG_LOOPUSE_MAGIC, "loopuse")
#define NMG_CK_LOOP(_p) ZU_CK_MAGIC(_p, NMG_LOOP_MAGIC, "loop")
#define NMG_CK_LOOP_A(_p) ZU_CK_MAGIC(_p, NMG_LOOP_A_MAGIC, "loop_a")
#define NMG_CK_EDGEUSE(_p) ZU_CK_MAGIC(_p, NMG_EDGEUSE_MAGIC, "edgeuse")
#define NMG_CK_EDGE(_p) ZU_CK_MAGIC(_p, NMG_EDGE_MAGIC, "edge")
#define NMG_CK_EDGE_G_LSEG(_p) ZU_CK_MAGIC(_p, NMG_EDGE_G_LSEG_MAGIC, "edge_g_lseg")
#define NMG_CK_EDGE_G_CNURB(_p) ZU_CK_MAGIC(_p, NMG_EDGE_G_CNURB_MAGIC, "edge_g_cnurb")
#define NMG_CK_VERTEXUSE(_p) ZU_CK_MAGIC(_p, NMG_VERTEXUSE_MAGIC, "vertexuse")
#define NMG_CK_VERTEXUSE_A_PLANE(_p) \
    ZU_CK_MAGIC(_p, NMG_VERTEXUSE_A_PLANE_MAGIC, "vertexuse_a_plane")
#define NMG_CK_VERTEXUSE_A_CNURB(_p) \
    ZU_CK_MAGIC(_p, NMG_VERTEXUSE_A_CNURB_MAGIC, "vertexuse_a_cnurb")
#define NMG_CK_VERTEX(_p) ZU_CK_MAGIC(_p, NMG_VERTEX_MAGIC, "vertex")
#define NMG_CK_VERTEX_G(_p) ZU_CK_MAGIC(_p, NMG_VERTEX_G_MAGIC, "vertex_g")
#define NMG_CK_EDGEUSE2(_p) ZU_CK_MAGIC(_p, NMG_EDGEUSE2_MAGIC, "edgeuse2 [l2]")
#define NMG_CK_TOL(_p) ZU_CK_MAGIC(_p, ZN_TOL_MAGIC, "zn_tol")

/* Either of two kinds: edge geometry, face geometry, vertexuse attribute. */
#define NMG_CK_EITHER_(_p, _m1, _m2, _str)                                         \
    do {                                                                           \
        const void *nmg_ck_ptr_ = (const void *)(_p);                              \
        if (!nmg_ck_ptr_ || ((uintptr_t)nmg_ck_ptr_ & 7) != 0 ||                   \
            (*(const uint32_t *)nmg_ck_ptr_ != (uint32_t)(_m1) &&                  \
             *(const uint32_t *)nmg_ck_ptr_ != (uint32_t)(_m2))) {                 \
            zu_badmagic(nmg_ck_ptr_, (uint32_t)(_m1), (_str), __FILE__, __LINE__); \
        }                                                                          \
    } while (0)
#define NMG_CK_EDGE_G_EITHER(_p) \
    NMG_CK_EITHER_(_p, NMG_EDGE_G_LSEG_MAGIC, NMG_EDGE_G_CNURB_MAGIC, "edge_g_lseg|edge_g_cnurb")
#define NMG_CK_FACE_G_EITHER(_p) \
    NMG_CK_EITHER_(_p, NMG_FACE_G_PLANE_MAGIC, NMG_FACE_G_SNURB_MAGIC, "face_g_plane|face_g_snurb")
#define NMG_CK_VERTEXUSE_A_EITHER(_p)                                            \
    NMG_CK_EITHER_(_p, NMG_VERTEXUSE_A_PLANE_MAGIC, NMG_VERTEXUSE_A_CNURB_MAGIC, \
                   "vertexuse_a_plane|vertexuse_a_cnurb")

/* ---- Ring helpers ---- */
/** The edgeuse that holds the l2 link `_l2p` (a struct zu_list *). */
#define NMG_EU_FROM_L2(_l2p) ((struct edgeuse *)((char *)(_l2p)-offsetof(struct edgeuse, l2)))
/** The magic word of the first child of a loopuse: edgeuse, vertexuse or the list-head magic. */
#define NMG_LU_CHILD_MAGIC(_lu) ((_lu)->down_hd.forw->magic)

/* ---- Allocation and index numbering ---- */
/** Allocates one zero-filled record of type `_type` into `_p`. */
#define NMG_GETSTRUCT(_p, _type) \
    ((_p) = (struct _type *)zu_calloc(1, sizeof(struct _type), "NMG_GETSTRUCT"))
/** Releases a record made by NMG_GETSTRUCT. */
#define NMG_FREESTRUCT(_p, _type) zu_free((void *)(_p), "NMG_FREESTRUCT")
/** Gives record `_p` the next index of model `_m`. */
#define NMG_INCR_INDEX(_p, _m) ((_p)->index = (_m)->maxindex++)

/* ---- Library globals ---- */
/** Debug flag word of the NMG library: set by callers, tested by the library. */
NMG_EXPORT extern uint32_t nmg_debug;
/** Scale of the offset of plotted edgeuses from their edge. */
NMG_EXPORT extern double nmg_eue_dist;
/** Interactive display hook for debug drawings (vlblock, delay, flag), or NULL. */
NMG_EXPORT extern void (*nmg_vlblock_anim_upcall)(struct zv_vlblock *vbp, int delay, int flag);
/** Called over and over while the classification display waits for an interrupt, or NULL. */
NMG_EXPORT extern void (*nmg_kedra_debug_display_hack)(void);

ZU_EXTERN_C_END
