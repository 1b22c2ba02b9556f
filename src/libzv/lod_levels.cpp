// Progressive levels of a triangle mesh: triangles are sorted into sixteen levels by the first
// grid resolution at which their corners fall into three different cells, vertices are
// renumbered level by level, and every level is stored in the database's level-of-detail cache.

#include <math.h>
#include <string.h>
#include <sys/types.h>
#include <zg/trimesh.h>
#include <zu/hash.h>
#include <zu/log.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "lod_private.h"

namespace {

using zv_lod::kLevelSlots;
using zv_lod::kMaxLevel;

constexpr uint8_t kBadFace = 0xff;

// Widens a float32 box side outward by 1.01 times its own magnitude.
float widen_min(float m) {
    return (float)((double)m - fabs(1.01 * (double)m));
}
float widen_max(float m) {
    return (float)((double)m + fabs(1.01 * (double)m));
}

// Grid coordinate (0 to 65535) of a value on one axis of the quantisation box.
uint16_t grid_coord(double c, float qmin, float extent) {
    // A box of no extent (every value 0 on this axis) has only cell 0
    if (extent == 0.0f) return 0;
    const double t = floor((c - (double)qmin) / (double)extent * zv_lod::kGridMax);
    if (!(t > 0.0)) return 0;  // also NaN from a non-finite point
    if (t > zv_lod::kGridMax) return (uint16_t)zv_lod::kGridMax;
    return (uint16_t)t;
}

// First level at which two grid points lie in different cells: cells of level L are the grid
// coordinates shifted right by 15 - L, so the points part where the highest bit in which any of
// their coordinates differ is first kept. Points that never part get a level past the last.
int split_level(const uint16_t *p, const uint16_t *q) {
    const uint32_t differ = (uint32_t)((p[0] ^ q[0]) | (p[1] ^ q[1]) | (p[2] ^ q[2]));
    if (!differ) return kMaxLevel + 1;
    const int high_bit = 31 - __builtin_clz(differ);
    return high_bit >= kMaxLevel ? 0 : kMaxLevel - high_bit;
}

// First level at which the three grid points lie in pairwise different cells; the last level
// when they never do.
int triangle_level(const uint16_t *a, const uint16_t *b, const uint16_t *c) {
    const int level = std::max(split_level(a, b), std::max(split_level(b, c), split_level(a, c)));
    return std::min(level, kMaxLevel);
}

// Highest level to cache: the levels before the one whose running triangle sum first passes
// ratio x face count, that one included unless it already completes the mesh.
int highest_cached_level(const uint64_t *tri_counts, size_t face_count, double ratio) {
    if (ratio > 0.99 || ratio < 0) return kMaxLevel;
    const uint64_t limit = (uint64_t)(ratio * (double)face_count);
    uint64_t sum = 0;
    for (int level = 0; level <= kMaxLevel; level++) {
        sum += tri_counts[level];
        if (sum > limit) {
            if (sum < face_count) return level;
            return level > 0 ? level - 1 : 0;
        }
    }
    return 0;
}

// Writes the values of one mesh key in order and, should a write fail, removes everything
// written so far so that the mesh does not read as cached.
class ValueWriter {
  public:
    ValueWriter(zv_mesh_lod_context *ctx, uint64_t mesh_key) : ctx_(ctx), key_(mesh_key) {}

    bool write(const std::string &suffix, const void *data, size_t size) {
        if (failed_) return false;
        written_.push_back(suffix);
        if (zv_lod::write_value(ctx_, key_, suffix.c_str(), data, size)) return true;
        failed_ = true;
        for (const std::string &s : written_) zv_lod::clear_value(ctx_, key_, s.c_str());
        return false;
    }

  private:
    zv_mesh_lod_context *ctx_;
    uint64_t key_;
    bool failed_ = false;
    std::vector<std::string> written_;
};

uint64_t mesh_hash(const point_t *points, size_t point_count, const int *faces, size_t face_count) {
    zu_data_hash_state *state = zu_data_hash_create();
    zu_data_hash_update(state, points, point_count * sizeof(point_t));
    zu_data_hash_update(state, faces, face_count * 3 * sizeof(int));
    const uint64_t hash = zu_data_hash_val(state);
    zu_data_hash_destroy(state);
    return hash;
}

uint64_t build_levels(zv_mesh_lod_context *ctx, const point_t *points, size_t point_count,
                      const vect_t *normals, const int *faces, size_t face_count, uint64_t mesh_key,
                      double ratio) {
    // Already cached meshes are never rebuilt
    if (mesh_key) {
        const void *th = nullptr;
        const size_t th_size = zv_lod::read_value(ctx, mesh_key, "th", &th);
        zv_lod::read_done(ctx);
        if (th_size) return mesh_key;
    }

    // Faces with an index out of range belong to no level
    std::vector<uint8_t> tri_level(face_count, 0);
    size_t bad_faces = 0;
    for (size_t t = 0; t < face_count; t++) {
        for (int k = 0; k < 3; k++) {
            const int index = faces[3 * t + k];
            if (index < 0 || (size_t)index >= point_count) {
                zu_log("bad face %zd - skipping\n", (ssize_t)t);
                tri_level[t] = kBadFace;
                bad_faces++;
                break;
            }
        }
    }

    // Bounding box of the points the faces use
    point_t bmin, bmax;
    if (bad_faces) {
        std::vector<int> good;
        good.reserve(3 * (face_count - bad_faces));
        for (size_t t = 0; t < face_count; t++) {
            if (tri_level[t] != kBadFace) good.insert(good.end(), faces + 3 * t, faces + 3 * t + 3);
        }
        zg_trimesh_aabb(bmin, bmax, good.data(), good.size() / 3, points, point_count);
    } else {
        zg_trimesh_aabb(bmin, bmax, faces, face_count, points, point_count);
    }

    // Quantisation box: every point, in float32, each side pushed outward
    float qmin[3], qmax[3], qextent[3];
    for (int k = 0; k < 3; k++) {
        double lo = points[0][k], hi = points[0][k];
        for (size_t v = 1; v < point_count; v++) {
            if (points[v][k] < lo) lo = points[v][k];
            if (points[v][k] > hi) hi = points[v][k];
        }
        qmin[k] = widen_min((float)lo);
        qmax[k] = widen_max((float)hi);
        qextent[k] = qmax[k] - qmin[k];
    }

    // Sort the triangles into levels and give each vertex the lowest level that uses it
    std::vector<uint16_t> grid(3 * point_count);
    for (size_t v = 0; v < point_count; v++) {
        for (int k = 0; k < 3; k++) grid[3 * v + k] = grid_coord(points[v][k], qmin[k], qextent[k]);
    }
    std::vector<uint8_t> vert_level(point_count, (uint8_t)kMaxLevel);
    uint64_t tri_counts[kLevelSlots] = {0};
    for (size_t t = 0; t < face_count; t++) {
        if (tri_level[t] == kBadFace) continue;
        const int *f = faces + 3 * t;
        const int level = triangle_level(&grid[3 * (size_t)f[0]], &grid[3 * (size_t)f[1]],
                                         &grid[3 * (size_t)f[2]]);
        tri_level[t] = (uint8_t)level;
        tri_counts[level]++;
        for (int k = 0; k < 3; k++) {
            if (vert_level[f[k]] > level) vert_level[f[k]] = (uint8_t)level;
        }
    }

    // Renumber level by level, ascending vertex index within a level
    uint64_t vert_counts[kLevelSlots] = {0};
    for (size_t v = 0; v < point_count; v++) vert_counts[vert_level[v]]++;
    std::vector<size_t> level_start(kLevelSlots, 0);
    for (int level = 1; level < kLevelSlots; level++)
        level_start[level] = level_start[level - 1] + vert_counts[level - 1];
    std::vector<size_t> order(point_count);
    std::vector<int32_t> new_index(point_count);
    {
        std::vector<size_t> next = level_start;
        for (size_t v = 0; v < point_count; v++) {
            const size_t slot = next[vert_level[v]]++;
            order[slot] = v;
            new_index[v] = (int32_t)slot;
        }
    }

    const int th = highest_cached_level(tri_counts, face_count, ratio);
    if (!mesh_key) return 0;

    uint64_t vc[kLevelSlots] = {0}, tc[kLevelSlots] = {0};
    for (int level = 0; level <= th; level++) {
        vc[level] = vert_counts[level];
        tc[level] = tri_counts[level];
    }

    ValueWriter out(ctx, mesh_key);
    unsigned char bounds[zv_lod::kBoundsSize];
    memcpy(bounds, bmin, 24);
    memcpy(bounds + 24, bmax, 24);
    memcpy(bounds + 48, qmin, 12);
    memcpy(bounds + 60, qmax, 12);
    const int32_t th_value = th;
    const double sw_value = ratio;
    if (!out.write("bb", bounds, sizeof(bounds)) || !out.write("th", &th_value, 4) ||
        !out.write("sw", &sw_value, 8) || !out.write("vc", vc, sizeof(vc)) ||
        !out.write("tc", tc, sizeof(tc)))
        return 0;

    std::vector<double> coords;
    for (int level = 0; level <= th; level++) {
        if (!vc[level]) continue;
        coords.resize(3 * vc[level]);
        double *dst = coords.data();
        for (size_t i = level_start[level]; i < level_start[level] + vc[level]; i++, dst += 3)
            memcpy(dst, points[order[i]], sizeof(point_t));
        if (!out.write("v" + std::to_string(level), coords.data(), coords.size() * sizeof(double)))
            return 0;
    }

    // Triangles of each level in increasing triangle order, as new vertex indices
    std::vector<size_t> tri_start(kLevelSlots, 0);
    for (int level = 1; level < kLevelSlots; level++)
        tri_start[level] = tri_start[level - 1] + tri_counts[level - 1];
    std::vector<size_t> tri_order(tri_start[kLevelSlots - 1]);
    {
        std::vector<size_t> next = tri_start;
        for (size_t t = 0; t < face_count; t++) {
            if (tri_level[t] != kBadFace) tri_order[next[tri_level[t]]++] = t;
        }
    }
    std::vector<int32_t> indices;
    for (int level = 0; level <= th; level++) {
        if (!tc[level]) continue;
        indices.resize(3 * tc[level]);
        int32_t *dst = indices.data();
        for (size_t i = tri_start[level]; i < tri_start[level] + tc[level]; i++) {
            const int *f = faces + 3 * tri_order[i];
            *dst++ = new_index[f[0]];
            *dst++ = new_index[f[1]];
            *dst++ = new_index[f[2]];
        }
        if (!out.write("t" + std::to_string(level), indices.data(),
                       indices.size() * sizeof(int32_t)))
            return 0;
    }
    if (normals) {
        for (int level = 0; level <= th; level++) {
            if (!tc[level]) continue;
            coords.resize(9 * tc[level]);
            double *dst = coords.data();
            for (size_t i = tri_start[level]; i < tri_start[level] + tc[level]; i++, dst += 9)
                memcpy(dst, normals[3 * tri_order[i]], 3 * sizeof(vect_t));
            if (!out.write("vn" + std::to_string(level), coords.data(),
                           coords.size() * sizeof(double)))
                return 0;
        }
    }
    return mesh_key;
}

}  // namespace

uint64_t zv_mesh_lod_cache(zv_mesh_lod_context *ctx, const point_t *points, size_t point_count,
                           const vect_t *normals, const int *faces, size_t face_count, uint64_t key,
                           fastf_t ratio) {
    if (!ctx || !points || !faces || !point_count || !face_count) return 0;
    try {
        const uint64_t mesh_key = key ? key : mesh_hash(points, point_count, faces, face_count);
        return build_levels(ctx, points, point_count, normals, faces, face_count, mesh_key, ratio);
    } catch (const std::exception &) {
        zu_log("zv_mesh_lod_cache: out of memory\n");
        return 0;
    }
}
