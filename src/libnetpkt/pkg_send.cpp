// Sending: one gathered write per message, coalescing of small messages into the connection's
// output buffer, and flushing. The header and the gather list of a send live in the call.

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include "pkg_private.h"

using namespace pkg_detail;

namespace {

// Largest body one send takes: the result must fit an int and the length field 32 bits.
constexpr size_t kMaxSendLen = static_cast<size_t>(INT_MAX) - sizeof(pkg_header);

int out_fd(const pkg_conn *pc) { return pc->pkc_stdio_mode ? pc->pkc_out_fd : pc->pkc_fd; }
int in_fd(const pkg_conn *pc) { return pc->pkc_stdio_mode ? pc->pkc_in_fd : pc->pkc_fd; }

void make_header(pkg_header *hdr, int type, size_t len) {
    pkg_pshort(hdr->pkh_magic, PKG_MAGIC);
    pkg_pshort(hdr->pkh_type, static_cast<uint16_t>(type));
    pkg_plong(hdr->pkh_len, static_cast<uint32_t>(len));
}

// Reads what the peer has already sent, so that a peer blocked writing to us cannot dead-lock
// both sides. Never waits.
void _pkg_checkin(pkg_conn *pc) {
    const int fd = in_fd(pc);
    if (fd < 0) return;
    struct pollfd p = {fd, POLLIN, 0};
    int n;
    do n = poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n > 0 && (p.revents & POLLIN)) pkg_suckin(pc);
}

// Flushes until the output buffer is empty: 0, or -1 when the peer stops taking bytes, so that
// nothing is ever written ahead of bytes still waiting.
int drain(pkg_conn *pc) {
    while (pc->pkc_strpos > 0) {
        if (pkg_flush(pc) <= 0) return -1;
    }
    return 0;
}

// Writes header and body pieces as one message (one gathered write, or one call of the
// secure-transport writer); returns the body bytes written or -1.
int write_message(pkg_conn *pc, int type, const iovec *body, int nbody, bool two_part) {
    size_t len = 0;
    for (int i = 0; i < nbody; ++i) len += body[i].iov_len;
    pkg_header hdr;
    make_header(&hdr, type, len);
    const size_t total = sizeof hdr + len;

    if (!pc->pkc_tls_write) {
        iovec iov[3];
        iov[0] = {&hdr, sizeof hdr};
        int n = 1;
        for (int i = 0; i < nbody; ++i) {
            if (!two_part && body[i].iov_len == 0) continue;
            iov[n++] = body[i];
        }
        ssize_t wrote;
        do wrote = writev(out_fd(pc), iov, n);
        while (wrote < 0 && errno == EINTR);
        if (wrote == static_cast<ssize_t>(total)) return static_cast<int>(len);
        if (wrote >= 0) {
            if (two_part)
                errlogf(pc->pkc_errlog, "pkg_2send of %llu+%llu+%llu, wrote %ld\n",
                        static_cast<unsigned long long>(sizeof hdr),
                        static_cast<unsigned long long>(body[0].iov_len),
                        static_cast<unsigned long long>(body[1].iov_len), static_cast<long>(wrote));
            else
                errlogf(pc->pkc_errlog, "pkg_send of %llu+%llu, wrote %d\n",
                        static_cast<unsigned long long>(sizeof hdr),
                        static_cast<unsigned long long>(len), static_cast<int>(wrote));
            return static_cast<int>(wrote) - static_cast<int>(sizeof hdr);
        }
        if (!two_part) {
            _pkg_perror(pc->pkc_errlog, "pkg_send: writev");
            return -1;
        }
        _pkg_perror(pc->pkc_errlog, "pkg_2send: writev");
        errlogf(pc->pkc_errlog,
                "pkg_send2(type=%d, buf1=x%lx, len1=%ld, buf2=x%lx, len2=%ld, pc=x%lx)\n", type,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(body[0].iov_base)),
                static_cast<long>(body[0].iov_len),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(body[1].iov_base)),
                static_cast<long>(body[1].iov_len),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pc)));
        return -1;
    }

    // The secure transport takes the message in one call, staged in the output buffer (empty
    // here) when it fits.
    char *stage = pc->pkc_stream;
    if (total > PKG_STREAMLEN) {
        stage = static_cast<char *>(malloc(total));
        if (!stage) {
            _pkg_perror(pc->pkc_errlog,
                        two_part ? "pkg_2send: malloc for TLS buffer" : "pkg_send: malloc for TLS buffer");
            return -1;
        }
    }
    memcpy(stage, &hdr, sizeof hdr);
    size_t at = sizeof hdr;
    for (int i = 0; i < nbody; ++i) {
        if (body[i].iov_len) memcpy(stage + at, body[i].iov_base, body[i].iov_len);
        at += body[i].iov_len;
    }
    const ssize_t wrote = pc->pkc_tls_write(pc->pkc_tls_ctx, stage, total);
    if (stage != pc->pkc_stream) free(stage);
    if (wrote == static_cast<ssize_t>(total)) return static_cast<int>(len);
    if (wrote >= 0) {
        const ssize_t body_bytes = std::min<ssize_t>(std::max<ssize_t>(wrote, 8), total) - 8;
        return static_cast<int>(body_bytes);
    }
    _pkg_perror(pc->pkc_errlog, two_part ? "pkg_2send: TLS write" : "pkg_send: TLS write");
    return -1;
}

}  // namespace

extern "C" {

int pkg_send(int type, const char *buf, size_t len, pkg_conn *pc) {
    PKG_CK(pc);
    trace("pkg_send(type=%d, buf=%p, len=%llu, pc=%p)\n", type, static_cast<const void *>(buf),
          static_cast<unsigned long long>(len), static_cast<void *>(pc));
    if ((len && !buf) || len > kMaxSendLen) {
        errlogf(pc->pkc_errlog, "pkg_send: cannot send a body of %llu bytes from %p\n",
                static_cast<unsigned long long>(len), static_cast<const void *>(buf));
        return -1;
    }
    _pkg_checkin(pc);
    if (pc->pkc_strpos > 0) {
        // Small replies join the waiting output and leave with it in one write.
        if (len <= PKG_MAXQLEN &&
            PKG_STREAMLEN - static_cast<int>(sizeof(pkg_header)) - pc->pkc_strpos >=
                static_cast<int>(len)) {
            pkg_stream(type, buf, len, pc);
            return pkg_flush(pc) < 0 ? -1 : static_cast<int>(len);
        }
        if (drain(pc) < 0) return -1;
    }
    const iovec body = {const_cast<char *>(buf), len};
    return write_message(pc, type, &body, 1, false);
}

int pkg_2send(int type, const char *buf1, size_t len1, const char *buf2, size_t len2,
              pkg_conn *pc) {
    PKG_CK(pc);
    trace("pkg_2send(type=%d, buf1=%p, len1=%llu, buf2=%p, len2=%llu, pc=%p)\n", type,
          static_cast<const void *>(buf1), static_cast<unsigned long long>(len1),
          static_cast<const void *>(buf2), static_cast<unsigned long long>(len2),
          static_cast<void *>(pc));
    if ((len1 && !buf1) || (len2 && !buf2) || len1 > kMaxSendLen || len2 > kMaxSendLen - len1) {
        errlogf(pc->pkc_errlog, "pkg_2send: cannot send a body of %llu+%llu bytes\n",
                static_cast<unsigned long long>(len1), static_cast<unsigned long long>(len2));
        return -1;
    }
    _pkg_checkin(pc);
    if (drain(pc) < 0) return -1;
    const iovec body[2] = {{const_cast<char *>(buf1), len1}, {const_cast<char *>(buf2), len2}};
    return write_message(pc, type, body, 2, true);
}

int pkg_stream(int type, const char *buf, size_t len, pkg_conn *pc) {
    PKG_CK(pc);
    trace("pkg_stream(type=%d, buf=%p, len=%llu, pc=%p)\n", type, static_cast<const void *>(buf),
          static_cast<unsigned long long>(len), static_cast<void *>(pc));
    if (len > PKG_MAXQLEN) return pkg_send(type, buf, len, pc);
    if (len && !buf) {
        errlogf(pc->pkc_errlog, "pkg_stream: cannot send a body of %llu bytes from %p\n",
                static_cast<unsigned long long>(len), static_cast<const void *>(buf));
        return -1;
    }
    const int room_needed = static_cast<int>(sizeof(pkg_header) + len);
    if (PKG_STREAMLEN - pc->pkc_strpos < room_needed) {
        // When the flush leaves no room the message is refused: sent directly it would overtake
        // the bytes still waiting.
        drain(pc);
        if (PKG_STREAMLEN - pc->pkc_strpos < room_needed) return -1;
    }
    pkg_header hdr;
    make_header(&hdr, type, len);
    memcpy(pc->pkc_stream + pc->pkc_strpos, &hdr, sizeof hdr);
    if (len) memcpy(pc->pkc_stream + pc->pkc_strpos + sizeof hdr, buf, len);
    pc->pkc_strpos += room_needed;
    return room_needed;
}

int pkg_flush(pkg_conn *pc) {
    PKG_CK(pc);
    trace("pkg_flush(pc=%p) strpos=%d\n", static_cast<void *>(pc), pc->pkc_strpos);
    if (pc->pkc_strpos <= 0) {
        pc->pkc_strpos = 0;
        return 0;
    }
    errno = 0;
    ssize_t wrote;
    if (pc->pkc_tls_write) {
        wrote = pc->pkc_tls_write(pc->pkc_tls_ctx, pc->pkc_stream,
                                  static_cast<size_t>(pc->pkc_strpos));
        if (wrote > pc->pkc_strpos) wrote = pc->pkc_strpos;
    } else {
        do wrote = write(out_fd(pc), pc->pkc_stream, static_cast<size_t>(pc->pkc_strpos));
        while (wrote < 0 && errno == EINTR);
    }
    if (wrote == pc->pkc_strpos) {
        pc->pkc_strpos = 0;
        return static_cast<int>(wrote);
    }
    if (wrote < 0) {
        if (errno != EBADF) _pkg_perror(pc->pkc_errlog, "pkg_flush: write");
        return -1;
    }
    errlogf(pc->pkc_errlog, "pkg_flush of %d, wrote %d\n", pc->pkc_strpos, static_cast<int>(wrote));
    const int n = static_cast<int>(wrote);
    memmove(pc->pkc_stream, pc->pkc_stream + n, static_cast<size_t>(pc->pkc_strpos - n));
    pc->pkc_strpos -= n;
    return n;
}

}  // extern "C"
