// Tests of package transports and addresses: client connects, TCP, local-socket and fifo
// listeners (with the checks on fifo requests), parent/child pairs and a child process that
// finds its parent through PKG_ADDR, the address language, fresh fifo addresses and moving
// descriptors up.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <netpkt/pkg_transport.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "pkg_test_support.h"

using namespace pkgtest;

namespace {

// No test writes the shared debug log unless it names one itself.
const bool kNoDebugLog = (setenv("LIB_PKG_DEBUG", "", 0), true);

// Sends a message each way and checks that both arrive.
void exchange(pkg_conn *a, pkg_conn *b) {
    // The returned length counts the body alone: 4 for "ping", without the 8 bytes of header.
    ASSERT_EQ(pkg_send(1, "ping", 4, a), 4);
    // The wait names the type it expects and returns a buffer that the caller frees. The text is
    // built with an explicit length, so nothing depends on a terminating zero.
    char *got = pkg_bwaitfor(1, b);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got, 4), "ping");
    free(got);
    ASSERT_EQ(pkg_send(2, "pong!", 5, b), 5);
    got = pkg_bwaitfor(2, a);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got, 5), "pong!");
    free(got);
}

// A client connecting by address on a thread of its own, for transports whose connect waits
// for the listener's accept.
struct Client {
    std::thread thread;
    // The thread writes this and the test reads it after join, which orders the two accesses
    // without a lock. A connect that fails leaves PKC_ERROR here.
    pkg_conn *pc = PKC_ERROR;
    void start(const std::string &addr) {
        // The address is copied into the thread, since the caller's string may be a temporary. The
        // object itself is captured by pointer, so it must stay in place until join.
        thread = std::thread([this, addr] { pc = pkg_connect_addr(addr.c_str(), nullptr, nullptr); });
    }
    pkg_conn *join() {
        thread.join();
        return pc;
    }
};

// Connects a client by address, accepts it, and exchanges a message each way.
void serve_one_client(pkg_listener *l, const std::string &addr) {
    // The connect runs on its own thread because a fifo connect does not finish before the accept.
    // Doing both in sequence on one thread would block.
    Client client;
    client.start(addr);
    pkg_conn *server = pkg_accept(l, nullptr, capture_log, 0);
    pkg_conn *pc = client.join();
    // The results are checked after join. A failed assertion returns from the function, and
    // destroying a thread that is still joinable would end the whole program.
    ASSERT_NE(server, PKC_ERROR);
    ASSERT_NE(pc, PKC_ERROR);
    exchange(pc, server);
    pkg_close(pc);
    pkg_close(server);
}

// Names without their folder, sorted because a directory iterator gives no fixed order; the tests
// compare the result with an exact list.
std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// lstat looks at the entry itself, so a symbolic link counts as existing even when its target is
// gone.
bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class TransportTest : public TempDirTest {
  protected:
    // The constant does its work in its initializer, where setenv with a last argument of 0 leaves
    // a value that is already set alone. Naming it here counts as its use.
    void SetUp() override {
        (void)kNoDebugLog;
        // The base makes the private folder and clears the captured log, so it has to run before a
        // test asks for a path.
        TempDirTest::SetUp();
    }
};

TEST_F(TransportTest, TcpListenerBindsLoopbackAndServesClients) {
    const int port = free_port();
    const std::string service = std::to_string(port);
    pkg_listener *l = pkg_listen(service.c_str(), nullptr, 3, capture_log);
    ASSERT_NE(l, nullptr) << logged();
    sockaddr_in sin = {};
    socklen_t len = sizeof sin;
    // The bound address is asked of the kernel, not taken from the listener's own fields.
    ASSERT_EQ(getsockname(pkg_get_listener_fd(l), reinterpret_cast<sockaddr *>(&sin), &len), 0);
    EXPECT_EQ(sin.sin_addr.s_addr, htonl(INADDR_LOOPBACK)) << "service listeners bind 127.0.0.1";
    // The port is returned in network byte order, hence htons on the expected side. On a
    // little-endian machine port 8080, 0x1F90, is returned as 0x901F, which is 36895.
    EXPECT_EQ(pkg_get_listener_port(l), htons(static_cast<uint16_t>(port)));
    EXPECT_EQ(l->pkl_is_fifo, 0);
    EXPECT_TRUE(fd_cloexec(l->pkl_fd));
    // The last argument is the no-delay flag. With 1 and no client, the result is null, which
    // differs from PKC_ERROR, the mark of a failed accept.
    EXPECT_EQ(pkg_accept(l, nullptr, capture_log, 1), nullptr) << "nobody is waiting yet";

    for (const char *host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        pkg_conn *client = pkg_open(host, service.c_str(), "tcp", "user", "secret", nullptr,
                                    capture_log);
        ASSERT_NE(client, PKC_ERROR);
        // TCP_NODELAY makes the kernel send small messages at once instead of holding them back to
        // join them with later ones.
        int on = 0;
        socklen_t olen = sizeof on;
        getsockopt(client->pkc_fd, IPPROTO_TCP, TCP_NODELAY, &on, &olen);
        EXPECT_EQ(on, 1);
        EXPECT_TRUE(fd_cloexec(client->pkc_fd));
        // The client's connect has already returned, so an accept that does not wait is expected
        // to find it. Null and PKC_ERROR mean different things, so both are ruled out.
        pkg_conn *server = pkg_accept(l, nullptr, capture_log, 1);
        ASSERT_NE(server, nullptr);
        ASSERT_NE(server, PKC_ERROR);
        // An accept without waiting must not leave O_NONBLOCK behind on either descriptor: reads
        // on the connection, and a later accept that should wait, would return early.
        EXPECT_EQ(fcntl(server->pkc_fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(fcntl(l->pkl_fd, F_GETFL) & O_NONBLOCK, 0) << "the listener blocks again";
        EXPECT_TRUE(fd_cloexec(server->pkc_fd));
        exchange(client, server);
        pkg_close(client);
        pkg_close(server);
    }
    // The address language reaches the same listener.
    const std::string addr = "tcp:" + service;
    pkg_conn *client = pkg_connect_addr(addr.c_str(), nullptr, capture_log);
    ASSERT_NE(client, PKC_ERROR);
    // The connection remembers the address text it was opened with.
    EXPECT_STREQ(pkg_child_addr(client), addr.c_str());
    pkg_conn *server = pkg_accept(l, nullptr, capture_log, 0);
    ASSERT_NE(server, PKC_ERROR);
    exchange(client, server);
    pkg_close(client);
    pkg_close(server);
    pkg_listener_close(l);
}

TEST_F(TransportTest, OpenFailures) {
    // The port was bound and closed again just before, so a connect to it should find nobody.
    const std::string closed = std::to_string(free_port());
    // The log must match as a whole, while the standard error text is searched for as a part,
    // because the number after "errno=" varies.
    struct Case {
        const char *name;
        std::string host, service;
        const char *log;     // text expected in the error log
        const char *stderr;  // text expected on standard error
    };
    const Case cases[] = {
        {"unknown service", "127.0.0.1", "no-such-service-zz",
         "pkg_open(127.0.0.1, no-such-service-zz): unknown service\n", ""},
        {"nobody listening", "127.0.0.1", closed, "", "pkg_open: client connect: errno="},
        {"no local socket", "", path("none"), "", "pkg_open: client connect: errno="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logged().clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(pkg_open(c.host.c_str(), c.service.c_str(), nullptr, nullptr, nullptr, nullptr,
                           capture_log),
                  PKC_ERROR);
        // The capture ends here, before the checks. gtest allows one capture of standard error at
        // a time, so each round has to finish its own before the next begins.
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged(), c.log);
        EXPECT_NE(err.find(c.stderr), std::string::npos) << err;
    }
    // "STDIO" is standard input and output.
    pkg_conn *pc = pkg_open("STDIO", "x", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(pc, PKC_ERROR);
    EXPECT_EQ(pkg_is_stdio_mode(pc), 1);
    EXPECT_EQ(pkg_get_read_fd(pc), 0);
    EXPECT_EQ(pkg_get_write_fd(pc), 1);
    pc->pkc_in_fd = pc->pkc_out_fd = -1;  // keep the test's own standard streams open
    pkg_close(pc);
}

TEST_F(TransportTest, LocalSocketListener) {
    const std::string sock = path("s");
    pkg_listener *l = pkg_listen(sock.c_str(), nullptr, 2, capture_log);
    ASSERT_NE(l, nullptr);
    // A local socket has no port, which is reported as -1, the same value a null listener gives
    // below.
    EXPECT_EQ(pkg_get_listener_port(l), -1);
    EXPECT_STREQ(l->pkl_path, sock.c_str());
    // The lambdas in the table capture nothing, so they convert to plain function pointers and
    // each row can hold its own way to connect.
    struct Case {
        const char *name;
        pkg_conn *(*connect)(const std::string &sock);
    };
    const Case cases[] = {
        {"empty host",
         [](const std::string &s) {
             return pkg_open("", s.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"host unix",
         [](const std::string &s) {
             return pkg_open("unix", s.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"unix: address",
         [](const std::string &s) {
             return pkg_connect_addr(("unix:" + s).c_str(), nullptr, nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No thread is needed here: connecting to a local stream socket completes once the client
        // is in the listener's queue, before anyone accepts it.
        pkg_conn *client = c.connect(sock);
        ASSERT_NE(client, PKC_ERROR);
        pkg_conn *server = pkg_accept(l, nullptr, capture_log, 0);
        ASSERT_NE(server, PKC_ERROR);
        exchange(client, server);
        pkg_close(client);
        pkg_close(server);
    }
    // A socket file in the way is not removed: the second listener fails to bind.
    testing::internal::CaptureStderr();
    // bind refuses a path that already exists. The message is expected on standard error, which is
    // why that stream is captured around the call.
    EXPECT_EQ(pkg_listen(sock.c_str(), nullptr, 2, capture_log), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("pkg_permserver: bind: errno="),
              std::string::npos);
    pkg_listener_close(l);
    // Closing the listener removes its socket file, and this is what lets the "unix:" form below
    // bind the same path again.
    EXPECT_FALSE(exists(sock));
    // The "unix:" form of the same.
    pkg_listener *u = pkg_listen(("unix:" + sock).c_str(), nullptr, 2, capture_log);
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(exists(sock));
    pkg_listener_close(u);
    // Null is accepted by the close and by both getters, which answer -1.
    pkg_listener_close(nullptr);
    EXPECT_EQ(pkg_get_listener_fd(nullptr), -1);
    EXPECT_EQ(pkg_get_listener_port(nullptr), -1);
}

TEST_F(TransportTest, ListenFailures) {
    const std::string regular = path("regular");
    write_text(open(regular.c_str(), O_WRONLY | O_CREAT, 0600), "keep");
    // The slash and 103 letters make a path of 104 characters; the prefix "unix:" is not part of
    // it.
    const std::string long_path = "unix:/" + std::string(103, 'p');
    struct Case {
        const char *name;
        std::string addr;
        std::string log;
    };
    const Case cases[] = {
        {"abstract socket", "unix-abstract:name",
         "pkg_permserver(unix-abstract:name): abstract UNIX sockets are not available\n"},
        {"socket path of 104 characters", long_path,
         "pkg_permserver(" + long_path + "): UNIX socket path too long\n"},
        {"unknown service", "no-such-service-zz",
         "pkg_permserver(no-such-service-zz, 3): unknown service\n"},
        {"a file that is not a fifo", "fifo:" + regular,
         "pkg_permserver(fifo:" + regular + "): path exists and is not a fifo\n"},
        {"empty fifo path", "fifo:", "pkg_permserver(fifo:): bad fifo path\n"},
    };
    // The log is cleared for each case and compared whole, so an extra message fails the case as
    // well as a missing one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logged().clear();
        EXPECT_EQ(pkg_listen(c.addr.c_str(), nullptr, 3, capture_log), nullptr);
        EXPECT_EQ(logged(), c.log);
    }
    EXPECT_EQ(pkg_listen(nullptr, nullptr, 3, capture_log), nullptr);
    char buf[8] = {};
    const int fd = open(regular.c_str(), O_RDONLY);
    // The buffer has room for 8 bytes, so a result of 4 shows that the file still has just the
    // length of "keep", neither emptied nor grown.
    EXPECT_EQ(read(fd, buf, sizeof buf), 4) << "the file in the way is left alone";
    close(fd);
}

TEST_F(TransportTest, FifoListenerServesAClient) {
    const std::string fifo = path("l");
    // The test puts a fifo at the path beforehand. Unlike the regular file in the test above, it
    // does not stop the listener.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << "an old fifo at the path is replaced";
    pkg_listener *l = pkg_listen(("fifo:" + fifo).c_str(), nullptr, 1, capture_log);
    ASSERT_NE(l, nullptr);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The mask 077 covers the group and other bits: other users may neither read the fifo nor
    // write requests into it.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(l->pkl_is_fifo, 1);
    EXPECT_EQ(pkg_get_listener_port(l), -1);
    // The listener also holds a write end of its own fifo. While one is open, a reader does not
    // see end of file when the last client closes.
    EXPECT_GE(l->pkl_fifo_wfd, 0);
    EXPECT_TRUE(fd_cloexec(l->pkl_fd));
    EXPECT_TRUE(fd_cloexec(l->pkl_fifo_wfd));
    EXPECT_EQ(pkg_accept(l, nullptr, capture_log, 1), nullptr) << "no request yet";

    Client client;
    // The client waits inside its connect until the accept below takes up its request, so it needs
    // its own thread.
    client.start("fifo:" + fifo);
    pkg_conn *server = pkg_accept(l, nullptr, capture_log, 0);
    pkg_conn *pc = client.join();
    ASSERT_NE(server, PKC_ERROR);
    ASSERT_NE(pc, PKC_ERROR);
    // A fifo connection uses two fifos, one for each direction, so both ends have separate read
    // and write descriptors and count as stdio mode.
    EXPECT_EQ(pkg_is_stdio_mode(server), 1);
    EXPECT_EQ(pkg_is_stdio_mode(pc), 1);
    EXPECT_STREQ(pkg_child_addr(pc), ("fifo:" + fifo).c_str());
    for (int fd : {server->pkc_in_fd, server->pkc_out_fd, pc->pkc_in_fd, pc->pkc_out_fd})
        EXPECT_TRUE(fd_cloexec(fd));
    // A fifo that both sides have open keeps working after its name is removed. The exchange below
    // runs over two such fifos.
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"l"}) << "the request fifos are gone";
    exchange(pc, server);
    pkg_close(pc);
    pkg_close(server);
    pkg_listener_close(l);
    EXPECT_FALSE(exists(fifo));
    // Without a listener the connect fails at once.
    EXPECT_EQ(pkg_connect_addr(("fifo:" + fifo).c_str(), nullptr, capture_log), PKC_ERROR);
    // The failed connect leaves nothing behind, and neither does the closed listener, so the
    // folder is empty.
    EXPECT_TRUE(entries(dir_).empty());
}

// Found by fuzzing: a request names the listener path on a line of its own, so a path with a
// newline would be split and the request dropped, leaving the client waiting for ever.
TEST_F(TransportTest, FifoPathWithANewlineIsRefusedAtBothEnds) {
    const std::string fifo = path("a\nb");
    logged().clear();
    EXPECT_EQ(pkg_listen(("fifo:" + fifo).c_str(), nullptr, 1, capture_log), nullptr);
    EXPECT_EQ(logged(), "pkg_permserver(fifo:" + fifo + "): bad fifo path\n");
    // A reader at such a path does not make the connect wait: it fails at once.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets the read end open without a writer. With a reader present, a client could
    // open the fifo for writing, so the failure below has to come from the check of the path.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(pkg_connect_addr(("fifo:" + fifo).c_str(), nullptr, capture_log), PKC_ERROR);
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"a\nb"}) << "no request fifos are made";
    EXPECT_EQ(read_available(reader), Bytes{}) << "no request is written";
    close(reader);
}

// A client whose request is never taken up, or dropped after the listener opened its first
// fifo, gives up with an error after a bounded wait and leaves no request fifos behind.
TEST_F(TransportTest, FifoClientGivesUpOnADroppedRequest) {
    const std::string fifo = path("l");
    pkg_listener *l = pkg_listen(("fifo:" + fifo).c_str(), nullptr, 1, capture_log);
    ASSERT_NE(l, nullptr);
    struct Case {
        const char *name;
        bool opens_first;  // the listener opens the client-to-server fifo, then gives up
    } cases[] = {{"never taken up", false}, {"dropped after the first open", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logged().clear();
        // This thread plays the listener, reading from its descriptor directly instead of calling
        // pkg_accept. In the first case it returns at once and the request stays unread in the
        // fifo.
        std::thread listener([&] {
            if (!c.opens_first) return;
            // Read the request and open its first fifo, as the listener does, then drop it.
            char line[4096];
            size_t len = 0;
            // A request is two lines, so reading goes on until two newlines are there. Pieces are
            // appended as they come, and a read that yields nothing is tried again after 1 ms.
            while (std::count(line, line + len, '\n') < 2 && len < sizeof line) {
                const ssize_t n = read(pkg_get_listener_fd(l), line + len, sizeof line - len);
                if (n > 0) len += static_cast<size_t>(n);
                else std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The first line, without its newline, names the client-to-server fifo: from
            // "l.1.2.3.c2s\nl.1.2.3.s2c\n" this takes "l.1.2.3.c2s".
            const std::string c2s(line, std::find(line, line + len, '\n'));
            // Opening the read end gives the client its partner on the first fifo. The second one
            // is not opened, so the client has to time out at a later step than in the first case.
            const int rfd = open(c2s.c_str(), O_RDONLY);
            if (rfd >= 0) close(rfd);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(pkg_connect_addr(("fifo:" + fifo).c_str(), nullptr, capture_log), PKC_ERROR);
        const auto waited = std::chrono::steady_clock::now() - start;
        // Joined before any check, and after the time was taken, so the thread does not add to the
        // measured wait.
        listener.join();
        // The client's own limit is 5000 ms according to its message; 8 seconds leaves 3 for a
        // slow machine while still catching a connect that hangs.
        EXPECT_LT(waited, std::chrono::seconds(8));
        EXPECT_EQ(logged(), "pkg_connect_addr(fifo:" + fifo + "): no answer from the listener in 5000 ms\n");
        EXPECT_EQ(entries(dir_), std::vector<std::string>{"l"}) << "the request fifos are gone";
        char drain[4096];
        // In the first case the request is still in the listener's fifo, and the next round would
        // read its old names first. The loop ends because a read of the empty fifo returns instead
        // of waiting.
        while (read(pkg_get_listener_fd(l), drain, sizeof drain) > 0) {
        }
    }
    pkg_listener_close(l);
}

// A listener that sends first: whatever arrives while the client still waits for it is the
// start of the client's input.
TEST_F(TransportTest, FifoClientKeepsWhatTheListenerSendsFirst) {
    const std::string fifo = path("l");
    pkg_listener *l = pkg_listen(("fifo:" + fifo).c_str(), nullptr, 1, capture_log);
    ASSERT_NE(l, nullptr);
    // The order in which the two sides finish varies from run to run, so several rounds give the
    // early message a chance to arrive at different moments of the connect.
    for (int round = 0; round < 20; round++) {
        Client client;
        client.start("fifo:" + fifo);
        pkg_conn *server = pkg_accept(l, nullptr, capture_log, 0);
        ASSERT_NE(server, PKC_ERROR);
        // Sent before join, so the client may still be inside its connect. If that step swallowed
        // any byte, the 8-byte header would be cut and the wait for type 3 below would not get
        // "hello".
        ASSERT_EQ(pkg_send(3, "hello", 5, server), 5);
        pkg_conn *pc = client.join();
        ASSERT_NE(pc, PKC_ERROR);
        char *got = pkg_bwaitfor(3, pc);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got, 5), "hello");
        free(got);
        exchange(pc, server);
        pkg_close(pc);
        pkg_close(server);
    }
    pkg_listener_close(l);
}

// The client half of a rendezvous done by hand: opens the fifos of a request already written.
struct RawFifoClient {
    // Start it before the accept that serves it. Opening a fifo waits for the other side, so the
    // order here, c2s for writing and then s2c for reading, has to match the order in which the
    // listener opens them.
    std::thread thread;
    int wfd = -1, rfd = -1;
    void start(const std::string &c2s, const std::string &s2c, const Bytes &first) {
        thread = std::thread([this, c2s, s2c, first] {
            wfd = open(c2s.c_str(), O_WRONLY);
            rfd = open(s2c.c_str(), O_RDONLY);
            if (wfd >= 0) write_all(wfd, first);
        });
    }
    // The descriptors are set by the thread, so they are looked at only after the join.
    ~RawFifoClient() {
        if (thread.joinable()) thread.join();
        if (wfd >= 0) close(wfd);
        if (rfd >= 0) close(rfd);
    }
};

TEST_F(TransportTest, FifoListenerKeepsASecondRequestForTheNextAccept) {
    const std::string fifo = path("l");
    pkg_listener *l = pkg_listen(("fifo:" + fifo).c_str(), nullptr, 1, capture_log);
    ASSERT_NE(l, nullptr);
    std::string requests;
    // Two requests are prepared with names of the form the listener accepts: its own path, three
    // numbers and the direction, such as "l.100.200.1.c2s". Their fifos must exist before the
    // requests are taken up.
    for (const char *n : {"1", "2"}) {
        for (const char *dir : {".c2s", ".s2c"})
            ASSERT_EQ(mkfifo((fifo + ".100.200." + n + dir).c_str(), 0600), 0);
        requests += fifo + ".100.200." + n + ".c2s\n" + fifo + ".100.200." + n + ".s2c\n";
    }
    // With O_NONBLOCK this open fails at once if nobody reads the fifo, instead of waiting for a
    // reader.
    const int lfd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(lfd, 0);
    // Both requests go in with one write before the first accept, so the listener can read them
    // together.
    ASSERT_EQ(write(lfd, requests.data(), requests.size()),
              static_cast<ssize_t>(requests.size()));
    close(lfd);

    // A normal client would write a request of its own, so the two clients here only open the
    // fifos already named.
    RawFifoClient first;
    first.start(fifo + ".100.200.1.c2s", fifo + ".100.200.1.s2c", frame(1, "one"));
    pkg_conn *s1 = pkg_accept(l, nullptr, capture_log, 0);
    ASSERT_NE(s1, PKC_ERROR);
    // The two requests differ in one digit and are equally long, so half of the text left in the
    // line buffer is exactly the second request.
    EXPECT_EQ(static_cast<size_t>(l->pkl_line_len), requests.size() / 2);
    char *body = pkg_bwaitfor(1, s1);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body, 3), "one");
    free(body);

    // The fifo is empty now: with nodelay, an accept that had to read would give null.
    RawFifoClient second;
    second.start(fifo + ".100.200.2.c2s", fifo + ".100.200.2.s2c", frame(1, "two"));
    pkg_conn *s2 = pkg_accept(l, nullptr, capture_log, 1);
    ASSERT_NE(s2, nullptr);
    ASSERT_NE(s2, PKC_ERROR);
    // The second accept was served from the buffer and has used it up.
    EXPECT_EQ(l->pkl_line_len, 0);
    body = pkg_bwaitfor(1, s2);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body, 3), "two");
    free(body);
    pkg_close(s1);
    pkg_close(s2);
    pkg_listener_close(l);
}

// Each case breaks one rule for a request. All of them share one listener, so a dropped request
// must also leave it fit for the next one.
TEST_F(TransportTest, FifoRequestsNamingOtherFilesAreDropped) {
    const std::string fifo = path("l");
    pkg_listener *l = pkg_listen(("fifo:" + fifo).c_str(), nullptr, 1, capture_log);
    ASSERT_NE(l, nullptr);
    auto make_fifo = [](const std::string &p) { EXPECT_EQ(mkfifo(p.c_str(), 0600), 0); };
    auto make_file = [](const std::string &p) { close(open(p.c_str(), O_WRONLY | O_CREAT, 0600)); };
    struct Case {
        const char *name;
        std::string c2s, s2c;
        bool root_only;
    };
    // The last case fills its first line to exactly 1024 characters: with a listener path of 30,
    // the dot and 993 digits follow, and 30 + 1 + 993 = 1024.
    const Case cases[] = {
        {"outside the listener's name", path("other.1.2.3.c2s"), path("other.1.2.3.s2c"), false},
        {"numbers that differ", fifo + ".1.2.3.c2s", fifo + ".1.2.4.s2c", false},
        {"directions swapped", fifo + ".1.2.5.s2c", fifo + ".1.2.5.c2s", false},
        {"letters for numbers", fifo + ".a.2.3.c2s", fifo + ".a.2.3.s2c", false},
        {"regular files", fifo + ".5.6.7.c2s", fifo + ".5.6.7.s2c", false},
        {"links to fifos", fifo + ".8.8.8.c2s", fifo + ".8.8.8.s2c", false},
        {"fifos of another user", fifo + ".9.9.9.c2s", fifo + ".9.9.9.s2c", true},
        {"a line of 1024 characters", fifo + "." + std::string(1024 - fifo.size() - 1, '1'),
         fifo + ".1.1.1.s2c", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a fifo to another user takes root, so this case is passed over for everyone else.
        if (c.root_only && geteuid() != 0) continue;
        const std::string name = c.name;
        // The names are well formed here, so the file type alone is the reason to drop the
        // request.
        if (name == "regular files") {
            make_file(c.c2s);
            make_file(c.s2c);
        } else if (name == "links to fifos") {
            // The links lead to genuine fifos of the same user. A check that followed them would
            // accept the request, so the entry itself has to be examined.
            make_fifo(path("t1"));
            make_fifo(path("t2"));
            ASSERT_EQ(symlink(path("t1").c_str(), c.c2s.c_str()), 0);
            ASSERT_EQ(symlink(path("t2").c_str(), c.s2c.c_str()), 0);
        } else if (name != "a line of 1024 characters") {
            // In the remaining cases real fifos exist under the given names, so a refusal cannot
            // be put down to a missing file. The overlong name gets none, since usual file systems
            // do not take a name of that length.
            make_fifo(c.c2s);
            make_fifo(c.s2c);
            if (c.root_only) {
                ASSERT_EQ(chown(c.c2s.c_str(), 65534, 65534), 0);
                ASSERT_EQ(chown(c.s2c.c_str(), 65534, 65534), 0);
            }
        }
        const std::string request = c.c2s + "\n" + c.s2c + "\n";
        const int lfd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_EQ(write(lfd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
        close(lfd);
        logged().clear();
        // Although the accept does not wait, the result is PKC_ERROR and not null: a request was
        // there and was refused, whereas null would mean that none had come.
        EXPECT_EQ(pkg_accept(l, nullptr, capture_log, 1), PKC_ERROR);
        EXPECT_EQ(logged(), "pkg_getclient: fifo request dropped\n");
        // The refused lines must leave the buffer, or they would be taken for the start of the
        // next request.
        EXPECT_EQ(l->pkl_line_len, 0);
        if (name != "a line of 1024 characters") {
            EXPECT_TRUE(exists(c.c2s)) << "only the fifos of a good request are removed";
            EXPECT_TRUE(exists(c.s2c));
        }
    }
    // A genuine client is still served afterwards.
    serve_one_client(l, "fifo:" + fifo);
    pkg_listener_close(l);
}

// A format with one %d ignores the second number, so fmt("socket:%d", 7) gives "socket:7" and
// fmt("pipe:%d,%d", 7, 8) gives "pipe:7,8". Longer texts are cut at 127 characters.
std::string fmt(const char *f, int a, int b = 0) {
    char buf[128];
    snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// The port a TCP child end is connected to.
int peer_port(int fd) {
    // The peer's address is in network byte order; ntohs turns the port into the number that
    // appears in address texts.
    sockaddr_in sin = {};
    socklen_t len = sizeof sin;
    getpeername(fd, reinterpret_cast<sockaddr *>(&sin), &len);
    return ntohs(sin.sin_port);
}

struct PairCase {
    const char *name;
    int preference;
};
const PairCase kPairCases[] = {
    {"pipe", PKG_TRANSPORT_PIPE},
    {"socket", PKG_TRANSPORT_SOCKET},
    {"tcp", PKG_TRANSPORT_TCP},
};

// The addresses that each transport gives its two ends.
void expect_pair_addresses(const char *name, pkg_conn *p, pkg_conn *c) {
    const std::string kind = name;
    if (kind == "pipe") {
        // The read descriptor comes first and the write descriptor second. Each end lists its own
        // descriptors, so the two texts differ in their numbers as well as their prefix.
        EXPECT_STREQ(pkg_child_addr(p), fmt("pipe_parent:%d,%d", p->pkc_in_fd, p->pkc_out_fd).c_str());
        EXPECT_STREQ(pkg_child_addr(c), fmt("pipe:%d,%d", c->pkc_in_fd, c->pkc_out_fd).c_str());
    } else if (kind == "socket") {
        EXPECT_STREQ(pkg_child_addr(p), fmt("socket_parent:%d", p->pkc_fd).c_str());
        EXPECT_STREQ(pkg_child_addr(c), fmt("socket:%d", c->pkc_fd).c_str());
    } else {
        // Both TCP ends name the same port, the one the child end is connected to. It is read from
        // the socket, so the texts are compared with the live connection.
        const int port = peer_port(c->pkc_fd);
        EXPECT_GT(port, 0);
        EXPECT_STREQ(pkg_child_addr(p), fmt("tcp_server:%d", port).c_str());
        EXPECT_STREQ(pkg_child_addr(c), fmt("tcp:%d", port).c_str());
    }
    EXPECT_EQ(std::string(pkg_child_addr_env(c)), std::string("PKG_ADDR=") + pkg_child_addr(c));
    EXPECT_EQ(std::string(pkg_child_addr_env(p)), std::string("PKG_ADDR=") + pkg_child_addr(p));
}

TEST(PkgPair, EachTransportConnectsTwoEnds) {
    for (const PairCase &c : kPairCases) {
        SCOPED_TRACE(c.name);
        pkg_conn *parent = nullptr, *child = nullptr;
        ASSERT_EQ(pkg_pair_prefer(&parent, &child, nullptr, capture_log, c.preference), 0);
        expect_pair_addresses(c.name, parent, child);
        // Only the pipe transport has separate descriptors for reading and writing; the two socket
        // kinds use one for both.
        EXPECT_EQ(pkg_is_stdio_mode(parent), c.preference == PKG_TRANSPORT_PIPE ? 1 : 0);
        // Only the child end survives an exec.
        EXPECT_TRUE(fd_cloexec(pkg_get_read_fd(parent)));
        EXPECT_TRUE(fd_cloexec(pkg_get_write_fd(parent)));
        EXPECT_FALSE(fd_cloexec(pkg_get_read_fd(child)));
        EXPECT_FALSE(fd_cloexec(pkg_get_write_fd(child)));
        exchange(parent, child);
        pkg_close(parent);
        pkg_close(child);
    }
    pkg_conn *one = nullptr;
    // Both ends have to be asked for: a null in either place is refused.
    EXPECT_EQ(pkg_pair_prefer(&one, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(pkg_pair_prefer(nullptr, &one, nullptr, nullptr, 0), -1);
}

TEST(PkgPair, PreferenceComesFromTheEnvironment) {
    // The patterns must match the whole address. An unset variable and an unknown name both lead
    // to a pipe.
    struct Case {
        const char *value;  // null: unset
        const char *child_re;
        const char *parent_re;
    };
    const Case cases[] = {
        {"tcp", "tcp:[0-9]+", "tcp_server:[0-9]+"},
        {nullptr, "pipe:[0-9]+,[0-9]+", "pipe_parent:[0-9]+,[0-9]+"},
        {"pipe", "pipe:[0-9]+,[0-9]+", "pipe_parent:[0-9]+,[0-9]+"},
        {"socket", "socket:[0-9]+", "socket_parent:[0-9]+"},
        {"carrier-pigeon", "pipe:[0-9]+,[0-9]+", "pipe_parent:[0-9]+,[0-9]+"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("PKG_TRANSPORT_PREFER", c.value, 1);
        else
            unsetenv("PKG_TRANSPORT_PREFER");
        pkg_conn *parent = nullptr, *child = nullptr;
        // This call takes no preference, so the variable set above decides.
        ASSERT_EQ(pkg_pair(&parent, &child, nullptr, capture_log), 0);
        EXPECT_TRUE(std::regex_match(pkg_child_addr(child), std::regex(c.child_re)))
            << pkg_child_addr(child);
        EXPECT_TRUE(std::regex_match(pkg_child_addr(parent), std::regex(c.parent_re)))
            << pkg_child_addr(parent);
        pkg_close(parent);
        pkg_close(child);
    }
    // Later tests in this process start without the variable.
    unsetenv("PKG_TRANSPORT_PREFER");
}

TEST(PkgPair, ForkedChildFindsItsParentThroughPkgAddr) {
    for (const PairCase &c : kPairCases) {
        SCOPED_TRACE(c.name);
        pkg_conn *parent = nullptr, *child = nullptr;
        ASSERT_EQ(pkg_pair_prefer(&parent, &child, nullptr, capture_log, c.preference), 0);
        // A TCP child end is reached through the descriptor it inherits.
        ASSERT_EQ(pkg_move_high_fd(child, 20), 0);
        // Taken after the move, which rewrites the address with the new descriptor numbers; for
        // TCP it turns "tcp:PORT" into the "socket:N" form. The text is copied because the parent
        // closes the connection below.
        const std::string addr = pkg_child_addr(child);
        const pid_t pid = fork();
        if (pid == 0) {
            // The variable is set in the forked process alone. The process leaves through _exit,
            // which skips the exit handlers and buffered output copied from the test. Status 2
            // means no connection, 3 a failed exchange.
            setenv("PKG_ADDR", addr.c_str(), 1);
            pkg_conn *back = pkg_connect_env(nullptr, nullptr);
            if (back == PKC_ERROR) _exit(2);
            char buf[16];
            const int n = pkg_waitfor(1, buf, sizeof buf, back);
            _exit(n == 4 && pkg_send(2, buf, 4, back) == 4 ? 0 : 3);
        }
        // The parent must drop its copy of the child end. While that stays open, the death of the
        // child would not show as end of file and the wait below could hang.
        pkg_close(child);
        ASSERT_EQ(pkg_send(1, "echo", 4, parent), 4);
        char *got = pkg_bwaitfor(2, parent);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got, 4), "echo");
        free(got);
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        pkg_close(parent);
    }
    // The children's settings did not reach this process, so this clears a value that the test run
    // itself may have been started with.
    unsetenv("PKG_ADDR");
    EXPECT_EQ(pkg_connect_env(nullptr, nullptr), PKC_ERROR) << "PKG_ADDR unset";
}

// The child runs another program: it inherits the child end alone and answers through
// PKG_ADDR, reporting whether the parent's descriptors reached it.
TEST(PkgPair, ExecutedChildInheritsOnlyTheChildEnd) {
    if (system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
    // The script speaks the wire format without the library. '>HHI' is big-endian with two 2-byte
    // fields and one of 4, the same 8 bytes that frame() builds. It tries fstat on each descriptor
    // number from its arguments and reports the outcome in a type 2 reply.
    const char *script =
        "import os, struct, sys\n"
        "kind, _, rest = os.environ['PKG_ADDR'].partition(':')\n"
        "r, w = map(int, rest.split(',')) if kind == 'pipe' else (int(rest), int(rest))\n"
        "seen = []\n"
        "for fd in map(int, sys.argv[1:]):\n"
        "    try:\n"
        "        os.fstat(fd); seen.append('open')\n"
        "    except OSError:\n"
        "        seen.append('closed')\n"
        "def need(n):\n"
        "    b = b''\n"
        "    while len(b) < n:\n"
        "        b += os.read(r, n - len(b))\n"
        "    return b\n"
        "magic, typ, n = struct.unpack('>HHI', need(8))\n"
        "reply = b'got ' + need(n) + b' parent ' + ' '.join(seen).encode()\n"
        "os.write(w, struct.pack('>HHI', 0x41FE, 2, len(reply)) + reply)\n";
    // If the child ends early, writing to it then returns an error instead of killing the test
    // process.
    signal(SIGPIPE, SIG_IGN);
    for (const PairCase &c : kPairCases) {
        SCOPED_TRACE(c.name);
        pkg_conn *parent = nullptr, *child = nullptr;
        ASSERT_EQ(pkg_pair_prefer(&parent, &child, nullptr, capture_log, c.preference), 0);
        // For TCP the move also changes the address to "socket:N", which names a descriptor; the
        // script reads whatever follows the colon as descriptor numbers.
        ASSERT_EQ(pkg_move_high_fd(child, 20), 0);
        // putenv keeps the pointer and makes no copy, so the string has to stay alive until the
        // exec. The forked process has its own copy of this one.
        const std::string env = pkg_child_addr_env(child);
        const std::string rfd = std::to_string(pkg_get_read_fd(parent));
        const std::string wfd = std::to_string(pkg_get_write_fd(parent));
        const pid_t pid = fork();
        if (pid == 0) {
            putenv(const_cast<char *>(env.c_str()));
            execlp("python3", "python3", "-c", script, rfd.c_str(), wfd.c_str(),
                   static_cast<char *>(nullptr));
            // Reached only if the exec fails; a status other than 0 then fails the check below.
            _exit(127);
        }
        pkg_close(child);
        ASSERT_EQ(pkg_send(1, "hello", 5, parent), 5);
        char *got = pkg_bwaitfor(2, parent);
        ASSERT_NE(got, nullptr);
        // pkc_len holds the length of the body just received. "closed" appears twice because both
        // the read and the write number are tried; for sockets they are the same number.
        EXPECT_EQ(std::string(got, parent->pkc_len), "got hello parent closed closed");
        free(got);
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        pkg_close(parent);
    }
}

TEST(PkgAddr, ConnectByAddressText) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    SocketPair sp;
    // An entry with ok set gives a connection, and stdio then tells whether it has separate
    // descriptors.
    struct Case {
        std::string addr;
        bool ok;
        int stdio;
    };
    // Duplicates are used, so the addresses can name descriptors that belong to this test while
    // the original pair and pipe stay untouched.
    const int r = dup(p[0]), w = dup(p[1]), s = dup(sp.fd[0]);
    // A pipe address with the same number twice, or with -1 in second place, is accepted but does
    // not count as stdio mode. In first place, or for a socket, -1 is refused. TCP ports 0 and
    // 65536 lie just outside the valid range.
    const Case cases[] = {
        {"pipe:5", false, 0},
        {"socket:-1", false, 0},
        {"pipe:", false, 0},
        {"pipe:a,b", false, 0},
        {"pipe:3,", false, 0},
        {"pipe: 3,4", false, 0},
        {"pipe:-1,4", false, 0},
        {"socket:", false, 0},
        {"socket:3x", false, 0},
        {"socket:99999999999", false, 0},
        {"tcp_server:80", false, 0},
        {"tcp:0", false, 0},
        {"tcp:65536", false, 0},
        {"unix-abstract:name", false, 0},
        {"unix:", false, 0},
        {"fifo:", false, 0},
        {"gopher:70", false, 0},
        {"", false, 0},
        {fmt("pipe:%d,%d", r, w), true, 1},
        {fmt("pipe_parent:%d,%d", r, w), true, 1},
        {fmt("pipe:%d,%d", r, r), true, 0},
        {fmt("pipe:%d,-1", r), true, 0},
        {fmt("socket:%d", s), true, 0},
        {fmt("socket_parent:%d", s), true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.addr);
        pkg_conn *pc = pkg_connect_addr(c.addr.c_str(), nullptr, capture_log);
        ASSERT_EQ(pc != PKC_ERROR, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(pkg_is_stdio_mode(pc), c.stdio);
        EXPECT_STREQ(pkg_child_addr(pc), c.addr.c_str());
        EXPECT_EQ(std::string(pkg_child_addr_env(pc)), "PKG_ADDR=" + c.addr);
        // The descriptors stay open for the next case.
        free(pc);
    }
    EXPECT_EQ(pkg_connect_addr(nullptr, nullptr, nullptr), PKC_ERROR);
    setenv("PKG_ADDR", fmt("socket:%d", s).c_str(), 1);
    pkg_conn *pc = pkg_connect_env(nullptr, nullptr);
    ASSERT_NE(pc, PKC_ERROR);
    // The connection uses the very descriptor named in the address, not a duplicate of it.
    EXPECT_EQ(pc->pkc_fd, s);
    // This close also ends s, which is why the calls below name only r, w and the pipe.
    pkg_close(pc);
    unsetenv("PKG_ADDR");
    close(r);
    close(w);
    close(p[0]);
    close(p[1]);
}

TEST(PkgAddr, ChildAddressAndItsEnvironmentEntry) {
    EXPECT_EQ(pkg_child_addr(nullptr), nullptr);
    EXPECT_EQ(pkg_child_addr(PKC_ERROR), nullptr);
    EXPECT_EQ(pkg_child_addr_env(nullptr), nullptr);
    EXPECT_EQ(pkg_child_addr_env(PKC_ERROR), nullptr);
    SocketPair sp;
    // Released from the pair, so that the pair's destructor does not close a descriptor the
    // connection now owns.
    pkg_conn *plain = pkg_adopt_socket(sp.release(0), nullptr, nullptr);
    EXPECT_EQ(pkg_child_addr(plain), nullptr) << "a connection without address";
    EXPECT_EQ(pkg_child_addr_env(plain), nullptr);
    // An address changed since the entry was built: the entry is built again.
    snprintf(plain->pkc_addr, sizeof plain->pkc_addr, "socket:%d", plain->pkc_fd);
    EXPECT_EQ(std::string(pkg_child_addr_env(plain)), "PKG_ADDR=" + fmt("socket:%d", plain->pkc_fd));
    // The number need not be an open descriptor, since just the text is used. Writing the field
    // directly makes the entry built a moment ago out of date.
    snprintf(plain->pkc_addr, sizeof plain->pkc_addr, "socket:%d", plain->pkc_fd + 10);
    EXPECT_EQ(std::string(pkg_child_addr_env(plain)),
              "PKG_ADDR=" + fmt("socket:%d", plain->pkc_fd + 10));
    pkg_close(plain);

    struct Case {
        const char *addr;
        int ipc;
    };
    const Case cases[] = {
        {"fifo:/tmp/x", 1},   {"unix:/tmp/s", 1}, {"unix-abstract:n", 0}, {"tcp:5559", 0},
        {"pipe:3,4", 0},      {"fifo", 0},        {"", 0},                {nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.addr ? c.addr : "(null)");
        // Compared as true or false, so any value other than 0 counts as yes. "fifo" without its
        // colon is not an address of that kind.
        EXPECT_EQ(pkg_addr_is_ipc_listener(c.addr) != 0, c.ipc != 0);
    }
}

TEST(PkgAddr, FreshFifoAddressesLiveInAPrivateFolder) {
    char buf[512];
    // With a null name the file gets the prefix "zarvik-pkg"; the call further down passes "fb"
    // instead.
    ASSERT_EQ(pkg_ipc_addr(buf, sizeof buf, nullptr), 0);
    std::cmatch m;
    ASSERT_TRUE(std::regex_match(buf, m, std::regex("fifo:(.*)/zarvik-pkg-([0-9]+)-([0-9]+)-([0-9]+)")))
        << buf;
    // The match results point into buf, which the next call overwrites, so the folder is copied
    // out now.
    const std::string folder = m[1];
    EXPECT_EQ(std::stol(m[2]), static_cast<long>(getpid()));
    const unsigned long n = std::stoul(m[4]);
    const char *tmpdir = getenv("TMPDIR");
    // An unset TMPDIR and an empty one both fall back to /tmp.
    const std::string base = tmpdir && *tmpdir ? tmpdir : "/tmp";
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), std::filesystem::path(base));
    EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("netpkt-", 0), 0u);
    struct stat st;
    // lstat does not follow links, so a symbolic link to a folder would fail the check. The exact
    // mode 0700 and the owner keep other users out.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());

    ASSERT_EQ(pkg_ipc_addr(buf, sizeof buf, "fb"), 0);
    ASSERT_TRUE(std::regex_match(buf, m, std::regex("fifo:(.*)/fb-([0-9]+)-([0-9]+)-([0-9]+)")));
    EXPECT_EQ(m[1], folder) << "one folder per process";
    // The last number counts addresses in the process whatever their prefix: if the first call
    // gave 4, this one gives 5.
    EXPECT_EQ(std::stoul(m[4]), n + 1);

    // A fresh address is a working rendezvous.
    const std::string addr = buf;
    pkg_listener *l = pkg_listen(addr.c_str(), nullptr, 1, capture_log);
    ASSERT_NE(l, nullptr);
    serve_one_client(l, addr);
    pkg_listener_close(l);

    // The text and its terminating zero fill the 10 bytes. After the failure the buffer holds an
    // empty string, so a caller that ignores the result does not go on with old text.
    char small[10] = "untouched";
    EXPECT_EQ(pkg_ipc_addr(small, sizeof small, nullptr), -1);
    EXPECT_STREQ(small, "");
    // Old text is put in first, to show that a refused name empties the buffer as well.
    strcpy(buf, "old");
    EXPECT_EQ(pkg_ipc_addr(buf, sizeof buf, "../escape"), -1) << "names stay in the folder";
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(pkg_ipc_addr(nullptr, 64, nullptr), -1);
    EXPECT_EQ(pkg_ipc_addr(buf, 0, nullptr), -1);
}

TEST(PkgAddrDeathTest, PrivateFolderFollowsTmpdir) {
    // In this style gtest starts the test program afresh for the statement, so no folder has been
    // made there yet; in this process an earlier test may have made one already. Inside, buf + 5
    // skips "fifo:" to get at the path.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: its first fresh address makes the folder under TMPDIR.
    EXPECT_EXIT(
        {
            char base[] = "/tmp/netpkt-tmpdir-XXXXXX";
            if (!mkdtemp(base)) exit(2);
            setenv("TMPDIR", base, 1);
            char buf[512];
            const bool ok = pkg_ipc_addr(buf, sizeof buf, "t") == 0 &&
                            std::string(buf).rfind(std::string("fifo:") + base + "/netpkt-", 0) == 0;
            const std::string folder = std::filesystem::path(buf + 5).parent_path();
            rmdir(folder.c_str());
            rmdir(base);
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PkgMoveHighFd, BadArgumentsChangeNothing) {
    pkg_conn *parent = nullptr, *child = nullptr;
    ASSERT_EQ(pkg_pair_prefer(&parent, &child, nullptr, capture_log, PKG_TRANSPORT_SOCKET), 0);
    const int fd = child->pkc_fd;
    const std::string addr = child->pkc_addr;
    // A minimum of 2 would allow a standard stream as the target. The smallest one accepted in the
    // test below is 3.
    EXPECT_EQ(pkg_move_high_fd(child, 2), -1);
    EXPECT_EQ(child->pkc_fd, fd);
    // The refusal must come before any change: number, address and open descriptor are as they
    // were.
    EXPECT_EQ(child->pkc_addr, addr);
    EXPECT_TRUE(fd_open(fd));
    EXPECT_EQ(pkg_move_high_fd(nullptr, 10), -1);
    EXPECT_EQ(pkg_move_high_fd(PKC_ERROR, 10), -1);
    pkg_close(parent);
    pkg_close(child);
}

TEST(PkgMoveHighFd, DescriptorsMoveAndTheAddressFollows) {
    const int kMin = 100;
    for (const PairCase &c : kPairCases) {
        SCOPED_TRACE(c.name);
        pkg_conn *parent = nullptr, *child = nullptr;
        ASSERT_EQ(pkg_pair_prefer(&parent, &child, nullptr, capture_log, c.preference), 0);
        // The old numbers are noted so that the test can see them closed after the move.
        const int old_in = pkg_get_read_fd(child), old_out = pkg_get_write_fd(child);
        ASSERT_EQ(pkg_move_high_fd(child, kMin), 0);
        const int in = pkg_get_read_fd(child), out = pkg_get_write_fd(child);
        EXPECT_GE(in, kMin);
        EXPECT_GE(out, kMin);
        EXPECT_FALSE(fd_open(old_in));
        EXPECT_FALSE(fd_open(old_out));
        EXPECT_FALSE(fd_cloexec(in)) << "the child end stays inheritable";
        EXPECT_FALSE(fd_cloexec(out));
        // The TCP child end now has a "socket:N" address. That names the connection already made,
        // while "tcp:PORT" would tell the reader to connect anew.
        const std::string want = c.preference == PKG_TRANSPORT_PIPE ? fmt("pipe:%d,%d", in, out)
                                                                    : fmt("socket:%d", in);
        EXPECT_STREQ(pkg_child_addr(child), want.c_str());
        // The field is read directly, without pkg_child_addr_env, to show that the move itself has
        // rebuilt the entry.
        EXPECT_EQ(std::string(child->pkc_addr_env), "PKG_ADDR=" + want);

        // The parent end keeps close-on-exec; a TCP server end keeps its address.
        const std::string parent_addr = parent->pkc_addr;
        ASSERT_EQ(pkg_move_high_fd(parent, kMin), 0);
        EXPECT_GE(pkg_get_read_fd(parent), kMin);
        EXPECT_TRUE(fd_cloexec(pkg_get_read_fd(parent)));
        EXPECT_TRUE(fd_cloexec(pkg_get_write_fd(parent)));
        if (c.preference == PKG_TRANSPORT_TCP) {
            EXPECT_EQ(parent->pkc_addr, parent_addr);
        } else if (c.preference == PKG_TRANSPORT_SOCKET) {
            // A parent end that was "socket_parent:N" has the plain "socket:" prefix after its
            // move, with the new number.
            EXPECT_STREQ(parent->pkc_addr, fmt("socket:%d", parent->pkc_fd).c_str());
        }
        // Both ends have changed their descriptors by now, and the same streams still carry
        // messages each way.
        exchange(parent, child);

        // Already high enough: the descriptors stay.
        ASSERT_EQ(pkg_move_high_fd(child, 3), 0);
        EXPECT_EQ(pkg_get_read_fd(child), in);
        pkg_close(parent);
        pkg_close(child);
    }
    // A TCP child end names its descriptor even when it need not move.
    pkg_conn *parent = nullptr, *child = nullptr;
    ASSERT_EQ(pkg_pair_prefer(&parent, &child, nullptr, capture_log, PKG_TRANSPORT_TCP), 0);
    // The minimum of 3 is low enough for the descriptor to stay where it is, yet the address still
    // changes from "tcp:PORT" to "socket:N".
    ASSERT_EQ(pkg_move_high_fd(child, 3), 0);
    EXPECT_STREQ(pkg_child_addr(child), fmt("socket:%d", child->pkc_fd).c_str());
    pkg_close(parent);
    pkg_close(child);
}

}  // namespace
