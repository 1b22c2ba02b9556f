// Render methods that colour the first surface a ray meets: component, depth, flat, flos,
// grid, normal, phong and surfel.

#include <math.h>

#include <scenery/camera.h>
#include <scenery/mesh.h>
#include <scenery/texture.h>
#include <tracer/tie.h>
#include <zu/malloc.h>
#include <zu/scan.h>

#include "vector.h"

using scenery::dot;
using scenery::unitize;

namespace {

// The unit vector from the hit point back to the ray's origin.
void towards_origin(const tie_shot_ray_s *ray, const tie_hit_s *hit, fastf_t *e) {
    for (int k = 0; k < 3; ++k) e[k] = ray->origin[k] - hit->point[k];
    unitize(e);
}

void set_pixel(fastf_t *pixel, fastf_t r, fastf_t g, fastf_t b) {
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
}

// Sets the three fields together, so that the free function always matches the data it will be
// given.
void install(render_s *render, render_work_fn work, render_free_fn free, void *data) {
    render->work = work;
    render->free = free;
    render->data = data;
}

// For methods without a record: render->free can be called without a null check.
void release_nothing(render_s *) {}

// ---- component: flagged meshes, seen through unflagged ones ----

void *render_component_hit(tie_shot_ray_s *ray, tie_hit_s *, tie_triangle_s *tri, void *) {
    // Counts the triangles met, through the ray itself, so that render_component_work can tell
    // after a miss whether anything was passed.
    ++ray->level;
    auto *mesh = static_cast<meslo_mesh_s *>(tri->user);
    // Only a flagged mesh stops the shot; null lets it go on through unflagged ones.
    if (mesh && (mesh->flags & (MESLO_MESH_FLAG_CUT | MESLO_MESH_FLAG_SELECTED))) return mesh;
    return nullptr;
}

void render_component_work(render_s *, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    tie_hit_s hit;
    auto *mesh = static_cast<meslo_mesh_s *>(tie_work_double(tie, ray, &hit, render_component_hit, nullptr));
    // The test of level below relies on the ray arriving with level 0. If it is still 0, the ray
    // met nothing and the background stays untouched.
    if (!mesh) {
        // Unflagged surfaces were passed: lighten the background.
        if (ray->level != 0)
            for (int k = 0; k < 3; ++k) pixel[k] += 0.2;
        return;
    }
    // Turns the normal towards the viewer, so that light is not negative for triangles wound the
    // other way. With a ray along (0, 0, -1) and a normal of (0, 0, -1) the dot product is 1, the
    // normal becomes (0, 0, 1) and light is 0.8.
    if (dot(hit.normal, ray->dir) > 0)
        for (int k = 0; k < 3; ++k) hit.normal[k] = -hit.normal[k];
    vect_t e;
    towards_origin(ray, &hit, e);
    const fastf_t light = 0.8 * dot(e, hit.normal);
    // The cut flag raises red and the selected flag raises blue, so both together give magenta. A
    // cut mesh met head-on gives (0.64, 0.16, 0.16).
    set_pixel(pixel, ((mesh->flags & MESLO_MESH_FLAG_CUT) ? 0.8 : 0.2) * light, 0.2 * light,
              ((mesh->flags & MESLO_MESH_FLAG_SELECTED) ? 0.8 : 0.2) * light);
}

// ---- depth: kd-tree steps of the shot ----

void render_depth_work(render_s *, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    tie_hit_s hit;
    if (!tie_work_double(tie, ray, &hit, render_hit, nullptr)) return;
    // Writes red only; green and blue keep what the caller put there. The value is not clamped:
    // 100 steps give 0.75, and it passes 1 from 134 steps on.
    pixel[0] = ray->nodes_visited * 0.0075;
}

// ---- flat and phong: the mesh's colour and texture ----

void surface_colour(meslo_mesh_s *mesh, tie_shot_ray_s *ray, tie_hit_s *hit, fastf_t *pixel) {
    // The plain colour goes in first because a texture may read the pixel as its input, as blend
    // and bump do.
    for (int k = 0; k < 3; ++k) pixel[k] = mesh->attributes->color[k];
    if (mesh->texture) mesh->texture->work(mesh->texture, mesh, ray, hit, pixel);
}

void render_flat_work(render_s *, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    tie_hit_s hit;
    auto *mesh = static_cast<meslo_mesh_s *>(tie_work_double(tie, ray, &hit, render_hit, nullptr));
    if (!mesh) return;
    surface_colour(mesh, ray, &hit, pixel);
}

void render_phong_work(render_s *, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    tie_hit_s hit;
    auto *mesh = static_cast<meslo_mesh_s *>(tie_work_double(tie, ray, &hit, render_hit, nullptr));
    if (!mesh) return;
    // Must come before the shading: a bump texture rewrites hit.normal, and the dot product below
    // has to use the changed normal.
    surface_colour(mesh, ray, &hit, pixel);
    vect_t e;
    towards_origin(ray, &hit, e);
    const fastf_t shade = dot(e, hit.normal);
    for (int k = 0; k < 3; ++k) pixel[k] *= shade;
}

// ---- flos: what a viewpoint sees ----

void render_flos_work(render_s *render, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    const auto *flos = static_cast<const render_flos_s *>(render->data);
    tie_hit_s first;
    // A camera ray that hits nothing leaves the pixel alone. Otherwise green stands for a surface
    // hidden from the viewpoint, until the second shot proves it visible.
    if (!tie_work_double(tie, ray, &first, render_hit, nullptr)) return;
    set_pixel(pixel, 0.0, 0.5, 0.0);
    vect_t e;
    // Taken now, because the ray's origin is overwritten next and the shading must still be
    // relative to the camera.
    towards_origin(ray, &first, e);

    // Aim from the viewpoint at the first hit point.
    for (int k = 0; k < 3; ++k) {
        // Reuses the caller's ray for the second shot, so the ray no longer describes the camera
        // afterwards.
        ray->origin[k] = flos->frag[k];
        ray->dir[k] = first.point[k] - flos->frag[k];
    }
    unitize(ray->dir);
    tie_hit_s second;
    // The viewpoint sees the surface if its own first hit is the same point, to within TIE_PREC on
    // each axis. Something nearer gives another point and the pixel stays green.
    if (tie_work_double(tie, ray, &second, render_hit, nullptr) &&
        fabs(second.point[0] - first.point[0]) < TIE_PREC &&
        fabs(second.point[1] - first.point[1]) < TIE_PREC &&
        fabs(second.point[2] - first.point[2]) < TIE_PREC)
        set_pixel(pixel, 1.0, 0.0, 0.0);
    // Maps the dot product from -1..1 to 0..1, so it is never negative. A surface seen edge-on has
    // a shade of 0.5, which turns the green of 0.5 into 0.25.
    const fastf_t shade = 0.5 + 0.5 * dot(e, first.normal);
    for (int k = 0; k < 3; ++k) pixel[k] *= shade;
}

// The viewpoint record is released with the method, so that switching methods loses nothing.
void render_flos_free(render_s *render) {
    zu_free(render->data, "struct render_flos_s");
    render->data = nullptr;
}

// ---- grid: lines every 0.2 units in x and y ----

void render_grid_work(render_s *, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    tie_hit_s hit;
    if (!tie_work_double(tie, ray, &hit, render_hit, nullptr)) return;
    // The fraction of 5x tells how far the point is past a multiple of 0.2. At x = 0.41, 5x is
    // 2.05 and the fraction 0.05 lies on a line; at x = 0.39 it is 0.95 and does not. Since trunc
    // rounds towards zero, negative x gives negative fractions, hence the fabs below, and the line
    // at 0 is twice as wide as the others.
    const fastf_t fx = 5 * hit.point[0] - trunc(5 * hit.point[0]);
    const fastf_t fy = 5 * hit.point[1] - trunc(5 * hit.point[1]);
    const fastf_t line = 0.08000000000000002;
    // Lines are the bright part: met head-on they give 0.9 * 0.9 + 0.1 = 0.91, and the area
    // between them 0.19.
    const fastf_t m = (fabs(fx) < line || fabs(fy) < line) ? 0.9 : 0.1;
    vect_t e;
    towards_origin(ray, &hit, e);
    const fastf_t v = 0.9 * dot(e, hit.normal);
    for (int k = 0; k < 3; ++k) pixel[k] = m * v + 0.1;
}

// ---- normal: the engine's stored normal as a colour ----

void *render_normal_hit(tie_shot_ray_s *, tie_hit_s *, tie_triangle_s *tri, void *) {
    // Triangles without user data return null and are passed through.
    return tri->user;
}

void render_normal_work(render_s *, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    tie_hit_s hit;
    if (!tie_work_double(tie, ray, &hit, render_normal_hit, nullptr)) return;
    // Brings each component from -1..1 to 0..1, so that a normal of (0, 0, 1) shows as (0.5, 0.5,
    // 1). The normal is not turned to the viewer, so the two windings show different colours.
    for (int k = 0; k < 3; ++k) pixel[k] = (hit.normal[k] + 1.0) / 2.0;
}

// ---- surfel ----

void render_surfel_work(render_s *, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    tie_hit_s hit;
    if (!tie_work_double(tie, ray, &hit, render_hit, nullptr)) return;
    set_pixel(pixel, 0.8, 0.8, 0.8);
}

void render_surfel_free(render_s *render) {
    auto *surfel = static_cast<render_surfel_t *>(render->data);
    // Makes a second call harmless, since data is set to null at the end.
    if (!surfel) return;
    if (surfel->list) zu_free(surfel->list, "data list");
    zu_free(surfel, "render data");
    render->data = nullptr;
}

}  // namespace

// Ignores its parameters, needs no record and cannot fail; depth, flat, grid, normal and phong are
// set up the same way.
extern "C" int32_t render_component_init(render_s *render, const char *) {
    install(render, render_component_work, release_nothing, nullptr);
    return 0;
}

extern "C" int32_t render_depth_init(render_s *render, const char *) {
    install(render, render_depth_work, release_nothing, nullptr);
    return 0;
}

extern "C" int32_t render_flat_init(render_s *render, const char *) {
    install(render, render_flat_work, release_nothing, nullptr);
    return 0;
}

extern "C" int32_t render_flos_init(render_s *render, const char *params) {
    if (!params) return -1;
    // Every coordinate must be given: a partial viewpoint is refused.
    point_t frag;
    // Read into a local first, so that a refusal has nothing to free and leaves the installed
    // method in place.
    if (zu_sscanf(params, "#(%lf %lf %lf)", &frag[0], &frag[1], &frag[2]) != 3) return -1;
    auto *flos = static_cast<render_flos_s *>(zu_calloc(1, sizeof(render_flos_s), "struct render_flos_s " __FILE__));
    for (int k = 0; k < 3; ++k) flos->frag[k] = frag[k];
    install(render, render_flos_work, render_flos_free, flos);
    return 0;
}

extern "C" int32_t render_grid_init(render_s *render, const char *) {
    install(render, render_grid_work, release_nothing, nullptr);
    return 0;
}

extern "C" int32_t render_normal_init(render_s *render, const char *) {
    install(render, render_normal_work, release_nothing, nullptr);
    return 0;
}

extern "C" int32_t render_phong_init(render_s *render, const char *) {
    install(render, render_phong_work, release_nothing, nullptr);
    return 0;
}

// The parameter string must be present, although its content is not read. The null list tells
// render_surfel_free that there is only the record to release.
extern "C" int32_t render_surfel_init(render_s *render, const char *params) {
    if (!params) return -1;
    auto *surfel = static_cast<render_surfel_t *>(zu_calloc(1, sizeof(render_surfel_t), "render data"));
    surfel->num = 0;
    surfel->list = nullptr;
    install(render, render_surfel_work, render_surfel_free, surfel);
    return 0;
}
