// Vertex and edge fuse: vertices lying within tolerance of each other become one vertex, and
// edges running between the same two vertices become one edge with radial uses.
#include <sys/mman.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_tab.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define NMG_FUSE_AVX2 1
#endif

#include "core/index_marks_private.h"
#include "core/walk_private.h"
#include "fuse/key_sort_private.h"

namespace {

// The C library keeps small freed blocks aside, untouched, until some later request cannot be met
// from the top of its heap; then it sorts every one of them into its free lists, each a cache
// miss by then. The fuses free two records per absorbed vertex and one per joined edge, and the
// edge fuse's new lines soon need the top of the heap: so the freed blocks are sorted in short
// runs while they are still in the cache, by a request too large for the per-thread cache (which
// sorts everything freed so far first). The pointer is volatile so that the pair is kept.
constexpr size_t kDigestEvery = 1024;

void digest_freed() {
    void *volatile p = std::malloc(4096);
    std::free(p);
}

// Vertices closer than this in x sort as equal.
constexpr fastf_t kSortEqual = 1.0e-77;

// The work arrays of this thread that are taken, with the tick each was taken at, so that the
// arrays of fuses cut short by a jump out of NMG code can be handed back.
struct HeldArray {
    uint64_t tick;
    void *p;
    size_t bytes;
    bool mapped;
};
thread_local std::vector<HeldArray> held_arrays;

void hold_array(void *p, size_t bytes, bool mapped) {
    held_arrays.push_back({nmgcore::scratch_tick(), p, bytes, mapped});
}

void give_back_array(void *p) {
    // Arrays go back in the reverse order of their taking, so the entry is found at once.
    for (size_t i = held_arrays.size(); i-- > 0;) {
        if (held_arrays[i].p != p) continue;
        held_arrays.erase(held_arrays.begin() + (std::ptrdiff_t)i);
        return;
    }
}

// A work array of plain records, sized once. All but the smallest are mapped straight from the
// system: the fuses free many small records while they run, and any request of a kilobyte or
// more to the C library after that would make it sweep all of those freed blocks together
// first, at a cost that grows with their number.
template <class T>
class WorkArray {
  public:
    explicit WorkArray(size_t n) : n_(n) {
        bytes_ = (n ? n : 1) * sizeof(T);
        if (bytes_ >= kMapBytes) {
            void *p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) zu_bomb("nmg fuse: cannot map work array\n");
            // Large pages: far fewer faults while the array is first filled.
            if (bytes_ >= kHugeBytes) zu_advise_huge_pages(p, bytes_);
            p_ = static_cast<T *>(p);
            mapped_ = true;
        } else {
            p_ = static_cast<T *>(std::malloc(bytes_));
            if (!p_) zu_bomb("nmg fuse: cannot allocate work array\n");
        }
        hold_array(p_, bytes_, mapped_);
    }
    // Whether an array of n records is mapped from the system rather than taken from the C
    // library.
    static bool maps(size_t n) { return (n ? n : 1) * sizeof(T) >= kMapBytes; }

    // An empty array that takes nothing until it grows.
    struct Empty {};
    explicit WorkArray(Empty) : n_(0), bytes_(0) {}
    ~WorkArray() { release(); }
    WorkArray(const WorkArray &) = delete;
    WorkArray &operator=(const WorkArray &) = delete;

    // Gives the memory back now rather than at the end of the scope.
    void release() {
        if (!p_) return;
        give_back_array(p_);
        if (mapped_)
            munmap(p_, bytes_);
        else
            std::free(p_);
        p_ = nullptr;
    }

    T *data() { return p_; }
    T &operator[](size_t i) { return p_[i]; }
    size_t size() const { return n_; }

    // Makes room for n records, keeping the first `keep`.
    void grow(size_t n, size_t keep) {
        WorkArray bigger(n);
        if (keep) std::memcpy(bigger.p_, p_, keep * sizeof(T));
        std::swap(p_, bigger.p_);
        std::swap(n_, bigger.n_);
        std::swap(bytes_, bigger.bytes_);
        std::swap(mapped_, bigger.mapped_);
    }

  private:
    static constexpr size_t kMapBytes = 1024;
    static constexpr size_t kHugeBytes = size_t(4) << 20;
    T *p_ = nullptr;
    size_t n_;
    size_t bytes_;
    bool mapped_ = false;
};

// One vertex of the vertex fuse's sorted work array, with a copy of its point and its sort key.
struct VKey {
    fastf_t x, y, z;
    struct vertex_g *vg;
    struct vertex *v;
    uint64_t key;
};

// An unsigned key that orders as vkey_less does, for every x except NaN and nonzero values
// closer to zero than kExactKeyMin (there the 1e-77 tolerance can make unequal coordinates
// compare equal): two distinct coordinates not that small differ by far more than 1e-77.
constexpr fastf_t kExactKeyMin = 1.0e-60;

uint64_t x_key(const VKey &k) {
    if (!k.v || !k.vg) return ~uint64_t(0);  // after every point, +inf included
    const double x = k.x + 0.0;              // -0 and +0 compare equal
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return (u >> 63) ? ~u : (u | (uint64_t(1) << 63));
}

// Orders by x; vertices without geometry (and empty slots) go last, as they never fuse.
bool vkey_less(const VKey &a, const VKey &b) {
    const bool ga = a.v && a.vg, gb = b.v && b.vg;
    if (ga != gb) return ga;
    if (!ga) return false;
    const fastf_t diff = a.x - b.x;
    return diff < 0.0 && -diff >= kSortEqual;
}

#ifdef NMG_FUSE_AVX2
// The first k' >= k, below ng - 3, from which the four slots are not all out of reach of the
// point (xj, yj) in y while within reach in x, as the two-at-a-time test below decides each
// slot: the same sums in the same order, four at a time, over the copied x and y columns.
__attribute__((target("avx2"))) size_t pass_far_runs4(const fastf_t *xs, const fastf_t *ys,
                                                        size_t k, size_t ng, fastf_t xj,
                                                        fastf_t yj, fastf_t dist_sq) {
    const __m256d vx = _mm256_set1_pd(xj), vy = _mm256_set1_pd(yj), d2 = _mm256_set1_pd(dist_sq);
    while (k + 3 < ng) {
        const __m256d dx = _mm256_sub_pd(_mm256_loadu_pd(xs + k), vx);
        const __m256d dy = _mm256_sub_pd(_mm256_loadu_pd(ys + k), vy);
        const __m256d dx2 = _mm256_mul_pd(dx, dx);
        const __m256d dxy2 = _mm256_add_pd(dx2, _mm256_mul_pd(dy, dy));
        const __m256d far = _mm256_and_pd(_mm256_cmp_pd(dx2, d2, _CMP_LE_OQ),
                                          _mm256_cmp_pd(dxy2, d2, _CMP_GT_OQ));
        if (_mm256_movemask_pd(far) != 15) break;
        k += 4;
    }
    return k;
}
#endif

// A keeper and the vertex it absorbs.
struct VJoin {
    struct vertex *keeper;
    struct vertex *other;
};

// Fuses the n vertices of verts (null entries allowed) and, when out is given, stores the
// sorted order with absorbed slots emptied there. Returns the number absorbed.
int fuse_vertex_list(struct vertex *const *verts, size_t n, void **out, const struct zn_tol *tol) {
    // Sort on x over a contiguous copy of the coordinates, so neither the sort nor the scan
    // chases vertex pointers; vertices without geometry sort last and never fuse.
    WorkArray<VKey> keys(n);
    size_t ng = 0;  // vertices with points, which sort first
    bool exact_keys = true;
    for (size_t i = 0; i < n; i++) {
        if (i + 16 < n && verts[i + 16]) __builtin_prefetch(verts[i + 16]);
        if (i + 8 < n && verts[i + 8]) __builtin_prefetch(verts[i + 8]->vg_p);
        struct vertex *v = verts[i];
        VKey &k = keys[i];
        k.v = v;
        k.vg = v ? v->vg_p : nullptr;
        if (v) NMG_CK_VERTEX(v);
        if (k.vg) {
            ng++;
            k.x = k.vg->coord[X];
            k.y = k.vg->coord[Y];
            k.z = k.vg->coord[Z];
            if (!(std::fabs(k.x) >= kExactKeyMin) && k.x != 0.0) exact_keys = false;
        } else {
            k.x = k.y = k.z = 0.0;
        }
        k.key = x_key(k);
    }
    // The key sort leaves vertices of equal x in std::sort's order, so the same vertices keep.
    if (exact_keys)
        nmgfuse::key_sort(keys.data(), keys.data() + n, [](const VKey &k) { return k.key; });
    else
        std::sort(keys.data(), keys.data() + n,
                  [](const VKey &a, const VKey &b) { return vkey_less(a, b); });

    // Each keeper absorbs every later vertex within tolerance of itself; absorbed vertices are
    // not followed on, so chains of near neighbours are not fused transitively. The scan reads
    // only the copies, so the pairs are found first and joined afterwards, in the same order.
    WorkArray<VJoin> joins(n);
    size_t nj = 0;
    const fastf_t dist_sq = tol->dist_sq;
#ifdef __SSE2__
    // Most of the vertices in a keeper's x window are out of reach in y; runs of those are
    // passed over two at a time, the same sums giving the same answers. Such a slot is passed
    // over by the full test too (a slot sharing the keeper's point record is at distance zero,
    // and with a negative tolerance no run is taken).
    const bool skip_runs = dist_sq >= 0.0;
    const __m128d d2 = _mm_set1_pd(dist_sq);
#endif
#ifdef NMG_FUSE_AVX2
    // Where the processor has the wider registers, the runs are first passed over four at a
    // time, reading x and y from columns of their own.
    const bool wide = skip_runs && ng >= 8 && __builtin_cpu_supports("avx2");
    WorkArray<fastf_t> xs(wide ? ng : 0), ys(wide ? ng : 0);
    if (wide)
        for (size_t i = 0; i < ng; i++) {
            xs[i] = keys[i].x;
            ys[i] = keys[i].y;
        }
#endif
    for (size_t j = 0; j < n; j++) {
        VKey &kj = keys[j];
        if (!kj.v || !kj.vg) continue;
#ifdef __SSE2__
        const __m128d xj = _mm_set1_pd(kj.x), yj = _mm_set1_pd(kj.y);
#endif
        for (size_t k = j + 1; k < n; k++) {
#ifdef __SSE2__
            if (skip_runs) {
#ifdef NMG_FUSE_AVX2
                if (wide) k = pass_far_runs4(xs.data(), ys.data(), k, ng, kj.x, kj.y, dist_sq);
#endif
                while (k + 1 < ng) {
                    const __m128d dx = _mm_sub_pd(_mm_set_pd(keys[k + 1].x, keys[k].x), xj);
                    const __m128d dy = _mm_sub_pd(_mm_set_pd(keys[k + 1].y, keys[k].y), yj);
                    const __m128d dx2 = _mm_mul_pd(dx, dx);
                    const __m128d dxy2 = _mm_add_pd(dx2, _mm_mul_pd(dy, dy));
                    const __m128d far = _mm_and_pd(_mm_cmple_pd(dx2, d2), _mm_cmpgt_pd(dxy2, d2));
                    if (_mm_movemask_pd(far) != 3) break;
                    k += 2;
                }
                if (k >= n) break;
            }
#endif
            VKey &kk = keys[k];
            if (!kk.v) continue;
            if (!kk.vg) break;  // only vertices without geometry follow
            if (kj.vg != kk.vg) {
                const fastf_t dx = kk.x - kj.x;
                const fastf_t dx2 = dx * dx;
                if (dx2 > dist_sq) break;
                const fastf_t dy = kk.y - kj.y;
                const fastf_t dxy2 = dx2 + dy * dy;
                if (dxy2 > dist_sq) continue;
                const fastf_t dz = kk.z - kj.z;
                if (dxy2 + dz * dz > dist_sq) continue;
            }
            joins[nj++] = {kj.v, kk.v};
            kk.v = nullptr;
        }
    }
    if (out)
        for (size_t i = 0; i < n; i++) out[i] = keys[i].v;
    keys.release();

    // Joined in the order found, so that each keeper takes the uses of the vertices it absorbs
    // in that order. The records of pairs a few places ahead are fetched while the current
    // pair is joined.
    constexpr size_t kAhead = 16, kAhead2 = 8;
    for (size_t i = 0; i < nj; i++) {
        if (i + kAhead < nj) {
            __builtin_prefetch(joins[i + kAhead].other, 1);
            __builtin_prefetch(joins[i + kAhead].keeper, 1);
        }
        if (i + kAhead2 < nj) {
            const struct vertex *o = joins[i + kAhead2].other;
            const struct vertex *kp = joins[i + kAhead2].keeper;
            __builtin_prefetch(o->vu_hd.forw, 1);
            __builtin_prefetch(o->vu_hd.back, 1);
            __builtin_prefetch(o->vg_p, 1);
            __builtin_prefetch(kp->vu_hd.back, 1);
        }
        nmg_jv(joins[i].keeper, joins[i].other);
        if ((i & (kDigestEvery - 1)) == kDigestEvery - 1) digest_freed();
    }
    const int count = (int)nj;
    if (count > 0 && (nmg_debug & NMG_DEBUG_BASIC)) zu_log("nmg_vertex_fuse() %d\n", count);
    return count;
}

// One edgeuse of the edge fuse's work array, under the end vertex of lower address, with its
// other end.
struct EuVert {
    struct vertex *v;
    struct vertex *other;
    struct edgeuse *eu;
};

struct vertex *eu_start(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}
struct vertex *eu_end(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

// A list of records in a work array with room for `room`; it grows should that be too few.
template <class T>
struct WorkList {
    explicit WorkList(size_t room) : a(room ? room : 1) {}
    // No room is taken until the first record.
    WorkList() : a(typename WorkArray<T>::Empty{}) {}
    WorkArray<T> a;
    size_t n = 0;
    void push(T x) {
        if (n == a.size()) a.grow(n ? 4 * n : 16, n);
        a[n++] = x;
    }
};

// A vertexuse that stands alone (a vertex loop's, a shell's) and the number of edgeuses the
// walk had met before it.
struct LoneVu {
    size_t before;
    struct vertexuse *vu;
};

// Lists the edgeuses (when eus is given) and the vertices (when verts is given) beneath
// magic_p, each once, in the order nmg_edgeuse_tabulate and nmg_vertex_tabulate give them.
// False, with nothing listed, for a record kind the walk does not start from.
bool list_uses(const uint32_t *magic_p, WorkList<struct edgeuse *> *eus,
               WorkList<struct vertex *> *verts, WorkList<LoneVu> *lone_out = nullptr,
               nmgcore::OneFaceuseOfEach *gate = nullptr);

// No list can be longer than the model has records; mapped room is paid for only as it is
// used.
template <class T>
void make_room(const struct model *m, WorkList<T> *list) {
    if (list->n == 0 && list->a.size() < (size_t)m->maxindex) list->a.grow(m->maxindex, 0);
}

// Lists each vertex once, in the order its uses are taken.
class VertexLister {
  public:
    // verts must have room for every vertex (see make_room).
    VertexLister(const struct model *m, WorkList<struct vertex *> *verts)
        : marks_(m->maxindex + 1), verts_(verts) {}
    struct vertex *take(const struct vertexuse *vu) {
        NMG_CK_VERTEXUSE(vu);
        struct vertex *v = vu->v_p;
        NMG_CK_VERTEX(v);
        if (!marks_.test_and_set(v->index)) verts_->push(v);
        return v;
    }

  private:
    nmgcore::IndexMarks marks_;
    WorkList<struct vertex *> *verts_;
};

// Takes the vertices of the listed edgeuses e[first, n) in walk order: those of the lone
// vertexuses listed before each edgeuse, then the edgeuse's start, then the lone ones after
// the last.
void take_vertices(VertexLister *lister, struct edgeuse *const *e, size_t first, size_t n,
                   WorkList<LoneVu> &lone) {
    size_t next_lone = 0;
    for (size_t i = first; i < n; i++) {
        while (next_lone < lone.n && lone.a[next_lone].before == i)
            lister->take(lone.a[next_lone++].vu);
        // Three dependent reads per edgeuse: fetched in stages ahead of need.
        if (i + 24 < n) __builtin_prefetch(e[i + 24]);
        if (i + 16 < n) __builtin_prefetch(e[i + 16]->vu_p);
        if (i + 8 < n) __builtin_prefetch(e[i + 8]->vu_p->v_p);
        lister->take(e[i]->vu_p);
    }
    while (next_lone < lone.n) lister->take(lone.a[next_lone++].vu);
}

// Lists the edgeuses (when eus is given) and the vertices (when verts is given) beneath
// magic_p, each once, in the order nmg_edgeuse_tabulate and nmg_vertex_tabulate give them.
// With lone_out given instead of verts, the lone vertexuses are listed there and the vertices
// are left for the caller to take, with a VertexLister, in the same order: those of lone_out
// entries before the edgeuse they name, then the edgeuse's start. False, with nothing listed,
// for a record kind the walk does not start from. Given a gate, the walk lists the edgeuses
// of only the faceuses it lets through.
bool list_uses(const uint32_t *magic_p, WorkList<struct edgeuse *> *eus,
               WorkList<struct vertex *> *verts, WorkList<LoneVu> *lone_out,
               nmgcore::OneFaceuseOfEach *gate) {
    struct model *m = nmg_find_model(magic_p);
    NMG_CK_MODEL(m);
    WorkList<struct edgeuse *> own;
    if (!eus) eus = &own;
    make_room(m, eus);
    // A structure's edgeuses hang in a tree beneath it, so the walk meets each once.
    if (!verts && !lone_out) {
        return nmgcore::walk_edgeuses(magic_p, [&](struct edgeuse *eu) { eus->push(eu); });
    }

    // The walk lists the edgeuses first; each one's vertex is read afterwards from the list,
    // where its records can be fetched well ahead, rather than at the end of a chain of reads
    // in the walk.
    const size_t first = eus->n;
    WorkList<LoneVu> own_lone;
    WorkList<LoneVu> &lone = lone_out ? *lone_out : own_lone;
    const bool walked = nmgcore::walk_use_items(
        magic_p, [&](struct edgeuse *eu) { eus->push(eu); },
        [&](struct vertexuse *vu) { lone.push({eus->n, vu}); }, gate);
    if (!walked || !verts) return walked;

    make_room(m, verts);
    VertexLister lister(m, verts);
    take_vertices(&lister, eus->a.data(), first, eus->n, lone);
    return true;
}

}  // namespace

extern "C" size_t nmg_fuse_scratch_mark(void) {
    return (size_t)nmgcore::scratch_now();
}

extern "C" void nmg_fuse_scratch_release(size_t mark) {
    for (size_t i = held_arrays.size(); i-- > 0;) {
        const HeldArray &a = held_arrays[i];
        if (a.tick < mark) continue;
        if (a.mapped)
            munmap(a.p, a.bytes);
        else
            std::free(a.p);
        held_arrays.erase(held_arrays.begin() + (std::ptrdiff_t)i);
    }
    nmgcore::index_marks_release(mark);
}

extern "C" int nmg_vertex_fuse(const uint32_t *magic_p, struct zu_list *vlfree,
                               const struct zn_tol *tol) {
    if (!magic_p) zu_bomb("nmg_vertex_fuse(): passed null pointer");
    NMG_CK_TOL(tol);

    if (*magic_p == ZU_PTBL_MAGIC) {
        // Work on the caller's table in place; it is left sorted with absorbed slots emptied.
        struct zu_ptbl *t = (struct zu_ptbl *)magic_p;
        if (t->count < 1) return 0;
        const uint32_t *first = (const uint32_t *)ZU_PTBL_GET(t, 0);
        if (!first || *first != NMG_VERTEX_MAGIC)
            zu_bomb("nmg_vertex_fuse(): passed zu_ptbl structure not containing vertex");
        return fuse_vertex_list((struct vertex *const *)t->buffer, (size_t)t->count, t->buffer,
                                tol);
    }

    // The vertices of one faceuse of each face are those of both, brought up in the same order.
    WorkList<struct vertex *> verts(64);
    nmgcore::IndexMarks faces(nmg_find_model(magic_p)->maxindex + 1);
    nmgcore::OneFaceuseOfEach one_side(faces, false);
    if (!list_uses(magic_p, nullptr, &verts, nullptr, &one_side)) {
        // Not a record a walk starts from: the tabulator reports it.
        struct zu_ptbl t;
        nmg_vertex_tabulate(&t, magic_p, vlfree);
        const int count =
            fuse_vertex_list((struct vertex *const *)t.buffer, (size_t)t.count, nullptr, tol);
        zu_ptbl_free(&t);
        return count;
    }
    return fuse_vertex_list(verts.a.data(), verts.n, nullptr, tol);
}

extern "C" int nmg_edge_fuse(const uint32_t *magic_p, struct zu_list *vlfree,
                             const struct zn_tol *tol) {
    if (!magic_p) zu_bomb("nmg_edge_fuse(): passed null pointer");
    NMG_CK_TOL(tol);

    // Fuse the vertices first, over the widest structure the argument belongs to; then list the
    // edgeuses. A model or shell is both, and is walked once for the two lists.
    WorkList<struct edgeuse *> own(64);
    WorkList<LoneVu> lone;
    struct edgeuse *const *eus;
    size_t n;
    const bool is_table = (*magic_p == ZU_PTBL_MAGIC);

    // Edgeuses are joined where they run between the same two vertices. Entered with each of
    // its two ends, grouped by vertex, an edgeuse would meet its partners in the group of the
    // end of lower address first and in the other end's group only after those joins were
    // made: so each edgeuse is entered once, under that end, with the other end beside it.
    // With a lister, the vertices are listed on the way, the lone vertexuses' among them in
    // their places.
    WorkArray<EuVert> pairs{WorkArray<EuVert>::Empty{}};
    size_t np = 0;
    bool prebuilt = false;
    auto build_pairs = [&](struct edgeuse *const *list, size_t count, VertexLister *lister) {
        if (pairs.size() < count) pairs.grow(count, 0);
        np = 0;
        size_t next_lone = 0;
        for (size_t i = 0; i < count; i++) {
            if (lister)
                while (next_lone < lone.n && lone.a[next_lone].before == i)
                    lister->take(lone.a[next_lone++].vu);
            // Four dependent reads per edgeuse: its uses are fetched in stages ahead of need.
            if (i + 16 < count && list[i + 16]) __builtin_prefetch(list[i + 16]);
            if (i + 8 < count && list[i + 8]) {
                __builtin_prefetch(list[i + 8]->vu_p);
                __builtin_prefetch(list[i + 8]->eumate_p);
            }
            if (i + 4 < count && list[i + 4]) __builtin_prefetch(list[i + 4]->eumate_p->vu_p);
            struct edgeuse *eu = list[i];
            if (!eu) continue;
            NMG_CK_EDGEUSE(eu);
            struct vertex *a = lister ? lister->take(eu->vu_p) : eu_start(eu), *b = eu_end(eu);
            pairs[np++] = (uintptr_t)a <= (uintptr_t)b ? EuVert{a, b, eu} : EuVert{b, a, eu};
        }
        if (lister)
            while (next_lone < lone.n) lister->take(lone.a[next_lone++].vu);
    };
    if (is_table) {
        struct zu_ptbl *t = (struct zu_ptbl *)magic_p;
        if (t->count < 1) return 0;
        struct edgeuse *first = (struct edgeuse *)ZU_PTBL_GET(t, 0);
        if (!first || first->l.magic != NMG_EDGEUSE_MAGIC)
            zu_bomb("nmg_edge_fuse(): passed zu_ptbl structure not containing edgeuse");
        (void)nmg_vertex_fuse(&nmg_find_s_of_eu(first)->l.magic, vlfree, tol);
        eus = (struct edgeuse *const *)t->buffer;
        n = (size_t)t->count;
    } else {
        bool listed = false;
        if (*magic_p == NMG_MODEL_MAGIC || *magic_p == NMG_SHELL_MAGIC) {
            // The vertices are listed as the pairs are built, from the same reads; should the
            // fuse absorb any, the pairs are built again afterwards. Only one faceuse of each
            // face is walked: every edge's first use in the whole walk is among its edgeuses, and
            // the joins made from those are the same. A join with a NURBS face, though, is left
            // undone, and then offered again, and counted, for each further use of the edge: with
            // such a face in the structure every edgeuse is listed.
            WorkList<struct vertex *> verts(64);
            const struct model *m = nmg_find_model(magic_p);
            nmgcore::IndexMarks faces(m->maxindex + 1);
            nmgcore::OneFaceuseOfEach one_side(faces, true);
            listed = list_uses(magic_p, &own, nullptr, &lone, &one_side);
            if (listed && one_side.saw_nurbs()) {
                own.n = lone.n = 0;
                listed = list_uses(magic_p, &own, nullptr, &lone);
            }
            if (listed) {
                make_room(m, &verts);
                VertexLister lister(m, &verts);
                if (WorkArray<EuVert>::maps(own.n)) {
                    prebuilt = true;
                    build_pairs(own.a.data(), own.n, &lister);
                } else {
                    // A short pair array comes from the C library, after the fuse as ever.
                    take_vertices(&lister, own.a.data(), 0, own.n, lone);
                }
                if (fuse_vertex_list(verts.a.data(), verts.n, nullptr, tol) > 0) prebuilt = false;
            }
        }
        if (!listed) {
            if (*magic_p == NMG_MODEL_MAGIC) {
                (void)nmg_vertex_fuse(magic_p, vlfree, tol);
            } else if (*magic_p == NMG_REGION_MAGIC) {
                (void)nmg_vertex_fuse(&((const struct nmgregion *)magic_p)->m_p->magic, vlfree,
                                      tol);
            } else {
                (void)nmg_vertex_fuse(&nmg_find_shell(magic_p)->l.magic, vlfree, tol);
            }
            if (!list_uses(magic_p, &own, nullptr)) {
                // Not a record a walk starts from: the tabulator reports it.
                struct zu_ptbl t;
                nmg_edgeuse_tabulate(&t, magic_p, vlfree);
                for (int64_t i = 0; i < t.count; i++)
                    own.push((struct edgeuse *)ZU_PTBL_GET(&t, i));
                zu_ptbl_free(&t);
            }
        }
        eus = own.a.data();
        n = own.n;
    }
    if (n < 1) return 0;
    if (!prebuilt) build_pairs(eus, n, nullptr);
    own.a.release();
    // By address; the edgeuses under one vertex stay in the order they were listed, which
    // decides which edge of each pair is kept.
    {
        WorkArray<EuVert> tmp(np);
        nmgfuse::radix_sort_stable(pairs.data(), np, tmp.data(),
                                   [](const EuVert &p) { return (uint64_t)(uintptr_t)p.v; });
    }

    // Two edgeuses under one vertex run between the same two vertices, one way or the other,
    // exactly when their other ends agree; only those are looked at further.
    int count = 0;
    size_t joins = 0;
    constexpr size_t kFetchEu = 64, kFetchUses = 40, kFetchMore = 16;
    size_t run_end = 0;  // one past the last pair naming the current vertex
    for (size_t i = 0; i < np; i++) {
        // The records a join reads, for the edgeuses some places ahead (a vertex's pairs all
        // lie within a few dozen places), fetched in stages as the records naming them arrive.
        if (i + kFetchEu < np && pairs[i + kFetchEu].eu) __builtin_prefetch(pairs[i + kFetchEu].eu);
        if (i + kFetchUses < np && pairs[i + kFetchUses].eu) {
            const struct edgeuse *ea = pairs[i + kFetchUses].eu;
            __builtin_prefetch(ea->vu_p);
            __builtin_prefetch(ea->eumate_p);
            __builtin_prefetch(ea->e_p);
            __builtin_prefetch(ea->up.lu_p);
            __builtin_prefetch(pairs[i + kFetchUses].other);
        }
        if (i + kFetchMore < np && pairs[i + kFetchMore].eu) {
            const struct edgeuse *ea = pairs[i + kFetchMore].eu;
            __builtin_prefetch(ea->eumate_p->vu_p);
            __builtin_prefetch(ea->radial_p);
            if (*ea->up.magic_p == NMG_LOOPUSE_MAGIC) __builtin_prefetch(ea->up.lu_p->up.magic_p);
            __builtin_prefetch(pairs[i + kFetchMore].other->vg_p);
        }
        if (i >= run_end) {
            run_end = i + 1;
            while (run_end < np && pairs[run_end].v == pairs[i].v) run_end++;
        }
        struct edgeuse *eu1 = pairs[i].eu;
        if (!eu1) continue;
        struct vertex *o1 = pairs[i].other;
        // The later pairs of this vertex's run that share eu1's other end, in order: found a
        // block at a time as a mask, without a branch for each pair passed over.
        for (size_t j0 = i + 1; j0 < run_end; j0 += 64) {
            const size_t span = std::min<size_t>(64, run_end - j0);
            uint64_t mask = 0;
            for (size_t k = 0; k < span; k++) mask |= (uint64_t)(pairs[j0 + k].other == o1) << k;
            for (; mask; mask &= mask - 1) {
                const size_t j = j0 + (size_t)__builtin_ctzll(mask);
                struct edgeuse *eu2 = pairs[j].eu;
                if (!eu2) continue;
                if (eu2->e_p == eu1->e_p) {
                    pairs[j].eu = nullptr;
                    continue;
                }
                nmg_radial_join_eu(eu1, eu2, tol);
                pairs[j].eu = nullptr;
                // A pair the join leaves apart (faces with no angle to sort by) is offered
                // again, and counted again, from its other end's group, where the same edgeuse
                // comes first.
                count += eu2->e_p == eu1->e_p ? 1 : 2;
                if ((++joins & (kDigestEvery - 1)) == 0) digest_freed();
            }
        }
    }
    return count;
}
