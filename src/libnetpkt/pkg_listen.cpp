// Client connects to a host and service, listeners over TCP, local sockets and fifos, and
// accepting their clients. TCP service listeners bind 127.0.0.1: their one user serves only
// clients holding its session token, which clients send to loopback hosts only.

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <netpkt/pkg_transport.h>

#include "addr_parse.h"
#include "pkg_private.h"

using namespace pkg_detail;

namespace {

constexpr int kMaxBacklog = 5;
// Follows the size of pkl_line: 4096 - 1 = 4095 bytes. sizeof on the member needs no listener
// object.
constexpr size_t kLineCapacity = sizeof(pkg_listener::pkl_line) - 1;  // bytes a request may use

// printf has no conversion for function pointers, so trace lines print the log's address as an
// integer.
unsigned long long fn_bits(pkg_errlog f) {
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(f));
}

// A TCP port from a service text: the decimal number when it is at least 1, else the "tcp"
// entry of the services database; -1 when neither gives one.
int service_port(const char *service) {
    long n = 0;
    if (pkg_parse::parse_int(service, service + strlen(service), &n)) {
        // "8080" gives 8080 in host byte order, which callers pass through htons. A number out of
        // range, such as "0" or "70000", is not refused here but looked up as a service name like
        // any other text.
        if (n >= 1 && n <= 65535) return static_cast<int>(n);
    }
    struct servent se, *found = nullptr;
    char buf[1024];
    // The reentrant lookup keeps its result in se and buf. It can return 0 with found still null,
    // which means no such entry, so both are tested.
    if (getservbyname_r(service, "tcp", &se, buf, sizeof buf, &found) == 0 && found)
        return ntohs(static_cast<uint16_t>(found->s_port));
    return -1;
}

// The IPv4 address of a host: its dotted number when it starts with a positive number, else
// the first address the resolver gives.
bool host_address(const char *host, in_addr *out) {
    if (atoi(host) > 0 && inet_aton(host, out)) return true;
    addrinfo hints = {};
    // Asking for IPv4 only is what makes the cast of ai_addr to sockaddr_in valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    *out = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

int set_blocking(int fd, bool blocking) {
    // FIONBIO takes 1 to turn non-blocking mode on, the reverse of the parameter.
    int off = blocking ? 0 : 1;
    return ioctl(fd, FIONBIO, &off);
}

pkg_listener *new_listener(int fd, pkg_errlog errlog) {
    auto *l = static_cast<pkg_listener *>(calloc(1, sizeof(pkg_listener)));
    if (!l) return nullptr;
    l->pkl_fd = fd;
    // 0 is a valid descriptor, so the zeroed field would make pkg_listener_close close standard
    // input. The path and request buffer start empty from calloc. When this function returns null,
    // the caller still has to close fd.
    l->pkl_fifo_wfd = -1;
    l->pkl_port = -1;
    l->pkl_errlog = errlog;
    return l;
}

// "fifo:<path>": a fifo of our own at the path, read without blocking and kept open for
// writing too, so that reads never see end of input.
pkg_listener *listen_fifo(const char *given, const char *path, pkg_errlog errlog) {
    // Requests name the listener path on lines of their own: it cannot hold a newline.
    if (!*path || strlen(path) >= pkg_parse::kMaxFifoPath || strchr(path, '\n')) {
        errlogf(errlog, "pkg_permserver(%s): bad fifo path\n", given);
        return nullptr;
    }
    struct stat st;
    // lstat looks at the path itself, so a symbolic link is refused as well, even one that leads
    // to a fifo.
    if (lstat(path, &st) == 0) {
        // Only an old fifo is replaced; any other file at the path is left alone.
        if (!S_ISFIFO(st.st_mode)) {
            errlogf(errlog, "pkg_permserver(%s): path exists and is not a fifo\n", given);
            return nullptr;
        }
        unlink(path);
    }
    if (mkfifo(path, 0600) != 0) return nullptr;
    // O_NONBLOCK lets the read end open with no writer present; a blocking open would wait here
    // for the first client.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlink(path);
        return nullptr;
    }
    pkg_listener *l = new_listener(fd, errlog);
    if (!l) {
        close(fd);
        unlink(path);
        return nullptr;
    }
    l->pkl_is_fifo = 1;
    // The recorded path is what pkg_listener_close removes, and accept_fifo hands it to the
    // request parser.
    snprintf(l->pkl_path, sizeof l->pkl_path, "%s", path);
    // This has to follow the opening of the read end: a non-blocking open for writing fails with
    // ENXIO while nobody reads the fifo.
    l->pkl_fifo_wfd = open(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    return l;
}

// Binds and listens; null (socket closed) after a report on failure.
pkg_listener *bind_and_listen(int fd, const sockaddr *sa, socklen_t salen, int backlog,
                              pkg_errlog errlog) {
    // This function takes over fd: each failing path closes it, so listen_unix and listen_tcp
    // return its result without closing anything.
    if (bind(fd, sa, salen) != 0) {
        _pkg_perror(errlog, "pkg_permserver: bind");
        close(fd);
        return nullptr;
    }
    // The limit only lowers the request: a backlog of 2 stays 2, and 50 becomes 5.
    if (listen(fd, backlog < kMaxBacklog ? backlog : kMaxBacklog) != 0) {
        _pkg_perror(errlog, "pkg_permserver: listen");
        close(fd);
        return nullptr;
    }
    pkg_listener *l = new_listener(fd, errlog);
    if (!l) close(fd);
    return l;
}

pkg_listener *listen_unix(const char *given, const char *path, int backlog, pkg_errlog errlog) {
    if (strlen(path) >= pkg_parse::kMaxUnixPath) {
        errlogf(errlog, "pkg_permserver(%s): UNIX socket path too long\n", given);
        return nullptr;
    }
    sockaddr_un sun = {};
    sun.sun_family = AF_UNIX;
    snprintf(sun.sun_path, sizeof sun.sun_path, "%s", path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        _pkg_perror(errlog, "pkg_permserver: socket");
        return nullptr;
    }
    pkg_listener *l =
        bind_and_listen(fd, reinterpret_cast<sockaddr *>(&sun), sizeof sun, backlog, errlog);
    // The path is recorded only after bind succeeded. A listener that failed because the path was
    // taken therefore never removes the other owner's socket.
    if (l) snprintf(l->pkl_path, sizeof l->pkl_path, "%s", path);
    return l;
}

pkg_listener *listen_tcp(const char *given, const char *service, int backlog,
                         pkg_errlog errlog) {
    const int port = service_port(service);
    if (port < 0) {
        errlogf(errlog, "pkg_permserver(%s, %d): unknown service\n", given, backlog);
        return nullptr;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        _pkg_perror(errlog, "pkg_permserver: socket");
        return nullptr;
    }
    int on = 1;
    // This must come before bind to have an effect: it lets a restarted program take the port
    // again while old connections linger in TIME_WAIT. A failure here is reported but does not
    // stop the listener.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        _pkg_perror(errlog, "pkg_permserver: setsockopt SO_REUSEADDR");
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        _pkg_perror(errlog, "pkg_permserver: setsockopt TCP_NODELAY");
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    pkg_listener *l =
        bind_and_listen(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin, backlog, errlog);
    // The port is kept as it stands in the address, in network byte order: 8080 (0x1F90) is held
    // as the bytes 0x1F, 0x90.
    if (l) l->pkl_port = sin.sin_port;
    return l;
}

// Opens one request fifo without following links and checks that it is a fifo of ours.
int open_request_fifo(const std::string &path, int flags) {
    struct stat st;
    // The check before the open keeps other kinds of file from being opened at all, since opening
    // some devices has effects of its own. The owner must be the effective user of this process.
    if (lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != geteuid())
        return -1;
    int fd;
    // Without O_NONBLOCK in flags the open waits for the other end, and a signal can interrupt
    // that wait.
    do fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // The path may have come to name something else since the lstat, so the same test is made on
    // what was really opened.
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

pkg_conn *accept_socket(pkg_listener *l, const pkg_switch *switchp, pkg_errlog errlog,
                        int nodelay) {
    trace("pkg_getclient(fd=%d, switchp=%p, errlog=x%llx, nodelay=%d)\n", l->pkl_fd,
          static_cast<const void *>(switchp), fn_bits(errlog), nodelay);
    // The mode is set on the listener itself, so accept4 returns EAGAIN instead of waiting when
    // the queue is empty.
    if (nodelay && set_blocking(l->pkl_fd, false) != 0)
        _pkg_perror(errlog, "pkg_getclient: FIONBIO 1");
    int fd;
    do fd = accept4(l->pkl_fd, nullptr, nullptr, SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Null means only that nobody is waiting; other failures give PKC_ERROR, so a polling
        // caller can tell the two apart.
        if (nodelay && (errno == EAGAIN || errno == EWOULDBLOCK)) return nullptr;
        _pkg_perror(errlog, "pkg_getclient: accept");
        return PKC_ERROR;
    }
    if (nodelay) {
        if (set_blocking(l->pkl_fd, true) != 0) _pkg_perror(errlog, "pkg_getclient: FIONBIO 2");
        // Some systems hand the listener's non-blocking mode on to the accepted socket, Linux does
        // not; clearing it gives a blocking connection either way.
        if (set_blocking(fd, true) != 0) _pkg_perror(errlog, "pkg_getclient: FIONBIO 3");
    }
    pkg_conn *pc = _pkg_makeconn(fd, switchp, errlog);
    if (pc == PKC_ERROR) close(fd);
    return pc;
}

pkg_conn *accept_fifo(pkg_listener *l, const pkg_switch *switchp, pkg_errlog errlog,
                      int nodelay) {
    pkg_parse::Request req;
    for (;;) {
        // Parsing comes before reading because one read can bring in several requests: one already
        // held in the buffer is served without touching the fifo.
        req = pkg_parse::parse_fifo_request(l->pkl_line, static_cast<size_t>(l->pkl_line_len),
                                            l->pkl_path);
        if (req.status != pkg_parse::RequestStatus::NeedMore) break;
        // A full buffer that still holds no complete request can never complete one, and a read
        // into no space would return 0 like end of input. Emptying it lets later requests be read.
        if (static_cast<size_t>(l->pkl_line_len) >= kLineCapacity) {
            l->pkl_line_len = 0;
            return PKC_ERROR;
        }
        const ssize_t n = read(l->pkl_fd, l->pkl_line + l->pkl_line_len,
                               kLineCapacity - static_cast<size_t>(l->pkl_line_len));
        if (n > 0) {
            l->pkl_line_len += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const bool nothing = n == 0 || errno == EAGAIN || errno == EWOULDBLOCK;
        if (!nothing) return PKC_ERROR;
        // A partly received request stays in pkl_line, and the next call goes on from there.
        if (nodelay) return nullptr;
        // Our own write descriptor keeps the fifo open: end of input means it is gone.
        if (n == 0) return PKC_ERROR;
        struct pollfd p = {l->pkl_fd, POLLIN, 0};
        // The wait has no time limit. After input or a signal the loop goes back to parsing and
        // reading.
        if (poll(&p, 1, -1) < 0 && errno != EINTR) return PKC_ERROR;
    }
    // The request leaves the buffer; later ones stay for the next accept.
    const size_t used = req.consumed;
    // With 100 bytes held and 60 used, the last 40 move to the front and the length becomes 40.
    // The areas can overlap, hence memmove. This happens before the status is checked, so a
    // refused request is removed too and cannot hold up those behind it.
    memmove(l->pkl_line, l->pkl_line + used, static_cast<size_t>(l->pkl_line_len) - used);
    l->pkl_line_len -= static_cast<int>(used);
    if (req.status != pkg_parse::RequestStatus::Ready) {
        errlogf(errlog, "pkg_getclient: fifo request dropped\n");
        return PKC_ERROR;
    }
    // Each open waits for the client's matching open.
    const int rfd = open_request_fifo(req.paths.c2s, O_RDONLY);
    if (rfd < 0) {
        errlogf(errlog, "pkg_getclient: fifo request dropped\n");
        return PKC_ERROR;
    }
    // The order matches connect_fifo, which opens its write end of c2s first and s2c only
    // afterwards. Opening s2c first would wait for a reader that does not come until c2s has been
    // opened here, and the client would give up.
    const int wfd = open_request_fifo(req.paths.s2c, O_WRONLY);
    if (wfd < 0) {
        // Closing the read end also tells the client: it polls its write end while waiting and
        // sees the error there.
        close(rfd);
        errlogf(errlog, "pkg_getclient: fifo request dropped\n");
        return PKC_ERROR;
    }
    // With both ends open the names are no longer needed. The client removes them as well, so a
    // failing unlink is expected and ignored.
    unlink(req.paths.c2s.c_str());
    unlink(req.paths.s2c.c_str());
    pkg_conn *pc = pkg_adopt_fds(rfd, wfd, switchp, errlog);
    if (pc == PKC_ERROR) {
        // pkg_adopt_fds does not close what it was given when it fails, so both descriptors are
        // released here.
        close(rfd);
        close(wfd);
    }
    return pc;
}

}  // namespace

extern "C" {

pkg_conn *pkg_open(const char *host, const char *service, const char *protocol,
                   const char *uname, const char *passwd, const pkg_switch *switchp,
                   pkg_errlog errlog) {
    (void)passwd;
    // This comes before the service is looked at, so a null service is accepted with "STDIO".
    if (host && strcmp(host, "STDIO") == 0) return pkg_adopt_stdio(switchp, errlog);
    _pkg_ck_debug();
    trace("pkg_open(%s, %s, %s, %s, (passwd), switchp=%p, errlog=x%llx)\n",
          host ? host : "(null)", service ? service : "(null)", protocol ? protocol : "(null)",
          uname ? uname : "(null)", static_cast<const void *>(switchp), fn_bits(errlog));
    if (!service) {
        errlogf(errlog, "pkg_open(%s, %s): unknown service\n", host ? host : "(null)", "(null)");
        return PKC_ERROR;
    }
    // Large enough and suitably aligned for either address type; salen later tells connect which
    // part is in use.
    sockaddr_storage ss = {};
    socklen_t salen = 0;
    // For a local connection the service text is the socket's path, not a port or service name.
    const bool local = !host || !*host || strcmp(host, "unix") == 0;
    if (local) {
        auto *sun = reinterpret_cast<sockaddr_un *>(&ss);
        sun->sun_family = AF_UNIX;
        snprintf(sun->sun_path, pkg_parse::kMaxUnixPath, "%s", service);
        salen = sizeof(sockaddr_un);
    } else {
        const int port = service_port(service);
        if (port < 0) {
            errlogf(errlog, "pkg_open(%s, %s): unknown service\n", host, service);
            return PKC_ERROR;
        }
        auto *sin = reinterpret_cast<sockaddr_in *>(&ss);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(static_cast<uint16_t>(port));
        if (!host_address(host, &sin->sin_addr)) {
            errlogf(errlog, "pkg_open(%s, %s): unknown host\n", host, service);
            return PKC_ERROR;
        }
        salen = sizeof(sockaddr_in);
    }
    const int fd = socket(local ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        _pkg_perror(errlog, "pkg_open: client socket");
        return PKC_ERROR;
    }
    if (!local) {
        int on = 1;
        // Small packages go out at once instead of waiting to be gathered into larger segments. A
        // failure costs only speed, so it is reported and the connect goes on.
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
            _pkg_perror(errlog, "pkg_open: setsockopt TCP_NODELAY");
    }
    if (connect(fd, reinterpret_cast<sockaddr *>(&ss), salen) != 0) {
        // The report comes before close, which could change errno.
        _pkg_perror(errlog, "pkg_open: client connect");
        close(fd);
        return PKC_ERROR;
    }
    pkg_conn *pc = _pkg_makeconn(fd, switchp, errlog);
    if (pc == PKC_ERROR) close(fd);
    return pc;
}

pkg_listener *pkg_listen(const char *addr, const char *unused, int backlog, pkg_errlog errlog) {
    if (!addr) return nullptr;
    const char *rest = nullptr;
    // Both texts are passed on: the full address for error messages and the part after the five
    // characters of "fifo:" as the path.
    if (strncmp(addr, "fifo:", 5) == 0) return listen_fifo(addr, addr + 5, errlog);
    rest = strncmp(addr, "unix:", 5) == 0 ? addr + 5 : addr;
    _pkg_ck_debug();
    trace("pkg_permserver(%s, %s, backlog=%d, errlog=x%llx\n", addr, unused ? unused : "(null)",
          backlog, fn_bits(errlog));
    // Refused by name, since the text has no leading slash and would otherwise be looked up as a
    // TCP service.
    if (strncmp(rest, "unix-abstract:", 14) == 0) {
        errlogf(errlog, "pkg_permserver(%s): abstract UNIX sockets are not available\n", addr);
        return nullptr;
    }
    // The first character decides, with or without the prefix: "/tmp/s" and "unix:/tmp/s" give the
    // same local socket, while "5000" goes to TCP.
    if (rest[0] == '/') return listen_unix(addr, rest, backlog, errlog);
    return listen_tcp(addr, rest, backlog, errlog);
}

pkg_conn *pkg_accept(pkg_listener *l, const pkg_switch *switchp, pkg_errlog errlog,
                     int nodelay) {
    // A missing listener gives PKC_ERROR and not null, which would read as nobody waiting.
    if (!l || l->pkl_fd < 0) return PKC_ERROR;
    if (l->pkl_is_fifo) return accept_fifo(l, switchp, errlog, nodelay);
    return accept_socket(l, switchp, errlog, nodelay);
}

int pkg_get_listener_fd(const pkg_listener *l) { return l ? l->pkl_fd : -1; }

int pkg_get_listener_port(const pkg_listener *l) { return l ? l->pkl_port : -1; }

void pkg_listener_close(pkg_listener *l) {
    if (!l) return;
    if (l->pkl_fifo_wfd >= 0) close(l->pkl_fifo_wfd);
    if (l->pkl_fd >= 0) close(l->pkl_fd);
    // Only local sockets and fifos record a path, so a TCP listener removes nothing. Connections
    // already accepted have descriptors of their own and outlive the listener.
    if (l->pkl_path[0]) unlink(l->pkl_path);
    free(l);
}

}  // extern "C"
