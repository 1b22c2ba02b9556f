// Mesh level-of-detail records: cached levels are appended as the view comes closer, cut back as
// it moves away, and above the highest cached level the caller's full mesh takes over.

#include <limits.h>
#include <math.h>
#include <string.h>
#include <zg/box.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "lod_private.h"

namespace {
class MeshPopLevels;
}  // namespace

struct zv_mesh_lod_internal {
    MeshPopLevels *levels;  // level state of the record
};

namespace {

using zv_lod::kLevelSlots;
using zv_lod::kMaxLevel;

constexpr double kSmall = 1.0e-77;

// Most points or triangles that 32-bit triangle indices can address.
constexpr uint64_t kMaxIndexed = (uint64_t)1 << 31;

// Allocator of the loaded arrays: growing an array leaves the new plain values unset, because
// every array is filled right after it grows, and clearing first would write it twice; large
// arrays live in whole huge pages.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U> &) noexcept {}

    // Large arrays in whole huge pages
    T *allocate(size_t n) {
        if (n * sizeof(T) < zv_lod::kPagedBytes) return std::allocator<T>::allocate(n);
        void *start = zv_lod::take_pages(n * sizeof(T));
        if (!start) throw std::bad_alloc();
        return static_cast<T *>(start);
    }
    void deallocate(T *p, size_t n) {
        if (n * sizeof(T) < zv_lod::kPagedBytes)
            std::allocator<T>::deallocate(p, n);
        else
            zv_lod::give_pages(p, n * sizeof(T));
    }

    template <typename U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new ((void *)p) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args) {
        ::new ((void *)p) U(std::forward<Args>(args)...);
    }
};

template <typename T>
using LoadedArray = std::vector<T, UnsetAllocator<T>>;

// Level state of one record.
class MeshPopLevels {
  public:
    MeshPopLevels(zv_mesh_lod_context *ctx, uint64_t key) : key_(key), context_(ctx) {
        for (int level = 0; level <= kMaxLevel; level++)
            divisors_[level] = (uint16_t)(1u << (kMaxLevel - level));
    }
    ~MeshPopLevels() {
        if (free_clbk_) free_clbk_(record_, clbk_data_);
        clbk_data_ = nullptr;
    }
    MeshPopLevels(const MeshPopLevels &) = delete;
    MeshPopLevels &operator=(const MeshPopLevels &) = delete;

    bool load_header();
    void set_level(int level);
    void release_arrays();
    void fill_record();
    void clear_record();

    // Loaded data of levels 0 to the current level
    LoadedArray<int> tri_indices_;
    LoadedArray<fastf_t> points_;
    LoadedArray<fastf_t> snapped_;
    LoadedArray<fastf_t> normals_;
    LoadedArray<double> grid_pos_;  // grid position (0 to 65535) of each loaded coordinate
    // End (in ints) and highest point index of each loaded piece of tri_indices_
    std::vector<std::pair<size_t, int>> tri_chunks_;
    LoadedArray<double> snap_table_;  // snapped coordinate by axis and lo + hi

    int curr_level_ = -1;
    bool reset_ = false;
    int max_level_ = 0;  // highest cached level
    bool valid_ = false;
    uint64_t key_;

    zv_mesh_lod_clbk setup_clbk_ = nullptr;
    zv_mesh_lod_clbk clear_clbk_ = nullptr;
    zv_mesh_lod_clbk free_clbk_ = nullptr;
    void *clbk_data_ = nullptr;

    point_t bmin_ = {0, 0, 0};
    point_t bmax_ = {0, 0, 0};
    float qmin_[3] = {0, 0, 0};
    float qmax_[3] = {0, 0, 0};
    double ratio_ = 0.66;
    uint16_t divisors_[kMaxLevel + 1];
    uint64_t vert_counts_[kLevelSlots] = {0};
    uint64_t tri_counts_[kLevelSlots] = {0};

    zv_mesh_lod *record_ = nullptr;
    zv_mesh_lod_context *context_;

  private:
    void change_level(int level, bool reloading);
    void load_levels(int from, int to);
    bool load_level_points(int level);
    bool load_level_tris(int level);
    bool load_level_normals(int level);
    void cut_back(int level);
    void snap_points(int level);
    void clear_arrays();
};

// Reads a header value of exactly `size` bytes into out: 1 read, 0 absent, -1 wrong size.
// Stored values are copied out byte for byte; the store keeps no alignment for them.
int read_exact(zv_mesh_lod_context *ctx, uint64_t key, const char *suffix, void *out, size_t size) {
    const void *data = nullptr;
    const size_t got = zv_lod::read_value(ctx, key, suffix, &data);
    int result = 0;
    if (got == size) {
        memcpy(out, data, size);
        result = 1;
    } else if (got) {
        result = -1;
    }
    zv_lod::read_done(ctx);
    return result;
}

// True when the counts of all levels add up to totals the record's int counts can hold.
bool counts_fit(const uint64_t *counts) {
    uint64_t total = 0;
    for (int level = 0; level < kLevelSlots; level++) {
        if (counts[level] > (uint64_t)INT_MAX - total) return false;
        total += counts[level];
    }
    return true;
}

bool MeshPopLevels::load_header() {
    int32_t th = 0;
    const int th_read = read_exact(context_, key_, "th", &th, zv_lod::kThSize);
    if (th_read == 0) return false;
    // A level outside the cached range is as unusable as a value of the wrong size
    if (th_read < 0 || th < 0 || th > kMaxLevel) {
        zu_log("Incorrect data size found loading max LoD POP threshold\n");
        return false;
    }
    max_level_ = th;

    double ratio = 0;
    const int sw_read = read_exact(context_, key_, "sw", &ratio, zv_lod::kSwSize);
    if (sw_read < 0) {
        zu_log("Incorrect data size found loading LoD POP switch threshold\n");
        return false;
    }
    if (sw_read > 0) ratio_ = ratio;

    // Counts whose totals overflow are refused like a value of the wrong size
    if (read_exact(context_, key_, "vc", vert_counts_, zv_lod::kCountsSize) <= 0 ||
        !counts_fit(vert_counts_)) {
        zu_log("Incorrect data size found loading level vertex counts\n");
        return false;
    }
    if (read_exact(context_, key_, "tc", tri_counts_, zv_lod::kCountsSize) <= 0 ||
        !counts_fit(tri_counts_)) {
        zu_log("Incorrect data size found loading level triangle counts\n");
        return false;
    }

    unsigned char bounds[zv_lod::kBoundsSize];
    if (read_exact(context_, key_, "bb", bounds, sizeof(bounds)) <= 0) {
        zu_log("Incorrect data size found loading cached bounds data\n");
        return false;
    }
    memcpy(bmin_, bounds, 24);
    memcpy(bmax_, bounds + 24, 24);
    memcpy(qmin_, bounds + 48, 12);
    memcpy(qmax_, bounds + 60, 12);
    return true;
}

bool MeshPopLevels::load_level_points(int level) {
    const void *data = nullptr;
    const size_t size =
        zv_lod::read_value(context_, key_, ("v" + std::to_string(level)).c_str(), &data);
    const bool ok = size == zv_lod::kPointBytes * vert_counts_[level];
    if (ok) {
        const size_t old = points_.size();
        points_.resize(old + 3 * vert_counts_[level]);
        memcpy(points_.data() + old, data, size);
    }
    zv_lod::read_done(context_);
    if (!ok) zu_log("Incorrect data size found loading level %d point data\n", level);
    return ok;
}

bool MeshPopLevels::load_level_tris(int level) {
    const void *data = nullptr;
    const size_t size =
        zv_lod::read_value(context_, key_, ("t" + std::to_string(level)).c_str(), &data);
    bool ok = size == zv_lod::kTriBytes * tri_counts_[level];
    if (ok) {
        const size_t old = tri_indices_.size();
        tri_indices_.resize(old + 3 * tri_counts_[level]);
        memcpy(tri_indices_.data() + old, data, size);
        // Triangles may only use the points loaded so far
        const int64_t loaded = (int64_t)(points_.size() / 3);
        int highest = -1;
        for (size_t i = old; i < tri_indices_.size(); i++) {
            if (tri_indices_[i] < 0 || tri_indices_[i] >= loaded) {
                ok = false;
                break;
            }
            highest = std::max(highest, tri_indices_[i]);
        }
        if (ok)
            tri_chunks_.push_back({tri_indices_.size(), highest});
        else
            tri_indices_.resize(old);
    }
    zv_lod::read_done(context_);
    if (!ok) zu_log("Incorrect data size found loading level %d tri data\n", level);
    return ok;
}

bool MeshPopLevels::load_level_normals(int level) {
    const void *data = nullptr;
    const size_t size =
        zv_lod::read_value(context_, key_, ("vn" + std::to_string(level)).c_str(), &data);
    if (!size) return true;  // meshes cached without normals
    const bool ok = size == zv_lod::kTriNormalBytes * tri_counts_[level];
    if (ok) {
        const size_t old = normals_.size();
        normals_.resize(old + 9 * tri_counts_[level]);
        memcpy(normals_.data() + old, data, size);
    }
    zv_lod::read_done(context_);
    if (!ok) zu_log("Incorrect data size found loading level %d normal data\n", level);
    return ok;
}

// Appends the data of levels from + 1 to `to`; from -1 starts on empty arrays. A missing or
// damaged value ends the load with what was read until then.
void MeshPopLevels::load_levels(int from, int to) {
    if (from < 0) clear_arrays();
    // Room for every cached level at once, so that loading finer levels one by one appends
    // without moving what is loaded; pages are only touched as data arrives. Counts that no
    // 32-bit index could address come from a damaged header and get no room ahead.
    if (to > from) {
        uint64_t verts = 0, tris = 0;
        for (int level = 0; level <= max_level_; level++) {
            verts += std::min<uint64_t>(vert_counts_[level], kMaxIndexed);
            tris += std::min<uint64_t>(tri_counts_[level], kMaxIndexed);
        }
        if (verts <= kMaxIndexed && tris <= kMaxIndexed) {
            try {
                points_.reserve(3 * verts);
                grid_pos_.reserve(3 * verts);
                snapped_.reserve(3 * verts);
                tri_indices_.reserve(3 * tris);
            } catch (const std::exception &) {
                // Only a head start: the levels still load as they come
            }
        }
    }
    bool ok = true;
    for (int level = from + 1; ok && level <= to; level++) {
        if (vert_counts_[level]) ok = load_level_points(level);
    }
    snap_points(to);
    for (int level = from + 1; ok && level <= to; level++) {
        if (tri_counts_[level]) ok = load_level_tris(level);
    }
    for (int level = from + 1; ok && level <= to; level++) {
        if (tri_counts_[level]) ok = load_level_normals(level);
    }
}

// Each coordinate goes to the centre of its grid cell at the level; one on a cell boundary stays.
void MeshPopLevels::snap_points(int level) {
    // Grid positions depend on the point only: those of points already seen are kept, so a
    // level change costs one cheap pass over the points
    const size_t seen = grid_pos_.size();
    grid_pos_.resize(points_.size());
    for (size_t i = seen; i < points_.size(); i++) {
        const int k = (int)(i % 3);
        const double m = qmin_[k];
        const double extent = (double)qmax_[k] - m;
        grid_pos_[i] = extent == 0.0 ? 0.0 : (points_[i] - m) / extent * zv_lod::kGridMax;
    }

    snapped_.resize(points_.size());
    const int shift = kMaxLevel - level;
    const double divisor = divisors_[level];
    const double inv_divisor = 1.0 / divisor;  // exact: the divisors are powers of two
    const int64_t grid_max = (int64_t)zv_lod::kGridMax;
    const int64_t max_sum = (grid_max >> shift) + ((grid_max + (int64_t)divisor - 1) >> shift);
    const int64_t round_up = (int64_t)divisor - 1;

    // Inside the grid the result depends on lo + hi alone: one value per cell edge or centre
    // and axis. An axis of no extent has a single cell and nothing to snap to.
    double m[3], extent[3];
    snap_table_.resize(3 * (max_sum + 1));
    const double *table[3];
    for (int k = 0; k < 3; k++) {
        m[k] = qmin_[k];
        extent[k] = (double)qmax_[k] - m[k];
        double *row = snap_table_.data() + k * (max_sum + 1);
        for (int64_t j = 0; j <= max_sum; j++)
            row[j] = m[k] + (double)j / 2.0 * divisor / zv_lod::kGridMax * extent[k];
        table[k] = row;
    }
    const size_t n = points_.size();
    for (size_t i = 0; i < n; i += 3) {
        for (int k = 0; k < 3; k++) {
            const double t = grid_pos_[i + k];
            double snapped;
            if (extent[k] == 0.0) {
                snapped = points_[i + k];
            } else if (t >= 0.0 && t <= zv_lod::kGridMax) {
                const int64_t below = (int64_t)t;
                const int64_t above = below + ((double)below < t ? 1 : 0);
                snapped = table[k][(below >> shift) + ((above + round_up) >> shift)];
            } else {
                const double lo = floor(floor(t) * inv_divisor);
                const double hi = ceil(ceil(t) * inv_divisor);
                snapped = m[k] + (lo + hi) / 2.0 * divisor / zv_lod::kGridMax * extent[k];
            }
            snapped_[i + k] = snapped;
        }
    }
}

void MeshPopLevels::cut_back(int level) {
    uint64_t verts = 0, tris = 0;
    for (int l = 0; l <= level; l++) {
        verts += vert_counts_[l];
        tris += tri_counts_[l];
    }
    // Arrays left short by a damaged level are never grown back
    auto shrink = [](auto &array, uint64_t size) {
        if (size < array.size()) array.resize(size);
        array.shrink_to_fit();
    };
    shrink(points_, 3 * verts);
    grid_pos_.resize(std::min(grid_pos_.size(), points_.size()));
    shrink(normals_, 9 * tris);
    shrink(tri_indices_, 3 * tris);
    // Damaged levels can leave kept triangles that reach past the kept points: they go too.
    // The highest index of every loaded piece tells whether any kept triangle needs a look.
    const size_t kept = tri_indices_.size();
    int highest = -1;
    size_t whole = 0;
    while (whole < tri_chunks_.size() && tri_chunks_[whole].first <= kept) {
        highest = std::max(highest, tri_chunks_[whole].second);
        whole++;
    }
    const size_t partial_start = whole ? tri_chunks_[whole - 1].first : 0;
    tri_chunks_.resize(whole);
    if (partial_start < kept) {
        int partial_highest = -1;
        for (size_t i = partial_start; i < kept; i++)
            partial_highest = std::max(partial_highest, tri_indices_[i]);
        tri_chunks_.push_back({kept, partial_highest});
        highest = std::max(highest, partial_highest);
    }
    const int64_t kept_points = (int64_t)(points_.size() / 3);
    if (highest >= kept_points) {
        tri_chunks_.clear();
        int below = -1;
        size_t i = 0;
        for (; i < tri_indices_.size() && tri_indices_[i] < kept_points; i++)
            below = std::max(below, tri_indices_[i]);
        tri_indices_.resize(i - i % 3);
        if (!tri_indices_.empty()) tri_chunks_.push_back({tri_indices_.size(), below});
    }
    snap_points(level);
}

void MeshPopLevels::clear_arrays() {
    grid_pos_.clear();
    tri_chunks_.clear();
    tri_indices_.clear();
    points_.clear();
    snapped_.clear();
    normals_.clear();
}

void MeshPopLevels::release_arrays() {
    std::vector<std::pair<size_t, int>>().swap(tri_chunks_);
    decltype(grid_pos_)().swap(grid_pos_);
    decltype(tri_indices_)().swap(tri_indices_);
    decltype(points_)().swap(points_);
    decltype(snapped_)().swap(snapped_);
    decltype(normals_)().swap(normals_);
}

void MeshPopLevels::change_level(int level, bool reloading) {
    const int curr = curr_level_;
    if (level == curr) {
        // A reload at level 0 after the arrays were released
        if (reloading && curr == 0 && points_.empty()) load_levels(-1, 0);
        return;
    }
    if (level > curr && level <= max_level_) {
        load_levels(points_.empty() ? -1 : curr, level);
    } else if (level < curr && curr <= max_level_) {
        if (points_.empty())
            load_levels(-1, level);
        else
            cut_back(level);
    } else if (level < curr && level <= max_level_) {
        // Leaving full detail
        if (clear_clbk_) clear_clbk_(record_, clbk_data_);
        load_levels(-1, level);
    } else if (level > curr && level > max_level_ && curr <= max_level_) {
        // Entering full detail: the caller's data takes over. The record lets go of the
        // released arrays first, so that nothing the callback leaves unset points into them.
        release_arrays();
        clear_record();
        if (setup_clbk_) setup_clbk_(record_, clbk_data_);
    }
    curr_level_ = level;
}

void MeshPopLevels::set_level(int level) {
    if (reset_) {
        reset_ = false;
        change_level(0, true);
        change_level(level, true);
        return;
    }
    change_level(level, false);
}

void MeshPopLevels::clear_record() {
    zv_mesh_lod *r = record_;
    if (!r) return;
    r->face_count = 0;
    r->point_count = 0;
    r->orig_point_count = 0;
    r->faces = nullptr;
    r->points = nullptr;
    r->orig_points = nullptr;
}

void MeshPopLevels::fill_record() {
    zv_mesh_lod *r = record_;
    r->face_count = (int)(tri_indices_.size() / 3);
    r->faces = tri_indices_.empty() ? nullptr : tri_indices_.data();
    r->point_count = (int)(snapped_.size() / 3);
    r->points = snapped_.empty() ? nullptr : reinterpret_cast<const point_t *>(snapped_.data());
    r->orig_point_count = (int)(points_.size() / 3);
    r->orig_points = points_.empty() ? nullptr : reinterpret_cast<const point_t *>(points_.data());
    r->normals = nullptr;
}

MeshPopLevels *levels_of(zv_mesh_lod *lod) {
    return lod && lod->internal ? lod->internal->levels : nullptr;
}

MeshPopLevels *levels_of(zv_scene_obj *s) {
    return s ? levels_of(static_cast<zv_mesh_lod *>(s->draw_data)) : nullptr;
}

void mark_stale(zv_scene_obj *s) {
    s->stale = 1;
    for (int64_t i = 0; i < s->children.count; i++) {
        auto *child = static_cast<zv_scene_obj *>(ZU_PTBL_GET(&s->children, i));
        if (child) mark_stale(child);
    }
}

// Distance between two box corners once both are seen through a view's perspective matrix.
double perspective_size(const zview *v, const point_t lo, const point_t hi) {
    point_t plo, phi;
    MAT4X3PNT(plo, v->gv_perspective_mat, lo);
    MAT4X3PNT(phi, v->gv_perspective_mat, hi);
    return DIST_PNT_PNT(plo, phi);
}

// Whether a scene object's bounds reach into what view v shows.
bool obj_visible(const zv_scene_obj *s, const zview *v) {
    if (zg_sat_aabb_obb(s->bmin, s->bmax, v->gv_obb_center, v->gv_obb_extent1, v->gv_obb_extent2,
                        v->gv_obb_extent3))
        return true;
    if (!(v->gv_perspective > kSmall)) return false;

    double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
    for (int corner = 0; corner < 8; corner++) {
        const point_t p = {(corner & 1) ? s->bmax[0] : s->bmin[0],
                           (corner & 2) ? s->bmax[1] : s->bmin[1],
                           (corner & 4) ? s->bmax[2] : s->bmin[2]};
        point_t persp, view;
        MAT4X3PNT(persp, v->gv_perspective_mat, p);
        MAT4X3PNT(view, v->gv_model2view, persp);
        xmin = std::min(xmin, view[0]);
        xmax = std::max(xmax, view[0]);
        ymin = std::min(ymin, view[1]);
        ymax = std::max(ymax, view[1]);
    }
    return xmax >= v->gv_wmin[0] && xmin <= v->gv_wmax[0] && ymax >= v->gv_wmin[1] &&
           ymin <= v->gv_wmax[1];
}

void destroy_record(zv_mesh_lod *lod) {
    if (lod->internal) {
        delete lod->internal->levels;
        zu_free(lod->internal, "zv_mesh_lod_internal");
    }
    zu_free(lod, "zv_mesh_lod");
}

}  // namespace

zv_mesh_lod *zv_mesh_lod_create(zv_mesh_lod_context *ctx, uint64_t key) {
    if (!ctx || !key) return nullptr;
    MeshPopLevels *levels = nullptr;
    try {
        levels = new MeshPopLevels(ctx, key);
        if (!levels->load_header()) {
            delete levels;
            return nullptr;
        }
        levels->set_level(0);
        levels->valid_ = true;
    } catch (const std::exception &) {
        zu_log("zv_mesh_lod_create: out of memory\n");
        delete levels;
        return nullptr;
    }

    auto *lod = static_cast<zv_mesh_lod *>(zu_calloc(1, sizeof(zv_mesh_lod), "zv_mesh_lod"));
    auto *internal = static_cast<zv_mesh_lod_internal *>(
        zu_calloc(1, sizeof(zv_mesh_lod_internal), "zv_mesh_lod_internal"));
    internal->levels = levels;
    lod->internal = internal;
    levels->record_ = lod;
    lod->context = ctx;
    VMOVE(lod->bmin, levels->bmin_);
    VMOVE(lod->bmax, levels->bmax_);
    return lod;
}

void zv_mesh_lod_destroy(zv_mesh_lod *lod) {
    if (!lod) return;
    destroy_record(lod);
}

int zv_mesh_lod_level(zv_scene_obj *s, int level, int reset) {
    MeshPopLevels *levels = levels_of(s);
    if (!levels) return -1;
    if (level < 0) return levels->curr_level_;

    const int previous = levels->curr_level_;
    levels->reset_ = reset != 0;
    try {
        levels->set_level(level);
    } catch (const std::exception &) {
        zu_log("zv_mesh_lod_level: out of memory\n");
        levels->release_arrays();
    }
    if (levels->curr_level_ <= levels->max_level_) levels->fill_record();
    if (levels->curr_level_ != previous) mark_stale(s);
    return levels->curr_level_;
}

int zv_mesh_lod_view(zv_scene_obj *s, zview *v, int reset) {
    if (!v) return -1;
    MeshPopLevels *levels = levels_of(s);
    if (!levels) return -1;
    zv_mesh_lod *lod = levels->record_;

    // Size of the mesh: its box diagonal, or larger as seen through a perspective
    point_t qlo, qhi;
    VSET(qlo, levels->qmin_[0], levels->qmin_[1], levels->qmin_[2]);
    VSET(qhi, levels->qmax_[0], levels->qmax_[1], levels->qmax_[2]);
    double size = DIST_PNT_PNT(qlo, qhi);
    zv_scene_obj *owner = lod->scene_obj;
    if (owner && owner->view) {
        zview *own_view = owner->view;
        if (own_view->gv_set && own_view->gv_set->i) {
            zu_ptbl *views = &own_view->gv_set->i->views;
            for (int64_t i = 0; i < views->count; i++) {
                auto *w = static_cast<zview *>(ZU_PTBL_GET(views, i));
                if (!w || !(w->gv_perspective > kSmall) || !obj_visible(owner, w)) continue;
                size = std::max(size, perspective_size(w, qlo, qhi));
            }
        } else if (own_view->gv_perspective > kSmall) {
            size = perspective_size(own_view, qlo, qhi);
        }
    }

    // The first halving of the size that drops below a hundredth of the view size
    const double threshold = 0.01 * v->gv_size;
    int raw_level = kMaxLevel;
    for (int k = 0; k < kMaxLevel; k++) {
        if (size * ldexp(1.0, -k) < threshold) {
            raw_level = k;
            break;
        }
    }

    if (!obj_visible(s, v)) return levels->curr_level_;

    const zv_settings *settings = v->gv_settings ? v->gv_settings : &v->gv_local_settings;
    const double scaled = raw_level * settings->lod_scale;
    int level = 0;
    if (scaled >= kMaxLevel)
        level = kMaxLevel;
    else if (scaled > 0)
        level = (int)scaled;
    return zv_mesh_lod_level(s, level, reset);
}

void zv_mesh_lod_memshrink(zv_scene_obj *s) {
    MeshPopLevels *levels = levels_of(s);
    if (!levels) return;
    levels->release_arrays();
    if (levels->curr_level_ <= levels->max_level_) levels->clear_record();
    zu_log("memshrink\n");
}

void zv_mesh_lod_detail_setup_clbk(zv_mesh_lod *lod, zv_mesh_lod_clbk clbk, void *data) {
    MeshPopLevels *levels = levels_of(lod);
    if (!levels || !clbk) return;
    levels->setup_clbk_ = clbk;
    levels->clbk_data_ = data;
}

void zv_mesh_lod_detail_clear_clbk(zv_mesh_lod *lod, zv_mesh_lod_clbk clbk) {
    MeshPopLevels *levels = levels_of(lod);
    if (!levels || !clbk) return;
    levels->clear_clbk_ = clbk;
}

void zv_mesh_lod_detail_free_clbk(zv_mesh_lod *lod, zv_mesh_lod_clbk clbk) {
    MeshPopLevels *levels = levels_of(lod);
    if (!levels || !clbk) return;
    levels->free_clbk_ = clbk;
}

void zv_mesh_lod_free(zv_scene_obj *s) {
    if (!s || !s->draw_data) return;
    // Nothing uses the record once its object lets it go, so it goes with its level state
    destroy_record(static_cast<zv_mesh_lod *>(s->draw_data));
    s->draw_data = nullptr;
}
