// The parallel executor: runs one work function on a number of POSIX threads, hands out worker
// numbers from a process-wide tracking table, and reports the CPU count.

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>

#include <bitset>
#include <cstdint>
#include <mutex>

namespace {

// One record of the tracking table; record 0 is the root record of every thread outside sections.
struct thread_track {
    int32_t id;         // the record's own index while in use; 0 marks a free record
    int32_t parent;     // worker number of the thread that started this worker's section
    uint64_t ncpu;      // worker count recorded for this record's thread; 0 when none
    uint64_t started;   // workers counted against this record that entered their work function
    uint64_t finished;  // ... and that returned from it
};

// The start record of one worker.
struct thread_data {
    void (*function)(int, void *);
    void *arg;
    int32_t cpu_id;         // the worker number
    int32_t affinity;       // non-zero when the worker pins itself
    thread_track *tracker;  // the section's accounting record
};

constexpr size_t kTrackRecords = size_t{1} << 24;
constexpr size_t kWorkerStackBytes = size_t{10} << 20;

// The tracking table: 512 MiB of address space, zero at the start, whose pages never touched
// take no memory. It is an anonymous mapping reserved on first use rather than static storage
// of the library, because whatever walks the library's data segments (the leak checker scans
// them for pointers at every exit) would otherwise read all of it. The records hold no
// pointers. Guarded by ZU_SEM_THREAD: every read and change of a record happens while holding
// it.
thread_track *track_table() {
    static thread_track *const table = [] {
        void *map = mmap(nullptr, kTrackRecords * sizeof(thread_track), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (map == MAP_FAILED) zu_bomb("zu_parallel(): no address space for the thread table\n");
        return static_cast<thread_track *>(map);
    }();
    return table;
}
// Reserved when the library is loaded, so that a process that later limits its address space
// still has the table.
[[maybe_unused]] thread_track *const track_table_at_load = track_table();

// Worker stacks are kept for reuse by the next section: the C library caches only 40 MiB of
// thread stacks, fewer than four 10 MiB stacks, so without this every section of four or more
// workers would map and unmap stacks. Each stack has a guard page below it.
constexpr size_t kStackCacheMax = 64;
std::mutex stack_cache_mutex;  // guards stack_cache and stack_cache_count
void *stack_cache[kStackCacheMax];
size_t stack_cache_count = 0;

size_t parallel_page_bytes() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// Returns the low end of a 10 MiB stack, or null when none can be mapped.
void *parallel_stack_get() {
    {
        std::lock_guard<std::mutex> lock(stack_cache_mutex);
        if (stack_cache_count > 0) return stack_cache[--stack_cache_count];
    }
    const size_t page = parallel_page_bytes();
    void *map = mmap(nullptr, kWorkerStackBytes + page, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    if (mprotect(map, page, PROT_NONE) != 0) {
        munmap(map, kWorkerStackBytes + page);
        return nullptr;
    }
    return static_cast<char *>(map) + page;
}

// Takes back a stack whose thread has been joined (or never started).
void parallel_stack_put(void *stack) {
    if (!stack) return;
    {
        std::lock_guard<std::mutex> lock(stack_cache_mutex);
        if (stack_cache_count < kStackCacheMax) {
            stack_cache[stack_cache_count++] = stack;
            return;
        }
    }
    const size_t page = parallel_page_bytes();
    munmap(static_cast<char *>(stack) - page, kWorkerStackBytes + page);
}

// The calling thread's worker number; 0 in every thread that zu_parallel did not start.
thread_local int32_t parallel_worker_id = 0;

bool parallel_tracing() {
    return (zu_debug & ZU_DEBUG_PARALLEL) != 0;
}

// Fills `set` with the CPUs available to the process and returns their count, or -1 after
// reporting a failed query. On Linux the count is the process's CPU affinity set
// (sched_getaffinity), read for the process (its main thread) so that a pinned worker still sees
// every CPU of the process.
int parallel_query_cpus(cpu_set_t *set) {
    int count = -1;
    CPU_ZERO(set);
    if (sched_getaffinity(getpid(), sizeof(*set), set) == 0) {
        count = CPU_COUNT(set);
    } else {
        // The failure report keeps the message text of the system-control query it stands for.
        perror("sysctl");
    }
    if (parallel_tracing()) fprintf(stderr, "zu_avail_cpus: counted %d cpus.\n", count);
    return count;
}

// Binds the calling worker to CPU slot (number modulo the CPU count) of the process's CPU set.
// On Linux there is no unprivileged request to leave time-shared scheduling, so pinning is the
// single affinity call pthread_setaffinity_np.
void parallel_pin(int32_t worker) {
    cpu_set_t avail;
    int count = parallel_query_cpus(&avail);
    if (count < 2) count = 1;
    int slot = worker % count;
    int cpu = -1;
    for (int c = 0, seen = 0; c < CPU_SETSIZE; c++) {
        if (CPU_ISSET(c, &avail) && seen++ == slot) {
            cpu = c;
            break;
        }
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu < 0 ? slot : cpu, &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof(one), &one) != 0)
        zu_log("WARNING: encountered unexpected problem setting CPU affinity\n");
}

// Runs one worker's work function with its accounting, then frees the worker's record.
void parallel_run_worker(thread_data *td) {
    zu_semaphore_acquire(ZU_SEM_THREAD);
    td->tracker->started++;
    zu_semaphore_release(ZU_SEM_THREAD);

    td->function(td->cpu_id, td->arg);

    zu_semaphore_acquire(ZU_SEM_THREAD);
    td->tracker->finished++;
    track_table()[td->cpu_id] = thread_track{};
    zu_semaphore_release(ZU_SEM_THREAD);
}

// The start routine of every worker thread.
void *parallel_worker_start(void *data) {
    thread_data *td = static_cast<thread_data *>(data);
    parallel_worker_id = td->cpu_id;
    if (td->affinity) parallel_pin(td->cpu_id);
    parallel_run_worker(td);
    return nullptr;
}

}  // namespace

int zu_avail_cpus(void) {
    cpu_set_t avail;
    int count = parallel_query_cpus(&avail);
    return count < 2 ? 1 : count;
}

int zu_parallel_id(void) {
    return parallel_worker_id;
}

int zu_is_parallel(void) {
    return 0;
}

void zu_parallel(void (*func)(int, void *), size_t ncpu, void *arg) {
    if (!func) return;
    const bool trace = parallel_tracing();
    if (trace) zu_log("zu_parallel(%zu, %p)\n", ncpu, arg);

    if (ncpu > MAX_PSW) {
        zu_log("WARNING: zu_parallel() ncpu(%zd) > MAX_PSW(%d), adjusting ncpu\n", ncpu, MAX_PSW);
        ncpu = MAX_PSW;
    }

    // Any non-zero value turns pinning on; it is not a processor mask.
    int32_t affinity = 0;
    if (const char *env = getenv("LIBZU_AFFINITY"))
        affinity = static_cast<int32_t>(static_cast<uint32_t>(strtol(env, nullptr, 16)));
    if (trace) {
        if (affinity)
            zu_log("CPU affinity enabled. (LIBZU_AFFINITY=%d)\n", affinity);
        else
            zu_log("CPU affinity disabled.\n");
    }

    const int32_t self = parallel_worker_id;
    thread_track *const own = &track_table()[self];
    if (ncpu != 0) {
        zu_semaphore_acquire(ZU_SEM_THREAD);
        if (own->ncpu == 0) own->ncpu = ncpu;
        zu_semaphore_release(ZU_SEM_THREAD);
    }

    if (ncpu == 1) {
        // Inline: the work function gets 0 while zu_parallel_id() keeps the caller's number.
        func(0, arg);
        zu_semaphore_acquire(ZU_SEM_THREAD);
        own->ncpu = 0;
        own->started = 0;
        own->finished = 0;
        zu_semaphore_release(ZU_SEM_THREAD);
        return;
    }

    thread_track *accounting = own;
    bool inherited = false;
    if (ncpu == 0) {
        zu_semaphore_acquire(ZU_SEM_THREAD);
        thread_track *rec = own;
        for (;;) {
            if (rec->ncpu != 0) {
                ncpu = rec->ncpu;
                accounting = rec;
                break;
            }
            if (rec->id < 1) {
                ncpu = static_cast<size_t>(zu_avail_cpus());
                accounting = &track_table()[0];
                break;
            }
            rec = &track_table()[rec->parent];
        }
        if (accounting->started != 0) accounting->started--;
        inherited = true;
        zu_semaphore_release(ZU_SEM_THREAD);
    }

    auto *thread_context = static_cast<thread_data *>(
        zu_calloc(ncpu, sizeof(thread_data), "struct thread_data *thread_context"));

    // Take every worker's record before the first thread starts; within one hold of the lock the
    // next free record lies above the one just taken, so the scan goes on from there.
    zu_semaphore_acquire(ZU_SEM_THREAD);
    size_t idx = 1;
    for (size_t k = 0; k < ncpu; k++) {
        while (idx < kTrackRecords && track_table()[idx].id != 0) idx++;
        if (idx >= kTrackRecords) {
            for (size_t j = 0; j < k; j++)
                track_table()[thread_context[j].cpu_id] = thread_track{};
            zu_semaphore_release(ZU_SEM_THREAD);
            zu_free(thread_context, "struct thread_data *thread_context");
            zu_log("Compile-time parallelism limit reached (%d >= %d).\n",
                   static_cast<int>(kTrackRecords), static_cast<int>(kTrackRecords));
            zu_bomb("Unable to track threading.\n");
        }
        thread_track &rec = track_table()[idx];
        rec.id = static_cast<int32_t>(idx);
        rec.parent = self;
        rec.ncpu = ncpu;
        rec.started = 0;
        rec.finished = 0;
        thread_context[k] = thread_data{func, arg, static_cast<int32_t>(idx), affinity, accounting};
        idx++;
    }
    zu_semaphore_release(ZU_SEM_THREAD);

    pthread_t thread_tbl[MAX_PSW];
    void *stack_tbl[MAX_PSW];  // the stack of each created thread, in creation order
    std::bitset<MAX_PSW> not_created;
    size_t nthreadc = 0;
    for (size_t k = 0; k < ncpu; k++) {
        pthread_attr_t attrs;
        pthread_attr_init(&attrs);
        void *stack = parallel_stack_get();
        if (stack)
            pthread_attr_setstack(&attrs, stack, kWorkerStackBytes);
        else
            pthread_attr_setstacksize(&attrs, kWorkerStackBytes);

        if (inherited) {
            for (;;) {
                zu_semaphore_acquire(ZU_SEM_THREAD);
                const uint64_t started = accounting->started;
                const uint64_t finished = accounting->finished;
                zu_semaphore_release(ZU_SEM_THREAD);
                if (started < finished || started - finished < ncpu) break;
                sleep(1);
            }
        }

        pthread_t thread;
        if (pthread_create(&thread, &attrs, parallel_worker_start, &thread_context[k]) != 0) {
            zu_log(
                "ERROR: zu_parallel: pthread_create(0x0, 0x0, 0x%lx, 0x0, 0, %p) failed for "
                "processor "
                "thread # %zu\n",
                reinterpret_cast<unsigned long>(&parallel_worker_start),
                static_cast<void *>(&thread), k);
            not_created.set(k);
            parallel_stack_put(stack);
        } else {
            if (trace)
                zu_log("zu_parallel(): created thread: (thread: %p) (loop: %zu) (nthreadc: %zu)\n",
                       reinterpret_cast<void *>(thread), k, nthreadc);
            stack_tbl[nthreadc] = stack;
            thread_tbl[nthreadc++] = thread;
        }
        pthread_attr_destroy(&attrs);
    }

    if (trace) {
        for (size_t i = 0; i < nthreadc; i++)
            zu_log("zu_parallel(): thread_tbl[%zu] = %p\n", i,
                   reinterpret_cast<void *>(thread_tbl[i]));
    }

    for (size_t i = 0; i < nthreadc; i++) {
        if (trace)
            zu_log(
                "zu_parallel(): waiting for thread %p to complete:\t(loop:%zu) (nthreadc:%zu) "
                "(nthreade:%zu)\n",
                reinterpret_cast<void *>(thread_tbl[i]), i, nthreadc, i);
        int ret = pthread_join(thread_tbl[i], nullptr);
        if (ret != 0)
            zu_log("pthread_join(thread_tbl[%zu]=%p) ret=%d\n", i,
                   reinterpret_cast<void *>(thread_tbl[i]), ret);
        else
            parallel_stack_put(
                stack_tbl[i]);  // a thread that was not joined may still use its stack
        pthread_t joined = thread_tbl[i];
        thread_tbl[i] = static_cast<pthread_t>(-1);
        if (trace)
            zu_log(
                "zu_parallel(): thread completed: (thread: %p)\t(loop:%zu) (nthreadc:%zu) "
                "(nthreade:%zu)\n",
                reinterpret_cast<void *>(joined), i, nthreadc, i + 1);
    }

    // A worker whose thread could not be created still runs, on this thread after the join and
    // under its own number, so that no work is lost.
    if (not_created.any()) {
        const int32_t saved = parallel_worker_id;
        for (size_t k = 0; k < ncpu; k++) {
            if (!not_created.test(k)) continue;
            parallel_worker_id = thread_context[k].cpu_id;
            parallel_run_worker(&thread_context[k]);
        }
        parallel_worker_id = saved;
    }

    if (trace) {
        zu_log("zu_parallel(): %zu threads created.  %zu threads exited.\n", nthreadc, nthreadc);
        zu_log("zu_parallel(%zd) complete\n", ncpu);
    }

    zu_free(thread_context, "struct thread_data *thread_context");
}
