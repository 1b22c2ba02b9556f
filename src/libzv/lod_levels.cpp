// Progressive levels of a triangle mesh: triangles are sorted into sixteen levels by the first
// grid resolution at which their corners fall into three different cells, vertices are
// renumbered level by level, and every level is stored in the database's level-of-detail cache.
//
// A build runs as a chain of stages over flat arrays. Each stage works on pieces of a fixed
// number of vertices or triangles; what a piece produces depends only on the piece, and pieces
// are joined in order, so the stored bytes are the same whatever number of CPUs shares the work.

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/parallel.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "lod_private.h"

namespace {

using zv_lod::kLevelSlots;
using zv_lod::kMaxLevel;

// Triangle level of a face with an index out of range, and vertex level of a vertex that no
// valid face uses (until the vertices are grouped).
constexpr uint8_t kBadFace = 0xff;
constexpr uint8_t kUnused = kMaxLevel + 1;

// Vertices or triangles per piece of work.
constexpr size_t kPiece = 16384;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Widens a float32 box side outward by 1.01 times its own magnitude.
float widen_min(float m) {
    return (float)((double)m - fabs(1.01 * (double)m));
}
float widen_max(float m) {
    return (float)((double)m + fabs(1.01 * (double)m));
}

// Grid coordinate (0 to 65535) of a value on one axis of the quantisation box: the floor of the
// scaled value, clamped to the grid. A scaled value below 1 (or NaN) floors to 0 or less; one of
// 65536 or more floors past the last cell; in between truncation is the floor.
inline uint64_t grid_coord(double c, double qmin, double extent) {
    const double t = (c - qmin) / extent * zv_lod::kGridMax;
    if (!(t >= 1.0)) return 0;
    if (t >= zv_lod::kGridMax + 1.0) return (uint64_t)zv_lod::kGridMax;
    return (uint64_t)t;
}

// A grid point packed as x, y and z in bits 0-15, 16-31 and 32-47.
using GridPoint = uint64_t;

// The bits in which two grid points differ on any axis.
inline uint32_t grid_differ(GridPoint p, GridPoint q) {
    const uint64_t d = p ^ q;
    return (uint32_t)((d | (d >> 16) | (d >> 32)) & 0xffff);
}

// First level at which the three grid points lie in pairwise different cells; the last level
// when they never do. Cells of level L are the grid coordinates shifted right by 15 - L, so two
// points part at the level that first keeps the highest bit in which they differ, and the three
// are apart once the closest pair is, the pair whose highest differing bit is lowest.
inline uint8_t triangle_level(GridPoint a, GridPoint b, GridPoint c) {
    const uint32_t closest =
        std::min(grid_differ(a, b), std::min(grid_differ(b, c), grid_differ(a, c)));
    // Points that never part (no differing bit) count as parting at the last level
    return (uint8_t)(__builtin_clz(closest | 1u) - 16);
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

size_t whole_pages(size_t bytes) {
    return (bytes + ZU_HUGE_PAGE - 1) & ~(ZU_HUGE_PAGE - 1);
}

// An uninitialised flat array of plain values for the working data of one build; large arrays
// live in whole huge pages.
template <typename T>
class FlatArray {
  public:
    explicit FlatArray(size_t count) {
        const size_t bytes = count * sizeof(T);
        if (bytes < zv_lod::kPagedBytes) {
            data_ = static_cast<T *>(malloc(bytes ? bytes : 1));
        } else {
            paged_bytes_ = bytes;
            data_ = static_cast<T *>(zv_lod::take_pages(bytes));
        }
        if (!data_) throw std::bad_alloc();
    }
    ~FlatArray() {
        if (paged_bytes_)
            zv_lod::give_pages(data_, paged_bytes_);
        else
            free(data_);
    }
    FlatArray(const FlatArray &) = delete;
    FlatArray &operator=(const FlatArray &) = delete;

    T &operator[](size_t i) { return data_[i]; }
    T *get() { return data_; }

  private:
    T *data_ = nullptr;
    size_t paged_bytes_ = 0;
};

// One stage of a build: `work` runs once for each of `pieces` pieces (at least one), in any
// order and on any worker; `join`, when set, runs once after the last piece is done and before
// any piece of the next stage starts.
struct Stage {
    size_t pieces;
    std::function<void(size_t piece)> work;
    std::function<void()> join;
};

// Progress of a chain of stages shared by its workers.
struct StageChain {
    const std::vector<Stage> *stages;
    std::unique_ptr<std::atomic<size_t>[]> taken;  // per stage: pieces handed out
    std::unique_ptr<std::atomic<size_t>[]> done;   // per stage: pieces finished
    std::atomic<int> open{0};                      // stages before this one are joined

    explicit StageChain(const std::vector<Stage> &s)
        : stages(&s),
          taken(new std::atomic<size_t>[s.size()]()),
          done(new std::atomic<size_t>[s.size()]()) {}
};

// A worker of a chain: takes the pieces of the open stage until none are left, then waits for
// the next stage to open. The worker that finishes a stage's last piece joins the stage and
// opens the next, so the chain ends with however many workers get going.
void chain_worker(int, void *arg) {
    StageChain &chain = *static_cast<StageChain *>(arg);
    const std::vector<Stage> &stages = *chain.stages;
    for (size_t s = 0; s < stages.size(); s++) {
        for (int open = chain.open.load(std::memory_order_acquire); (size_t)open < s;
             open = chain.open.load(std::memory_order_acquire))
            chain.open.wait(open, std::memory_order_acquire);
        const Stage &stage = stages[s];
        for (size_t piece;
             (piece = chain.taken[s].fetch_add(1, std::memory_order_relaxed)) < stage.pieces;) {
            stage.work(piece);
            if (chain.done[s].fetch_add(1, std::memory_order_acq_rel) + 1 == stage.pieces) {
                if (stage.join) stage.join();
                chain.open.store((int)s + 1, std::memory_order_release);
                chain.open.notify_all();
            }
        }
    }
}

// Runs the stages in order over up to `cpus` workers; inline with one CPU.
void run_stages(const std::vector<Stage> &stages, int cpus) {
    StageChain chain(stages);
    size_t most_pieces = 0;
    for (const Stage &s : stages) most_pieces = std::max(most_pieces, s.pieces);
    const size_t workers = std::min((size_t)std::max(cpus, 1), most_pieces);
    if (workers <= 1)
        chain_worker(0, &chain);
    else
        zu_parallel(chain_worker, workers, &chain);
}

// Range of items of a piece.
struct PieceRange {
    size_t begin, end;
};
inline PieceRange piece_range(size_t piece, size_t count) {
    return {piece * kPiece, std::min(count, (piece + 1) * kPiece)};
}

// What one piece of the vertices yields: the box of all its points, the box of those that
// faces use, and its number of vertices per level (then its first slot per level).
struct VertexPiece {
    double lo[3], hi[3];
    double used_lo[3], used_hi[3];
    uint64_t per_level[kLevelSlots];
};

// What one piece of the triangles yields: its number of bad faces and of triangles per level
// (then its first slot per level).
struct TrianglePiece {
    size_t bad;
    uint64_t per_level[kLevelSlots];
};

// Turns per-piece counts of each level into each piece's first slot: the slots of a level
// follow one another piece by piece from the level's start.
template <typename Piece>
void counts_to_slots(std::vector<Piece> &pieces, const uint64_t *level_start) {
    for (int level = 0; level < kLevelSlots; level++) {
        uint64_t slot = level_start[level];
        for (Piece &p : pieces) {
            const uint64_t count = p.per_level[level];
            p.per_level[level] = slot;
            slot += count;
        }
    }
}

// Lowers a vertex level to `level` where it is higher; with `shared`, other workers may lower
// the same vertex at the same time.
template <bool shared>
inline void lower_level(uint8_t &vertex_level, uint8_t level) {
    if constexpr (shared) {
        std::atomic_ref<uint8_t> ref(vertex_level);
        uint8_t now = ref.load(std::memory_order_relaxed);
        while (now > level && !ref.compare_exchange_weak(now, level, std::memory_order_relaxed)) {
        }
    } else {
        if (vertex_level > level) vertex_level = level;
    }
}

// Puts the triangles of one piece into levels, counts them, marks bad faces and lowers the
// vertex levels of their corners.
template <bool shared>
void level_triangles(PieceRange range, const int *faces, size_t point_count, const GridPoint *grid,
                     uint8_t *tri_level, uint8_t *vert_level, TrianglePiece &out) {
    // An index is valid when below the point count as an unsigned number: negative indices
    // turn into numbers past every valid one
    const uint32_t limit = (uint32_t)std::min<size_t>(point_count, (size_t)1 << 31);
    size_t bad = 0;
    uint64_t per_level[kLevelSlots] = {0};
    for (size_t t = range.begin; t < range.end; t++) {
        const int *f = faces + 3 * t;
        const uint32_t a = (uint32_t)f[0], b = (uint32_t)f[1], c = (uint32_t)f[2];
        if (a >= limit || b >= limit || c >= limit) {
            tri_level[t] = kBadFace;
            bad++;
            continue;
        }
        const uint8_t level = triangle_level(grid[a], grid[b], grid[c]);
        tri_level[t] = level;
        per_level[level]++;
        lower_level<shared>(vert_level[a], level);
        lower_level<shared>(vert_level[b], level);
        lower_level<shared>(vert_level[c], level);
    }
    out.bad = bad;
    memcpy(out.per_level, per_level, sizeof(per_level));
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

    // A caller that already spreads its work over the CPUs gets this build done inline
    const int cpus = zu_parallel_id() ? 1 : zu_avail_cpus();
    const size_t vertex_pieces = (point_count + kPiece - 1) / kPiece;
    const size_t triangle_pieces = (face_count + kPiece - 1) / kPiece;
    const bool shared = cpus > 1 && std::max(vertex_pieces, triangle_pieces) > 1;

    // Working arrays; the grid array takes each cached vertex's new index once the triangles
    // have their levels. The stored vertices, triangles and corner normals are laid out in the
    // stored order, every level's value one run of its array.
    std::vector<VertexPiece> vp(vertex_pieces);
    std::vector<TrianglePiece> tp(triangle_pieces);
    FlatArray<GridPoint> grid(point_count);
    FlatArray<uint8_t> vert_level(point_count);
    FlatArray<uint8_t> tri_level(face_count);
    FlatArray<double> coords(3 * point_count);
    FlatArray<int32_t> indices(3 * face_count);
    FlatArray<double> corner_normals(normals ? 9 * face_count : 0);
    uint64_t *const new_index = grid.get();

    // Results of the joins
    double qmin[3], qextent[3];
    float qbox[6];
    point_t bmin, bmax;
    uint64_t tri_counts[kLevelSlots] = {0}, vert_counts[kLevelSlots] = {0};
    uint64_t level_start[kLevelSlots] = {0}, tri_start[kLevelSlots] = {0};
    size_t bad_faces = 0;
    int th = 0;

    // Quantisation box: every point, in float32, each side pushed outward. The first piece
    // starts from the first point and the others from nothing, with the comparisons of a single
    // scan over all points, so that joining the pieces in order keeps the value that scan would
    // (the first of equal values such as 0 and -0; a NaN only as the first point).
    auto box_piece = [&](size_t piece) {
        VertexPiece &out = vp[piece];
        PieceRange r = piece_range(piece, point_count);
        for (int k = 0; k < 3; k++) {
            out.lo[k] = piece ? kInf : points[0][k];
            out.hi[k] = piece ? -kInf : points[0][k];
        }
        if (!piece) r.begin = 1;
        for (size_t v = r.begin; v < r.end; v++) {
            for (int k = 0; k < 3; k++) {
                if (points[v][k] < out.lo[k]) out.lo[k] = points[v][k];
                if (points[v][k] > out.hi[k]) out.hi[k] = points[v][k];
            }
        }
    };
    auto box_join = [&] {
        for (int k = 0; k < 3; k++) {
            double lo = vp[0].lo[k], hi = vp[0].hi[k];
            for (size_t piece = 1; piece < vertex_pieces; piece++) {
                if (vp[piece].lo[k] < lo) lo = vp[piece].lo[k];
                if (vp[piece].hi[k] > hi) hi = vp[piece].hi[k];
            }
            qbox[k] = widen_min((float)lo);
            qbox[3 + k] = widen_max((float)hi);
            qmin[k] = qbox[k];
            qextent[k] = qbox[3 + k] - qbox[k];  // in float32
        }
    };

    // Grid points; no vertex is used yet. A box of no extent on an axis (every value 0 there)
    // has only cell 0.
    auto grid_piece = [&](size_t piece) {
        const PieceRange r = piece_range(piece, point_count);
        for (size_t v = r.begin; v < r.end; v++) {
            GridPoint g = 0;
            for (int k = 0; k < 3; k++) {
                if (qextent[k] != 0.0) g |= grid_coord(points[v][k], qmin[k], qextent[k]) << 16 * k;
            }
            grid[v] = g;
        }
        memset(&vert_level[r.begin], kUnused, r.end - r.begin);
    };

    // Triangles into levels, each vertex to the lowest level of its triangles; then the highest
    // cached level and the first slot of each piece's triangles of each level
    auto level_piece = [&](size_t piece) {
        const PieceRange r = piece_range(piece, face_count);
        if (shared)
            level_triangles<true>(r, faces, point_count, grid.get(), tri_level.get(),
                                  vert_level.get(), tp[piece]);
        else
            level_triangles<false>(r, faces, point_count, grid.get(), tri_level.get(),
                                   vert_level.get(), tp[piece]);
    };
    auto level_join = [&] {
        for (const TrianglePiece &p : tp) {
            bad_faces += p.bad;
            for (int level = 0; level < kLevelSlots; level++)
                tri_counts[level] += p.per_level[level];
        }
        th = highest_cached_level(tri_counts, face_count, ratio);
        for (int level = 1; level < kLevelSlots; level++)
            tri_start[level] = tri_start[level - 1] + tri_counts[level - 1];
        counts_to_slots(tp, tri_start);
    };

    // Unused vertices go to the last level, and the vertices are counted by level; the bounding
    // box of the used points, with the comparisons of zg_trimesh_aabb and its widening of a flat
    // axis; then the first slot of each piece's vertices of each level
    auto group_piece = [&](size_t piece) {
        VertexPiece &out = vp[piece];
        memset(out.per_level, 0, sizeof(out.per_level));
        for (int k = 0; k < 3; k++) {
            out.used_lo[k] = kInf;
            out.used_hi[k] = -kInf;
        }
        const PieceRange r = piece_range(piece, point_count);
        for (size_t v = r.begin; v < r.end; v++) {
            uint8_t level = vert_level[v];
            if (level == kUnused) {
                level = kMaxLevel;
                vert_level[v] = level;
            } else {
                for (int k = 0; k < 3; k++) {
                    if (out.used_lo[k] > points[v][k]) out.used_lo[k] = points[v][k];
                    if (out.used_hi[k] < points[v][k]) out.used_hi[k] = points[v][k];
                }
            }
            out.per_level[level]++;
        }
    };
    auto group_join = [&] {
        for (int k = 0; k < 3; k++) {
            bmin[k] = kInf;
            bmax[k] = -kInf;
        }
        for (const VertexPiece &p : vp) {
            for (int k = 0; k < 3; k++) {
                if (bmin[k] > p.used_lo[k]) bmin[k] = p.used_lo[k];
                if (bmax[k] < p.used_hi[k]) bmax[k] = p.used_hi[k];
            }
            for (int level = 0; level < kLevelSlots; level++)
                vert_counts[level] += p.per_level[level];
        }
        for (int k = 0; k < 3; k++) {
            if (fabs(bmin[k] - bmax[k]) < SMALL_FASTF) {
                bmin[k] -= SMALL_FASTF;
                bmax[k] += SMALL_FASTF;
            }
        }
        for (int level = 1; level < kLevelSlots; level++)
            level_start[level] = level_start[level - 1] + vert_counts[level - 1];
        counts_to_slots(vp, level_start);
    };

    // Renumber level by level, ascending vertex index within a level
    auto renumber_piece = [&](size_t piece) {
        uint64_t *next = vp[piece].per_level;
        const PieceRange r = piece_range(piece, point_count);
        for (size_t v = r.begin; v < r.end; v++) {
            const uint8_t level = vert_level[v];
            if (level > th) continue;
            const uint64_t slot = next[level]++;
            new_index[v] = slot;
            memcpy(&coords[3 * slot], points[v], sizeof(point_t));
        }
    };

    // Triangles of each level in increasing triangle order, as new vertex indices, with their
    // corner normals
    auto triangle_piece = [&](size_t piece) {
        uint64_t *next = tp[piece].per_level;
        const PieceRange r = piece_range(piece, face_count);
        for (size_t t = r.begin; t < r.end; t++) {
            const uint8_t level = tri_level[t];
            if (level > th) continue;  // also bad faces
            const uint64_t slot = next[level]++;
            const int *f = faces + 3 * t;
            int32_t *dst = &indices[3 * slot];
            dst[0] = (int32_t)new_index[f[0]];
            dst[1] = (int32_t)new_index[f[1]];
            dst[2] = (int32_t)new_index[f[2]];
            if (normals) memcpy(&corner_normals[9 * slot], normals[3 * t], 3 * sizeof(vect_t));
        }
    };

    const std::vector<Stage> stages = {
        {vertex_pieces, box_piece, box_join},       {vertex_pieces, grid_piece, nullptr},
        {triangle_pieces, level_piece, level_join}, {vertex_pieces, group_piece, group_join},
        {vertex_pieces, renumber_piece, nullptr},   {triangle_pieces, triangle_piece, nullptr},
    };
    run_stages(stages, shared ? cpus : 1);

    // Faces with an index out of range belong to no level
    if (bad_faces) {
        for (size_t t = 0; t < face_count; t++)
            if (tri_level[t] == kBadFace) zu_log("bad face %zd - skipping\n", (ssize_t)t);
    }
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
    memcpy(bounds + 48, qbox, 24);
    const int32_t th_value = th;
    const double sw_value = ratio;
    if (!out.write("bb", bounds, sizeof(bounds)) || !out.write("th", &th_value, 4) ||
        !out.write("sw", &sw_value, 8) || !out.write("vc", vc, sizeof(vc)) ||
        !out.write("tc", tc, sizeof(tc)))
        return 0;
    for (int level = 0; level <= th; level++) {
        if (vc[level] && !out.write("v" + std::to_string(level), &coords[3 * level_start[level]],
                                    vc[level] * zv_lod::kPointBytes))
            return 0;
    }
    for (int level = 0; level <= th; level++) {
        if (tc[level] && !out.write("t" + std::to_string(level), &indices[3 * tri_start[level]],
                                    tc[level] * zv_lod::kTriBytes))
            return 0;
    }
    if (normals) {
        for (int level = 0; level <= th; level++) {
            if (tc[level] &&
                !out.write("vn" + std::to_string(level), &corner_normals[9 * tri_start[level]],
                           tc[level] * zv_lod::kTriNormalBytes))
                return 0;
        }
    }
    return mesh_key;
}

}  // namespace

namespace zv_lod {

void *take_pages(size_t bytes) {
    return zu_huge_map(whole_pages(bytes));
}

void give_pages(void *start, size_t bytes) {
    zu_huge_unmap(start, whole_pages(bytes));
}

}  // namespace zv_lod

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
