// The free-space map of a database file: first-fit allocation, best-fit whole-block allocation,
// and returning blocks with merging of neighbours. Entries that leave a map are kept in one
// process-wide pool of spare entries.

#include <inttypes.h>
#include <stdint.h>

#include <tracer/mem.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

// Spare entries; process-wide and unguarded: the database layer changes maps one thread at a time.
struct mem_map *spare_pool = nullptr;

// Overwrites next, so the entry must be out of its map and its successor already read.
void to_pool(struct mem_map *mp) {
    mp->next = spare_pool;
    spare_pool = mp;
}

struct mem_map *new_entry() {
    if (spare_pool) {
        struct mem_map *mp = spare_pool;
        spare_pool = mp->next;
        // A recycled entry keeps its old values, which is why rt_memfree sets all three fields.
        return mp;
    }
    return (struct mem_map *)zu_calloc(1, sizeof(struct mem_map), "struct mem_map");
}

}  // namespace

extern "C" {

// Cuts the request from the front of the first block big enough: asked for 20, a block of 50 at
// 100 yields 100 and becomes 30 at 120. Answers 0 for a size of 0 or when nothing fits.
size_t rt_memalloc(struct mem_map **pp, size_t size) {
    if (size == 0) return 0;
    struct mem_map *prev = nullptr;
    for (struct mem_map *cur = *pp; cur; prev = cur, cur = cur->next) {
        if (cur->m_size < size) continue;
        const size_t addr = (size_t)cur->m_addr;
        cur->m_addr += (int64_t)size;
        cur->m_size -= size;
        // A used-up block leaves the map, so no zero-size entry stays behind.
        if (cur->m_size == 0) {
            if (prev)
                prev->next = cur->next;
            else
                *pp = cur->next;
            to_pool(cur);
        }
        return addr;
    }
    return 0;
}

// Hands out the smallest sufficient block whole: of sizes 30, 12 and 20, a request of 10 takes all
// 12. The entry returned is already in the pool, so the caller reads its address and size before
// new_entry can reuse it, and does not free it.
struct mem_map *rt_memalloc_nosplit(struct mem_map **pp, size_t size) {
    if (size == 0) return nullptr;
    struct mem_map *best = nullptr, *best_prev = nullptr;
    struct mem_map *prev = nullptr;
    for (struct mem_map *cur = *pp; cur; prev = cur, cur = cur->next) {
        if (cur->m_size < size) continue;
        if (cur->m_size == size) {
            best = cur;
            best_prev = prev;
            break;
        }
        if (!best || cur->m_size < best->m_size) {
            best = cur;
            best_prev = prev;
        }
    }
    if (!best) return nullptr;
    if (best_prev)
        best_prev->next = best->next;
    else
        *pp = best->next;
    to_pool(best);
    return best;
}

// Relies on the map being sorted by address. The bits of type say how the freed range meets its
// neighbours: 02 and 01 touch the block before and after, 010 and 04 overlap them. With 20 at 100
// and 10 at 150 in the map, freeing 30 at 120 gives 03 and leaves one block of 60 at 100.
void rt_memfree(struct mem_map **pp, size_t size, int64_t addr) {
    if (size == 0) return;

    // prevp: the last block at or below addr; curp: the block after it.
    struct mem_map *prevp = nullptr, *curp = *pp;
    while (curp && curp->m_addr <= addr) {
        prevp = curp;
        curp = curp->next;
    }

    const int64_t end = addr + (int64_t)size;
    int type = 0;
    if (prevp) {
        const int64_t prev_end = prevp->m_addr + (int64_t)prevp->m_size;
        if (addr < prev_end)
            type |= 010;
        else if (addr == prev_end)
            type |= 02;
    }
    if (curp) {
        if (end > curp->m_addr)
            type |= 04;
        else if (end == curp->m_addr)
            type |= 01;
    }
    // An overlap means part of the range is already free; it is logged and the map stays as it
    // was.
    if (type & (010 | 04)) {
        zu_log("rt_memfree(addr=%jd, size=%zu) ERROR type=0%o\n", (intmax_t)addr, size, type);
        if (prevp)
            zu_log("prevp: m_addr=%jd, m_size=%zu\n", (intmax_t)prevp->m_addr, prevp->m_size);
        if (curp) zu_log("curp: m_addr=%jd, m_size=%zu\n", (intmax_t)curp->m_addr, curp->m_size);
        return;
    }

    if (type & 02) {
        prevp->m_size += size;
        if (type & 01) {
            prevp->m_size += curp->m_size;
            prevp->next = curp->next;
            to_pool(curp);
        }
        return;
    }
    if (type & 01) {
        curp->m_addr -= (int64_t)size;
        curp->m_size += size;
        return;
    }
    struct mem_map *mp = new_entry();
    mp->m_addr = addr;
    mp->m_size = size;
    mp->next = curp;
    if (prevp)
        prevp->next = mp;
    else
        *pp = mp;
}

void rt_mempurge(struct mem_map **pp) {
    struct mem_map *mp = *pp;
    while (mp) {
        struct mem_map *next = mp->next;
        to_pool(mp);
        mp = next;
    }
    *pp = nullptr;
}

// Frees spare entries only. Those still in a map are not reached, so maps go through rt_mempurge
// first if everything is to be released.
void rt_memclose(void) {
    while (spare_pool) {
        struct mem_map *next = spare_pool->next;
        zu_free(spare_pool, "struct mem_map");
        spare_pool = next;
    }
}

}  // extern "C"
