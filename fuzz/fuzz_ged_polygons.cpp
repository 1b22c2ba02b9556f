// Polygon exchange and the view polygon subcommands with polygons from the input. One command
// a line:
//   v x y            adds a vertex to the sketch being built
//   l s e r          adds a line segment from vertex s to e (r nonzero: reversed)
//   a s e r          adds a circular arc segment
//   s                writes the sketch, imports it as a polygon (which must hold only points
//                    the sketch names), fills it and exports it again
//   p x y z          adds a point to the fill polygon;  f dx dy spacing  fills it
//   c name x y t     view obj name polygon create x y [t];  u name x y  updates it
//   b name op other  csg;  o name other  overlap;  A name  area
//   d list           data_lines points with the rest of the line as a Tcl list
// Counts are capped so that one input stays small.

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <geocmd/view_data.h>
#include <tracer/db.h>
#include <tracer/prim/sketch.h>
#include <tracer/wdb.h>
#include <zg/polygon.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "fuzz_input.h"

namespace {

constexpr size_t kMaxLines = 64;
constexpr size_t kMaxVerts = 64;
constexpr size_t kMaxSegs = 64;
constexpr size_t kMaxPoints = 64;

std::vector<std::string> words_of(const std::string &line, size_t max) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (out.size() < max && in >> w) out.push_back(w);
    return out;
}

double num(const std::string &w) {
    const double d = strtod(w.c_str(), nullptr);
    return isfinite(d) ? d : 0.0;
}

int run(struct ged *gedp, std::vector<const char *> av) {
    const int argc = (int)av.size();
    av.push_back(nullptr);
    return vud_odov(gedp, argc, av.data());
}

struct SketchBuild {
    std::vector<std::array<double, 2>> verts;
    std::vector<line_seg> lines;
    std::vector<carc_seg> arcs;
    std::vector<int> kind;  // 0 line, 1 arc, index into lines or arcs
    std::vector<size_t> index;
    std::vector<int> reverse;
};

// Writes the sketch, imports it and checks the polygon holds only points of its vertices.
void import_cycle(struct ged *gedp, SketchBuild &b, int n) {
    rt_sketch_internal sk = {};
    sk.magic = RT_SKETCH_INTERNAL_MAGIC;
    VSET(sk.u_vec, 1, 0, 0);
    VSET(sk.v_vec, 0, 1, 0);
    sk.vert_count = b.verts.size();
    sk.verts = b.verts.empty() ? nullptr : reinterpret_cast<point2d_t *>(b.verts.data());
    std::vector<void *> segs;
    for (size_t k = 0; k < b.kind.size(); k++)
        segs.push_back(b.kind[k] ? (void *)&b.arcs[b.index[k]] : (void *)&b.lines[b.index[k]]);
    sk.curve.count = segs.size();
    sk.curve.segment = segs.empty() ? nullptr : segs.data();
    sk.curve.reverse = b.reverse.empty() ? nullptr : b.reverse.data();
    const std::string name = "sk" + std::to_string(n);
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_INMEM);
    if (!wdbp || mk_sketch(wdbp, name.c_str(), &sk) != 0) return;
    zg_polygon *p = ged_import_polygon(gedp, name.c_str());
    if (!p) return;
    for (size_t c = 0; c < p->num_contours; c++) {
        for (size_t j = 0; j < p->contour[c].num_points; j++) {
            const fastf_t *q = p->contour[c].point[j];
            bool known = false;
            for (const auto &v : b.verts) known |= v[0] == q[0] && v[1] == q[1];
            if (!known || q[2] != 0.0) __builtin_trap();
        }
    }
    fastf_t dir[2] = {1.0, 0.3};
    ged_polygon_fill_segments(gedp, p, dir, 0.1);
    zv_data_polygon_state st = {};
    st.scale = 1.0;
    MAT_IDN(st.rotation);
    MAT_IDN(st.view2model);
    MAT_IDN(st.model2view);
    st.polygons.num_polygons = 1;
    st.polygons.polygons = p;
    (void)ged_export_polygon(gedp, &st, 0, (name + "x").c_str());
    zg_polygon_free(p);
    zu_free(p, "zg_polygon");
}

void fill_cycle(struct ged *gedp, const std::vector<std::array<double, 3>> &pts,
                const std::vector<std::string> &w) {
    if (pts.empty()) return;
    zg_polygon p = {};
    zg_polygon_contour c = {};
    std::vector<std::array<double, 3>> storage(pts);
    c.num_points = pts.size();
    c.point = reinterpret_cast<point_t *>(storage.data());
    int hole = 0;
    p.num_contours = 1;
    p.contour = &c;
    p.hole = &hole;
    fastf_t dir[2] = {w.size() > 1 ? num(w[1]) : 1.0, w.size() > 2 ? num(w[2]) : 0.0};
    // Spacings below 1e-3 are legal but make thousands of lines; keep one run short.
    double spacing = w.size() > 3 ? num(w[3]) : 0.1;
    if (fabs(spacing) < 1e-3) spacing = 1e-3;
    ged_polygon_fill_segments(gedp, &p, dir, spacing);
    zg_polygon q = {};
    (void)ged_polygons_overlap(gedp, &p, &q);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), true);
    (void)env;
    struct ged *gedp = ged_open("inmem", "0x0", 0);
    if (!gedp) return 0;
    struct zview *v = gedp->ged_current_view;
    v->gv_width = 1000;
    v->gv_height = 1000;

    const std::string text(reinterpret_cast<const char *>(data), size);
    SketchBuild b;
    std::vector<std::array<double, 3>> fill_pts;
    int sketches = 0;
    size_t pos = 0;
    for (size_t line_no = 0; line_no < kMaxLines && pos < text.size(); ++line_no) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::vector<std::string> w = words_of(line, 6);
        if (w.empty()) continue;
        const std::string &c = w[0];
        if (c == "v" && w.size() >= 3 && b.verts.size() < kMaxVerts) {
            b.verts.push_back({num(w[1]), num(w[2])});
        } else if ((c == "l" || c == "a") && w.size() >= 3 && b.kind.size() < kMaxSegs) {
            const int s = atoi(w[1].c_str()), e = atoi(w[2].c_str());
            if (c == "l") {
                b.lines.push_back(line_seg{CURVE_LSEG_MAGIC, s, e});
                b.kind.push_back(0);
                b.index.push_back(b.lines.size() - 1);
            } else {
                b.arcs.push_back(carc_seg{CURVE_CARC_MAGIC, s, e, -1, 0, 0, 0});
                b.kind.push_back(1);
                b.index.push_back(b.arcs.size() - 1);
            }
            b.reverse.push_back(w.size() > 3 ? atoi(w[3].c_str()) != 0 : 0);
        } else if (c == "s") {
            import_cycle(gedp, b, sketches++);
            b = SketchBuild();
        } else if (c == "p" && w.size() >= 4 && fill_pts.size() < kMaxPoints) {
            fill_pts.push_back({num(w[1]), num(w[2]), num(w[3])});
        } else if (c == "f") {
            fill_cycle(gedp, fill_pts, w);
        } else if (c == "c" && w.size() >= 4) {
            std::vector<const char *> av = {"view", "obj", w[1].c_str(), "polygon", "create",
                                            w[2].c_str(), w[3].c_str()};
            if (w.size() > 4) av.push_back(w[4].c_str());
            run(gedp, av);
        } else if (c == "u" && w.size() >= 4) {
            run(gedp, {"view", "obj", w[1].c_str(), "update", w[2].c_str(), w[3].c_str()});
        } else if (c == "b" && w.size() >= 4) {
            run(gedp, {"view", "obj", w[1].c_str(), "polygon", "csg", w[2].c_str(), w[3].c_str()});
        } else if (c == "o" && w.size() >= 3) {
            run(gedp, {"view", "obj", w[1].c_str(), "polygon", "overlap", w[2].c_str()});
        } else if (c == "A" && w.size() >= 2) {
            run(gedp, {"view", "obj", w[1].c_str(), "polygon", "area"});
        } else if (c == "d") {
            const std::string list = line.size() > 2 ? line.substr(2) : std::string();
            run(gedp, {"data_lines", "points", list.c_str()});
            run(gedp, {"sdata_lines", "points", list.c_str()});
            run(gedp, {"data_lines", "points"});
        }
    }
    // The view keeps its data-line points until they are replaced; the context's release leaves
    // them, so empty both sets first.
    run(gedp, {"data_lines", "points", ""});
    run(gedp, {"sdata_lines", "points", ""});
    zv_clear(v, 0);
    ged_close(gedp);
    return 0;
}
