// The decimating tessellation path: a sampled, decimated top surface closed by walls down to a
// flat bottom one unit below the map's base, each island's bottom a constrained triangulation of
// its outline and holes with a sparse grid of Steiner points.

#include <math.h>
#include <topomesh/nmg.h>
#include <zg/cdt/cdt.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <exception>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "../mesh_decimate/mesh_decimate.h"
#include "dsp_tess_private.h"

namespace {

// Builds a closed solid in grid space and moves it to model space only at the end. The terrain is
// sampled, level areas are merged when the stride is 1, and the surface is decimated. Edges left
// with one triangle are then chained into loops, which drive the rest: walls hang from them, and
// each outline with its holes is triangulated as a bottom. Top, walls and bottom share vertex
// indices in one array, which is what joins them. The loops must be taken after decimation, since
// it changes the vertices and faces they refer to.
constexpr double kEmpty = 0.5;                      // samples below it are empty
constexpr double kBottomZ = -1.0;                   // z of every bottom vertex
constexpr double kStrengthScale = 2.5198420997897;  // 2^(4/3)

double ms_since(int64_t t0) {
    return (double)(zu_gettime() - t0) / 1000.0;
}

// vertices, points and bottom run in parallel, one entry per position, but are filled at different
// stages: vertices while the loop is walked, points with the area, bottom just before the walls. A
// positive area means counter-clockwise seen from +z.
struct BoundaryLoop {
    std::vector<uint32_t> vertices;
    Fellmark::Ring points;
    double area = 0.0;
    std::vector<uint32_t> bottom;  // bottom vertex of each position
};

// Counts the edges crossed by a ray towards +x. The test on y skips level edges, so the division
// never meets zero. For a square from 0 to 4 and the point (1, 1) only the edge at x = 4 is
// crossed, hence inside. An empty ring gives false.
bool inside_even_odd(const Fellmark::Ring &ring, double px, double py) {
    bool inside = false;
    const size_t n = ring.size();
    for (size_t k = 0, j = n - 1; k < n; j = k++) {
        const double xk = ring[k].first, yk = ring[k].second;
        const double xj = ring[j].first, yj = ring[j].second;
        if ((yk > py) != (yj > py) && px < xk + (py - yk) * (xj - xk) / (yj - yk)) inside = !inside;
    }
    return inside;
}

// The sample positions 0, s, 2s, ... below n, and n - 1 at the end.
std::vector<int32_t> samples(int32_t n, int32_t s) {
    std::vector<int32_t> out;
    // n = 10 with s = 4 gives 0, 4, 8, 9, so the last step may be shorter; n = 9 gives 0, 4, 8.
    // Needs n and s of at least 1, as back() reads an entry.
    for (int32_t v = 0; v < n; v += s) out.push_back(v);
    if (out.back() != n - 1) out.push_back(n - 1);
    return out;
}

}  // namespace

// eff is a feature size in model units. Returns -1 when a stage leaves nothing usable, otherwise
// the result of dsp_build_nmg; r isn't written before that call.
int dsp_tess_decimate(struct nmgregion **r, struct model *m, const struct rt_dsp_internal *dsp,
                      const Fellmark::TerrainData &terrain, const struct zn_tol *tol,
                      struct zu_list *vlfree, double eff) {
    if (terrain.width < 2 || terrain.height < 2) return -1;
    const int64_t t_start = zu_gettime();
    const double cs = terrain.cellSize;

    // Feature size in grid steps, and the sampling stride.
    double p0[3], p1[3];
    dsp::solid_to_model(dsp->dsp_stom, 0, 0, 0, p0);
    dsp::solid_to_model(dsp->dsp_stom, 1, 0, 0, p1);
    // Length in model space of one unit along the grid's x axis; taking the difference of the two
    // points removes any translation.
    double scale = sqrt((p1[0] - p0[0]) * (p1[0] - p0[0]) + (p1[1] - p0[1]) * (p1[1] - p0[1]) +
                        (p1[2] - p0[2]) * (p1[2] - p0[2]));
    if (!(scale > 1e-10)) scale = 1.0;
    double feature = eff / scale;
    // Written negated so that NaN also ends up at 0.5. The cap below comes later and wins: a map
    // of 2 by 2 samples allows only about 0.35.
    if (!(feature >= 0.5)) feature = 0.5;
    const double upper = 0.25 * sqrt((double)(terrain.width - 1) * (terrain.width - 1) +
                                     (double)(terrain.height - 1) * (terrain.height - 1));
    if (feature > upper) feature = upper;
    const double raw = trunc(feature * 0.5);
    // A feature of 5 steps gives raw 2 and stride 2; one of 40 gives raw 20, held to 16.
    const int32_t stride = raw < 1.0 ? 1 : (raw > 16.0 ? 16 : (int32_t)raw);

    // Sampled surface: two triangles facing +z per sampled cell with a non-empty corner.
    const std::vector<int32_t> xs = samples(terrain.width, stride),
                               ys = samples(terrain.height, stride);
    const size_t nx = xs.size(), ny = ys.size();
    std::vector<double> verts;
    verts.reserve(3 * nx * ny);
    for (size_t j = 0; j < ny; j++) {
        for (size_t i = 0; i < nx; i++) {
            verts.push_back(xs[i] * cs + terrain.originX);
            verts.push_back(terrain.originY - ys[j] * cs);
            verts.push_back(terrain.heights[ys[j]][xs[i]]);
        }
    }
    auto empty = [&](size_t v) { return verts[3 * v + 2] < kEmpty; };
    std::vector<uint32_t> faces;
    for (size_t j = 0; j + 1 < ny; j++) {
        for (size_t i = 0; i + 1 < nx; i++) {
            // y falls as rows rise, so a, c, b turns counter-clockwise seen from +z. The
            // level-area step relies on this row order, this split and the same empty test.
            const uint32_t a = (uint32_t)(j * nx + i), b = a + 1, c = a + (uint32_t)nx, d = c + 1;
            if (empty(a) && empty(b) && empty(c) && empty(d)) continue;
            const uint32_t tri[6] = {a, c, b, b, c, d};
            faces.insert(faces.end(), tri, tri + 6);
        }
    }
    size_t face_count = faces.size() / 3;
    zu_log("DSP decimate: naive surface %zu verts %zu faces stride=%d (%.1f ms)\n", nx * ny,
           face_count, stride, ms_since(t_start));

    // raw of 0 or 1 means stride 1, where sample indices equal terrain indices. The call reads
    // terrain.heights by those indices, so a wider stride would pair vertices with the wrong
    // heights.
    if (raw <= 1.0) {
        const int64_t t0 = zu_gettime();
        dsp_coplanar_retriangulate(nx, ny, terrain, verts, faces, face_count);
        zu_log("DSP coplanar: done in %.1f ms\n", ms_since(t0));
    }

    // Decimation.
    const int64_t t_dec = zu_gettime();
    // Equals 4 * feature to the power 2/3: a feature of 2 gives 4, and one of 0.5 gives about
    // 1.59.
    const double strength = pow(feature, 2.0 / 3.0) * kStrengthScale;
    mdOperation op;
    mdOperationInit(&op);
    mdOperationData(&op, nx * ny, verts.data(), MD_FORMAT_DOUBLE, 3 * sizeof(double), face_count,
                    faces.data(), 4, 3 * sizeof(uint32_t));
    mdOperationStrength(&op, strength);
    const int cpus = zu_avail_cpus();
    mdMeshDecimation(&op, cpus > 1 ? cpus : 1, MD_FLAGS_PLANAR_Z | MD_FLAGS_NORMAL_ORIENTATION);
    const size_t nv = op.vertexcount;
    face_count = op.tricount;
    // The arrays were reduced in place; entries beyond the reported counts are leftovers and must
    // not reach the edge search.
    verts.resize(3 * nv);
    faces.resize(3 * face_count);
    zu_log("DSP decimate: \xe2\x86\x92 %zu verts %zu faces (raw_feature=%g fsize=%g, %.1f ms)\n",
           nv, face_count, feature, strength, ms_since(t_dec));
    // An entirely empty map ends here too, having produced no faces.
    if (face_count == 0) {
        zu_log("DSP decimate: all faces removed by decimation\n");
        return -1;
    }

    // Boundary edges: directed edges whose reverse no triangle uses.
    const int64_t t_loops = zu_gettime();
    std::unordered_set<uint64_t> edges;
    edges.reserve(3 * face_count);
    // The cast comes before the shift, so a fills the upper 32 bits and the key of (a, b) differs
    // from that of (b, a).
    auto key = [](uint32_t a, uint32_t b) { return (uint64_t)a << 32 | b; };
    for (size_t f = 0; f < face_count; f++)
        for (int k = 0; k < 3; k++) edges.insert(key(faces[3 * f + k], faces[3 * f + (k + 1) % 3]));
    // A second pass is needed because a reverse edge may belong to a later triangle. For the pair
    // a, c, b and b, c, d the shared edge cancels and the chain a, c, d, b remains, with the
    // surface on its left.
    std::map<uint32_t, uint32_t> successor;
    for (size_t f = 0; f < face_count; f++) {
        for (int k = 0; k < 3; k++) {
            const uint32_t a = faces[3 * f + k], b = faces[3 * f + (k + 1) % 3];
            if (!edges.count(key(b, a))) successor[a] = b;
        }
    }
    if (successor.empty()) {
        zu_log("DSP decimate: no boundary edges found\n");
        return -1;
    }

    std::vector<BoundaryLoop> loops;
    std::unordered_set<uint32_t> visited;
    for (const auto &entry : successor) {
        if (visited.count(entry.first)) continue;
        BoundaryLoop loop;
        uint32_t v = entry.first;
        while (true) {
            loop.vertices.push_back(v);
            visited.insert(v);
            const auto next = successor.find(v);
            if (next == successor.end() || visited.count(next->second)) break;
            v = next->second;
        }
        if (loop.vertices.size() >= 3) loops.push_back(std::move(loop));
    }
    zu_log("DSP decimate: %zu boundary loop(s) (%.1f ms)\n", loops.size(), ms_since(t_loops));
    if (loops.empty()) {
        zu_log("DSP decimate: no valid boundary loops found\n");
        return -1;
    }

    // Outer loops run counter-clockwise, holes clockwise.
    std::vector<size_t> outers, holes;
    for (size_t i = 0; i < loops.size(); i++) {
        BoundaryLoop &loop = loops[i];
        const size_t n = loop.vertices.size();
        for (uint32_t v : loop.vertices) loop.points.emplace_back(verts[3 * v], verts[3 * v + 1]);
        double a = 0.0;
        for (size_t k = 0; k < n; k++) {
            const auto &p = loop.points[k], &q = loop.points[(k + 1) % n];
            a += p.first * q.second - p.second * q.first;
        }
        loop.area = 0.5 * a;
        (loop.area > 0.0 ? outers : holes).push_back(i);
    }
    if (outers.empty()) {
        zu_log("DSP decimate: all loops CW \xe2\x80\x94 using largest as outer\n");
        // best indexes holes, not loops, and is read before the erase moves the entries.
        size_t best = 0;
        for (size_t h = 1; h < holes.size(); h++)
            if (fabs(loops[holes[h]].area) > fabs(loops[holes[best]].area)) best = h;
        outers.push_back(holes[best]);
        holes.erase(holes.begin() + (long)best);
    }
    zu_log("DSP decimate: %zu outer loop(s), %zu hole(s)\n", outers.size(), holes.size());

    std::vector<std::vector<size_t>> island_holes(outers.size());
    for (size_t h : holes) {
        const auto &p = loops[h].points[0];
        // outers.size() stands for not found. Only the hole's first point is tested, and the first
        // outline containing it takes the hole.
        size_t found = outers.size();
        for (size_t o = 0; o < outers.size() && found == outers.size(); o++)
            if (inside_even_odd(loops[outers[o]].points, p.first, p.second)) found = o;
        if (found == outers.size()) {
            zu_log("DSP decimate: orphan hole loop %d not inside any outer loop\n", (int)h);
            return -1;
        }
        island_holes[found].push_back(h);
    }

    // Bottom vertices under every loop vertex, and the walls.
    std::vector<double> final_verts(verts.begin(), verts.begin() + 3 * nv);
    std::vector<uint32_t> final_faces(faces.begin(), faces.begin() + 3 * face_count);
    std::unordered_map<uint32_t, uint32_t> bottom_of;
    auto add_vertex = [&](double x, double y, double z) {
        final_verts.push_back(x);
        final_verts.push_back(y);
        final_verts.push_back(z);
        return (uint32_t)(final_verts.size() / 3 - 1);
    };
    for (BoundaryLoop &loop : loops) {
        for (uint32_t v : loop.vertices) {
            auto it = bottom_of.find(v);
            if (it == bottom_of.end())
                it = bottom_of.emplace(v, add_vertex(verts[3 * v], verts[3 * v + 1], kBottomZ))
                         .first;
            loop.bottom.push_back(it->second);
        }
    }
    const int64_t t_walls = zu_gettime();
    for (const BoundaryLoop &loop : loops) {
        const size_t n = loop.vertices.size();
        for (size_t k = 0; k < n; k++) {
            const size_t k1 = (k + 1) % n;
            const uint32_t t0 = loop.vertices[k], t1 = loop.vertices[k1];
            const uint32_t b0 = loop.bottom[k], b1 = loop.bottom[k1];
            // The walls run each shared edge against its neighbour: t1 to t0 where the top has t0
            // to t1, and b0 to b1 where the bottom has b1 to b0. The tests drop triangles that
            // would repeat a vertex.
            if (t0 != b0 && b0 != b1 && t0 != b1)
                final_faces.insert(final_faces.end(), {t0, b0, b1});
            if (t0 != b1 && b1 != t1 && t0 != t1)
                final_faces.insert(final_faces.end(), {t0, b1, t1});
        }
    }
    zu_log("DSP decimate: walls built (%.1f ms)\n", ms_since(t_walls));

    // Steiner candidate grid over the decimated surface's box.
    double minx = HUGE_VAL, miny = HUGE_VAL, maxx = -HUGE_VAL, maxy = -HUGE_VAL;
    for (size_t v = 0; v < nv; v++) {
        minx = fmin(minx, verts[3 * v]);
        maxx = fmax(maxx, verts[3 * v]);
        miny = fmin(miny, verts[3 * v + 1]);
        maxy = fmax(maxy, verts[3 * v + 1]);
    }
    // Points start half a spacing inside the box and stop at least a quarter short of its far
    // side. With cs = 1 and a box from 0 to 20 that gives 3.75 and 11.25, as 18.75 passes 18.125.
    // A box of 5.625 cells or less in either direction gets none.
    const double x0 = minx + 3.75 * cs, y0 = miny + 3.75 * cs, spacing = 7.5 * cs;
    const double xlim = maxx - 1.875 * cs, ylim = maxy - 1.875 * cs;
    const bool steiner_grid = x0 < xlim && y0 < ylim;

    int64_t t_island = zu_gettime();
    for (size_t k = 0; k < outers.size(); k++) {
        const BoundaryLoop &outline = loops[outers[k]];
        Fellmark::SteinerIndex index;
        // Loop points go in first, so hasNear keeps candidates away from the rim's vertices as
        // well as from each other.
        for (const auto &p : outline.points) index.addPoint(p.first, p.second);
        for (size_t h : island_holes[k])
            for (const auto &p : loops[h].points) index.addPoint(p.first, p.second);
        std::vector<Fellmark::Point2> steiner;
        if (steiner_grid) {
            for (double y = y0; y < ylim; y += spacing) {
                for (double x = x0; x < xlim; x += spacing) {
                    if (!inside_even_odd(outline.points, x, y)) continue;
                    bool in_hole = false;
                    for (size_t h : island_holes[k])
                        if (inside_even_odd(loops[h].points, x, y)) in_hole = true;
                    if (in_hole || index.hasNear(x, y, 3.0 * cs)) continue;
                    index.addPoint(x, y);
                    steiner.emplace_back(x, y);
                }
            }
        }
        zu_log(
            "DSP decimate: island %zu \xe2\x80\x94 %zu Steiner pts, %zu hole(s) (%.1f ms "
            "Steiner)\n",
            k, steiner.size(), island_holes[k].size(), ms_since(t_island));
        t_island = zu_gettime();
        index.clear();

        std::vector<double> xy;
        std::vector<uint32_t> map;
        // Point order is outline, holes, Steiner, and the index lists below repeat it: 4 outline
        // and 3 hole points take 0 to 3 and 4 to 6, while Steiner points follow from 7 and belong
        // to no loop. map leads back to the bottom vertices the walls already use.
        auto add_loop = [&](const BoundaryLoop &loop) {
            for (size_t i = 0; i < loop.points.size(); i++) {
                xy.push_back(loop.points[i].first);
                xy.push_back(loop.points[i].second);
                map.push_back(loop.bottom[i]);
            }
        };
        add_loop(outline);
        for (size_t h : island_holes[k]) add_loop(loops[h]);
        for (const auto &p : steiner) {
            xy.push_back(p.first);
            xy.push_back(p.second);
            map.push_back(add_vertex(p.first, p.second, kBottomZ));
        }
        try {
            zg::cdt::Triangulation cdt;
            cdt.set_points(xy.data(), map.size());
            std::vector<uint32_t> idx;
            for (uint32_t i = 0; i < outline.points.size(); i++) idx.push_back(i);
            cdt.add_outline(idx.data(), idx.size());
            uint32_t next = (uint32_t)idx.size();
            for (size_t h : island_holes[k]) {
                idx.clear();
                for (size_t i = 0; i < loops[h].points.size(); i++) idx.push_back(next++);
                cdt.add_hole(idx.data(), idx.size());
            }
            cdt.triangulate();
            // Clockwise seen from +z: the bottom faces -z as listed.
            for (const zg::cdt::Triangle &t : cdt.triangles()) {
                if (t.location != zg::cdt::Location::kInside) continue;
                final_faces.insert(final_faces.end(), {map[t.v[0]], map[t.v[1]], map[t.v[2]]});
            }
        } catch (const zg::cdt::Error &e) {
            zu_log("DSP decimate: detria failed: %s\n", e.what());
            // Unlike the level-area step there is no fallback: without its bottom the mesh would
            // stay open.
            return -1;
        } catch (const std::exception &e) {
            zu_log("DSP decimate: detria threw exception: %s\n", e.what());
            zu_log("DSP decimate: detria failed: %s\n", e.what());
            return -1;
        }
    }
    const size_t final_nv = final_verts.size() / 3, final_nf = final_faces.size() / 3;
    zu_log("DSP decimate: bottom CDT done (%.1f ms)\n", ms_since(t_island));
    zu_log("DSP decimate: final mesh %zu verts %zu faces\n", final_nv, final_nf);
    if (final_nf == 0) return -1;

    // Hand-off in model space.
    const int64_t t_nmg = zu_gettime();
    rt_bot_internal bot{};
    bot.magic = RT_BOT_INTERNAL_MAGIC;
    bot.num_vertices = final_nv;
    bot.num_faces = final_nf;
    bot.vertices =
        static_cast<fastf_t *>(zu_malloc(3 * final_nv * sizeof(fastf_t), "dsp decimate bot verts"));
    bot.faces = static_cast<int *>(zu_malloc(3 * final_nf * sizeof(int), "dsp decimate bot faces"));
    for (size_t v = 0; v < final_nv; v++)
        dsp::solid_to_model(dsp->dsp_stom, final_verts[3 * v], final_verts[3 * v + 1],
                            final_verts[3 * v + 2], bot.vertices + 3 * v);
    for (size_t i = 0; i < 3 * final_nf; i++) bot.faces[i] = (int)final_faces[i];
    // The mesh arrays must live until this returns and are then freed on success and failure
    // alike. tol may be null, as dsp_build_nmg then uses standard tolerances.
    const int result = dsp_build_nmg(r, m, &bot, tol, vlfree);
    zu_free(bot.vertices, "dsp decimate bot verts");
    zu_free(bot.faces, "dsp decimate bot faces");
    zu_log("DSP decimate: NMG build %.1f ms  |  total %.1f ms\n", ms_since(t_nmg),
           ms_since(t_start));
    return result;
}
