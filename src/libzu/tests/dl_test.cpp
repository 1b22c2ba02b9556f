// Tests of the dynamic-loading wrappers and the deferred release of libraries.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zu/dl.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string plugin_path(int n) {
    return std::string(ZU_TEST_PLUGIN_DIR) + "/zu_test_plugin" + std::to_string(n) + ".so";
}

using IdFn = int (*)(void);

class DlTest : public testing::Test {
  protected:
    // The log named by ZU_TEST_PLUGIN_LOG is kept when it is already set, so that the child
    // of a death test, which runs SetUp again, writes where the parent reads.
    void SetUp() override {
        if (const char *inherited = getenv("ZU_TEST_PLUGIN_LOG")) {
            log_ = inherited;
            return;
        }
        char tmpl[] = "/tmp/zu_dl_XXXXXX";
        const int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        log_ = tmpl;
        setenv("ZU_TEST_PLUGIN_LOG", log_.c_str(), 1);
    }
    void TearDown() override {
        zu_dlunload();
        unsetenv("ZU_TEST_PLUGIN_LOG");
        unlink(log_.c_str());
    }
    std::string unloaded() const {
        std::ifstream in(log_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string log_;
};

}  // namespace

TEST_F(DlTest, WrappersLoadAndFindSymbols) {
    void *h = zu_dlopen(plugin_path(1).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << zu_dlerror();
    auto id = reinterpret_cast<IdFn>(zu_dlsym(h, "zu_test_plugin_id"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id(), 1);
    EXPECT_EQ(zu_dlsym(h, "no_such_symbol"), nullptr);
    EXPECT_NE(zu_dlerror(), nullptr);
    EXPECT_EQ(zu_dlerror(), nullptr);  // read once, then cleared

    EXPECT_EQ(zu_dlopen("/no/such/library.so", RTLD_NOW), nullptr);
    EXPECT_NE(zu_dlerror(), nullptr);

    // Closing is deferred: the code stays usable until the release.
    EXPECT_EQ(zu_dlclose(h), 0);
    EXPECT_EQ(id(), 1);
    EXPECT_EQ(unloaded(), "");
    EXPECT_EQ(zu_dlunload(), 0);
    EXPECT_EQ(unloaded(), "1");
}

TEST_F(DlTest, UnloadClosesNewestFirst) {
    void *h[4] = {};
    for (int n = 1; n <= 3; ++n) {
        h[n] = zu_dlopen(plugin_path(n).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h[n], nullptr) << zu_dlerror();
    }
    // Recorded in an order unlike the load order.
    for (int n : {2, 3, 1}) EXPECT_EQ(zu_dlclose(h[n]), 0);
    EXPECT_EQ(zu_dlunload(), 0);
    EXPECT_EQ(unloaded(), "132");

    // Nothing left: a second release does nothing; a later record starts a new list.
    EXPECT_EQ(zu_dlunload(), 0);
    void *again = zu_dlopen(plugin_path(2).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(zu_dlclose(again), 0);
    EXPECT_EQ(zu_dlunload(), 0);
    EXPECT_EQ(unloaded(), "1322");
}

TEST_F(DlTest, ListGrowsPastItsFirstCapacity) {
    // Each load raises the library's reference count; each recorded handle drops one.
    void *first = zu_dlopen(plugin_path(3).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(zu_dlclose(first), 0);
    for (int n = 1; n < 70; ++n) {
        void *h = zu_dlopen(plugin_path(3).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(zu_dlclose(h), 0);
    }
    EXPECT_EQ(unloaded(), "");
    EXPECT_EQ(zu_dlunload(), 0);
    EXPECT_EQ(unloaded(), "3");
}

TEST_F(DlTest, DeferredLibrariesCloseAtExitNewestFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void *h[4] = {};
            for (int n = 1; n <= 3; ++n) h[n] = zu_dlopen(plugin_path(n).c_str(), RTLD_NOW);
            for (int n : {2, 3, 1}) zu_dlclose(h[n]);
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    // Closed by the exit teardown in recording order reversed, not the loader's own order.
    EXPECT_EQ(unloaded(), "132");
}
