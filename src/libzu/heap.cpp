// Small-object heap: per-worker bins of 64 KiB pages, cut into fixed-size blocks that are never
// released one by one.  No lock: each thread uses the bins of its own worker number.

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/vls.h>

#include <mutex>

namespace {

constexpr size_t kHeapPage = 65536;
constexpr size_t kHeapMaxSize = 256;
// Worker numbers run from 0 to MAX_PSW inclusive, so worker MAX_PSW has its own bins.
constexpr int kHeapWorkers = MAX_PSW + 1;

struct heap_bin {
    uint8_t **pages;      // oldest first; the last is the current page
    uint64_t page_count;  // 0 until the bin is first used
    uint64_t page_used;   // bytes handed out from the current page
};

// Index [worker][size - 1]; pages of this array that are never touched take no memory.
heap_bin heap_bins[kHeapWorkers][kHeapMaxSize];

std::once_flag heap_env_once;
int heap_report_runs = 0;

int heap_print_default(const char *fmt, ...) {
    struct zu_vls text;
    zu_vls_init(&text);
    va_list ap;
    va_start(ap, fmt);
    zu_vls_vprintf(&text, fmt, ap);
    va_end(ap);
    int len = zu_log("%s", zu_vls_cstr(&text));
    zu_vls_free(&text);
    return len;
}

zu_heap_func_t heap_print = heap_print_default;

void heap_report() {
    if (heap_report_runs++ > 0) return;

    // Every text goes to the print function as the argument of "%s", never as its format.
    heap_print("%s", "=======================\nMemory Heap Information\n-----------------------\n");

    int ncpu = zu_avail_cpus();
    if (ncpu < 1) ncpu = 1;
    if (ncpu > kHeapWorkers) ncpu = kHeapWorkers;

    size_t pages = 0;
    size_t allocs = 0;
    struct zu_vls line;
    zu_vls_init(&line);
    for (int w = 0; w < ncpu; w++) {
        for (size_t s = 1; s <= kHeapMaxSize; s++) {
            const heap_bin &bin = heap_bins[w][s - 1];
            size_t per_page = kHeapPage / s;
            size_t total = bin.page_count * per_page;
            if (total == 0) continue;
            size_t handed = total - (kHeapPage - bin.page_used) / s;
            zu_vls_sprintf(&line, "%04zu [%02zu] => %zu\n", s - 1, (size_t)bin.page_count, handed);
            heap_print("%s", zu_vls_cstr(&line));
            pages += bin.page_count;
            allocs += handed;
        }
    }
    zu_vls_sprintf(&line,
                   "-----------------------\nsize [pages] => count\nHeap range: 1-%d bytes\n"
                   "Page size: %d bytes\nPages: %zu (%.2lfMB)\n%zu allocs, %zu misses\n"
                   "=======================\n",
                   (int)kHeapMaxSize, (int)kHeapPage, pages,
                   (double)pages * (double)kHeapPage / 1048576.0, allocs, (size_t)0);
    heap_print("%s", zu_vls_cstr(&line));
    zu_vls_free(&line);
}

void heap_read_env() {
    const char *env = getenv("ZU_HEAP_PRINT");
    if (env && atoi(env) > 0) atexit(heap_report);
}

}  // namespace

void *zu_heap_get(size_t size) {
    // Sizes the bins do not cover come from the labelled allocator (zero-filled as well), so
    // that zu_heap_put's zu_free of them is right; size 0 ends there as a zero-size request.
    if (size == 0 || size > kHeapMaxSize) return zu_calloc(1, size, "heap calloc");

    int worker = zu_parallel_id();
    if (worker < 0 || worker >= kHeapWorkers)
        zu_bomb("zu_heap_get(): worker number out of range\n");
    heap_bin &bin = heap_bins[worker][size - 1];

    if (bin.page_count == 0) {
        std::call_once(heap_env_once, heap_read_env);
        bin.pages = (uint8_t **)zu_malloc(sizeof(uint8_t *), "heap malloc pages[]");
        bin.pages[0] = (uint8_t *)zu_calloc(1, kHeapPage, "heap calloc pages[][0]");
        bin.page_count = 1;
        bin.page_used = 0;
    }

    if (bin.page_used + size <= kHeapPage) {
        uint8_t *block = bin.pages[bin.page_count - 1] + bin.page_used;
        bin.page_used += size;
        return block;
    }

    // Start a new page; the rest of the old one is never used.
    bin.page_count++;
    bin.pages = (uint8_t **)zu_realloc(bin.pages, bin.page_count * sizeof(uint8_t *),
                                       "heap realloc pages[]");
    uint8_t *page = (uint8_t *)zu_calloc(1, kHeapPage, "heap calloc pages[][]");
    bin.pages[bin.page_count - 1] = page;
    bin.page_used = size;
    return page;
}

void zu_heap_put(void *ptr, size_t size) {
    if (size >= 1 && size <= kHeapMaxSize) return;
    zu_free(ptr, "heap free");
}

zu_heap_func_t zu_heap_log(zu_heap_func_t func) {
    if (func) heap_print = func;
    return heap_print;
}
