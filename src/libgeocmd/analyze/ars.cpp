// Summary report of the ARS: one face per distinct triangle between neighbouring curves.

#include <cmath>
#include <cstdio>
#include <vector>

#include <tracer/db.h>
#include <tracer/prim/ars.h>
#include <tracer/wdb.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "analyze_private.h"

namespace {

// Reports on a surface given as a series of curves with equal point counts. Neighbouring curves
// are joined by two triangles per point step; a triangle without a plane, or with the same plane
// as the last one kept, gives no row. Area and volume are summed as rows are added, and the tables
// follow once the number of rows is known.
bool same_point(const fastf_t *a, const fastf_t *b) {
    for (int k = 0; k < 3; k++)
        if (std::fabs(a[k] - b[k]) >= 1e-77) return false;
    return true;
}

// The distance is compared too, so parallel planes differ, and so do the two orientations of one
// plane. The tiny tolerance amounts to plain equality for values of ordinary size.
bool same_plane(const plane_t a, const plane_t b) {
    for (int k = 0; k < 4; k++)
        if (std::fabs(a[k] - b[k]) >= 1e-77) return false;
    return true;
}

}  // namespace

void analyze_ars(struct ged *gedp, const struct rt_db_internal *ip) {
    const auto *ars = static_cast<const struct rt_ars_internal *>(ip->idb_ptr);
    const struct zn_tol *tol = &wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT)->wdb_tol;
    const double b2l = gedp->dbip->dbi_base2local;
    const size_t P = ars->pts_per_curve;
    auto point = [&](size_t curve, size_t i) { return &ars->curves[curve][3 * i]; };

    std::vector<struct table_row> rows;
    // No plane with a unit normal equals this start value, so the first valid triangle is kept.
    plane_t last = {0, 0, 0, 0};
    double total_area = 0, volume = 0;
    for (size_t k = 0; k + 1 < ars->ncurves; k++) {
        // A curve whose second point equals its second to last is treated as folded back on
        // itself. With P = 5, points 1 and 3 are compared, and steps 0, 3 and 4 are then skipped.
        // P = 3 is excluded because it would compare point 1 with itself; P >= 2 keeps P - 2 from
        // wrapping.
        const bool collapsed = P != 3 && k > 0 && P >= 2 && same_point(point(k, 1), point(k, P - 2));
        // The last step reads point i + 1 = P, so a curve must hold one point more than
        // pts_per_curve.
        for (size_t i = 0; i < P; i++) {
            if (collapsed && (i == 0 || i == P - 2 || i == P - 1)) continue;
            // Triangle A, then triangle B: the plane's three points, then the face's.
            const fastf_t *tri[2][6] = {
                {point(k, i), point(k + 1, i + 1), point(k, i + 1), point(k, i + 1), point(k, i), point(k + 1, i + 1)},
                {point(k + 1, i), point(k + 1, i + 1), point(k, i), point(k + 1, i), point(k, i), point(k + 1, i + 1)},
            };
            for (const auto &t : tri) {
                struct poly_face face = {};
                if (zg_make_plane_3pnts(face.plane_eqn, t[0], t[1], t[2], tol) < 0) continue;
                if (same_plane(face.plane_eqn, last)) continue;
                point_t pts[3];
                for (int m = 0; m < 3; m++) VMOVE(pts[m], t[3 + m]);
                face.npts = 3;
                face.pts = pts;
                // Curve index, then point index: k = 1 and i = 2 give "12" for both triangles of
                // the step.
                set_face_label(&face, "%zu%zu", k, i);
                struct table_row row = {};
                build_face_row(gedp, &face, &row);
                rows.push_back(row);
                total_area += face.area;
                // The absolute value makes the term independent of which way the triangle's normal
                // points.
                volume += std::fabs(face.area * VDOT(face.plane_eqn, face.pts[0]));
                HMOVE(last, face.plane_eqn);
            }
        }
    }
    print_face_table(gedp, (int)rows.size(), rows.data());
    volume /= 3;
    print_volume_table(gedp, volume * b2l * b2l * b2l, total_area * b2l * b2l,
                       volume / ANALYZE_MM3_PER_GALLON);
}
