// Polygon cutting for the mesh readers: the polygon is laid into the plane of its Newell normal,
// tested for convexity there, and fanned or cut by libzg's ear clipping.

#include "face_cut.h"

#include <math.h>

#include <cmath>
#include <utility>

#include <zg/polygon.h>
#include <zu/malloc.h>

namespace {

// The polygon's corners in a frame (u, v) of its plane with u x v along its Newell normal;
// false when it has no normal.
bool plane_coordinates(const std::vector<double> &pts, std::vector<double> &uv) {
    const size_t n = pts.size() / 3;
    if (n < 3) return false;
    double normal[3] = {0, 0, 0};
    for (size_t k = 0; k < n; ++k) {
        const double *a = &pts[3 * k], *b = &pts[3 * ((k + 1) % n)];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double len = sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (!(len > 0) || !std::isfinite(len)) return false;
    for (double &c : normal) c /= len;
    const int least = fabs(normal[0]) <= fabs(normal[1]) && fabs(normal[0]) <= fabs(normal[2]) ? 0
                      : fabs(normal[1]) <= fabs(normal[2])                                 ? 1
                                                                                           : 2;
    double e[3] = {0, 0, 0};
    e[least] = 1;
    double u[3] = {e[1] * normal[2] - e[2] * normal[1], e[2] * normal[0] - e[0] * normal[2],
                   e[0] * normal[1] - e[1] * normal[0]};
    const double ulen = sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double &c : u) c /= ulen;
    const double v[3] = {normal[1] * u[2] - normal[2] * u[1], normal[2] * u[0] - normal[0] * u[2],
                         normal[0] * u[1] - normal[1] * u[0]};
    uv.resize(2 * n);
    for (size_t k = 0; k < n; ++k) {
        const double *p = &pts[3 * k];
        uv[2 * k] = p[0] * u[0] + p[1] * u[1] + p[2] * u[2];
        uv[2 * k + 1] = p[0] * v[0] + p[1] * v[1] + p[2] * v[2];
    }
    return true;
}

}  // namespace

bool gcv_face_is_convex(const std::vector<double> &pts) {
    std::vector<double> uv;
    if (!plane_coordinates(pts, uv)) return false;
    // Seen from the normal's side the polygon turns counter-clockwise: no corner may turn the
    // other way, and the corners go round once (the angles add up to one turn; four corners that
    // all turn left cannot go round twice).
    const size_t n = uv.size() / 2;
    double turned = 0;
    for (size_t k = 0; k < n; ++k) {
        const double *a = &uv[2 * k], *b = &uv[2 * ((k + 1) % n)], *c = &uv[2 * ((k + 2) % n)];
        const double e1[2] = {b[0] - a[0], b[1] - a[1]}, e2[2] = {c[0] - b[0], c[1] - b[1]};
        const double cross = e1[0] * e2[1] - e1[1] * e2[0];
        const double scale = fabs(e1[0]) + fabs(e1[1]) + fabs(e2[0]) + fabs(e2[1]);
        if (cross < -1e-12 * scale * scale) return false;
        if (n > 4) turned += atan2(cross, e1[0] * e2[0] + e1[1] * e2[1]);
    }
    return n <= 4 || fabs(turned - 2 * M_PI) < 1e-6;
}

void gcv_face_ear_cut(const std::vector<double> &pts, std::vector<int> &triangles) {
    std::vector<double> uv;
    if (!plane_coordinates(pts, uv)) return;
    const size_t n = uv.size() / 2;
    const auto *flat = reinterpret_cast<const point2d_t *>(uv.data());
    int *faces = nullptr;
    int num = 0;
    const int failed = zg_poly_triangulate(&faces, &num, nullptr, nullptr, nullptr, 0, flat, n, TRI_EAR_CUT);
    if (!failed && faces)
        for (int t = 0; t < num; ++t) {
            int *c = faces + 3 * t;
            if (c[0] < 0 || c[1] < 0 || c[2] < 0 || size_t(c[0]) >= n || size_t(c[1]) >= n || size_t(c[2]) >= n)
                continue;
            const double area = (flat[c[1]][0] - flat[c[0]][0]) * (flat[c[2]][1] - flat[c[0]][1]) -
                                (flat[c[1]][1] - flat[c[0]][1]) * (flat[c[2]][0] - flat[c[0]][0]);
            if (area == 0) continue;
            if (area < 0) std::swap(c[1], c[2]);
            triangles.insert(triangles.end(), c, c + 3);
        }
    zu_free(faces, "faces");
}

void gcv_face_cut(const std::vector<double> &pts, bool convex_hint, std::vector<int> &triangles) {
    const size_t n = pts.size() / 3;
    if (n < 3) return;
    // The ear clipping's time grows with the square of the corners: a face of more corners than
    // any real model writes in one polygon is fanned, so that no file stalls the reader.
    constexpr size_t kMaxEarCutCorners = 1 << 16;
    if (n == 3 || n > kMaxEarCutCorners || (convex_hint && gcv_face_is_convex(pts))) {
        for (size_t k = 1; k + 1 < n; ++k)
            triangles.insert(triangles.end(), {0, static_cast<int>(k), static_cast<int>(k + 1)});
        return;
    }
    gcv_face_ear_cut(pts, triangles);
}
