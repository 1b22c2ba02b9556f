// Regions of fixed-size records: their sizes, their memory and where records find them again.

#include "block_region.h"

#include <zu/bomb.h>
#include <zu/malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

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
    void *block;       // the zu_calloc block the region lies in, or null
    block_kind *kind;  // the kind whose live bytes it counts in
    char *next;        // where the next record is cut
    char *end;         // one past the last byte records may use
};

namespace {

constexpr size_t kFirstRegion = (size_t)32 << 10;
constexpr size_t kLargestRegion = (size_t)8 << 20;
constexpr size_t kHeaderBytes = (sizeof(block_region) + 63) & ~(size_t)63;

// Findable regions start on a boundary of kGranule bytes and are whole granules long, so that
// each granule of the address space lies in one findable region at most. A two-level table from
// granule to region finds them without a lock: the top level is fixed, its leaves are made when
// a region first lies in their span and are kept for the life of the process (a leaf spans
// 2 GiB of addresses). Entries change only as their region is made or freed, while no record of
// it can be given back.
constexpr unsigned kGranuleBits = 15;
constexpr size_t kGranule = (size_t)1 << kGranuleBits;
constexpr unsigned kLeafBits = 16;
constexpr unsigned kAddressBits = 48;
constexpr size_t kTopEntries = (size_t)1 << (kAddressBits - kGranuleBits - kLeafBits);
constexpr size_t kLeafEntries = (size_t)1 << kLeafBits;
static_assert(kFirstRegion % kGranule == 0, "every region is whole granules");

using region_leaf = std::atomic<block_region *>[kLeafEntries];
std::atomic<region_leaf *> g_top[kTopEntries];

// The table's entry for the granule of `at`, its leaf made when `make` is set; null outside it.
std::atomic<block_region *> *granule_entry(uintptr_t at, bool make) {
    const uintptr_t g = at >> kGranuleBits;
    const uintptr_t top = g >> kLeafBits;
    if (top >= kTopEntries) return nullptr;
    region_leaf *leaf = g_top[top].load(std::memory_order_acquire);
    if (!leaf && make) {
        // From the C library: the leaves are the process's, not any drawing's, and no count of
        // the labelled allocator's blocks should hold them
        auto *fresh = static_cast<region_leaf *>(std::calloc(1, sizeof(region_leaf)));
        if (!fresh) zu_bomb("block regions: no memory for the table of regions\n");
        if (g_top[top].compare_exchange_strong(leaf, fresh, std::memory_order_acq_rel))
            leaf = fresh;
        else
            std::free(fresh);
    }
    return leaf ? &(*leaf)[g & (kLeafEntries - 1)] : nullptr;
}

// Enters the region's granules in the table (r itself), or clears them (null).
void enter_granules(block_region *r, block_region *value) {
    const uintptr_t lo = (uintptr_t)r;
    for (uintptr_t at = lo; at < lo + r->bytes; at += kGranule) {
        std::atomic<block_region *> *e = granule_entry(at, value != nullptr);
        // The table spans 48 bits of addresses, all that the system maps unless asked for more
        if (!e && value) zu_bomb("block regions: a region lies past the table of regions\n");
        if (e) e->store(value, std::memory_order_release);
    }
}

// The size of a kind's next region: four times what its regions hold now, as a power of two
// between the first and the largest size. Past a quarter of a huge page it is a huge page at the
// least: a region of small pages that size would cost a hundred page faults and more.
size_t next_region_bytes(const block_kind *kind) {
    const size_t live = __atomic_load_n(&kind->live_bytes, __ATOMIC_RELAXED);
    size_t bytes = kFirstRegion;
    while (bytes < 4 * live && bytes < kLargestRegion) bytes *= 2;
    if (bytes >= ZU_HUGE_PAGE / 4 && bytes < ZU_HUGE_PAGE) bytes = ZU_HUGE_PAGE;
    while (bytes < kHeaderBytes + kind->block_bytes) bytes *= 2;
    return bytes;
}

// Zero-filled memory for a region of `bytes` bytes. A region of a huge page or more gets a
// mapping of its own that starts on a huge page's boundary and is marked for huge pages; a
// smaller one, or one the system has no mapping for, is a block of the labelled allocator (as
// every region is under the address sanitizer, whose leak check scans heap blocks but not
// mappings for the pointers records hold).
// A region of a findable kind starts on a granule's boundary: its block is a granule longer.
void *region_memory(size_t bytes, const char *label, bool findable, bool *mapped, void **block) {
    *mapped = false;
    *block = nullptr;
#ifndef ZV_REGIONS_ON_HEAP
    if (bytes >= ZU_HUGE_PAGE) {
        if (void *m = zu_huge_map(bytes)) {
            *mapped = true;
            return m;
        }
    }
#endif
    if (!findable) return *block = zu_calloc(1, bytes, label);
    *block = zu_calloc(1, bytes + kGranule, label);
    return (void *)(((uintptr_t)*block + kGranule - 1) & ~(uintptr_t)(kGranule - 1));
}

block_region *region_new(block_kind *kind) {
    const size_t bytes = next_region_bytes(kind);
    bool mapped = false;
    void *block = nullptr;
    auto *r = static_cast<block_region *>(region_memory(bytes, kind->label, kind->findable, &mapped, &block));
    r->refs = 1;
    r->bytes = bytes;
    r->mapped = mapped;
    r->block = block;
    r->kind = kind;
    r->next = reinterpret_cast<char *>(r) + kHeaderBytes;
    r->end = reinterpret_cast<char *>(r) + bytes;
    __atomic_add_fetch(&kind->live_bytes, bytes, __ATOMIC_RELAXED);
    if (kind->findable) enter_granules(r, r);
    return r;
}

void region_unref(block_region *r) {
    if (__atomic_sub_fetch(&r->refs, 1, __ATOMIC_ACQ_REL) != 0) return;
    block_kind *kind = r->kind;
    if (kind->findable) enter_granules(r, nullptr);
    __atomic_sub_fetch(&kind->live_bytes, r->bytes, __ATOMIC_RELAXED);
    if (r->mapped)
        zu_huge_unmap(r, r->bytes);
    else
        zu_free(r->block, kind->label);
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
    const size_t size = cur->kind->block_bytes;
    if (cur->ended) {
        // The thread is ending: a record or two it still takes are heap blocks, not a region
        *owner = nullptr;
        return zu_calloc(1, size, cur->kind->label);
    }
    block_region *r = cur->region;
    if (!r || (size_t)(r->end - r->next) < size) {
        if (r) region_unref(r);
        r = region_new(cur->kind);
        cur->region = r;
    }
    void *p = r->next;
    r->next += size;
    __atomic_add_fetch(&r->refs, 1, __ATOMIC_RELAXED);
    *owner = r;
    return p;
}

void block_give_back(block_cursor *cur, block_region *r, void *p) {
    if (!r) {
        zu_free(p, cur->kind->label);
        return;
    }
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
    const std::atomic<block_region *> *e = granule_entry((uintptr_t)p, false);
    return e ? e->load(std::memory_order_acquire) : nullptr;
}
