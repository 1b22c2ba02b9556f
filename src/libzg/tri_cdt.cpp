// Constrained Delaunay path of the polygon triangulator: hands the used points, the outline and
// the holes to the triangulator of cdt/ and maps its triangles back to the caller's indices.
#include <algorithm>
#include <exception>
#include <vector>

#include <zu/log.h>
#include <zu/malloc.h>

#include <zg/cdt/cdt.h>
#include "tri_private.h"

int zg_detria(int **faces, int *num_faces, point2d_t **extra_pts, int *num_extra_pts, const int *opoly,
              size_t opoly_npts, const int **holes, const size_t *holes_npts, size_t num_holes,
              const int *steiner, size_t steiner_npts, const point2d_t *pnts_2d)
{
    try {
        // The distinct indices used, in increasing order; a point's position in the list is the
        // triangulator's number for it.
        std::vector<int> used(opoly, opoly + opoly_npts);
        for (size_t h = 0; h < num_holes; h++)
            if (holes_npts[h]) used.insert(used.end(), holes[h], holes[h] + holes_npts[h]);
        if (steiner_npts) used.insert(used.end(), steiner, steiner + steiner_npts);
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        auto position = [&](int index) {
            return uint32_t(std::lower_bound(used.begin(), used.end(), index) - used.begin());
        };
        std::vector<double> xy(2 * used.size());
        for (size_t i = 0; i < used.size(); i++) {
            xy[2 * i] = pnts_2d[used[i]][0];
            xy[2 * i + 1] = pnts_2d[used[i]][1];
        }

        zg::cdt::Triangulation cdt;
        cdt.set_points(xy.data(), used.size());
        std::vector<uint32_t> line(opoly_npts);
        for (size_t i = 0; i < opoly_npts; i++) line[i] = position(opoly[i]);
        cdt.add_outline(line.data(), line.size());
        for (size_t h = 0; h < num_holes; h++) {
            line.resize(holes_npts[h]);
            for (size_t i = 0; i < holes_npts[h]; i++) line[i] = position(holes[h][i]);
            cdt.add_hole(line.data(), line.size());
        }
        cdt.triangulate();

        size_t count = 0;
        for (const auto &t : cdt.triangles())
            if (t.location == zg::cdt::Location::kInside) count++;
        if (count == 0) return 1;

        int *out = (int *)zu_calloc(count * 3, sizeof(int), "faces array");
        std::vector<bool> seen(used.size(), false);
        size_t k = 0, distinct = 0;
        for (const auto &t : cdt.triangles()) {
            if (t.location != zg::cdt::Location::kInside) continue;
            for (uint32_t v : t.v) {
                out[k++] = used[v];
                if (!seen[v]) {
                    seen[v] = true;
                    distinct++;
                }
            }
        }
        *faces = out;
        *num_faces = (int)count;
        // No points are added: the extra points are the caller's own array.
        if (extra_pts) *extra_pts = const_cast<point2d_t *>(pnts_2d);
        if (num_extra_pts) *num_extra_pts = (int)distinct;
        return 0;
    } catch (const std::exception &e) {
        zu_log("zg_detria: triangulation failed: %s\n", e.what());
        return 1;
    }
}
