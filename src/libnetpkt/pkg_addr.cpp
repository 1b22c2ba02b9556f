// The address language: connecting by address text, the child's address and its PKG_ADDR
// entry, fresh fifo addresses in the process's private folder, and moving a connection's
// descriptors above the ones a child's start-up closes.

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include <netpkt/pkg_transport.h>

#include "addr_parse.h"
#include "pkg_private.h"

using namespace pkg_detail;
using pkg_parse::AddrKind;

namespace {

// Process-wide, unprotected: the request counter of fifo connects and the name counter of
// pkg_ipc_addr.
unsigned long g_fifo_requests = 0;
unsigned long g_ipc_names = 0;

// Size of the input buffer that holds a byte received during the rendezvous.
constexpr int kFirstInput = 32768;

// The private folder of fresh fifo addresses: made once per process, mode 0700.
char g_private_dir[4096];
pid_t g_private_owner = 0;

void remove_private_dir() {
    // Only the process that made it removes it, and only when nothing is left inside.
    if (g_private_owner == getpid() && g_private_dir[0]) rmdir(g_private_dir);
}

const char *private_dir() {
    if (g_private_owner == getpid() && g_private_dir[0]) return g_private_dir;
    const char *base = getenv("TMPDIR");
    if (!base || !*base) base = "/tmp";
    char templ[sizeof g_private_dir];
    const int n = snprintf(templ, sizeof templ, "%s/netpkt-XXXXXX", base);
    if (n < 0 || static_cast<size_t>(n) >= sizeof templ || !mkdtemp(templ)) return nullptr;
    static bool cleanup_armed = false;
    if (!cleanup_armed) cleanup_armed = atexit(remove_private_dir) == 0;
    memcpy(g_private_dir, templ, static_cast<size_t>(n) + 1);
    g_private_owner = getpid();
    return g_private_dir;
}

// Connects a new stream socket to the address and wraps it; PKC_ERROR on failure.
pkg_conn *connect_socket(int family, const sockaddr *sa, socklen_t len, const pkg_switch *switchp,
                         pkg_errlog errlog) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        _pkg_perror(errlog, "pkg_connect_addr: socket");
        return PKC_ERROR;
    }
    if (connect(fd, sa, len) != 0) {
        _pkg_perror(errlog, "pkg_connect_addr: connect");
        close(fd);
        return PKC_ERROR;
    }
    pkg_conn *pc = _pkg_makeconn(fd, switchp, errlog);
    if (pc == PKC_ERROR) close(fd);
    return pc;
}

pkg_conn *connect_tcp(int port, const pkg_switch *switchp, pkg_errlog errlog) {
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect_socket(AF_INET, reinterpret_cast<sockaddr *>(&sin), sizeof sin, switchp, errlog);
}

pkg_conn *connect_unix(const std::string &path, const pkg_switch *switchp, pkg_errlog errlog) {
    sockaddr_un sun = {};
    sun.sun_family = AF_UNIX;
    snprintf(sun.sun_path, sizeof sun.sun_path, "%s", path.c_str());
    return connect_socket(AF_UNIX, reinterpret_cast<sockaddr *>(&sun), sizeof sun, switchp, errlog);
}

// How long a fifo client waits for the listener to take up its request.
constexpr int kFifoAnswerMs = 5000;
constexpr int kFifoPollMs = 2;

// Milliseconds on a clock that only runs forwards.
long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void pause_ms(int ms) {
    struct timespec ts = {0, static_cast<long>(ms) * 1000000L};
    nanosleep(&ts, nullptr);
}

bool set_nonblocking(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    return fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

// The client half of the fifo rendezvous: two fresh fifos beside the listener's, named in one
// request written to it, then opened in the order the listener opens them. A listener that drops
// the request, or never reads it, never opens them: no open here blocks, and the client gives up
// after a bounded wait.
pkg_conn *connect_fifo(const std::string &listener, const pkg_switch *switchp, pkg_errlog errlog) {
    pkg_parse::RequestPaths paths;
    if (!pkg_parse::make_request_paths(listener.c_str(), static_cast<long>(getpid()),
                                       static_cast<long long>(time(nullptr)), g_fifo_requests++,
                                       &paths))
        return PKC_ERROR;
    const char *c2s = paths.c2s.c_str(), *s2c = paths.s2c.c_str();
    if (mkfifo(c2s, 0600) != 0) return PKC_ERROR;
    if (mkfifo(s2c, 0600) != 0) {
        unlink(c2s);
        return PKC_ERROR;
    }
    auto fail = [&](std::initializer_list<int> fds) {
        for (int fd : fds)
            if (fd >= 0) close(fd);
        unlink(c2s);
        unlink(s2c);
        return PKC_ERROR;
    };
    auto unanswered = [&](std::initializer_list<int> fds) {
        errlogf(errlog, "pkg_connect_addr(fifo:%s): no answer from the listener in %d ms\n",
                listener.c_str(), kFifoAnswerMs);
        return fail(fds);
    };
    // Without a listener reading, the open fails at once rather than waiting.
    const int lfd = open(listener.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (lfd < 0) return fail({});
    struct stat st;
    if (fstat(lfd, &st) != 0 || !S_ISFIFO(st.st_mode)) return fail({lfd});
    const std::string request = paths.c2s + "\n" + paths.s2c + "\n";
    ssize_t wrote;
    do wrote = write(lfd, request.data(), request.size());
    while (wrote < 0 && errno == EINTR);
    if (wrote != static_cast<ssize_t>(request.size())) return fail({lfd});
    close(lfd);
    const long long deadline = now_ms() + kFifoAnswerMs;

    // The write end opens once the listener has opened the read end.
    int wfd;
    for (;;) {
        wfd = open(c2s, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (wfd >= 0) break;
        if (errno != ENXIO && errno != EINTR) return fail({});
        if (now_ms() >= deadline) return unanswered({});
        pause_ms(kFifoPollMs);
    }
    // The read end opens at once; the listener's write end follows. Until it is there a read
    // sees end of input, after it a read finds nothing yet. A listener that gives up in between
    // closes its read end, which the write end sees.
    const int rfd = open(s2c, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (rfd < 0) return fail({wfd});
    char first = 0;
    ssize_t got;
    for (;;) {
        got = read(rfd, &first, 1);
        if (got == 1 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) break;
        if (got < 0 && errno != EINTR) return fail({wfd, rfd});
        struct pollfd p = {wfd, 0, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP))) return unanswered({wfd, rfd});
        if (now_ms() >= deadline) return unanswered({wfd, rfd});
        pause_ms(kFifoPollMs);
    }
    if (!set_nonblocking(wfd, false) || !set_nonblocking(rfd, false)) return fail({wfd, rfd});
    unlink(c2s);
    unlink(s2c);
    pkg_conn *pc = pkg_adopt_fds(rfd, wfd, switchp, errlog);
    if (pc == PKC_ERROR) {
        close(rfd);
        close(wfd);
        return pc;
    }
    // A byte the listener sent before the wait ended is the first of the input.
    if (got == 1) {
        pc->pkc_inbuf = static_cast<char *>(malloc(kFirstInput));
        if (!pc->pkc_inbuf) {
            pkg_close(pc);
            return PKC_ERROR;
        }
        pc->pkc_inbuf[0] = first;
        pc->pkc_inlen = kFirstInput;
        pc->pkc_incur = 0;
        pc->pkc_inend = 1;
    }
    return pc;
}

// Duplicates fd to the lowest free number at or above min_fd, keeping its close-on-exec
// setting, and closes the old one; the new descriptor or -1.
int move_fd(int fd, int min_fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags < 0) return -1;
    const int moved = fcntl(fd, (flags & FD_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, min_fd);
    if (moved < 0) return -1;
    close(fd);
    return moved;
}

}  // namespace

extern "C" {

pkg_conn *pkg_connect_addr(const char *addr, const pkg_switch *switchp, pkg_errlog errlog) {
    if (!addr) return PKC_ERROR;
    trace("pkg_connect_addr(%s, switchp=%p)\n", addr, static_cast<const void *>(switchp));
    const pkg_parse::Addr a = pkg_parse::parse_addr(addr);
    pkg_conn *pc = PKC_ERROR;
    switch (a.kind) {
    case AddrKind::Pipe:
        pc = pkg_adopt_fds(static_cast<int>(a.first), static_cast<int>(a.second), switchp, errlog);
        break;
    case AddrKind::Socket:
        pc = pkg_adopt_fds(static_cast<int>(a.first), static_cast<int>(a.first), switchp, errlog);
        break;
    case AddrKind::Tcp:
        pc = connect_tcp(static_cast<int>(a.first), switchp, errlog);
        break;
    case AddrKind::Unix:
        pc = connect_unix(a.path, switchp, errlog);
        break;
    case AddrKind::Fifo:
        pc = connect_fifo(a.path, switchp, errlog);
        break;
    default:
        break;
    }
    if (pc != PKC_ERROR) set_addr(pc, addr);
    return pc;
}

pkg_conn *pkg_connect_env(const pkg_switch *switchp, pkg_errlog errlog) {
    const char *addr = getenv("PKG_ADDR");
    if (!addr) return PKC_ERROR;
    return pkg_connect_addr(addr, switchp, errlog);
}

const char *pkg_child_addr(const pkg_conn *pc) {
    if (absent(pc)) return nullptr;
    PKG_CK(pc);
    return pc->pkc_addr[0] ? pc->pkc_addr : nullptr;
}

const char *pkg_child_addr_env(pkg_conn *pc) {
    if (absent(pc)) return nullptr;
    PKG_CK(pc);
    if (pc->pkc_addr[0]) {
        char want[sizeof pc->pkc_addr_env];
        snprintf(want, sizeof want, "%s=%s", "PKG_ADDR", pc->pkc_addr);
        if (strcmp(want, pc->pkc_addr_env) != 0) memcpy(pc->pkc_addr_env, want, sizeof want);
    }
    return pc->pkc_addr_env[0] ? pc->pkc_addr_env : nullptr;
}

int pkg_addr_is_ipc_listener(const char *addr) {
    return addr && (strncmp(addr, "fifo:", 5) == 0 || strncmp(addr, "unix:", 5) == 0);
}

int pkg_ipc_addr(char *buf, size_t size, const char *prefix) {
    if (!buf || size == 0) return -1;
    buf[0] = '\0';
    const unsigned long n = g_ipc_names++;
    if (!prefix || !*prefix) prefix = "zarvik-pkg";
    // The name must stay inside the private folder.
    if (strchr(prefix, '/')) return -1;
    const char *dir = private_dir();
    if (!dir) return -1;
    const int len = snprintf(buf, size, "fifo:%s/%s-%ld-%lld-%lu", dir, prefix,
                             static_cast<long>(getpid()), static_cast<long long>(time(nullptr)), n);
    if (len < 0 || static_cast<size_t>(len) >= size) {
        buf[0] = '\0';
        return -1;
    }
    return 0;
}

int pkg_move_high_fd(pkg_conn *pc, int min_fd) {
    if (min_fd < 3 || absent(pc)) return -1;
    PKG_CK(pc);
    if (!pc->pkc_stdio_mode) {
        if (pc->pkc_fd >= 0 && pc->pkc_fd < min_fd) {
            const int moved = move_fd(pc->pkc_fd, min_fd);
            if (moved < 0) return -1;
            pc->pkc_fd = pc->pkc_in_fd = pc->pkc_out_fd = moved;
        }
        // An address that names the descriptor follows it; a TCP child end is reached through
        // the descriptor it inherits, since its listener is gone.
        const AddrKind kind = pkg_parse::parse_addr(pc->pkc_addr).kind;
        if (pc->pkc_addr[0] && (kind == AddrKind::Socket || kind == AddrKind::Tcp)) {
            char addr[sizeof pc->pkc_addr];
            snprintf(addr, sizeof addr, "socket:%d", pc->pkc_fd);
            set_addr(pc, addr);
        }
        return 0;
    }
    const int old_in = pc->pkc_in_fd;
    if (old_in >= 0 && old_in < min_fd) {
        const int moved = move_fd(old_in, min_fd);
        if (moved < 0) return -1;
        pc->pkc_in_fd = moved;
        if (pc->pkc_out_fd == old_in) pc->pkc_out_fd = moved;
    }
    if (pc->pkc_out_fd >= 0 && pc->pkc_out_fd < min_fd && pc->pkc_out_fd != pc->pkc_in_fd) {
        const int moved = move_fd(pc->pkc_out_fd, min_fd);
        if (moved < 0) return -1;
        pc->pkc_out_fd = moved;
    }
    if (pc->pkc_addr[0]) {
        char addr[sizeof pc->pkc_addr];
        snprintf(addr, sizeof addr, "pipe:%d,%d", pc->pkc_in_fd, pc->pkc_out_fd);
        set_addr(pc, addr);
    }
    return 0;
}

}  // extern "C"
