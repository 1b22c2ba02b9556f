// Rays into NMG models and shells: the thread's spare hit records, record checks, the ordered hit
// list, box clipping, and the ray against shells and faces (planar faces through their plane and
// the point-in-face test, NURBS faces patch by patch).
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_rt.h>
#include <topomesh/nurb.h>
#include <topomesh/nurb_eval.h>
#include <topomesh/nurb_ray.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include <unordered_set>
#include <vector>

#include "class/face_index_private.h"
#include "core/fu_plane_private.h"
#include "isect/rt_isect_private.h"
#include "plot/plot_util.h"

extern "C" {
// The tracer shoots NMG solids from many workers at once, so each thread keeps its own spares.
// Zero-filled until first used; a thread's spares are freed when the thread ends.
NMG_EXPORT thread_local struct zu_list re_nmgfree = {0, nullptr, nullptr};
}

namespace nmgrt {

// Atomic because rays may run on many threads at once: each plot then takes a different number,
// and no two threads of a process write the same file.
std::atomic<int> ray_plot_count{0};

namespace {

// Records of undetermined face hits: they sit in the element table only, so they wait here until
// the thread's next ray (or its end) sends them back to the spares.
thread_local struct zu_list parked = {0, nullptr, nullptr};

// True for a head still zero-filled. Walking or emptying such a head would follow a null pointer,
// so the functions here that may meet an unused thread-local list ask this first.
bool list_unset(const struct zu_list *hp) {
    return hp->forw == nullptr || hp->back == nullptr;
}

// Takes the records off one at a time and frees them, so the head is left as a valid empty list.
// An unused head is left alone.
void free_list_records(struct zu_list *hd) {
    if (list_unset(hd)) return;
    while (!ZU_LIST_IS_EMPTY(hd)) {
        struct zu_list *lp = hd->forw;
        ZU_ASSERT(lp != nullptr);
        zu_list_dequeue(lp);
        // The link is the record's first member, so the link's address is also the address that
        // was allocated.
        zu_free(lp, "struct nmg_hitmiss");
    }
}

// Frees what the thread still holds when it ends.
struct SpareReaper {
    SpareReaper() = default;
    SpareReaper(const SpareReaper &) = delete;
    SpareReaper &operator=(const SpareReaper &) = delete;
    ~SpareReaper() {
        // The list heads are plain structs without destructors, so they can still be read while
        // the thread's other thread-local objects are being torn down.
        free_list_records(&parked);
        free_list_records(&re_nmgfree);
    }
};

// Passing through the declaration constructs the reaper once per thread, which registers its
// destructor for the end of that thread. A thread that never takes or parks a record registers
// nothing. That is why both get_hitmiss() and park_record() call this.
void arm_reaper() {
    thread_local SpareReaper reaper;
    (void)reaper;
}

// A new record for face f through fu, in f's table slot.
struct nmg_hitmiss *face_record(struct ray_data *rd, const struct faceuse *fu, const char *label) {
    struct nmg_hitmiss *hm = get_hitmiss(label);
    // The slot is filled before the record joins any list. If a later check stops the ray, the
    // record can still be found through the table, which nmg_rt_abandon_ray() relies on. A NURBS
    // face hit more than once overwrites its slot, and the earlier records stay reachable through
    // the hit list.
    rd->hitmiss[fu->f_p->index] = hm;
    // Points at the face rather than the use: slot_of() reads the magic number here to get back to
    // the table slot, and nmg_ck_hitmiss() stops on a record where this is null.
    hm->hit.hit_private = (void *)fu->f_p;
    hm->hit.hit_surfno = (int)fu->f_p->index;
    hm->in_use = (void *)fu;
    hm->out_use = (void *)fu;
    return hm;
}

// Settles the face as missed for this ray. The record goes into the face's slot as well as on the
// miss list, so the face's other use returns at once in isect_ray_faceuse(). The text in why is
// only logged.
void face_miss(struct ray_data *rd, const struct faceuse *fu, const char *why) {
    struct nmg_hitmiss *hm = face_record(rd, fu, "face miss");
    hm->l.magic = HITMISS_MISS;
    ZU_ASSERT(rd->miss_list.forw != nullptr);
    zu_list_insert(&rd->miss_list, &hm->l);
    if (nmg_debug & NMG_DEBUG_RT_ISECT) zu_log("%s", why);
}

// The transition of a ray through a face hit with normal n, c being the normal's cosine with the
// ray direction. Planar faces store the negated normal on exit from the outward side.
void record_face_hit(struct ray_data *rd, struct nmg_hitmiss *hm, const struct faceuse *fu,
                     const vect_t n, double c, bool planar) {
    // A ray this close to the plane has no clear entry or exit side, so it stops here. Past this
    // check the tests against SMALL_FASTF below only tell the sign of c.
    if (fabs(c) <= rd->tol->perp) {
        zu_log("%s[%d]: Ray is in plane of face?\n", __FILE__, __LINE__);
        zu_bomb("record_face_hit() I quit\n");
    }
    // With OT_SAME, c = 0.8 means the ray travels with the normal and leaves (IN_OUT), while c =
    // -0.8 means it enters (OUT_IN). OT_OPPOSITE swaps the two. For planar faces the stored normal
    // points against the ray in all four cases; for NURBS faces the exit normal points along the
    // ray.
    if (fu->orientation == OT_SAME) {
        if (c > SMALL_FASTF) {
            hm->in_out = IN_OUT;
            if (planar)
                VREVERSE(hm->out_normal, n);
            else
                VMOVE(hm->out_normal, n);
        } else {
            hm->in_out = OUT_IN;
            VMOVE(hm->in_normal, n);
        }
    } else if (fu->orientation == OT_OPPOSITE) {
        if (c > SMALL_FASTF) {
            hm->in_out = OUT_IN;
            VREVERSE(hm->in_normal, n);
        } else {
            hm->in_out = IN_OUT;
            if (planar)
                VMOVE(hm->out_normal, n);
            else
                VREVERSE(hm->out_normal, n);
        }
    } else {
        zu_log("%s %d:face orientation not SAME/OPPOSITE\n", __FILE__, __LINE__);
        zu_bomb("record_face_hit() Crash and burn\n");
    }
}

// Sends a loop's children to the edge or vertex test. A loop holds either a ring of edge uses or
// one lone vertex use, and the magic number of the first child tells which; anything else is
// corrupt topology and ends in diagnostic_rerun().
void isect_ray_loopuse(struct ray_data *rd, const struct loopuse *lu, struct zu_list *vlfree) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_LOOP(lu->l_p);
    if (lu->l_p->lg_p) NMG_CK_LOOP_A(lu->l_p->lg_p);
    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    if (child == NMG_EDGEUSE_MAGIC) {
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) isect_ray_edgeuse(rd, eu, vlfree);
    } else if (child == NMG_VERTEXUSE_MAGIC) {
        isect_ray_vertexuse(rd, reinterpret_cast<const struct vertexuse *>(lu->down_hd.forw));
    } else {
        diagnostic_rerun(rd, vlfree, __FILE__, __LINE__, "Bad child magic for loopuse\n");
    }
}

// Settles a planar face whose plane the ray crosses at rd->plane_pt, at distance rd->plane_dist.
// isect_ray_faceuse() must have set both for this face just before. The point is classified
// against the face, the outcome is kept in one record in the face's slot, and then the loops are
// tried.
void isect_ray_planar_face(struct ray_data *rd, const struct faceuse *fu, struct zu_list *vlfree) {
    const bool dbg = (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
    plane_t N;
    nmgcore::fu_plane(N, fu);
    // plane_pt was computed from the plane stored with the face, while N is the plane as seen from
    // this use. The two must describe the same surface, so a residual above the distance tolerance
    // stops the ray.
    const double dist = VDOT(N, rd->plane_pt) - N[3];
    if (fabs(dist) > rd->tol->dist) {
        zu_log("%s:%d plane_pt (%g %g %g) out of tolerance by %g\n", __FILE__, __LINE__,
               V3ARGS(rd->plane_pt), dist);
        zu_bomb("isect_ray_planar_face() dist out of tol\n");
    }
    if (dbg) {
        const struct xray *rp = rd->ray;
        zu_log("\tray (%16.10e %16.10e %16.10e) (-> %16.10e %16.10e %16.10e)\n", V3ARGS(rp->r_pt),
               V3ARGS(rp->r_dir));
        zu_log("\tplane/ray intersection point (%16.10e %16.10e %16.10e)\n", V3ARGS(rd->plane_pt));
        zu_log("\tdistance along ray to intersection point %16.10e\n", rd->plane_dist);
        zu_log("\tDIST_PNT_PLANE(%16.10e) %p %p\n", dist, (void *)fu, (void *)fu->f_p);
        zu_log("Normal %16.10e %16.10e %16.10e %16.10e)\n", V3ARGS(N), N[3]);
        vect_t d;
        VSUB2(d, rd->plane_pt, rp->r_pt);
        zu_log("recalculated plane/pt dist as %16.10e %p %p\n", VDOT(d, rp->r_dir), (void *)fu,
               (void *)fu->f_p);
        zu_log("distance tol = %16.10e\n", rd->tol->dist);
    }

    // Where the plane point lies in the face; touched edges and vertices record themselves.
    rd->subhit = 0;
    int pt_class;
    if (rd->classifying)
        pt_class = nmg_class_pnt_fu_except(rd->plane_pt, fu, nullptr, nullptr, nullptr, rd, 1, 1,
                                           vlfree, rd->tol);
    else
        pt_class = nmg_class_pnt_fu_except(rd->plane_pt, fu, nullptr, eu_touch, vu_touch, rd, 1, 0,
                                           vlfree, rd->tol);

    // A record is made whatever the class, because the slot is what marks the face as settled for
    // the rest of this ray.
    struct nmg_hitmiss *hm = face_record(rd, fu, "face hit");
    if (pt_class == NMG_CLASS_AoutB) {
        hm->l.magic = HITMISS_MISS;
        zu_list_insert(&rd->miss_list, &hm->l);
    } else if (pt_class == NMG_CLASS_AonBanti) {
        zu_log("%s[line:%d] BIZARRE ray/plane intercept point classification\n", __FILE__,
               __LINE__);
        // Listed first, so that a caller recovering from the stop hands the record back.
        hm->l.magic = HITMISS_MISS;
        zu_list_insert(&rd->miss_list, &hm->l);
        zu_bomb("isect_ray_planar_face() Bizz\n");
    } else if ((pt_class == NMG_CLASS_AinB || pt_class == NMG_CLASS_AonBshared) && rd->subhit) {
        // The edge or vertex the callback recorded owns this point.
        hm->l.magic = HITMISS_SUB;
        VMOVE(hm->hit.hit_point, rd->plane_pt);
        hm->hit.hit_dist = rd->plane_dist;
        zu_list_insert(&rd->miss_list, &hm->l);
    } else if (pt_class == NMG_CLASS_AinB || pt_class == NMG_CLASS_AonBshared) {
        VMOVE(hm->hit.hit_point, rd->plane_pt);
        hm->hit.hit_dist = rd->plane_dist;
        vect_t dir;
        unit_dir(dir, rd);
        const double c = VDOT(dir, N);
        // Without a manifold table the value is 0, so the face is handled as not 3-manifold and
        // its hit stays undetermined.
        const int manif = rd->manifolds ? rd->manifolds[fu->index] : 0;
        if (dbg) {
            fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "face Normal", V3ARGS(N));
            zu_log("cos_angle wrt ray direction: %g\n", c);
            zu_log("fu %p manifoldness = %d\n", (void *)fu, manif);
        }
        // Only a face that bounds a volume separates inside from outside, so only there can the
        // crossing be given a transition and take its place in the ordered hit list.
        if (manif & NMG_MF_3MANIFOLD) {
            record_face_hit(rd, hm, fu, N, c, true);
            hit_ins(rd, hm);
            if (dbg) plot_ray_face_hit(fu, rd->ray->r_pt, hm->hit.hit_point, vlfree);
        } else {
            // No side can be named, so the state is ANY_ANY. The record is a hit to anyone who
            // looks in the slot, but it does not enter hit_list.
            hm->in_out = ANY_ANY;
            hm->l.magic = HITMISS_HIT;
            // The use whose normal faces the ray becomes the entry side and its mate the exit
            // side. With c = -0.7 the ray comes against N, so fu is entered; with c = 0.7 it is
            // fumate_p. A grazing ray, with c just above zero, takes the first branch and does not
            // stop as it would in record_face_hit().
            if (c < rd->tol->perp) {
                VMOVE(hm->in_normal, N);
                VREVERSE(hm->out_normal, N);
                hm->in_use = (void *)fu;
                hm->out_use = (void *)fu->fumate_p;
            } else {
                VREVERSE(hm->in_normal, N);
                VMOVE(hm->out_normal, N);
                hm->in_use = (void *)fu->fumate_p;
                hm->out_use = (void *)fu;
            }
            park_record(hm);
        }
    } else {
        // A class the point-in-face test never gives: treat the face as missed.
        hm->l.magic = HITMISS_MISS;
        zu_list_insert(&rd->miss_list, &hm->l);
    }

    // Runs after a miss as well as a hit: the ray can pass the face's interior and still touch one
    // of its edges or vertices.
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) isect_ray_loopuse(rd, lu, vlfree);
}

// The (u, v) hit of the ray on a bilinear patch taken as the plane through its corners, with the
// point, distance and normal of that plane. False when there is none inside the knot ranges.
struct PlanarPatchHit {
    double u, v, dist;
    point_t pt;
    vect_t normal;
};

// Works on exactly four control points, so the caller must have checked that the patch is 2 by 2.
// Fills out only when it returns true.
bool planar_patch_hit(const struct ray_data *rd, const struct face_g_snurb *p,
                      PlanarPatchHit *out) {
    const bool dbg = (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
    if (dbg) zu_log("isect_ray_snurb_face: face is planar\n");
    const int coords = RT_NURB_EXTRACT_COORDS(p->pt_type);
    if (coords == 0) return false;
    if (coords >= 4) {
        zu_log("isect_ray_snurb_face: invalid coordinates value %d\n", coords);
        return false;
    }
    const bool rat = RT_NURB_IS_PT_RATIONAL(p->pt_type) != 0;
    point_t P[4];
    for (int i = 0; i < 4; i++) {
        const fastf_t *c = p->ctl_points + i * coords;
        // In a rational patch the last coordinate is the weight and not a position. Three
        // coordinates (2, 4, 2) therefore give n = 2 and the point (1, 2, 0): the missing z is 0
        // and the rest is divided by the weight. A zero weight leaves the point undivided.
        const int n = rat ? coords - 1 : coords;
        for (int k = 0; k < 3; k++) P[i][k] = k < n ? c[k] : 0.0;
        if (rat && c[coords - 1] != 0.0) VSCALE(P[i], P[i], 1.0 / c[coords - 1]);
        if (dbg) zu_log("\tctl_point[%d] = (%g %g %g)\n", i, V3ARGS(P[i]));
    }
    const double u0 = p->u.knots[0], u1 = p->u.knots[p->u.k_size - 1];
    const double v0 = p->v.knots[0], v1 = p->v.knots[p->v.k_size - 1];
    if (dbg) zu_log("uv range (%g %g) <-> (%g %g)\n", u0, v0, u1, v1);
    vect_t e1, e2;
    VSUB2(e1, P[1], P[0]);
    VSUB2(e2, P[2], P[0]);
    plane_t pl;
    VCROSS(pl, e1, e2);
    VUNITIZE(pl);
    pl[3] = VDOT(pl, P[0]);
    double t = 0;
    // A result below 1 means there is no single crossing point, so a ray lying in the patch's
    // plane counts as having none.
    if (zg_isect_line3_plane(&t, rd->ray->r_pt, rd->ray->r_dir, pl, rd->tol) < 1) {
        if (dbg) zu_log("\tNo intersection\n");
        return false;
    }
    point_t H;
    VJOIN1(H, rd->ray->r_pt, t, rd->ray->r_dir);
    vect_t h;
    VSUB2(h, H, P[0]);
    const double l1 = MAGSQ(e1), l2 = MAGSQ(e2);
    // An edge of almost no length gives no direction to measure along, and the divisions below
    // would blow up.
    if (l1 < SMALL_FASTF || l2 < SMALL_FASTF) return false;
    // The offset from the first corner is projected on each edge and scaled to the knot range.
    // With u from 0 to 2, an edge of length 4 and a hit 1 along it, this gives 0 + 2 * 4 / 16 =
    // 0.5.
    const double u = u0 + (u1 - u0) * VDOT(h, e1) / l1;
    const double v = v0 + (v1 - v0) * VDOT(h, e2) / l2;
    if (u < u0 || u > u1 || v < v0 || v > v1) return false;
    if (dbg) zu_log("\thit at uv=(%g %g), xyz=(%g %g %g)\n", u, v, V3ARGS(H));
    out->u = u;
    out->v = v;
    out->dist = t;
    VMOVE(out->pt, H);
    VMOVE(out->normal, pl);
    return true;
}

// Splits the surface into Bezier patches, finds the (u, v) hits of the ray on each, drops those
// trimmed away by the face's loops, and records the rest. The face may be hit several times, and
// each hit gets its own record in hit_list.
void isect_ray_snurb_face(struct ray_data *rd, const struct faceuse *fu,
                          const struct face_g_snurb *fg) {
    ZU_CK_MAGIC(rd, NMG_RAY_DATA_MAGIC, "ray data");
    NMG_CK_FACEUSE(fu);
    const bool dbg = (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
    const struct xray *rp = rd->ray;

    // Two planes whose line of intersection is the ray.
    plane_t pl1, pl2;
    // The ray direction is perpendicular to both normals, and each offset is taken at the ray's
    // start point, so both planes contain the whole line.
    zn_vec_ortho(pl1, rp->r_dir);
    pl1[3] = VDOT(pl1, rp->r_pt);
    VCROSS(pl2, pl1, rp->r_dir);
    pl2[3] = VDOT(pl2, rp->r_pt);

    struct zu_list bezier;
    ZU_LIST_INIT(&bezier);
    nmg_nurb_bezier(&bezier, fg);
    while (!ZU_LIST_IS_EMPTY(&bezier)) {
        auto *patch = reinterpret_cast<struct face_g_snurb *>(bezier.forw);
        // The patch is taken off the list before use and belongs to this loop, which frees it at
        // the bottom of the same pass.
        zu_list_dequeue(&patch->l);

        // Collect the (u, v) hits of this patch.
        struct nmg_nurb_uv_hit *hits = nullptr;
        PlanarPatchHit flat = {};
        // Order 2 with two control points each way means the patch is given by its four corners
        // alone, so the plane test can stand in for the general solver.
        const bool bilinear = patch->order[0] == 2 && patch->order[1] == 2 &&
                              patch->s_size[0] == 2 && patch->s_size[1] == 2;
        if (bilinear) {
            if (planar_patch_hit(rd, patch, &flat)) {
                hits = static_cast<struct nmg_nurb_uv_hit *>(
                    zu_calloc(1, sizeof(struct nmg_nurb_uv_hit), "hit"));
                hits->u = flat.u;
                hits->v = flat.v;
            }
        } else {
            if (dbg)
                zu_log("isect_ray_snurb_face: using planes (%g %g %g %g) (%g %g %g %g)\n",
                       V3ARGS(pl1), pl1[3], V3ARGS(pl2), pl2[3]);
            point_t bmin, bmax;
            nmg_nurb_s_bound(patch, bmin, bmax);
            // clip_ray_to_box() writes r_min and r_max, so a copy is used here and the range held
            // in the shared ray survives the patch tests.
            struct xray clip = *rp;
            if (clip_ray_to_box(&clip, rd->invdir, bmin, bmax))
                hits = nmg_nurb_intersect(patch, pl2, pl1, 1.0e-6, nullptr, 0);
        }

        while (hits) {
            struct nmg_nurb_uv_hit *h = hits;
            // The next link is read before the node is freed, on the rejected path as well as on
            // the accepted one. A bilinear patch gives a single zero-filled node, so flat belongs
            // to the only hit in the list.
            hits = h->next;
            if (dbg) zu_log("\tintersect snurb surface at uv=(%g %g)\n", h->u, h->v);

            // Inside an outer loop and not inside as many holes.
            int outer = 0, holes = 0;
            const struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                NMG_CK_LOOPUSE(lu);
                // A loop made of a lone vertex encloses no area and cannot trim anything.
                if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
                if (lu->orientation == OT_SAME) {
                    outer += nmg_uv_in_lu(h->u, h->v, lu);
                } else if (lu->orientation == OT_OPPOSITE) {
                    holes += nmg_uv_in_lu(h->u, h->v, lu);
                } else {
                    zu_log(
                        "isect_ray_snurb_face: lu orientation = %s!!\n",
                        lu->orientation > 4 ? "OT_IS_BOGUS!!" : nmg_orientation(lu->orientation));
                    zu_bomb("isect_ray_snurb_face: bad lu orientation\n");
                }
            }
            // A point in the outer loop and in one hole counts 1 and 1 and is dropped. With an
            // island inside that hole it counts 2 and 1 and is kept.
            if (outer == 0 || outer == holes) {
                if (dbg) zu_log("\tNot a hit\n");
                zu_free(h, "hit");
                continue;
            }

            struct nmg_hitmiss *hm = face_record(rd, fu, "snurb hit");
            vect_t n;
            if (bilinear) {
                VMOVE(hm->hit.hit_point, flat.pt);
                hm->hit.hit_dist = flat.dist;
                VMOVE(n, flat.normal);
            } else {
                // The weight starts at 1. For a rational patch the evaluated point is still
                // weighted and must be divided before it can be used as a position; VSCALE changes
                // only x, y and z.
                hpoint_t pt = {0, 0, 0, 1};
                nmg_nurb_s_eval(patch, h->u, h->v, pt);
                if (RT_NURB_IS_PT_RATIONAL(patch->pt_type)) {
                    const int last = RT_NURB_EXTRACT_COORDS(patch->pt_type) - 1;
                    if (pt[last] != 0.0) VSCALE(pt, pt, 1.0 / pt[last]);
                }
                VMOVE(hm->hit.hit_point, pt);
                vect_t d;
                VSUB2(d, hm->hit.hit_point, rp->r_pt);
                hm->hit.hit_dist = VDOT(d, rp->r_dir);
                nmg_nurb_s_norm(patch, h->u, h->v, n);
            }
            // The normal so far is that of the bare surface. A flipped face has its outward side
            // the other way, and the entry or exit decision below depends on that side.
            if (fu->f_p->flip) VREVERSE(n, n);
            const double c = VDOT(n, rp->r_dir);
            if (dbg) {
                zu_log("\thit at dist = %g (%g %g %g), norm = (%g %g %g)\n", hm->hit.hit_dist,
                       V3ARGS(hm->hit.hit_point), V3ARGS(n));
                if (c > SMALL_FASTF)
                    zu_log("\t\tdot = %g (exit point)\n", c);
                else
                    zu_log("\t\tdot = %g (entrance point)\n", c);
            }
            record_face_hit(rd, hm, fu, n, c, false);
            hit_ins(rd, hm);
            zu_free(h, "hit");
        }
        nmg_nurb_free_snurb(patch);
    }
}

// Decides whether a face was already settled, and if not, does the cheap rejections before the
// costly tests. NURBS faces are rejected by their box first. Planar faces are crossed with their
// plane, then the crossing point is compared with the box. Each rejection still leaves a miss
// record in the slot.
void isect_ray_faceuse(struct ray_data *rd, const struct faceuse *fu, struct zu_list *vlfree) {
    const bool dbg = (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
    if (dbg)
        zu_log("isect_ray_faceuse(%p, faceuse:%p/face:%p)\n", (void *)rd, (void *)fu,
               (void *)fu->f_p);
    NMG_CK_FACEUSE(fu);
    NMG_CK_FACEUSE(fu->fumate_p);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);

    // A face is settled once per ray, whichever of its uses comes first.
    if (struct nmg_hitmiss *prev = rd->hitmiss[f->index]) {
        switch (prev->l.magic) {
            case HITMISS_SUB:
                if (dbg) zu_log(" previously hit sub-element\n");
                return;
            case HITMISS_MISS:
                if (dbg) zu_log(" previously missed\n");
                return;
            case HITMISS_HIT:
                if (dbg) zu_log(" previously hit\n");
                return;
            default:
                zu_log("%s %d:\n\tBad magic %u (%08x) for hitmiss struct for faceuse %p\n",
                       __FILE__, __LINE__, prev->l.magic, prev->l.magic, (void *)fu);
                // Does not come back: both ways through diagnostic_rerun() end in zu_bomb().
                diagnostic_rerun(rd, vlfree, __FILE__, __LINE__, "Was I hit or not?\n");
        }
    }

    NMG_CK_FACE_G_EITHER(f->g.magic_p);
    if (*f->g.magic_p == NMG_FACE_G_SNURB_MAGIC) {
        // The box test is run on a copy, so the range in rd->ray is not narrowed to this one face.
        struct xray clip = *rd->ray;
        if (!clip_ray_to_box(&clip, rd->invdir, f->min_pt, f->max_pt)) {
            face_miss(rd, fu, "missed bounding box\n");
            return;
        }
        if (dbg) zu_log(" hit bounding box \n");
        isect_ray_snurb_face(rd, fu, f->g.snurb_p);
        return;
    }

    // Where the ray's line meets the face's plane as stored.
    const struct xray *rp = rd->ray;
    double dist = 0;
    const int crossing = zg_isect_line3_plane(&dist, rp->r_pt, rp->r_dir, f->g.plane_p->N, rd->tol);
    // Below 1 there is no single crossing point; 0 is the case of a ray lying in the plane, which
    // is treated separately below.
    if (crossing < 1) {
        face_miss(rd, fu, "missed bounding box\n");
        // A traced ray in the face's plane crosses none of it but may run along its edges:
        // they and their ends are found through its loops, so that the stretch along an edge
        // is known to lie on the surface. (Point classification keeps to the crossings.)
        if (crossing == 0 && !rd->classifying) {
            const struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) isect_ray_loopuse(rd, lu, vlfree);
        }
        return;
    }
    // The result counts in lengths of r_dir, and this turns it into a true distance along the unit
    // vector used next. With a direction of length 2 and a result of 3, the distance is 6.
    dist *= MAGNITUDE(rp->r_dir);
    vect_t dir;
    unit_dir(dir, rd);
    point_t pt;
    VJOIN1(pt, rp->r_pt, dist, dir);
    const double tol = rd->tol->dist;
    for (int k = 0; k < 3; k++) {
        // The box is widened by the distance tolerance, so a crossing just outside an edge still
        // reaches the full test, which may find the edge or vertex touched.
        if (pt[k] < f->min_pt[k] - tol || pt[k] > f->max_pt[k] + tol) {
            face_miss(rd, fu, "hit point not within face bounding box\n");
            return;
        }
    }
    // Hands the crossing to isect_ray_planar_face(), which reads these two fields instead of
    // taking them as arguments.
    VMOVE(rd->plane_pt, pt);
    rd->plane_dist = dist;
    if (dbg) zu_log(" hit bounding box \n");
    isect_ray_planar_face(rd, fu, vlfree);
}

}  // namespace

// Makes the thread's spare list usable on first call and does nothing later. Needed before any
// direct insertion into re_nmgfree or walk of it.
void init_spares() {
    if (list_unset(&re_nmgfree)) ZU_LIST_INIT(&re_nmgfree);
}

// Takes a spare if there is one, else allocates. The record comes back zeroed and on no list, and
// its magic number is still 0, so the caller must set the magic and hit_private before
// nmg_ck_hitmiss() will accept it.
struct nmg_hitmiss *get_hitmiss(const char *label) {
    init_spares();
    arm_reaper();
    struct nmg_hitmiss *hm;
    if (!ZU_LIST_IS_EMPTY(&re_nmgfree)) {
        struct zu_list *lp = re_nmgfree.forw;
        ZU_ASSERT(lp != nullptr && lp->forw != nullptr && lp->back != nullptr);
        zu_list_dequeue(lp);
        hm = reinterpret_cast<struct nmg_hitmiss *>(lp);
        // A spare starts as clean as a new record.
        memset(hm, 0, sizeof *hm);
    } else {
        hm = static_cast<struct nmg_hitmiss *>(zu_calloc(1, sizeof(struct nmg_hitmiss), label));
    }
    return hm;
}

// For records kept out of both ray lists. Their content must stay intact while parked, because
// clear_ray_slots() still reads hit_private to find their slots.
void park_record(struct nmg_hitmiss *hm) {
    if (list_unset(&parked)) ZU_LIST_INIT(&parked);
    arm_reaper();
    zu_list_insert(&parked, &hm->l);
}

// Call it only when no table still in use points at the parked records: once spare, a record may
// be wiped and handed out again for another element.
void release_parked() {
    if (list_unset(&parked) || ZU_LIST_IS_EMPTY(&parked)) return;
    init_spares();
    while (!ZU_LIST_IS_EMPTY(&parked)) {
        struct zu_list *lp = parked.forw;
        zu_list_dequeue(lp);
        zu_list_insert(&re_nmgfree, lp);
    }
}

namespace {

// The table slot of the element a record names (a face, edge or vertex, or a use of one of the
// last two); -1 for any other kind.
int64_t slot_of(const struct nmg_hitmiss *hm) {
    const void *p = hm->hit.hit_private;
    if (!p) return -1;
    // The magic number is the first word of each of these structures, so it can be read before the
    // type is known. The uses lead to the edge or vertex they belong to, which is what the table
    // is indexed by.
    switch (*static_cast<const uint32_t *>(p)) {
        case NMG_FACE_MAGIC:
            return static_cast<const struct face *>(p)->index;
        case NMG_EDGE_MAGIC:
            return static_cast<const struct edge *>(p)->index;
        case NMG_VERTEX_MAGIC:
            return static_cast<const struct vertex *>(p)->index;
        case NMG_EDGEUSE_MAGIC:
            return static_cast<const struct edgeuse *>(p)->e_p->index;
        case NMG_VERTEXUSE_MAGIC:
            return static_cast<const struct vertexuse *>(p)->v_p->index;
        default:
            return -1;
    }
}

// Empties the slots named by one list's records. It stops at the first record it cannot place,
// leaving the slots done so far empty.
bool clear_list_slots(struct ray_data *rd, const struct zu_list *hd) {
    if (list_unset(hd)) return true;
    const struct nmg_hitmiss *hm;
    ZU_LIST_FOR(hm, nmg_hitmiss, hd) {
        const int64_t i = slot_of(hm);
        if (i < 0) return false;
        rd->hitmiss[i] = nullptr;
    }
    return true;
}

}  // namespace

// Empties only the slots this ray filled, which costs less than wiping a table as long as the
// model's index range. It must run before the lists are moved or the parked records released,
// since it finds the slots through them. After false the table is only partly cleared and the
// caller has to wipe all of it.
bool clear_ray_slots(struct ray_data *rd) {
    return clear_list_slots(rd, &rd->hit_list) && clear_list_slots(rd, &rd->miss_list) &&
           clear_list_slots(rd, &parked);
}

// Intersects the stretches of the ray's line between each pair of box sides. With sides 0 and 10,
// a start at -5 and direction 1, the stretch is 5 to 15. With direction -1 it is -15 to -5, and
// that is accepted too: a box behind the start counts as crossed, which classification needs.
// r_min and r_max change only on success.
bool clip_ray_to_box(struct xray *rp, const vect_t invdir, const point_t min, const point_t max) {
    double rmin = -MAX_FASTF, rmax = MAX_FASTF;
    for (int k = 0; k < 3; k++) {
        const double i = invdir[k], p = rp->r_pt[k];
        double entry, exit_;
        if (i < -SMALL_FASTF) {
            entry = i * (max[k] - p);
            exit_ = i * (min[k] - p);
        } else if (i > SMALL_FASTF) {
            // An axis the ray does not move along may have an infinite inverse. Strictly between
            // the sides that gives minus to plus infinity, which narrows nothing; outside them it
            // gives an empty range. Exactly on a side, infinity times zero is NaN, which fails
            // both comparisons below and leaves the range as it was.
            entry = i * (min[k] - p);
            exit_ = i * (max[k] - p);
        } else {
            // With an inverse near zero there is nothing to scale by, so the start must itself lie
            // between the two sides, ends included.
            if (p < min[k] || p > max[k]) return false;
            continue;
        }
        if (entry > rmin) rmin = entry;
        if (exit_ < rmax) rmax = exit_;
    }
    if (rmin > rmax) return false;
    rp->r_min = rmin;
    rp->r_max = rmax;
    return true;
}

// Normalizes a copy, because the caller's ray keeps its own direction and length.
void unit_dir(vect_t out, const struct ray_data *rd) {
    VMOVE(out, rd->ray->r_dir);
    VUNITIZE(out);
}

void diagnostic_rerun(struct ray_data *rd, struct zu_list *vlfree, const char *file, int line,
                      const char *msg) {
    zu_log("in %s at %d %s", file, line, msg);
    // This ends the recursion. The first call sets the flag and fires the ray again; when that ray
    // meets the same trouble, it arrives here with the flag set and stops.
    if (nmg_debug & NMG_DEBUG_NMGRT) zu_bomb("End of diagnostics");
    // Fire the whole ray again with every step logged, then stop.
    nmg_debug |= NMG_DEBUG_NMGRT;
    ZU_LIST_INIT(&rd->hit_list);
    ZU_LIST_INIT(&rd->miss_list);
    nmg_isect_ray_model(rd, vlfree);
    zu_bomb("Should have bombed before this\n");
}

void plot_ray_face_hit(const struct faceuse *fu, const point_t start, const point_t hit_pt,
                       struct zu_list *vlfree) {
    char name[64];
    snprintf(name, sizeof name, "ray%02d.plot3", ray_plot_count++);
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;
    zu_log("overlay %s\n", name);
    const struct face *f = fu->f_p;
    point_t lo, hi;
    for (int k = 0; k < 3; k++) {
        // The margin gives the plot space some depth on each axis. A face lying flat at z = 3 gets
        // 2 to 4 instead of an empty range.
        lo[k] = f->min_pt[k] - 1.0;
        hi[k] = f->max_pt[k] + 1.0;
    }
    plot3_pl_erase(fp);
    plot3_pdv_3space(fp, lo, hi);
    const struct model *m = nmg_find_model(&fu->l.magic);
    // A fresh table for this one drawing, freed below.
    long *tab = nmgplot::new_tab(m, "bit vec");
    // A caller without a vlist free list (the touch callbacks may get none) gets a local one.
    struct zu_list local_free;
    ZU_LIST_INIT(&local_free);
    nmg_pl_fu(fp, fu, tab, 255, 255, 255, vlfree ? vlfree : &local_free);
    zv_vlist_cleanup(&local_free);
    plot3_pl_color(fp, 255, 50, 50);
    plot3_pdv_3line(fp, start, hit_pt);
    zu_free(tab, "bit vec");
    fclose(fp);
}

}  // namespace nmgrt

using namespace nmgrt;

extern "C" {

// Returns only for a record with a known magic number and a non-null hit_private; every other case
// logs and stops. A null hm is read as magic 0, so it is reported and not followed.
void nmg_ck_hitmiss(const struct nmg_hitmiss *hm, const char *file, int line) {
    const uint32_t magic = hm ? hm->l.magic : 0;
    switch (magic) {
        case HITMISS_HIT:
        case HITMISS_SUB:
        case HITMISS_MISS:
            if (hm->hit.hit_private) return;
            zu_log("%s:%d: NULL hit_private in hitmiss struct\n", file, line);
            break;
        case 0:
        case 1:
            zu_log("%s:%d: struct hitmiss has NMG_MISS_LIST magic #\n", file, line);
            break;
        default:
            zu_log("%s:%d: bad struct hitmiss magic: %u:(0x%08x)\n", file, line, magic, magic);
            break;
    }
    zu_bomb("NMG_CK_HITMISS: going down in flames\n");
}

void nmg_ck_hitmiss_list(const struct zu_list *hd, const char *file, int line) {
    const struct nmg_hitmiss *hm;
    ZU_LIST_FOR(hm, nmg_hitmiss, hd) nmg_ck_hitmiss(hm, file, line);
}

// Checks each spare before freeing it, so records must come back to the spares with their magic
// number and hit_private intact. They are wiped in get_hitmiss() when taken out, not when
// returned.
void nmg_rt_free_spares(void) {
    init_spares();
    while (!ZU_LIST_IS_EMPTY(&re_nmgfree)) {
        struct zu_list *lp = re_nmgfree.forw;
        ZU_ASSERT(lp != nullptr);
        NMG_CK_HITMISS(reinterpret_cast<struct nmg_hitmiss *>(lp));
        zu_list_dequeue(lp);
        zu_free(lp, "struct nmg_hitmiss");
    }
}

void nmg_rt_print_hitmiss(const struct nmg_hitmiss *a_hit) {
    NMG_CK_HITMISS(a_hit);
    const struct hit *h = &a_hit->hit;
    // The word at hit_private is read to name the element, so the element must still exist when
    // the record is printed.
    zu_log("   dist:%12g pt=(%f %f %f) %s=%p\n", h->hit_dist, V3ARGS(h->hit_point),
           zu_identify_magic(*static_cast<const uint32_t *>(h->hit_private)), h->hit_private);
    zu_log("\tstate:%s", nmg_rt_inout_str(a_hit->in_out));
    if (a_hit->seg_mark == SEG_START)
        zu_log(" SEG_START");
    else if (a_hit->seg_mark == SEG_STOP)
        zu_log(" SEG_STOP");
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "\n\tin_normal", V3ARGS(a_hit->in_normal));
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "\tout_normal", V3ARGS(a_hit->out_normal));
}

void nmg_rt_print_hitlist(const struct zu_list *hd) {
    zu_log("nmg/ray hit list:\n");
    const struct nmg_hitmiss *a_hit;
    ZU_LIST_FOR(a_hit, nmg_hitmiss, hd) nmg_rt_print_hitmiss(a_hit);
}

// Turns a filled record into a hit and puts it in hit_list, which is kept in order of rising
// distance. hit_dist must be final before the call, as the list is not sorted again.
void hit_ins(struct ray_data *rd, struct nmg_hitmiss *newhit) {
    newhit->l.magic = HITMISS_HIT;
    newhit->hit.hit_magic = RT_HIT_MAGIC;
    ZU_ASSERT(rd->hit_list.forw != nullptr && rd->hit_list.back != nullptr);

    // Before the first record strictly farther along; equal distances keep their order.
    struct nmg_hitmiss *a_hit;
    ZU_LIST_FOR(a_hit, nmg_hitmiss, &rd->hit_list) {
        NMG_CK_HITMISS(a_hit);
        // With 1, 3, 3 in the list, a new 2 goes before the first 3 and a new 3 goes after both.
        if (newhit->hit.hit_dist < a_hit->hit.hit_dist) break;
    }
    const bool dbg = (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
    if (dbg) {
        zu_log("hit_ins()\n  inserting:");
        nmg_rt_print_hitmiss(newhit);
        // When the loop runs out, a_hit is the list head seen as a record. Only its address and
        // link may be used, and inserting before the head appends to the end.
        if ((void *)a_hit != (void *)&rd->hit_list) {
            zu_log("   prior to:");
            nmg_rt_print_hitmiss(a_hit);
        } else {
            zu_log("\tat end of list\n");
        }
    }
    zu_list_insert(&a_hit->l, &newhit->l);
    if (dbg) nmg_rt_print_hitlist(&rd->hit_list);
}

// Runs the ray through one shell: faces first, then the loops, edges and vertex held by the shell
// itself. The shell needs its bounding box up to date, for a ray that misses the box leaves no
// records at all. On a crossing the ray's r_min and r_max become the range inside this box.
void nmg_isect_ray_shell(struct ray_data *rd, const struct shell *s, struct zu_list *vlfree) {
    const bool dbg = (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
    if (dbg) zu_log("nmg_isect_ray_shell(%p, %p)\n", (void *)rd, (void *)s);
    NMG_CK_SHELL(s);
    NMG_CK_SHELL_A(s->sa_p);

    if (!clip_ray_to_box(rd->ray, rd->invdir, s->sa_p->min_pt, s->sa_p->max_pt)) {
        if (dbg) zu_log("nmg_isect_ray_shell(no RPP overlap) %p, %p\n", (void *)rd, (void *)s);
        return;
    }

    // Faces are seen from their outward side only. A classifying ray within a classification
    // pass visits only the faces near its line, in the same order: the others, their edges and
    // their vertices could only be misses, and misses decide nothing.
    thread_local std::vector<const struct faceuse *> near;
    // When faces_near_line() returns false, near is not used and the full walk below takes over.
    if (rd->classifying &&
        nmgclass::faces_near_line(s, rd->ray->r_pt, rd->ray->r_dir, rd->tol, near)) {
        for (const struct faceuse *fu : near) isect_ray_faceuse(rd, fu, vlfree);
    } else {
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
            if (fu->orientation == OT_OPPOSITE) continue;
            isect_ray_faceuse(rd, fu, vlfree);
        }
    }
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &s->lu_hd) isect_ray_loopuse(rd, lu, vlfree);
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) isect_ray_edgeuse(rd, eu, vlfree);
    if (s->vu_p) isect_ray_vertexuse(rd, s->vu_p);

    if (dbg) zu_log("nmg_isect_ray_shell(done) %p, %p\n", (void *)rd, (void *)s);
}

// Clears up after a ray that was stopped partway. It frees the records found only in the table and
// empties the slots, but leaves the lists and the table itself to the caller.
void nmg_rt_abandon_ray(struct ray_data *rd) {
    ZU_CK_MAGIC(rd, NMG_RAY_DATA_MAGIC, "ray data");
    if (!rd->hitmiss || !rd->model) return;
    // Records on a list are handed back with it; a stop can leave others in the table alone.
    std::unordered_set<const void *> listed;
    // The parked and spare lists are included because the thread still owns those records; freeing
    // one through the table would free it a second time later.
    for (const struct zu_list *hd : {(const struct zu_list *)&rd->hit_list,
                                     (const struct zu_list *)&rd->miss_list,
                                     (const struct zu_list *)&parked,
                                     (const struct zu_list *)&re_nmgfree}) {
        if (list_unset(hd)) continue;
        for (const struct zu_list *lp = hd->forw; lp != hd; lp = lp->forw) listed.insert(lp);
    }
    for (int64_t i = 0; i < rd->model->maxindex; i++) {
        struct nmg_hitmiss *hm = rd->hitmiss[i];
        rd->hitmiss[i] = nullptr;
        // Inserting into the set also notes the record as dealt with, so one that sits in two
        // slots is freed once.
        if (!hm || !listed.insert(hm).second) continue;
        zu_free(hm, "struct nmg_hitmiss");
    }
}

// Runs a prepared ray through each region whose box it crosses, and through that region's shells.
// The caller must have set up the table, the inverse direction and both list heads; the records
// are left on the lists for the caller.
void nmg_isect_ray_model(struct ray_data *rd, struct zu_list *vlfree) {
    ZU_CK_MAGIC(rd, NMG_RAY_DATA_MAGIC, "ray data");
    // Undetermined face records of the thread's previous ray are free again.
    release_parked();
    const bool dbg = (nmg_debug & NMG_DEBUG_RT_ISECT) != 0;
    if (dbg)
        zu_log("isect_ray_nmg: Pnt(%g %g %g) Dir(%g %g %g)\n", V3ARGS(rd->ray->r_pt),
               V3ARGS(rd->ray->r_dir));
    NMG_CK_MODEL(rd->model);
    // Walks both lists before the ray starts, so a bad record left from earlier is caught here and
    // not blamed on this ray.
    nmg_ck_hitmiss_list(&rd->hit_list, __FILE__, __LINE__);
    nmg_ck_hitmiss_list(&rd->miss_list, __FILE__, __LINE__);

    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &rd->model->r_hd) {
        NMG_CK_REGION(r);
        NMG_CK_REGION_A(r->ra_p);
        if (!clip_ray_to_box(rd->ray, rd->invdir, r->ra_p->min_pt, r->ra_p->max_pt)) continue;
        const struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) nmg_isect_ray_shell(rd, s, vlfree);
    }

    if (dbg) {
        if (ZU_LIST_IS_EMPTY(&rd->hit_list))
            zu_log("ray missed NMG\n");
        else
            nmg_rt_print_hitlist(&rd->hit_list);
    }
    // Checked again before the lists go back, as whoever reads them follows hit_private without
    // testing it.
    nmg_ck_hitmiss_list(&rd->hit_list, __FILE__, __LINE__);
    nmg_ck_hitmiss_list(&rd->miss_list, __FILE__, __LINE__);
}

}  // extern "C"
