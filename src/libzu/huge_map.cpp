// Mappings of their own for large blocks, aligned to and marked for huge pages.

#include <sys/mman.h>
#include <zu/malloc.h>

#include <cstdint>

namespace {
constexpr uintptr_t kHugePage = (uintptr_t)2 << 20;
}

void *zu_huge_map(size_t bytes) {
    if (bytes == 0) return nullptr;
    // One huge page more than asked for, so that a boundary lies within the first; the ends
    // before it and past the block go back at once.
    void *m = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (m == MAP_FAILED) return nullptr;
    const uintptr_t lo = (uintptr_t)m;
    const uintptr_t at = (lo + kHugePage - 1) & ~(kHugePage - 1);
    if (at > lo) (void)munmap(m, at - lo);
    if (lo + kHugePage > at) (void)munmap((void *)(at + bytes), lo + kHugePage - at);
#ifdef MADV_HUGEPAGE
    (void)madvise((void *)at, bytes, MADV_HUGEPAGE);
#endif
    return (void *)at;
}

void zu_huge_unmap(void *ptr, size_t bytes) {
    if (ptr && bytes) (void)munmap(ptr, bytes);
}
