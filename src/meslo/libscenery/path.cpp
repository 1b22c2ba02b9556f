// The path-tracing method: random paths from the camera ray bounce between surfaces and count
// only when they end on a light-emitting mesh.
//
// A bounce off a surface whose index of refraction is not 1 carries no colour (h = 0). Each
// call draws from its own generator, seeded from the camera ray, so that a picture does not
// depend on how its pixels are shared among threads.

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <random>

#include <scenery/camera.h>
#include <scenery/mesh.h>
#include <scenery/texture.h>
#include <tracer/tie.h>
#include <zu/malloc.h>

#include "vector.h"

using scenery::cross;
using scenery::dot;
using scenery::unitize;

namespace {

constexpr int kMaxDepth = 23;  // a path has at most 24 surface interactions

// FNV-1a over the ray's origin and direction.
uint32_t ray_seed(const tie_shot_ray_s *ray) {
    unsigned char bytes[6 * sizeof(fastf_t)];
    memcpy(bytes, ray->origin, 3 * sizeof(fastf_t));
    memcpy(bytes + 3 * sizeof(fastf_t), ray->dir, 3 * sizeof(fastf_t));
    uint32_t h = 2166136261u;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 16777619u;
    }
    return h;
}

// Uniform in [0, 1).
double draw(std::mt19937 &gen) { return gen() * (1.0 / 4294967296.0); }

void render_path_work(render_s *render, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    const auto *path = static_cast<const render_path_t *>(render->data);
    std::mt19937 gen(ray_seed(ray));
    vect_t sum = {0, 0, 0};
    vect_t h = {0, 0, 0};

    for (int32_t i = 0; i < path->samples; ++i) {
        tie_shot_ray_s pr = *ray;
        int d = pr.level;
        vect_t a = {0, 0, 0};
        for (;;) {
            tie_hit_s hit;
            auto *mesh = static_cast<meslo_mesh_s *>(tie_work_double(tie, &pr, &hit, render_hit, nullptr));
            if (!mesh || d > kMaxDepth) {
                a[0] = a[1] = a[2] = 0;
                break;
            }
            const meslo_mesh_attributes_s &attr = *mesh->attributes;
            bool complete = false;
            if (fabs(attr.ior - 1.0) < 1e-77) {
                if (attr.emission > 0) {
                    for (int k = 0; k < 3; ++k) h[k] = attr.color[k] * attr.emission;
                    complete = true;
                } else if (mesh->texture) {
                    mesh->texture->work(mesh->texture, mesh, &pr, &hit, h);
                } else {
                    for (int k = 0; k < 3; ++k) h[k] = attr.color[k];
                }
            } else {
                h[0] = h[1] = h[2] = 0;
            }
            for (int k = 0; k < 3; ++k) a[k] = d == 0 ? h[k] : a[k] * h[k];
            ++d;

            // Mirror direction, and the new origin just off the surface.
            vect_t m;
            const fastf_t vn = dot(pr.dir, hit.normal);
            for (int k = 0; k < 3; ++k) m[k] = pr.dir[k] - 2 * vn * hit.normal[k];
            unitize(m);
            for (int k = 0; k < 3; ++k) pr.origin[k] = hit.point[k] + hit.normal[k] * TIE_PREC;

            // A cosine lobe about w, tilted towards the mirror direction by the specular weight.
            const fastf_t sw = attr.specular_weight;
            vect_t w;
            for (int k = 0; k < 3; ++k) w[k] = hit.normal[k] - sw * m[k];
            unitize(w);
            const fastf_t c = fmin(fabs(w[0]), fabs(w[1])) < 1e-77 ? -w[1] : 1.0;
            vect_t t = {c, w[0], 0}, b;
            unitize(t);
            cross(b, w, t);
            const double r1 = draw(gen);
            const double r2 = draw(gen);
            const double phi = 6.283185307179586 * r2;
            vect_t q, dir;
            for (int k = 0; k < 3; ++k)
                q[k] = (1 - r1) * w[k] + sqrt(r1) * (cos(phi) * t[k] + sin(phi) * b[k]);
            for (int k = 0; k < 3; ++k) dir[k] = (1 - sw) * q[k] + sw * m[k];
            unitize(dir);
            for (int k = 0; k < 3; ++k) pr.dir[k] = dir[k];

            if (complete) break;
        }
        for (int k = 0; k < 3; ++k) sum[k] += a[k];
    }
    for (int k = 0; k < 3; ++k) pixel[k] = sum[k] * path->inverse;
}

void render_path_free(render_s *render) {
    zu_free(render->data, "render_path_free");
    render->data = nullptr;
}

}  // namespace

extern "C" int32_t render_path_init(render_s *render, const char *params) {
    if (!params) return -1;
    auto *path = static_cast<render_path_t *>(zu_calloc(1, sizeof(render_path_t), "render_path_t " __FILE__));
    path->samples = atoi(params);
    path->inverse = 1.0 / path->samples;
    render->work = render_path_work;
    render->free = render_path_free;
    render->data = path;
    return 0;
}
