// Sketches and view polygons: a stored sketch of line segments becomes a polygon scene object in
// a view, and a polygon scene object is stored as a new sketch; the polygon's drawing settings and
// the view's scale, rotation and centre travel as attributes of the sketch object.

#include <stdio.h>
#include <string.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/sketch.h>
#include <tracer/raytrace.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zn/mat.h>
#include <zn/quat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/color.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>
#include <zv/polygon.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include <vector>

namespace {

// Indexed by poly_type, so the order is part of the stored format's meaning: apply_attributes
// turns a name back into its position here.
const char *const kTypeNames[] = {"GENERAL", "CIRCLE", "ELLIPSE", "RECTANGLE", "SQUARE"};

// A directed line between two vertex indices, with any reversal by the curve already applied.
struct Line {
    int start, end;
};

// Chains the line segments of the curve into contours, in order of creation.
std::vector<std::vector<Line>> chain_lines(const rt_curve &crv) {
    std::vector<std::vector<Line>> contours;
    for (size_t i = 0; i < crv.count; i++) {
        const void *seg = crv.segment[i];
        // Arcs, Bezier and NURBS segments are left out; only straight lines reach the polygon.
        if (*(const uint32_t *)seg != CURVE_LSEG_MAGIC) continue;
        auto *lsg = (const line_seg *)seg;
        Line ln = {lsg->start, lsg->end};
        if (crv.reverse && crv.reverse[i]) ln = {lsg->end, lsg->start};
        bool placed = false;
        for (auto &c : contours) {
            // The line goes in after one that ends where it starts, or before one that starts
            // where it ends. Adding 0-1, 1-2 and 2-0 gives 2-0, 0-1, 1-2: the last line already
            // matches the start of 0-1 at k = 0 and is put in front. The placed flag stops the
            // scan, so a line enters one contour once.
            for (size_t k = 0; k < c.size() && !placed; k++) {
                if (c[k].end == ln.start) {
                    c.insert(c.begin() + (long)k + 1, ln);
                    placed = true;
                } else if (c[k].start == ln.end) {
                    c.insert(c.begin() + (long)k, ln);
                    placed = true;
                }
            }
            if (placed) break;
        }
        if (!placed) contours.push_back({ln});
    }
    // A line can close the gap between two chains that were started apart: join a chain to the
    // one that starts where it ends, so that a loop given in any order is one contour.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t a = 0; a < contours.size() && !joined; a++)
            for (size_t b = 0; b < contours.size() && !joined; b++) {
                if (a == b || contours[a].back().end != contours[b].front().start) continue;
                // A closed chain takes no successor, or another loop starting at the same vertex
                // would be run into it.
                if (contours[a].back().end == contours[a].front().start) continue;  // closed
                contours[a].insert(contours[a].end(), contours[b].begin(), contours[b].end());
                contours.erase(contours.begin() + (long)b);
                joined = true;
            }
    }
    return contours;
}

// Four numbers of an attribute value; false unless it splits into exactly four words.
bool four_numbers(const char *value, double out[4]) {
    int argc = 0;
    char **argv = nullptr;
    if (zu_argv_from_tcl_list(value, &argc, &argv) != 0) return false;
    bool ok = argc == 4;
    // Stops at the first word that is no number, so out may be partly filled when the result is
    // false; callers use it only on true.
    for (int i = 0; ok && i < 4; i++) {
        const char *w = argv[i];
        ok = zu_opt_fastf_t(nullptr, 1, &w, &out[i]) == 1;
    }
    zu_free(argv, "zu_argv_from_tcl_list");
    return ok;
}

// A missing attribute leaves *out as it was, so defaults set earlier survive.
void read_number(const zu_attribute_value_set *avs, const char *name, fastf_t *out) {
    const char *v = zu_avs_get(avs, name);
    if (v) zu_opt_fastf_t(nullptr, 1, &v, out);
}

// Applies the stored polygon settings and view state to the object and its view.
void apply_attributes(const zu_attribute_value_set *avs, zv_scene_obj *s, zv_polygon *poly,
                      zview *v) {
    const char *val;
    zu_color color;
    // The colour is copied only when the text parses, so a malformed value keeps the current one.
    if ((val = zu_avs_get(avs, "POLYGON_EDGE_COLOR")) && zu_opt_color(nullptr, 1, &val, &color) == 1)
        zu_color_to_rgb_chars(&color, s->color);
    if ((val = zu_avs_get(avs, "POLYGON_FILL_COLOR")) && zu_opt_color(nullptr, 1, &val, &color) == 1)
        poly->fill_color = color;
    if ((val = zu_avs_get(avs, "POLYGON_FILL"))) poly->fill_on = strcmp(val, "1") == 0 ? 1 : 0;
    read_number(avs, "POLYGON_FILL_SLOPE_X", &poly->fill_slope[0]);
    read_number(avs, "POLYGON_FILL_SLOPE_Y", &poly->fill_slope[1]);
    read_number(avs, "POLYGON_FILL_DELTA", &poly->fill_spacing);
    // A name outside the table leaves poly_type unchanged.
    if ((val = zu_avs_get(avs, "POLYGON_TYPE"))) {
        for (int t = 0; t < 5; t++)
            if (strcmp(val, kTypeNames[t]) == 0) poly->poly_type = t;
    }

    const char *scale = zu_avs_get(avs, "VIEWSCALE");
    // The view state hangs on the scale: without it, rotation and centre are not looked at and the
    // view is left alone.
    if (!scale) return;
    zu_opt_fastf_t(nullptr, 1, &scale, &v->gv_scale);
    double q[4];
    // With a missing or malformed rotation the new scale still takes effect, but the centre is
    // skipped.
    if (!(val = zu_avs_get(avs, "ROTATION")) || !four_numbers(val, q)) {
        zv_update(v);
        return;
    }
    quat_quat2mat(v->gv_rotation, q);
    // The centre is a pure translation: its three deltas and 1.
    if ((val = zu_avs_get(avs, "CENTER")) && four_numbers(val, q)) {
        // q is reused as a plain buffer, its rotation having already gone into the matrix.
        // Elements 3, 7 and 11 are the translation column of the 4x4 matrix; the fourth number is
        // read but not used.
        MAT_IDN(v->gv_center);
        v->gv_center[3] = q[0];
        v->gv_center[7] = q[1];
        v->gv_center[11] = q[2];
    }
    zv_update(v);
}

// The counterpart of apply_attributes: names and text forms here must stay in step with what is
// read there.
void add_attributes(zu_attribute_value_set *avs, const zv_scene_obj *s, const zv_polygon *poly,
                    const zview *v) {
    char buf[256];
    // Colours are written as red/green/blue in decimal, for example 255/128/0.
    snprintf(buf, sizeof(buf), "%d/%d/%d", s->color[0], s->color[1], s->color[2]);
    zu_avs_add(avs, "POLYGON_EDGE_COLOR", buf);
    unsigned char rgb[3] = {0, 0, 0};
    zu_color_to_rgb_chars(&poly->fill_color, rgb);
    snprintf(buf, sizeof(buf), "%d/%d/%d", rgb[0], rgb[1], rgb[2]);
    zu_avs_add(avs, "POLYGON_FILL_COLOR", buf);
    snprintf(buf, sizeof(buf), "%d", poly->fill_on);
    zu_avs_add(avs, "POLYGON_FILL", buf);
    // %g keeps six significant digits, so 0.123456789 is stored as 0.123457. The view state
    // further down is written with sixteen.
    snprintf(buf, sizeof(buf), "%g", poly->fill_slope[0]);
    zu_avs_add(avs, "POLYGON_FILL_SLOPE_X", buf);
    snprintf(buf, sizeof(buf), "%g", poly->fill_slope[1]);
    zu_avs_add(avs, "POLYGON_FILL_SLOPE_Y", buf);
    snprintf(buf, sizeof(buf), "%g", poly->fill_spacing);
    zu_avs_add(avs, "POLYGON_FILL_DELTA", buf);
    int t = poly->poly_type;
    // The range check also guards the table index: a type outside 1 to 4 is stored as GENERAL.
    zu_avs_add(avs, "POLYGON_TYPE", (t >= 1 && t <= 4) ? kTypeNames[t] : "GENERAL");
    snprintf(buf, sizeof(buf), "%.15e", v->gv_scale);
    zu_avs_add(avs, "VIEWSCALE", buf);
    quat_t q;
    quat_mat2quat(q, v->gv_rotation);
    snprintf(buf, sizeof(buf), "%.15e %.15e %.15e %.15e", q[0], q[1], q[2], q[3]);
    zu_avs_add(avs, "ROTATION", buf);
    // The constant 1.0 fills the fourth place, since four_numbers refuses a value that does not
    // have exactly four words. Only the translation of the centre matrix is stored.
    snprintf(buf, sizeof(buf), "%.15e %.15e %.15e %.15e", v->gv_center[3], v->gv_center[7],
             v->gv_center[11], 1.0);
    zu_avs_add(avs, "CENTER", buf);
}

}  // namespace

// Loads the sketch, chains its lines into contours, places them in space and wraps them in a new
// scene object. The view itself may change too, as stored scale, rotation and centre are applied
// to it. Null means that no object was made; once the sketch is loaded, every exit releases it.
extern "C" struct zv_scene_obj *db_sketch_to_scene_obj(const char *sname, struct db_i *dbip,
                                                       struct directory *dp, struct zview *v,
                                                       int flags) {
    if (!v || !dbip) return nullptr;
    // A given dp wins over the name; sname then serves only to name the new object.
    if (!dp && sname) dp = db_lookup(dbip, sname, 0);
    if (!dp) return nullptr;
    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return nullptr;
    if (intern.idb_type != ID_SKETCH) {
        rt_db_free_internal(&intern);
        return nullptr;
    }
    auto *sk = static_cast<rt_sketch_internal *>(intern.idb_ptr);
    RT_SKETCH_CK_MAGIC(sk);
    // Vertices are read by index below: a curve naming missing ones is refused.
    if (sk->vert_count < 3 || sk->curve.count == 0 || rt_check_curve(&sk->curve, sk, 0) != 0) {
        rt_db_free_internal(&intern);
        return nullptr;
    }

    std::vector<std::vector<Line>> chains = chain_lines(sk->curve);
    auto *poly = (zv_polygon *)zu_calloc(1, sizeof(zv_polygon), "zv_polygon");
    // The zeroed memory would mean contour 0 and point 0, so the selection is set to -1
    // explicitly.
    poly->sel_contour = -1;
    poly->sel_point = -1;
    zg_polygon &gp = poly->polygon;
    gp.num_contours = chains.size();
    // A curve with no straight lines gives no chains; the polygon then has zero contours and null
    // arrays.
    if (!chains.empty()) {
        gp.hole = (int *)zu_calloc(chains.size(), sizeof(int), "hole");
        gp.contour = (zg_polygon_contour *)zu_calloc(chains.size(), sizeof(zg_polygon_contour),
                                                     "contour");
    }
    for (size_t c = 0; c < chains.size(); c++) {
        zg_polygon_contour &pc = gp.contour[c];
        pc.num_points = chains[c].size();
        pc.open = 0;
        pc.point = (point_t *)zu_calloc(pc.num_points, sizeof(point_t), "contour points");
        for (size_t k = 0; k < pc.num_points; k++) {
            // Only the start of each line is stored, because its end is the start of the next. The
            // chain 2-0, 0-1, 1-2 gives the points 2, 0, 1, and the closing point is not repeated.
            const fastf_t *xy = sk->verts[chains[c][k].start];
            // From sketch coordinates to space: V + x * u_vec + y * v_vec.
            VJOIN2(pc.point[k], sk->V, xy[0], sk->u_vec, xy[1], sk->v_vec);
        }
    }

    zv_scene_obj *s = zv_create_polygon_obj(v, flags, poly);
    // Without an object the polygon still belongs to this function, contours included, and must be
    // freed here.
    if (!s) {
        zg_polygon_free(&poly->polygon);
        zu_free(poly, "zv_polygon");
        rt_db_free_internal(&intern);
        return nullptr;
    }
    zu_vls_sprintf(&s->name, "%s", sname ? sname : dp->d_namep);
    vect_t normal;
    VCROSS(normal, sk->u_vec, sk->v_vec);
    zg_plane_pt_nrml(&poly->plane, sk->V, normal);

    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(dbip, &avs, dp) == 0) apply_attributes(&avs, s, poly, v);
    zu_avs_free(&avs);

    // Comes after the attributes, so that the drawn lines are built from the restored settings and
    // view.
    zv_polygon_vlist(s);
    rt_db_free_internal(&intern);
    return s;
}

// Turns every polygon point into a sketch vertex and a line to the next point, stores the sketch
// under a new name and then adds the settings as attributes. An existing object is never
// overwritten.
extern "C" struct directory *db_scene_obj_to_sketch(struct db_i *dbip, const char *sname,
                                                    struct zv_scene_obj *s) {
    if (!dbip || !sname || !s) return nullptr;
    if (!(s->type_flags & ZV_VIEW_OBJS) || !(s->type_flags & ZV_POLYGONS)) return nullptr;
    if (!s->view) return nullptr;
    if (db_lookup(dbip, sname, 0)) {
        zu_log("Object %s already exists\n", sname);
        return nullptr;
    }
    auto *poly = static_cast<zv_polygon *>(s->type_data);
    if (!poly) return nullptr;
    const zg_polygon &gp = poly->polygon;
    // One vertex and one line per point, so this total sizes all three arrays. The minimum of
    // three applies to the sum over the contours.
    size_t total = 0;
    for (size_t c = 0; c < gp.num_contours; c++) total += gp.contour[c].num_points;
    if (total < 3) return nullptr;

    auto *sk = (rt_sketch_internal *)zu_calloc(1, sizeof(rt_sketch_internal), "rt_sketch_internal");
    sk->magic = RT_SKETCH_INTERNAL_MAGIC;
    // The sketch frame is taken from the plane's own coordinates: the origin is the point (0, 0),
    // and the axes are the steps to (1, 0) and (0, 1). The vertex coordinates found below by
    // zg_plane_closest_pt refer to the same frame.
    zg_plane_pt_at(sk->V, poly->plane, 0.0, 0.0);
    point_t p;
    zg_plane_pt_at(p, poly->plane, 1.0, 0.0);
    VSUB2(sk->u_vec, p, sk->V);
    zg_plane_pt_at(p, poly->plane, 0.0, 1.0);
    VSUB2(sk->v_vec, p, sk->V);
    sk->vert_count = total;
    sk->verts = (point2d_t *)zu_calloc(total, sizeof(point2d_t), "sketch_ip->verts");
    sk->curve.count = total;
    sk->curve.reverse = (int *)zu_calloc(total, sizeof(int), "crv->reverse");
    sk->curve.segment = (void **)zu_calloc(total, sizeof(void *), "crv->segments");

    size_t k = 0;
    for (size_t c = 0; c < gp.num_contours; c++) {
        const zg_polygon_contour &pc = gp.contour[c];
        size_t first = k;
        for (size_t j = 0; j < pc.num_points; j++, k++) {
            zg_plane_closest_pt(&sk->verts[k][0], &sk->verts[k][1], poly->plane, pc.point[j]);
            auto *lsg = (line_seg *)zu_calloc(1, sizeof(line_seg), "sketch segment");
            lsg->magic = CURVE_LSEG_MAGIC;
            lsg->start = (int)k;
            // The last point of a contour leads back to its first. Contours of 4 and 3 points give
            // 0-1, 1-2, 2-3, 3-0 and then 4-5, 5-6, 6-4.
            lsg->end = j + 1 < pc.num_points ? (int)k + 1 : (int)first;
            sk->curve.segment[k] = lsg;
        }
    }

    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_type = ID_SKETCH;
    intern.idb_functab = &OBJ[ID_SKETCH];
    intern.idb_ptr = sk;

    int minor = ID_SKETCH;
    directory *dp = db_diradd(dbip, sname, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    // The sketch has not yet been passed to rt_db_put_internal, so it is released here.
    if (!dp) {
        rt_db_free_internal(&intern);
        return nullptr;
    }
    if (rt_db_put_internal(dp, dbip, &intern, &rt_uniresource) < 0) return nullptr;

    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    // Starts from the attributes the object already has and adds to them, so that writing the set
    // back keeps the others. The object must have been stored first.
    if (db5_get_attributes(dbip, &avs, dp) == 0) add_attributes(&avs, s, poly, s->view);
    db5_update_attributes(dp, &avs, dbip);
    zu_avs_free(&avs);
    return dp;
}
