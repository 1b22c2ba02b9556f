// The render camera: views from the camera settings, tiles rendered on worker threads that take
// rows one at a time, and the process-wide registry of render methods with its plug-in loader.
//
// Ownership: the camera owns its view array; render_camera_free releases it, and a
// depth-of-field preparation releases the array it replaces. A preparation without depth of
// field after one with it keeps the 169 views and refreshes view 0 only.

#include <dlfcn.h>
#include <math.h>
#include <string.h>

#include <scenery/camera.h>
#include <scenery/cut.h>
#include <tracer/tie.h>
#include <zu/bomb.h>
#include <zu/dl.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>
#include <zu/str.h>

#include "vector.h"

using scenery::cross;
using scenery::unitize;

namespace {

constexpr double kDegree = M_PI / 180.0;
constexpr int kNameLength = 8;  // names match on their first eight characters
// Eyes along each side of the square depth-of-field grid, giving 13 * 13 = 169 views.
constexpr int kDepthOfFieldSteps = 13;

// ---- Method registry ----

// The registry is not locked: it changes only while nothing renders.
render_shader_s *shaders = nullptr;

// Puts the new entry at the head, so lookups, which stop at the first match, prefer the method
// registered last. The name pointer is stored, not copied: the string must live as long as the
// entry.
void register_shader(const char *name, render_init_fn init, void *handle) {
    auto *entry = static_cast<render_shader_s *>(zu_calloc(1, sizeof(render_shader_s), "render shader"));
    entry->name = name;
    entry->init = init;
    entry->handle = handle;
    entry->next = shaders;
    shaders = entry;
}

// "component" and "componen" count as the same name, so a plug-in needs a name that differs from
// the others within its first eight characters.
bool same_name(const char *a, const char *b) { return zu_strncmp(a, b, kNameLength) == 0; }

// Sets render up without parameter text. render keeps the entry's name pointer, so the entry's
// library has to stay open while render uses the method.
void switch_render(render_s *render, const render_shader_s *entry) {
    entry->init(render, nullptr);
    render->shader = entry->name;
}

// The built-in methods, registered in this order so that the last stands first.
struct builtin_s {
    const char *name;
    render_init_fn init;
};
const builtin_s kBuiltins[] = {
    {"component", render_component_init},
    {"cut", render_cut_init},
    {"depth", render_depth_init},
    {"flat", render_flat_init},
    {"flos", render_flos_init},
    {"grid", render_grid_init},
    {"normal", render_normal_init},
    {"path", render_path_init},
    {"phong", render_phong_init},
    {"spall", render_spall_init},
    {"surfel", render_surfel_init},
};

// ---- Views ----

// The perspective view of a camera whose eye is at origin.
void perspective_view(const render_camera_s *camera, const fastf_t *origin, render_camera_view_s *view) {
    // Viewing direction, image up and the direction towards the image's left edge.
    vect_t d = {camera->focus[0] - origin[0], camera->focus[1] - origin[1], camera->focus[2] - origin[2]};
    unitize(d);
    // The z axis with its part along d removed, which leaves the upright direction at right angles
    // to the view. For d = (1, 0, 0) this is (0, 0, 1). Looking straight along z leaves a zero
    // vector, so such a view has no defined up direction.
    vect_t u0 = {-d[0] * d[2], -d[1] * d[2], 1.0 - d[2] * d[2]};
    unitize(u0);
    vect_t u0xd;
    cross(u0xd, u0, d);
    // The roll turns the up direction in the plane across d. With d = (1, 0, 0) and a tilt of 90,
    // up moves from +z to -y, the right-hand side of the untilted image.
    const double t = -camera->tilt * kDegree;
    vect_t u, r;
    for (int k = 0; k < 3; ++k) u[k] = u0[k] * cos(t) + u0xd[k] * sin(t);
    cross(r, u, d);

    // d and u are perpendicular unit vectors, so c * d + s * u lies exactly field_of_view away
    // from d: the full vertical opening is twice that angle. At 30 degrees and aspect 2, c is
    // 0.866, s is 0.5 and the sideways reach q is 1.
    const double c = cos(camera->field_of_view * kDegree);
    const double s = sin(camera->field_of_view * kDegree);
    const double q = camera->aspect * s;
    vect_t top_left, top_right, bottom_left;
    for (int k = 0; k < 3; ++k) {
        top_left[k] = c * d[k] + s * u[k] + q * r[k];
        top_right[k] = c * d[k] + s * u[k] - q * r[k];
        bottom_left[k] = c * d[k] - s * u[k] + q * r[k];
    }
    // The three corner vectors have the same length, sqrt(1 + q * q), so scaling them to unit
    // length shrinks them equally. They still span a flat image plane, and equal pixel steps
    // across it stay correct.
    unitize(top_left);
    unitize(top_right);
    unitize(bottom_left);
    for (int k = 0; k < 3; ++k) {
        view->origin[k] = origin[k];
        view->corner[k] = top_left[k];
        // The step divides the full edge by the pixel count, so column 0 lies on the left edge
        // itself and column width would lie on the right edge.
        view->pixel_dx[k] = (top_right[k] - top_left[k]) / camera->width;
        view->pixel_dy[k] = (bottom_left[k] - top_left[k]) / camera->height;
    }
}

// ---- Rendering ----

// What the workers of one render share; only the row counter changes, under the semaphore.
struct render_job_s {
    render_camera_s *camera;
    tie_instance_s *tie;
    const render_camera_tile_s *tile;
    // Points at the first pixel, just behind the tile header in the caller's buffer.
    uint8_t *pixels;
    uint16_t next_row;  // guarded by semaphore
    int semaphore;
};

void shoot(render_camera_s *camera, tie_instance_s *tie, const fastf_t *origin, const fastf_t *dir,
           fastf_t *pixel) {
    // Each pixel gets a fresh zeroed ray. The background is stored before the method runs, so a
    // method that leaves the pixel alone on a miss yields the background.
    tie_shot_ray_s ray{};
    for (int k = 0; k < 3; ++k) {
        ray.origin[k] = origin[k];
        ray.dir[k] = dir[k];
    }
    ray.level = 0;
    pixel[0] = RENDER_BACKGROUND_RED;
    pixel[1] = RENDER_BACKGROUND_GREEN;
    pixel[2] = RENDER_BACKGROUND_BLUE;
    camera->render.work(&camera->render, tie, &ray, pixel);
}

// x and y count from the image's corner, not the tile's, so neighbouring tiles join without a
// seam. The direction is computed afresh from the corner, which keeps rounding errors from adding
// up along a row, and needs unitizing because points on the flat image plane differ in distance
// from the eye.
void perspective_shot(render_camera_s *camera, tie_instance_s *tie, const render_camera_view_s &v,
                      int x, int y, fastf_t *pixel) {
    vect_t dir;
    for (int k = 0; k < 3; ++k) dir[k] = v.corner[k] + v.pixel_dy[k] * y + v.pixel_dx[k] * x;
    unitize(dir);
    shoot(camera, tie, v.origin, dir, pixel);
}

}  // namespace

// ---- Registry operations ----

extern "C" int32_t render_shader_init(render_s *render, const char *name, const char *params) {
    for (render_shader_s *entry = shaders; entry; entry = entry->next) {
        if (!same_name(name, entry->name)) continue;
        entry->init(render, params);
        render->shader = entry->name;
        return 0;
    }
    zu_log("Shader \"%s\" not found\n", name ? name : "(null)");
    return -1;
}

extern "C" const char *render_shader_load_plugin(const char *path) {
    // RTLD_LOCAL keeps the symbols "name" and "init", which every plug-in exports, from clashing
    // between libraries.
    void *handle = zu_dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        zu_log("Faulty plugin %s: %s\n", path, zu_dlerror());
        return nullptr;
    }
    // The symbol's address is itself used as the string, so a plug-in must export name as a
    // character array, not as a pointer to one.
    auto *name = static_cast<const char *>(zu_dlsym(handle, "name"));
    if (!name) {
        zu_log("Faulty plugin %s: No name\n", path);
        zu_dlclose(handle);
        return nullptr;
    }
    auto init = reinterpret_cast<render_init_fn>(zu_dlsym(handle, "init"));
    if (!init) {
        zu_log("Faulty plugin %s: No init\n", path);
        zu_dlclose(handle);
        return nullptr;
    }
    // The handle stays open for the life of the entry, because both the name and the init code lie
    // inside the library. The returned name is therefore valid only until the method is unloaded.
    register_shader(name, init, handle);
    return name;
}

extern "C" int32_t render_shader_unload_plugin(render_s *render, const char *name) {
    render_shader_s *found = nullptr, *before = nullptr;
    for (render_shader_s *entry = shaders, *prev = nullptr; entry; prev = entry, entry = entry->next) {
        if (same_name(name, entry->name)) {
            found = entry;
            before = prev;
            break;
        }
    }
    if (!found) {
        zu_log("Could not find shader \"%s\"\n", name ? name : "(null)");
        return -1;
    }
    if (found == shaders) {
        // The replacement is set up before the library closes, since render->shader may point into
        // that library. With no entry left to take over, the process exits.
        if (render && same_name(render->shader, name)) {
            if (!found->next) zu_exit(-1, "Unable to find suitable shader\n");
            switch_render(render, found->next);
        }
        if (found->handle) zu_dlclose(found->handle);
        shaders = found->next;
        zu_free(found, "unload first shader");
        return 0;
    }
    if (render) switch_render(render, shaders);
    // The removed entry is not the head here, so before is set and the head stays valid as the
    // replacement method.
    before->next = found->next;
    if (found->handle) zu_dlclose(found->handle);
    zu_free(found, "unload shader");
    return 0;
}

extern "C" void *render_hit(tie_shot_ray_s *ray, tie_hit_s *hit, tie_triangle_s *tri, void *) {
    // A positive product means the normal points along the ray, away from the viewer. For
    // direction (0, 0, 1) and normal (0, 0, 1) it is 1, and the normal becomes (0, 0, -1).
    if (scenery::dot(ray->dir, hit->normal) > 0) {
        for (int k = 0; k < 3; ++k) hit->normal[k] = -hit->normal[k];
    }
    return tri->user;
}

// ---- Camera operations ----

extern "C" void render_camera_init(render_camera_s *camera, int threads) {
    // Call once per camera, or again after render_camera_free: an earlier view array would be
    // overwritten, not released. Eye, focus, field of view, grid height and image size are not set
    // here; the caller fills them in before render_camera_prep.
    camera->type = 0;
    camera->view_count = 1;
    camera->views = static_cast<render_camera_view_s *>(
        zu_calloc(1, sizeof(render_camera_view_s), "render_camera_init"));
    camera->depth_of_field = 0;
    camera->tilt = 0;
    camera->thread_count = static_cast<uint8_t>(threads ? threads : zu_avail_cpus());
    render_normal_init(&camera->render, nullptr);
    camera->spare = 8;
    if (!shaders) {
        for (const builtin_s &b : kBuiltins) register_shader(b.name, b.init, nullptr);
    }
}

extern "C" void render_camera_prep(render_camera_s *camera) {
    // The cast avoids integer division: 1920 by 1080 gives 1.78, not 1. Run the preparation again
    // after any change to size or settings, since rendering reads only the stored views.
    camera->aspect = static_cast<fastf_t>(camera->width) / camera->height;

    if (camera->type == 1) {
        // Orthographic: one direction, origins spread over the view rectangle.
        vect_t d = {camera->focus[0] - camera->eye[0], camera->focus[1] - camera->eye[1],
                    camera->focus[2] - camera->eye[2]};
        unitize(d);
        vect_t u0 = {-d[0] * d[2], -d[1] * d[2], 1.0 - d[2] * d[2]};
        unitize(u0);
        vect_t u0xd;
        cross(u0xd, u0, d);
        const double t = -camera->tilt * kDegree;
        vect_t u, r;
        for (int k = 0; k < 3; ++k) u[k] = u0[k] * cos(t) + u0xd[k] * sin(t);
        cross(r, u, d);
        render_camera_view_s &v = camera->views[0];
        const fastf_t h = camera->grid_height;
        for (int k = 0; k < 3; ++k) {
            v.corner[k] = d[k];
            // r points left and u up, so the origin starts half a view left and above the eye, and
            // the pixel steps carry a minus sign. With grid height 10, aspect 2 and 200 by 100
            // pixels, it starts 10 left and 5 up, and each step is 0.1.
            v.origin[k] = camera->eye[k] + r[k] * (camera->aspect * h / 2) + u[k] * (h / 2);
            v.pixel_dx[k] = r[k] * (-h * camera->aspect / camera->width);
            v.pixel_dy[k] = u[k] * (-h / camera->height);
        }
        return;
    }
    if (camera->type != 0) return;

    if (camera->depth_of_field <= 0) {
        perspective_view(camera, camera->eye, &camera->views[0]);
        return;
    }

    // Depth of field: 169 eyes over a patch of the sphere about the focus.
    zu_free(camera->views, "camera view");
    camera->view_count = kDepthOfFieldSteps * kDepthOfFieldSteps;
    camera->views = static_cast<render_camera_view_s *>(
        zu_calloc(camera->view_count, sizeof(render_camera_view_s), "camera view"));

    // Directions from the focus towards the corners of the aperture.
    vect_t d = {camera->focus[0] - camera->eye[0], camera->focus[1] - camera->eye[1],
                camera->focus[2] - camera->eye[2]};
    // Taken before d is scaled to unit length; it is the distance at which all the eyes are placed
    // from the focus.
    const double len = sqrt(scenery::dot(d, d));
    unitize(d);
    vect_t u0 = {-d[0] * d[2], -d[1] * d[2], 1.0 - d[2] * d[2]};
    unitize(u0);
    vect_t u0xd;
    cross(u0xd, u0, d);
    const double t = -camera->tilt * kDegree;
    vect_t u, r;
    for (int k = 0; k < 3; ++k) u[k] = u0[k] * cos(t) + u0xd[k] * sin(t);
    cross(r, u, d);
    vect_t b = {camera->eye[0] - camera->focus[0], camera->eye[1] - camera->focus[1],
                camera->eye[2] - camera->focus[2]};
    unitize(b);
    const double ca = cos(camera->depth_of_field * kDegree);
    const double sa = sin(camera->depth_of_field * kDegree);
    vect_t k1, k2, k3;
    for (int k = 0; k < 3; ++k) {
        // k1 is the upper left corner of the aperture as seen from the camera, k2 the lower left
        // and k3 the upper right. b points from the focus back to the eye.
        k1[k] = ca * b[k] + sa * u[k] + sa * r[k];
        k2[k] = ca * b[k] - sa * u[k] + sa * r[k];
        k3[k] = ca * b[k] + sa * u[k] - sa * r[k];
    }
    unitize(k1);
    unitize(k2);
    unitize(k3);
    const int last = kDepthOfFieldSteps - 1;
    // i moves from left to right and j from top to bottom. At i = j = 6 the sum is the midpoint of
    // k2 and k3, which lies along b, so view 13 * 6 + 6 = 84 sits at the camera's own eye.
    for (int i = 0; i < kDepthOfFieldSteps; ++i) {
        for (int j = 0; j < kDepthOfFieldSteps; ++j) {
            vect_t dir;
            for (int k = 0; k < 3; ++k)
                dir[k] = k1[k] + (k3[k] - k1[k]) * i / last + (k2[k] - k1[k]) * j / last;
            unitize(dir);
            point_t origin;
            for (int k = 0; k < 3; ++k) origin[k] = camera->focus[k] + len * dir[k];
            // Each eye looks at the same focus from the same distance, so the focus falls on the
            // same image point in all views and stays sharp, while nearer and farther points
            // spread out in the average.
            perspective_view(camera, origin, &camera->views[kDepthOfFieldSteps * i + j]);
        }
    }
}

extern "C" void render_camera_render_thread(int, void *arg) {
    auto *job = static_cast<render_job_s *>(arg);
    render_camera_s *camera = job->camera;
    const render_camera_tile_s &tile = *job->tile;
    // The scene the methods see was set once, before the workers started: a write here from
    // every worker would be a data race.
    if (camera->render.tie != job->tie) camera->render.tie = job->tie;

    for (;;) {
        // Testing and advancing the counter under one hold gives each row to exactly one worker.
        // The counter stops at rows, so each worker finds the end and returns; a tile of no rows
        // ends at once.
        zu_semaphore_acquire(job->semaphore);
        if (job->next_row == tile.rows) {
            zu_semaphore_release(job->semaphore);
            return;
        }
        const int row = job->next_row++;
        zu_semaphore_release(job->semaphore);

        const int y = row + tile.y0;
        // The output position uses the row within the tile, while the ray uses y within the image.
        // For 100 columns, row 2 starts at byte 600 with three bytes per pixel and at byte 6400
        // with four doubles. Rows do not overlap, so writing needs no lock.
        uint8_t *out = job->pixels + (tile.format == RENDER_CAMERA_BIT_DEPTH_128
                                          ? static_cast<size_t>(row) * 4 * tile.columns * sizeof(double)
                                          : static_cast<size_t>(row) * 3 * tile.columns);
        for (int x = tile.x0; x < tile.x0 + tile.columns; ++x) {
            vect_t pixel;
            if (camera->view_count < 2) {
                const render_camera_view_s &v = camera->views[0];
                if (camera->type != 0) {
                    // Orthographic rays are parallel: the origin moves from pixel to pixel and the
                    // unit direction in corner is shared.
                    point_t origin;
                    for (int k = 0; k < 3; ++k) origin[k] = v.origin[k] + v.pixel_dx[k] * x + v.pixel_dy[k] * y;
                    shoot(camera, job->tie, origin, v.corner, pixel);
                } else {
                    perspective_shot(camera, job->tie, v, x, y, pixel);
                }
            } else {
                // Every view shoots its own ray, so with depth of field a pixel costs 169 calls of
                // the method, averaged before any clamping.
                vect_t sum = {0, 0, 0};
                for (int i = 0; i < camera->view_count; ++i) {
                    vect_t one;
                    perspective_shot(camera, job->tie, camera->views[i], x, y, one);
                    for (int k = 0; k < 3; ++k) sum[k] += one[k];
                }
                for (int k = 0; k < 3; ++k) pixel[k] = sum[k] * (1.0 / camera->view_count);
            }

            if (tile.format == RENDER_CAMERA_BIT_DEPTH_128) {
                // Values go out unclamped, with 1.0 as the fourth. The 12-byte header can leave
                // out misaligned for doubles, hence the byte copy.
                const double values[4] = {pixel[0], pixel[1], pixel[2], 1.0};
                memcpy(out, values, sizeof(values));
                out += sizeof(values);
            } else {
                for (int k = 0; k < 3; ++k) {
                    // The background (0, 0.05, 0.15) becomes the bytes 0, 12 and 38, because 12.75
                    // and 38.25 lose their fractions.
                    double c = pixel[k] > 1.0 ? 1.0 : pixel[k];
                    // Not a number (a method with no samples) and values beyond any integer
                    // have no truncation: they are stored as 0.
                    if (!(c > -1e15)) c = 0.0;
                    // Truncated toward zero; only the low eight bits are kept.
                    *out++ = static_cast<uint8_t>(static_cast<int64_t>(c * 255));
                }
            }
        }
    }
}

extern "C" void render_camera_render(render_camera_s *camera, tie_instance_s *tie,
                                     render_camera_tile_s *tile, tienet_buffer_s *buffer) {
    size_t per_pixel;
    // An unknown format returns before the buffer is touched, so nothing is appended, not even a
    // header.
    if (tile->format == RENDER_CAMERA_BIT_DEPTH_128)
        per_pixel = 4 * sizeof(double);
    else if (tile->format == RENDER_CAMERA_BIT_DEPTH_24)
        per_pixel = 3;
    else
        return;
    // Counts what the buffer already holds, so results of several tiles can follow one another. A
    // 100 by 50 tile of three-byte pixels in an empty buffer needs 12 + 15000 = 15012 bytes.
    // Capacity and used are 32-bit, so the total has to fit that range.
    const size_t needed = buffer->used + sizeof(render_camera_tile_s) +
                          static_cast<size_t>(tile->columns) * tile->rows * per_pixel;
    if (buffer->capacity < needed) {
        buffer->bytes = static_cast<uint8_t *>(zu_realloc(buffer->bytes, needed, "tienet buffer size"));
        buffer->capacity = static_cast<uint32_t>(needed);
    }
    memcpy(buffer->bytes + buffer->used, tile, sizeof(render_camera_tile_s));
    buffer->used += sizeof(render_camera_tile_s);

    render_job_s job;
    job.camera = camera;
    job.tie = tie;
    job.tile = tile;
    // Taken only after the buffer has grown, because growing may move it, and after used has
    // passed the header.
    job.pixels = buffer->bytes + buffer->used;
    job.next_row = 0;
    job.semaphore = zu_semaphore_register("sem_tie_worker");
    camera->render.tie = tie;
    // job is a local variable that the workers read through a pointer, so it must outlive them;
    // used covers the pixels only once this call is back.
    zu_parallel(render_camera_render_thread, camera->thread_count, &job);
    buffer->used = static_cast<uint32_t>(needed);
}

// Releases the views only and leaves the render method's state alone. Afterwards the camera has no
// view to write or read, so it needs render_camera_init before it is prepared or rendered again.
extern "C" void render_camera_free(render_camera_s *camera) {
    zu_free(camera->views, "camera view");
    camera->views = nullptr;
    camera->view_count = 0;
}
