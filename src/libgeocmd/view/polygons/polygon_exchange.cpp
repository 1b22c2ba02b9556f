// The data polygons of the scripting binding: export of one polygon as a sketch, import of a
// sketch as a polygon, the overlap test in the current view and the hatch lines of a fill.

#include <math.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <geocmd/view_data.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/sketch.h>
#include <tracer/raytrace.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zg/polygon_op.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/sort.h>
#include <zu/vls.h>
#include <zv/view.h>
#include <zv/view_xform.h>

namespace {

// The distance tolerance of the database's writer, or the library default without one.
struct zn_tol db_tol(struct ged *gedp) {
    struct zn_tol tol = ZN_TOL_INIT_STD;
    if (gedp->dbip) {
        struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
        if (wdbp) tol = wdbp->wdb_tol;
    }
    return tol;
}

}  // namespace

extern "C" int ged_export_polygon(struct ged *gedp, struct zv_data_polygon_state *ps,
                                  size_t poly_ind, const char *sname) {
    if (!gedp || !ps || !sname || !gedp->dbip) return GED_ERROR;
    struct db_i *dbip = gedp->dbip;
    if (db_lookup(dbip, sname, 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", sname);
        return GED_ERROR;
    }
    if (poly_ind >= ps->polygons.num_polygons || !ps->polygons.polygons) return GED_ERROR;
    const zg_polygon *gp = &ps->polygons.polygons[poly_ind];
    if (!gp->num_contours || !gp->contour) return GED_ERROR;
    size_t total = 0;
    for (size_t c = 0; c < gp->num_contours; c++) total += gp->contour[c].num_points;
    if (total < 3) return GED_ERROR;

    // The sketch plane: axes from the view rotation, origin at the data depth.
    mat_t invr;
    if (!zn_mat_inverse(invr, ps->rotation)) return GED_ERROR;
    auto *sk = static_cast<struct rt_sketch_internal *>(
        zu_calloc(1, sizeof(struct rt_sketch_internal), "rt_sketch_internal"));
    sk->magic = RT_SKETCH_INTERNAL_MAGIC;
    const point_t ex = {1, 0, 0}, ey = {0, 1, 0};
    MAT4X3PNT(sk->u_vec, invr, ex);
    MAT4X3PNT(sk->v_vec, invr, ey);
    VUNITIZE(sk->u_vec);
    VUNITIZE(sk->v_vec);
    point_t vorigin;
    MAT4X3PNT(vorigin, ps->model2view, ps->origin);
    const point_t vV = {vorigin[0], vorigin[1], ps->data_vZ};
    MAT4X3PNT(sk->V, ps->view2model, vV);

    sk->vert_count = total;
    sk->verts = static_cast<point2d_t *>(zu_calloc(total, sizeof(point2d_t), "sketch_ip->verts"));
    sk->curve.count = total;
    sk->curve.reverse = static_cast<int *>(zu_calloc(total, sizeof(int), "crv->reverse"));
    sk->curve.segment = static_cast<void **>(zu_calloc(total, sizeof(void *), "crv->segments"));
    size_t k = 0;
    for (size_t c = 0; c < gp->num_contours; c++) {
        const zg_polygon_contour &pc = gp->contour[c];
        if (!pc.num_points) continue;
        const size_t first = k;
        for (size_t j = 0; j < pc.num_points; j++, k++) {
            point_t vp;
            MAT4X3PNT(vp, ps->model2view, pc.point[j]);
            sk->verts[k][0] = (vp[0] - vorigin[0]) * ps->scale;
            sk->verts[k][1] = (vp[1] - vorigin[1]) * ps->scale;
            auto *lsg = static_cast<struct line_seg *>(
                zu_calloc(1, sizeof(struct line_seg), "sketch segment"));
            lsg->magic = CURVE_LSEG_MAGIC;
            lsg->start = (int)k;
            lsg->end = j + 1 < pc.num_points ? (int)k + 1 : (int)first;
            sk->curve.segment[k] = lsg;
        }
    }

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_type = ID_SKETCH;
    intern.idb_functab = &OBJ[ID_SKETCH];
    intern.idb_ptr = sk;
    int minor = ID_SKETCH;
    struct directory *dp = db_diradd(dbip, sname, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", sname);
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, dbip, &intern, &rt_uniresource) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    return GED_OK;
}

// Segments whose ends name vertices the sketch lacks are dropped like segments that are no
// lines.
extern "C" struct zg_polygon *ged_import_polygon(struct ged *gedp, const char *sname) {
    if (!gedp || !sname || !gedp->dbip) return nullptr;
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (!wdbp) return nullptr;
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (wdb_import_from_path(gedp->ged_result, &intern, sname, wdbp) != 0) return nullptr;
    if (intern.idb_type != ID_SKETCH || !intern.idb_ptr) {
        rt_db_free_internal(&intern);
        return nullptr;
    }
    auto *sk = static_cast<struct rt_sketch_internal *>(intern.idb_ptr);
    if (sk->vert_count <= 2 || sk->curve.count < 1 || !sk->verts || !sk->curve.segment) {
        rt_db_free_internal(&intern);
        return nullptr;
    }

    // Chain the line segments into contours, each new segment joining the first contour that
    // has a segment it continues or precedes.
    struct seg {
        int start, end;
    };
    std::vector<std::vector<seg>> chains;
    for (size_t i = 0; i < sk->curve.count; i++) {
        const void *sp = sk->curve.segment[i];
        if (!sp || *static_cast<const uint32_t *>(sp) != CURVE_LSEG_MAGIC) continue;
        const auto *ls = static_cast<const struct line_seg *>(sp);
        seg s = {ls->start, ls->end};
        if (sk->curve.reverse && sk->curve.reverse[i]) std::swap(s.start, s.end);
        if (s.start < 0 || s.end < 0 || (size_t)s.start >= sk->vert_count ||
            (size_t)s.end >= sk->vert_count)
            continue;
        bool placed = false;
        for (auto &ch : chains) {
            for (size_t m = 0; m < ch.size() && !placed; m++) {
                if (s.start == ch[m].end) {
                    ch.insert(ch.begin() + (long)m + 1, s);
                    placed = true;
                } else if (s.end == ch[m].start) {
                    ch.insert(ch.begin() + (long)m, s);
                    placed = true;
                }
            }
            if (placed) break;
        }
        if (!placed) chains.push_back({s});
    }

    auto *gp = static_cast<zg_polygon *>(zu_calloc(1, sizeof(zg_polygon), "zg_polygon"));
    if (!chains.empty()) {
        gp->num_contours = chains.size();
        gp->hole = static_cast<int *>(zu_calloc(chains.size(), sizeof(int), "hole"));
        gp->contour = static_cast<zg_polygon_contour *>(
            zu_calloc(chains.size(), sizeof(zg_polygon_contour), "contours"));
        for (size_t c = 0; c < chains.size(); c++) {
            zg_polygon_contour &pc = gp->contour[c];
            pc.open = 0;
            pc.num_points = chains[c].size();
            pc.point =
                static_cast<point_t *>(zu_calloc(pc.num_points, sizeof(point_t), "contour points"));
            for (size_t j = 0; j < pc.num_points; j++) {
                const point2d_t &q = sk->verts[chains[c][j].start];
                VJOIN2(pc.point[j], sk->V, q[0], sk->u_vec, q[1], sk->v_vec);
            }
        }
    }
    rt_db_free_internal(&intern);
    return gp;
}

extern "C" int ged_polygons_overlap(struct ged *gedp, struct zg_polygon *polyA,
                                    struct zg_polygon *polyB) {
    if (!gedp) {
        zu_log("A database is not open!\n");
        return 1;
    }
    if (!gedp->dbip) {
        zu_vls_sprintf(gedp->ged_result, "A database is not open!");
        return 1;
    }
    if (!gedp->ged_current_view) {
        zu_vls_sprintf(gedp->ged_result, "A view does not exist.");
        return 1;
    }
    if (!polyA || !polyB) return 0;
    plane_t vp;
    zv_view_plane(vp, gedp->ged_current_view);
    const struct zn_tol tol = db_tol(gedp);
    return zg_polygons_overlap(polyA, polyB, &vp, &tol, gedp->ged_current_view->gv_scale);
}

namespace {

// Lines per family beyond which a fill is not computed (a spacing below 2e-6 view units).
constexpr double kMaxFillLines = 1e6;
// Largest view coordinate of a polygon point that the segment test meets with its distance
// tolerance intact; points beyond it (or not finite) give no fill.
constexpr double kMaxViewCoord = 1e8;

struct hit2 {
    double x, y;
};

int cmp_hit_x(const void *a, const void *b, void *) {
    const double xa = static_cast<const hit2 *>(a)->x, xb = static_cast<const hit2 *>(b)->x;
    return xa < xb ? -1 : (xa > xb ? 1 : 0);
}

struct fill_state {
    std::vector<std::vector<std::array<double, 3>>> loops;  // contours in view coordinates (z 0)
    vect_t dir;
    double spacing;
    double depth;
    const struct zn_tol *tol;
    const fastf_t *view2model;
    std::string out;
};

// Intersects one line with every edge; false when a second vertex hit asks for a nudge.
bool line_hits(const fill_state &f, const point_t p, std::vector<hit2> &hits) {
    hits.clear();
    int vertex_hits = 0;
    for (const auto &loop : f.loops) {
        const size_t n = loop.size();
        for (size_t i = 0; i < n; i++) {
            const fastf_t *a = loop[i].data();
            const fastf_t *b = loop[(i + 1) % n].data();
            vect_t c;
            VSUB2(c, b, a);
            fastf_t dist[2] = {0, 0};
            const int code = zg_isect_line2_lseg2(dist, p, f.dir, a, c, f.tol);
            if (code < 0) continue;
            if (code == 1 || code == 2) {
                if (++vertex_hits > 1) return false;
            }
            hits.push_back({a[0] + dist[1] * c[0], a[1] + dist[1] * c[1]});
        }
    }
    return true;
}

// One hatch line through p, nudged along nudge when it runs through vertices or gives an odd
// count of crossings, at most ten tries.
void fill_line(fill_state &f, point_t p, const vect_t nudge) {
    std::vector<hit2> hits;
    for (int attempt = 0; attempt < 10; attempt++) {
        if (attempt > 0) VADD2(p, p, nudge);
        if (!line_hits(f, p, hits)) continue;
        if (hits.size() > 1) zu_sort(hits.data(), hits.size(), sizeof(hit2), cmp_hit_x, nullptr);
        std::vector<hit2> kept;
        for (const hit2 &h : hits) {
            if (!kept.empty() && fabs(kept.back().x - h.x) < 1e-77 &&
                fabs(kept.back().y - h.y) < 1e-77)
                continue;
            kept.push_back(h);
        }
        if (kept.empty()) return;
        if (kept.size() >= 2 && kept.size() % 2 == 0) {
            char buf[256];
            for (const hit2 &h : kept) {
                const point_t vp = {h.x, h.y, f.depth};
                point_t mp;
                MAT4X3PNT(mp, f.view2model, vp);
                snprintf(buf, sizeof(buf), "{%lf %lf %lf} ", mp[0], mp[1], mp[2]);
                f.out += buf;
            }
            return;
        }
    }
}

}  // namespace

// A spacing of zero, or one so small that a family would hold over a million lines, gives no
// fill instead of an endless or runaway loop; so do a direction that is zero or not finite and
// points that are not finite or lie far outside the view, which the segment test cannot take.
extern "C" void ged_polygon_fill_segments(struct ged *gedp, struct zg_polygon *poly,
                                          fastf_t vfilldir[2], fastf_t vfilldelta) {
    if (!gedp) return;
    zu_vls_trunc(gedp->ged_result, 0);
    struct zview *v = gedp->ged_current_view;
    if (!v || !poly || !vfilldir || !poly->num_contours || !poly->contour ||
        poly->contour[0].num_points <= 2)
        return;

    fill_state f;
    f.depth = 0.0;
    for (size_t c = 0; c < poly->num_contours; c++) {
        const zg_polygon_contour &pc = poly->contour[c];
        std::vector<std::array<double, 3>> loop(pc.num_points);
        for (size_t j = 0; j < pc.num_points; j++) {
            point_t vp;
            MAT4X3PNT(vp, v->gv_model2view, pc.point[j]);
            if (!isfinite(vp[0]) || !isfinite(vp[1]) || fabs(vp[0]) > kMaxViewCoord ||
                fabs(vp[1]) > kMaxViewCoord)
                return;
            loop[j] = {vp[0], vp[1], 0.0};
            f.depth = vp[2];
        }
        if (!loop.empty()) f.loops.push_back(std::move(loop));
    }
    VSET(f.dir, vfilldir[0], vfilldir[1], 0.0);
    VUNITIZE(f.dir);
    vfilldir[0] = f.dir[0];
    vfilldir[1] = f.dir[1];
    if (!isfinite(f.dir[0]) || !isfinite(f.dir[1]) || (f.dir[0] == 0.0 && f.dir[1] == 0.0)) return;
    const double s = fabs(vfilldelta);
    if (!(s > 0.0) || !isfinite(s) || 2.0 / s > kMaxFillLines) return;
    f.spacing = s;
    const struct zn_tol tol = db_tol(gedp);
    f.tol = &tol;
    f.view2model = v->gv_view2model;

    // Lines through the left edge, top to bottom, then through the top or bottom edge, left
    // to right: together they sweep the view square.
    const vect_t down = {0, -0.01 * s, 0};
    for (double w = 1.0 - s; w > -1.0; w -= s) {
        point_t p = {-1.0, w, 0.0};
        fill_line(f, p, down);
    }
    const double y0 = (f.dir[0] * f.dir[1] < 0) ? 1.0 : -1.0;
    const vect_t right = {0.01 * s, 0, 0};
    for (double w = -1.0; w < 1.0; w += s) {
        point_t p = {w, y0, 0.0};
        fill_line(f, p, right);
    }
    zu_vls_printf(gedp->ged_result, "%s", f.out.c_str());
}
