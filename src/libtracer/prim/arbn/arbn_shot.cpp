// ARBN preparation and ray intersection, and the slots that share its vertex search: bounding
// box, wireframe and key point. A vertex is a meeting point of three planes that lies inside
// (or on) every other plane.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/arbn.h>
#include <tracer/raytrace.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include "../in_plane_private.h"
#include "arbn_private.h"

namespace {

// Direction cosines at or below this make a ray parallel to a plane.
constexpr double kParallelShot = 1.0e-10;
// Stands in for a tolerance the caller did not give.
constexpr zn_tol kStdTol = ZN_TOL_INIT_STD;

const char *solid_name(const soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

// True when planes a and b are parallel or opposite within q.
bool parallel(const plane_t a, const plane_t b, double q) {
    // The dot product is the cosine of the angle only for unit normals. With q = 0.001, 0.9995 and
    // -0.9995 count as parallel and 0.99 does not.
    const double dot = VDOT(a, b);
    return dot <= -SMALL_FASTF ? NEAR_EQUAL(dot, -1.0, q) : NEAR_EQUAL(dot, 1.0, q);
}

// True when no plane other than i, j and k has p outside it by more than t.
bool inside_others(const rt_arbn_internal *aip, const point_t p, size_t i, size_t j, size_t k,
                   double t) {
    // The three planes that made p are left out, since rounding could put p just outside them.
    // Normals point outward, so a positive difference is outside. With three planes in all, the
    // result is true.
    for (size_t l = 0; l < aip->neqn; l++) {
        if (l == i || l == j || l == k) continue;
        if (VDOT(aip->eqn[l], p) - aip->eqn[l][3] > t) return false;
    }
    return true;
}

// Calls visit(p, i, j, k) for every vertex of the planes: distance tolerance t, parallel test q.
template <class Visit>
void for_each_vertex(const rt_arbn_internal *aip, double t, double q, Visit &&visit) {
    // With i < j < k each triple comes up once, but a vertex where more than three planes meet can
    // be visited for each of its triples: four planes through one point give up to four visits.
    // visit must allow for repeats.
    const size_t n = aip->neqn;
    for (size_t i = 0; i < n; i++) {
        for (size_t j = i + 1; j < n; j++) {
            if (parallel(aip->eqn[i], aip->eqn[j], q)) continue;
            for (size_t k = j + 1; k < n; k++) {
                point_t p;
                if (zg_make_pnt_3planes(p, aip->eqn[i], aip->eqn[j], aip->eqn[k]) < 0) continue;
                if (inside_others(aip, p, i, j, k, t)) visit(p, i, j, k);
            }
        }
    }
}

// A copy of a record's planes with unit normals, for the searches that leave the record as it
// is stored: the meeting point of three planes is only right for unit normals.
class UnitPlanes {
  public:
    explicit UnitPlanes(const rt_arbn_internal *aip) {
        rec_.magic = RT_ARBN_INTERNAL_MAGIC;
        rec_.neqn = aip->neqn;
        rec_.eqn = nullptr;
        if (aip->neqn == 0) return;
        rec_.eqn = static_cast<plane_t *>(zu_malloc(aip->neqn * sizeof(plane_t), "arbn unit eqn"));
        for (size_t i = 0; i < aip->neqn; i++) arbn::normalize_plane(rec_.eqn[i], aip->eqn[i]);
    }
    ~UnitPlanes() {
        if (rec_.eqn) zu_free(rec_.eqn, "arbn unit eqn");
    }
    // A copy would share rec_.eqn and free it a second time.
    UnitPlanes(const UnitPlanes &) = delete;
    UnitPlanes &operator=(const UnitPlanes &) = delete;
    const rt_arbn_internal *rec() const { return &rec_; }

  private:
    rt_arbn_internal rec_;
};

// A value within 2^-23 of a whole number prints as that number.
fastf_t snap(fastf_t v) {
    // Keeps rounding residue out of the listing: 1e-17 prints as 0.
    const fastf_t r = nearbyint(v);
    return fabs(v - r) < VUNITIZE_TOL ? r : v;
}

void print_vect(const char *title, const fastf_t *v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", title, v[0], v[1], v[2]);
}

}  // namespace

extern "C" int rt_arbn_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);
    const zn_tol *tol = rtip ? &rtip->rti_tol : &kStdTol;

    if (aip->neqn == 0) {
        zu_log("arbn(%s) has no planes\n", solid_name(stp));
        return -1;
    }
    auto *used = static_cast<int *>(zu_calloc(aip->neqn, sizeof(int), "arbn used[]"));

    // The record itself is normalised, d included, so that planes keep their place and the tests
    // below and rt_arbn_shot can read distances straight from the equations. A refusal at a later
    // plane leaves the earlier ones already scaled.
    for (size_t i = 0; i < aip->neqn; i++) {
        const double mag = MAGNITUDE(aip->eqn[i]);
        if (mag < SMALL_FASTF) {
            zu_log("arbn has zero length normal vector\n");
            zu_free(used, "arbn used[]");
            return 1;
        }
        const double inv = 1.0 / mag;
        for (int c = 0; c < 4; c++) aip->eqn[i][c] *= inv;
    }

    // Every plane must carry at least one vertex, else it cuts nothing off a convex solid.
    if (aip->neqn != 2) {
        for_each_vertex(aip, tol->dist, tol->perp,
                        [&](const point_t p, size_t i, size_t j, size_t k) {
                            // The box is only widened here, so st_min and st_max must already hold
                            // their starting values when preparation begins.
                            VMINMAX(stp->st_min, stp->st_max, p);
                            used[i]++;
                            used[j]++;
                            used[k]++;
                        });
    }
    // Fewer than three planes form no triple, so their counts stay 0 and the solid is refused
    // here.
    for (size_t i = 0; i < aip->neqn; i++) {
        if (used[i] == 0) {
            zu_log("arbn(%s) face %zu unused, solid is not convex\n", solid_name(stp), i);
            zu_free(used, "arbn used[]");
            return -1;
        }
    }
    zu_free(used, "arbn used[]");

    // The prepared solid takes over the record, and clearing idb_ptr keeps ip from owning it too;
    // rt_arbn_free releases it later. On the failure paths above, ip keeps the record.
    stp->st_specific = aip;
    ip->idb_ptr = nullptr;

    vect_t half;
    VADD2(stp->st_center, stp->st_min, stp->st_max);
    VSCALE(stp->st_center, stp->st_center, 0.5);
    VSUB2(half, stp->st_max, stp->st_min);
    VSCALE(half, half, 0.5);
    // Half the longest side, then half the diagonal: half sides of 1, 2 and 3 give 3 and about
    // 3.742.
    stp->st_aradius = fmax(half[0], fmax(half[1], half[2]));
    stp->st_bradius = MAGNITUDE(half);
    return 0;
}

extern "C" int rt_arbn_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                            struct seg *seghead) {
    auto *aip = static_cast<const rt_arbn_internal *>(stp->st_specific);
    RT_ARBN_CK_MAGIC(aip);

    // The segment runs from the last plane the ray enters to the first one it leaves.
    double in = -INFINITY, out = INFINITY;
    long iplane = -1, oplane = -1;
    for (long k = (long)aip->neqn - 1; k >= 0; k--) {
        const fastf_t *pe = aip->eqn[k];
        const double dn = VDOT(pe, rp->r_dir);
        const double dist = VDOT(pe, rp->r_pt) - pe[3];
        // For the plane z = 5 and a ray from (0, 0, 10) along (0, 0, -1), dn = -1 and dist = 5, so
        // s = 5. For a parallel ray the quotient has no use and is not read.
        const double s = dist / -dn;
        // A positive dn means that the ray runs with the outward normal and leaves through this
        // plane, and the nearest exit wins; a negative one means that it enters, and the farthest
        // entry wins.
        if (dn > kParallelShot) {
            if (s < out) {
                out = s;
                oplane = k;
            }
        } else if (dn < -kParallelShot) {
            if (s > in) {
                in = s;
                iplane = k;
            }
        } else if (dist > SQRT_SMALL_FASTF ||
                   (dist >= -SQRT_SMALL_FASTF && !rt_in_plane_counts_inside(pe))) {
            return 0;  // parallel to the plane and outside it, or in it on its outer side
        }
        // in can only grow and out only shrink, so once they cross no later plane can bring a hit
        // back.
        if (in > out) return 0;
    }
    // A hit needs both an entry and an exit: a ray that runs off to infinity inside the planes is
    // a miss, and so is a touch of zero length. Distances may be negative when the ray starts
    // inside or beyond the solid.
    if (iplane == -1 || oplane == -1 || out >= INFINITY || out <= in) return 0;
    // Without a list the caller learns only that there is a hit, and no segment is taken from the
    // resource.
    if (!seghead) return 2;

    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    struct seg *segp;
    RT_GET_SEG(segp, resp);
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    segp->seg_stp = stp;
    segp->seg_in.hit_dist = in;
    segp->seg_in.hit_surfno = (int)iplane;
    segp->seg_out.hit_dist = out;
    segp->seg_out.hit_surfno = (int)oplane;
    zu_list_insert(&seghead->l, &segp->l);
    return 2;
}

extern "C" void rt_arbn_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    auto *aip = static_cast<const rt_arbn_internal *>(stp->st_specific);
    RT_ARBN_CK_MAGIC(aip);
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    const size_t h = (size_t)hitp->hit_surfno;
    // An index outside the plane list gives a zero normal instead of a read past the array.
    if (hitp->hit_surfno < 0 || h >= aip->neqn) {
        zu_log("rt_arbn_norm(): hit_surfno=%zu?\n", h);
        VSETALL(hitp->hit_normal, 0.0);
        return;
    }
    // Unit length since preparation, and outward for entry and exit alike.
    VMOVE(hitp->hit_normal, aip->eqn[h]);
}

extern "C" void rt_arbn_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    (void)stp;
    // Reads hit_normal, so rt_arbn_norm has to have filled it first. A face is flat, so both
    // curvatures are 0 and any direction in the plane serves.
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = 0.0;
    cvp->c2 = 0.0;
}

extern "C" void rt_arbn_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                           struct uv_coords *uvp) {
    (void)ap;
    (void)stp;
    (void)hitp;
    uvp->uv_u = uvp->uv_v = 0.0;
    uvp->uv_du = uvp->uv_dv = 0.0;
}

extern "C" void rt_arbn_print(const struct soltab *stp) {
    auto *aip = static_cast<const rt_arbn_internal *>(stp->st_specific);
    RT_ARBN_CK_MAGIC(aip);
    zu_log("arbn bounded by %zu planes\n", aip->neqn);
    for (size_t i = 0; i < aip->neqn; i++) {
        const fastf_t *p = aip->eqn[i];
        zu_log("\t%zu: (%g, %g, %g) %g\n", i, snap(p[0]), snap(p[1]), snap(p[2]), snap(p[3]));
    }
}

extern "C" void rt_arbn_free(struct soltab *stp) {
    auto *aip = static_cast<rt_arbn_internal *>(stp->st_specific);
    if (!aip) return;
    RT_ARBN_CK_MAGIC(aip);
    // The planes go before the record that points to them; the null left in st_specific makes a
    // second call return at once.
    if (aip->eqn) zu_free(aip->eqn, "rt_arbn_internal eqn[]");
    aip->eqn = nullptr;
    aip->magic = 0;
    zu_free(aip, "rt_arbn_internal");
    stp->st_specific = nullptr;
}

extern "C" int rt_arbn_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                            const struct zn_tol *tol) {
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);
    // The box starts inside out, so the first vertex sets both corners; with no vertex it stays
    // that way and the result is -1.
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    UnitPlanes unit(aip);
    bool any = false;
    for_each_vertex(unit.rec(), 1.0e-8, 0.001, [&](const point_t p, size_t, size_t, size_t) {
        VMINMAX(*min, *max, p);
        any = true;
    });
    // 0 means that a vertex was found, not that the planes close a solid: a cube without its top
    // still gives the four lower corners.
    return any ? 0 : -1;
}

extern "C" int rt_arbn_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                            const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                            const struct zview *view) {
    (void)ttol;
    (void)view;
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);
    if (!tol) tol = &kStdTol;
    ZN_CK_TOL(tol);
    UnitPlanes unit(aip);
    aip = unit.rec();

    // Each pair of planes that meet gives one edge, from the vertices found along their line.
    const size_t n = aip->neqn;
    for (size_t i = 0; i < n; i++) {
        for (size_t j = i + 1; j < n; j++) {
            if (parallel(aip->eqn[i], aip->eqn[j], tol->perp)) continue;
            int point_count = 0;
            point_t a = {0.0, 0.0, 0.0}, b = {0.0, 0.0, 0.0};
            // k runs over every other plane and not just the later ones, because the ends of this
            // edge can lie on planes of any index. A cube has 15 pairs, of which 3 are parallel,
            // leaving its 12 edges.
            for (size_t k = 0; k < n; k++) {
                if (k == i || k == j) continue;
                point_t p;
                if (zg_make_pnt_3planes(p, aip->eqn[i], aip->eqn[j], aip->eqn[k]) < 0) continue;
                if (!inside_others(aip, p, i, j, k, tol->dist)) continue;
                if (point_count == 0) {
                    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE);
                    VMOVE(a, p);
                    point_count = 1;
                } else if (point_count == 1) {
                    if (DIST_PNT_PNT_SQ(p, a) < tol->dist_sq) continue;  // the same vertex
                    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
                    VMOVE(b, p);
                    point_count = 2;
                } else if (DIST_PNT_PNT_SQ(p, a) >= tol->dist_sq &&
                           DIST_PNT_PNT_SQ(p, b) >= tol->dist_sq) {
                    // A third distinct point on one line cannot be the end of a convex solid's
                    // edge; it is reported and still drawn.
                    point_count++;
                    zu_log(
                        "rt_arbn_plot() error, point_count=%d (>2) on edge %zu/%zu, "
                        "non-convex\n",
                        point_count, i, j);
                    print_vect(" a", a);
                    print_vect(" b", b);
                    print_vect("pt", p);
                    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
                }
            }
        }
    }
    return 0;
}

extern "C" const char *rt_arbn_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                        const struct rt_db_internal *ip, const struct zn_tol *tol) {
    if (!pt || !ip) return nullptr;
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_arbn_internal *>(ip->idb_ptr);
    if (!aip) return nullptr;
    RT_ARBN_CK_MAGIC(aip);
    if (!tol) tol = &kStdTol;
    ZN_CK_TOL(tol);
    UnitPlanes unit(aip);
    aip = unit.rec();

    // The first vertex in index order; failing that, the last meeting point of three planes.
    point_t found = {0.0, 0.0, 0.0};
    bool done = false;
    const size_t n = aip->neqn;
    for (size_t i = 0; i < n && !done; i++) {
        for (size_t j = i + 1; j < n && !done; j++) {
            for (size_t k = j + 1; k < n && !done; k++) {
                point_t p;
                if (zg_make_pnt_3planes(p, aip->eqn[i], aip->eqn[j], aip->eqn[k]) < 0) continue;
                // Stored before the inside test, so the last meeting point remains when none
                // passes; with no meeting point at all the result is the origin, moved by mat if
                // given.
                VMOVE(found, p);
                done = inside_others(aip, p, i, j, k, tol->dist);
            }
        }
    }
    if (mat) {
        MAT4X3PNT(*pt, mat, found);
    } else {
        VMOVE(*pt, found);
    }
    // keystr is passed back as given and does not choose the point.
    return keystr ? keystr : "V";
}
