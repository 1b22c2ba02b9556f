#pragma once
// Helpers shared by the triangulation tests: log capture and checks of triangle sets.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <zn/defines.h>

#include "../../libzu/tests/log_capture.h"

// Twice the signed area of triangle (a, b, c): positive counter-clockwise (y up).
inline double doubled_area(const point2d_t a, const point2d_t b, const point2d_t c)
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Signed area of the ring pts[idx[0]], ..., pts[idx[n-1]].
inline double ring_area(const point2d_t *pts, const std::vector<int> &idx)
{
    double s = 0;
    for (size_t i = 0, j = idx.size() - 1; i < idx.size(); j = i++)
        s += pts[idx[j]][0] * pts[idx[i]][1] - pts[idx[i]][0] * pts[idx[j]][1];
    return s / 2;
}

// Interior edges of a face list, each with the two opposite vertices (undirected key).
inline std::map<std::pair<int, int>, std::vector<int>> edge_opposites(const int *faces, int num_faces)
{
    std::map<std::pair<int, int>, std::vector<int>> out;
    for (int f = 0; f < num_faces; f++) {
        const int *t = faces + 3 * f;
        for (int i = 0; i < 3; i++) {
            int a = t[(i + 1) % 3], b = t[(i + 2) % 3];
            out[{std::min(a, b), std::max(a, b)}].push_back(t[i]);
        }
    }
    return out;
}
