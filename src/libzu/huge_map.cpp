// Mappings of their own for large blocks, aligned to and marked for huge pages.

#include <sys/mman.h>
#include <unistd.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cstdint>

namespace {

// The byte count rounded up to whole small pages: the span the system maps and unmaps for it.
size_t page_span(size_t bytes) {
    static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return (bytes + page - 1) / page * page;
}

// Gives back a span of a mapping; a failure means the bookkeeping of the mappings is wrong.
void unmap_span(uintptr_t at, size_t bytes) {
    if (bytes == 0) return;
    if (munmap((void *)at, bytes) != 0)
        zu_log("zu_huge_unmap: cannot unmap %zu bytes at %p\n", bytes, (void *)at);
}

}  // namespace

void *zu_huge_map(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * ZU_HUGE_PAGE) return nullptr;
    const size_t span = page_span(bytes);
    // One huge page more than asked for, so that a boundary lies within the first; the ends
    // before it and past the block go back at once.
    const size_t whole = span + ZU_HUGE_PAGE;
    void *m = mmap(nullptr, whole, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    const uintptr_t lo = (uintptr_t)m;
    const uintptr_t at = (lo + ZU_HUGE_PAGE - 1) & ~(uintptr_t)(ZU_HUGE_PAGE - 1);
    unmap_span(lo, at - lo);
    unmap_span(at + span, lo + whole - (at + span));
#ifdef MADV_HUGEPAGE
    (void)madvise((void *)at, span, MADV_HUGEPAGE);
#endif
    return (void *)at;
}

void zu_huge_unmap(void *ptr, size_t bytes) {
    if (ptr && bytes) unmap_span((uintptr_t)ptr, page_span(bytes));
}

void zu_advise_huge_pages(void *ptr, size_t bytes) {
#ifdef MADV_HUGEPAGE
    const uintptr_t lo = ((uintptr_t)ptr + ZU_HUGE_PAGE - 1) & ~(uintptr_t)(ZU_HUGE_PAGE - 1);
    const uintptr_t hi = ((uintptr_t)ptr + bytes) & ~(uintptr_t)(ZU_HUGE_PAGE - 1);
    if (ptr && hi > lo) (void)madvise((void *)lo, hi - lo, MADV_HUGEPAGE);
#else
    (void)ptr;
    (void)bytes;
#endif
}
