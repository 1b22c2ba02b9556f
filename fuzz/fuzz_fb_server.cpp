// Feeds the input as framebuffer-protocol messages of any type, length and body through a
// socket pair to a server of a 64 x 64 memory framebuffer. The first byte chooses strict mode,
// a session token and whether the client authenticates first; then each message is a 2-byte
// type, a 2-byte declared body length and up to that many body bytes.
#include <display/fb.h>
#include <display/fb_server.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zu/log.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

int quiet_log(void *, void *) { return 0; }

// Reads the server's replies until the server closes its end, so that it never blocks.
void drain(int fd) {
    char buf[65536];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

void send_msg(int fd, int type, const uint8_t *body, size_t declared, size_t have) {
    unsigned char hdr[8];
    pkg_pshort(hdr, PKG_MAGIC);
    pkg_pshort(hdr + 2, static_cast<uint16_t>(type));
    pkg_plong(hdr + 4, static_cast<uint32_t>(declared));
    (void)!write(fd, hdr, 8);
    if (have) (void)!write(fd, body, have);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        zu_log_add_hook(quiet_log, nullptr);
        return true;
    }();
    (void)once;
    if (size < 1 || size > 65536) return 0;
    static struct fb *fbp = fb_open("/dev/mem", 64, 64);
    if (!fbp) abort();
    const uint8_t mode = data[0];
    struct zurodo_obj srv;
    std::memset(&srv, 0, sizeof srv);
    srv.fbs_listener.fbsl_fd = -1;
    srv.fbs_listener.fbsl_port = -1;
    srv.fbs_fb = (mode & 8) ? nullptr : fbp;
    srv.fbs_require_auth = mode & 1;
    const std::string token(64, 'f');
    if (mode & 2) std::memcpy(srv.fbs_token, token.c_str(), 65);
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    struct pkg_conn *pc = pkg_adopt_socket(sv[0], fbs_pkg_switch(), [](const char *) {});
    const int slot = fbs_new_client(&srv, pc, nullptr);
    if (slot < 0) {
        close(sv[1]);
        return 0;
    }
    std::thread reader(drain, sv[1]);
    if (mode & 4) send_msg(sv[1], MSG_FBAUTH, reinterpret_cast<const uint8_t *>(token.data()), 64, 64);
    size_t pos = 1;
    while (pos + 4 <= size && srv.fbs_clients[slot].fbsc_fd != 0) {
        const int type = data[pos] << 8 | data[pos + 1];
        const size_t declared = static_cast<size_t>(data[pos + 2] << 8 | data[pos + 3]);
        pos += 4;
        const size_t have = std::min(declared, size - pos);
        send_msg(sv[1], type, data + pos, declared, have);
        pos += have;
        fbs_existing_client_handler(&srv.fbs_clients[slot]);
    }
    shutdown(sv[1], SHUT_WR);
    if (srv.fbs_clients[slot].fbsc_fd != 0) fbs_existing_client_handler(&srv.fbs_clients[slot]);
    fbs_close(&srv);
    reader.join();
    close(sv[1]);
    return 0;
}
