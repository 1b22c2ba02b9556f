// Level areas of the sampled terrain surface: each connected area of flat cells is replaced by a
// constrained triangulation of its outline and holes before the surface is decimated.

#include <math.h>
#include <zg/cdt/cdt.h>
#include <zu/log.h>

#include <deque>
#include <exception>
#include <map>
#include <unordered_set>

#include "dsp_tess_private.h"

namespace {

// Treats the surface as a grid of cells with two triangles each. Flat cells are flood-filled into
// areas, each area's border is walked into loops, and a constrained triangulation of those loops
// replaces its grid triangles; the other cells keep theirs. The vertex array is not changed, so
// indices stay valid and samples inside a level area merely stop being used. Faces must arrive in
// row order, two per non-empty cell, because a running counter finds them again. An area that
// fails to triangulate falls back to plain grid triangles.
struct Loop {
    std::vector<uint32_t> vertices;
    double area;
};

}  // namespace

// w and h count samples, and vertices and terrain.heights are read with the same grid indices, so
// the grid must hold every terrain sample. A lone level square of 3 by 3 cells goes from 18
// triangles to 10: its 12 border samples stay and the 4 inner ones drop out.
void dsp_coplanar_retriangulate(size_t w, size_t h, const Fellmark::TerrainData &terrain,
                                const std::vector<double> &vertices, std::vector<uint32_t> &faces,
                                size_t &face_count) {
    if (w <= 1 || h <= 1 || face_count == 0) return;
    const size_t cw = w - 1, ch = h - 1;
    auto hgt = [&](size_t c, size_t r) { return terrain.heights[r][c]; };
    // Must agree with the test that built faces, where a cell has triangles if at least one corner
    // reaches 0.5. Otherwise the counter k below would point at another cell's triangles.
    auto kept = [&](size_t c, size_t r) {
        return hgt(c, r) >= 0.5 || hgt(c + 1, r) >= 0.5 || hgt(c, r + 1) >= 0.5 ||
               hgt(c + 1, r + 1) >= 0.5;
    };

    // Flat cells: four equal non-empty corners (within half a sample unit).
    std::vector<bool> flat(cw * ch, false);
    for (size_t r = 0; r < ch; r++) {
        for (size_t c = 0; c < cw; c++) {
            const double h0 = hgt(c, r);
            flat[r * cw + c] = h0 >= 0.5 && fabs(hgt(c + 1, r) - h0) < 0.5 &&
                               fabs(hgt(c, r + 1) - h0) < 0.5 && fabs(hgt(c + 1, r + 1) - h0) < 0.5;
        }
    }

    // Components of edge-adjacent flat cells at one height.
    std::vector<int64_t> comp(cw * ch, -1);
    std::vector<std::vector<size_t>> cells;
    for (size_t r = 0; r < ch; r++) {
        for (size_t c = 0; c < cw; c++) {
            const size_t seed = r * cw + c;
            if (!flat[seed] || comp[seed] >= 0) continue;
            const int64_t id = (int64_t)cells.size();
            const double hs = hgt(c, r);
            comp[seed] = id;
            cells.push_back({seed});
            std::deque<size_t> queue{seed};
            while (!queue.empty()) {
                const size_t cell = queue.front();
                queue.pop_front();
                const size_t qc = cell % cw, qr = cell / cw;
                const int64_t next[4][2] = {{(int64_t)qc + 1, (int64_t)qr},
                                            {(int64_t)qc - 1, (int64_t)qr},
                                            {(int64_t)qc, (int64_t)qr + 1},
                                            {(int64_t)qc, (int64_t)qr - 1}};
                for (const auto &n : next) {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= (int64_t)cw || n[1] >= (int64_t)ch)
                        continue;
                    const size_t nc = (size_t)n[0], nr = (size_t)n[1], at = nr * cw + nc;
                    // Compared with the seed's height, not the neighbour's, so small steps can't
                    // add up: with corners at 1.0, 1.4 and 1.8 along a row, the cell starting at
                    // 1.8 is 0.8 from a seed at 1.0 and stays out.
                    if (!flat[at] || comp[at] >= 0 || !(fabs(hgt(nc, nr) - hs) < 0.5)) continue;
                    comp[at] = id;
                    cells.back().push_back(at);
                    queue.push_back(at);
                }
            }
        }
    }
    std::vector<std::unordered_set<size_t>> member(cells.size());
    for (size_t i = 0; i < cells.size(); i++) member[i].insert(cells[i].begin(), cells[i].end());

    auto vx = [&](size_t v) { return vertices[3 * v]; };
    auto vy = [&](size_t v) { return vertices[3 * v + 1]; };

    auto gridTriangles = [&](size_t id, std::vector<uint32_t> &out) {
        for (size_t cell : cells[id]) {
            const uint32_t v = (uint32_t)((cell / cw) * w + cell % cw);
            const uint32_t tri[6] = {v,     v + (uint32_t)w, v + 1,
                                     v + 1, v + (uint32_t)w, v + (uint32_t)w + 1};
            out.insert(out.end(), tri, tri + 6);
        }
    };

    auto process = [&](size_t id, std::vector<uint32_t> &out) {
        // Boundary edges of the area, counter-clockwise round it in plane coordinates.
        std::map<uint32_t, uint32_t> successor;
        auto V = [&](size_t r, size_t c) { return (uint32_t)(r * w + c); };
        auto outside = [&](int64_t c, int64_t r) {
            // The bounds come first because the index would wrap: with cw = 4, column -1 of row 2
            // gives 7, the last cell of row 1.
            return c < 0 || r < 0 || c >= (int64_t)cw || r >= (int64_t)ch ||
                   !member[id].count((size_t)r * cw + (size_t)c);
        };
        for (size_t cell : cells[id]) {
            const size_t c = cell % cw, r = cell / cw;
            const int64_t ic = (int64_t)c, ir = (int64_t)r;
            // y falls as rows rise, so the right side runs from row r + 1 up to r. For the cell at
            // row 0, column 0 with w = 3 the four edges chain as 0, 3, 4, 1 and back to 0. Round a
            // hole the same rules give a clockwise chain.
            if (outside(ic + 1, ir)) successor[V(r + 1, c + 1)] = V(r, c + 1);
            if (outside(ic - 1, ir)) successor[V(r, c)] = V(r + 1, c);
            if (outside(ic, ir - 1)) successor[V(r, c + 1)] = V(r, c);
            if (outside(ic, ir + 1)) successor[V(r + 1, c)] = V(r + 1, c + 1);
        }
        std::vector<Loop> loops;
        std::unordered_set<uint32_t> visited;
        for (const auto &entry : successor) {
            if (visited.count(entry.first)) continue;
            Loop loop{{}, 0.0};
            uint32_t v = entry.first;
            while (true) {
                loop.vertices.push_back(v);
                visited.insert(v);
                const auto next = successor.find(v);
                // Every border sample stays in the loop, even along a straight side, so that
                // neighbouring cells still meet the new triangles corner to corner.
                if (next == successor.end() || visited.count(next->second)) break;
                v = next->second;
            }
            if (loop.vertices.size() >= 3) loops.push_back(std::move(loop));
        }
        if (loops.empty()) return false;
        int outer = -1;
        for (size_t i = 0; i < loops.size(); i++) {
            Loop &loop = loops[i];
            double a = 0.0;
            const size_t n = loop.vertices.size();
            for (size_t k = 0; k < n; k++) {
                const uint32_t p = loop.vertices[k], q = loop.vertices[(k + 1) % n];
                a += vx(p) * vy(q) - vy(p) * vx(q);
            }
            loop.area = 0.5 * a;
            // A positive area means counter-clockwise. The largest such loop becomes the outline
            // and the others are passed on as holes.
            if (loop.area > 0.0 && (outer < 0 || loop.area > loops[outer].area)) outer = (int)i;
        }
        if (outer < 0) return false;

        std::vector<double> xy;
        std::vector<uint32_t> map;
        auto addLoop = [&](const Loop &loop) {
            for (uint32_t v : loop.vertices) {
                xy.push_back(vx(v));
                xy.push_back(vy(v));
                map.push_back(v);
            }
        };
        addLoop(loops[outer]);
        for (size_t i = 0; i < loops.size(); i++)
            if ((int)i != outer) addLoop(loops[i]);
        try {
            zg::cdt::Triangulation cdt;
            cdt.set_points(xy.data(), map.size());
            std::vector<uint32_t> idx;
            for (uint32_t i = 0; i < loops[outer].vertices.size(); i++) idx.push_back(i);
            cdt.add_outline(idx.data(), idx.size());
            uint32_t next = (uint32_t)idx.size();
            // Holes are numbered in the order addLoop stored them, right after the outline. A
            // level map of 4 by 4 cells with its centre sample raised has outline points 0 to 15
            // and hole points 16 to 23.
            for (size_t i = 0; i < loops.size(); i++) {
                if ((int)i == outer) continue;
                idx.clear();
                for (size_t k = 0; k < loops[i].vertices.size(); k++) idx.push_back(next++);
                cdt.add_hole(idx.data(), idx.size());
            }
            cdt.triangulate();
            // Clockwise triangles seen from +z, reversed to face up.
            for (const zg::cdt::Triangle &t : cdt.triangles()) {
                if (t.location != zg::cdt::Location::kInside) continue;
                out.push_back(map[t.v[0]]);
                out.push_back(map[t.v[2]]);
                out.push_back(map[t.v[1]]);
            }
        } catch (const zg::cdt::Error &e) {
            zu_log("DSP coplanar: detria failed: %s\n", e.what());
            return false;
        } catch (const std::exception &e) {
            zu_log("DSP coplanar: detria threw: %s\n", e.what());
            zu_log("DSP coplanar: detria failed: %s\n", e.what());
            return false;
        }
        return true;
    };

    std::vector<uint32_t> out;
    out.reserve(faces.size());
    std::vector<bool> processed(cells.size(), false);
    size_t k = 0;
    for (size_t r = 0; r < ch; r++) {
        for (size_t c = 0; c < cw; c++) {
            if (!kept(c, r)) continue;
            const int64_t id = comp[r * cw + c];
            if (id < 0) {
                // k counts the triangles of kept cells, so 3 * k is the offset of this cell's six
                // indices. Cells of a level area advance k too, although their old triangles
                // aren't copied.
                if (6 * (k / 2) + 6 <= faces.size())
                    out.insert(out.end(), faces.begin() + 3 * k, faces.begin() + 3 * k + 6);
            } else if (!processed[(size_t)id]) {
                const size_t before = out.size();
                // An area is written once, at its first cell in row order. A failed attempt may
                // have left triangles in out, so these are cut off before the grid ones go in.
                if (!process((size_t)id, out)) {
                    out.resize(before);
                    gridTriangles((size_t)id, out);
                }
                processed[(size_t)id] = true;
            }
            k += 2;
        }
    }
    const size_t before = face_count;
    faces.swap(out);
    face_count = faces.size() / 3;
    zu_log("DSP coplanar: %zu component(s); %zu \xe2\x86\x92 %zu faces\n", cells.size(), before,
           face_count);
}
