// The free-space map: first-fit and whole-block allocation, returning blocks with merging.

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include <tracer/mem.h>

#include "../../libzu/tests/log_capture.h"

namespace {

using Blocks = std::vector<std::pair<int64_t, size_t>>;  // {address, size}

// A map built from blocks through rt_memfree; released into the pool when done.
class FreeMap {
  public:
    // The pairs are {address, size} but rt_memfree takes the size first. Blocks that touch would
    // be merged while building, so the cases keep theirs apart to get the map they list.
    explicit FreeMap(const Blocks &blocks) {
        for (const auto &b : blocks) rt_memfree(&head_, b.second, b.first);
    }
    ~FreeMap() { rt_mempurge(&head_); }
    // Operations need the address of the head, since taking or returning the first block can
    // change which entry comes first.
    mem_map **head() { return &head_; }
    // Copies the list in its own order, so comparing with an expected vector also checks that
    // blocks stay sorted by address.
    Blocks blocks() const {
        Blocks out;
        for (const mem_map *mp = head_; mp; mp = mp->next) out.push_back({mp->m_addr, mp->m_size});
        return out;
    }

  private:
    mem_map *head_ = nullptr;
};

// An allocation cuts from the low end of the block: 10 units out of {100, 20} give address 100 and
// leave {110, 10}. The search stops at the first block that is large enough, so 8 units come from
// {10, 50}, leaving {18, 42}, although {100, 8} fits exactly. Address 0 is the answer when nothing
// fits or the size is zero.
TEST(MemMap, FirstFitAllocation) {
    struct Case {
        const char *name;
        Blocks before;
        size_t size;
        size_t addr;
        Blocks after;
    } cases[] = {
        {"cut from the first block large enough", {{0, 5}, {100, 20}}, 10, 100, {{0, 5}, {110, 10}}},
        {"a block of exactly the size goes away", {{100, 20}}, 20, 100, {}},
        {"the first block wins over a better fit", {{10, 50}, {100, 8}}, 8, 10, {{18, 42}, {100, 8}}},
        {"nothing large enough", {{0, 5}, {100, 20}}, 21, 0, {{0, 5}, {100, 20}}},
        {"size zero", {{100, 20}}, 0, 0, {{100, 20}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreeMap map(c.before);
        EXPECT_EQ(rt_memalloc(map.head(), c.size), c.addr);
        EXPECT_EQ(map.blocks(), c.after);
    }
}

// The whole entry is taken out of the map, with its full size, even if less was asked for. An
// exact size wins first, then the smallest larger block, and among equals the earliest: a request
// for 30 takes the 32 at address 0, not the one at 100.
TEST(MemMap, WholeBlockAllocation) {
    struct Case {
        const char *name;
        Blocks before;
        size_t size;
        bool found;
        std::pair<int64_t, size_t> block;
        Blocks after;
    } cases[] = {
        {"smallest larger block: the 32 block for 24", {{0, 48}, {100, 32}}, 24, true, {100, 32},
         {{0, 48}}},
        {"exact size beats a smaller larger block", {{0, 40}, {100, 32}, {200, 24}}, 24, true,
         {200, 24}, {{0, 40}, {100, 32}}},
        {"first of equal blocks", {{0, 32}, {100, 32}}, 30, true, {0, 32}, {{100, 32}}},
        {"nothing large enough", {{0, 16}}, 24, false, {0, 0}, {{0, 16}}},
        {"size zero", {{0, 16}}, 0, false, {0, 0}, {{0, 16}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreeMap map(c.before);
        mem_map *mp = rt_memalloc_nosplit(map.head(), c.size);
        // Stops on a mismatch in either direction; a null result is the expected answer in the
        // cases with found set to false.
        ASSERT_EQ(mp != nullptr, c.found);
        if (mp) {
            EXPECT_EQ(std::make_pair(mp->m_addr, mp->m_size), c.block);
        }
        EXPECT_EQ(map.blocks(), c.after);
    }
}

// The way file space is reused: take the best whole block, give its unused tail back.
TEST(MemMap, WholeBlockThenFreeTheTail) {
    FreeMap map({{0, 48}, {100, 32}});
    mem_map *mp = rt_memalloc_nosplit(map.head(), 24);
    ASSERT_NE(mp, nullptr);
    // Copied out before the rt_memfree below, so the checks do not depend on the taken entry
    // staying unchanged while the map is edited.
    const int64_t addr = mp->m_addr;
    const size_t size = mp->m_size;
    EXPECT_EQ(addr, 100);
    // 24 of the 32 units are used, so the tail is 8 units at 100 + 24 = 124. It does not touch {0,
    // 48} and stays a block of its own.
    rt_memfree(map.head(), size - 24, addr + 24);
    EXPECT_EQ(map.blocks(), (Blocks{{0, 48}, {124, 8}}));
}

// A block covers its address up to, but not including, address + size, so neighbours merge when
// one ends where the other begins. Returning 10 units at 5 fills the gap between {0, 5} and {15,
// 5} and gives {0, 20}; returning 10 at 20 ends at 30 and pulls that block's start down to {20,
// 15}.
TEST(MemMap, ReturningBlocks) {
    struct Case {
        const char *name;
        Blocks before;
        int64_t addr;
        size_t size;
        Blocks after;
    } cases[] = {
        {"joins both neighbours", {{0, 5}, {15, 5}}, 5, 10, {{0, 20}}},
        {"grows the block before", {{0, 5}, {30, 5}}, 5, 10, {{0, 15}, {30, 5}}},
        {"grows the block after downwards", {{0, 5}, {30, 5}}, 20, 10, {{0, 5}, {20, 15}}},
        {"new block between", {{0, 5}, {30, 5}}, 10, 5, {{0, 5}, {10, 5}, {30, 5}}},
        {"new first block", {{30, 5}}, 0, 10, {{0, 10}, {30, 5}}},
        {"new last block", {{0, 5}}, 40, 4, {{0, 5}, {40, 4}}},
        {"into an empty map", {}, 7, 3, {{7, 3}}},
        {"size zero does nothing", {{0, 5}}, 5, 0, {{0, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreeMap map(c.before);
        rt_memfree(map.head(), c.size, c.addr);
        EXPECT_EQ(map.blocks(), c.after);
    }
}

// With blocks covering 0 to 5 and 15 to 20, a return of 3 to 7 hits the first, and 10 to 18 hits
// the second. The third case starts exactly at the end of the first block, which would be a legal
// join, but ends at 16 and is refused as a whole. Starting on a block's own address is reported
// with the same type as starting inside it.
TEST(MemMap, OverlappingReturnIsRefused) {
    struct Case {
        const char *name;
        int64_t addr;
        size_t size;
        const char *message;
    } cases[] = {
        {"inside the block before", 3, 4,
         "rt_memfree(addr=3, size=4) ERROR type=010\nprevp: m_addr=0, m_size=5\n"
         "curp: m_addr=15, m_size=5\n"},
        {"runs into the block after", 10, 8,
         "rt_memfree(addr=10, size=8) ERROR type=04\nprevp: m_addr=0, m_size=5\n"
         "curp: m_addr=15, m_size=5\n"},
        {"adjoins before, overlaps after", 5, 11,
         "rt_memfree(addr=5, size=11) ERROR type=06\n"},
        {"same address as a block", 15, 1, "ERROR type=010\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreeMap map({{0, 5}, {15, 5}});
        LogCapture log;
        rt_memfree(map.head(), c.size, c.addr);
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        // The map must be exactly as before: no partial join with the neighbour that did fit.
        EXPECT_EQ(map.blocks(), (Blocks{{0, 5}, {15, 5}}));
    }
}

TEST(MemMap, PurgeEmptiesTheMapAndEntriesAreReused) {
    mem_map *head = nullptr;
    rt_memfree(&head, 5, 0);
    rt_memfree(&head, 5, 20);
    // Remembered only to compare addresses after the purge; the entries are not read through these
    // pointers. The blocks at 0 and 20 do not touch, so there really are two entries.
    const mem_map *first = head, *second = head->next;
    rt_mempurge(&head);
    EXPECT_EQ(head, nullptr);
    // The next block comes from the pool of spare entries.
    rt_memfree(&head, 8, 64);
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head == first || head == second);
    EXPECT_EQ(head->m_addr, 64);
    EXPECT_EQ(head->m_size, 8u);
    // The map is emptied first, so no entry is still linked from head when the pool is closed.
    rt_mempurge(&head);
    rt_memclose();
}

}  // namespace
