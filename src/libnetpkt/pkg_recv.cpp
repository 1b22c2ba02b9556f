// Receiving: buffered input, header reading with resynchronisation, dispatch to the handler
// table, and the calls that wait for a message of a given type. Every length comes from the
// peer: a body longer than the connection's limit is refused before anything is allocated.

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "pkg_private.h"

using namespace pkg_detail;

namespace {

constexpr int kInitialInput = 32768;  // first size of the input buffer
constexpr int kMinFree = 80;          // the buffer grows when less than this is free
constexpr int kMaxProcessErrors = 500;
constexpr size_t kDiscardChunk = 65536;  // piece size when a too-long body is thrown away

int in_fd(const pkg_conn *pc) { return pc->pkc_stdio_mode ? pc->pkc_in_fd : pc->pkc_fd; }

bool printable(unsigned char c) { return c >= 0x20 && c < 0x7f; }

void log_noise(pkg_conn *pc, unsigned char c) {
    if (printable(c))
        errlogf(pc->pkc_errlog, "_pkg_gethdr: skipping noise x%x %c\n", c, c);
    else
        errlogf(pc->pkc_errlog, "_pkg_gethdr: skipping noise x%x\n", c);
}

bool has_magic(const unsigned char *p) { return p[0] == 0x41 && p[1] == 0xFE; }

// Forgets the message being received.
void reset_message(pkg_conn *pc) {
    pc->pkc_buf = nullptr;
    pc->pkc_curpos = nullptr;
    pc->pkc_left = -1;
}

// Copies up to n bytes of input to dest, reading whenever the buffer is empty; stops early at
// end of input or on an error. Returns the count copied.
size_t _pkg_inget(pkg_conn *pc, void *dest, size_t n) {
    auto *out = static_cast<char *>(dest);
    size_t got = 0;
    while (got < n) {
        if (pc->pkc_incur >= pc->pkc_inend && pkg_suckin(pc) <= 0) break;
        const size_t take =
            std::min(n - got, static_cast<size_t>(pc->pkc_inend - pc->pkc_incur));
        memcpy(out + got, pc->pkc_inbuf + pc->pkc_incur, take);
        pc->pkc_incur += static_cast<int>(take);
        got += take;
    }
    return got;
}

// Reads the next header, skipping noise byte by byte until the magic, and prepares the body
// buffer: dest when use_dest is set (it may be null), else a new one. 1 or -1.
int _pkg_gethdr(pkg_conn *pc, char *dest, bool use_dest) {
    PKG_CK(pc);
    if (pc->pkc_left >= 0) return 1;
    auto *hdr = reinterpret_cast<unsigned char *>(&pc->pkc_hdr);
    const size_t got = _pkg_inget(pc, hdr, sizeof(pkg_header));
    if (got < sizeof(pkg_header)) {
        if (got > 0) errlogf(pc->pkc_errlog, "_pkg_gethdr: header read of %ld?\n", static_cast<long>(got));
        return -1;
    }
    while (!has_magic(hdr)) {
        log_noise(pc, hdr[0]);
        memmove(hdr, hdr + 1, sizeof(pkg_header) - 1);
        if (_pkg_inget(pc, hdr + sizeof(pkg_header) - 1, 1) != 1) {
            errlogf(pc->pkc_errlog, "_pkg_gethdr: hdr read=%ld?\n", 0L);
            return -1;
        }
    }
    pc->pkc_type = pkg_gshort(pc->pkc_hdr.pkh_type);
    pc->pkc_len = pkg_glong(pc->pkc_hdr.pkh_len);
    pc->pkc_buf = nullptr;
    pc->pkc_curpos = nullptr;
    if (pc->pkc_len > pc->pkc_max_len) {
        errlogf(pc->pkc_errlog, "_pkg_gethdr: message length %lu exceeds limit %lu\n",
                static_cast<unsigned long>(pc->pkc_len), static_cast<unsigned long>(pc->pkc_max_len));
        pc->pkc_left = -1;
        return -1;
    }
    pc->pkc_left = static_cast<int>(pc->pkc_len);
    if (pc->pkc_len == 0) return 1;
    if (use_dest) {
        pc->pkc_buf = dest;
    } else {
        pc->pkc_buf = static_cast<char *>(malloc(pc->pkc_len + 2));
        if (!pc->pkc_buf) {
            _pkg_perror(pc->pkc_errlog, "_pkg_gethdr: malloc fail");
            pc->pkc_left = -1;
            return -1;
        }
    }
    pc->pkc_curpos = pc->pkc_buf;
    return 1;
}

// Hands a complete message to its handler: 1 when handled, 0 when the table has no row for its
// type (the body is freed), -1 when the message is not complete.
int _pkg_dispatch(pkg_conn *pc) {
    PKG_CK(pc);
    if (pc->pkc_left != 0) return -1;
    const pkg_switch *row = nullptr;
    if (pc->pkc_switch) {
        for (const pkg_switch *s = pc->pkc_switch; s->pks_handler; ++s) {
            if (s->pks_type == pc->pkc_type) {
                row = s;
                break;
            }
        }
    }
    char *body = pc->pkc_buf;
    reset_message(pc);
    if (!row) {
        errlogf(pc->pkc_errlog, "_pkg_dispatch: no handler for message type %d, len %ld\n",
                pc->pkc_type, static_cast<long>(pc->pkc_len));
        free(body);
        pc->pkc_user_data = nullptr;
        return 0;
    }
    pc->pkc_user_data = row->pks_user_data;
    row->pks_handler(pc, body);
    pc->pkc_user_data = nullptr;
    return 1;
}

// Moves the buffered bytes of the current body into its buffer; returns the count moved.
int take_buffered_body(pkg_conn *pc) {
    const int n = std::min(pc->pkc_left, pc->pkc_inend - pc->pkc_incur);
    if (n <= 0) return 0;
    memcpy(pc->pkc_curpos, pc->pkc_inbuf + pc->pkc_incur, static_cast<size_t>(n));
    pc->pkc_curpos += n;
    pc->pkc_incur += n;
    pc->pkc_left -= n;
    return n;
}

// Skips noise in the buffered input up to the next magic, without reading; true when a whole
// header is buffered at the current position.
bool buffered_header(pkg_conn *pc) {
    while (pc->pkc_inend - pc->pkc_incur >= static_cast<int>(sizeof(pkg_header))) {
        auto *p = reinterpret_cast<unsigned char *>(pc->pkc_inbuf + pc->pkc_incur);
        if (has_magic(p)) return true;
        log_noise(pc, p[0]);
        ++pc->pkc_incur;
    }
    return false;
}

}  // namespace

extern "C" {

int pkg_suckin(pkg_conn *pc) {
    PKG_CK(pc);
    trace("pkg_suckin(pc=%p) incur=%d inend=%d inlen=%d\n", static_cast<void *>(pc),
          pc->pkc_incur, pc->pkc_inend, pc->pkc_inlen);
    if (!pc->pkc_inbuf || pc->pkc_inlen <= 0) {
        free(pc->pkc_inbuf);
        pc->pkc_inbuf = static_cast<char *>(malloc(kInitialInput));
        pc->pkc_incur = pc->pkc_inend = 0;
        if (!pc->pkc_inbuf) {
            errlogf(pc->pkc_errlog, "pkg_suckin malloc failure\n");
            pc->pkc_inlen = 0;
            return -1;
        }
        pc->pkc_inlen = kInitialInput;
    }
    if (pc->pkc_incur >= pc->pkc_inend) pc->pkc_incur = pc->pkc_inend = 0;

    // A long body being received goes straight into its own buffer once nothing else is
    // buffered: its bytes would only be copied there from the input buffer. The read ends at the
    // body's end, so the bytes after it still arrive in the input buffer.
    const bool direct = pc->pkc_left >= kInitialInput && pc->pkc_curpos &&
                        pc->pkc_incur >= pc->pkc_inend;
    if (!direct) {
        // Compact when most of the buffer has been consumed.
        if (static_cast<long long>(pc->pkc_incur) >= (7LL * pc->pkc_inlen) / 8) {
            const int held = pc->pkc_inend - pc->pkc_incur;
            memmove(pc->pkc_inbuf, pc->pkc_inbuf + pc->pkc_incur, static_cast<size_t>(held));
            pc->pkc_incur = 0;
            pc->pkc_inend = held;
        }
        // Grow when little room is left.
        if (pc->pkc_inlen - pc->pkc_inend < kMinFree) {
            char *grown =
                pc->pkc_inlen <= INT_MAX / 2
                    ? static_cast<char *>(
                          realloc(pc->pkc_inbuf, static_cast<size_t>(pc->pkc_inlen) * 2))
                    : nullptr;
            if (!grown) {
                errlogf(pc->pkc_errlog, "pkg_suckin realloc failure\n");
                free(pc->pkc_inbuf);
                pc->pkc_inbuf = nullptr;
                pc->pkc_inlen = 0;
                pc->pkc_incur = pc->pkc_inend = 0;
                return -1;
            }
            pc->pkc_inbuf = grown;
            pc->pkc_inlen *= 2;
        }
    }

    const size_t avail = direct ? static_cast<size_t>(pc->pkc_left)
                                : static_cast<size_t>(pc->pkc_inlen - pc->pkc_inend);
    char *at = direct ? pc->pkc_curpos : pc->pkc_inbuf + pc->pkc_inend;
    ssize_t got;
    if (pc->pkc_tls_read) {
        got = pc->pkc_tls_read(pc->pkc_tls_ctx, at, avail);
    } else {
        do got = read(in_fd(pc), at, avail);
        while (got < 0 && errno == EINTR);
    }
    if (got > 0) {
        if (static_cast<size_t>(got) > avail) {
            errlogf(pc->pkc_errlog, "pkg_suckin: read more bytes than desired\n");
            got = static_cast<ssize_t>(avail);
        }
        if (direct) {
            pc->pkc_curpos += got;
            pc->pkc_left -= static_cast<int>(got);
        } else {
            pc->pkc_inend += static_cast<int>(got);
        }
        return 1;
    }
    if (got == 0) return 0;
    _pkg_perror(pc->pkc_errlog, "pkg_suckin: read");
    errlogf(pc->pkc_errlog, "pkg_suckin: read(%d, %p, %ld) ret=%d inbuf=%p, inend=%d\n", in_fd(pc),
            static_cast<void *>(at), static_cast<long>(avail), static_cast<int>(got),
            static_cast<void *>(pc->pkc_inbuf), pc->pkc_inend);
    return -1;
}

int pkg_process(pkg_conn *pc) {
    PKG_CK(pc);
    int errors = 0, good = 0;
    while (errors < kMaxProcessErrors) {
        if (debug_open()) {
            const char *state = pc->pkc_left < 0   ? "awaiting new header"
                                : pc->pkc_left > 0 ? "need more data"
                                                   : "pkg is all here";
            trace("pkg_process(pc=%p) pkc_left=%d %s (avail=%d)\n", static_cast<void *>(pc),
                  pc->pkc_left, state, pc->pkc_inend - pc->pkc_incur);
        }
        if (pc->pkc_left < 0) {
            // Noise is skipped only as far as the buffer goes: this call never reads.
            if (!buffered_header(pc)) break;
            if (_pkg_gethdr(pc, nullptr, false) < 0) {
                ++errors;
                // A refused length leaves the connection to be closed by its owner.
                if (pc->pkc_len > pc->pkc_max_len) break;
                continue;
            }
            if (pc->pkc_left < 0) {
                ++errors;
                continue;
            }
        }
        if (pc->pkc_left > 0) {
            const int avail = pc->pkc_inend - pc->pkc_incur;
            if (avail <= 0) break;
            if (!pc->pkc_curpos) {
                ++errors;
                reset_message(pc);
                continue;
            }
            take_buffered_body(pc);
            if (pc->pkc_left > 0) break;
        }
        if (pc->pkc_left != 0) {
            ++errors;
            continue;
        }
        if (_pkg_dispatch(pc) == 1)
            ++good;
        else
            ++errors;
    }
    trace("pkg_process() ret=%d, pkc_left=%d, errcnt=%d, goodcnt=%d\n", errors ? -errors : good,
          pc->pkc_left, errors, good);
    return errors ? -errors : good;
}

int pkg_block(pkg_conn *pc) {
    PKG_CK(pc);
    trace("pkg_block(pc=%p)\n", static_cast<void *>(pc));
    if (pc->pkc_left < 0 && _pkg_gethdr(pc, nullptr, false) < 0) return -1;
    if (pc->pkc_left > 0) {
        if (!pc->pkc_curpos) {
            reset_message(pc);
            return -1;
        }
        // Buffered bytes first, then reads, which may fill a long body directly.
        while (pc->pkc_left > 0) {
            if (take_buffered_body(pc) > 0 || pkg_suckin(pc) > 0) continue;
            free(pc->pkc_buf);
            reset_message(pc);
            return -1;
        }
    }
    return _pkg_dispatch(pc);
}

int pkg_waitfor(int type, char *buf, size_t len, pkg_conn *pc) {
    PKG_CK(pc);
    trace("pkg_waitfor(type=%d, buf=%p, len=%llu, pc=%p)\n", type, static_cast<void *>(buf),
          static_cast<unsigned long long>(len), static_cast<void *>(pc));
    if (!buf) len = 0;
    for (;;) {
        if (pc->pkc_left >= 0 && pkg_block(pc) < 0) return -1;
        if (pc->pkc_buf) {
            errlogf(pc->pkc_errlog, "pkg_waitfor: buffer clash\n");
            return -1;
        }
        if (_pkg_gethdr(pc, buf, true) < 0) return -1;
        if (pc->pkc_type == type) break;
        // Another type: it gets a buffer of its own and goes through the handler table.
        if (pc->pkc_len > 0) {
            pc->pkc_buf = static_cast<char *>(malloc(pc->pkc_len + 2));
            if (!pc->pkc_buf) {
                _pkg_perror(pc->pkc_errlog, "pkg_waitfor: malloc failed");
                reset_message(pc);
                return -1;
            }
            pc->pkc_curpos = pc->pkc_buf;
        }
    }
    // The body goes straight into the caller's buffer; the connection keeps no hold of it.
    reset_message(pc);
    const size_t body = pc->pkc_len;
    if (body == 0) return 0;
    const size_t keep = std::min(body, len);
    if (body > len)
        errlogf(pc->pkc_errlog, "pkg_waitfor: message %ld exceeds buffer %ld\n",
                static_cast<long>(body), static_cast<long>(len));
    const size_t got = _pkg_inget(pc, buf, keep);
    if (got < keep) {
        errlogf(pc->pkc_errlog, "pkg_waitfor: _pkg_inget %ld gave %ld\n", static_cast<long>(keep),
                static_cast<long>(got));
        return -1;
    }
    if (body > len) {
        const size_t excess = body - len;
        char *scratch = static_cast<char *>(malloc(std::min(excess, kDiscardChunk)));
        if (!scratch) {
            _pkg_perror(pc->pkc_errlog, "pkg_waitfor: excess message, malloc failed");
            return -1;
        }
        size_t thrown = 0;
        while (thrown < excess) {
            const size_t piece = std::min(excess - thrown, kDiscardChunk);
            const size_t n = _pkg_inget(pc, scratch, piece);
            thrown += n;
            if (n < piece) break;
        }
        free(scratch);
        if (thrown < excess) {
            errlogf(pc->pkc_errlog, "pkg_waitfor: _pkg_inget of excess, %ld gave %ld\n",
                    static_cast<long>(excess), static_cast<long>(thrown));
            return -1;
        }
    }
    return static_cast<int>(keep);
}

char *pkg_bwaitfor(int type, pkg_conn *pc) {
    PKG_CK(pc);
    trace("pkg_bwaitfor(type=%d, pc=%p)\n", type, static_cast<void *>(pc));
    for (;;) {
        if (pc->pkc_left >= 0 && pkg_block(pc) < 0) return nullptr;
        if (pc->pkc_buf) {
            errlogf(pc->pkc_errlog, "pkg_bwaitfor: buffer clash\n");
            return nullptr;
        }
        if (_pkg_gethdr(pc, nullptr, false) < 0) return nullptr;
        if (pc->pkc_type == type) break;
    }
    char *body = pc->pkc_buf;
    reset_message(pc);
    if (pc->pkc_len == 0) return nullptr;
    const size_t got = _pkg_inget(pc, body, pc->pkc_len);
    if (got < pc->pkc_len)
        errlogf(pc->pkc_errlog, "pkg_bwaitfor: _pkg_inget %ld gave %ld\n",
                static_cast<long>(pc->pkc_len), static_cast<long>(got));
    return body;
}

}  // extern "C"
