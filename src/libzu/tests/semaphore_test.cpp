// Tests of the named semaphores: registration numbers, table growth limits and mutual exclusion.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>

namespace {

TEST(Semaphore, LibrarySemaphoresHaveFixedNumbers) {
    struct Case {
        const char *name;
        int number;
    };
    const Case cases[] = {
        {"SEM_LOCK", 1},          {"ZU_SEM_GENERAL", 2}, {"ZU_SEM_SYSCALL", 3},
        {"ZU_SEM_MAPPEDFILE", 4}, {"ZU_SEM_THREAD", 5},  {"ZU_SEM_MALLOC", 6},
        {"ZU_SEM_DATETIME", 7},   {"ZU_SEM_DIR", 8},     {"ZU_SEM_LOG_HOOK", 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Registering a known name returns its existing number instead of adding an entry, so this
        // loop can run without changing the numbering.
        EXPECT_EQ(zu_semaphore_register(c.name), c.number);
    }
    EXPECT_EQ(ZU_SEM_GENERAL, 2);
    EXPECT_EQ(ZU_SEM_SYSCALL, 3);
    EXPECT_EQ(ZU_SEM_MAPPEDFILE, 4);
}

// Names live for the whole process: the registry keeps the pointer.
char semaphore_test_copy[] = "SemaphoreTest.name";

TEST(Semaphore, RegistrationComparesNames) {
    int first = zu_semaphore_register("SemaphoreTest.name");
    // Only a lower bound can be checked, because other tests in the same process may have
    // registered names earlier. The numbers 1 to 9 belong to the library.
    EXPECT_GE(first, 10);
    EXPECT_EQ(zu_semaphore_register(semaphore_test_copy), first);  // by text, not by pointer
    int other = zu_semaphore_register("SemaphoreTest.other");
    EXPECT_NE(other, first);
    EXPECT_EQ(zu_semaphore_register(nullptr), zu_semaphore_register(""));  // null is empty
}

TEST(Semaphore, FirstNewNameInFreshProcessGetsTen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test binary afresh for the child, so no other test has taken
    // a number yet. The child passes its verdict back through the exit status.
    EXPECT_EXIT(_exit(zu_semaphore_register("SemaphoreTest.fresh") == 10 ? 0 : 1),
                testing::ExitedWithCode(0), "");
}

TEST(Semaphore, FreeEmptiesRegistry) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in a child because emptying the registry also drops the library's names, which would
    // upset the other tests. New names therefore start at 1 here instead of 10.
    EXPECT_EXIT(
        {
            zu_semaphore_free();
            bool ok = zu_semaphore_register("SemaphoreTest.a") == 1;
            ok = ok && zu_semaphore_register("SemaphoreTest.b") == 2;
            ok = ok && zu_semaphore_register("SemaphoreTest.a") == 1;
            zu_semaphore_init(0);  // a request for no entries still makes entry 0 ready
            zu_semaphore_acquire(0);
            zu_semaphore_release(0);
            zu_semaphore_acquire(2);
            zu_semaphore_release(2);
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Semaphore, TableGrowsUpToLimit) {
    // No init call comes first: acquiring number 700 makes the table large enough by itself. A
    // table of 1024 entries has 1023 as its last number.
    zu_semaphore_acquire(700);
    zu_semaphore_release(700);
    zu_semaphore_init(1024);
    zu_semaphore_acquire(1023);
    zu_semaphore_release(1023);
}

TEST(Semaphore, BadNumbersExitWithStatus2) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *name;
        int number;
        const char *regex;
    };
    // Negative numbers are refused like numbers past the table, never used as indexes.
    const Case cases[] = {
        {"past the table", 1024, "could not initialize 1025 semaphores, max is 1024"},
        {"minus one", -1, "could not initialize 0 semaphores, max is 1024"},
        {"minus five", -5, "could not initialize -4 semaphores, max is 1024"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Using number n asks for n + 1 entries, which explains the reported values: 1024 gives
        // 1025, -1 gives 0 and -5 gives -4.
        EXPECT_EXIT(zu_semaphore_acquire(c.number), testing::ExitedWithCode(2), c.regex);
        EXPECT_EXIT(zu_semaphore_release(c.number), testing::ExitedWithCode(2), c.regex);
    }
    // Here the argument is already a count, so it is reported unchanged.
    EXPECT_EXIT(zu_semaphore_init(5000), testing::ExitedWithCode(2),
                "^zu_semaphore_init\\(\\): could not initialize 5000 semaphores, max is 1024\n$");
}

struct semaphore_counter {
    int sem;
    long value;
};

void semaphore_count_up(int, void *arg) {
    semaphore_counter *counter = (semaphore_counter *)arg;
    for (int i = 0; i < 20000; i++) {
        // Taken and released once per increment rather than around the loop, so the workers
        // compete for the lock 20000 times each.
        zu_semaphore_acquire(counter->sem);
        // A plain read-modify-write: only the lock keeps increments from being lost.
        volatile long *v = &counter->value;
        *v = *v + 1;
        zu_semaphore_release(counter->sem);
    }
}

TEST(Semaphore, ExcludesConcurrentWorkers) {
    // Registered before the workers start, so they all share one number through the counter.
    semaphore_counter counter{zu_semaphore_register("SemaphoreTest.counter"), 0};
    zu_parallel(semaphore_count_up, 4, &counter);
    EXPECT_EQ(counter.value, 4 * 20000);
}

}  // namespace
