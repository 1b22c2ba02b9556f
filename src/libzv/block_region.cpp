// Regions of fixed-size records: their sizes, their memory and where records find them again.

#include "block_region.h"

#include <zu/malloc.h>

#include <cstdint>
#include <map>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define ZV_REGIONS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_REGIONS_ON_HEAP 1
#endif
#endif
#ifdef ZV_REGIONS_ON_HEAP
#include <sanitizer/asan_interface.h>
#endif

struct block_region {
    size_t refs;       // records not yet given back, plus one while a thread cuts from the region
    size_t bytes;      // length of the region, this header included
    bool mapped;       // a mapping of its own, else a zu_calloc block
    block_kind *kind;  // the kind whose live bytes it counts in
    char *next;        // where the next record is cut
    char *end;         // one past the last byte records may use
};

namespace {

constexpr size_t kHugePage = (size_t)2 << 20;
constexpr size_t kFirstRegion = (size_t)32 << 10;
constexpr size_t kLargestRegion = (size_t)8 << 20;
constexpr size_t kHeaderBytes = (sizeof(block_region) + 63) & ~(size_t)63;

// Findable regions by their first byte. The lock guards the map.
std::mutex g_findable_lock;
std::map<uintptr_t, block_region *> &findable() {
    static auto *m = new std::map<uintptr_t, block_region *>;
    return *m;
}

// The size of a kind's next region: four times what its regions hold now, as a power of two
// between the first and the largest size. Past a quarter of a huge page it is a huge page at the
// least: a region of small pages that size would cost a hundred page faults and more.
size_t next_region_bytes(const block_kind *kind) {
    const size_t live = __atomic_load_n(&kind->live_bytes, __ATOMIC_RELAXED);
    size_t bytes = kFirstRegion;
    while (bytes < 4 * live && bytes < kLargestRegion) bytes *= 2;
    if (bytes >= kHugePage / 4 && bytes < kHugePage) bytes = kHugePage;
    while (bytes < kHeaderBytes + kind->block_bytes) bytes *= 2;
    return bytes;
}

// Zero-filled memory for a region of `bytes` bytes. A region of a huge page or more gets a
// mapping of its own that starts on a huge page's boundary and is marked for huge pages; a
// smaller one, or one the system has no mapping for, is a block of the labelled allocator (as
// every region is under the address sanitizer, whose leak check scans heap blocks but not
// mappings for the pointers records hold).
void *region_memory(size_t bytes, const char *label, bool *mapped) {
    *mapped = false;
#ifndef ZV_REGIONS_ON_HEAP
    if (bytes >= kHugePage) {
        if (void *m = zu_huge_map(bytes)) {
            *mapped = true;
            return m;
        }
    }
#endif
    return zu_calloc(1, bytes, label);
}

block_region *region_new(block_kind *kind) {
    const size_t bytes = next_region_bytes(kind);
    bool mapped = false;
    auto *r = static_cast<block_region *>(region_memory(bytes, kind->label, &mapped));
    r->refs = 1;
    r->bytes = bytes;
    r->mapped = mapped;
    r->kind = kind;
    r->next = reinterpret_cast<char *>(r) + kHeaderBytes;
    r->end = reinterpret_cast<char *>(r) + bytes;
    __atomic_add_fetch(&kind->live_bytes, bytes, __ATOMIC_RELAXED);
    if (kind->findable) {
        std::lock_guard<std::mutex> hold(g_findable_lock);
        findable()[(uintptr_t)r] = r;
    }
    return r;
}

void region_unref(block_region *r) {
    if (__atomic_sub_fetch(&r->refs, 1, __ATOMIC_ACQ_REL) != 0) return;
    block_kind *kind = r->kind;
    if (kind->findable) {
        std::lock_guard<std::mutex> hold(g_findable_lock);
        findable().erase((uintptr_t)r);
    }
    __atomic_sub_fetch(&kind->live_bytes, r->bytes, __ATOMIC_RELAXED);
    if (r->mapped)
        zu_huge_unmap(r, r->bytes);
    else
        zu_free(r, kind->label);
}

}  // namespace

// The thread's other storage may give records back, or take new ones, after the cursor is gone
// (a thread's free list emptied as the thread ends): the cursor then holds no region.
block_cursor::~block_cursor() {
    block_region *r = region;
    region = nullptr;
    ended = true;
    if (r) region_unref(r);
}

void *block_take(block_cursor *cur, block_region **owner) {
    block_region *r = cur->region;
    const size_t size = cur->kind->block_bytes;
    if (!r || (size_t)(r->end - r->next) < size) {
        if (r) region_unref(r);
        r = region_new(cur->kind);
        cur->region = r;
    }
    void *p = r->next;
    r->next += size;
    __atomic_add_fetch(&r->refs, 1, __ATOMIC_RELAXED);
    *owner = r;
    if (cur->ended) {
        // Nothing would let go of the cursor's hold: the record alone keeps its region
        cur->region = nullptr;
        region_unref(r);
    }
    return p;
}

void block_give_back(block_cursor *cur, block_region *r, void *p) {
#ifdef ZV_REGIONS_ON_HEAP
    // Records are never cut twice: a use of one given back is a use after free
    __asan_poison_memory_region(p, cur->kind->block_bytes);
#else
    (void)p;
#endif
    if (r == cur->region && __atomic_load_n(&r->refs, __ATOMIC_ACQUIRE) == 2) {
        cur->region = nullptr;
        region_unref(r);
    }
    region_unref(r);
}

block_region *block_region_of(const void *p) {
    const uintptr_t at = (uintptr_t)p;
    std::lock_guard<std::mutex> hold(g_findable_lock);
    auto &m = findable();
    auto it = m.upper_bound(at);
    if (it == m.begin()) return nullptr;
    --it;
    block_region *r = it->second;
    return at < it->first + r->bytes ? r : nullptr;
}
