// The spall method, which shades the surfaces behind the vertical plane through the spall ray
// by their own colours, and the shot-line utility.
//
// The spall cone is not built: the record's engine stays empty and the angle has no effect.

#include <math.h>
#include <string.h>

#include <scenery/cut.h>
#include <scenery/mesh.h>
#include <zu/malloc.h>
#include <zu/scan.h>

#include "cut_plane.h"
#include "vector.h"

using scenery::dot;

namespace {

void *render_spall_cone_hit(tie_shot_ray_s *, tie_hit_s *, tie_triangle_s *, void *) {
    return reinterpret_cast<void *>(1);
}

// Hands back the hit and its mesh through ptr; the returned record is non-null even when the mesh
// is null.
void *render_spall_plane_hit(tie_shot_ray_s *, tie_hit_s *hit, tie_triangle_s *tri, void *ptr) {
    auto *out = static_cast<scenery::plane_hit_s *>(ptr);
    out->hit = *hit;
    out->mesh = static_cast<meslo_mesh_s *>(tri->user);
    return out;
}

void render_spall_work(render_s *render, tie_instance_s *tie, tie_shot_ray_s *ray, fastf_t *pixel) {
    auto *spall = static_cast<render_spall_s *>(render->data);
    tie_hit_s cone;
    // A cone hit does not end the pixel: the grey is a base to which the plane's shading is added
    // further down.
    if (tie_work_double(&spall->tie, ray, &cone, render_spall_cone_hit, nullptr)) {
        pixel[0] = pixel[1] = pixel[2] = 0.4;
    }
    if (!scenery::onto_plane(spall->plane, spall->plane_offset, ray)) return;
    scenery::plane_hit_s found;
    tie_hit_s hit;
    if (!tie_work_double(tie, ray, &hit, render_spall_plane_hit, &found)) return;
    const fastf_t g = 0.5 * fabs(dot(ray->dir, found.hit.normal));
    fastf_t weight[3];
    // Compares the whole flag word, so a mesh with a further bit set is drawn in its own colour.
    if (found.mesh && found.mesh->flags == 1) {
        weight[0] = 0.9;
        weight[1] = weight[2] = 0.2;
    } else {
        const fastf_t *c = found.mesh ? found.mesh->attributes->color : nullptr;
        // Squeezes a colour channel from 0..1 into 0.375..0.5, which leaves only a tint: 0 gives
        // 3/8 and 1 gives 4/8. A triangle without a mesh counts as black.
        for (int k = 0; k < 3; ++k) weight[k] = ((c ? c[k] : 0.0) + 3) / 8;
    }
    // Adds to the pixel instead of replacing it. A white surface met head-on has g = 0.5 and adds
    // 0.5 * 0.5 + 0.1 = 0.35.
    for (int k = 0; k < 3; ++k) pixel[k] += g * weight[k] + 0.1;
}

void render_spall_free(render_s *render) {
    auto *spall = static_cast<render_spall_s *>(render->data);
    // The engine is part of the record, so it must be released before the record is.
    tie_free_double(&spall->tie);
    zu_free(spall, "render data");
    render->data = nullptr;
}

// ---- Shot lines ----

struct segment_s {
    // The key that pairs an entry with its exit; null for triangles without a mesh.
    meslo_mesh_s *mesh;
    uint8_t closed;
    fastf_t value;  // entry distance while open, thickness once closed
};

// State of one shot, handed to each hit through ptr. It must start zeroed, and the caller of the
// shot frees segments.
struct render_util_shotline_s {
    segment_s *segments;
    point_t in;
    uint32_t count;
    // Every segment before this index is closed, so the search for a partner can start here.
    uint32_t first_open;
};

// A mesh's first hit opens a segment and its next hit closes it. Null is returned either way, so
// that the shot runs on through the whole scene.
void *render_util_shotline_hit(tie_shot_ray_s *ray, tie_hit_s *hit, tie_triangle_s *tri, void *ptr) {
    auto *line = static_cast<render_util_shotline_s *>(ptr);
    auto *mesh = static_cast<meslo_mesh_s *>(tri->user);
    for (uint32_t i = line->first_open; i < line->count; ++i) {
        if (line->segments[i].mesh != mesh) continue;
        segment_s &seg = line->segments[i];
        seg.closed = 1;
        seg.value = sqrt(hit->dist) - sqrt(seg.value);
        // Steps over closed segments, but not beyond the one after i. For hits A, B, B, A, closing
        // B leaves the index at 0 because A is still open; closing A moves it to 1.
        while (line->first_open <= i && line->first_open < line->count &&
               line->segments[line->first_open].closed)
            ++line->first_open;
        return nullptr;
    }
    line->segments = static_cast<segment_s *>(
        zu_realloc(line->segments, (line->count + 1) * sizeof(segment_s), "Growing shotline in shot_hit"));
    line->segments[line->count] = {mesh, 0, hit->dist};
    if (line->count == 0)
        for (int k = 0; k < 3; ++k) line->in[k] = ray->origin[k] + ray->dir[k] * hit->dist;
    ++line->count;
    return nullptr;
}

}  // namespace

// Unlike the cut method, the points are written without a leading #. All seven numbers must be
// present, the angle included, or nothing is allocated and render stays unchanged.
extern "C" int32_t render_spall_init(render_s *render, const char *params) {
    if (!params) return -1;
    point_t p;
    vect_t d;
    fastf_t angle;
    if (zu_sscanf(params, "(%lg %lg %lg) (%lg %lg %lg) %lg", &p[0], &p[1], &p[2], &d[0], &d[1], &d[2],
                  &angle) != 7)
        return -1;
    auto *spall = static_cast<render_spall_s *>(zu_calloc(1, sizeof(render_spall_s), "struct render_spall_s " __FILE__));
    for (int k = 0; k < 3; ++k) {
        spall->ray_pos[k] = p[k];
        spall->ray_dir[k] = d[k];
    }
    // The direction need not have unit length here, since the plane's normal is scaled to unit
    // length inside.
    scenery::vertical_plane(d, p, spall->plane, &spall->plane_offset);
    // Prepared although nothing is pushed, because render_spall_work shoots at it for each pixel
    // and render_spall_free releases it.
    tie_init_double(&spall->tie, 32, TIE_KDTREE_MIDPOINT);
    tie_prep_double(&spall->tie);
    render->work = render_spall_work;
    render->free = render_spall_free;
    render->data = spall;
    return 0;
}

// Packs the result as 24 bytes of entry point, a 4-byte count, then for each segment a length
// byte, the name with its terminator and an 8-byte value. One segment of a mesh named hull takes 1
// + 5 + 8 = 14 bytes, 42 in all.
extern "C" void render_util_shotline_list(tie_instance_s *tie, tie_shot_ray_s *ray, void **buffer,
                                          uint32_t *length) {
    // A ray that hits nothing reports the entry point (0, 0, 0).
    render_util_shotline_s line{};
    tie_hit_s hit;
    tie_work_double(tie, ray, &hit, render_util_shotline_hit, &line);

    *length = 0;
    // The caller's block is resized and overwritten from its start, so old copies of the pointer
    // must not be used after the call. The caller owns the block that comes back.
    auto *bytes = static_cast<uint8_t *>(zu_realloc(*buffer, 24, "render_util_shotline_list: Growing in-hit"));
    memcpy(bytes, line.in, 24);
    bytes = static_cast<uint8_t *>(zu_realloc(bytes, 28, "render_util_shotline_list: Growing segment count"));
    memcpy(bytes + 24, &line.count, 4);
    size_t used = 28;
    for (uint32_t i = 0; i < line.count; ++i) {
        const segment_s &seg = line.segments[i];
        const char *name = seg.mesh ? seg.mesh->name : "";
        // The length counts the terminator and is capped by the size of the name field. The sizeof
        // is not evaluated, so a null mesh is not dereferenced.
        const size_t len = strnlen(name, sizeof(seg.mesh->name) - 1) + 1;
        bytes = static_cast<uint8_t *>(zu_realloc(bytes, used + 1 + len + 8, "render_util_shotline_list"));
        bytes[used] = static_cast<uint8_t>(len);
        memcpy(bytes + used + 1, name, len - 1);
        bytes[used + len] = '\0';
        const double value = seg.value;
        // Copied bytewise because the offset is seldom a multiple of 8: after a first name of 4
        // letters it is 28 + 1 + 5 = 34.
        memcpy(bytes + used + 1 + len, &value, 8);
        used += 1 + len + 8;
    }
    *buffer = bytes;
    *length = static_cast<uint32_t>(used);
    zu_free(line.segments, "render_util_shotline_list: shotline data");
}

extern "C" void render_util_spall_vec(...) {}
extern "C" void render_util_spall_list(...) {}
