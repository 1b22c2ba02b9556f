// ARB8 face planes from points and points from planes, the measures (centroid, volume, surface
// area) with the convex-hull routine that measures non-standard encodings, and the perturbation
// into a slightly grown or shrunk ARBN.

#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arbn.h>
#include <zg/hull.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "arb8_private.h"

using namespace arb8;

namespace {

// The tolerance of the perturbation: the type tolerance with tighter angles.
constexpr zn_tol kPerturbTol = {ZN_TOL_MAGIC, 1e-4, 1e-8, 1e-6, 0.999999};

// The tolerance of the tetrahedra of the volume.
constexpr zn_tol kVolumeTol = {ZN_TOL_MAGIC, 1e-8, 1e-16, 1e-6, 0.999999};

// The four tetrahedra bases and apexes of the volume (stored positions).
const int kTets[6][4] = {{0, 1, 2, 4}, {4, 5, 6, 1}, {1, 2, 6, 4},
                         {0, 2, 3, 4}, {4, 6, 7, 2}, {2, 3, 7, 4}};

// Derives the face planes of an ARB8 from its points and the points back from planes, and measures
// its centroid, volume and surface area. Volume and area first ask whether the points follow a
// standard encoding; if not, they measure a convex hull of the distinct points, and they fall back
// to the fixed point layout when no hull can be made. The perturbation chains the other routines:
// type, planes and centroid first, then each plane is pushed along its outward normal into a new
// ARBN. Layout tables are indexed by type - 4, so the type must be checked to lie in 4 to 8 before
// any lookup.
const rt_arb_internal *arb_of(const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    const auto *aip = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(aip);
    return aip;
}

// Either pointer may be null, so a half-built hull can be released too.
void free_hull(int *faces, point_t *pts) {
    if (faces) zu_free(faces, "arb chull faces");
    if (pts) zu_free(pts, "arb chull verts");
}

// The length of the cross product is twice the area of the triangle, so callers divide by 2 for an
// area or by 6 for a tetrahedron. For (0,0,0), (2,0,0), (0,3,0) the result is 6 and the area is 3.
double triangle_area2(const point_t a, const point_t b, const point_t c) {
    vect_t ab, ac, n;
    VSUB2(ab, b, a);
    VSUB2(ac, c, a);
    VCROSS(n, ab, ac);
    return MAGNITUDE(n);
}

}  // namespace

extern "C" {

// Planes are written one at a time, so after a failure the entries before the bad face are already
// filled. A null msgs only drops the text.
int rt_arb_calc_planes(struct zu_vls *msgs, const struct rt_arb_internal *arb, int type,
                       plane_t planes[6], const struct zn_tol *tol) {
    RT_ARB_CK_MAGIC(arb);
    ZN_CK_TOL(tol);
    if (type < 4 || type > 8) return -1;
    const int(*faces)[4] = kFaces[type - 4];
    for (int k = 0; k < kFaceCount[type - 4]; k++) {
        const int *f = faces[k];
        // The first three positions of the row fix the plane; the fourth appears only in the
        // message. Positions are reported from 1, so row 0, 1, 2, 3 at k = 0 prints "1 1234 (bad
        // face)".
        if (zg_make_plane_3pnts(planes[k], arb->pt[f[0]], arb->pt[f[1]], arb->pt[f[2]], tol) < 0) {
            if (msgs)
                zu_vls_printf(msgs, "%d %d%d%d%d (bad face)\n", k + 1, f[0] + 1, f[1] + 1, f[2] + 1,
                              f[3] + 1);
            return -1;
        }
    }
    return 0;
}

int rt_arb_calc_points(struct rt_arb_internal *arb, int type, const plane_t planes[6],
                       const struct zn_tol *tol) {
    RT_ARB_CK_MAGIC(arb);
    ZN_CK_TOL(tol);
    if (type < 4 || type > 8) {
        zu_log("rt_arb_calc_points: Intersection of planes fails %d\n", 0);
        return -1;
    }
    // The points are built in a local array so that a failed intersection leaves arb as it was.
    point_t pts[8];
    for (int i = 0; i < 8; i++) {
        const int *vp = kVertexPlanes[type - 4][i];
        if (zg_make_pnt_3planes(pts[i], planes[vp[0]], planes[vp[1]], planes[vp[2]]) < 0 ||
            !finite3(pts[i])) {
            zu_log("rt_arb_calc_points: Intersection of planes fails %d\n", i);
            return -1;
        }
    }
    memcpy(arb->pt, pts, sizeof(pts));
    // The check runs on the points already stored, so a failure reported here comes with arb
    // changed.
    return rt_arb_check_points(arb, type, tol);
}

// loc is a flat offset into the 24 plane indices of the type, three per stored position: position
// 2 starts at loc 6. The limit of 21 keeps loc + 2 inside the table. point is written only on
// success.
int rt_arb_3face_intersect(point_t point, const plane_t planes[6], int type, int loc) {
    if (type < 4 || type > 8 || loc < 0 || loc >= 22) return -1;
    const int *row = &kVertexPlanes[type - 4][0][0];
    int j = row[loc], k = row[loc + 1], l = row[loc + 2];
    if (j >= 6 || k >= 6 || l >= 6) return -1;
    point_t p;
    if (zg_make_pnt_3planes(p, planes[j], planes[k], planes[l]) < 0) return -1;
    if (!finite3(p)) return -1;
    VMOVE(point, p);
    return 0;
}

void rt_arb_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent || !ip) return;
    const rt_arb_internal *aip = arb_of(ip);
    int n = rt_arb_std_type(ip, &kTypeTol);
    // The mean of the type's own corners, P1..Pn at their stored positions: a plain run over
    // stored points 1..n would count repeated points twice and miss the ARB4 apex and the
    // second ridge point of an ARB6.
    point_t sum = {0.0, 0.0, 0.0};
    for (int v = 0; n >= 4 && v < n; v++) VADD2(sum, sum, aip->pt[kTypeVertices[n - 4][v]]);
    double div = (double)n;
    (*cent)[0] = sum[0] / div;
    (*cent)[1] = sum[1] / div;
    (*cent)[2] = sum[2] / div;
}

// On success the caller owns both arrays and releases them with free_hull. Failure returns -1 for
// too few points or no solid hull and -2 for an interior vertex, with the outputs left null and
// zero.
int arb_convex_hull(const struct rt_arb_internal *arb, int **faces, int *nfaces, point_t **points,
                    int *npoints, fastf_t tol_sq) {
    RT_ARB_CK_MAGIC(arb);
    *faces = nullptr;
    *points = nullptr;
    *nfaces = 0;
    *npoints = 0;

    int eq[8];
    arb_equiv_map(arb, eq, tol_sq);
    point_t uniq[8];
    int n = 0;
    // Only points that stand for themselves in the map are kept, so repeated corners enter the
    // hull once.
    for (int i = 0; i < 8; i++)
        if (eq[i] == i) {
            VMOVE(uniq[n], arb->pt[i]);
            n++;
        }
    if (n <= 3) {
        zu_log("arb: too few unique vertices (%d) for convex hull\n", n);
        return -1;
    }

    int *f = nullptr;
    point_t *hp = nullptr;
    int nf = 0, np = 0;
    int built = zg_3d_chull(&f, &nf, &hp, &np, uniq, n);
    if (built < 3 || !f || !hp || nf <= 0 || np <= 0) {
        zu_log("arb: convex hull computation failed or degenerate\n");
        free_hull(f, hp);
        return -1;
    }

    // The tolerance arrives squared; its root is a distance, for example 1e-16 gives 1e-8.
    double slack = sqrt(tol_sq);
    for (int i = 0; i < n; i++) {
        bool on = false;
        // A vertex passes as soon as one hull triangle has it on or outside its plane. One that
        // lies deeper than slack behind every triangle is interior.
        for (int t = 0; t < nf && !on; t++) {
            const fastf_t *a = hp[f[3 * t]];
            const fastf_t *b = hp[f[3 * t + 1]];
            const fastf_t *c = hp[f[3 * t + 2]];
            vect_t ab, ac, nrm, ap;
            VSUB2(ab, b, a);
            VSUB2(ac, c, a);
            VCROSS(nrm, ab, ac);
            double len = MAGNITUDE(nrm);
            // A triangle without area has a zero normal, and the test below would become 0 >= 0
            // and accept any vertex.
            if (len <= 0.0) continue;
            VSUB2(ap, uniq[i], a);
            // The normal is not unit length, so slack is scaled by len instead of dividing the dot
            // product.
            if (VDOT(nrm, ap) >= -slack * len) on = true;
        }
        if (!on) {
            zu_log(
                "arb: non-standard encoding has interior vertex \xe2\x80\x94 invalid ARB shape\n");
            free_hull(f, hp);
            return -2;
        }
    }

    *faces = f;
    *nfaces = nf;
    *points = hp;
    *npoints = np;
    return 0;
}

void rt_arb_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    const rt_arb_internal *aip = arb_of(ip);
    if (rt_arb_nonstandard_encoding(aip, 1e-16)) {
        int *f = nullptr, nf = 0, np = 0;
        point_t *hp = nullptr;
        // Any failure of the hull falls through to the tetrahedra.
        if (arb_convex_hull(aip, &f, &nf, &hp, &np, 1e-16) == 0) {
            *vol = hull_volume(f, nf, hp);
            free_hull(f, hp);
            return;
        }
    }
    double sum = 0.0;
    for (const auto &t : kTets) {
        plane_t pl;
        const fastf_t *a = aip->pt[t[0]], *b = aip->pt[t[1]], *c = aip->pt[t[2]];
        // A base that collapses to a line or point encloses nothing, so skipping it adds the zero
        // it is worth. This is how types with repeated points share one table.
        if (zg_make_plane_3pnts(pl, a, b, c, &kVolumeTol) < 0) continue;
        double height = fabs(VDOT(pl, aip->pt[t[3]]) - pl[3]);
        // Volume is base area times height over 3, and triangle_area2 is double the area, hence 6.
        // In a unit cube each of the six pieces gives 1 * 1 / 6, and the sum is 1.
        sum += triangle_area2(a, b, c) * height / 6.0;
    }
    *vol = sum;
}

void rt_arb_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    const rt_arb_internal *aip = arb_of(ip);
    *area = 0.0;
    if (rt_arb_nonstandard_encoding(aip, 1e-8)) {
        int *f = nullptr, nf = 0, np = 0;
        point_t *hp = nullptr;
        if (arb_convex_hull(aip, &f, &nf, &hp, &np, 1e-8) == 0) {
            double sum = 0.0;
            for (int t = 0; t < nf; t++)
                sum += triangle_area2(hp[f[3 * t]], hp[f[3 * t + 1]], hp[f[3 * t + 2]]) / 2.0;
            *area = sum;
            free_hull(f, hp);
            return;
        }
    }
    int type = rt_arb_std_type(ip, &kTypeTol);
    if (type < 4 || type > 8) return;
    int eq[8];
    arb_equiv_map(aip, eq, 1e-4 * 1e-4);
    double sum = 0.0;
    for (int k = 0; k < kFaceCount[type - 4]; k++) {
        int u[4];
        int n = 0;
        // Repeated corners are dropped in order, so a row 0, 1, 2, 3 whose position 3 maps to 0
        // leaves the triangle 0, 1, 2.
        for (int j = 0; j < 4; j++) {
            int p = eq[kFaces[type - 4][k][j]];
            bool seen = false;
            for (int m = 0; m < n; m++)
                if (u[m] == p) seen = true;
            if (!seen) u[n++] = p;
        }
        if (n < 3) continue;
        plane_t pl;
        if (zg_make_plane_3pnts(pl, aip->pt[u[0]], aip->pt[u[1]], aip->pt[u[2]], &kTypeTol) < 0)
            continue;
        sum += triangle_area2(aip->pt[u[0]], aip->pt[u[1]], aip->pt[u[2]]) / 2.0;
        // A four-cornered face is split along the diagonal from u[0] to u[2]; the line above added
        // the first half.
        if (n == 4) sum += triangle_area2(aip->pt[u[0]], aip->pt[u[2]], aip->pt[u[3]]) / 2.0;
    }
    *area += fabs(sum);
}

int rt_arb_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                   fastf_t factor) {
    (void)planar_only;
    // A factor this close to zero reports success without touching *oip, so a caller must not
    // expect a new object then.
    if (fabs(factor) < 1e-77) return 0;
    if (!oip || !ip) return 1;
    const rt_arb_internal *aip = arb_of(ip);

    int type = rt_arb_std_type(ip, &kPerturbTol);
    plane_t planes[6];
    struct zu_vls msgs = ZU_VLS_EMPTY;
    // This call also rejects a type outside 4 to 8, which makes the kFaceCount lookup further down
    // valid.
    if (rt_arb_calc_planes(&msgs, aip, type, planes, &kPerturbTol) < 0) {
        zu_log("%s:%d: %s", "rt_arb_perturb", __LINE__, zu_vls_cstr(&msgs));
        zu_vls_free(&msgs);
        return 1;
    }
    zu_vls_free(&msgs);

    point_t c;
    rt_arb_centroid(&c, ip);

    int nplanes = kFaceCount[type - 4];
    plane_t *eqn = static_cast<plane_t *>(zu_calloc((size_t)nplanes, sizeof(plane_t), "arbn eqns"));
    for (int k = 0; k < nplanes; k++) {
        plane_t pl;
        HMOVE(pl, planes[k]);
        fastf_t u = 0.0, v = 0.0;
        point_t p;
        // p becomes the foot of the centroid on the face, so the step from c to p points out of
        // the solid.
        zg_plane_closest_pt(&u, &v, pl, c);
        zg_plane_pt_at(p, pl, u, v);
        vect_t out;
        VSUB2(out, p, c);
        VUNITIZE(out);
        // Normal and distance are negated together to keep the same plane. For a unit cube, face z
        // = 1 held as (0,0,-1,-1) gives out = (0,0,1) and turns into (0,0,1,1); a factor of 0.1
        // then yields (0,0,1,1.1).
        if (VDOT(pl, out) < 0.0) {
            VREVERSE(pl, pl);
            pl[3] = -pl[3];
        }
        VUNITIZE(pl);
        point_t np;
        VJOIN1(np, p, factor, pl);
        // The face keeps its outward normal whatever the sign of the factor: a negative factor
        // moves the face inward, it does not turn the half-space inside out.
        vect_t nrm;
        VMOVE(nrm, pl);
        zg_plane_pt_nrml(&eqn[k], np, nrm);
    }

    auto *arbn =
        static_cast<rt_arbn_internal *>(zu_calloc(1, sizeof(rt_arbn_internal), "rt_arbn_internal"));
    arbn->magic = RT_ARBN_INTERNAL_MAGIC;
    arbn->neqn = (size_t)nplanes;
    arbn->eqn = eqn;

    // The new object holds the ARBN, which holds the equations; the whole chain passes to the
    // caller through *oip.
    auto *nip = static_cast<rt_db_internal *>(zu_malloc(sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(nip);
    nip->idb_major_type = 1;
    nip->idb_type = ID_ARBN;
    nip->idb_functab = &OBJ[ID_ARBN];
    nip->idb_ptr = arbn;
    *oip = nip;
    return 0;
}

}  // extern "C"
