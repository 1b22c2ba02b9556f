// Tests of the work the library does when it is loaded.

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zu/dir.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>

#include <string>

// Checks what the library has set up before a test calls it: its own semaphores and the initial
// directory. Registering a known name again must return its existing number, which must also match
// the ZU_SEM constants.
TEST(LibInit, OwnSemaphoresHaveFixedNumbers) {
    struct Case {
        const char *name;
        int expected;
    };
    const Case cases[] = {
        {"ZU_SEM_GENERAL", 2}, {"ZU_SEM_SYSCALL", 3},  {"ZU_SEM_MAPPEDFILE", 4},
        {"ZU_SEM_THREAD", 5},  {"ZU_SEM_MALLOC", 6},   {"ZU_SEM_DATETIME", 7},
        {"ZU_SEM_DIR", 8},     {"ZU_SEM_LOG_HOOK", 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_semaphore_register(c.name), c.expected);
    }
    EXPECT_EQ(ZU_SEM_GENERAL, 2);
    EXPECT_EQ(ZU_SEM_SYSCALL, 3);
    EXPECT_EQ(ZU_SEM_MAPPEDFILE, 4);
}

TEST(LibInit, InitialDirectorySurvivesChdir) {
    char start[PATH_MAX];
    ASSERT_NE(getcwd(start, sizeof(start)), nullptr);
    char start_real[PATH_MAX];
    ASSERT_NE(realpath(start, start_real), nullptr);

    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/zu_iwd_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    ASSERT_EQ(chdir(tmpl), 0);

    char buf[1024];
    EXPECT_STREQ(zu_getiwd(buf, sizeof(buf)), start_real);
    // With a null buffer the result is allocated, and the caller releases it with zu_free.
    char *fresh = zu_getiwd(nullptr, 0);
    EXPECT_STREQ(fresh, start_real);
    zu_free(fresh, "test");

    // A short buffer gets a cut, terminated copy.
    char small[4] = {'x', 'x', 'x', 'x'};
    // Four bytes hold three characters and the terminator, which must replace the last 'x'.
    EXPECT_EQ(zu_getiwd(small, sizeof(small)), small);
    EXPECT_EQ(std::string(small), std::string(start_real).substr(0, 3));

    // Leaves the temporary directory before removing it, so later tests start where this one did.
    ASSERT_EQ(chdir(start), 0);
    rmdir(tmpl);
}
