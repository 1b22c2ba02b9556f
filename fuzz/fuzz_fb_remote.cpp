// Answers every operation of the remote framebuffer with replies taken from the input: the
// input after its first byte is what the "server" end of a socket pair sends, written before
// the client starts; the first byte rotates the order of the operations after the open.
#include <display/fb.h>
#include <display/fb_server.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>
#include <zu/log.h>

#include <string>

namespace {

void run_op(struct fb *f, int op) {
    unsigned char px[3 * 64] = {}, grey[64] = {}, bits[8] = {0xff};
    int a = 0, b = 0, c = 0, d = 0;
    fb_colormap m;
    fb_make_linear_cmap(&m);
    switch (op) {
        case 0: fb_clear(f, px); break;
        case 1: fb_read(f, 0, 0, px, 64); break;
        case 2: fb_write(f, 0, 0, px, 64); break;
        case 3: fb_rmap(f, &m); break;
        case 4: fb_wmap(f, &m); break;
        case 5: fb_wmap(f, nullptr); break;
        case 6: fb_view(f, 1, 2, 3, 4); break;
        case 7: fb_getview(f, &a, &b, &c, &d); break;
        case 8: fb_setcursor(f, bits, 8, 8, 0, 0); break;
        case 9: fb_cursor(f, 1, 2, 3); break;
        case 10: fb_getcursor(f, &a, &b, &c); break;
        case 11: fb_readrect(f, 0, 0, 8, 8, px); break;
        case 12: fb_writerect(f, 0, 0, 8, 8, px); break;
        case 13: fb_bwreadrect(f, 0, 0, 8, 8, grey); break;
        case 14: fb_bwwriterect(f, 0, 0, 8, 8, grey); break;
        case 15: fb_poll(f); break;
        case 16: fb_flush(f); break;
        case 17: fb_help(f); break;
        default: fb_read(f, 0, 0, px, 0); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    int big = 1 << 20;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    size_t off = 1;
    while (off < size) {
        const ssize_t n = write(sv[1], data + off, size - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    shutdown(sv[1], SHUT_WR);
    const std::string name = "ipc:socket:" + std::to_string(sv[0]);
    struct fb *f = fb_open(name.c_str(), 0, 0);
    if (f) {
        for (int k = 0; k < 19; ++k) run_op(f, (k + data[0]) % 19);
        if (data[0] & 0x80)
            fb_free(f);
        if (fb_close(f) != 0) fb_put(f);
    } else if (fcntl(sv[0], F_GETFD) != -1) {
        close(sv[0]);
    }
    close(sv[1]);
    return 0;
}
