// Connection records: making, adopting descriptors, closing, the socket options and the byte
// helpers of message bodies.

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pkg_private.h"

namespace pkg_detail {

// Both buffers are emptied first, so a null address, or one too long for pkc_addr with its
// terminator, leaves the connection without an address instead of a cut one. The address and its
// PKG_ADDR entry are written together to stay in step. The text must not be the connection's own
// pkc_addr, which is cleared before it is read; pkg_move_high_fd builds its text in a local array
// for this.
void set_addr(pkg_conn *pc, const char *addr) {
    pc->pkc_addr[0] = '\0';
    pc->pkc_addr_env[0] = '\0';
    if (!addr || strlen(addr) >= sizeof pc->pkc_addr) return;
    snprintf(pc->pkc_addr, sizeof pc->pkc_addr, "%s", addr);
    snprintf(pc->pkc_addr_env, sizeof pc->pkc_addr_env, "%s=%s", "PKG_ADDR", addr);
}

bool set_cloexec(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags < 0) return false;
    // The other descriptor flags are kept, and the second fcntl is skipped when the bit already
    // has the wanted value.
    const int want = on ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC);
    return want == flags || fcntl(fd, F_SETFD, want) == 0;
}

}  // namespace pkg_detail

using namespace pkg_detail;

namespace {

// Sets an integer socket option on a single-descriptor connection, with the socket-option
// calls' results.
int set_socket_option(pkg_conn *pc, int level, int name, int value, const char *what) {
    if (absent(pc)) return -1;
    PKG_CK(pc);
    // A connection with separate descriptors counts as success with nothing set, so callers can
    // tune a connection without asking its kind first.
    if (pc->pkc_stdio_mode) return 0;
    if (setsockopt(pc->pkc_fd, level, name, &value, sizeof value) != 0) {
        _pkg_perror(pc->pkc_errlog, what);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" {

unsigned char *pkg_pshort(unsigned char *msgp, uint16_t s) {
    // High byte first whatever the host's order: 0x1234 is stored as 0x12, 0x34. The returned
    // position is just past the value, so calls can be chained to fill a body.
    msgp[0] = static_cast<unsigned char>(s >> 8);
    msgp[1] = static_cast<unsigned char>(s);
    return msgp + 2;
}

unsigned char *pkg_plong(unsigned char *msgp, uint32_t l) {
    msgp[0] = static_cast<unsigned char>(l >> 24);
    msgp[1] = static_cast<unsigned char>(l >> 16);
    msgp[2] = static_cast<unsigned char>(l >> 8);
    msgp[3] = static_cast<unsigned char>(l);
    return msgp + 4;
}

uint16_t pkg_gshort(const unsigned char *msgp) {
    return static_cast<uint16_t>((msgp[0] << 8) | msgp[1]);
}

uint32_t pkg_glong(const unsigned char *msgp) {
    // The casts come before the shifts: an unsigned char would be promoted to int, and a first
    // byte of 0x80 or more would be shifted into its sign bit.
    return (static_cast<uint32_t>(msgp[0]) << 24) | (static_cast<uint32_t>(msgp[1]) << 16) |
           (static_cast<uint32_t>(msgp[2]) << 8) | msgp[3];
}

pkg_conn *_pkg_makeconn(int fd, const pkg_switch *switchp, pkg_errlog errlog) {
    trace("_pkg_makeconn(fd=%d, switchp=%p, errlog=x%llx)\n", fd,
          static_cast<const void *>(switchp),
          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(errlog)));
    // The zeroed record gives an empty address, no input buffer and no TLS context, which
    // pkg_close and pkg_child_addr test for. On failure the descriptor stays open and still
    // belongs to the caller.
    auto *pc = static_cast<pkg_conn *>(calloc(1, sizeof(pkg_conn)));
    if (!pc) {
        _pkg_perror(errlog, "_pkg_makeconn: malloc failure");
        return PKC_ERROR;
    }
    pc->pkc_fd = fd;
    // PKG_STDIO_MODE is a marker, not a descriptor: both ends stay -1 until pkg_adopt_fds fills
    // them in.
    if (fd == PKG_STDIO_MODE) {
        pc->pkc_stdio_mode = 1;
        pc->pkc_in_fd = -1;
        pc->pkc_out_fd = -1;
    } else {
        pc->pkc_in_fd = fd;
        pc->pkc_out_fd = fd;
    }
    pc->pkc_switch = switchp;
    pc->pkc_errlog = errlog ? errlog : _pkg_errlog;
    pc->pkc_left = -1;
    pc->pkc_magic = PKG_MAGIC;
    pc->pkc_strpos = 0;
    pc->pkc_max_len = PKG_DEFAULT_MAX_LEN;
    return pc;
}

pkg_conn *pkg_adopt_socket(int fd, const pkg_switch *switchp, pkg_errlog errlog) {
    if (fd < 0) return PKC_ERROR;
    return _pkg_makeconn(fd, switchp, errlog);
}

pkg_conn *pkg_adopt_fds(int rfd, int wfd, const pkg_switch *switchp, pkg_errlog errlog) {
    if (rfd < 0) return PKC_ERROR;
    // Descriptors (5, -1) and (5, 5) both make a single-descriptor connection on 5, while (5, 6)
    // makes one that reads from 5 and writes to 6. On PKC_ERROR neither descriptor has been
    // closed.
    if (wfd < 0 || wfd == rfd) return _pkg_makeconn(rfd, switchp, errlog);
    pkg_conn *pc = _pkg_makeconn(PKG_STDIO_MODE, switchp, errlog);
    if (pc == PKC_ERROR) return pc;
    pc->pkc_in_fd = rfd;
    pc->pkc_out_fd = wfd;
    return pc;
}

pkg_conn *pkg_adopt_stdio(const pkg_switch *switchp, pkg_errlog errlog) {
    return pkg_adopt_fds(0, 1, switchp, errlog);
}

void pkg_close(pkg_conn *pc) {
    PKG_CK(pc);
    trace("pkg_close(pc=%p)\n", static_cast<void *>(pc));
    // Waiting output goes out first, as far as the peer takes it.
    while (pc->pkc_strpos > 0 && pkg_flush(pc) > 0) {
    }
    if (pc->pkc_buf) {
        errlogf(pc->pkc_errlog, "pkg_close(%p): partial input pkg discarded, buf=%p\n",
                static_cast<void *>(pc), static_cast<void *>(pc->pkc_buf));
        free(pc->pkc_buf);
        pc->pkc_buf = nullptr;
    }
    free(pc->pkc_inbuf);
    pc->pkc_inbuf = nullptr;
    if (pc->pkc_stdio_mode) {
        if (pc->pkc_in_fd >= 0) close(pc->pkc_in_fd);
        // The comparison keeps one number from being closed twice; by the second call it could
        // already belong to something else.
        if (pc->pkc_out_fd >= 0 && pc->pkc_out_fd != pc->pkc_in_fd) close(pc->pkc_out_fd);
    } else {
        // The TLS context goes while the socket is still open, so its free function can still use
        // the connection's descriptor.
        if (pc->pkc_tls_free && pc->pkc_tls_ctx) pc->pkc_tls_free(pc->pkc_tls_ctx);
        pc->pkc_tls_ctx = nullptr;
        if (pc->pkc_fd >= 0) close(pc->pkc_fd);
    }
    // A later use of the freed record fails the magic check rather than reading stale fields.
    pc->pkc_magic = 0;
    free(pc);
}

int pkg_get_read_fd(const pkg_conn *pc) {
    if (absent(pc)) return -1;
    PKG_CK(pc);
    // In stdio mode pkc_fd holds only the marker, so the real descriptor comes from the pair.
    return pc->pkc_stdio_mode ? pc->pkc_in_fd : pc->pkc_fd;
}

int pkg_get_write_fd(const pkg_conn *pc) {
    if (absent(pc)) return -1;
    PKG_CK(pc);
    return pc->pkc_stdio_mode ? pc->pkc_out_fd : pc->pkc_fd;
}

int pkg_is_stdio_mode(const pkg_conn *pc) {
    if (absent(pc)) return 0;
    PKG_CK(pc);
    return pc->pkc_stdio_mode ? 1 : 0;
}

int pkg_set_send_buffer(pkg_conn *pc, int size) {
    return set_socket_option(pc, SOL_SOCKET, SO_SNDBUF, size,
                             "pkg_set_send_buffer: setsockopt SO_SNDBUF");
}

int pkg_set_recv_buffer(pkg_conn *pc, int size) {
    return set_socket_option(pc, SOL_SOCKET, SO_RCVBUF, size,
                             "pkg_set_recv_buffer: setsockopt SO_RCVBUF");
}

int pkg_set_nodelay(pkg_conn *pc, int flag) {
    // Any non-zero flag becomes 1. A local socket has no such option, so there the call is
    // reported and gives -1.
    return set_socket_option(pc, IPPROTO_TCP, TCP_NODELAY, flag ? 1 : 0,
                             "pkg_set_nodelay: setsockopt TCP_NODELAY");
}

int pkg_set_max_len(pkg_conn *pc, size_t bytes) {
    if (absent(pc)) return -1;
    PKG_CK(pc);
    // The limit itself is accepted; a larger value is refused and leaves the old maximum in force.
    if (bytes > PKG_LIMIT_MAX_LEN) return -1;
    pc->pkc_max_len = bytes;
    return 0;
}

int pkg_set_tls(pkg_conn *pc, void *ctx, pkg_tls_read_fn read_fn, pkg_tls_write_fn write_fn,
                pkg_tls_free_fn free_fn) {
    if (absent(pc)) return -1;
    PKG_CK(pc);
    pc->pkc_tls_ctx = ctx;
    pc->pkc_tls_read = read_fn;
    pc->pkc_tls_write = write_fn;
    pc->pkc_tls_free = free_fn;
    return 0;
}

}  // extern "C"
