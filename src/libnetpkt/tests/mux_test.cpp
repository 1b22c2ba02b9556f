// Tests of the connection multiplexer: the watched set and its highest descriptor, waits with
// and without time-out, readiness of descriptors, connections and listeners, and descriptors
// beyond the sets.

#include <gtest/gtest.h>
#include <netpkt/pkg_mux.h>
#include <time.h>

#include <thread>

#include "pkg_test_support.h"

using namespace pkgtest;

namespace {

// The monotonic clock is not moved by changes to the time of day, so the difference of two calls
// is elapsed time. Nanoseconds are scaled to seconds: 2 s and 500000000 ns give 2.5.
double now_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Each test gets a set of its own. If creation fails, gtest skips the test body but still runs
// TearDown with a null pointer, a call that the last test below makes on purpose.
struct MuxTest : testing::Test {
    void SetUp() override { ASSERT_NE(mux = pkg_mux_create(), nullptr); }
    void TearDown() override { pkg_mux_destroy(mux); }
    pkg_mux *mux = nullptr;
};

TEST_F(MuxTest, HighestDescriptorFollowsAddsAndRemoves) {
    EXPECT_EQ(mux->pkm_max_fd, -1);
    // The numbers are not waited on here, so it does not matter whether they are open.
    for (int fd : {3, 7, 9}) EXPECT_EQ(pkg_mux_add_fd(mux, fd), 0);
    EXPECT_EQ(mux->pkm_max_fd, 9);
    // The highest number has to fall to the next one still watched, 7, and not just by one to 8.
    pkg_mux_remove_fd(mux, 9);
    EXPECT_EQ(mux->pkm_max_fd, 7);
    pkg_mux_remove_fd(mux, 3);
    EXPECT_EQ(mux->pkm_max_fd, 7);
    pkg_mux_remove_fd(mux, 7);
    EXPECT_EQ(mux->pkm_max_fd, -1);
    // The same descriptor twice is watched once: one removal ends it.
    EXPECT_EQ(pkg_mux_add_fd(mux, 5), 0);
    EXPECT_EQ(pkg_mux_add_fd(mux, 5), 0);
    pkg_mux_remove_fd(mux, 5);
    EXPECT_FALSE(FD_ISSET(5, &mux->pkm_watched));
    EXPECT_EQ(mux->pkm_max_fd, -1);
}

TEST_F(MuxTest, WaitWithNothingWatchedLastsTheWholeTimeOut) {
    const double start = now_seconds();
    // Only a lower bound is checked, so a busy machine that wakes late does not fail the test.
    EXPECT_EQ(pkg_mux_wait(mux, 1500), 0);
    EXPECT_GE(now_seconds() - start, 1.5);
}

TEST_F(MuxTest, ReadinessOfDescriptorsConnectionsAndListeners) {
    SocketPair a, b;
    ASSERT_EQ(pkg_mux_add_fd(mux, a.fd[0]), 0);
    ASSERT_EQ(pkg_mux_add_fd(mux, b.fd[0]), 0);
    EXPECT_EQ(pkg_mux_wait(mux, 0), 0);
    write_text(a.fd[1], "x");
    EXPECT_EQ(pkg_mux_wait(mux, 1000), 1);
    EXPECT_EQ(pkg_mux_is_ready_fd(mux, a.fd[0]), 1);
    EXPECT_EQ(pkg_mux_is_ready_fd(mux, b.fd[0]), 0);
    EXPECT_EQ(pkg_mux_is_ready_fd(mux, a.fd[1]), 0) << "not watched";

    // A wait without limit returns once a descriptor becomes readable.
    EXPECT_EQ(read_available(a.fd[0]), (Bytes{'x'}));
    // The byte on the first pair was drained above, so only this write can end the unlimited wait.
    // The pause of 100 ms lets the wait begin first; if the write came earlier, the byte would
    // still be there and the wait would return at once.
    std::thread late([&] {
        usleep(100000);
        write_text(b.fd[1], "y");
    });
    EXPECT_GE(pkg_mux_wait(mux, -1), 1);
    late.join();
    EXPECT_EQ(pkg_mux_is_ready_fd(mux, b.fd[0]), 1);

    // A connection in stdio mode is watched on its read descriptor.
    pkg_conn *parent = nullptr, *child = nullptr;
    ASSERT_EQ(pkg_pair_prefer(&parent, &child, nullptr, nullptr, PKG_TRANSPORT_PIPE), 0);
    ASSERT_EQ(pkg_is_stdio_mode(parent), 1);
    pkg_mux *conns = pkg_mux_create();
    ASSERT_EQ(pkg_mux_add_conn(conns, parent), 0);
    EXPECT_TRUE(FD_ISSET(parent->pkc_in_fd, &conns->pkm_watched));
    EXPECT_EQ(conns->pkm_max_fd, parent->pkc_in_fd);
    // The message goes from child to parent. The child was not added to the set, so it is reported
    // as not ready.
    ASSERT_EQ(pkg_send(1, "up", 2, child), 2);
    EXPECT_EQ(pkg_mux_wait(conns, 1000), 1);
    EXPECT_EQ(pkg_mux_is_ready_conn(conns, parent), 1);
    EXPECT_EQ(pkg_mux_is_ready_conn(conns, child), 0);

    // A listener is ready when a client waits.
    char dir[] = "/tmp/netpkt-mux-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string sock = std::string(dir) + "/s";
    pkg_listener *l = pkg_listen(sock.c_str(), nullptr, 1, nullptr);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(pkg_mux_add_listener(conns, l), 0);
    pkg_conn *client = pkg_open("", sock.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(client, PKC_ERROR);
    // The message "up" is still unread, so the parent counts as ready next to the listener; hence
    // at least 1 and not exactly 1.
    EXPECT_GE(pkg_mux_wait(conns, 1000), 1);
    EXPECT_EQ(pkg_mux_is_ready_listener(conns, l), 1);
    pkg_conn *server = pkg_accept(l, nullptr, nullptr, 0);
    ASSERT_NE(server, PKC_ERROR);
    pkg_close(server);
    pkg_close(client);
    // The listener goes before the folder, because rmdir takes only an empty folder and the socket
    // file lies in it.
    pkg_listener_close(l);
    rmdir(dir);
    pkg_mux_destroy(conns);
    pkg_close(parent);
    pkg_close(child);
}

TEST_F(MuxTest, DescriptorsBeyondTheSetsAndMissingArgumentsAreRefused) {
    // One valid descriptor is watched first, so that a refused add has a highest number it could
    // disturb.
    EXPECT_EQ(pkg_mux_add_fd(mux, 4), 0);
    // An fd_set has room for descriptors 0 to FD_SETSIZE - 1. FD_SET with this number would write
    // outside it.
    EXPECT_EQ(pkg_mux_add_fd(mux, FD_SETSIZE), -1);
    EXPECT_EQ(pkg_mux_add_fd(mux, 5000), -1);
    EXPECT_EQ(pkg_mux_add_fd(mux, -1), -1);
    EXPECT_EQ(mux->pkm_max_fd, 4) << "never widens a wait";
    pkg_mux_remove_fd(mux, 5000);
    pkg_mux_remove_fd(mux, -2);
    EXPECT_EQ(mux->pkm_max_fd, 4);
    EXPECT_EQ(pkg_mux_is_ready_fd(mux, 5000), 0);
    EXPECT_EQ(pkg_mux_is_ready_fd(mux, -1), 0);

    EXPECT_EQ(pkg_mux_add_fd(nullptr, 3), -1);
    EXPECT_EQ(pkg_mux_add_conn(mux, nullptr), -1);
    EXPECT_EQ(pkg_mux_add_conn(mux, PKC_ERROR), -1);
    EXPECT_EQ(pkg_mux_add_conn(nullptr, nullptr), -1);
    EXPECT_EQ(pkg_mux_add_listener(mux, nullptr), -1);
    EXPECT_EQ(pkg_mux_wait(nullptr, 0), -1);
    EXPECT_EQ(pkg_mux_is_ready_fd(nullptr, 3), 0);
    EXPECT_EQ(pkg_mux_is_ready_conn(mux, PKC_ERROR), 0);
    EXPECT_EQ(pkg_mux_is_ready_listener(mux, nullptr), 0);
    pkg_mux_remove_fd(nullptr, 3);
    pkg_mux_destroy(nullptr);

    // A connection whose read descriptor lies beyond the sets is refused too.
    SocketPair sp;
    // F_DUPFD gives the lowest free descriptor not below its argument and fails when the process
    // limit is lower, in which case the rest is skipped. The duplicate goes to the connection; the
    // pair still closes its own two.
    const int high = fcntl(sp.fd[0], F_DUPFD, FD_SETSIZE + 10);
    if (high < 0) GTEST_SKIP() << "descriptor limit below " << FD_SETSIZE + 10;
    pkg_conn *pc = pkg_adopt_socket(high, nullptr, nullptr);
    EXPECT_EQ(pkg_mux_add_conn(mux, pc), -1);
    EXPECT_EQ(mux->pkm_max_fd, 4);
    EXPECT_EQ(pkg_mux_is_ready_conn(mux, pc), 0);
    pkg_close(pc);
}

}  // namespace
