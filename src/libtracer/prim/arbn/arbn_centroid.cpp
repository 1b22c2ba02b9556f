// ARBN centroid: the polyhedron as a fan of pyramids from the origin over its face polygons.

#include <tracer/internal.h>
#include <tracer/prim/arbn.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zu/malloc.h>

#include "arbn_private.h"

namespace {

// A face: its plane, its polygon points, their number and the polygon's area and centroid.
struct Face {
    plane_t eqn;
    point_t *pts;
    size_t npts;
    fastf_t area;
    point_t cent;
};

// Vertices found for each face, counted with a looser inside test than the polygon builder's, so
// that the counts bound what it writes: where more than three planes meet, a face receives the
// same vertex once for every triple, more than n - 1 points in all.
void count_face_points(size_t *counts, size_t n, const Face *faces) {
    constexpr double kLooseOutside = 1e-3;
    for (size_t i = 0; i < n; i++)
        for (size_t j = i + 1; j < n; j++)
            for (size_t k = j + 1; k < n; k++) {
                point_t pt;
                if (zg_make_pnt_3planes(pt, faces[i].eqn, faces[j].eqn, faces[k].eqn) < 0) continue;
                bool inside = true;
                for (size_t l = 0; l < n && inside; l++) {
                    if (l == i || l == j || l == k) continue;
                    if (VDOT(faces[l].eqn, pt) - faces[l].eqn[3] > kLooseOutside) inside = false;
                }
                if (!inside) continue;
                counts[i]++;
                counts[j]++;
                counts[k]++;
            }
}

// Removes the repeated copies of a vertex where more than three planes meet, which would leave
// the polygon with zero-length edges and no plane through its first points; the new count.
size_t drop_repeats(point_t *pts, size_t npts) {
    constexpr double kSameSq = 1e-12;
    size_t kept = 0;
    for (size_t i = 0; i < npts; i++) {
        bool seen = false;
        for (size_t k = 0; k < kept && !seen; k++) {
            vect_t d;
            VSUB2(d, pts[i], pts[k]);
            seen = MAGSQ(d) < kSameSq;
        }
        if (seen) continue;
        if (kept != i) VMOVE(pts[kept], pts[i]);
        kept++;
    }
    return kept;
}

// Fills each face's polygon, sorted counter-clockwise, with its area.
void rt_arbn_faces_area(Face *faces, size_t n) {
    auto *npts = (size_t *)zu_calloc(n, sizeof(size_t), "rt_arbn_faces_area: npts");
    auto *tmp_pts = (point_t **)zu_calloc(n, sizeof(point_t *), "rt_arbn_faces_area: tmp_pts");
    auto *eqs = (plane_t *)zu_calloc(n, sizeof(plane_t), "rt_arbn_faces_area: eqs");
    for (size_t i = 0; i < n; i++) {
        HMOVE(eqs[i], faces[i].eqn);
        tmp_pts[i] = faces[i].pts;
    }
    zg_3d_polygon_make_pnts_planes(npts, tmp_pts, n, eqs);
    for (size_t i = 0; i < n; i++) {
        npts[i] = drop_repeats(faces[i].pts, npts[i]);
        faces[i].npts = npts[i];
        faces[i].area = 0.0;
        if (zg_3d_polygon_sort_ccw(npts[i], faces[i].pts, faces[i].eqn) == 0)
            zg_3d_polygon_area(&faces[i].area, npts[i], faces[i].pts);
    }
    zu_free(eqs, "rt_arbn_faces_area: eqs");
    zu_free(tmp_pts, "rt_arbn_faces_area: tmp_pts");
    zu_free(npts, "rt_arbn_faces_area: npts");
}

}  // namespace

extern "C" void rt_arbn_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent || !ip) return;
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_arbn_internal *>(ip->idb_ptr);
    if (!aip) return;
    RT_ARBN_CK_MAGIC(aip);
    size_t n = aip->neqn;
    if (n == 0) return;

    VSETALL(*cent, 0.0);
    auto *faces = (Face *)zu_calloc(n, sizeof(Face), "rt_arbn_centroid: faces");
    // Normalise d with the normal, as preparation does: unitizing the normal alone would
    // measure another solid whenever a stored normal is not unit length.
    for (size_t i = 0; i < n; i++) arbn::normalize_plane(faces[i].eqn, aip->eqn[i]);
    auto *room = (size_t *)zu_calloc(n, sizeof(size_t), "rt_arbn_centroid: room");
    count_face_points(room, n, faces);
    for (size_t i = 0; i < n; i++) {
        size_t cap = room[i] > n - 1 ? room[i] : n - 1;
        faces[i].pts =
            (point_t *)zu_calloc(cap ? cap : 1, sizeof(point_t), "rt_arbn_centroid: pts");
    }
    zu_free(room, "rt_arbn_centroid: room");
    rt_arbn_faces_area(faces, n);

    // Sum the pyramids from the origin over every face
    fastf_t vol_sum = 0.0;
    point_t weighted = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < n; i++) {
        Face *f = &faces[i];
        VSETALL(f->cent, 0.0);
        if (f->npts < 3) continue;
        zg_3d_polygon_centroid(f->cent, f->npts, f->pts);
        fastf_t vol = f->area * VDOT(f->eqn, f->pts[0]) / 3.0;
        point_t pyr_cent;
        VSCALE(pyr_cent, f->cent, 0.75);
        VJOIN1(weighted, weighted, vol, pyr_cent);
        vol_sum += vol;
    }
    if (!NEAR_ZERO(vol_sum, SMALL_FASTF)) VSCALE(*cent, weighted, 1.0 / vol_sum);

    for (size_t i = 0; i < n; i++) zu_free(faces[i].pts, "rt_arbn_centroid: pts");
    zu_free(faces, "rt_arbn_centroid: faces");
}
