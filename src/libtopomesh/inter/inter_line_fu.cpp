// The line of intersection of two faces against the edges and self-loops of one of them. Work is
// done per edge geometry: each line geometry of the face is met once with the line, and every
// edgeuse on that geometry is then broken or listed at the one hit, so that edges lying on one
// line share one vertex there. A vertex where the face's edges already meet the line's edge
// geometry is used in preference to a computed point.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_inter_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/ptbl.h>
#include <zv/plot3.h>

#include <atomic>
#include <cmath>
#include <cstdio>

#include "inter/inter_geom_private.h"
#include "plot/plot_util.h"

using nmginter::polysect;
using nmginter::print_pnt;

namespace {

// Numbers the "Itopo%d.plot3" debug plots.
std::atomic<int> itopo_plot_count{0};

// Distance recorded for a vertexuse whose line parameter was never computed: the face cutter
// treats it as unknown and measures the distance itself.
constexpr fastf_t kUnknownDist = MAX_FASTF;

bool inside_fu(const point_t p, const struct faceuse *fu, struct zu_list *vlfree,
               const struct zn_tol *tol) {
    return nmg_class_pnt_fu_except(p, fu, nullptr, nullptr, nullptr, nullptr, 0, 0, vlfree, tol) !=
           NMG_CLASS_AoutB;
}

bool in_box(const point_t p, const point_t min, const point_t max) {
    for (int i = 0; i < 3; i++)
        if (p[i] < min[i] || p[i] > max[i]) return false;
    return true;
}

double plane_dist(const plane_t pl, const point_t p) {
    return VDOT(pl, p) - pl[3];
}

void print_vec3(const char *label, const fastf_t *v) {
    print_pnt(label, v);
}

// Red: on_eg's ray and then a line to the hit vertex; yellow: the same for eg1.
void plot_topo_hit(const struct edge_g_lseg *on_eg, const struct edge_g_lseg *eg1,
                   const struct vertex *hit_v) {
    char name[64];
    snprintf(name, sizeof name, "Itopo%d.plot3", itopo_plot_count.fetch_add(1));
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;
    const bool has_pt = hit_v->vg_p != nullptr;
    plot3_pl_color(fp, 255, 0, 0);
    plot3_pdv_3ray(fp, on_eg->e_pt, on_eg->e_dir, 1.0);
    if (has_pt) plot3_pdv_3cont(fp, hit_v->vg_p->coord);
    plot3_pl_color(fp, 255, 255, 0);
    plot3_pdv_3ray(fp, eg1->e_pt, eg1->e_dir, 1.0);
    if (has_pt) plot3_pdv_3cont(fp, hit_v->vg_p->coord);
    fclose(fp);
    zu_log("overlay %s red is on_eg, yellow is eg1\n", name);
}

// The state of one pass over an edge geometry: where (if anywhere) the line meets it.
struct Hit {
    struct vertex *v = nullptr;   // the hit vertex, once one is known
    bool has_pt = false;          // false in the geometry/topology mismatch case
    point_t pt = {0, 0, 0};       // the 3D hit point
    point_t pt2d = {0, 0, 0};     // the hit point in faceuse 1's 2D frame
    fastf_t dist = kUnknownDist;  // line parameter of the hit, or unknown
};

// Steps of the geometry walk after one geometry.
enum class Next { kGeometry, kRestart };

class LineFace {
  public:
    LineFace(struct nmg_inter_struct *is, struct faceuse *fu1, struct faceuse *fu2,
             struct zu_ptbl *eu1_list, struct zu_ptbl *eu2_list, struct zu_list *vlfree)
        : is_(is),
          fu1_(fu1),
          fu2_(fu2),
          eu1_list_(eu1_list),
          eu2_list_(eu2_list),
          vlfree_(vlfree),
          tol_(&is->tol) {}

    void run() {
        struct zu_ptbl egs;
    again:
        nmg_edge_g_tabulate(&egs, &fu1_->l.magic, vlfree_);
        for (int64_t i = egs.count - 1; i >= 0; i--) {
            struct edge_g_lseg *eg1 = (struct edge_g_lseg *)ZU_PTBL_GET(&egs, i);
            NMG_CK_EDGE_G_LSEG(eg1);
            if (polysect()) zu_log("\tChecking eg=%p\n", (void *)eg1);
            if (one_geometry(eg1) == Next::kRestart) {
                zu_ptbl_free(&egs);
                goto again;
            }
        }
        zu_ptbl_free(&egs);
        self_loops();
    }

  private:
    Next one_geometry(struct edge_g_lseg *eg1) {
        if (eg1 == is_->on_eg) {
            collinear();
            return Next::kGeometry;
        }

        point_t eg_pt2d;
        vect_t eg_dir2d;
        MAT4X3PNT(eg_pt2d, is_->proj, eg1->e_pt);
        MAT4X3VEC(eg_dir2d, is_->proj, eg1->e_dir);
        fastf_t dist[2] = {-INFINITY, -INFINITY};
        const int code = zg_isect_line2_line2(dist, is_->pt2d, is_->dir2d, eg_pt2d, eg_dir2d, tol_);

        if (code == 0) {
            if (is_->on_eg) {
                zu_log(
                    "nmg_isect_line2_face2pNEW() edge_g not shared, geometry says lines are "
                    "collinear.\n");
                fuse_onto_on_eg(eg1);
            } else {
                if (polysect())
                    zu_log("NOTICE: setting on_eg to eg1 and continuing with collinear case.\n");
                is_->on_eg = eg1;
            }
            collinear();
            return Next::kGeometry;
        }

        Hit hit;
        if (is_->on_eg) {
            const struct edge_g_lseg *on_eg = is_->on_eg;
            if (zg_2line3_colinear(eg1->e_pt, eg1->e_dir, on_eg->e_pt, on_eg->e_dir, 100000.0,
                                   tol_)) {
                fuse_onto_on_eg(eg1);
                collinear();
                return Next::kGeometry;
            }
            if (polysect())
                zu_log(
                    "non-colinear.  Searching for topological intersection between on_eg and "
                    "eg1\n");
            struct vertex *v = nmg_common_v_2eg(eg1, is_->on_eg, tol_);
            if (v) {
                // Only a crossing of the 2D lines computed a line parameter.
                if (!topological_hit(eg1, v, code == 1 ? dist[0] : kUnknownDist, hit))
                    return Next::kGeometry;
            } else if (code == 1) {
                if (!geometric_hit(dist[0], hit)) return Next::kGeometry;
            } else {
                return Next::kGeometry;
            }
        } else if (code == 1) {
            if (!geometric_hit(dist[0], hit)) return Next::kGeometry;
        } else {
            mismatch(eg1, eg_pt2d, eg_dir2d);
        }
        return edge_walk(eg1, hit);
    }

    void fuse_onto_on_eg(struct edge_g_lseg *eg1) {
        nmg_pr_eg((const uint32_t *)eg1, 0);
        nmg_pr_eg((const uint32_t *)is_->on_eg, 0);
        zu_log("nmg_isect_line2_face2pNEW() eg1 collinear to on_eg?\n");
        zu_log("fusing eg1 with on_eg, handling as collinear\n");
        nmg_jeg(is_->on_eg, eg1);
    }

    // Lists the ends of edges on the line's own geometry that lie on the line and in the other
    // face, for both faces' tables.
    void collinear() {
        if (polysect()) zu_log("\tThis edge_geom generated the line.  Enlisting.\n");
        list_on_line_ends(eu1_list_, is_->fu2, fu2_);
        list_on_line_ends(eu2_list_, is_->fu1, fu1_);
    }

    void list_on_line_ends(struct zu_ptbl *eus, const struct faceuse *plane_fu,
                           const struct faceuse *other_fu) {
        if (!eus) return;
        const struct edge_g_lseg *on_eg = is_->on_eg;
        plane_t pl;
        if (plane_fu) nmginter::fu_plane(pl, plane_fu);
        for (int64_t i = 0; i < eus->count; i++) {
            const struct edgeuse *eu = (const struct edgeuse *)ZU_PTBL_GET(eus, i);
            NMG_CK_EDGEUSE(eu);
            if (eu->g.lseg_p != on_eg) continue;
            const struct vertexuse *ends[2] = {eu->vu_p, nmginter::next_eu(eu)->vu_p};
            for (const struct vertexuse *vu : ends) {
                const struct vertex_g *vg = vu->v_p->vg_p;
                NMG_CK_VERTEX_G(vg);
                fastf_t d;
                point_t pca;
                (void)zg_dist_pnt3_line3(&d, pca, on_eg->e_pt, on_eg->e_dir, vg->coord, tol_);
                if (d > tol_->dist) continue;
                // On the other face's plane, within tolerance on either side.
                if (plane_fu && fabs(plane_dist(pl, vg->coord)) > tol_->dist) continue;
                if (!inside_fu(vg->coord, other_fu, vlfree_, tol_)) continue;
                vect_t rel;
                VSUB2(rel, vg->coord, is_->pt);
                nmg_enlist_one_vu(is_, vu, MAGNITUDE(rel));
            }
        }
    }

    // The 2D lines cross at line parameter t; false when the point is off either face.
    bool geometric_hit(fastf_t t, Hit &hit) {
        VJOIN1(hit.pt, is_->pt, t, is_->dir);
        if (polysect()) print_pnt("\t2 lines intersect at", hit.pt);
        const struct face *f1 = fu1_->f_p;
        if (!in_box(hit.pt, f1->min_pt, f1->max_pt)) {
            if (polysect()) {
                print_pnt("\t\tisect pt outside fu1 face RPP:", hit.pt);
                zu_log("\t\tface RPP: (%g %g %g) <-> (%g %g %g)\n", V3ARGS(f1->min_pt),
                       V3ARGS(f1->max_pt));
            }
            return false;
        }
        if (!faces_hold(hit.pt)) return false;
        hit.has_pt = true;
        hit.dist = t;
        VJOIN1(hit.pt2d, is_->pt2d, t, is_->dir2d);
        return true;
    }

    // Classifies the point against both faces, logging as the walk does; true when in both.
    bool faces_hold(const point_t p) {
        if (!inside_fu(p, fu1_, vlfree_, tol_)) {
            if (polysect())
                print_pnt("\t\tisect pt outside face fu1 (nmg_class_pnt_fu_except):", p);
            return false;
        }
        const int class2 = nmg_class_pnt_fu_except(p, fu2_, nullptr, nullptr, nullptr, nullptr, 0,
                                                   0, vlfree_, tol_);
        if (class2 == NMG_CLASS_AoutB) {
            if (polysect())
                print_pnt("\t\tisect pt outside face fu2 (nmg_class_pnt_fu_except):", p);
            return false;
        }
        if (polysect())
            zu_log("\t\tnmg_class_pnt_fu_except(fu1) returns %s\n", nmg_class_name(class2));
        return true;
    }

    // Edges on eg1 and on on_eg already meet at v; false when v is no hit in both faces.
    bool topological_hit(const struct edge_g_lseg *eg1, struct vertex *v, fastf_t t, Hit &hit) {
        if (polysect()) {
            plot_topo_hit(is_->on_eg, eg1, v);
            if (v->vg_p)
                zu_log("\tTopology intersection.  hit_v=%p (%g, %g, %g)\n", (void *)v,
                       V3ARGS(v->vg_p->coord));
        }
        if (!v->vg_p) {
            zu_log("NMG: encountered problem with hit_v at inter.c line %d\n", __LINE__);
            return false;
        }
        const fastf_t *p = v->vg_p->coord;
        const struct face *f1 = fu1_->f_p, *f2 = fu2_->f_p;
        if (!in_box(p, f1->min_pt, f1->max_pt) && !in_box(p, f2->min_pt, f2->max_pt)) {
            if (polysect()) {
                print_pnt("\t\tisect pt outside fu1 & fu2 RPP:", p);
                zu_log("\t\tfu1 RPP: (%g %g %g) <-> (%g %g %g)\n", V3ARGS(f1->min_pt),
                       V3ARGS(f1->max_pt));
                zu_log("\t\tfu2 RPP: (%g %g %g) <-> (%g %g %g)\n", V3ARGS(f2->min_pt),
                       V3ARGS(f2->max_pt));
            }
            return false;
        }
        plane_t pl1, pl2;
        nmginter::fu_plane(pl1, fu1_);
        nmginter::fu_plane(pl2, fu2_);
        if (!NEAR_ZERO(plane_dist(pl1, p), tol_->dist)) return false;
        if (!NEAR_ZERO(plane_dist(pl2, p), tol_->dist)) return false;
        if (!faces_hold(p)) return false;

        hit.v = v;
        hit.has_pt = true;
        hit.dist = t;
        VMOVE(hit.pt, p);
        nmg_get_2d_vertex(hit.pt2d, v, is_, &fu1_->l.magic);
        if (polysect()) {
            zu_log("hit_v=%p\n", (void *)v);
            print_pnt("hit3d", hit.pt);
            fprintf(stderr, "%s (%.6f, %.6g)\n", "hit2d", hit.pt2d[0], hit.pt2d[1]);
        }
        return true;
    }

    // The 2D lines neither cross nor coincide and there is no line geometry: only ends lying on
    // the line can be listed.
    void mismatch(const struct edge_g_lseg *eg1, const point_t eg_pt2d, const vect_t eg_dir2d) {
        zu_log("NOTICE: geom/topo mismatch, enlisting topo vu, hit_v=%p\n", (void *)nullptr);
        nmg_pr_eg((const uint32_t *)eg1, 0);
        if (is_->on_eg) nmg_pr_eg((const uint32_t *)is_->on_eg, 0);
        print_vec3("is->pt2d ", is_->pt2d);
        print_vec3("is->dir2d", is_->dir2d);
        print_vec3("eg_pt2d ", eg_pt2d);
        print_vec3("eg_dir2d ", eg_dir2d);
        fastf_t t = 0.0, u = 0.0;
        const int code =
            zg_isect_line3_line3(&t, &u, is_->pt, is_->dir, eg1->e_pt, eg1->e_dir, tol_);
        zu_log(" 3d line isect, code=%d\n", code);
        zu_log("NMG: encountered problem with hit_v at inter.c line %d\n", __LINE__);
    }

    void list_vu(const struct vertexuse *vu, const Hit &hit, const char *what) {
        if (polysect()) zu_log("\tlisting intersect point at %s=%p\n", what, (const void *)vu);
        nmg_enlist_one_vu(is_, vu, hit.dist);
    }

    // Breaks or lists every edgeuse of faceuse 1 on eg1 at the hit.
    Next edge_walk(const struct edge_g_lseg *eg1, Hit &hit) {
        const struct zn_tol *tol = tol_;
    restart:
        for (int64_t i = 0; i < eu1_list_->count; i++) {
            struct edgeuse *eu1 = (struct edgeuse *)ZU_PTBL_GET(eu1_list_, i);
            NMG_CK_EDGEUSE(eu1);
            if (eu1->g.lseg_p != eg1) {
                if (polysect())
                    zu_log("\t\teg %p is not eg1=%p\n", (void *)eu1->g.magic_p, (const void *)eg1);
                continue;
            }
            if (polysect()) zu_log("\tChecking eu %p\n", (void *)eu1);
            struct vertexuse *vu1a = eu1->vu_p;
            struct vertexuse *vu1b = nmginter::next_eu(eu1)->vu_p;
            struct vertex *v1a = vu1a->v_p, *v1b = vu1b->v_p;

            if (hit.v && (hit.v == v1a || hit.v == v1b)) {
                if (hit.v == v1a) list_vu(vu1a, hit, "vu1a");
                if (hit.v == v1b) list_vu(vu1b, hit, "vu1b");
                continue;
            }

            // An end already on the line is the hit, rather than a break right next to it.
            NMG_CK_VERTEX_G(v1a->vg_p);
            NMG_CK_VERTEX_G(v1b->vg_p);
            const double da = zg_distsq_line3_pnt3(is_->pt, is_->dir, v1a->vg_p->coord);
            if (polysect()) zu_log("\tvu1a is sqrt(%g) from the intersect line\n", da);
            if (da <= tol->dist_sq && !hit.v) {
                hit.v = v1a;
                if (polysect())
                    zu_log("\tnmg_isect_line2_face2pNEW: using nearby vu1a vertex %p from eu %p\n",
                           (void *)v1a, (void *)eu1);
                list_vu(vu1a, hit, "vu1a");
                continue;
            }
            const double db = zg_distsq_line3_pnt3(is_->pt, is_->dir, v1b->vg_p->coord);
            if (polysect()) zu_log("\tvu1b is sqrt(%g) from the intersect line\n", db);
            if (db <= tol->dist_sq && !hit.v) {
                hit.v = v1b;
                if (polysect())
                    zu_log("\tnmg_isect_line2_face2pNEW: using nearby vu1b vertex %p from eu %p\n",
                           (void *)v1b, (void *)eu1);
                list_vu(vu1b, hit, "vu1b");
                continue;
            }

            // Without a hit point (the mismatch case) there is nothing to place on the edge.
            if (!hit.has_pt) continue;

            point_t a2d, b2d;
            nmg_get_2d_vertex(a2d, v1a, is_, &fu1_->l.magic);
            nmg_get_2d_vertex(b2d, v1b, is_, &fu1_->l.magic);
            fastf_t ldist = 0.0;
            const int code = zg_isect_pnt2_lseg2(&ldist, a2d, b2d, hit.pt2d, tol);
            if (polysect()) zu_log("\tzg_isect_pnt2_lseg2() returned %d, ldist=%g\n", code, ldist);

            if (code == 1 || code == 2) {
                struct vertex *end_v = code == 1 ? v1a : v1b;
                if (hit.v && hit.v != end_v) {
                    // Two vertices computed for one intersection point: merge them and start
                    // the geometry walk again.
                    (void)nmg_repair_v_near_v(hit.v, end_v, is_->on_eg, eg1, 1, tol);
                    return Next::kRestart;
                }
                hit.v = end_v;
                if (polysect())
                    zu_log("\thit_v = %p (%s)\n", (void *)end_v, code == 1 ? "vu1a" : "vu1b");
                list_vu(code == 1 ? vu1a : vu1b, hit, code == 1 ? "vu1a" : "vu1b");
                continue;
            }
            if (code != 3) continue;

            // The hit lies inside the edge: break it there.
            if (!hit.v) {
                hit.v = nmg_find_pnt_in_model(nmg_find_model(&fu1_->l.magic), hit.pt, tol);
                if (hit.v && (hit.v == v1a || hit.v == v1b))
                    zu_bomb("About to make 0-length edge!\n");
            }
            struct edgeuse *new_eu = nmg_ebreaker(hit.v, eu1, tol);
            zu_ptbl_ins(eu1_list_, new_eu);
            if (hit.v) {
                if (polysect())
                    zu_log("\tre-using hit_v=%p, vu=%p\n", (void *)hit.v, (void *)new_eu->vu_p);
                if (new_eu->vu_p->v_p != hit.v) zu_bomb("hit_v changed?\n");
            } else {
                hit.v = new_eu->vu_p->v_p;
                nmg_vertex_gv(hit.v, hit.pt);
                if (polysect())
                    zu_log("\tmaking new vertex vu=%p hit_v=%p\n", (void *)new_eu->vu_p,
                           (void *)hit.v);
                if (is_->on_eg) nmg_break_eg_on_v(is_->on_eg, hit.v, tol);
            }
            if (polysect()) {
                zu_log("Faceuses after nmg_ebreaker() call\n");
                zu_log("fu1:\n");
                nmg_pr_fu_briefly(fu1_, "\t");
                zu_log("fu2:\n");
                nmg_pr_fu_briefly(fu2_, "\t");
            }
            nmg_enlist_one_vu(is_, new_eu->vu_p, hit.dist);
            goto restart;
        }
        return Next::kGeometry;
    }

    // Self-loops of faceuse 1 lying on the line.
    void self_loops() {
        for (struct zu_list *lp = fu1_->lu_hd.forw; lp != &fu1_->lu_hd; lp = lp->forw) {
            struct loopuse *lu = (struct loopuse *)lp;
            NMG_CK_LOOPUSE(lu);
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_VERTEXUSE_MAGIC) continue;
            struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
            NMG_CK_VERTEXUSE(vu);
            struct vertex *v = vu->v_p;
            NMG_CK_VERTEX_G(v->vg_p);
            if (zg_distsq_line3_pnt3(is_->pt, is_->dir, v->vg_p->coord) > tol_->dist_sq) continue;
            if (polysect()) zu_log("\tself-loop vu=%p lies on line of intersection\n", (void *)vu);
            if (is_->on_eg) nmg_break_eg_on_v(is_->on_eg, v, tol_);
            nmg_enlist_one_vu(is_, vu, kUnknownDist);
            if (!is_->on_eg) continue;  // no edge lies on the line's geometry
            break_on_eg_at(eu1_list_, v);
            break_on_eg_at(eu2_list_, v);
        }
    }

    // Breaks the table's edgeuses on on_eg at v (faceuse 1's frame), listing the new pieces.
    void break_on_eg_at(struct zu_ptbl *eus, struct vertex *v) {
        if (!eus) return;
        for (int64_t i = 0; i < eus->count; i++) {
            struct edgeuse *eu = (struct edgeuse *)ZU_PTBL_GET(eus, i);
            NMG_CK_EDGEUSE(eu);
            if (eu->g.lseg_p != is_->on_eg) continue;
            struct edgeuse *new_eu = nmg_break_eu_on_v(eu, v, fu1_, is_);
            if (!new_eu) continue;
            zu_ptbl_ins(eus, new_eu);
            nmg_enlist_one_vu(is_, new_eu->vu_p, kUnknownDist);
        }
    }

    struct nmg_inter_struct *is_;
    struct faceuse *fu1_;
    struct faceuse *fu2_;
    struct zu_ptbl *eu1_list_;
    struct zu_ptbl *eu2_list_;
    struct zu_list *vlfree_;
    const struct zn_tol *tol_;
};

}  // namespace

extern "C" void nmg_isect_line2_face2pNEW(struct nmg_inter_struct *is, struct faceuse *fu1,
                                          struct faceuse *fu2, struct zu_ptbl *eu1_list,
                                          struct zu_ptbl *eu2_list, struct zu_list *vlfree) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    ZU_CK_MAGIC(eu1_list, ZU_PTBL_MAGIC, "zu_ptbl");
    ZU_CK_MAGIC(eu2_list, ZU_PTBL_MAGIC, "zu_ptbl");
    if (polysect())
        zu_log("nmg_isect_line2_face2pNEW(, fu1=%p, fu2=%p) on_eg=%p\n", (void *)fu1, (void *)fu2,
               (void *)is->on_eg);

    // The line in faceuse 1's 2D frame.
    nmg_isect2d_prep(is, &fu1->l.magic);
    MAT4X3PNT(is->pt2d, is->proj, is->pt);
    MAT4X3VEC(is->dir2d, is->proj, is->dir);

    // Where the line parameter is never computed (no crossing of the 2D lines), vertexuses go
    // on the lists with the unknown distance 1.0e73 and no hit point is made up.
    LineFace(is, fu1, fu2, eu1_list, eu2_list, vlfree).run();
}
