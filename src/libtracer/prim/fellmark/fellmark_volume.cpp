// The mesher's records and its entry point: components of non-empty cells, their top surfaces
// and walls.

#include <math.h>

#include <deque>
#include <iostream>

#include "fellmark.h"

namespace Fellmark {

namespace {

// Turns a height grid into triangle volumes, one per connected group of cells higher than this
// limit. triangulateVolume empties the mesh, lets findComponents flood-fill the grid, and passes
// each group to meshComponent. That adds a top and a z = 0 vertex per cell, then the top surface,
// the bottom through triangulateBottom, and the walls. Triangles refer to vertices by position in
// the mesh's list, so a component's vertices must be in place before its faces.
constexpr double kEmptyHeight = 1e-6;

struct TerrainComponent {
    int32_t id;
    std::vector<Cell> cells;  // discovery order, the seed first
    // Inclusive bounds of cells, in columns (X) and rows (Y).
    int32_t minX, maxX, minY, maxY;
};

// Heights are indexed row first and without a range check, so callers test c and r beforehand. A
// NaN height counts as empty.
bool nonEmpty(const TerrainData &t, int32_t c, int32_t r) {
    return t.heights[r][c] > kEmptyHeight;
}

// Breadth-first fill from each unvisited non-empty cell in row order, so ids follow the row-by-row
// position of the seeds.
std::vector<TerrainComponent> findComponents(const TerrainData &t) {
    std::vector<TerrainComponent> found;
    std::vector<bool> visited((size_t)t.width * t.height, false);
    auto seen = [&](int32_t c, int32_t r) { return visited[(size_t)r * t.width + c]; };
    auto mark = [&](int32_t c, int32_t r) { visited[(size_t)r * t.width + c] = true; };
    // Diagonal neighbours count: cells (0,0) and (1,1) alone form one component, although no top
    // square joins them.
    static const int kOffsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                       {0, 1},   {1, -1}, {1, 0},  {1, 1}};
    for (int32_t r = 0; r < t.height; r++) {
        for (int32_t c = 0; c < t.width; c++) {
            if (seen(c, r) || !nonEmpty(t, c, r)) continue;
            TerrainComponent comp{(int32_t)found.size(), {{c, r}}, c, c, r, r};
            mark(c, r);
            std::deque<uint64_t> queue;
            // Column in the upper 32 bits, row in the lower; the casts through uint32_t keep a
            // sign from spreading into the other half.
            queue.push_back((uint64_t)(uint32_t)c << 32 | (uint32_t)r);
            while (!queue.empty()) {
                const uint64_t packed = queue.front();
                queue.pop_front();
                const int32_t qc = (int32_t)(packed >> 32), qr = (int32_t)(uint32_t)packed;
                for (const auto &o : kOffsets) {
                    const int32_t nc = qc + o[0], nr = qr + o[1];
                    if (nc < 0 || nc >= t.width || nr < 0 || nr >= t.height) continue;
                    if (seen(nc, nr) || !nonEmpty(t, nc, nr)) continue;
                    // Marked on entering the queue, not on leaving it, so a cell reached from
                    // several neighbours is listed once.
                    mark(nc, nr);
                    queue.push_back((uint64_t)(uint32_t)nc << 32 | (uint32_t)nr);
                    comp.cells.emplace_back(nc, nr);
                    if (nc < comp.minX) comp.minX = nc;
                    if (nc > comp.maxX) comp.maxX = nc;
                    if (nr < comp.minY) comp.minY = nr;
                    if (nr > comp.maxY) comp.maxY = nr;
                }
            }
            found.push_back(std::move(comp));
        }
    }
    return found;
}

void meshComponent(TerrainMesh &mesh, const TerrainData &t, const TerrainComponent &comp) {
    const size_t w = (size_t)t.width;
    // Both tables span the whole grid and hold kNoVertex outside this component, so components
    // share no vertices.
    std::vector<size_t> top(w * t.height, kNoVertex), bottom(w * t.height, kNoVertex);
    for (const Cell &cell : comp.cells) {
        const int32_t c = cell.first, r = cell.second;
        // y falls as the row grows, so r + 1 is the southern neighbour.
        const double x = t.originX + c * t.cellSize, y = t.originY - r * t.cellSize;
        top[(size_t)r * w + c] = mesh.addVertex({x, y, t.heights[r][c]});
        bottom[(size_t)r * w + c] = mesh.addVertex({x, y, 0.0});
    }
    const CellSet S(comp.cells.begin(), comp.cells.end());
    // Accepts coordinates off the grid, such as c - 1 = -1, and answers false. T and B index
    // directly, so they are used only for cells that passed this test.
    auto in = [&](int32_t c, int32_t r) { return S.count({c, r}) != 0; };
    auto T = [&](int32_t r, int32_t c) { return top[(size_t)r * w + c]; };
    auto B = [&](int32_t r, int32_t c) { return bottom[(size_t)r * w + c]; };

    // Top surface: two triangles per square of four component cells, facing +z.
    for (int32_t r = comp.minY; r < comp.maxY; r++) {
        for (int32_t c = comp.minX; c < comp.maxX; c++) {
            if (!in(c, r) || !in(c + 1, r) || !in(c, r + 1) || !in(c + 1, r + 1)) continue;
            // Counter-clockwise seen from above: with cell size 1 the edges (0,-1) and (1,0) give
            // nz = 0*0 - 1*(-1) = 1.
            mesh.addTriangle(T(r, c), T(r + 1, c), T(r, c + 1));
            mesh.addTriangle(T(r, c + 1), T(r + 1, c), T(r + 1, c + 1));
            mesh.surfaceTriangleCount += 2;
        }
    }

    triangulateBottom(mesh, bottom, t, S);

    // Walls between neighbouring component cells along the component's edge.
    for (const Cell &cell : comp.cells) {
        const int32_t c = cell.first, r = cell.second;
        if (!in(c + 1, r) && in(c, r + 1)) {  // east, +x
            mesh.addTriangle(T(r, c), T(r + 1, c), B(r, c));
            mesh.addTriangle(T(r + 1, c), B(r + 1, c), B(r, c));
        }
        if (!in(c, r + 1) && in(c + 1, r)) {  // south, -y
            mesh.addTriangle(T(r, c), B(r, c), T(r, c + 1));
            mesh.addTriangle(T(r, c + 1), B(r, c), B(r, c + 1));
        }
        if (!in(c - 1, r) && in(c, r + 1)) {  // west, -x
            mesh.addTriangle(T(r, c), B(r, c), T(r + 1, c));
            mesh.addTriangle(T(r + 1, c), B(r, c), B(r + 1, c));
        }
        if (!in(c, r - 1) && in(c + 1, r)) {  // north, +y
            mesh.addTriangle(T(r, c), T(r, c + 1), B(r, c));
            mesh.addTriangle(T(r, c + 1), B(r, c + 1), B(r, c));
        }
    }
}

}  // namespace

// Normalised cross product of the edges leaving pa; swapping pb and pc reverses it.
Point3 triangleNormal(const Point3 &pa, const Point3 &pb, const Point3 &pc) {
    const double e1x = pb.x - pa.x, e1y = pb.y - pa.y, e1z = pb.z - pa.z;
    const double e2x = pc.x - pa.x, e2y = pc.y - pa.y, e2z = pc.z - pa.z;
    const double nx = e1y * e2z - e2y * e1z;
    const double ny = e1z * e2x - e2z * e1x;
    const double nz = e1x * e2y - e2x * e1y;
    const double s = nx * nx + ny * ny + nz * nz;
    // Collapsed triangles get a zero normal instead of a division by zero; the negated test
    // catches NaN as well.
    if (!(s > 0.0)) return {0.0, 0.0, 0.0};
    const double len = sqrt(s);
    return {nx / len, ny / len, nz / len};
}

// Equal points are not merged, so each call yields a new index.
size_t TerrainMesh::addVertex(const Point3 &p) {
    vertices.push_back(p);
    return vertices.size() - 1;
}

void TerrainMesh::addTriangle(size_t a, size_t b, size_t c) {
    // Indices are not checked against the list, but an unknown one only costs the normal.
    const size_t n = vertices.size();
    Triangle tri{{a, b, c}, {0.0, 0.0, 0.0}};
    // Computed once from the present positions; moving a vertex later leaves the stored normal as
    // it was.
    if (a < n && b < n && c < n) tri.normal = triangleNormal(vertices[a], vertices[b], vertices[c]);
    triangles.push_back(tri);
}

void triangulateVolume(TerrainMesh &mesh, const TerrainData &terrain) {
    mesh.vertices.clear();
    mesh.triangles.clear();
    mesh.surfaceTriangleCount = 0;
    // Returns with the mesh already emptied, and keeps negative sizes out of the allocations in
    // findComponents.
    if (terrain.width <= 0 || terrain.height <= 0) return;

    const std::vector<TerrainComponent> components = findComponents(terrain);
    std::cout << "Found " << components.size() << " terrain component(s)" << std::endl;
    for (const TerrainComponent &comp : components) {
        std::cout << "Processing component " << comp.id << " with " << comp.cells.size() << " cells"
                  << std::endl;
        if (!comp.cells.empty()) meshComponent(mesh, terrain, comp);
    }
}

}  // namespace Fellmark
