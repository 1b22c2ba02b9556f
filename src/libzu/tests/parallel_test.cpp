// Tests of the parallel executor, worker numbering, and the thread services around it.

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/hook.h>
#include <zu/log.h>
#include <zu/parallel.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// Captures everything logged while it lives (the log hooks in force are saved and put back).
class LogCapture {
  public:
    LogCapture() {
        zu_log_hook_save_all(&saved_);
        zu_log_hook_delete_all();
        zu_log_add_hook(&LogCapture::hook, this);
    }
    ~LogCapture() {
        zu_log_hook_restore_all(&saved_);
        zu_hook_delete_all(&saved_);
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(mu_);
        return text_;
    }

  private:
    static int hook(void *client, void *data) {
        auto *self = static_cast<LogCapture *>(client);
        std::lock_guard<std::mutex> lock(self->mu_);
        self->text_ += static_cast<const char *>(data);
        return 0;
    }
    zu_hook_list saved_{};
    std::mutex mu_;
    std::string text_;
};

// Sets zu_debug bits for one scope.
class DebugBits {
  public:
    explicit DebugBits(int bits) : old_(zu_debug) { zu_debug |= bits; }
    ~DebugBits() { zu_debug = old_; }

  private:
    int old_;
};

// Sets or clears one environment variable for one scope.
class EnvVar {
  public:
    EnvVar(const char *name, const char *value) : name_(name) {
        if (const char *old = getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char *name_;
    bool had_ = false;
    std::string old_;
};

int gettid_now() {
    return static_cast<int>(syscall(SYS_gettid));
}

// What one worker saw: the number it received, zu_parallel_id(), and its kernel thread id.
struct WorkerSeen {
    int received;
    int parallel_id;
    int tid;
};

struct Recorder {
    std::mutex mu;
    std::vector<WorkerSeen> seen;

    static void work(int worker, void *arg) {
        auto *self = static_cast<Recorder *>(arg);
        WorkerSeen s{worker, zu_parallel_id(), zu_thread_id()};
        std::lock_guard<std::mutex> lock(self->mu);
        self->seen.push_back(s);
    }
    std::vector<int> numbers() {
        std::vector<int> out;
        for (const auto &s : seen) out.push_back(s.received);
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::vector<int> one_to(int n) {
    std::vector<int> out;
    for (int i = 1; i <= n; i++) out.push_back(i);
    return out;
}

size_t run_count(size_t ncpu) {
    Recorder rec;
    zu_parallel(Recorder::work, ncpu, &rec);
    return rec.seen.size();
}

}  // namespace

TEST(ParallelSection, NullFunctionAndInlineSection) {
    // A null work function does nothing at all (and must not crash).
    zu_parallel(nullptr, 4, nullptr);

    Recorder rec;
    zu_parallel(Recorder::work, 1, &rec);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].received, 0);
    EXPECT_EQ(rec.seen[0].parallel_id, 0);
    EXPECT_EQ(rec.seen[0].tid, gettid_now()) << "ncpu 1 must run on the calling thread";
}

TEST(ParallelSection, ExplicitCountsNumberWorkersFromOne) {
    struct Case {
        const char *name;
        size_t ncpu;
    };
    const Case cases[] = {{"two", 2}, {"three", 3}, {"eight", 8}, {"sixty-four", 64}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two sections in a row both number from 1: the first one's records were freed.
        for (int round = 0; round < 2; round++) {
            Recorder rec;
            zu_parallel(Recorder::work, c.ncpu, &rec);
            EXPECT_EQ(rec.numbers(), one_to(static_cast<int>(c.ncpu)));
            std::set<int> tids;
            for (const auto &s : rec.seen) {
                EXPECT_EQ(s.parallel_id, s.received);
                EXPECT_NE(s.tid, gettid_now());
                tids.insert(s.tid);
            }
            EXPECT_EQ(tids.size(), c.ncpu) << "every worker has its own thread";
        }
    }
    EXPECT_EQ(zu_parallel_id(), 0);
}

TEST(ParallelSection, PerWorkerSlotsNeedNoLock) {
    // The intended use: each worker writes only the slot of its own number.
    static long slots[MAX_PSW + 1];
    memset(slots, 0, sizeof(slots));
    auto work = [](int worker, void *) {
        for (int i = 0; i < 10000; i++) slots[zu_parallel_id()] += worker;
    };
    zu_parallel(work, 16, nullptr);
    long total = 0;
    for (long v : slots) total += v;
    EXPECT_EQ(total, 10000L * (16 * 17 / 2));
    EXPECT_EQ(slots[0], 0);
}

TEST(ParallelSection, ZeroCountFromMainThreadFollowsRootRecord) {
    const size_t avail = static_cast<size_t>(zu_avail_cpus());
    // An inline section clears the root's recorded count: 0 then means every available CPU.
    run_count(1);
    EXPECT_EQ(run_count(0), avail);
    {
        Recorder rec;
        zu_parallel(Recorder::work, 0, &rec);
        EXPECT_EQ(rec.numbers(), one_to(static_cast<int>(avail)));
    }
    // The first explicit count is kept; a later explicit count does not replace it.
    EXPECT_EQ(run_count(8), 8u);
    EXPECT_EQ(run_count(0), 8u);
    EXPECT_EQ(run_count(3), 3u);
    EXPECT_EQ(run_count(0), 8u);
    run_count(1);
    EXPECT_EQ(run_count(0), avail);
}

namespace {

// Outer workers run their nested sections one at a time and stay until all are done, so each
// nested section sees exactly the outer workers' numbers in use.
struct Nested {
    std::mutex serial;
    std::mutex mu;
    std::condition_variable all_done;
    size_t done = 0;
    size_t outer_ncpu = 0;
    size_t nested_ncpu = 0;
    std::vector<std::vector<WorkerSeen>> inner;  // per outer worker number
    std::vector<int> outer_after;                // zu_parallel_id() of the outer worker afterwards

    static void outer(int worker, void *arg) {
        auto *self = static_cast<Nested *>(arg);
        Recorder rec;
        {
            std::lock_guard<std::mutex> lock(self->serial);
            zu_parallel(Recorder::work, self->nested_ncpu, &rec);
        }
        std::unique_lock<std::mutex> lock(self->mu);
        self->inner[worker] = rec.seen;
        self->outer_after[worker] = zu_parallel_id();
        if (++self->done == self->outer_ncpu) self->all_done.notify_all();
        self->all_done.wait(lock, [self] { return self->done == self->outer_ncpu; });
    }
};

}  // namespace

TEST(ParallelSection, NestedSectionsTakeTheLowestFreeNumbers) {
    struct Case {
        const char *name;
        size_t outer;
        size_t nested;    // count passed by the outer workers
        size_t expected;  // workers each nested section runs
    };
    const Case cases[] = {
        {"inherit three", 3, 0, 3},
        {"inherit five", 5, 0, 5},
        {"explicit two inside four", 4, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Nested n;
        n.outer_ncpu = c.outer;
        n.nested_ncpu = c.nested;
        n.inner.resize(c.outer + 1);
        n.outer_after.assign(c.outer + 1, -1);
        zu_parallel(Nested::outer, c.outer, &n);
        for (size_t w = 1; w <= c.outer; w++) {
            SCOPED_TRACE(w);
            std::vector<int> got;
            for (const auto &s : n.inner[w]) {
                EXPECT_EQ(s.parallel_id, s.received);
                got.push_back(s.received);
            }
            std::sort(got.begin(), got.end());
            std::vector<int> want;
            for (size_t i = 1; i <= c.expected; i++) want.push_back(static_cast<int>(c.outer + i));
            EXPECT_EQ(got, want);
            EXPECT_EQ(n.outer_after[w], static_cast<int>(w));
        }
    }
}

TEST(ParallelSection, CountAboveMaxPswIsReducedWithWarning) {
    struct Case {
        const char *name;
        size_t ncpu;
        const char *warning;
    };
    const Case cases[] = {
        {"4097", 4097, "WARNING: zu_parallel() ncpu(4097) > MAX_PSW(4096), adjusting ncpu\n"},
        {"minus one", static_cast<size_t>(-1),
         "WARNING: zu_parallel() ncpu(-1) > MAX_PSW(4096), adjusting ncpu\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        std::string logged;
        {
            LogCapture capture;
            zu_parallel(Recorder::work, c.ncpu, &rec);
            logged = capture.text();
        }
        EXPECT_NE(logged.find(c.warning), std::string::npos) << logged;
        EXPECT_EQ(rec.numbers(), one_to(MAX_PSW)) << "worker number MAX_PSW is handed out";
    }
}

TEST(ParallelSection, TracesSectionWhenDebugBitSet) {
    std::string logged;
    {
        DebugBits bits(ZU_DEBUG_PARALLEL);
        EnvVar env("LIBZU_AFFINITY", nullptr);
        LogCapture capture;
        run_count(2);
        logged = capture.text();
    }
    for (const char *line :
         {"CPU affinity disabled.\n", "zu_parallel(): 2 threads created.  2 threads exited.\n",
          "zu_parallel(2) complete\n", "zu_parallel(): thread_tbl[1] = "}) {
        EXPECT_NE(logged.find(line), std::string::npos) << line;
    }

    // Without the bit a section logs nothing.
    LogCapture quiet;
    run_count(2);
    EXPECT_EQ(quiet.text(), "");
}

namespace {

// Each worker reports the CPUs its thread may run on.
struct AffinitySeen {
    std::mutex mu;
    std::vector<std::pair<int, cpu_set_t>> masks;

    static void work(int worker, void *arg) {
        auto *self = static_cast<AffinitySeen *>(arg);
        cpu_set_t set;
        CPU_ZERO(&set);
        pthread_getaffinity_np(pthread_self(), sizeof(set), &set);
        std::lock_guard<std::mutex> lock(self->mu);
        self->masks.emplace_back(worker, set);
    }
};

}  // namespace

TEST(ParallelSection, AffinityVariableTurnsPinningOn) {
    struct Case {
        const char *name;
        const char *value;
        bool pins;
        const char *trace;
    };
    const Case cases[] = {
        {"zero", "0", false, "CPU affinity disabled.\n"},
        {"ff", "ff", true, "CPU affinity enabled. (LIBZU_AFFINITY=255)\n"},
        {"minus one", "-1", true, "CPU affinity enabled. (LIBZU_AFFINITY=-1)\n"},
        {"low bits zero", "100000000", false, "CPU affinity disabled.\n"},
    };
    cpu_set_t process;
    CPU_ZERO(&process);
    ASSERT_EQ(sched_getaffinity(getpid(), sizeof(process), &process), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &process)) cpus.push_back(c);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AffinitySeen seen;
        std::string logged;
        {
            EnvVar env("LIBZU_AFFINITY", c.value);
            DebugBits bits(ZU_DEBUG_PARALLEL);
            LogCapture capture;
            zu_parallel(AffinitySeen::work, 3, &seen);
            logged = capture.text();
        }
        EXPECT_NE(logged.find(c.trace), std::string::npos) << logged;
        ASSERT_EQ(seen.masks.size(), 3u);
        for (const auto &[worker, mask] : seen.masks) {
            SCOPED_TRACE(worker);
            if (c.pins) {
                // Worker w is bound to slot w modulo the CPU count of the process's CPU set.
                cpu_set_t want;
                CPU_ZERO(&want);
                CPU_SET(cpus[static_cast<size_t>(worker) % cpus.size()], &want);
                EXPECT_TRUE(CPU_EQUAL(&mask, &want));
            } else {
                EXPECT_EQ(CPU_COUNT(&mask), static_cast<int>(cpus.size()));
            }
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define PARALLEL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARALLEL_UNDER_ASAN 1
#endif
#endif

TEST(ParallelDeathTest, WorkerWithoutThreadRunsOnCaller) {
#ifdef PARALLEL_UNDER_ASAN
    GTEST_SKIP() << "an address-space limit cannot be combined with the address sanitizer";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With the address space nearly full no 10 MiB worker stack can be mapped, so every thread
    // creation fails; each worker must still run, on the caller, under its own number.
    // The forked child ends with _exit, never exit, so no exit handler of the parent runs twice.
    auto child = [] {
        long pages = 0;
        if (FILE *f = fopen("/proc/self/statm", "r")) {
            if (fscanf(f, "%ld", &pages) != 1) pages = 0;
            fclose(f);
        }
        if (pages <= 0) _exit(2);
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max =
            static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (4 << 20);
        if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
        for (int round = 0; round < 2; round++) {
            Recorder rec;
            rec.seen.reserve(8);
            zu_parallel(Recorder::work, 4, &rec);
            if (rec.numbers() != one_to(4)) _exit(4);
            for (const auto &s : rec.seen)
                if (s.parallel_id != s.received || s.tid != gettid_now()) _exit(5);
            if (zu_parallel_id() != 0) _exit(6);
        }
        _exit(0);
    };
    EXPECT_EXIT(
        child(), testing::ExitedWithCode(0),
        "ERROR: zu_parallel: pthread_create\\(0x0, 0x0, 0x[0-9a-f]+, 0x0, 0, .*\\) failed for "
        "processor thread # 3");
#endif
}

TEST(ParallelQuery, CpuCountAndConstantAnswers) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(zu_avail_cpus(), std::max(1, CPU_COUNT(&set)));

    EXPECT_EQ(zu_is_parallel(), 0);
    EXPECT_EQ(zu_simd_level(), 0);
    struct Case {
        const char *name;
        int level;
        int supported;
    };
    const Case cases[] = {{"minus one", -1, 1}, {"none", 0, 1}, {"one", 1, 0}, {"high", 7, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_simd_supported(c.level), c.supported);
    }

    // zu_is_parallel answers 0 inside a section too.
    std::atomic<int> answers{0};
    zu_parallel(
        [](int, void *arg) { static_cast<std::atomic<int> *>(arg)->fetch_add(zu_is_parallel()); },
        4, &answers);
    EXPECT_EQ(answers.load(), 0);
}

TEST(ThreadLayer, CreateJoinAndIdentity) {
    struct Seen {
        int parallel_id = -1;
        int tid = 0;
    };
    struct Case {
        const char *name;
        int result;
    };
    const Case cases[] = {{"zero", 0}, {"positive", 42}, {"negative", -7}, {"min", INT32_MIN}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct Arg {
            int result;
            Seen seen;
        } arg{c.result, {}};
        pthread_t thr;
        ASSERT_EQ(zu_thrd_create(
                      &thr,
                      [](void *p) {
                          auto *a = static_cast<Arg *>(p);
                          a->seen.parallel_id = zu_parallel_id();
                          a->seen.tid = zu_thread_id();
                          return a->result;
                      },
                      &arg),
                  1);
        int res = 12345;
        ASSERT_EQ(zu_thrd_join(thr, &res), 1);
        EXPECT_EQ(res, c.result) << "the 32-bit result survives the pointer-sized exit value";
        EXPECT_EQ(arg.seen.parallel_id, 0) << "threads of zu_thrd_create are outside every section";
        EXPECT_NE(arg.seen.tid, zu_thread_id());
    }

    // A null out result still joins.
    pthread_t thr;
    ASSERT_EQ(zu_thrd_create(
                  &thr, [](void *) { return 5; }, nullptr),
              1);
    EXPECT_EQ(zu_thrd_join(thr, nullptr), 1);

    // No start function: nothing runs and the handle is cleared.
    memset(&thr, 0xab, sizeof(thr));
    EXPECT_EQ(zu_thrd_create(&thr, nullptr, nullptr), 0);
    EXPECT_EQ(thr, pthread_t{});

    EXPECT_EQ(zu_thread_id(), getpid()) << "the test body runs on the main thread";
    EXPECT_EQ(zu_parallel_id(), 0);
}

TEST(ThreadLayer, MutexTrylockAndConditions) {
    pthread_mutex_t mtx;
    ASSERT_EQ(zu_mtx_init(&mtx), 1);
    ASSERT_EQ(zu_mtx_lock(&mtx), 1);
    auto try_from_other = [](void *p) {
        auto *m = static_cast<pthread_mutex_t *>(p);
        int got = zu_mtx_trylock(m);
        if (got) zu_mtx_unlock(m);
        return got;
    };
    pthread_t thr;
    int res = -1;
    ASSERT_EQ(zu_thrd_create(&thr, try_from_other, &mtx), 1);
    ASSERT_EQ(zu_thrd_join(thr, &res), 1);
    EXPECT_EQ(res, 0) << "held elsewhere";
    ASSERT_EQ(zu_mtx_unlock(&mtx), 1);
    ASSERT_EQ(zu_thrd_create(&thr, try_from_other, &mtx), 1);
    ASSERT_EQ(zu_thrd_join(thr, &res), 1);
    EXPECT_EQ(res, 1);

    // Three waiters released by one broadcast, one more by a signal.
    struct Gate {
        pthread_mutex_t mtx;
        pthread_cond_t cnd;
        int open = 0;
        int waiting = 0;
        int through = 0;
    } gate;
    ASSERT_EQ(zu_mtx_init(&gate.mtx), 1);
    ASSERT_EQ(zu_cnd_init(&gate.cnd), 1);
    auto waiter = [](void *p) {
        auto *g = static_cast<Gate *>(p);
        int ok = zu_mtx_lock(&g->mtx);
        g->waiting++;
        zu_cnd_broadcast(&g->cnd);  // tell the main thread one more is waiting
        while (!g->open) ok &= zu_cnd_wait(&g->cnd, &g->mtx);
        g->open--;
        g->through++;
        zu_cnd_broadcast(&g->cnd);  // tell the main thread one more went through
        ok &= zu_mtx_unlock(&g->mtx);
        return ok;
    };
    pthread_t threads[4];
    for (pthread_t &t : threads) ASSERT_EQ(zu_thrd_create(&t, waiter, &gate), 1);
    zu_mtx_lock(&gate.mtx);
    while (gate.waiting < 4) zu_cnd_wait(&gate.cnd, &gate.mtx);
    gate.open = 3;
    EXPECT_EQ(zu_cnd_broadcast(&gate.cnd), 1);
    while (gate.through < 3) zu_cnd_wait(&gate.cnd, &gate.mtx);
    gate.open = 1;
    EXPECT_EQ(zu_cnd_signal(&gate.cnd), 1);
    zu_mtx_unlock(&gate.mtx);
    for (pthread_t t : threads) {
        ASSERT_EQ(zu_thrd_join(t, &res), 1);
        EXPECT_EQ(res, 1);
    }
    EXPECT_EQ(gate.through, 4);
    zu_cnd_destroy(&gate.cnd);
    zu_mtx_destroy(&gate.mtx);
    zu_mtx_destroy(&mtx);
}

TEST(ThreadLayer, Snooze) {
    struct Case {
        const char *name;
        int64_t usec;
        int result;
    };
    const Case cases[] = {
        {"negative", -1, 1}, {"most negative", INT64_MIN, 1}, {"zero", 0, 0}, {"short", 1000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_snooze(c.usec), c.result);
    }
}

TEST(ThreadDeathTest, NiceSetChangesPriority) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The forked child ends with _exit, never exit, so no exit handler of the parent runs twice.
    auto child = [] {
        errno = 0;
        int before = getpriority(PRIO_PROCESS, 0);
        zu_debug = ZU_DEBUG_PARALLEL;
        zu_nice_set(before + 1);
        _exit(getpriority(PRIO_PROCESS, 0) == before + 1 ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0),
                "zu_nice_set\\(\\) Priority changed from -?[0-9]+ to -?[0-9]+");
}

namespace {

std::atomic<int> sigint_calls{0};
void count_sigint(int) {
    sigint_calls++;
}

// Installs a counting SIGINT handler for one scope and puts the old one back afterwards.
class SigintCounter {
  public:
    SigintCounter() {
        struct sigaction sa;
        memset(&sa, 0, sizeof(sa));
        sa.sa_handler = count_sigint;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old_);
        sigint_calls = 0;
    }
    ~SigintCounter() { sigaction(SIGINT, &old_, nullptr); }

  private:
    struct sigaction old_;
};

void (*current_handler(int sig))(int) {
    struct sigaction sa;
    sigaction(sig, nullptr, &sa);
    return sa.sa_handler;
}

}  // namespace

TEST(ThreadInterrupt, DeferredSignalReachesHandlerAfterRestore) {
    SigintCounter counter;
    const int sigs[] = {SIGINT, SIGHUP, SIGQUIT, SIGTSTP};
    void (*before[4])(int);
    for (int i = 0; i < 4; i++) before[i] = current_handler(sigs[i]);

    // A pair with no signal leaves every handler as it was.
    ASSERT_EQ(zu_interrupt_suspend(), 0);
    EXPECT_NE(current_handler(SIGINT), count_sigint);
    ASSERT_EQ(zu_interrupt_restore(), 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(current_handler(sigs[i]), before[i]) << sigs[i];
    EXPECT_EQ(sigint_calls.load(), 0);

    // Two signals inside the stretch arrive once, after the restore.
    ASSERT_EQ(zu_interrupt_suspend(), 0);
    raise(SIGINT);
    raise(SIGINT);
    EXPECT_EQ(sigint_calls.load(), 0);
    ASSERT_EQ(zu_interrupt_restore(), 0);
    EXPECT_EQ(sigint_calls.load(), 1);
    EXPECT_EQ(current_handler(SIGINT), count_sigint);

    // A nested pair keeps deferring until the outermost restore.
    sigint_calls = 0;
    ASSERT_EQ(zu_interrupt_suspend(), 0);
    ASSERT_EQ(zu_interrupt_suspend(), 0);
    raise(SIGINT);
    ASSERT_EQ(zu_interrupt_restore(), 0);
    EXPECT_EQ(sigint_calls.load(), 0);
    ASSERT_EQ(zu_interrupt_restore(), 0);
    EXPECT_EQ(sigint_calls.load(), 1);
    EXPECT_EQ(current_handler(SIGINT), count_sigint);

    // A restore without a suspend reports a failure and changes nothing.
    EXPECT_EQ(zu_interrupt_restore(), 1);
    EXPECT_EQ(current_handler(SIGINT), count_sigint);
}
