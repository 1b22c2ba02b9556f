#pragma once
// Shared pieces of the package library tests: an error log that keeps what it is given, a
// private temporary folder, raw wire bytes, and descriptor helpers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netpkt/pkg.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pkgtest {

using Bytes = std::vector<unsigned char>;

/// What capture_log received since the last clear.
inline std::string &logged() {
    static std::string text;
    return text;
}
/// An error log that appends each text to logged().
inline void capture_log(const char *msg) { logged() += msg; }

/// A message as it travels: header then body.
inline Bytes frame(uint16_t type, const std::string &body) {
    const uint32_t n = static_cast<uint32_t>(body.size());
    Bytes b(8 + body.size());
    const unsigned char head[8] = {0x41,
                                   0xFE,
                                   static_cast<unsigned char>(type >> 8),
                                   static_cast<unsigned char>(type),
                                   static_cast<unsigned char>(n >> 24),
                                   static_cast<unsigned char>(n >> 16),
                                   static_cast<unsigned char>(n >> 8),
                                   static_cast<unsigned char>(n)};
    std::copy(head, head + 8, b.begin());
    std::copy(body.begin(), body.end(), b.begin() + 8);
    return b;
}

/// A header that announces len body bytes.
inline Bytes header(uint16_t type, uint32_t len) {
    Bytes b = frame(type, "");
    b[4] = static_cast<unsigned char>(len >> 24);
    b[5] = static_cast<unsigned char>(len >> 16);
    b[6] = static_cast<unsigned char>(len >> 8);
    b[7] = static_cast<unsigned char>(len);
    return b;
}

inline Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void write_all(int fd, const Bytes &b) {
    size_t at = 0;
    while (at < b.size()) {
        const ssize_t n = write(fd, b.data() + at, b.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<size_t>(n);
    }
}

inline void write_text(int fd, const std::string &s) { write_all(fd, Bytes(s.begin(), s.end())); }

/// Everything readable on fd right now (the descriptor is read without waiting).
inline Bytes read_available(int fd, int wait_ms = 0) {
    Bytes out;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, out.empty() ? wait_ms : 0) <= 0 || !(p.revents & POLLIN)) break;
        unsigned char buf[65536];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

/// True when fd is an open descriptor.
inline bool fd_open(int fd) { return fcntl(fd, F_GETFD) >= 0; }
/// True when fd is set close-on-exec.
inline bool fd_cloexec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

/// A connected pair of local stream sockets, closed at the end unless released.
struct SocketPair {
    int fd[2] = {-1, -1};
    explicit SocketPair(int type = SOCK_STREAM) { EXPECT_EQ(socketpair(AF_UNIX, type, 0, fd), 0); }
    ~SocketPair() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    /// Hands fd[i] over (to a connection that will close it).
    int release(int i) {
        const int f = fd[i];
        fd[i] = -1;
        return f;
    }
};

/// A private temporary folder (mode 0700), removed with what it holds at the end of the test.
class TempDirTest : public testing::Test {
  protected:
    void SetUp() override {
        char templ[] = "/tmp/netpkt-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        logged().clear();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string dir_;
};

/// A TCP port on 127.0.0.1 that was free a moment ago.
inline int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
    getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &len);
    close(fd);
    return ntohs(sin.sin_port);
}

}  // namespace pkgtest
