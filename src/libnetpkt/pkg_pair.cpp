// Connected parent/child pairs over pipes, local sockets or loopback TCP. Every descriptor is
// close-on-exec except the child end's, which the child process inherits.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>

#include <netpkt/pkg_transport.h>

#include "pkg_private.h"

using namespace pkg_detail;

namespace {

void set_addr_fmt(pkg_conn *pc, const char *fmt, int a, int b = 0) {
    char addr[sizeof pc->pkc_addr];
    snprintf(addr, sizeof addr, fmt, a, b);
    set_addr(pc, addr);
}

// Closes each descriptor of the list once.
void close_fds(std::initializer_list<int> fds) {
    const int *seen_end = fds.begin();
    for (const int *p = fds.begin(); p != fds.end(); ++p, ++seen_end) {
        if (*p < 0 || std::find(fds.begin(), seen_end, *p) != seen_end) continue;
        close(*p);
    }
}

// Wraps the two ends once their descriptors exist; on failure closes everything.
bool wrap_ends(pkg_conn **parent, pkg_conn **child, int prd, int pwr, int crd, int cwr,
               const pkg_switch *switchp, pkg_errlog errlog) {
    if (!set_cloexec(crd, false) || !set_cloexec(cwr, false)) {
        close_fds({prd, pwr, crd, cwr});
        return false;
    }
    pkg_conn *p = pkg_adopt_fds(prd, pwr, switchp, errlog);
    pkg_conn *c = pkg_adopt_fds(crd, cwr, switchp, errlog);
    if (p == PKC_ERROR || c == PKC_ERROR) {
        if (p != PKC_ERROR) pkg_close(p);
        else close_fds({prd, pwr});
        if (c != PKC_ERROR) pkg_close(c);
        else close_fds({crd, cwr});
        return false;
    }
    *parent = p;
    *child = c;
    return true;
}

bool pair_pipe(pkg_conn **parent, pkg_conn **child, const pkg_switch *switchp,
               pkg_errlog errlog) {
    int a[2], b[2];
    if (pipe2(a, O_CLOEXEC) != 0) return false;
    if (pipe2(b, O_CLOEXEC) != 0) {
        close_fds({a[0], a[1]});
        return false;
    }
    // The parent reads B and writes A; the child reads A and writes B.
    if (!wrap_ends(parent, child, b[0], a[1], a[0], b[1], switchp, errlog)) return false;
    set_addr_fmt(*parent, "pipe_parent:%d,%d", b[0], a[1]);
    set_addr_fmt(*child, "pipe:%d,%d", a[0], b[1]);
    return true;
}

bool pair_socket(pkg_conn **parent, pkg_conn **child, const pkg_switch *switchp,
                 pkg_errlog errlog) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    if (!wrap_ends(parent, child, sv[0], sv[0], sv[1], sv[1], switchp, errlog)) return false;
    set_addr_fmt(*parent, "socket_parent:%d", sv[0]);
    set_addr_fmt(*child, "socket:%d", sv[1]);
    return true;
}

bool pair_tcp(pkg_conn **parent, pkg_conn **child, const pkg_switch *switchp,
              pkg_errlog errlog) {
    const int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lfd < 0) return false;
    int on = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    if (bind(lfd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0 || listen(lfd, 1) != 0 ||
        getsockname(lfd, reinterpret_cast<sockaddr *>(&sin), &len) != 0) {
        close(lfd);
        return false;
    }
    const int port = ntohs(sin.sin_port);
    const int cfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (cfd < 0 || connect(cfd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0) {
        close_fds({lfd, cfd});
        return false;
    }
    const int sfd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    close(lfd);
    if (sfd < 0) {
        close(cfd);
        return false;
    }
    if (!wrap_ends(parent, child, sfd, sfd, cfd, cfd, switchp, errlog)) return false;
    set_addr_fmt(*parent, "tcp_server:%d", port);
    set_addr_fmt(*child, "tcp:%d", port);
    return true;
}

}  // namespace

extern "C" {

int pkg_pair_prefer(pkg_conn **parent, pkg_conn **child, const pkg_switch *switchp,
                    pkg_errlog errlog, int preference) {
    if (!parent || !child) return -1;
    trace("pkg_pair_prefer(switchp=%p, preference=%d)\n", static_cast<const void *>(switchp),
          preference);
    *parent = nullptr;
    *child = nullptr;
    using Maker = bool (*)(pkg_conn **, pkg_conn **, const pkg_switch *, pkg_errlog);
    static const Maker kOrders[4][3] = {
        {pair_pipe, pair_socket, pair_tcp},
        {pair_pipe, pair_socket, pair_tcp},
        {pair_socket, pair_pipe, pair_tcp},
        {pair_tcp, pair_socket, pair_pipe},
    };
    const int row = preference >= 0 && preference <= 3 ? preference : 0;
    for (Maker make : kOrders[row])
        if (make(parent, child, switchp, errlog)) return 0;
    return -1;
}

int pkg_pair(pkg_conn **parent, pkg_conn **child, const pkg_switch *switchp, pkg_errlog errlog) {
    const char *want = getenv("PKG_TRANSPORT_PREFER");
    int preference = PKG_TRANSPORT_AUTO;
    if (want && strcmp(want, "pipe") == 0) preference = PKG_TRANSPORT_PIPE;
    else if (want && strcmp(want, "socket") == 0) preference = PKG_TRANSPORT_SOCKET;
    else if (want && strcmp(want, "tcp") == 0) preference = PKG_TRANSPORT_TCP;
    return pkg_pair_prefer(parent, child, switchp, errlog, preference);
}

}  // extern "C"
