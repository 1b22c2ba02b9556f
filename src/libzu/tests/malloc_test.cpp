// Tests of the labelled allocator, record macros, pools, the small-object heap and zu_shmget.

#include <gtest/gtest.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <vector>

#include "vm_size.h"

namespace {

bool all_zero(const void *p, size_t n) {
    const unsigned char *b = (const unsigned char *)p;
    for (size_t i = 0; i < n; i++)
        if (b[i] != 0) return false;
    return true;
}

class MallocDeath : public testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MallocDeath, ZeroSizeAndOverflowAreFatal) {
    struct Case {
        const char *name;
        size_t count;
        size_t size;
        const char *regex;
    };
    const Case cases[] = {
        {"malloc of zero", 1, 0,
         "ERROR: alloc size=0 \\(cnt=1, sz=0\\) test-label.*zu_malloc\\(0\\)"},
        {"calloc zero count", 0, 4, "ERROR: alloc size=0 \\(cnt=0, sz=4\\) test-label"},
        {"calloc zero size", 4, 0, "ERROR: alloc size=0 \\(cnt=4, sz=0\\) test-label"},
        {"calloc product overflows", SIZE_MAX / 4, 16,
         "zu_malloc: Insufficient memory available.*zu_malloc: malloc failure"},
        {"calloc small size overflows after raise to 8", SIZE_MAX / 4, 1,
         "zu_malloc: Insufficient memory available"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(zu_calloc(c.count, c.size, "test-label"), testing::ExitedWithCode(12), c.regex);
    }
    EXPECT_EXIT(zu_malloc(0, nullptr), testing::ExitedWithCode(12), "sz=0\\) \\(null\\)");
    // The heap hands sizes outside its bins to the allocator, so size 0 is a zero-size request.
    EXPECT_EXIT(zu_heap_get(0), testing::ExitedWithCode(12),
                "ERROR: alloc size=0 \\(cnt=1, sz=0\\)");
    EXPECT_EXIT(zu_realloc(nullptr, 0, "x"), testing::ExitedWithCode(12),
                "zu_realloc\\(\\): invalid input, NULL pointer and zero size");
}

TEST(Malloc, BlocksAreAlignedSizedAndCounted) {
    uint64_t mallocs = zu_n_malloc;
    uint64_t frees = zu_n_free;

    char *small = (char *)zu_malloc(1, "one byte");
    EXPECT_EQ((uintptr_t)small % 8, 0u);
    EXPECT_GE(malloc_usable_size(small), 8u);
    memset(small, 0xA5, 8);  // every block holds at least 8 bytes

    // Each element takes at least 8 bytes, so 10 one-byte elements give 80 zero bytes.
    char *zeros = (char *)zu_calloc(10, 1, "ten bytes");
    EXPECT_GE(malloc_usable_size(zeros), 80u);
    EXPECT_TRUE(all_zero(zeros, 80));

    EXPECT_EQ(zu_n_malloc, mallocs + 2);
    zu_free(small, "one byte");
    zu_free(zeros, "ten bytes");
    EXPECT_EQ(zu_n_free, frees + 2);
}

TEST(Malloc, FreeOfNullAndAllOnesIsNotCounted) {
    uint64_t frees = zu_n_free;
    zu_free(nullptr, "null");
    EXPECT_EQ(zu_n_free, frees);

    testing::internal::CaptureStderr();
    zu_free((void *)~(uintptr_t)0, "all-ones");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" free ERROR all-ones\n"), std::string::npos) << err;
    EXPECT_EQ(zu_n_free, frees);

    testing::internal::CaptureStderr();
    zu_free((void *)~(uintptr_t)0, nullptr);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" free ERROR (null)\n"), std::string::npos) << err;
}

TEST(Malloc, ReallocCases) {
    // Null block with a size allocates.
    uint64_t mallocs = zu_n_malloc;
    char *p = (char *)zu_realloc(nullptr, 16, "grow");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zu_n_malloc, mallocs + 1);
    memcpy(p, "0123456789abcde", 16);

    // Growing keeps the contents and reaches the C library's realloc.
    uint64_t reallocs = zu_n_realloc;
    p = (char *)zu_realloc(p, 4096, "grow");
    EXPECT_STREQ(p, "0123456789abcde");
    EXPECT_EQ(zu_n_realloc, reallocs + 1);

    // A size below 8 is raised to 8.
    p = (char *)zu_realloc(p, 3, "shrink");
    EXPECT_GE(malloc_usable_size(p), 8u);
    EXPECT_EQ(memcmp(p, "01234567", 8), 0);

    // Size 0 frees the block and hands back a fresh 8-byte one, never null.
    uint64_t frees = zu_n_free;
    mallocs = zu_n_malloc;
    p = (char *)zu_realloc(p, 0, "zero");
    ASSERT_NE(p, nullptr);
    EXPECT_GE(malloc_usable_size(p), 8u);
    EXPECT_EQ(zu_n_free, frees + 1);
    EXPECT_EQ(zu_n_malloc, mallocs + 1);
    zu_free(p, "done");
    EXPECT_EQ(zu_malloc_len_roundup(37), 37);
}

void malloc_churn(int, void *) {
    for (int i = 0; i < 10000; i++) {
        void *p = zu_malloc((size_t)(i % 300) + 1, "churn");
        p = zu_realloc(p, (size_t)(i % 500) + 1, "churn");
        zu_free(p, "churn");
    }
}

void malloc_idle(int, void *) {}

TEST(Malloc, CountersStayExactAcrossWorkers) {
    // Four workers allocate, resize and free at once; ZU_SEM_MALLOC keeps every count.  An idle
    // section first gives what the executor itself allocates.
    uint64_t mallocs = zu_n_malloc;
    uint64_t reallocs = zu_n_realloc;
    uint64_t frees = zu_n_free;
    zu_parallel(malloc_idle, 4, nullptr);
    uint64_t own_mallocs = zu_n_malloc - mallocs;
    uint64_t own_reallocs = zu_n_realloc - reallocs;
    uint64_t own_frees = zu_n_free - frees;

    mallocs = zu_n_malloc;
    reallocs = zu_n_realloc;
    frees = zu_n_free;
    zu_parallel(malloc_churn, 4, nullptr);
    EXPECT_EQ(zu_n_malloc - mallocs - own_mallocs, 4u * 10000u);
    EXPECT_EQ(zu_n_realloc - reallocs - own_reallocs, 4u * 10000u);
    EXPECT_EQ(zu_n_free - frees - own_frees, 4u * 10000u);
}

TEST(Malloc, BatchedFreesAreReleasedWhenTheOutermostScopeCloses) {
    // Inside a scope the blocks are kept (not yet counted) and released together when the
    // outermost scope closes; the all-ones pointer is still reported and ignored at once.
    void *blocks[3];
    for (void *&b : blocks) b = zu_malloc(40, "batched");
    const uint64_t before = zu_n_free;
    zu_free_batch_begin();
    zu_free_batch_begin();
    for (void *b : blocks) zu_free(b, "batched");
    zu_free(nullptr, "batched");
    zu_free((void *)~(uintptr_t)0, "batched");
    EXPECT_EQ(zu_n_free, before);
    zu_free_batch_end();
    EXPECT_EQ(zu_n_free, before) << "an inner scope's close releases nothing";
    zu_free_batch_end();
    EXPECT_EQ(zu_n_free, before + 3);
    // A close without an open scope does nothing, and frees are direct again.
    zu_free_batch_end();
    zu_free(zu_malloc(8, "direct"), "direct");
    EXPECT_EQ(zu_n_free, before + 4);
}

TEST(Malloc, LongBatchesAreReleasedAlongTheWay) {
    // The kept blocks stay few: a long run of frees is released while the scope is still open.
    constexpr int kBlocks = 1000;
    std::vector<void *> blocks;
    for (int i = 0; i < kBlocks; i++) blocks.push_back(zu_malloc(24, "long batch"));
    const uint64_t before = zu_n_free;
    zu_free_batch_begin();
    for (void *b : blocks) zu_free(b, "long batch");
    const uint64_t released = zu_n_free - before;
    zu_free_batch_end();
    EXPECT_GT(released, 0u);
    EXPECT_LT(released, (uint64_t)kBlocks);
    EXPECT_EQ(zu_n_free - before, (uint64_t)kBlocks);
}

void churn_batched_unclosed(int cpu, void *arg) {
    // Leaves its scope open: the kept blocks are released as the thread ends.
    zu_free_batch_begin();
    malloc_churn(cpu, arg);
}

TEST(Malloc, WorkersEndingInsideABatchReleaseEverything) {
    uint64_t mallocs = zu_n_malloc;
    uint64_t frees = zu_n_free;
    zu_parallel(malloc_idle, 4, nullptr);
    const uint64_t own_mallocs = zu_n_malloc - mallocs;
    const uint64_t own_frees = zu_n_free - frees;

    mallocs = zu_n_malloc;
    frees = zu_n_free;
    zu_parallel(churn_batched_unclosed, 4, nullptr);
    EXPECT_EQ(zu_n_malloc - mallocs - own_mallocs, 4u * 10000u);
    EXPECT_EQ(zu_n_free - frees - own_frees, 4u * 10000u);
}

struct malloc_test_rec {
    uint32_t magic;
    uint32_t payload[5];
};

TEST(Malloc, RecordMacros) {
    struct malloc_test_rec *a = nullptr;
    struct malloc_test_rec *b = nullptr;
    ZU_ALLOC(a, struct malloc_test_rec);
    ZU_GET(b, struct malloc_test_rec);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(all_zero(a, sizeof(*a)));
    EXPECT_TRUE(all_zero(b, sizeof(*b)));
    uint64_t frees = zu_n_free;
    ZU_PUT(a, struct malloc_test_rec);
    ZU_PUT(b, struct malloc_test_rec);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(zu_n_free, frees + 2);
}

TEST(MallocPool, GrowsByStepOrRequest) {
    struct zu_pool *pool = zu_pool_create(1000);
    EXPECT_EQ(pool->grow_step, 1000u);
    EXPECT_EQ(pool->used, 0u);
    EXPECT_EQ(pool->capacity, 0u);
    EXPECT_EQ(pool->block, nullptr);

    char *first = (char *)zu_pool_alloc(pool, 10, 8);
    EXPECT_EQ(pool->capacity, 1000u);
    EXPECT_EQ(pool->used, 80u);
    EXPECT_EQ(first, (char *)pool->block);
    memset(first, 7, 80);

    // Requests that fit come back to back without growth.
    char *second = (char *)zu_pool_alloc(pool, 1, 900);
    EXPECT_EQ(second, (char *)pool->block + 80);
    EXPECT_EQ(pool->capacity, 1000u);

    // A request larger than the step grows the block by the request.
    char *third = (char *)zu_pool_alloc(pool, 2000, 1);
    EXPECT_EQ(pool->capacity, 3000u);
    EXPECT_EQ(pool->used, 2980u);
    EXPECT_EQ(third, (char *)pool->block + 980);
    EXPECT_EQ(pool->block[79], 7);  // the move kept the old bytes

    uint64_t frees = zu_n_free;
    zu_pool_delete(pool);
    EXPECT_EQ(zu_n_free, frees + 2);
}

TEST_F(MallocDeath, PoolOverflowIsFatal) {
    struct zu_pool *pool = zu_pool_create(64);
    EXPECT_EXIT(zu_pool_alloc(pool, SIZE_MAX / 2, 4), testing::ExitedWithCode(12),
                "zu_malloc: Insufficient memory available");
    zu_pool_delete(pool);
}

TEST_F(MallocDeath, HeapBlocksArePackedIntoPages) {
    // Runs in a fresh process so that worker 0's bin for 24 bytes starts empty.
    EXPECT_EXIT(
        {
            char *a = (char *)zu_heap_get(24);
            char *b = (char *)zu_heap_get(24);
            bool ok = b == a + 24 && all_zero(a, 48);
            // A 64 KiB page holds 2730 blocks of 24 bytes; the 2731st starts a new page.
            char *last = b;
            for (int i = 2; i < 2730; i++) last = (char *)zu_heap_get(24);
            ok = ok && last == a + 2729 * 24;
            char *next = (char *)zu_heap_get(24);
            ok = ok && (next < a || next >= a + 65536) && all_zero(next, 24);
            ok = ok && (char *)zu_heap_get(24) == next + 24;
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MallocHeap, SizesOutsideTheBinsUseTheAllocator) {
    char *small = (char *)zu_heap_get(256);
    EXPECT_TRUE(all_zero(small, 256));
    uint64_t frees = zu_n_free;
    zu_heap_put(small, 256);  // heap blocks are never released one by one
    EXPECT_EQ(zu_n_free, frees);

    char *big = (char *)zu_heap_get(300);
    EXPECT_TRUE(all_zero(big, 300));
    zu_heap_put(big, 300);
    EXPECT_EQ(zu_n_free, frees + 1);
}

struct heap_worker_blocks {
    static constexpr int kWorkers = 4;
    static constexpr int kBlocks = 5000;  // more than one page of 48-byte blocks
    uint32_t *blocks[kWorkers + 1][kBlocks];
};

void heap_worker(int, void *arg) {
    heap_worker_blocks *all = (heap_worker_blocks *)arg;
    int w = zu_parallel_id();
    if (w < 1 || w > heap_worker_blocks::kWorkers) return;
    for (int i = 0; i < heap_worker_blocks::kBlocks; i++) {
        uint32_t *block = (uint32_t *)zu_heap_get(48);
        for (int k = 0; k < 12; k++) block[k] = (uint32_t)(w * 100000 + i);
        all->blocks[w][i] = block;
    }
}

TEST(MallocHeap, ParallelWorkersGetDistinctBlocks) {
    // Each worker cuts blocks from its own bins without a lock; no block may be handed out
    // twice or overlap another worker's.
    auto *all = new heap_worker_blocks{};
    zu_parallel(heap_worker, heap_worker_blocks::kWorkers, all);
    for (int w = 1; w <= heap_worker_blocks::kWorkers; w++) {
        SCOPED_TRACE(w);
        for (int i = 0; i < heap_worker_blocks::kBlocks; i++) {
            ASSERT_NE(all->blocks[w][i], nullptr);
            for (int k = 0; k < 12; k++)
                ASSERT_EQ(all->blocks[w][i][k], (uint32_t)(w * 100000 + i));
        }
    }
    delete all;
}

int heap_test_print(const char *, ...) {
    return 0;
}

TEST(MallocHeap, LogFunctionQueryAndSet) {
    zu_heap_func_t current = zu_heap_log(nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(zu_heap_log(nullptr), current);  // null only queries
    EXPECT_EQ(zu_heap_log(heap_test_print), heap_test_print);
    EXPECT_EQ(zu_heap_log(nullptr), heap_test_print);
    zu_heap_log(current);
}

// Fails the child when the report hands its text over as a format.
int heap_checked_print(const char *fmt, ...) {
    if (strcmp(fmt, "%s") != 0) abort();
    va_list ap;
    va_start(ap, fmt);
    const char *text = va_arg(ap, const char *);
    va_end(ap);
    fputs(text, stderr);
    return (int)strlen(text);
}

TEST_F(MallocDeath, HeapReportAtExit) {
    struct Case {
        const char *name;
        zu_heap_func_t print;  // null keeps the default, which logs to stderr
    };
    const Case cases[] = {{"default print", nullptr}, {"caller's print", heap_checked_print}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The report is an exit handler, so this re-executed child must end through exit().
        EXPECT_EXIT(
            {
                setenv("ZU_HEAP_PRINT", "1", 1);
                zu_heap_log(c.print);
                for (int i = 0; i < 3; i++) zu_heap_get(100);
                exit(0);
            },
            testing::ExitedWithCode(0),
            "Memory Heap Information\n-----------------------\n.*0099 \\[01\\] => 3\n.*"
            "Heap range: 1-256 bytes\nPage size: 65536 bytes\nPages: [0-9]+ \\([0-9.]+MB\\)\n"
            "[0-9]+ allocs, 0 misses\n");
    }
    // Without the variable nothing is printed at exit.
    EXPECT_EXIT(
        {
            unsetenv("ZU_HEAP_PRINT");
            zu_heap_get(100);
            exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

class MallocShm : public testing::Test {
  protected:
    void SetUp() override {
        key_ = (int)(0x5a000000 | (getpid() & 0xffffff));
        int probe = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        if (probe == -1) GTEST_SKIP() << "System V shared memory is not available";
        shmctl(probe, IPC_RMID, nullptr);
    }
    void TearDown() override {
        int id = shmget(key_, 0, 0);
        if (id != -1) shmctl(id, IPC_RMID, nullptr);
    }
    int key_ = 0;
};

TEST_F(MallocShm, CreatesThenAttachesExisting) {
    int id1 = -1, id2 = -1;
    char *addr1 = nullptr, *addr2 = nullptr;
    ASSERT_EQ(zu_shmget(&id1, &addr1, key_, 100), -1);
    ASSERT_NE(addr1, nullptr);
    ASSERT_EQ(zu_shmget(&id2, &addr2, key_, 100), 0);
    EXPECT_EQ(id1, id2);
    strcpy(addr1, "shared");
    EXPECT_STREQ(addr2, "shared");

    // The size was raised to whole pages.
    struct shmid_ds info;
    ASSERT_EQ(shmctl(id1, IPC_STAT, &info), 0);
    EXPECT_EQ(info.shm_segsz % (size_t)sysconf(_SC_PAGESIZE), 0u);
    EXPECT_GE(info.shm_segsz, 100u);
    EXPECT_EQ(info.shm_perm.mode & 0777, 0600u);
    shmdt(addr1);
    shmdt(addr2);
}

TEST_F(MallocShm, RefusesSegmentWritableByOthers) {
    int id = shmget(key_, 4096, IPC_CREAT | 0666);
    ASSERT_NE(id, -1);
    int got = -1;
    char *addr = nullptr;
    EXPECT_EQ(zu_shmget(&got, &addr, key_, 4096), 1);
    EXPECT_EQ(addr, nullptr);
}

TEST(HugeMap, OddSizesAreMappedAlignedAndGiveBackEveryPage) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t sizes[] = {1, page - 1, page + 1, ZU_HUGE_PAGE - 1, ZU_HUGE_PAGE + 1,
                            3 * ZU_HUGE_PAGE + 100, 3 * ZU_HUGE_PAGE};
    for (size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        // Warm up once, so that the library's own first-use mappings are not counted
        zu_huge_unmap(zu_huge_map(bytes), bytes);
        const long before = vm_size_kb();
        for (int k = 0; k < 32; k++) {
            auto *m = static_cast<unsigned char *>(zu_huge_map(bytes));
            ASSERT_NE(m, nullptr);
            EXPECT_EQ((uintptr_t)m % ZU_HUGE_PAGE, 0u);
            EXPECT_EQ(m[0], 0);
            EXPECT_EQ(m[bytes - 1], 0);
            m[0] = 1;
            m[bytes - 1] = 2;
            zu_huge_unmap(m, bytes);
        }
        // Each call that left a page behind would grow the mapped size by 32 pages or more
        EXPECT_LE(vm_size_kb() - before, 16) << "kB left mapped";
    }
    EXPECT_EQ(zu_huge_map(0), nullptr);
    zu_huge_unmap(nullptr, 100);
    zu_advise_huge_pages(nullptr, 4 * ZU_HUGE_PAGE);
}

}  // namespace
