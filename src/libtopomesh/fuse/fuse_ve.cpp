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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/index_marks_private.h"
#include "core/walk_private.h"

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
            if (bytes_ >= kHugeBytes) (void)madvise(p, bytes_, MADV_HUGEPAGE);
            p_ = static_cast<T *>(p);
            mapped_ = true;
        } else {
            p_ = static_cast<T *>(std::malloc(bytes_));
            if (!p_) zu_bomb("nmg fuse: cannot allocate work array\n");
        }
    }
    ~WorkArray() { release(); }
    WorkArray(const WorkArray &) = delete;
    WorkArray &operator=(const WorkArray &) = delete;

    // Gives the memory back now rather than at the end of the scope.
    void release() {
        if (!p_) return;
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

// One vertex of the vertex fuse's sorted work array, with a copy of its point.
struct VKey {
    fastf_t x, y, z;
    struct vertex_g *vg;
    struct vertex *v;
};

// Orders by x; vertices without geometry (and empty slots) go last, as they never fuse.
bool vkey_less(const VKey &a, const VKey &b) {
    const bool ga = a.v && a.vg, gb = b.v && b.vg;
    if (ga != gb) return ga;
    if (!ga) return false;
    const fastf_t diff = a.x - b.x;
    return diff < 0.0 && -diff >= kSortEqual;
}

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
        } else {
            k.x = k.y = k.z = 0.0;
        }
    }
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
    for (size_t j = 0; j < n; j++) {
        VKey &kj = keys[j];
        if (!kj.v || !kj.vg) continue;
#ifdef __SSE2__
        const __m128d xj = _mm_set1_pd(kj.x), yj = _mm_set1_pd(kj.y);
#endif
        for (size_t k = j + 1; k < n; k++) {
#ifdef __SSE2__
            if (skip_runs) {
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

// One (edgeuse, vertex) pair of the edge fuse's work array, with the edgeuse's other end.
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
    WorkArray<T> a;
    size_t n = 0;
    void push(T x) {
        if (n == a.size()) a.grow(4 * n, n);
        a[n++] = x;
    }
};

// Lists the edgeuses (when eus is given) and the vertices (when verts is given) beneath
// magic_p, each once, in the order nmg_edgeuse_tabulate and nmg_vertex_tabulate give them.
// False, with nothing listed, for a record kind the walk does not start from.
bool list_uses(const uint32_t *magic_p, WorkList<struct edgeuse *> *eus,
               WorkList<struct vertex *> *verts) {
    struct model *m = nmg_find_model(magic_p);
    NMG_CK_MODEL(m);
    // No list can be longer than the model has records; mapped room is paid for only as it
    // is used.
    if (eus && eus->n == 0 && eus->a.size() < (size_t)m->maxindex) eus->a.grow(m->maxindex, 0);
    if (verts && verts->n == 0 && verts->a.size() < (size_t)m->maxindex)
        verts->a.grow(m->maxindex, 0);
    nmgcore::IndexMarks marks(m->maxindex + 1);
    if (!verts) {
        return nmgcore::walk_edgeuses(magic_p, [&](struct edgeuse *eu) {
            if (!marks.test_and_set(eu->index)) eus->push(eu);
        });
    }
    return nmgcore::walk_uses(
        magic_p,
        [&](struct edgeuse *eu) {
            if (eus && !marks.test_and_set(eu->index)) eus->push(eu);
        },
        [&](struct vertex *v) {
            if (!marks.test_and_set(v->index)) verts->push(v);
        });
}

}  // namespace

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

    WorkList<struct vertex *> verts(64);
    if (!list_uses(magic_p, nullptr, &verts)) {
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
    struct edgeuse *const *eus;
    size_t n;
    const bool is_table = (*magic_p == ZU_PTBL_MAGIC);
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
            WorkList<struct vertex *> verts(64);
            listed = list_uses(magic_p, &own, &verts);
            if (listed) (void)fuse_vertex_list(verts.a.data(), verts.n, nullptr, tol);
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

    // Each edgeuse once with its start vertex and once with its end vertex, grouped by vertex;
    // each entry also names the edgeuse's other end.
    WorkArray<EuVert> pairs(2 * n);
    size_t np = 0;
    for (size_t i = 0; i < n; i++) {
        // Four dependent reads per edgeuse: its uses are fetched in stages ahead of need.
        if (i + 16 < n && eus[i + 16]) __builtin_prefetch(eus[i + 16]);
        if (i + 8 < n && eus[i + 8]) {
            __builtin_prefetch(eus[i + 8]->vu_p);
            __builtin_prefetch(eus[i + 8]->eumate_p);
        }
        if (i + 4 < n && eus[i + 4]) __builtin_prefetch(eus[i + 4]->eumate_p->vu_p);
        struct edgeuse *eu = eus[i];
        if (!eu) continue;
        NMG_CK_EDGEUSE(eu);
        struct vertex *a = eu_start(eu), *b = eu_end(eu);
        pairs[np++] = {a, b, eu};
        pairs[np++] = {b, a, eu};
    }
    own.a.release();
    std::sort(pairs.data(), pairs.data() + np, [](const EuVert &a, const EuVert &b) {
        return std::less<const struct vertex *>()(a.v, b.v);
    });

    // Two edgeuses through one vertex run between the same two vertices, one way or the other,
    // exactly when their other ends agree; only those are looked at further.
    int count = 0;
    for (size_t i = 0; i < np; i++) {
        // The records a join reads, for the edgeuses a few places ahead (a vertex's pairs all
        // lie within a few dozen places), fetched in stages as the records naming them arrive.
        if (i + 32 < np && pairs[i + 32].eu) __builtin_prefetch(pairs[i + 32].eu);
        if (i + 24 < np && pairs[i + 24].eu) {
            const struct edgeuse *ea = pairs[i + 24].eu;
            __builtin_prefetch(ea->vu_p);
            __builtin_prefetch(ea->eumate_p);
            __builtin_prefetch(ea->e_p);
            __builtin_prefetch(ea->up.lu_p);
        }
        if (i + 16 < np && pairs[i + 16].eu) {
            const struct edgeuse *ea = pairs[i + 16].eu;
            __builtin_prefetch(ea->eumate_p->vu_p);
            __builtin_prefetch(ea->radial_p);
            if (*ea->up.magic_p == NMG_LOOPUSE_MAGIC) __builtin_prefetch(ea->up.lu_p->up.magic_p);
            __builtin_prefetch(pairs[i + 16].other);
        }
        if (i + 8 < np && pairs[i + 8].eu) __builtin_prefetch(pairs[i + 8].other->vg_p);
        struct edgeuse *eu1 = pairs[i].eu;
        if (!eu1) continue;
        struct vertex *v = pairs[i].v;
        struct vertex *o1 = pairs[i].other;
        for (size_t j = i + 1; j < np && pairs[j].v == v; j++) {
            if (pairs[j].other != o1) continue;
            struct edgeuse *eu2 = pairs[j].eu;
            if (!eu2) continue;
            if (eu2->e_p == eu1->e_p) {
                pairs[j].eu = nullptr;
                continue;
            }
            nmg_radial_join_eu(eu1, eu2, tol);
            pairs[j].eu = nullptr;
            count++;
            if ((count & (kDigestEvery - 1)) == 0) digest_freed();
        }
    }
    return count;
}
