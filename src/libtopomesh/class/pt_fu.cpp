// Point against a faceuse or a loopuse. The point is measured against every edgeuse of a loop;
// the per-edge results are kept sorted by distance and the nearest edge decides, with special
// care for points nearest to a loop corner and for crack edges, and the loop's winding number
// where the nearest edges disagree or the loop touches itself. Points on a boundary count as
// inside the face.
#include <math.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "core/fu_plane_private.h"
#include "plot/plot_util.h"

namespace {

constexpr uint32_t kFuPtInfoMagic = 0x00bc614e;
constexpr uint32_t kVeDistMagic = 0x00102938;
constexpr uint32_t kEdgeInfoMagic = 0x0000e100;

// ve_dist statuses: where on an edge the nearest point lies, and whether a lone vertex is touched.
constexpr int kOnEdge = 0;
constexpr int kAtV1 = 1;
constexpr int kAtV2 = 2;
constexpr int kNearV1 = 3;
constexpr int kNearV2 = 4;
constexpr int kNearInterior = 5;
constexpr int kVertexTouched = 27;
constexpr int kVertexMissed = 32768;

// Numbers of the next loop-class plot file; never reset.
std::atomic<int> pt_lu_plot_count{0};

// Storage for the distance and edge records of one classification: blocks taken from a
// per-thread cache and handed back, whole, when the classification ends, so that measuring a
// point against many edges costs no heap traffic per edge. Callers fill every field.
//
// Pools live on the stack and nest, so the blocks lent out on a thread form a stack too: a pool
// hands back everything lent since it was made. A classification abandoned by a jump to a
// recovery point never runs its destructor; the recovering caller hands its blocks back by the
// same depth (nmg_class_scratch_mark, nmg_class_scratch_release).
class NodePool {
  public:
    NodePool() : mark_(cache().lent) {}
    NodePool(const NodePool &) = delete;
    NodePool &operator=(const NodePool &) = delete;
    ~NodePool() { cache().release_to(mark_); }
    void *get(size_t size) {
        size = (size + 15) & ~(size_t)15;
        if (!head_ || head_->used + size > kBlockBytes) head_ = cache().take();
        void *p = head_->mem + head_->used;
        head_->used += size;
        return p;
    }

    // The number of blocks lent out on this thread, and handing back those lent beyond it.
    static size_t lent() { return cache().lent; }
    static void release_to(size_t mark) { cache().release_to(mark); }

  private:
    static constexpr size_t kBlockBytes = 8192;
    struct Block {
        Block *next;  // the next spare block, or the block lent before this one
        size_t used;
        alignas(16) unsigned char mem[kBlockBytes];
    };
    // Spare blocks of this thread, released when the thread ends, and the stack of lent ones.
    struct Cache {
        Block *spare = nullptr;
        Block *top = nullptr;  // the block lent last
        size_t lent = 0;
        ~Cache() {
            release_to(0);
            while (spare) {
                Block *b = spare;
                spare = b->next;
                zu_free(b, "ve_dist struct");
            }
        }
        Block *take() {
            Block *b = spare;
            if (b) {
                spare = b->next;
            } else {
                b = static_cast<Block *>(zu_malloc(sizeof(Block), "ve_dist struct"));
            }
            b->used = 0;
            b->next = top;
            top = b;
            lent++;
            return b;
        }
        void release_to(size_t mark) {
            while (lent > mark) {
                Block *b = top;
                top = b->next;
                lent--;
                b->next = spare;
                spare = b;
            }
        }
    };
    static Cache &cache() {
        static thread_local Cache c;
        return c;
    }
    const size_t mark_;
    Block *head_ = nullptr;
};

// State of one classification against a faceuse or a loopuse; lives on the caller's stack.
struct fu_pt_info {
    uint32_t magic;
    const struct zn_tol *tol;
    const struct faceuse *fu_p;
    struct zu_list ve_dh;  // every ve_dist computed during this classification
    plane_t norm;
    point_t pt;
    nmg_class_eu_callback eu_func;
    nmg_class_vu_callback vu_func;
    void *priv;
    int hits;        // callback mode: 0 none, 1 on first touch, 2 on every touch
    NodePool *pool;  // where the ve_dist and edge_info records live
    // Whether a loop that touches itself is settled by its winding number. Not when an edge of
    // the loop is left out: the point then lies on that edge, where the turns count nothing.
    bool turns_if_touching;
};

// The distance from the point to one edge (magic_p the edge) or vertex (magic_p the vertex).
struct ve_dist {
    struct zu_list l;
    const uint32_t *magic_p;
    double dist;
    const struct vertex *v1;
    const struct vertex *v2;
    int status;
};

// The point's class against one edgeuse; kept on a list sorted by distance.
struct edge_info {
    struct zu_list l;
    struct ve_dist *ved_p;
    const struct edgeuse *eu_p;
    int nmg_class;
};

#define NMG_CK_FPI(_p) ZU_CK_MAGIC(_p, kFuPtInfoMagic, "fu_pt_info")
#define NMG_CK_VED(_p) ZU_CK_MAGIC(_p, kVeDistMagic, "vertex/edge_dist")
#define NMG_CK_EI(_p) ZU_CK_MAGIC(_p, kEdgeInfoMagic, "edge_info")

const fastf_t *vertex_pt(const struct vertex *v) {
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

const fastf_t *eu_start(const struct edgeuse *eu) {
    return vertex_pt(eu->vu_p->v_p);
}
const fastf_t *eu_end(const struct edgeuse *eu) {
    return vertex_pt(eu->eumate_p->vu_p->v_p);
}

// The edgeuses after and before eu in its loop, cyclically (the list head skipped).
const struct edgeuse *loop_next(const struct edgeuse *eu) {
    const struct zu_list *n = eu->l.forw;
    ZU_ASSERT(n != NULL);
    if (n->magic == ZU_LIST_HEAD_MAGIC) n = n->forw;
    return reinterpret_cast<const struct edgeuse *>(n);
}
const struct edgeuse *loop_prev(const struct edgeuse *eu) {
    const struct zu_list *p = eu->l.back;
    ZU_ASSERT(p != NULL);
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->back;
    return reinterpret_cast<const struct edgeuse *>(p);
}

// True when pt lies outside the box [mn, mx] widened by d on some axis.
bool outside_box(const point_t pt, const point_t mn, const point_t mx, double d) {
    for (int i = 0; i < 3; i++) {
        if (pt[i] < mn[i] - d || pt[i] > mx[i] + d) return true;
    }
    return false;
}

// Unit 2D vector in place, with the library's thresholds for unit and vanishing lengths.
void unitize2(double &x, double &y) {
    const double sq = x * x + y * y;
    if (fabs(sq - 1.0) < VUNITIZE_TOL) return;
    const double len = sqrt(sq);
    if (len < VDIVIDE_TOL) {
        x = y = 0.0;
        return;
    }
    x /= len;
    y /= len;
}

// Quadrant of (x, y), a value above -SMALL_FASTF counting as non-negative.
int quadrant(double x, double y) {
    const bool xp = x > -SMALL_FASTF, yp = y > -SMALL_FASTF;
    if (xp) return yp ? 1 : 4;
    return yp ? 2 : 3;
}

// Empties a list of records; their storage goes back, whole, with the classification's pool.
void free_ve_dist_list(struct zu_list *hd) {
    ZU_LIST_INIT(hd);
}
void free_edge_list(struct zu_list *hd) {
    ZU_LIST_INIT(hd);
}

struct ve_dist *new_ve_dist(struct fu_pt_info *fpi, const uint32_t *magic_p,
                            const struct vertex *v1, const struct vertex *v2) {
    struct ve_dist *ved = static_cast<struct ve_dist *>(fpi->pool->get(sizeof(struct ve_dist)));
    ved->l.magic = kVeDistMagic;
    ved->magic_p = magic_p;
    ved->v1 = v1;
    ved->v2 = v2;
    ved->dist = 0.0;
    ved->status = 0;
    return ved;
}

// Plots the face, widened by one unit, with the three axis strokes of length 2 through pt.
void plot_axes(FILE *fp, const point_t pt) {
    for (int i = 0; i < 3; i++) {
        point_t a, b;
        VMOVE(a, pt);
        VMOVE(b, pt);
        a[i] -= 1.0;
        b[i] += 1.0;
        plot3_pdv_3line(fp, a, b);
    }
}

void plot3_face_space(FILE *fp, const struct face *f) {
    point_t mn, mx;
    for (int i = 0; i < 3; i++) {
        mn[i] = f->min_pt[i] - 1.0;
        mx[i] = f->max_pt[i] + 1.0;
    }
    plot3_pdv_3space(fp, mn, mx);
}

// Debug plot of a parity fault: the face in grey and the point.
void nmg_plot_parity_error(const struct faceuse *fu, const point_t pt, struct zu_list *vlfree) {
    const char *name = "pt_fu_parity_error.plot3";
    // A file that cannot be created is reported and skipped; the caller still stops on the fault.
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;
    zu_log("overlay %s\n", name);
    plot3_pl_erase(fp);
    plot3_face_space(fp, fu->f_p);
    const struct model *m = nmg_find_model(&fu->l.magic);
    long *tab = nmgplot::new_tab(m, "nmg_plot_parity_error tab");
    nmg_pl_fu(fp, fu, tab, 200, 200, 200, vlfree);
    zu_free(tab, "nmg_plot_parity_error tab");
    plot_axes(fp, pt);
    fclose(fp);
}

// Debug plot of a loop classification: the loop in white and the stroke from the deciding
// edgeuse's nearest point to the point.
void nmg_plot_loop_class(const struct fu_pt_info *fpi, const struct loopuse *lu,
                         const struct edge_info *ei, struct zu_list *vlfree) {
    char name[64];
    snprintf(name, sizeof name, "pt_lu%02d.plot3", pt_lu_plot_count.fetch_add(1));
    // A file that cannot be created is reported and skipped rather than ending the process.
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;
    zu_log("\toverlay %s\n", name);
    plot3_pl_erase(fp);
    plot3_face_space(fp, fpi->fu_p->f_p);

    const struct model *m = nmg_find_model(&lu->l.magic);
    long *tab = nmgplot::new_tab(m, "nmg_plot_loop_class tab");
    struct zv_vlblock *vbp = zv_vlblock_init(vlfree, 32);
    nmg_vlblock_lu(vbp, lu, tab, 255, 255, 255, 0, vlfree);
    zv_plot_vlblock(fp, vbp);
    zv_vlblock_free(vbp);
    zu_free(tab, "nmg_plot_loop_class tab");

    const zn_tol fixed = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
    fastf_t d;
    point_t pca;
    (void)zg_dist_pnt3_lseg3(&d, pca, eu_start(ei->eu_p), eu_end(ei->eu_p), fpi->pt, &fixed);
    plot3_pl_color(fp, 255, 255, 50);
    plot3_pdv_3line(fp, pca, fpi->pt);
    plot3_pl_color(fp, 255, 64, 255);
    plot_axes(fp, fpi->pt);
    fclose(fp);
}

// Class of the point against the corner of eu's loop at eu's start vertex: inside when its angle
// about the vertex, measured from eu towards eu's left, does not exceed the previous edge's.
int nmg_class_pt_euvu(const point_t pt, const struct edgeuse *eu_in, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu_in);
    NMG_CK_TOL(tol);
    const bool dbg = (nmg_debug & NMG_DEBUG_PT_FU) != 0;
    if (dbg)
        zu_log("nmg_class_pt_euvu((%g %g %g), eu=%p)\n", pt[0], pt[1], pt[2], (const void *)eu_in);

    if (*eu_in->up.magic_p != NMG_LOOPUSE_MAGIC) {
        zu_log("nmg_class_pt_euvu() called with eu (%p) that isn't part of a loop\n",
               (const void *)eu_in);
        zu_bomb("nmg_class_pt_euvu() called with eu that isn't part of a loop");
    }

    const struct edgeuse *eu = eu_in;
    const struct edgeuse *prev_eu = loop_prev(eu);
    NMG_CK_EDGEUSE(prev_eu);
    const bool eu_crack = nmg_eu_is_part_of_crack(eu) != 0;
    const bool prev_crack = nmg_eu_is_part_of_crack(prev_eu) != 0;

    // Cracks: look around the vertex for a neighbour that is not part of one
    if (eu_crack && prev_crack) return NMG_CLASS_Unknown;
    if (eu_crack) {
        if (dbg) zu_log("nmg_class_pt_euvu: eu %p is a crack\n", (const void *)eu);
        const struct vertex *v0 = eu->vu_p->v_p;
        const struct edgeuse *cand = loop_next(eu);
        while (cand != eu && (cand->vu_p->v_p != v0 || nmg_eu_is_part_of_crack(cand)))
            cand = loop_next(cand);
        if (cand == eu) return NMG_CLASS_Unknown;
        eu = cand;
        if (dbg) zu_log("\tUsing eu %p instead\n", (const void *)eu);
    } else if (prev_crack) {
        if (dbg) zu_log("nmg_class_pt_euvu: prev_eu (%p) is a crack\n", (const void *)prev_eu);
        const struct vertex *v0 = eu->vu_p->v_p;
        const struct edgeuse *cand = loop_prev(prev_eu);
        while (cand != prev_eu &&
               (cand->eumate_p->vu_p->v_p != v0 || nmg_eu_is_part_of_crack(cand)))
            cand = loop_prev(cand);
        if (cand == prev_eu) return NMG_CLASS_Unknown;
        prev_eu = cand;
        if (dbg) zu_log("\tUsing prev_eu %p instead\n", (const void *)prev_eu);
    }

    vect_t left;
    if (nmg_find_eu_leftvec(left, eu) < 0) {
        zu_log("nmg_class_pt_euvu: nmg_find_eu_leftvec() for eu=%p failed!\n", (const void *)eu);
        zu_bomb("nmg_class_pt_euvu: nmg_find_eu_leftvec() failed!");
    }
    if (dbg)
        zu_log("\tprev_eu = %p, left = (%g %g %g)\n", (const void *)prev_eu, left[0], left[1],
               left[2]);

    // Both the previous edge and the point in the frame (eu direction, left)
    const struct vertex *v0 = eu->vu_p->v_p;
    const struct vertex *v1 = eu->eumate_p->vu_p->v_p;
    const struct vertex *v2 = prev_eu->vu_p->v_p;
    if (dbg)
        zu_log("\tv0=%p, v1=%p, v2=%p\n", (const void *)v0, (const void *)v1, (const void *)v2);
    vect_t eu_dir, other_eudir, pt_dir;
    VSUB2(eu_dir, vertex_pt(v1), vertex_pt(v0));
    VSUB2(other_eudir, vertex_pt(v2), vertex_pt(v0));
    if (dbg) {
        zu_log("\teu_dir=(%g %g %g), other_eudir=(%g %g %g)\n", eu_dir[0], eu_dir[1], eu_dir[2],
               other_eudir[0], other_eudir[1], other_eudir[2]);
    }
    double xo = VDOT(eu_dir, other_eudir);
    double yo = VDOT(left, other_eudir);
    const int quado = quadrant(xo, yo);
    if (dbg) zu_log("\txo=%g, yo=%g, quadrant=%d\n", xo, yo, quado);
    VSUB2(pt_dir, pt, vertex_pt(v0));
    if (dbg) zu_log("\tpt_dir=(%g %g %g)\n", pt_dir[0], pt_dir[1], pt_dir[2]);
    double xpt = VDOT(eu_dir, pt_dir);
    double ypt = VDOT(left, pt_dir);
    const int quadpt = quadrant(xpt, ypt);
    if (dbg) zu_log("\txpt=%g, ypt=%g, quadrant=%d\n", xpt, ypt, quadpt);

    int cls;
    if (quadpt < quado) {
        cls = NMG_CLASS_AinB;
    } else if (quadpt > quado) {
        cls = NMG_CLASS_AoutB;
    } else {
        unitize2(xo, yo);
        unitize2(xpt, ypt);
        if (dbg) zu_log("\tNormalized xo, yo=(%g %g), xpt, ypt=(%g %g)\n", xo, yo, xpt, ypt);
        bool inside;
        switch (quadpt) {
            case 1:
                inside = xpt >= xo && ypt <= yo;
                break;
            case 2:
                inside = xpt >= xo && ypt >= yo;
                break;
            case 3:
                inside = xpt <= xo && ypt >= yo;
                break;
            default:
                inside = xpt <= xo && ypt <= yo;
                break;
        }
        cls = inside ? NMG_CLASS_AinB : NMG_CLASS_AoutB;
    }
    if (dbg) zu_log("returning %s\n", nmg_class_name(cls));
    return cls;
}

constexpr int kClassPending = -100;  // class not worked out yet

bool edge_used_again_in_loop(const struct edgeuse *eu);
bool runs_back_in_loop(const struct edgeuse *eu);
bool loop_touches_itself(const struct loopuse *lu);
int entry_class(const struct fu_pt_info *fpi, struct edge_info *ei);

// The side of eu's edge the point lies on, for a point nearest to the edge's interior.
int edge_side_class(const struct fu_pt_info *fpi, const struct edgeuse *eu) {
    vect_t left, pv1;
    if (nmg_find_eu_left_non_unit(left, eu) < 0) zu_bomb("can't find left vector\n");
    VSUB2(pv1, fpi->pt, eu_start(eu));
    return VDOT(pv1, left) > -SMALL_FASTF ? NMG_CLASS_AinB : NMG_CLASS_AoutB;
}

// Where the nearest point of the segment p1-p2 to pt lies (a ve_dist status) and the squared
// distance that status records; t is the squared tolerance in force. Given seg = p2 - p1,
// pv1 = pt - p1, d1 = |pv1|^2 and d2 = |pt - p2|^2.
inline void segment_status(const vect_t pv1, double d1, double d2, const vect_t seg, double t,
                           int *status, double *dist) {
    const double len_sq = MAGSQ(seg);
    const double q = VDOT(pv1, seg);
    const double b = len_sq > 0.0 ? q * q / len_sq : 0.0;
    if (d1 < t) {
        *status = kAtV1;
        *dist = 0.0;
    } else if (d2 < t) {
        *status = kAtV2;
        *dist = 0.0;
    } else if (b < t || (q < -SMALL_FASTF && b > t)) {
        *status = kNearV1;
        *dist = d1;
    } else if (b >= len_sq - t) {
        *status = kNearV2;
        *dist = d2;
    } else {
        const double h = d1 - b;
        if (h < t) {
            *status = kOnEdge;
            *dist = 0.0;
        } else {
            *status = kNearInterior;
            *dist = h;
        }
    }
}

// The same from the point and the segment's ends.
inline void measure_edge(const fastf_t *pt, const fastf_t *p1, const fastf_t *p2, double t,
                         int *status, double *dist) {
    vect_t pv1, seg, pv2;
    VSUB2(pv1, pt, p1);
    VSUB2(seg, p2, p1);
    VSUB2(pv2, pt, p2);
    segment_status(pv1, MAGSQ(pv1), MAGSQ(pv2), seg, t, status, dist);
}

// A point on eu's edge (status kOnEdge) or at one of its vertices (kAtV1, kAtV2): the vertex is
// recorded in the state's list and the caller's callbacks hear of the touch.
void note_touch(struct fu_pt_info *fpi, const struct edgeuse *eu, int status) {
    if (status == kOnEdge) {
        if (fpi->eu_func && (fpi->hits == 1 || fpi->hits == 2))
            fpi->eu_func(const_cast<struct edgeuse *>(eu), fpi->pt, fpi->priv, NULL);
        return;
    }
    const struct vertexuse *vu = status == kAtV1 ? eu->vu_p : eu->eumate_p->vu_p;
    struct ve_dist *vd = new_ve_dist(fpi, &vu->v_p->magic, vu->v_p, vu->v_p);
    vd->status = status;
    vd->dist = 0.0;
    zu_list_append(&fpi->ve_dh, &vd->l);
    if (fpi->vu_func && (fpi->hits == 1 || fpi->hits == 2))
        fpi->vu_func(const_cast<struct vertexuse *>(vu), fpi->pt, fpi->priv);
}

// The entry of one edgeuse and its distance record, made side by side.
struct edge_rec {
    struct edge_info ei;
    struct ve_dist ved;
};

struct edge_rec *new_edge_rec(struct fu_pt_info *fpi, const struct edgeuse *eu) {
    struct edge_rec *rec = static_cast<struct edge_rec *>(fpi->pool->get(sizeof(struct edge_rec)));
    struct ve_dist *ved = &rec->ved;
    ved->l.magic = kVeDistMagic;
    ved->magic_p = &eu->e_p->magic;
    ved->v1 = eu->vu_p->v_p;
    ved->v2 = eu->eumate_p->vu_p->v_p;
    rec->ei.l.magic = kEdgeInfoMagic;
    rec->ei.ved_p = ved;
    rec->ei.eu_p = eu;
    return rec;
}

// Measures the point against one edgeuse, records the distance in the state's list and returns
// the edgeuse's entry, appended to edge_hd.
struct edge_info *nmg_class_pt_eu(struct fu_pt_info *fpi, const struct edgeuse *eu,
                                  struct zu_list *edge_hd, int in_out_only) {
    NMG_CK_FPI(fpi);
    NMG_CK_TOL(fpi->tol);
    ZU_CK_MAGIC(edge_hd, ZU_LIST_HEAD_MAGIC, "zu_list");
    NMG_CK_EDGEUSE(eu);
    const bool dbg = (nmg_debug & NMG_DEBUG_PT_FU) != 0;
    const fastf_t *pt = fpi->pt;
    const fastf_t *p1 = eu_start(eu);
    const fastf_t *p2 = eu_end(eu);
    if (dbg) {
        zu_log("pt (%g %g %g) vs_edge (%g %g %g) (%g %g %g) (eu=%p)\n", pt[0], pt[1], pt[2], p1[0],
               p1[1], p1[2], p2[0], p2[1], p2[2], (const void *)eu);
    }

    // Where the nearest point of the segment lies
    const double t = in_out_only ? 0.0 : fpi->tol->dist_sq;
    struct edge_rec *rec = new_edge_rec(fpi, eu);
    struct ve_dist *ved = &rec->ved;
    measure_edge(pt, p1, p2, t, &ved->status, &ved->dist);
    zu_list_append(&fpi->ve_dh, &ved->l);
    if (dbg) {
        zu_log("nmg_class_pt_eu: status for eu %p (%g %g %g)<->(%g %g %g) vs pt (%g %g %g) is %d\n",
               (const void *)eu, p1[0], p1[1], p1[2], p2[0], p2[1], p2[2], pt[0], pt[1], pt[2],
               ved->status);
        zu_log("\tdist = %g\n", ved->dist);
    }

    struct edge_info *ei = &rec->ei;

    switch (ved->status) {
        case kOnEdge:
        case kAtV1:
        case kAtV2:
            ei->nmg_class = NMG_CLASS_AonBshared;
            note_touch(fpi, eu, ved->status);
            break;
        case kNearV1:
        case kNearV2:
            // Only the nearest edges decide, so the corner test waits until one is asked for
            ei->nmg_class = kClassPending;
            if (dbg) entry_class(fpi, ei);
            break;
        case kNearInterior:
            ei->nmg_class = dbg ? edge_side_class(fpi, ei->eu_p) : kClassPending;
            break;
        default:
            zu_log("%s:%d status = %d\n", __FILE__, __LINE__, ved->status);
            zu_bomb("Why did this happen?");
    }
    if (dbg) zu_log("\tdist:%g class=%s\n", ved->dist, nmg_class_name(ei->nmg_class));

    // Entries are kept in the order made; order_edge_list sorts them by distance when needed
    zu_list_insert(edge_hd, &ei->l);
    return ei;
}

// The class of an entry whose test was put off (see nmg_class_pt_eu). A corner that cannot be
// classified puts its entry out of reach of the nearest-edge rule.
int entry_class(const struct fu_pt_info *fpi, struct edge_info *ei) {
    if (ei->nmg_class != kClassPending) return ei->nmg_class;
    if (ei->ved_p->status == kNearInterior) {
        ei->nmg_class = edge_side_class(fpi, ei->eu_p);
    } else {
        const struct edgeuse *corner =
            ei->ved_p->status == kNearV1 ? ei->eu_p : loop_next(ei->eu_p);
        ei->nmg_class = nmg_class_pt_euvu(fpi->pt, corner, fpi->tol);
        if (ei->nmg_class == NMG_CLASS_Unknown) ei->ved_p->dist = MAX_FASTF;
    }
    return ei->nmg_class;
}

// Inserts ei into edge_hd before the first entry farther away, or before an entry of the same
// edge at the same distance; at the end otherwise.
void insert_in_turn(struct zu_list *edge_hd, struct edge_info *ei) {
    struct zu_list *at = edge_hd->forw;
    for (; at != edge_hd; at = at->forw) {
        const struct edge_info *e = reinterpret_cast<const struct edge_info *>(at);
        if (e->ved_p->dist > ei->ved_p->dist) break;
        if (fabs(e->ved_p->dist - ei->ved_p->dist) < SMALL_FASTF &&
            e->ved_p->magic_p == ei->ved_p->magic_p)
            break;
    }
    zu_list_insert(at, &ei->l);
}

// Orders the entries of edge_hd, made in edge order, for the nearest-edge rule and works out the
// classes it needs. With no edge met twice in the loop, inserting in turn is a stable sort by
// distance and no crack pair can cancel; the rule then reads only the entries within tolerance
// of the nearest, so only those are sorted (to the front) and classified, and when one of them
// turns out unclassifiable it moves out of reach and the nearest are looked for again.
// Otherwise (and when eager) every class is worked out first and the entries are inserted in
// turn. Returns whether crack pairs may be present.
bool order_edge_list(const struct fu_pt_info *fpi, struct zu_list *edge_hd, bool eager) {
    // Small loops sort on the stack; long ones in heap arrays
    constexpr size_t kOnStack = 64;
    struct edge_info *made_buf[kOnStack], *sorted_buf[kOnStack];
    std::vector<struct edge_info *> made_vec, sorted_vec;
    struct edge_info **made = made_buf, **sorted = sorted_buf;
    size_t n = 0;
    bool edge_twice = false;
    for (struct zu_list *p = edge_hd->forw; p != edge_hd; p = p->forw) {
        ZU_ASSERT(p != NULL);
        struct edge_info *ei = reinterpret_cast<struct edge_info *>(p);
        NMG_CK_EI(ei);
        if (n == kOnStack) {
            made_vec.assign(made_buf, made_buf + kOnStack);
            made = nullptr;
        }
        if (made) {
            made[n] = ei;
        } else {
            made_vec.push_back(ei);
        }
        n++;
        if (!edge_twice && (edge_used_again_in_loop(ei->eu_p) || runs_back_in_loop(ei->eu_p)))
            edge_twice = true;
    }
    if (n > kOnStack) {
        made = made_vec.data();
        sorted_vec.resize(n);
        sorted = sorted_vec.data();
    }
    ZU_LIST_INIT(edge_hd);

    if (n == 0) return false;
    if (eager || edge_twice) {
        for (size_t i = 0; i < n; i++) {
            entry_class(fpi, made[i]);
            insert_in_turn(edge_hd, made[i]);
        }
        return true;
    }
    // Only the entries within tolerance of the nearest are read by the nearest-edge rule: they go
    // first, in the order a stable sort gives them, and the others follow in the order made.
    const double tol_sq = fpi->tol->dist_sq;
    const auto is_near = [tol_sq](const struct edge_info *ei, double d0) {
        return fabs(ei->ved_p->dist - d0) < tol_sq;
    };
    size_t m = 0;
    double d0 = MAX_FASTF;
    for (;;) {
        double nearest = made[0]->ved_p->dist;
        for (size_t i = 1; i < n; i++) {
            const double d = made[i]->ved_p->dist;
            if (d < nearest) nearest = d;
        }
        d0 = nearest;
        m = 0;
        for (size_t i = 0; i < n; i++) {
            if (is_near(made[i], d0)) sorted[m++] = made[i];
        }
        for (size_t i = 1; i < m; i++) {
            struct edge_info *x = sorted[i];
            size_t j = i;
            for (; j > 0 && x->ved_p->dist < sorted[j - 1]->ved_p->dist; j--)
                sorted[j] = sorted[j - 1];
            sorted[j] = x;
        }
        bool moved = false;
        for (size_t i = 0; i < m; i++) {
            if (entry_class(fpi, sorted[i]) == NMG_CLASS_Unknown &&
                sorted[i]->ved_p->dist == MAX_FASTF && d0 != MAX_FASTF)
                moved = true;
        }
        // An entry moved out of reach: look again for the nearest
        if (!moved) break;
    }
    for (size_t i = 0; i < m; i++) zu_list_insert(edge_hd, &sorted[i]->l);
    for (size_t i = 0; i < n; i++) {
        if (!is_near(made[i], d0)) zu_list_insert(edge_hd, &made[i]->l);
    }
    return false;
}

// True when another use of eu's edge lies in eu's loop. The uses of an edge are the edgeuses
// met going round it, each with its mate; following the ring reads those few records rather
// than every use of the edge's two vertices.
bool edge_used_again_in_loop(const struct edgeuse *eu) {
    // An edge used only by eu and its mate has them as each other's radial neighbours
    if (eu->radial_p == eu->eumate_p && eu->eumate_p->radial_p == eu) return false;
    const struct edgeuse *cur = eu;
    do {
        for (const struct edgeuse *other : {cur, (const struct edgeuse *)cur->eumate_p})
            if (other != eu && other->e_p == eu->e_p && other->up.magic_p == eu->up.magic_p)
                return true;
        cur = cur->eumate_p->radial_p;
    } while (cur != eu && cur != eu->eumate_p);
    return false;
}

// True when another edgeuse of eu's loop runs from eu's end vertex back to its start vertex,
// over the same segment, whether along eu's edge or along a second edge between the two
// vertices. Breaking two edges of a face at one vertex (where a line crosses both within
// tolerance of each other, at the narrow end of a sliver) leaves such a pair of two edges. The
// uses of the end vertex are few, so they are looked through rather than the whole loop.
bool runs_back_in_loop(const struct edgeuse *eu) {
    const struct vertex *from = eu->vu_p->v_p;
    const struct vertex *to = eu->eumate_p->vu_p->v_p;
    for (const struct zu_list *p = to->vu_hd.forw; p != &to->vu_hd; p = p->forw) {
        const struct vertexuse *vu = reinterpret_cast<const struct vertexuse *>(p);
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *other = vu->up.eu_p;
        if (other != eu && other->up.magic_p == eu->up.magic_p &&
            other->eumate_p->vu_p->v_p == from)
            return true;
    }
    return false;
}

// True when two edgeuses of the loop start at one vertex: the loop touches itself there. The
// uses of each vertex are few, so they are looked through rather than the whole loop.
bool loop_touches_itself(const struct loopuse *lu) {
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const struct vertex *v = eu->vu_p->v_p;
        for (const struct zu_list *p = v->vu_hd.forw; p != &v->vu_hd; p = p->forw) {
            const struct vertexuse *vu = reinterpret_cast<const struct vertexuse *>(p);
            if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
            const struct edgeuse *other = vu->up.eu_p;
            if (other != eu && other->up.magic_p == eu->up.magic_p) return true;
        }
    }
    return false;
}

void log_entry(const char *prefix, const struct edge_info *ei) {
    const fastf_t *a = vertex_pt(ei->ved_p->v1), *b = vertex_pt(ei->ved_p->v2);
    zu_log("%sdist:%g class:%s status:%d\n%s\tv1(%g %g %g) v2(%g %g %g)\n", prefix, ei->ved_p->dist,
           nmg_class_name(ei->nmg_class), ei->ved_p->status, prefix, a[0], a[1], a[2], b[0], b[1],
           b[2]);
}

// Of the entries within tolerance of the nearest, the last decides; but they need not agree.
// Beside the tip of a thin spike (or notch) of a loop, a point well off the loop lies on the
// outer side of the nearer long edge and on the inner side of the other, and their squared
// distances differ by less than the tolerance. The side of the strictly nearest boundary point
// is the point's side, so when the near entries measured off an edge (beside it or beyond a
// corner) disagree, the nearest of them decides.
bool measured_off_edge(int status) {
    return status == kNearV1 || status == kNearV2 || status == kNearInterior;
}

// The class the loop's winding number about the point gives, or NMG_CLASS_Unknown when it gives
// none. It settles the disagreement the nearest entry cannot: where two edges of the loop run
// back to back (a lobe of no width, left where cutting met a sliver at its tip), both nearest
// points coincide, the point lies on the inner side of one edge and the outer side of the other,
// and which of the two is nearer is down to rounding. It settles too what the nearest entry
// gets wrong in a loop that touches itself and goes round a lobe twice. The point lies clear of
// every edge here, so the angles it sees the edges under add up to a whole number of turns: one
// counter-clockwise turn (about the faceuse's normal, as the edges' left sides are taken) inside
// an outer loop, one clockwise turn inside a hole, none outside either.
int winding_class(const struct fu_pt_info *fpi, const struct loopuse *lu) {
    if (lu->orientation != OT_SAME && lu->orientation != OT_OPPOSITE) return NMG_CLASS_Unknown;
    const fastf_t *n = fpi->norm;
    int drop = 0;
    for (int k = 1; k < 3; k++)
        if (fabs(n[k]) > fabs(n[drop])) drop = k;
    if (!(fabs(n[drop]) > 0.0)) return NMG_CLASS_Unknown;
    const int ax = (drop + 1) % 3, ay = (drop + 2) % 3;
    const double sense = n[drop] > 0.0 ? 1.0 : -1.0;
    double turn = 0.0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const fastf_t *a = eu_start(eu), *b = eu_end(eu);
        const double ax0 = a[ax] - fpi->pt[ax], ay0 = a[ay] - fpi->pt[ay];
        const double bx0 = b[ax] - fpi->pt[ax], by0 = b[ay] - fpi->pt[ay];
        turn += atan2(ax0 * by0 - ay0 * bx0, ax0 * bx0 + ay0 * by0);
    }
    const double turns = sense * turn / (2.0 * M_PI);
    const double whole = std::round(turns);
    if (!(fabs(turns - whole) < 0.25)) return NMG_CLASS_Unknown;
    const bool in = lu->orientation == OT_SAME ? whole > 0.5 : whole > -0.5;
    return in ? NMG_CLASS_AinB : NMG_CLASS_AoutB;
}

struct edge_info *nearest_if_split(const struct fu_pt_info *fpi, struct zu_list *near_hd,
                                   struct edge_info *decider, bool *split_out) {
    struct edge_info *nearest = decider;
    bool split = false;
    const int decider_class = entry_class(fpi, decider);
    for (struct zu_list *p = near_hd->forw; p != near_hd; p = p->forw) {
        struct edge_info *e = reinterpret_cast<struct edge_info *>(p);
        if (!measured_off_edge(e->ved_p->status)) continue;
        if (entry_class(fpi, e) != decider_class) split = true;
        if (e->ved_p->dist < nearest->ved_p->dist) nearest = e;
    }
    *split_out = split;
    return split ? nearest : decider;
}

// The loop's class from the per-edge list: crack pairs are dropped and the nearest entry decides.
int compute_loop_class(struct fu_pt_info *fpi, const struct loopuse *lu, struct zu_list *edge_hd,
                       struct zu_list *vlfree) {
    NMG_CK_FPI(fpi);
    const bool dbg = (nmg_debug & NMG_DEBUG_PT_FU) != 0;
    const bool may_have_cracks = order_edge_list(fpi, edge_hd, dbg);
    if (dbg) {
        zu_log("compute_loop_class()\n");
        for (struct zu_list *p = edge_hd->forw; p != edge_hd; p = p->forw)
            log_entry("", reinterpret_cast<const struct edge_info *>(p));
    }

    // Crack pairs: two uses of one segment running opposite ways cancel. They need not be uses
    // of one edge: two edges between the same two vertices, one run each way, enclose nothing
    // either, and left in, the nearer of the two by a rounding of their equal distances would
    // decide, so that a point well away from a zero-width spike of the loop could fall inside.
    struct zu_list *c = may_have_cracks ? edge_hd->forw : edge_hd;
    while (c != edge_hd) {
        ZU_ASSERT(c != NULL);
        struct edge_info *ci = reinterpret_cast<struct edge_info *>(c);
        NMG_CK_EI(ci);
        struct zu_list *d = c->forw;
        struct edge_info *match = nullptr;
        if (!edge_used_again_in_loop(ci->eu_p) && !runs_back_in_loop(ci->eu_p)) d = edge_hd;
        for (; d != edge_hd; d = d->forw) {
            ZU_ASSERT(d != NULL);
            struct edge_info *di = reinterpret_cast<struct edge_info *>(d);
            NMG_CK_EI(di);
            if (di->eu_p->vu_p->v_p == ci->eu_p->eumate_p->vu_p->v_p &&
                di->eu_p->eumate_p->vu_p->v_p == ci->eu_p->vu_p->v_p) {
                match = di;
                break;
            }
        }
        if (!match) {
            c = c->forw;
            continue;
        }
        if (dbg) {
            zu_log("tossing edgeuse pair:\n");
            for (const struct edge_info *e : {static_cast<const struct edge_info *>(ci),
                                              static_cast<const struct edge_info *>(match)}) {
                const fastf_t *a = eu_start(e->eu_p), *b = eu_end(e->eu_p);
                zu_log("(%g %g %g) -> (%g %g %g)\n", a[0], a[1], a[2], b[0], b[1], b[2]);
            }
        }
        struct zu_list *next = c->forw;
        if (next == &match->l) next = next->forw;
        zu_list_dequeue(&match->l);
        zu_list_dequeue(&ci->l);
        c = next;
    }

    int lu_class;
    if (ZU_LIST_IS_EMPTY(edge_hd)) {
        if (lu->orientation == OT_SAME) {
            lu_class = NMG_CLASS_AoutB;
        } else if (lu->orientation == OT_OPPOSITE) {
            lu_class = NMG_CLASS_AinB;
        } else {
            zu_bomb("bad lu orientation\n");
        }
        if (dbg) zu_log("list was empty, so class is %s\n", nmg_class_name(lu_class));
        return lu_class;
    }

    // Gather the nearest entry and those as near as it; the first gathered decides. The nearest
    // is taken whatever its distance: one that compares with nothing (a point or vertex off in
    // NaN) must still leave an entry to decide by.
    struct zu_list near_hd;
    ZU_LIST_INIT(&near_hd);
    struct zu_list *nearest = edge_hd->forw;
    const double d0 = reinterpret_cast<struct edge_info *>(nearest)->ved_p->dist;
    zu_list_dequeue(nearest);
    zu_list_append(&near_hd, nearest);
    for (struct zu_list *p = edge_hd->forw; p != edge_hd;) {
        ZU_ASSERT(p != NULL);
        struct zu_list *next = p->forw;
        struct edge_info *ei = reinterpret_cast<struct edge_info *>(p);
        NMG_CK_EI(ei);
        if (fabs(ei->ved_p->dist - d0) < fpi->tol->dist_sq) {
            zu_list_dequeue(p);
            zu_list_append(&near_hd, p);
        }
        p = next;
    }
    if (dbg) {
        zu_log("dist %g near list\n", d0);
        for (struct zu_list *p = near_hd.forw; p != &near_hd; p = p->forw) {
            const struct edge_info *ei = reinterpret_cast<const struct edge_info *>(p);
            const fastf_t *a = eu_start(ei->eu_p), *b = eu_end(ei->eu_p);
            zu_log("\t(%g %g %g) -> (%g %g %g)\n", a[0], a[1], a[2], b[0], b[1], b[2]);
            log_entry("\t", ei);
            zu_log("\tei->ved_p->magic_p=%p, ei->eu_p->vu_p=%p, ei->eu_p->eumate_p->vu_p=%p\n",
                   (const void *)ei->ved_p->magic_p, (const void *)ei->eu_p->vu_p,
                   (const void *)ei->eu_p->eumate_p->vu_p);
        }
    }

    struct edge_info *ei = reinterpret_cast<struct edge_info *>(near_hd.forw);
    switch (ei->ved_p->status) {
        case kNearV1:
        case kNearV2:
        case kNearInterior: {
            bool split = false;
            ei = nearest_if_split(fpi, &near_hd, ei, &split);
            lu_class = entry_class(fpi, ei);
            // A loop that touches itself can go round a lobe twice: at the end of a spike of no
            // width, where the coplanar faces of united parts, merged into one face, met at a
            // vertex. A point beside the lobe then lies on the outer side of the lobe's edges
            // and is inside the loop all the same. The winding number counts every part of the
            // loop, so it decides for such a loop even where the nearest entries agree.
            if (split || (fpi->turns_if_touching && loop_touches_itself(lu))) {
                const int by_turns = winding_class(fpi, lu);
                if (by_turns != NMG_CLASS_Unknown) lu_class = by_turns;
            }
            if (dbg) zu_log("found status 5 edge, loop class is %s\n", nmg_class_name(lu_class));
            break;
        }
        case kOnEdge:
        case kAtV1:
        case kAtV2:
            lu_class = NMG_CLASS_AonBshared;
            break;
        default:
            zu_log("%s:%d status = %d\n", __FILE__, __LINE__, ei->ved_p->status);
            zu_bomb("Why did this happen?");
    }
    if (dbg) nmg_plot_loop_class(fpi, lu, ei, vlfree);

    free_edge_list(&near_hd);
    if (dbg) zu_log("compute_loop_class() returns %s\n", nmg_class_name(lu_class));
    return lu_class;
}

// The point against an edge loop when no log is being written: the same measures, touches and
// nearest-edge rule as nmg_class_pt_eu and compute_loop_class, with the per-edge results held in
// an array rather than in list records. A loop that uses an edge twice (crack pairs may cancel
// there) has its results handed to compute_loop_class as list records.
int quick_edge_loop_class(struct fu_pt_info *fpi, const struct loopuse *lu, bool crack,
                          int in_out_only, struct zu_list *vlfree) {
    struct measure {
        const struct edgeuse *eu;
        double dist;
        int status;
        int cls;
    };
    constexpr size_t kOnStack = 64;
    struct measure buf[kOnStack];
    std::vector<struct measure> heap;
    size_t n = 0;

    const fastf_t *pt = fpi->pt;
    const double t = in_out_only ? 0.0 : fpi->tol->dist_sq;
    const double tol_sq = fpi->tol->dist_sq;
    bool shared_edge = false;  // some edge has uses besides the edgeuse and its mate
    // The previous edgeuse's end, where the next one normally starts
    const struct vertex *end_v = nullptr;
    const fastf_t *end_p = nullptr;
    vect_t end_pv = {0, 0, 0};
    double end_d = 0.0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(eu);
        shared_edge |= !(eu->radial_p == eu->eumate_p && eu->eumate_p->radial_p == eu);
        struct measure m;
        m.eu = eu;
        const struct vertex *v1 = eu->vu_p->v_p;
        const fastf_t *p1;
        vect_t pv1;
        double d1;
        if (v1 == end_v) {
            p1 = end_p;
            VMOVE(pv1, end_pv);
            d1 = end_d;
        } else {
            p1 = vertex_pt(v1);
            VSUB2(pv1, pt, p1);
            d1 = MAGSQ(pv1);
        }
        end_v = eu->eumate_p->vu_p->v_p;
        end_p = vertex_pt(end_v);
        VSUB2(end_pv, pt, end_p);
        end_d = MAGSQ(end_pv);
        vect_t seg;
        VSUB2(seg, end_p, p1);
        segment_status(pv1, d1, end_d, seg, t, &m.status, &m.dist);
        if (m.status <= kAtV2) {
            m.cls = NMG_CLASS_AonBshared;
            note_touch(fpi, eu, m.status);
        } else {
            m.cls = kClassPending;
        }
        // A point touching an edge is in the loop
        if (!in_out_only && m.dist < tol_sq) return NMG_CLASS_AinB;
        if (n < kOnStack) {
            buf[n] = m;
        } else {
            if (n == kOnStack) heap.assign(buf, buf + kOnStack);
            heap.push_back(m);
        }
        n++;
    }
    if (crack) return NMG_CLASS_AoutB;
    struct measure *ms = n > kOnStack ? heap.data() : buf;

    const auto by_list = [&] {
        struct zu_list edge_hd;
        ZU_LIST_INIT(&edge_hd);
        for (size_t i = 0; i < n; i++) {
            struct edge_rec *rec = new_edge_rec(fpi, ms[i].eu);
            rec->ved.dist = ms[i].dist;
            rec->ved.status = ms[i].status;
            rec->ei.nmg_class = ms[i].cls;
            zu_list_insert(&edge_hd, &rec->ei.l);
        }
        const int lu_class = compute_loop_class(fpi, lu, &edge_hd, vlfree);
        free_edge_list(&edge_hd);
        return lu_class;
    };
    bool edge_twice = false;
    for (size_t i = 0; shared_edge && i < n && !edge_twice; i++)
        edge_twice = edge_used_again_in_loop(ms[i].eu);
    if (edge_twice || n == 0) return by_list();

    // With every edge used once, the rule reads the entries within tolerance of the nearest in
    // order of distance (earlier edges first among equals), and the last of them decides. Each
    // of them is classified first: a corner that cannot be classified moves its entry out of
    // reach, and the nearest are looked for again. Both edges at a corner test the same corner.
    const struct edgeuse *last_corner = nullptr;
    int last_corner_class = NMG_CLASS_Unknown;
    const auto classify = [&](struct measure &m) {
        if (m.cls != kClassPending) return;
        if (m.status == kNearInterior) {
            m.cls = edge_side_class(fpi, m.eu);
            return;
        }
        const struct edgeuse *corner = m.status == kNearV1 ? m.eu : loop_next(m.eu);
        if (corner != last_corner) {
            last_corner_class = nmg_class_pt_euvu(pt, corner, fpi->tol);
            last_corner = corner;
        }
        m.cls = last_corner_class;
        if (m.cls == NMG_CLASS_Unknown) m.dist = MAX_FASTF;
    };
    size_t decider = 0;
    for (;;) {
        double d0 = ms[0].dist;
        for (size_t i = 1; i < n; i++) {
            if (ms[i].dist < d0) d0 = ms[i].dist;
        }
        // A segment run both ways by two edges cancels as a crack pair too (see
        // compute_loop_class). Both runs are as near as each other, so only the entries the
        // rule reads need looking at.
        for (size_t i = 0; i < n; i++) {
            if (fabs(ms[i].dist - d0) < tol_sq && runs_back_in_loop(ms[i].eu)) return by_list();
        }
        bool moved = false;
        bool found = false;
        double decider_dist = 0.0;
        for (size_t i = 0; i < n; i++) {
            if (!(fabs(ms[i].dist - d0) < tol_sq)) continue;
            const double before = ms[i].dist;
            classify(ms[i]);
            if (ms[i].cls == NMG_CLASS_Unknown && ms[i].dist == MAX_FASTF && d0 != MAX_FASTF)
                moved = true;
            if (!found || before >= decider_dist) {
                decider = i;
                decider_dist = before;
                found = true;
            }
        }
        if (!moved) break;
    }
    // As in compute_loop_class: near entries that disagree leave the decision to the nearest.
    if (measured_off_edge(ms[decider].status)) {
        // A loop that touches itself may go round a lobe twice: compute_loop_class settles it.
        if (fpi->turns_if_touching && loop_touches_itself(lu)) return by_list();
        double d0 = ms[0].dist;
        for (size_t i = 1; i < n; i++) {
            if (ms[i].dist < d0) d0 = ms[i].dist;
        }
        size_t nearest = decider;
        bool split = false;
        for (size_t i = 0; i < n; i++) {
            if (!(fabs(ms[i].dist - d0) < tol_sq) || !measured_off_edge(ms[i].status)) continue;
            if (ms[i].cls != ms[decider].cls) split = true;
            if (ms[i].dist < ms[nearest].dist) nearest = i;
        }
        if (split) {
            const int by_turns = winding_class(fpi, lu);
            if (by_turns != NMG_CLASS_Unknown) return by_turns;
            decider = nearest;
        }
    }
    return ms[decider].cls;
}

// The point against one loopuse of the faceuse being classified.
int nmg_class_pnt_lu(const struct loopuse *lu, struct fu_pt_info *fpi, int in_out_only,
                     struct zu_list *vlfree) {
    NMG_CK_FPI(fpi);
    NMG_CK_TOL(fpi->tol);
    ZU_CK_MAGIC(&fpi->ve_dh, ZU_LIST_HEAD_MAGIC, "zu_list");
    NMG_CK_LOOPUSE(lu);
    NMG_CK_LOOP(lu->l_p);
    const struct loop_a *lg = lu->l_p->lg_p;
    NMG_CK_LOOP_A(lg);
    const bool dbg = (nmg_debug & NMG_DEBUG_PT_FU) != 0;
    const fastf_t *pt = fpi->pt;

    if (outside_box(pt, lg->min_pt, lg->max_pt, fpi->tol->dist)) {
        if (dbg) {
            zu_log("nmg_class_pnt_lu(pt(%g %g %g) outside loop RPP\n", pt[0], pt[1], pt[2]);
            zu_log("   lu RPP: (%g %g %g) <-> (%g %g %g)\n", lg->min_pt[0], lg->min_pt[1],
                   lg->min_pt[2], lg->max_pt[0], lg->max_pt[1], lg->max_pt[2]);
        }
        return lu->orientation == OT_SAME ? NMG_CLASS_AoutB : NMG_CLASS_AinB;
    }

    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    int lu_class = NMG_CLASS_Unknown;
    if (child == NMG_EDGEUSE_MAGIC) {
        const bool crack = nmg_loop_is_a_crack(lu) != 0;
        if (crack && lu->orientation == OT_OPPOSITE) {
            if (dbg) zu_log("nmg_class_pnt_lu() ignoring OT_OPPOSITE crack loop\n");
            return NMG_CLASS_AinB;
        }
        if (!dbg) return quick_edge_loop_class(fpi, lu, crack, in_out_only, vlfree);
        struct zu_list edge_hd;
        ZU_LIST_INIT(&edge_hd);
        bool touched = false;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const struct edge_info *ei = nmg_class_pt_eu(fpi, eu, &edge_hd, in_out_only);
            if (!in_out_only && ei->ved_p->dist < fpi->tol->dist_sq) {
                if (dbg) zu_log("loop class already known (pt must touch edge)\n");
                touched = true;
                break;
            }
        }
        if (touched) {
            lu_class = NMG_CLASS_AinB;
        } else if (crack) {
            lu_class = NMG_CLASS_AoutB;
        } else {
            lu_class = compute_loop_class(fpi, lu, &edge_hd, vlfree);
        }
        free_edge_list(&edge_hd);
    } else if (child == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu = reinterpret_cast<const struct vertexuse *>(lu->down_hd.forw);
        NMG_CK_VERTEXUSE(vu);
        const struct vertex *v = vu->v_p;
        struct ve_dist *ved = nullptr;
        for (struct zu_list *p = fpi->ve_dh.forw; p != &fpi->ve_dh; p = p->forw) {
            ZU_ASSERT(p != NULL);
            struct ve_dist *cand = reinterpret_cast<struct ve_dist *>(p);
            NMG_CK_VED(cand);
            if (cand->magic_p == &v->magic) {
                ved = cand;
                break;
            }
        }
        if (!ved) {
            ved = new_ve_dist(fpi, &v->magic, v, v);
            vect_t delta;
            VSUB2(delta, pt, vertex_pt(v));
            ved->dist = sqrt(MAGSQ(delta));
            // The plain distance is compared with the squared tolerance, as callers expect
            ved->status = ved->dist < fpi->tol->dist_sq ? kVertexTouched : kVertexMissed;
            zu_list_append(&fpi->ve_dh, &ved->l);
            if (ved->status == kVertexTouched && fpi->vu_func && fpi->hits == 1)
                fpi->vu_func(const_cast<struct vertexuse *>(vu), fpi->pt, fpi->priv);
        }
        if (ved->status == kVertexTouched && fpi->vu_func && fpi->hits == 2)
            fpi->vu_func(const_cast<struct vertexuse *>(vu), fpi->pt, fpi->priv);
        if (lu->orientation == OT_OPPOSITE) {
            lu_class = NMG_CLASS_AinB;
        } else {
            lu_class = ved->status == kVertexTouched ? NMG_CLASS_AinB : NMG_CLASS_AoutB;
        }
        if (dbg) zu_log("nmg_class_pnt_lu() pt classed %s vs loop\n", nmg_class_name(lu_class));
    } else {
        zu_log("%s:%d bad child of loopuse\n", __FILE__, __LINE__);
        zu_bomb("nmg_class_pnt_lu() crash and burn\n");
    }
    return lu_class;
}

}  // namespace

const char *nmg_rt_inout_str(int code) {
    switch (code) {
        case 0x11:
            return "IN_IN";
        case 0x12:
            return "IN_ON";
        case 0x14:
            return "IN_OUT";
        case 0x21:
            return "ON_IN";
        case 0x24:
            return "ON_OUT";
        case 0x41:
            return "OUT_IN";
        case 0x42:
            return "OUT_ON";
        case 0x44:
            return "OUT_OUT";
        case 0x88:
            return "ANY_ANY";
        default:
            return "?_?\n";
    }
}

int nmg_eu_is_part_of_crack(const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC) return 0;
    const struct loopuse *lu = eu->up.lu_p;
    NMG_CK_LOOPUSE(lu);
    const struct vertex *start = eu->vu_p->v_p, *end = eu->eumate_p->vu_p->v_p;
    // Every edgeuse that starts at the end vertex is on that vertex's use list
    NMG_CK_VERTEX(end);
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &end->vu_hd) {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *other = vu->up.eu_p;
        if (other == eu || other->up.lu_p != lu) continue;
        NMG_CK_EDGEUSE(other);
        if (other->eumate_p->vu_p->v_p == start) return 1;
    }
    return 0;
}

int nmg_class_pnt_fu_except(const point_t pt, const struct faceuse *fu,
                            const struct loopuse *ignore_lu, nmg_class_eu_callback eu_func,
                            nmg_class_vu_callback vu_func, void *priv, const int call_on_hits,
                            const int in_out_only, struct zu_list *vlfree,
                            const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu);
    const bool dbg = (nmg_debug & NMG_DEBUG_PT_FU) != 0;
    if (dbg)
        zu_log("nmg_class_pnt_fu_except(pt=(%g %g %g), fu=%p)\n", pt[0], pt[1], pt[2],
               (const void *)fu);
    if (fu->orientation != OT_SAME) zu_bomb("nmg_class_pnt_fu_except() not OT_SAME\n");
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    if (ignore_lu) NMG_CK_LOOPUSE(ignore_lu);
    NMG_CK_TOL(tol);

    plane_t n;
    nmgcore::fu_plane(n, fu);
    const double dist = VDOT(n, pt) - n[3];
    if (fabs(dist) > tol->dist) {
        zu_log(
            "nmg_class_pnt_fu_except() ERROR, point (%g, %g, %g)\nnot on face %g %g %g %g, "
            "\ndist=%g\n",
            pt[0], pt[1], pt[2], n[0], n[1], n[2], n[3], dist);
    }

    if (outside_box(pt, f->min_pt, f->max_pt, tol->dist)) {
        if (dbg)
            zu_log("nmg_class_pnt_fu_except((%g %g %g) outside face RPP\n", pt[0], pt[1], pt[2]);
        return NMG_CLASS_AoutB;
    }

    struct fu_pt_info fpi;
    fpi.magic = kFuPtInfoMagic;
    fpi.tol = tol;
    fpi.fu_p = fu;
    ZU_LIST_INIT(&fpi.ve_dh);
    HMOVE(fpi.norm, n);
    VMOVE(fpi.pt, pt);
    fpi.eu_func = eu_func;
    fpi.vu_func = vu_func;
    fpi.priv = priv;
    fpi.hits = call_on_hits;
    NodePool pool;
    fpi.pool = &pool;
    fpi.turns_if_touching = true;

    int ot_same[4] = {0, 0, 0, 0}, ot_opposite[4] = {0, 0, 0, 0};
    int ot_same_in = 0, ot_opposite_out = 0;

    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (ignore_lu && (lu == ignore_lu || lu == ignore_lu->lumate_p)) continue;
        if (lu->orientation == OT_BOOLPLACE) continue;
        if (lu->orientation != OT_SAME && lu->orientation != OT_OPPOSITE) {
            zu_bomb(
                "nmg_class_pnt_fu_except() lu orientation is not OT_SAME, OT_OPPOSITE or "
                "OT_BOOLPLACE\n");
        }
        const int lu_class = nmg_class_pnt_lu(lu, &fpi, in_out_only, vlfree);
        if (dbg)
            zu_log("loop %s says pt is %s\n", nmg_orientation(lu->orientation),
                   nmg_class_name(lu_class));
        if (lu_class < 0 || lu_class > 3) {
            zu_log("nmg_class_pnt_fu_except() lu_class=%s %d\n", nmg_class_name(lu_class),
                   lu_class);
            zu_bomb("nmg_class_pnt_fu_except() bad lu_class\n");
        }
        if (lu->orientation == OT_OPPOSITE) {
            ot_opposite[lu_class]++;
            if (lu_class == NMG_CLASS_AoutB) ot_opposite_out++;
        } else {
            ot_same[lu_class]++;
            if (lu_class != NMG_CLASS_AoutB) ot_same_in++;
        }
    }

    const char *counts = "loops in/onS/onA/out ot_same=%d/%d/%d/%d ot_opp=%d/%d/%d/%d\n";
    if (dbg) {
        zu_log("loops ot_same_in:%d ot_opposite_out:%d\n", ot_same_in, ot_opposite_out);
        zu_log(counts, ot_same[0], ot_same[1], ot_same[2], ot_same[3], ot_opposite[0],
               ot_opposite[1], ot_opposite[2], ot_opposite[3]);
    }

    int cls;
    if (ot_same_in == ot_opposite_out) {
        cls = NMG_CLASS_AoutB;
    } else if (ot_same_in > ot_opposite_out) {
        cls = NMG_CLASS_AinB;
    } else {
        // Inside more holes than outer boundaries: the face's loops are inconsistent
        zu_log(counts, ot_same[0], ot_same[1], ot_same[2], ot_same[3], ot_opposite[0],
               ot_opposite[1], ot_opposite[2], ot_opposite[3]);
        zu_log(
            "nmg_class_pnt_fu_except(%g %g %g)\nParity error @ %s:%d ot_same_in:%d "
            "ot_opposite_out:%d\n",
            pt[0], pt[1], pt[2], __FILE__, __LINE__, ot_same_in, ot_opposite_out);
        zu_log("fu=%p\n", (const void *)fu);
        nmg_pr_fu_briefly(fu, "");
        nmg_plot_parity_error(fu, pt, vlfree);
        zu_bomb("nmg_class_pnt_fu_except() loop classification parity error\n");
    }

    free_ve_dist_list(&fpi.ve_dh);
    if (dbg) zu_log("nmg_class_pnt_fu_except() returns %s\n", nmg_class_name(cls));
    return cls;
}

int nmg_class_pnt_lu_except(const point_t pt, const struct loopuse *lu, const struct edge *e_p,
                            struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_LOOPUSE(lu);
    const bool dbg = (nmg_debug & NMG_DEBUG_PT_FU) != 0;
    if (e_p) NMG_CK_EDGE(e_p);
    if (dbg) {
        zu_log("nmg_class_pnt_lu_except((%g %g %g) %p ", pt[0], pt[1], pt[2], (const void *)lu);
        if (e_p) {
            const fastf_t *a = eu_start(e_p->eu_p), *b = eu_end(e_p->eu_p);
            zu_log(" e_p=(%g %g %g) <-> (%g %g %g))\n", a[0], a[1], a[2], b[0], b[1], b[2]);
        } else {
            zu_log(" e_p=(NULL))\n");
        }
    }
    NMG_CK_TOL(tol);
    NMG_CK_FACEUSE(lu->up.fu_p);
    const struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACE(fu->f_p);
    NMG_CK_FACE_G_PLANE(fu->f_p->g.plane_p);
    NMG_CK_LOOP(lu->l_p);
    const struct loop_a *lg = lu->l_p->lg_p;
    NMG_CK_LOOP_A(lg);

    plane_t n;
    nmgcore::fu_plane(n, fu);
    const double dist = VDOT(n, pt) - n[3];
    if (fabs(dist) > tol->dist) {
        zu_log(
            "nmg_class_pnt_lu_except() ERROR, point (%g, %g, %g)\nnot on face %g %g %g %g, "
            "\ndist=%g\n",
            pt[0], pt[1], pt[2], n[0], n[1], n[2], n[3], dist);
    }

    if (outside_box(pt, lg->min_pt, lg->max_pt, tol->dist)) {
        if (dbg)
            zu_log("nmg_class_pnt_lu_except(pt(%g %g %g) outside loop RPP\n", pt[0], pt[1], pt[2]);
        if (lu->orientation == OT_SAME) return NMG_CLASS_AoutB;
        if (lu->orientation == OT_OPPOSITE) return NMG_CLASS_AinB;
        zu_log("What kind of loop is this anyway? %s?\n", nmg_orientation(lu->orientation));
        zu_bomb("");
    }

    if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
        zu_log("%s:%d Improper use of nmg_class_pnt_lu_except(pt(%g %g %g), vu)\n", __FILE__,
               __LINE__, pt[0], pt[1], pt[2]);
        zu_bomb("giving up\n");
    }

    struct fu_pt_info fpi;
    fpi.magic = kFuPtInfoMagic;
    fpi.tol = tol;
    fpi.fu_p = fu;
    ZU_LIST_INIT(&fpi.ve_dh);
    HMOVE(fpi.norm, n);
    VMOVE(fpi.pt, pt);
    fpi.eu_func = nullptr;
    fpi.vu_func = nullptr;
    fpi.priv = nullptr;
    fpi.hits = 0;
    NodePool pool;
    fpi.pool = &pool;
    fpi.turns_if_touching = e_p == nullptr;

    struct zu_list edge_hd;
    ZU_LIST_INIT(&edge_hd);
    int lu_class = NMG_CLASS_Unknown;
    bool touched = false;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(eu);
        if (eu->e_p == e_p) {
            if (dbg) {
                const fastf_t *a = eu_start(eu), *b = eu_end(eu);
                zu_log("skipping edgeuse (%g %g %g) -> (%g %g %g) on \"except\" edge\n", a[0], a[1],
                       a[2], b[0], b[1], b[2]);
            }
            continue;
        }
        const struct edge_info *ei = nmg_class_pt_eu(&fpi, eu, &edge_hd, 0);
        if (ei->ved_p->dist < tol->dist_sq) {
            if (dbg) zu_log("loop class already known (pt must touch edge)\n");
            touched = true;
            break;
        }
    }
    if (touched) {
        lu_class = NMG_CLASS_AonBshared;
    } else {
        lu_class = compute_loop_class(&fpi, lu, &edge_hd, vlfree);
    }

    free_edge_list(&edge_hd);
    free_ve_dist_list(&fpi.ve_dh);
    if (dbg) zu_log("nmg_class_pnt_lu_except() returns %s\n", nmg_class_name(lu_class));
    return lu_class;
}

size_t nmg_class_scratch_mark(void) {
    return NodePool::lent();
}

void nmg_class_scratch_release(size_t mark) {
    NodePool::release_to(mark);
}
