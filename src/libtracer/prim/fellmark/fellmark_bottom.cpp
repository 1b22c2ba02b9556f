// The bottom face of a terrain component: a constrained Delaunay triangulation of the outline,
// the small enclosed holes and the Steiner points over the component's bottom vertices, or two
// triangles per grid square when that cannot be made.

#include <zg/cdt/cdt.h>

#include <deque>
#include <exception>

#include "fellmark.h"

namespace Fellmark {

namespace {

// A ring with the bottom vertex each of its points was taken from.
struct IndexedRing {
    Ring points;
    std::vector<size_t> vertices;
};

// Walks the perimeter of the box [minX, maxX] x [minY, maxY] (top row left to right, right
// column down, bottom row right to left, left column up) and takes the cells `take` accepts.
template <typename Take>
void walkPerimeter(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY, Take take) {
    for (int32_t c = minX; c <= maxX; c++) take(c, minY);
    for (int32_t r = minY + 1; r <= maxY; r++) take(maxX, r);
    for (int32_t c = maxX - 1; c >= minX; c--) take(c, maxY);
    for (int32_t r = maxY - 1; r >= minY + 1; r--) take(minX, r);
}

}  // namespace

void triangulateBottomGrid(TerrainMesh &mesh, const std::vector<size_t> &bottom,
                           const TerrainData &terrain, const CellSet &cells) {
    if (terrain.height < 2 || terrain.width < 2) return;
    const size_t w = (size_t)terrain.width;
    auto b = [&](int32_t r, int32_t c) { return bottom[(size_t)r * w + c]; };
    auto in = [&](int32_t c, int32_t r) { return cells.count({c, r}) != 0; };
    for (int32_t r = 0; r + 1 < terrain.height; r++) {
        for (int32_t c = 0; c + 1 < terrain.width; c++) {
            if (b(r, c) == kNoVertex || b(r, c + 1) == kNoVertex || b(r + 1, c) == kNoVertex ||
                b(r + 1, c + 1) == kNoVertex)
                continue;
            if (!in(c, r) || !in(c + 1, r) || !in(c, r + 1) || !in(c + 1, r + 1)) continue;
            mesh.addTriangle(b(r, c), b(r, c + 1), b(r + 1, c));
            mesh.addTriangle(b(r, c + 1), b(r + 1, c + 1), b(r + 1, c));
        }
    }
}

void triangulateBottom(TerrainMesh &mesh, const std::vector<size_t> &bottom,
                       const TerrainData &terrain, const CellSet &cells) {
    const int32_t W = terrain.width, H = terrain.height;
    const size_t w = (size_t)W;
    auto vertexAt = [&](int32_t c, int32_t r) { return bottom[(size_t)r * w + c]; };

    // Mask: the component's cells that carry a bottom vertex.
    std::vector<bool> mask(w * H, false);
    CellSet M;
    size_t count = 0;
    int32_t minX = W, maxX = -1, minY = H, maxY = -1;
    for (int32_t r = 0; r < H; r++) {
        for (int32_t c = 0; c < W; c++) {
            if (vertexAt(c, r) == kNoVertex || !cells.count({c, r})) continue;
            mask[(size_t)r * w + c] = true;
            M.insert({c, r});
            count++;
            if (c < minX) minX = c;
            if (c > maxX) maxX = c;
            if (r < minY) minY = r;
            if (r > maxY) maxY = r;
        }
    }
    if (count == 0) return;
    auto masked = [&](int32_t c, int32_t r) { return (bool)mask[(size_t)r * w + c]; };
    auto takeInto = [&](IndexedRing &ring, const CellSet &from) {
        return [&ring, &from, &mesh, &vertexAt](int32_t c, int32_t r) {
            if (!from.count({c, r})) return;
            const size_t v = vertexAt(c, r);
            ring.points.emplace_back(mesh.vertices[v].x, mesh.vertices[v].y);
            ring.vertices.push_back(v);
        };
    };

    // Outline: the mask cells on the perimeter of the mask's box.
    IndexedRing outline;
    walkPerimeter(minX, maxX, minY, maxY, takeInto(outline, M));
    if (outline.points.size() <= 2) {
        triangulateBottomGrid(mesh, bottom, terrain, cells);
        return;
    }

    // Holes: regions of non-mask cells strictly inside the box, smaller than a quarter of the
    // component, ringed by the mask cells that border them.
    std::vector<IndexedRing> holes;
    std::vector<bool> processed(w * H, false), queued(w * H, false);
    for (int32_t k = minY + 1; k <= maxY - 1; k++) {
        for (int32_t l = minX + 1; l <= maxX - 1; l++) {
            if (masked(l, k) || processed[(size_t)k * w + l]) continue;
            std::deque<Cell> queue{{l, k}};
            queued[(size_t)k * w + l] = true;
            std::vector<Cell> region;
            bool touches = false;
            while (!queue.empty()) {
                const Cell cell = queue.front();
                queue.pop_front();
                region.push_back(cell);
                const int32_t c = cell.first, r = cell.second;
                if (!(minX < c && c < maxX && minY < r && r < maxY)) touches = true;
                const Cell next[4] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
                for (const Cell &n : next) {
                    if (n.first < 0 || n.first >= W || n.second < 0 || n.second >= H) continue;
                    const size_t at = (size_t)n.second * w + n.first;
                    if (mask[at] || queued[at]) continue;
                    queued[at] = true;
                    queue.push_back(n);
                }
            }
            for (const Cell &cell : region) {
                const size_t at = (size_t)cell.second * w + cell.first;
                queued[at] = false;
                processed[at] = true;
            }
            if (touches || region.empty() || region.size() >= count / 4) continue;

            CellSet border;
            for (const Cell &cell : region) {
                const Cell next[4] = {{cell.first - 1, cell.second},
                                      {cell.first + 1, cell.second},
                                      {cell.first, cell.second - 1},
                                      {cell.first, cell.second + 1}};
                for (const Cell &n : next)
                    if (M.count(n)) border.insert(n);
            }
            if (border.size() < 3) continue;
            int32_t bx0 = W, bx1 = -1, by0 = H, by1 = -1;
            for (const Cell &cell : border) {
                if (cell.first < bx0) bx0 = cell.first;
                if (cell.first > bx1) bx1 = cell.first;
                if (cell.second < by0) by0 = cell.second;
                if (cell.second > by1) by1 = cell.second;
            }
            IndexedRing hole;
            walkPerimeter(bx0, bx1, by0, by1, takeInto(hole, border));
            if (hole.points.size() > 2) holes.push_back(std::move(hole));
        }
    }

    // Steiner points round the mean of the ring points.
    double sx = 0.0, sy = 0.0;
    size_t n = 0;
    auto addUp = [&](const Ring &ring) {
        for (const Point2 &p : ring) {
            sx += p.first;
            sy += p.second;
            n++;
        }
    };
    addUp(outline.points);
    std::vector<Ring> holeRings;
    for (const IndexedRing &hole : holes) {
        addUp(hole.points);
        holeRings.push_back(hole.points);
    }
    const std::vector<Point2> steiner =
        terrain.generateSteinerPoints(outline.points, holeRings, M, sx / n, sy / n,
                                      4.0 * terrain.cellSize, 3.0 * terrain.cellSize);

    // Triangulate the rings and the Steiner points; any failure closes the bottom by the grid.
    // The triangulation comes out clockwise seen from +z, so its triangles face -z as they are.
    try {
        std::vector<double> xy;
        std::vector<size_t> map;
        auto addRing = [&](const IndexedRing &ring) {
            for (size_t i = 0; i < ring.points.size(); i++) {
                xy.push_back(ring.points[i].first);
                xy.push_back(ring.points[i].second);
                map.push_back(ring.vertices[i]);
            }
        };
        addRing(outline);
        for (const IndexedRing &hole : holes) addRing(hole);
        for (const Point2 &p : steiner) {
            xy.push_back(p.first);
            xy.push_back(p.second);
            map.push_back(mesh.addVertex({p.first, p.second, 0.0}));
        }
        zg::cdt::Triangulation cdt;
        cdt.set_points(xy.data(), map.size());
        std::vector<uint32_t> idx;
        for (size_t i = 0; i < outline.points.size(); i++) idx.push_back((uint32_t)i);
        cdt.add_outline(idx.data(), idx.size());
        uint32_t next = (uint32_t)outline.points.size();
        for (const IndexedRing &hole : holes) {
            idx.clear();
            for (size_t i = 0; i < hole.points.size(); i++) idx.push_back(next++);
            cdt.add_hole(idx.data(), idx.size());
        }
        cdt.triangulate();
        for (const zg::cdt::Triangle &t : cdt.triangles()) {
            if (t.location != zg::cdt::Location::kInside) continue;
            if (t.v[0] >= map.size() || t.v[1] >= map.size() || t.v[2] >= map.size()) continue;
            mesh.addTriangle(map[t.v[0]], map[t.v[1]], map[t.v[2]]);
        }
    } catch (const std::exception &) {
        triangulateBottomGrid(mesh, bottom, terrain, cells);
    }
}

}  // namespace Fellmark
