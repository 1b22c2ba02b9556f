// Textures of the triangle-engine renderer and the gradient noise that camouflage and clouds
// use. The library's user builds the records and hangs them on meshes.
//
// The second pixel of mix starts at (0, 0, 0); image reads are kept inside the image.

#include <math.h>
#include <string.h>

#include <scenery/mesh.h>
#include <scenery/texture.h>
#include <tracer/tie.h>
#include <zn/rand.h>
#include <zu/malloc.h>

#include "vector.h"

using scenery::dot;
using scenery::unitize;

namespace {

// 256 entries plus a copy of the first 258, so that the sum of two indices below 256, at most 510,
// needs no wrapping.
constexpr int kPerlinSize = 514;

// The hit point through the mesh's texture matrix: X, Y, Z and the scale 1 / W.
void texture_space(const meslo_mesh_s *mesh, const fastf_t *p, fastf_t *xyz, fastf_t *scale) {
    // The point is a row vector multiplied from the left: translation sits in elements 12 to 14,
    // and elements 3, 7, 11 and 15 give W. An identity matrix returns the point itself with a
    // scale of 1.
    const fastf_t *m = mesh->texture_matrix;
    for (int c = 0; c < 3; ++c) xyz[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    const fastf_t w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
    *scale = fabs(w) < 1e-77 ? 1.0 : 1.0 / w;
}

// Box coordinates (u, v, w) of the hit point; 0 on an axis whose box is no wider than TIE_PREC.
void box_coordinates(const meslo_mesh_s *mesh, const fastf_t *p, fastf_t *uvw) {
    vect_t xyz;
    fastf_t s;
    texture_space(mesh, p, xyz, &s);
    for (int c = 0; c < 3; ++c) {
        const fastf_t extent = mesh->bbox_max[c] - mesh->bbox_min[c];
        // A box from 2 to 6 puts the coordinate 3 at 0.25. Points outside the box give values
        // below 0 or above 1; callers that need a range must clamp.
        uvw[c] = extent > TIE_PREC ? (xyz[c] * s - mesh->bbox_min[c]) / extent : 0.0;
    }
}

// Gives a at f = 0 and b at f = 1.
fastf_t lerp(fastf_t f, fastf_t a, fastf_t b) { return a + f * (b - a); }

// Dot product of gradient k with the offset from its lattice corner. k may reach 510, so it reads
// the copied part of the table.
fastf_t grad(const texture_perlin_s *p, int k, fastf_t a, fastf_t b, fastf_t c) {
    const fastf_t *g = p->RV[k];
    return g[0] * a + g[1] * b + g[2] * c;
}

// Perlin's three-dimensional gradient noise at p.
fastf_t noise(const texture_perlin_s *perlin, const fastf_t *p) {
    int b0[3], b1[3];
    fastf_t r0[3], r1[3], s[3];
    for (int c = 0; c < 3; ++c) {
        // The shift makes trunc act as floor for coordinates above -4096. It is 16 * 256, so the
        // masked cell stays the same: -0.25 becomes 4095.75, which is cell 255 with the fraction
        // 0.75, and its neighbour wraps to 0.
        const fastf_t t = p[c] + 4096;
        const long it = static_cast<long>(trunc(t));
        b0[c] = static_cast<int>(it & 255);
        b1[c] = static_cast<int>((it + 1) & 255);
        r0[c] = t - trunc(t);
        r1[c] = r0[c] - 1;
        // Smooth weight with zero slope at 0 and 1, so that no creases show at cell borders; a
        // fraction of 0.25 gives 0.15625.
        s[c] = r0[c] * r0[c] * (3 - 2 * r0[c]);
    }
    const int32_t *P = perlin->PV;
    // Hashes the corner by chained lookups: x picks an entry, y is added for the next lookup, and
    // z is added when the gradient is fetched.
    const int i = P[b0[0]], j = P[b1[0]];
    const int b00 = P[i + b0[1]], b10 = P[j + b0[1]], b01 = P[i + b1[1]], b11 = P[j + b1[1]];
    fastf_t cell[2];
    // Blends the four corners of the near z face, then those of the far one, along x and then y.
    // The two results are blended along z at the end.
    for (int z = 0; z < 2; ++z) {
        const int bz = z == 0 ? b0[2] : b1[2];
        const fastf_t rz = z == 0 ? r0[2] : r1[2];
        const fastf_t a = lerp(s[0], grad(perlin, b00 + bz, r0[0], r0[1], rz), grad(perlin, b10 + bz, r1[0], r0[1], rz));
        const fastf_t b = lerp(s[0], grad(perlin, b01 + bz, r0[0], r1[1], rz), grad(perlin, b11 + bz, r1[0], r1[1], rz));
        cell[z] = lerp(s[1], a, b);
    }
    return lerp(s[2], cell[0], cell[1]);
}

void set_all(fastf_t *pixel, const fastf_t *c) {
    for (int k = 0; k < 3; ++k) pixel[k] = c[k];
}

}  // namespace

// ---- Noise ----

extern "C" void texture_perlin_init(texture_perlin_s *perlin) {
    // Both tables belong to the record until texture_perlin_free. A second init without a free in
    // between would lose them.
    perlin->PV = static_cast<int32_t *>(zu_malloc(kPerlinSize * sizeof(int32_t), "PV"));
    perlin->RV = static_cast<vect_t *>(zu_malloc(kPerlinSize * sizeof(vect_t), "RV"));
    for (int i = 0; i < 256; ++i) {
        // A remainder of 0 to 511 becomes a component from -1 to 255/256. Scaling to unit length
        // afterwards leaves only the direction to matter.
        for (int c = 0; c < 3; ++c)
            perlin->RV[i][c] = ((static_cast<long>(trunc(zn_randmt() * 16384)) % 512) - 256) / 256.0;
        unitize(perlin->RV[i]);
        perlin->PV[i] = i;
    }
    // Shuffles by swaps, so that each value from 0 to 255 still occurs exactly once.
    for (int i = 0; i < 256; ++i) {
        const long k = static_cast<long>(trunc(zn_randmt() * 16384)) % 256;
        const int32_t t = perlin->PV[i];
        perlin->PV[i] = perlin->PV[k];
        perlin->PV[k] = t;
    }
    // Must follow the shuffle, or the copy would disagree with the first half. The last two steps
    // read entries 256 and 257, which the first two have already filled.
    for (int i = 0; i < 258; ++i) {
        perlin->PV[256 + i] = perlin->PV[i];
        for (int c = 0; c < 3; ++c) perlin->RV[256 + i][c] = perlin->RV[i][c];
    }
}

extern "C" void texture_perlin_free(texture_perlin_s *perlin) {
    zu_free(perlin->PV, "PV");
    zu_free(perlin->RV, "RV");
    perlin->PV = nullptr;
    perlin->RV = nullptr;
}

// Adds the octaves with equal weight and does not normalise the sum. It scales the caller's point
// in place: with 3 octaves and a factor of 2 it samples p, 2p and 4p and leaves 8p behind, so
// callers pass a scratch copy.
extern "C" fastf_t texture_perlin_noise3(texture_perlin_s *perlin, fastf_t *point, int32_t octaves,
                                         fastf_t factor) {
    fastf_t sum = 0;
    for (int32_t i = 0; i < octaves; ++i) {
        sum += noise(perlin, point);
        for (int c = 0; c < 3; ++c) point[c] *= factor;
    }
    return sum;
}

// ---- blend ----

extern "C" void texture_blend_work(texture_s *texture, meslo_mesh_s *, tie_shot_ray_s *, tie_hit_s *,
                                   fastf_t *pixel) {
    const auto *d = static_cast<const texture_blend_s *>(texture->data);
    // Red alone is the blend weight, and it is saved because the loop overwrites it. A red of 0.25
    // gives three quarters of color1 and one quarter of color2.
    const fastf_t a = pixel[0];
    for (int k = 0; k < 3; ++k) pixel[k] = (1 - a) * d->color1[k] + a * d->color2[k];
}

extern "C" void texture_blend_free(texture_s *texture) { zu_free(texture->data, "texture data"); }

// ---- bump ----

extern "C" void texture_bump_work(texture_s *texture, meslo_mesh_s *, tie_shot_ray_s *, tie_hit_s *hit,
                                  fastf_t *pixel) {
    const auto *d = static_cast<const texture_bump_s *>(texture->data);
    vect_t n;
    // Reads the pixel as a displacement: 0.5 leaves the normal alone, 1 adds coef and 0 subtracts
    // it. The pixel is not changed; the effect shows in whatever shades with hit->normal later.
    for (int k = 0; k < 3; ++k) n[k] = hit->normal[k] + d->coef[k] * (2 * pixel[k] - 1);
    unitize(n);
    // Keeps the bent normal on the side of the old one, so that a large coef cannot turn the
    // surface round.
    if (dot(n, hit->normal) < 0)
        for (int k = 0; k < 3; ++k) n[k] = -n[k];
    for (int k = 0; k < 3; ++k) hit->normal[k] = n[k];
}

extern "C" void texture_bump_free(texture_s *texture) { zu_free(texture->data, "texture data"); }

// ---- camouflage ----

extern "C" void texture_camo_work(texture_s *texture, meslo_mesh_s *mesh, tie_shot_ray_s *, tie_hit_s *hit,
                                  fastf_t *pixel) {
    auto *d = static_cast<texture_camo_s *>(texture->data);
    vect_t p;
    // Absolute uses the hit point itself, so the pattern runs on from mesh to mesh; otherwise it
    // is stretched to fit each mesh's box.
    if (d->absolute)
        for (int k = 0; k < 3; ++k) p[k] = hit->point[k];
    else
        box_coordinates(mesh, hit->point, p);
    // This call also scales p, and the next one starts from the scaled point, so swapping the two
    // changes the pattern.
    const fastf_t a1 = texture_perlin_noise3(&d->perlin, p, d->octaves, d->size);
    const fastf_t a2 = texture_perlin_noise3(&d->perlin, p, d->octaves + 1, d->size * 0.8);
    // The first noise chooses between color1 and color2; color3 is then laid over both wherever
    // the second noise is near 0.
    set_all(pixel, fabs(a1) < 0.3 ? d->color1 : d->color2);
    if (fabs(a2) < 0.3) set_all(pixel, d->color3);
}

extern "C" void texture_camo_free(texture_s *texture) {
    auto *d = static_cast<texture_camo_s *>(texture->data);
    // The noise tables hang on the record, so they go first.
    texture_perlin_free(&d->perlin);
    zu_free(d, "camo data");
}

// ---- checker ----

extern "C" void texture_checker_work(texture_s *texture, meslo_mesh_s *mesh, tie_shot_ray_s *, tie_hit_s *hit,
                                     fastf_t *pixel) {
    const auto *d = static_cast<const texture_checker_s *>(texture->data);
    vect_t xyz;
    fastf_t s;
    texture_space(mesh, hit->point, xyz, &s);
    const fastf_t *lo = mesh->bbox_min, *hi = mesh->bbox_max;
    fastf_t y = xyz[1] * s;
    if (y + TIE_PREC > hi[1]) y = hi[1];
    long i = 0, j = 0;
    // A box with no width on an axis keeps index 0, which avoids a division by zero. With a box
    // from 0 to 4 and a tile of 4, cells are 1 wide: x = 2.5 gives 2 % 2 = 0 and y = 1.5 gives 1,
    // so the point is white.
    if (hi[0] - lo[0] > 0) {
        fastf_t x = xyz[0] * s;
        if (x + TIE_PREC > hi[0]) x = hi[0];
        i = static_cast<long>(trunc((x - lo[0]) / ((hi[0] - lo[0]) / d->tile))) % 2;
    }
    if (hi[1] - lo[1] > 0) j = static_cast<long>(trunc((y - lo[1]) / ((hi[1] - lo[1]) / d->tile))) % 2;
    const fastf_t value = i == j ? 0.0 : 1.0;
    pixel[0] = pixel[1] = pixel[2] = value;
}

extern "C" void texture_checker_free(texture_s *texture) { zu_free(texture->data, "checker data"); }

// ---- clouds ----

extern "C" void texture_clouds_work(texture_s *texture, meslo_mesh_s *mesh, tie_shot_ray_s *, tie_hit_s *hit,
                                    fastf_t *pixel) {
    auto *d = static_cast<texture_clouds_s *>(texture->data);
    vect_t q;
    if (d->absolute)
        for (int k = 0; k < 3; ++k) q[k] = hit->point[k];
    else
        box_coordinates(mesh, hit->point, q);
    vect_t p;
    for (int k = 0; k < 3; ++k) p[k] = q[k] * d->scale[k] + d->translate[k];
    // The noise call moves p on each time, so the three channels are samples at different points.
    // Calling it once for all three would turn the clouds grey.
    for (int k = 0; k < 3; ++k) pixel[k] = fabs(0.5 * texture_perlin_noise3(&d->perlin, p, d->octaves, d->size) + 0.5);
}

extern "C" void texture_clouds_free(texture_s *texture) {
    auto *d = static_cast<texture_clouds_s *>(texture->data);
    texture_perlin_free(&d->perlin);
    zu_free(d, "cloud data");
}

// ---- gradient ----

extern "C" void texture_gradient_work(texture_s *texture, meslo_mesh_s *mesh, tie_shot_ray_s *, tie_hit_s *hit,
                                      fastf_t *pixel) {
    const auto *d = static_cast<const texture_gradient_s *>(texture->data);
    vect_t uvw;
    box_coordinates(mesh, hit->point, uvw);
    // An axis other than 1 or 2 means x. The value rises from 0 at the box's lower side to 1 at
    // its upper side.
    const fastf_t value = d->axis == 1 ? uvw[1] : d->axis == 2 ? uvw[2] : uvw[0];
    pixel[0] = pixel[1] = pixel[2] = value;
}

extern "C" void texture_gradient_free(texture_s *texture) { zu_free(texture->data, "gradient data"); }

// ---- image ----

extern "C" void texture_image_work(texture_s *texture, meslo_mesh_s *mesh, tie_shot_ray_s *, tie_hit_s *hit,
                                   fastf_t *pixel) {
    const auto *d = static_cast<const texture_image_s *>(texture->data);
    // Without a usable image the pixel keeps the colour it came with.
    if (d->w <= 0 || d->h <= 0 || !d->image) return;
    vect_t uvw;
    box_coordinates(mesh, hit->point, uvw);
    // Kept inside the image: u = 1 reads the last column, v = 0 the bottom row.
    const double cu = trunc(uvw[0] * d->w), cr = trunc((1 - uvw[1]) * d->h);
    // Clamped while still a double, so that a value far out of range is not converted. With w = 4,
    // u = 1 gives 4 and reads column 3, and u = -0.3 reads column 0.
    const long column = cu < 0 ? 0 : cu >= d->w ? d->w - 1 : static_cast<long>(cu);
    const long row = cr < 0 ? 0 : cr >= d->h ? d->h - 1 : static_cast<long>(cr);
    // Rows are packed with 3 bytes a pixel: with w = 4, row 1 and column 2 start at byte 18. The
    // cast makes the product size_t, so large images do not overflow an int.
    const size_t offset = (static_cast<size_t>(row) * d->w + column) * 3;
    // The bytes are stored blue first, so they are read in reverse.
    pixel[0] = d->image[offset + 2] / 255.0;
    pixel[1] = d->image[offset + 1] / 255.0;
    pixel[2] = d->image[offset] / 255.0;
}

extern "C" void texture_image_free(texture_s *texture) {
    auto *d = static_cast<texture_image_s *>(texture->data);
    // The texture owns its image, so the pixels must come from the same allocator.
    zu_free(d->image, "texture image");
    zu_free(d, "texture data");
}

// ---- mix ----

extern "C" void texture_mix_work(texture_s *texture, meslo_mesh_s *mesh, tie_shot_ray_s *ray, tie_hit_s *hit,
                                 fastf_t *pixel) {
    const auto *d = static_cast<const texture_mix_s *>(texture->data);
    // The first texture sees the incoming pixel, the second does not. Both share the hit, so a
    // normal bent by the first is what the second gets.
    d->texture1->work(d->texture1, mesh, ray, hit, pixel);
    vect_t second = {0, 0, 0};
    d->texture2->work(d->texture2, mesh, ray, hit, second);
    // coef is the share of the first texture: 1 shows it alone, and 0.25 takes three quarters from
    // the second.
    for (int k = 0; k < 3; ++k) pixel[k] = d->coef * pixel[k] + (1 - d->coef) * second[k];
}

// Releases the record only; the two mixed textures must be freed by whoever made them.
extern "C" void texture_mix_free(texture_s *texture) { zu_free(texture->data, "texture data"); }

// ---- stack ----

extern "C" void texture_stack_work(texture_s *texture, meslo_mesh_s *mesh, tie_shot_ray_s *ray, tie_hit_s *hit,
                                   fastf_t *pixel) {
    const auto *d = static_cast<const texture_stack_s *>(texture->data);
    // Runs from the last entry to the first, each working on the pixel left by the one before, so
    // list[0] has the final say. An empty stack changes nothing.
    for (int32_t i = d->num - 1; i >= 0; --i) d->list[i]->work(d->list[i], mesh, ray, hit, pixel);
}

extern "C" void texture_stack_free(texture_s *texture) {
    auto *d = static_cast<texture_stack_s *>(texture->data);
    // Frees the array of pointers, not the textures it points to.
    zu_free(d->list, "texture stack");
    zu_free(d, "texture data");
}
