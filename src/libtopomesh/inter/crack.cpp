// Shell cracking: every face pair of two shells is intersected (crossing or coplanar), then the
// wire loops, wire edges and lone vertices of each shell are intersected with the other, so that
// the two shells share vertices and edges wherever they touch. Also the line in which two face
// planes meet and the cheap face-pair rejections.
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_crack.h>
#include <topomesh/nmg_cross.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "inter/inter_private.h"
#include "measure/pnt_index_private.h"
#include "plot/plot_util.h"

using nmg_inter::faceuse_plane;
using nmg_inter::polysect_dbg;
using nmg_inter::vertex_pt;

namespace {

// Numbers the shellA/shellB debug plot files of successive face pairs.
int plot_counter = 1;

bool verify_dbg() {
    return (nmg_debug & NMG_DEBUG_VERIFY) != 0;
}

// Debug plots are wanted when PLOTEM and one of FCUT, MESH, POLYSECT are set.
bool plot_dbg() {
    return (nmg_debug & (NMG_DEBUG_FCUT | NMG_DEBUG_MESH | NMG_DEBUG_POLYSECT)) &&
           (nmg_debug & NMG_DEBUG_PLOTEM);
}

bool lu_has_edges(const struct loopuse *lu) {
    return NMG_LU_CHILD_MAGIC(lu) == NMG_EDGEUSE_MAGIC;
}

// The faceuse of face f that looks outward: its fu_p, or the mate when that is OT_OPPOSITE.
struct faceuse *outward_fu(const struct face *f) {
    struct faceuse *fu = f->fu_p;
    NMG_CK_FACEUSE(fu);
    if (fu->orientation == OT_OPPOSITE) fu = fu->fumate_p;
    return fu;
}

// True unless, on some axis, a's minimum exceeds b's maximum + d or b's minimum exceeds a's
// maximum + d.
bool boxes_meet(const fastf_t *amin, const fastf_t *amax, const fastf_t *bmin, const fastf_t *bmax,
                fastf_t d) {
    for (int i = 0; i < 3; i++) {
        if (amin[i] > bmax[i] + d) return false;
        if (bmin[i] > amax[i] + d) return false;
    }
    return true;
}

// A face meets the common box [lo, hi] unless on some axis its minimum exceeds hi + d or lo
// exceeds its maximum + d.
bool face_meets_box(const struct face *f, const fastf_t *lo, const fastf_t *hi, fastf_t d) {
    for (int i = 0; i < 3; i++) {
        if (f->min_pt[i] > hi[i] + d || lo[i] > f->max_pt[i] + d) return false;
    }
    return true;
}

// 1 when every vertex of fb's edge loops lies more than tol->dist from fa's plane, all on one
// side; 0 as soon as one lies on the plane or vertices lie on both sides.
int nmg_fu_all_on_one_side(const struct faceuse *fa, const struct faceuse *fb,
                           const struct zn_tol *tol) {
    plane_t pl;
    faceuse_plane(pl, fa);
    int above = 0, below = 0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fb->lu_hd) {
        if (!lu_has_edges(lu)) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const fastf_t s = VDOT(pl, vertex_pt(eu->vu_p->v_p)) - pl[3];
            if (s < -tol->dist)
                below++;
            else if (s > tol->dist)
                above++;
            else
                return 0;
            if (above && below) return 0;
        }
    }
    return 1;
}

// The parallel test of nmg_isect_2faceuse for the vertices of fu against plane pl: false once
// the vertices fall on both sides of pl or one's distance strays from the running mean by the
// tolerance.
bool verts_parallel_to(const struct faceuse *fu, const plane_t pl, const struct zn_tol *tol) {
    int above = 0, below = 0;
    fastf_t sum = 0.0;
    int n = 0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (!lu_has_edges(lu)) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const fastf_t s = VDOT(pl, vertex_pt(eu->vu_p->v_p)) - pl[3];
            if (s > tol->dist)
                above++;
            else if (s < -tol->dist)
                below++;
            if (above && below) return false;
            sum += std::fabs(s);
            n++;
            const fastf_t dev = std::fabs(s) - sum / n;
            if (!(dev > -tol->dist && dev < tol->dist)) return false;
        }
    }
    return true;
}

// Lowers c to the per-axis minimum of the points of fu's edge-loop vertices.
void min_of_verts(point_t c, const struct faceuse *fu) {
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (!lu_has_edges(lu)) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const fastf_t *p = vertex_pt(eu->vu_p->v_p);
            for (int i = 0; i < 3; i++) c[i] = std::min(c[i], p[i]);
        }
    }
}

// |x| snapped to the nearest integer when within 2^-23 of it.
fastf_t snapped_abs(fastf_t x) {
    const fastf_t a = std::fabs(x);
    const fastf_t r = std::nearbyint(a);
    return std::fabs(a - r) < 1.1920928955078125e-7 ? r : a;
}

void print_plane4(const char *label, const plane_t p) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f, %.6f)\n", label, p[0], p[1], p[2], p[3]);
}

// Intersects a wire loop of the other shell with faceuse fu: a vertex loop through its vertex,
// an edge loop edge by edge, last to first.
void nmg_isect_wireloop3p_face3p(struct nmg_inter_struct *bs, struct loopuse *lu,
                                 struct faceuse *fu, struct zu_list *vlfree) {
    NMG_CK_INTER_STRUCT(bs);
    NMG_CK_LOOPUSE(lu);
    NMG_CK_FACEUSE(fu);
    if (polysect_dbg()) {
        zu_log("nmg_isect_wireloop3p_face3p(, lu=%p, fu=%p) START\n", (void *)lu, (void *)fu);
        plane_t pl;
        faceuse_plane(pl, fu);
        print_plane4(" fg N", pl);
    }
    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    if (child == NMG_VERTEXUSE_MAGIC) {
        struct vertexuse *vu = reinterpret_cast<struct vertexuse *>(lu->down_hd.forw);
        NMG_CK_VERTEXUSE(vu);
        nmg_isect_3vertex_3face(bs, vu, fu);
        return;
    }
    if (child != NMG_EDGEUSE_MAGIC)
        zu_bomb("nmg_isect_wireloop3p_face3p() Unknown type of NMG loopuse\n");

    // Backwards, so that pieces broken off an edge (inserted after it) are not visited again.
    int discards = 0;
    for (struct zu_list *l = lu->down_hd.back; l != &lu->down_hd; l = l->back) {
        struct edgeuse *eu = reinterpret_cast<struct edgeuse *>(l);
        NMG_CK_EDGEUSE(eu);
        if (eu->up.lu_p != lu) zu_bomb("nmg_isect_wireloop3p_face3p: edge does not share loop\n");
        discards += nmg_isect_wireedge3p_face3p(bs, eu, fu, vlfree);
        nmg_ck_lueu(lu, "nmg_isect_wireloop3p_face3p");
    }
    if (polysect_dbg())
        zu_log("nmg_isect_wireloop3p_face3p(, lu=%p, fu=%p) END, discards=%d\n", (void *)lu,
               (void *)fu, discards);
}

void vshells(const struct shell *s1, const struct shell *s2) {
    nmg_vshell(&s1->r_p->s_hd, s1->r_p);
    nmg_vshell(&s2->r_p->s_hd, s2->r_p);
}

// Writes shell s to a debug plot file; a file that cannot be opened is skipped.
void plot_shell(const char *pattern, int n, const struct shell *s, struct zu_list *vlfree) {
    char name[64];
    snprintf(name, sizeof(name), pattern, n);
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;
    zu_log("overlay %s\n", name);
    nmg_pl_s(fp, s, vlfree);
    fclose(fp);
}

// ---- Finding the face pairs whose boxes meet ----

// A bounding-volume tree over the boxes of a set of faces; a query yields the table positions
// of the faces whose boxes meet a given box within a margin, in table order.
class FaceBoxTree {
  public:
    explicit FaceBoxTree(const std::vector<const struct face *> &faces) : faces_(faces) {
        order_.resize(faces.size());
        for (size_t i = 0; i < faces.size(); i++) order_[i] = (int)i;
        if (!faces.empty()) build(0, (int)faces.size());
    }

    void query(const fastf_t *mn, const fastf_t *mx, fastf_t d, std::vector<int> &out) const {
        out.clear();
        if (nodes_.empty()) return;
        std::vector<int> stack{0};
        while (!stack.empty()) {
            const Node &n = nodes_[stack.back()];
            stack.pop_back();
            if (!boxes_meet(n.mn, n.mx, mn, mx, d)) continue;
            if (n.left < 0) {
                for (int i = n.first; i < n.first + n.count; i++) {
                    const struct face *f = faces_[order_[i]];
                    if (boxes_meet(f->min_pt, f->max_pt, mn, mx, d)) out.push_back(order_[i]);
                }
            } else {
                stack.push_back(n.left);
                stack.push_back(n.right);
            }
        }
        std::sort(out.begin(), out.end());
    }

  private:
    struct Node {
        point_t mn, mx;
        int left = -1, right = -1;  // children, or -1 for a leaf
        int first = 0, count = 0;   // a leaf's slice of order_
    };
    static constexpr int kLeafSize = 4;

    int build(int first, int count) {
        Node n;
        VSETALL(n.mn, INFINITY);
        VSETALL(n.mx, -INFINITY);
        for (int i = first; i < first + count; i++) {
            const struct face *f = faces_[order_[i]];
            for (int k = 0; k < 3; k++) {
                n.mn[k] = std::min(n.mn[k], f->min_pt[k]);
                n.mx[k] = std::max(n.mx[k], f->max_pt[k]);
            }
        }
        n.first = first;
        n.count = count;
        const int idx = (int)nodes_.size();
        nodes_.push_back(n);
        if (count <= kLeafSize) return idx;
        int axis = 0;
        for (int k = 1; k < 3; k++)
            if (n.mx[k] - n.mn[k] > n.mx[axis] - n.mn[axis]) axis = k;
        const int half = count / 2;
        auto centre = [&](int i) { return faces_[i]->min_pt[axis] + faces_[i]->max_pt[axis]; };
        std::nth_element(order_.begin() + first, order_.begin() + first + half,
                         order_.begin() + first + count,
                         [&](int a, int b) { return centre(a) < centre(b); });
        const int left = build(first, half);
        const int right = build(first + half, count - half);
        nodes_[idx].left = left;
        nodes_[idx].right = right;
        return idx;
    }

    const std::vector<const struct face *> &faces_;
    std::vector<int> order_;
    std::vector<Node> nodes_;
};

}  // namespace

extern "C" int nmg_fu_touchingloops(const struct faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (!lu_has_edges(lu)) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const struct vertexuse *vu = eu->vu_p;
            const struct vertex *v = vu->v_p;
            const struct vertexuse *tvu;
            ZU_LIST_FOR(tvu, vertexuse, &v->vu_hd) {
                if (tvu == vu) continue;
                if (*tvu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
                if (tvu->up.eu_p->up.lu_p != lu) continue;
                if (nmg_debug & NMG_DEBUG_MANIF) {
                    zu_log("nmg_fu_touchingloops(lu=%p, vu=%p, v=%p)\n", (void *)lu, (void *)tvu,
                           (void *)v);
                    nmg_pr_lu_briefly(lu, "\t");
                }
                return 1;
            }
        }
    }
    return 0;
}

extern "C" int nmg_isect_2faceuse(point_t pt, vect_t dir, struct faceuse *fu1, struct faceuse *fu2,
                                  const struct zn_tol *tol) {
    VSETALL(pt, 0.0);
    VSETALL(dir, 0.0);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_TOL(tol);
    if (fu1->orientation != OT_SAME && fu1->orientation != OT_OPPOSITE)
        zu_bomb("nmg_isect_2faceuse(): invalid fu1 orientation\n");
    if (fu2->orientation != OT_SAME && fu2->orientation != OT_OPPOSITE)
        zu_bomb("nmg_isect_2faceuse(): invalid fu2 orientation\n");
    struct face *f1 = fu1->f_p;
    struct face *f2 = fu2->f_p;
    NMG_CK_FACE(f1);
    NMG_CK_FACE(f2);
    NMG_CK_FACE_G_PLANE(f1->g.plane_p);
    NMG_CK_FACE_G_PLANE(f2->g.plane_p);
    if (f1->g.plane_p == f2->g.plane_p) return -1;

    plane_t pl1, pl2;
    faceuse_plane(pl1, fu1);
    faceuse_plane(pl2, fu2);

    const bool parallel = verts_parallel_to(fu1, pl2, tol) && verts_parallel_to(fu2, pl1, tol);

    // One plane seen from two faceuses facing opposite ways has distances d and -d, so with
    // opposed normals d1 is compared with -d2; the model fuse merges such planes too.
    const fastf_t d2 = VDOT(pl1, pl2) < 0.0 ? -pl2[3] : pl2[3];
    bool coplanar = true;
    if (nmg_ck_fu_verts(fu2, f1, tol))
        coplanar = false;
    else if (nmg_ck_fu_verts(fu1, f2, tol))
        coplanar = false;
    else if (std::fabs(pl1[3] - d2) >= tol->dist)
        coplanar = false;
    if (coplanar && !parallel)
        zu_bomb("nmg_isect_2faceuse(): logic error, coplanar but not parallel\n");
    if (coplanar) return -1;
    if (parallel) return -2;

    // The line: its direction N1 x N2, its point where it crosses the plane normal to the
    // dominant axis through the lowest corner of both faces' vertices.
    point_t c;
    VSETALL(c, 1.0e73);
    min_of_verts(c, fu1);
    min_of_verts(c, fu2);
    VCROSS(dir, pl1, pl2);
    const fastf_t ax = snapped_abs(dir[X]), ay = snapped_abs(dir[Y]), az = snapped_abs(dir[Z]);
    int axis;
    if (ax >= ay && ax >= az)
        axis = X;
    else if (ay >= az)
        axis = Y;
    else
        axis = Z;
    if (dir[axis] < -1.0e-77) VREVERSE(dir, dir);
    plane_t pl3 = {0.0, 0.0, 0.0, 0.0};
    pl3[axis] = 1.0;
    pl3[3] = c[axis];
    if (zg_make_pnt_3planes(pt, pl1, pl2, pl3) < 0) return -3;
    return 0;
}

extern "C" void nmg_isect_two_generic_faces(struct faceuse *fu1, struct faceuse *fu2,
                                            struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_TOL(tol);
    struct nmg_inter_struct bs;
    memset(&bs, 0, sizeof(bs));
    bs.magic = NMG_INTER_STRUCT_MAGIC;
    bs.tol = *tol;

    struct face *f1 = fu1->f_p;
    struct face *f2 = fu2->f_p;
    NMG_CK_FACE(f1);
    NMG_CK_FACE(f2);
    NMG_CK_FACE_G_PLANE(f1->g.plane_p);
    NMG_CK_FACE_G_PLANE(f2->g.plane_p);

    if (polysect_dbg()) {
        plane_t pl1, pl2;
        faceuse_plane(pl1, fu1);
        faceuse_plane(pl2, fu2);
        zu_log("\nnmg_isect_two_generic_faces(fu1=%p, fu2=%p)\n", (void *)fu1, (void *)fu2);
        zu_log("Planes\t%gx + %gy + %gz = %g\n\t%gx + %gy + %gz = %g\n", pl1[0], pl1[1], pl1[2],
               pl1[3], pl2[0], pl2[1], pl2[2], pl2[3]);
        zu_log("Cosine of angle between planes = %g\n", VDOT(pl1, pl2));
        zu_log("fu1:\n");
        nmg_pr_fu_briefly(fu1, "\t");
        zu_log("fu2:\n");
        nmg_pr_fu_briefly(fu2, "\t");
        (void)nmg_fu_touchingloops(fu1);
        (void)nmg_fu_touchingloops(fu2);
    }

    bool shared_fg = false;
    if (f1->g.plane_p == f2->g.plane_p) {
        shared_fg = true;
        if (polysect_dbg()) zu_log("co-planar faces (shared fg)\n");
    }

    if (!boxes_meet(f2->min_pt, f2->max_pt, f1->min_pt, f1->max_pt, tol->dist)) return;
    if (nmg_fu_all_on_one_side(fu1, fu2, tol) == 1) return;
    if (nmg_fu_all_on_one_side(fu2, fu1, tol) == 1) return;

    int status = -1;
    if (!shared_fg) {
        status = nmg_isect_2faceuse(bs.pt, bs.dir, fu1, fu2, tol);
        if (polysect_dbg())
            zu_log(
                "\tnmg_isect_two_generic_faces: intersect ray start (%f, %f, %f)\n\t\tin "
                "direction (%f, %f, %f)\n",
                bs.pt[0], bs.pt[1], bs.pt[2], bs.dir[0], bs.dir[1], bs.dir[2]);
    }
    switch (status) {
        case -2:
            return;
        case -3:
            zu_bomb(
                "nmg_isect_two_generic_faces(): faceuse should have intersection but could "
                "not find it\n");
        case -1:
            bs.coplanar = 1;
            nmg_isect_two_face2p_jra(&bs, fu1, fu2, vlfree);
            break;
        case 0:
            bs.coplanar = 0;
            nmg_isect_two_face3p(&bs, fu1, fu2, vlfree);
            break;
        default:
            zu_bomb(
                "nmg_isect_two_generic_faces(): invalid return code from function "
                "nmg_isect_2faceuse\n");
    }

    nmg_isect2d_cleanup(&bs);
    (void)nmg_unbreak_region_edges(&fu1->l.magic, vlfree);
    (void)nmg_unbreak_region_edges(&fu2->l.magic, vlfree);

    if (plot_dbg()) {
        nmg_pl_2fu("Iface%d.plot3", fu2, fu1, 0, vlfree);
        nmg_face_plot(fu1, vlfree);
        nmg_face_plot(fu2, vlfree);
        const int n = plot_counter++;
        plot_shell("shellA%d.plot3", n, fu1->s_p, vlfree);
        plot_shell("shellB%d.plot3", n, fu2->s_p, vlfree);
    }

    if (verify_dbg()) {
        nmg_region_v_unique(fu1->s_p->r_p, vlfree, &bs.tol);
        nmg_region_v_unique(fu2->s_p->r_p, vlfree, &bs.tol);
        (void)nmg_fu_touchingloops(fu1);
        (void)nmg_fu_touchingloops(fu2);
        (void)nmg_ck_face_worthless_edges(fu1);
        (void)nmg_ck_face_worthless_edges(fu2);
    }
}

namespace {

// What one crack holds while it runs. A crack abandoned by a jump to a recovery point never
// reaches its end: the recovering caller releases the cracks begun since the depth it noted
// (nmg_crack_scratch_mark, nmg_crack_scratch_release), which also closes the point index.
struct CrackWork {
    std::optional<nmgmisc::PntIndexScope> pnt_index;  // closed last
    struct zu_ptbl faces1 {}, faces2 {}, vert_list1 {}, vert_list2 {};
    struct nmg_inter_struct is {};
    std::vector<const struct face *> cand2;
    std::optional<FaceBoxTree> tree;
    std::vector<int> hits;

    ~CrackWork() {
        for (struct zu_ptbl *t : {&faces1, &faces2, &vert_list1, &vert_list2})
            if (t->l.magic == ZU_PTBL_MAGIC) zu_ptbl_free(t);
        if (is.mag1) zu_free(is.mag1, "nmg_crackshells: mag1");
        if (is.mag2) zu_free(is.mag2, "nmg_crackshells: mag2");
        if (is.magic == NMG_INTER_STRUCT_MAGIC) nmg_isect2d_cleanup(&is);
    }
};

std::vector<CrackWork *> &live_cracks() {
    static thread_local std::vector<CrackWork *> live;
    return live;
}

// The crack's record, registered while it lives.
struct CrackScope {
    CrackWork *w = new CrackWork;
    CrackScope() { live_cracks().push_back(w); }
    ~CrackScope() {
        live_cracks().pop_back();
        delete w;
    }
};

}  // namespace

extern "C" size_t nmg_crack_scratch_mark(void) { return live_cracks().size(); }

extern "C" void nmg_crack_scratch_release(size_t mark) {
    std::vector<CrackWork *> &live = live_cracks();
    while (live.size() > mark) {
        delete live.back();
        live.pop_back();
    }
}

extern "C" void nmg_crackshells(struct shell *s1, struct shell *s2, struct zu_list *vlfree,
                                const struct zn_tol *tol) {
    NMG_CK_SHELL(s1);
    NMG_CK_SHELL(s2);
    NMG_CK_TOL(tol);
    if (polysect_dbg()) zu_log("nmg_crackshells(s1=%p, s2=%p)\n", (void *)s1, (void *)s2);
    if (s1->r_p->m_p != s2->r_p->m_p)
        zu_bomb("nmg_crackshells(): shells are not in the same model");
    if (verify_dbg()) {
        nmg_ck_vs_in_region(s1->r_p, vlfree, tol);
        nmg_ck_vs_in_region(s2->r_p, vlfree, tol);
    }

    const struct shell_a *sa1 = s1->sa_p;
    const struct shell_a *sa2 = s2->sa_p;
    NMG_CK_SHELL_A(sa1);
    NMG_CK_SHELL_A(sa2);
    const fastf_t d = tol->dist;
    for (int i = 0; i < 3; i++)
        if (sa1->min_pt[i] > sa2->max_pt[i] + d) return;
    for (int i = 0; i < 3; i++)
        if (sa2->min_pt[i] > sa1->max_pt[i] + d) return;

    CrackScope scope;
    CrackWork &w = *scope.w;
    // Vertex searches by point answer from an index of the model while the shells are cracked.
    w.pnt_index.emplace(s1->r_p->m_p, tol);

    struct zu_ptbl &faces1 = w.faces1, &faces2 = w.faces2;  // set up by the tabulation
    nmg_face_tabulate(&faces1, &s1->l.magic, vlfree);
    nmg_face_tabulate(&faces2, &s2->l.magic, vlfree);
    point_t lo, hi;
    for (int i = 0; i < 3; i++) {
        lo[i] = std::max(sa1->min_pt[i], sa2->min_pt[i]);
        hi[i] = std::min(sa1->max_pt[i], sa2->max_pt[i]);
    }

    struct zu_ptbl &vert_list1 = w.vert_list1, &vert_list2 = w.vert_list2;
    struct nmg_inter_struct &is = w.is;
    is.magic = NMG_INTER_STRUCT_MAGIC;
    is.tol = *tol;
    zu_ptbl_init(&vert_list1, 64, "&vert_list1");
    zu_ptbl_init(&vert_list2, 64, "&vert_list2");
    is.l1 = &vert_list1;
    is.l2 = &vert_list2;
    is.s1 = s1;
    is.s2 = s2;
    if (verify_dbg()) vshells(s1, s2);

    // The faces of s2 that meet the common box, with a tree over their boxes to find the ones
    // a face of s1 can touch. The pairs and their order are those of the full double loop over
    // the two tables (pairs whose face boxes are apart do nothing); under POLYSECT every pair is
    // handed to the dispatcher, so that its log shows them all.
    std::vector<const struct face *> &cand2 = w.cand2;
    for (int64_t j = 0; j < faces2.count; j++) {
        const struct face *f2 = (const struct face *)ZU_PTBL_GET(&faces2, j);
        if (face_meets_box(f2, lo, hi, d)) {
            cand2.push_back(f2);
        }
    }
    const bool every_pair = polysect_dbg();
    const FaceBoxTree &tree = w.tree.emplace(cand2);
    // Face boxes move by no more than the tolerance while faces are cut, so the search margin
    // is kept wider than the dispatcher's own box test.
    const fastf_t search_margin = 8.0 * d;
    std::vector<int> &hits = w.hits;

    for (int64_t i = 0; i < faces1.count; i++) {
        const struct face *f1 = (const struct face *)ZU_PTBL_GET(&faces1, i);
        NMG_CK_FACE(f1);
        struct faceuse *fu1 = outward_fu(f1);
        if (!face_meets_box(f1, lo, hi, d)) continue;

        if (every_pair) {
            for (size_t k = 0; k < cand2.size(); k++)
                nmg_isect_two_generic_faces(fu1, outward_fu(cand2[k]), vlfree, tol);
        } else {
            tree.query(f1->min_pt, f1->max_pt, search_margin, hits);
            for (int k : hits) nmg_isect_two_generic_faces(fu1, outward_fu(cand2[k]), vlfree, tol);
        }

        // The wire loops, wire edges and lone vertex of s2 against this face.
        is.fu1 = fu1;
        is.fu2 = nullptr;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &s2->lu_hd) nmg_isect_wireloop3p_face3p(&is, lu, fu1, vlfree);
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &s2->eu_hd)
        (void) nmg_isect_wireedge3p_face3p(&is, eu, fu1, vlfree);
        if (s2->vu_p) nmg_isect_3vertex_3face(&is, s2->vu_p, fu1);

        if (verify_dbg()) vshells(s1, s2);
    }

    zu_ptbl_free(&faces1);
    zu_ptbl_free(&faces2);
    is.fu1 = nullptr;
    is.fu2 = nullptr;

    // Wires of s1 against all of s2.
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &s1->lu_hd) {
        if (!lu_has_edges(lu)) continue;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) nmg_isect_edge3p_shell(&is, eu, s2, vlfree);
    }
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s1->eu_hd) nmg_isect_edge3p_shell(&is, eu, s2, vlfree);

    // The lone vertex of s1 against the faces and the wire edges of s2.
    if (s1->vu_p) {
        struct vertexuse *vu = s1->vu_p;
        struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s2->fu_hd) {
            if (fu->orientation == OT_SAME) nmg_isect_3vertex_3face(&is, vu, fu);
        }
        ZU_LIST_FOR(lu, loopuse, &s2->lu_hd) {
            if (!lu_has_edges(lu)) continue;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) nmg_isect_vertex3_edge3p(&is, vu, eu);
        }
        ZU_LIST_FOR(eu, edgeuse, &s2->eu_hd) nmg_isect_vertex3_edge3p(&is, vu, eu);
    }

    zu_ptbl_free(&vert_list1);
    zu_ptbl_free(&vert_list2);
    is.l1 = nullptr;
    is.l2 = nullptr;
    // The distance arrays that enlisting grew for the wire work.
    if (is.mag1) zu_free(is.mag1, "nmg_crackshells: mag1");
    if (is.mag2) zu_free(is.mag2, "nmg_crackshells: mag2");
    is.mag1 = is.mag2 = nullptr;
    is.mag_len = 0;
    (void)nmg_unbreak_region_edges(&s1->l.magic, vlfree);
    (void)nmg_unbreak_region_edges(&s2->l.magic, vlfree);
    nmg_isect2d_cleanup(&is);

    if (verify_dbg()) {
        vshells(s1, s2);
        nmg_ck_vs_in_region(s1->r_p, vlfree, tol);
        nmg_ck_vs_in_region(s2->r_p, vlfree, tol);
    }
}
