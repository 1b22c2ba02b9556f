// Fuzz target: bytes from a peer, sent through a socket pair to a package connection with a
// two-row handler table and received by pkg_process, pkg_block, pkg_waitfor and pkg_bwaitfor
// as the input chooses. Noise, any lengths and cut messages all come from the input.
//
// Input: byte 0 gives the number k (0 to 15) of call bytes that follow; the rest is what the
// peer sends. Each call byte: bits 0-1 the call (suckin and process, block, waitfor, bwaitfor),
// bits 2-3 the wanted type (1 and 2 have rows, 3 has none, 0 has none), bits 4-5 the waitfor
// buffer size (0, 4, 16 or 64 bytes).

#include <fcntl.h>
#include <netpkt/pkg.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

void quiet(const char *) {}

int g_handled = 0;
void take(pkg_conn *pc, char *buf) {
    // The body holds exactly the announced bytes.
    if (buf && pc->pkc_len) {
        volatile char last = buf[pc->pkc_len - 1];
        (void)last;
    }
    ++g_handled;
    free(buf);
}

const pkg_switch kTable[] = {
    {1, take, "one", nullptr},
    {2, take, "two", nullptr},
    {0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const size_t ncalls = std::min<size_t>(data[0] & 15, size - 1);
    const uint8_t *calls = data + 1;
    const uint8_t *stream = calls + ncalls;
    const size_t stream_len = size - 1 - ncalls;

    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    // The whole stream waits in the socket, then end of input: no call can block.
    fcntl(sv[1], F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    while (sent < stream_len) {
        const ssize_t n = write(sv[1], stream + sent, stream_len - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(sv[1], SHUT_WR);

    pkg_conn *pc = pkg_adopt_socket(sv[0], kTable, quiet);
    if (pc == PKC_ERROR) {
        close(sv[0]);
        close(sv[1]);
        return 0;
    }
    pkg_set_max_len(pc, 1 << 16);
    static const size_t kBufSizes[4] = {0, 4, 16, 64};
    char buf[64];
    int failures = 0;
    for (size_t i = 0; i < 4 * size + 16 && failures < 8; ++i) {
        const uint8_t op = ncalls ? calls[i % ncalls] : static_cast<uint8_t>(i & 3);
        const int type = (op >> 2) & 3;
        bool ok = false;
        switch (op & 3) {
        case 0: {
            const int in = pkg_suckin(pc);
            const int done = pkg_process(pc);
            ok = in > 0 || done > 0;
            break;
        }
        case 1:
            ok = pkg_block(pc) >= 0;
            break;
        case 2: {
            const size_t len = kBufSizes[(op >> 4) & 3];
            const int n = pkg_waitfor(type, len ? buf : nullptr, len, pc);
            if (n > static_cast<int>(len)) abort();
            ok = n >= 0;
            break;
        }
        default: {
            char *body = pkg_bwaitfor(type, pc);
            ok = body != nullptr;
            free(body);
            break;
        }
        }
        failures = ok ? 0 : failures + 1;
        // Between calls the receive state is consistent.
        if (pc->pkc_left < -1 || pc->pkc_incur > pc->pkc_inend || pc->pkc_inend > pc->pkc_inlen)
            abort();
        if (pc->pkc_left >= 0 && static_cast<size_t>(pc->pkc_left) > pc->pkc_max_len) abort();
    }
    pkg_close(pc);
    close(sv[1]);
    return 0;
}
