// The tread grooves: each tread element becomes a sketch over the top of the tire, extruded
// radially through the tread band three times; one pitch's extrusions are rotated about the axis
// once per pitch and subtracted from the tread shape.

#include <tracer/prim/sketch.h>
#include <zn/vmath.h>
#include <zu/magic.h>
#include <zu/malloc.h>

#include <cmath>

#include "tire_geometry.h"

namespace {

// Writes the sketch of one element through the writer; 0 when it was written (or, in a dry run,
// remembered).
int write_element_sketch(GeneratedObjectWriter &w, struct rt_wdb *wdbp, const std::string &name,
                         const TreadPolygon &element, double wb, double c, double z0) {
    const size_t n = element.size();
    rt_sketch_internal skt{};
    skt.magic = RT_SKETCH_INTERNAL_MAGIC;
    VSET(skt.V, 0, -c / 2.0, z0);
    VSET(skt.u_vec, 1, 0, 0);
    VSET(skt.v_vec, 0, 1, 0);
    skt.vert_count = n;
    skt.verts = static_cast<point2d_t *>(zu_calloc(n, sizeof(point2d_t), "tread sketch vertices"));
    for (size_t j = 0; j < n; ++j) {
        skt.verts[j][0] = element[j][0] * wb - wb / 2.0;
        skt.verts[j][1] = c * element[j][1];
    }
    skt.curve.count = n;
    skt.curve.reverse = static_cast<int *>(zu_calloc(n, sizeof(int), "tread sketch reverse flags"));
    skt.curve.segment = static_cast<void **>(zu_calloc(n, sizeof(void *), "tread sketch segments"));
    for (size_t j = 0; j < n; ++j) {
        auto *seg = static_cast<line_seg *>(zu_calloc(1, sizeof(line_seg), "tread sketch line"));
        seg->magic = CURVE_LSEG_MAGIC;
        seg->start = static_cast<int>(j);
        seg->end = static_cast<int>((j + 1) % n);
        skt.curve.segment[j] = seg;
    }

    int status = 1;
    if (w.check_name(name))
        status = w.record_write(name, w.dry_run() ? 0 : mk_sketch(wdbp, name.c_str(), &skt));
    zu_free(skt.verts, "tread sketch vertices");
    rt_curve_free(&skt.curve);
    return status;
}

}  // namespace

int build_tread_grooves(GeneratedObjectWriter &w, const std::string &prefix, int n,
                        const TreadSettings &tread, double c, double y0, double R) {
    const std::string base = prefix + ".tread";
    zu_list master;
    ZU_LIST_INIT(&master);

    if (!tread.elements.empty()) {
        // One pitch: its chord at the base radius, the radial reach and the lean of the side cuts.
        const double s = std::sin(M_PI / n);
        const double wb = 2.0 * y0 * s;
        const double hz = R - (y0 - 0.11 * y0);
        const double lean = R * s - y0 * s;
        const double z0 = y0 - 0.1 * y0;
        const point_t origin = {0, -c / 2.0, z0};
        const vect_t u = {1, 0, 0}, v = {0, 1, 0};
        const vect_t heights[3] = {{lean, 0, hz}, {-lean, 0, hz}, {0, 0, hz}};
        const char *parts[3] = {"extrude.a", "extrude.b", "extrude.c"};

        int k = 0;
        for (const TreadPolygon &element : tread.elements) {
            ++k;
            const std::string sketch = numbered_object_name(base, "sketch", k, ".s");
            bool ok = write_element_sketch(w, w.wdbp(), sketch, element, wb, c, z0) == 0;
            std::string names[3];
            for (int i = 0; ok && i < 3; ++i) {
                names[i] = numbered_object_name(base, parts[i], k, ".s");
                ok = w.add_extrusion(names[i], sketch.c_str(), origin, heights[i], u, v) == 0;
            }
            if (!ok) {
                mk_freemembers(&master);
                return 1;
            }
            for (const std::string &name : names)
                mk_addmember(name.c_str(), &master, nullptr, WMOP_UNION);
        }
    }

    const std::string master_name = object_name(base, "master", ".c");
    if (w.add_comb(master_name, &master, 0, nullptr, nullptr, nullptr, 0)) return 1;

    // The tread shape less one copy of the pitch's grooves per pitch, turned about the axis.
    zu_list tread_members;
    ZU_LIST_INIT(&tread_members);
    mk_addmember(object_name(base, "shape", ".c").c_str(), &tread_members, nullptr, WMOP_UNION);
    for (int k = 1; k <= n; ++k) {
        const double theta = 2.0 * M_PI * k / n;
        const double ct = std::cos(theta), st = std::sin(theta);
        const mat_t rot = {ct, 0, st, 0, 0, 1, 0, 0, -st, 0, ct, 0, 0, 0, 0, 1};
        mk_addmember(master_name.c_str(), &tread_members, rot, WMOP_SUBTRACT);
    }
    return w.add_comb(object_name(base, "", ".c"), &tread_members, 0, nullptr, nullptr, nullptr, 0);
}
