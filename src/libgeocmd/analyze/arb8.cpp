// Summary reports of the arbitrary convex polyhedra: ARB8 (faces, edges, volume) and ARBN.

#include <cmath>
#include <cstdio>
#include <vector>

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arbn.h>
#include <tracer/wdb.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "analyze_private.h"

namespace {

// Builds the text reports of two solids bounded by planes. For the eight-vertex solid, the
// standard type picks a table entry of faces and edges given as vertex indices; the faces become
// planes turned outward and then rows, the edges are measured, and the volume comes from the
// primitive's own routine. The plane-defined solid stores no vertices, so they are first
// intersected out of its equations, and its volume is summed over the faces. Both rely on
// build_face_row to set a face's area, so rows are built before the totals are taken and the
// tables printed.
struct arb_face_def {
    int v[4];
    const char *label;
};
// Unused trailing faces and edges are zero-filled, so loops stop at nfaces and nedges. The labels
// number the corners of the reduced solid while v holds storage slots: ARB4 face "124" reads slots
// 0, 1, 4 and 5, because its fourth corner is stored from slot 4 on.
struct arb_type_def {
    int nfaces;
    arb_face_def faces[6];
    int nedges;
    int edges[12][2];
};

// Faces (vertex indices into the eight stored vertices) and edges of ARB4 to ARB8.
const arb_type_def kArbTypes[5] = {
    {4, {{{0, 1, 2, 3}, "123"}, {{0, 1, 4, 5}, "124"}, {{1, 2, 4, 5}, "234"}, {{0, 2, 4, 5}, "134"}},
     6, {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 2}, {1, 3}}},
    {5, {{{0, 1, 2, 3}, "1234"}, {{4, 0, 1, 5}, "125"}, {{4, 1, 2, 5}, "235"}, {{4, 2, 3, 5}, "345"},
         {{4, 3, 0, 5}, "145"}},
     8, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}}},
    {5, {{{0, 1, 2, 3}, "1234"}, {{1, 2, 6, 4}, "2365"}, {{0, 4, 6, 3}, "1564"}, {{4, 1, 0, 5}, "512"},
         {{6, 2, 3, 7}, "634"}},
     9, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 4}, {1, 4}, {2, 5}, {3, 5}, {4, 5}}},
    {6, {{{0, 1, 2, 3}, "1234"}, {{4, 5, 6, 7}, "567"}, {{0, 3, 4, 7}, "145"}, {{1, 2, 6, 5}, "2376"},
         {{0, 1, 5, 4}, "1265"}, {{3, 2, 6, 4}, "4375"}},
     11, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 4}, {3, 4}, {1, 5}, {2, 6}, {4, 5}, {5, 6}, {4, 6}}},
    {6, {{{0, 1, 2, 3}, "1234"}, {{4, 5, 6, 7}, "5678"}, {{0, 4, 7, 3}, "1584"}, {{1, 2, 6, 5}, "2376"},
         {{0, 1, 5, 4}, "1265"}, {{3, 2, 6, 7}, "4378"}},
     12, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 4}, {4, 5}, {1, 5}, {5, 6}, {6, 7}, {4, 7}, {3, 7}, {2, 6}}},
};

}  // namespace

void analyze_arb8(struct ged *gedp, const struct rt_db_internal *ip) {
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    const struct zn_tol *tol = &wdbp->wdb_tol;
    const int type = rt_arb_std_type(ip, tol);
    if (type < 4 || type > 8) {
        zu_vls_printf(gedp->ged_result, "analyze_arb: bad ARB\n");
        return;
    }
    // The range check above keeps the index within 0 to 4; an ARB6, for example, takes entry 2.
    const arb_type_def &def = kArbTypes[type - 4];
    const auto *arb = static_cast<const struct rt_arb_internal *>(ip->idb_ptr);
    const double b2l = gedp->dbip->dbi_base2local;
    point_t center;
    rt_arb_centroid(&center, ip);

    // Zeroed rows have nfields 0, which print_face_table skips. That is why six rows can be passed
    // for an ARB4 that fills four.
    struct table_row rows[6] = {};
    double total_area = 0;
    for (int i = 0; i < 6; i++) {
        if (i >= def.nfaces) continue;
        const arb_face_def &fd = def.faces[i];
        struct poly_face face = {};
        if (zg_make_plane_3pnts(face.plane_eqn, arb->pt[fd.v[0]], arb->pt[fd.v[1]], arb->pt[fd.v[2]], tol) < 0) {
            zu_vls_printf(gedp->ged_result,
                          "| %d%d%d%d |         ***NOT A PLANE***                                          |\n",
                          fd.v[0] + 1, fd.v[1] + 1, fd.v[2] + 1, fd.v[3] + 1);
            // The message above goes to the result at once, ahead of the table; -1 makes the table
            // print its own marker in this row's place. The face adds nothing to the total area.
            rows[i].nfields = -1;
            continue;
        }
        point_t pts[4];
        // build_face_row sorts the points in place, so it gets copies. The stored vertices keep
        // their order, which the edge lengths below depend on.
        for (int k = 0; k < 4; k++) VMOVE(pts[k], arb->pt[fd.v[k]]);
        face.npts = 4;
        face.pts = pts;
        set_face_label(&face, "%s", fd.label);
        // Outward normals: the centroid lies on the plane's negative side.
        if (VDOT(face.plane_eqn, center) > face.plane_eqn[W]) {
            // VSCALE changes the three normal components only, so the distance is negated
            // separately. With the centroid at the origin, normal (0, 0, -1) and distance -5, 0 >
            // -5 holds and the plane becomes (0, 0, 1) with distance 5: the same plane, facing
            // out.
            VSCALE(face.plane_eqn, face.plane_eqn, -1);
            face.plane_eqn[W] = -face.plane_eqn[W];
        }
        build_face_row(gedp, &face, &rows[i]);
        total_area += face.area;
    }
    print_face_table(gedp, 6, rows);
    zu_vls_strcat(gedp->ged_result, "\n");

    point_t pt[8];
    for (int k = 0; k < 8; k++) VMOVE(pt[k], arb->pt[k]);
    // The edge table calls the fourth corner of an ARB4 index 3, but it is stored at 4. Without
    // this copy edge {0, 3}, printed as "14", would be measured to the wrong slot.
    if (type == 4) VMOVE(pt[3], pt[4]);
    // Likewise the sixth corner of an ARB6 is index 5 in the edge table and stored at 6.
    if (type == 6) VMOVE(pt[5], pt[6]);
    std::vector<struct table_row> edges((size_t)def.nedges);
    for (int e = 0; e < def.nedges; e++) {
        const int a = def.edges[e][0], b = def.edges[e][1];
        struct table_row &row = edges[(size_t)e];
        row.nfields = 2;
        row.fields[0].nchars = std::snprintf(row.fields[0].buf, sizeof(row.fields[0].buf), "%d%d", a + 1, b + 1);
        row.fields[1].nchars = std::snprintf(row.fields[1].buf, sizeof(row.fields[1].buf), "%10.8f",
                                             DIST_PNT_PNT(pt[a], pt[b]) * b2l);
    }
    print_edge_table(gedp, def.nedges, edges.data());

    // A volume still negative after this means unknown. It is passed on unscaled, so that
    // print_volume_table recognises it. Gallons use the unscaled volume, because the divisor is in
    // cubic millimetres.
    fastf_t volume = -1;
    if (OBJ[ID_ARB8].ft_volume) OBJ[ID_ARB8].ft_volume(&volume, ip);
    print_volume_table(gedp, volume < 0 ? volume : volume * b2l * b2l * b2l, total_area * b2l * b2l,
                       volume < 0 ? volume : volume / ANALYZE_MM3_PER_GALLON);
}

void analyze_arbn(struct ged *gedp, const struct rt_db_internal *ip) {
    const auto *arbn = static_cast<const struct rt_arbn_internal *>(ip->idb_ptr);
    const size_t n = arbn->neqn;
    const double b2l = gedp->dbip->dbi_base2local;
    std::vector<double> eq_store(4 * n);
    auto *eqs = reinterpret_cast<plane_t *>(eq_store.data());
    for (size_t i = 0; i < n; i++) {
        HMOVE(eqs[i], arbn->eqn[i]);
        const double len2 = MAGSQ(eqs[i]);
        const double len = std::sqrt(len2);
        if (len < 2.220446049250313e-16) {
            VSETALL(eqs[i], 0);
        } else if (std::fabs(len2 - 1) > 1.1920928955078125e-7) {
            VSCALE(eqs[i], eqs[i], 1 / len);
        }
    }
    // A face gets at most one vertex per pair of the other planes.
    const size_t cap = n > 2 ? (n - 1) * (n - 2) / 2 : 1;
    // For six planes cap is 5 * 4 / 2 = 10, so a face gets room for 30 doubles. The n > 2 test
    // also keeps the unsigned subtractions from wrapping. These buffers must outlive the loop
    // below, since pts points into them.
    std::vector<std::vector<double>> store(n, std::vector<double>(3 * cap));
    std::vector<point_t *> pts(n);
    std::vector<size_t> npts(n, 0);
    for (size_t i = 0; i < n; i++) pts[i] = reinterpret_cast<point_t *>(store[i].data());
    zg_3d_polygon_make_pnts_planes(npts.data(), pts.data(), n, eqs);

    std::vector<struct table_row> rows(n);
    double total_area = 0, volume = 0;
    for (size_t k = 0; k < n; k++) {
        struct poly_face face = {};
        set_face_label(&face, "%4zu", k);
        face.npts = npts[k];
        face.pts = pts[k];
        HMOVE(face.plane_eqn, eqs[k]);
        build_face_row(gedp, &face, &rows[k]);
        total_area += face.area;
        // Area times plane distance is three times the signed volume of the pyramid from the
        // origin to the face. A cube of side 2 about the origin gives 6 * 4 * 1 = 24, and the
        // division by 3 below gives 8. A plane that bounds no face has no vertex to measure from
        // and is skipped.
        if (face.npts > 0) volume += face.area * VDOT(face.plane_eqn, face.pts[0]);
    }
    print_face_table(gedp, (int)n, rows.data());
    volume /= 3;
    print_volume_table(gedp, volume * b2l * b2l * b2l, total_area * b2l * b2l,
                       volume / ANALYZE_MM3_PER_GALLON);
}
