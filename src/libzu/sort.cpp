// Introspective quicksort: Bentley-McIlroy three-way partitioning, median-of-three and ninther
// pivots, insertion sort for short runs and a heap sort once the depth budget is spent.
//
// Callers observe the order in which equal elements end up, so the sequence of comparisons and
// exchanges below is part of the contract; only the width of the exchanges is free.

#include <zu/sort.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using CompareFn = int (*)(const void *, const void *, void *);

// Exchanges and block moves of elements whose size is a multiple of sizeof(Word) on a base
// aligned to it; Single marks elements of exactly one word.
template <typename Word, bool Single>
struct Exchanger {
    size_t size;

    void swap(char *a, char *b) const {
        if constexpr (Single) {
            Word ta, tb;
            std::memcpy(&ta, a, sizeof(Word));
            std::memcpy(&tb, b, sizeof(Word));
            std::memcpy(a, &tb, sizeof(Word));
            std::memcpy(b, &ta, sizeof(Word));
        } else {
            swap_bytes(a, b, size);
        }
    }

    // Swaps nbytes (a multiple of the word size) between two non-overlapping blocks.
    static void swap_bytes(char *a, char *b, size_t nbytes) {
        for (size_t i = nbytes / sizeof(Word); i > 0; --i, a += sizeof(Word), b += sizeof(Word)) {
            Word ta, tb;
            std::memcpy(&ta, a, sizeof(Word));
            std::memcpy(&tb, b, sizeof(Word));
            std::memcpy(a, &tb, sizeof(Word));
            std::memcpy(b, &ta, sizeof(Word));
        }
    }

    void copy(char *dst, const char *src) const {
        if constexpr (Single) {
            std::memcpy(dst, src, sizeof(Word));
        } else {
            std::memcpy(dst, src, size);
        }
    }
};

template <typename Ex>
class Sorter {
  public:
    Sorter(Ex ex, CompareFn compare, void *context) : ex_(ex), cmp_(compare), ctx_(context) {}

    void sort(char *a, size_t n, size_t depth) {
        const size_t es = ex_.size;
        for (;;) {
            // Insertion sort for short runs
            if (n < 7) {
                for (char *pm = a + es; pm < a + n * es; pm += es) {
                    for (char *pl = pm; pl > a && cmp(pl - es, pl) > 0; pl -= es)
                        ex_.swap(pl, pl - es);
                }
                return;
            }

            if (depth == 0 && heap_sort(a, n)) return;
            // After a refused heap sort this wraps, and the run goes on as a plain quicksort.
            --depth;

            // Pivot choice: middle element, median of three, or ninther for long runs
            char *pm = a + (n / 2) * es;
            if (n > 7) {
                char *pl = a;
                char *pn = a + (n - 1) * es;
                if (n > 40) {
                    size_t s = (n / 8) * es;
                    pl = med3(pl, pl + s, pl + 2 * s);
                    pm = med3(pm - s, pm, pm + s);
                    pn = med3(pn - 2 * s, pn - s, pn);
                }
                pm = med3(pl, pm, pn);
            }
            ex_.swap(a, pm);

            // Three-way partition around the pivot at a
            char *pa = a + es;
            char *pb = pa;
            char *pc = a + (n - 1) * es;
            char *pd = pc;
            for (;;) {
                int r;
                while (pb <= pc && (r = cmp(pb, a)) <= 0) {
                    if (r == 0) {
                        ex_.swap(pa, pb);
                        pa += es;
                    }
                    pb += es;
                }
                while (pb <= pc && (r = cmp(pc, a)) >= 0) {
                    if (r == 0) {
                        ex_.swap(pc, pd);
                        pd -= es;
                    }
                    pc -= es;
                }
                if (pb > pc) break;
                ex_.swap(pb, pc);
                pb += es;
                pc -= es;
            }

            // Gather the elements equal to the pivot in the middle
            char *pn = a + n * es;
            size_t r = min_bytes(pa - a, pb - pa);
            block_swap(a, pb - r, r);
            r = min_bytes(pd - pc, pn - pd - static_cast<ptrdiff_t>(es));
            block_swap(pb, pn - r, r);

            // Recurse into the smaller part, iterate on the larger
            size_t before = static_cast<size_t>(pb - pa) / es;
            size_t after = static_cast<size_t>(pd - pc) / es;
            if (before < after) {
                if (after <= 1) return;
                if (before > 1) sort(a, before, depth);
                a = pn - after * es;
                n = after;
            } else {
                if (before <= 1) return;
                if (after > 1) sort(pn - after * es, after, depth);
                n = before;
            }
        }
    }

  private:
    int cmp(const char *x, const char *y) const { return cmp_(x, y, ctx_); }

    static size_t min_bytes(ptrdiff_t x, ptrdiff_t y) { return static_cast<size_t>(x < y ? x : y); }

    void block_swap(char *x, char *y, size_t nbytes) const {
        if (nbytes > 0) Ex::swap_bytes(x, y, nbytes);
    }

    char *med3(char *x, char *y, char *z) const {
        if (cmp(x, y) < 0) {
            if (cmp(y, z) < 0) return y;
            return cmp(x, z) < 0 ? z : x;
        }
        if (cmp(y, z) > 0) return y;
        return cmp(x, z) < 0 ? x : z;
    }

    // Heap sort of the n elements at a, numbered 1 to n; false when its buffer cannot be had.
    bool heap_sort(char *a, size_t n) {
        const size_t es = ex_.size;
        char *k = static_cast<char *>(std::malloc(es));
        if (!k) return false;
        auto at = [a, es](size_t i) { return a + (i - 1) * es; };

        // Build the heap
        for (size_t l = n / 2; l >= 1; --l) {
            for (size_t i = l; 2 * i <= n;) {
                size_t j = 2 * i;
                if (j < n && cmp(at(j), at(j + 1)) < 0) ++j;
                if (cmp(at(j), at(i)) <= 0) break;
                ex_.swap(at(i), at(j));
                i = j;
            }
        }

        // Take the largest off and re-form the heap: sink a hole to a leaf, then climb back up
        while (n > 1) {
            ex_.copy(k, at(n));
            ex_.copy(at(n), at(1));
            --n;
            size_t i = 1;
            while (2 * i <= n) {
                size_t j = 2 * i;
                if (j < n && cmp(at(j), at(j + 1)) < 0) ++j;
                ex_.copy(at(i), at(j));
                i = j;
            }
            for (;;) {
                size_t c = i;
                i = c / 2;
                if (c == 1 || cmp(k, at(i)) < 0) {
                    ex_.copy(at(c), k);
                    break;
                }
                ex_.copy(at(c), at(i));
            }
        }
        std::free(k);
        return true;
    }

    Ex ex_;
    CompareFn cmp_;
    void *ctx_;
};

template <typename Word, bool Single>
void run(void *base, size_t count, size_t size, CompareFn compare, void *context, size_t depth) {
    Sorter<Exchanger<Word, Single>> sorter(Exchanger<Word, Single>{size}, compare, context);
    sorter.sort(static_cast<char *>(base), count, depth);
}

}  // namespace

extern "C" ZU_EXPORT void zu_sort(void *base, size_t count, size_t size,
                                  int (*compare)(const void *, const void *, void *),
                                  void *context) {
    if (count < 2 || size == 0 || !base || !compare) return;
    const size_t depth = 2 * static_cast<size_t>(std::bit_width(count));
    const uintptr_t addr = reinterpret_cast<uintptr_t>(base);
    if (addr % 8 == 0 && size % 8 == 0) {
        if (size == 8) {
            run<uint64_t, true>(base, count, size, compare, context, depth);
        } else {
            run<uint64_t, false>(base, count, size, compare, context, depth);
        }
    } else if (addr % 4 == 0 && size % 4 == 0) {
        if (size == 4) {
            run<uint32_t, true>(base, count, size, compare, context, depth);
        } else {
            run<uint32_t, false>(base, count, size, compare, context, depth);
        }
    } else {
        run<unsigned char, false>(base, count, size, compare, context, depth);
    }
}
