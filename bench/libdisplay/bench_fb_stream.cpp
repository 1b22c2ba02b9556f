// A 1024 x 1024 picture written scanline by scanline through the remote framebuffer (one
// no-reply write message per line, sent as one gathered write) into a served "/dev/mem", over
// the IPC pair and over loopback TCP. The peer in the same run: a plain loop sending the same
// headers, fields and pixels with writev over the same kind of transport, and a reader copying
// them into memory. Each picture ends with one round trip, so the time covers the server's work.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <display/fb.h>
#include <display/fb_server.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <netpkt/pkg.h>
#include <netpkt/pkg_transport.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zu/log.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr int kSize = 1024;
constexpr size_t kLineBytes = 3 * kSize;
constexpr double kPictureMB = 3.0 * kSize * kSize / 1e6;

// The serving host: a memory framebuffer, a listener on a free port and a poll loop on its own
// thread that accepts clients and hands readable slots to the server.
struct Host : zurodo_obj {
    bool watching_listener = false;
    bool watched[MAX_CLIENTS] = {};
    std::atomic<bool> stop{false};
    std::thread loop;

    Host() : zurodo_obj{} {
        fbs_listener.fbsl_fd = -1;
        fbs_listener.fbsl_port = -1;
        fbs_is_listening = [](zurodo_obj *s) { return s->fbs_listener.fbsl_pkg_listener ? 1 : 0; };
        fbs_listen_on_port = [](zurodo_obj *s, int port) {
            pkg_listener *l = pkg_listen(std::to_string(port).c_str(), nullptr, 8, nullptr);
            if (!l) return 0;
            s->fbs_listener.fbsl_pkg_listener = l;
            s->fbs_listener.fbsl_fd = pkg_get_listener_fd(l);
            return 1;
        };
        fbs_open_server_handler = [](zurodo_obj *s) { static_cast<Host *>(s)->watching_listener = true; };
        fbs_close_server_handler = [](zurodo_obj *s) { static_cast<Host *>(s)->watching_listener = false; };
        fbs_open_client_handler = [](zurodo_obj *s, int i, void *) { static_cast<Host *>(s)->watched[i] = true; };
        fbs_close_client_handler = [](zurodo_obj *s, int i) { static_cast<Host *>(s)->watched[i] = false; };
        fbs_fb = fb_open("/dev/mem", kSize, kSize);
    }

    bool start(bool ipc) {
        if (!fbs_fb) return false;
        if (ipc ? fbs_open_ipc(this) != 0 : fbs_open(this, 20000 + (getpid() % 20000)) != 0)
            return false;
        loop = std::thread([this] {
            while (!stop.load()) pump();
        });
        return true;
    }

    ~Host() {
        stop.store(true);
        if (loop.joinable()) loop.join();
        fbs_close(this);
        if (fbs_fb) fb_close(fbs_fb);
    }

    void pump() {
        std::vector<pollfd> fds;
        std::vector<int> slot;
        if (watching_listener && fbs_listener.fbsl_fd >= 0) {
            fds.push_back({fbs_listener.fbsl_fd, POLLIN, 0});
            slot.push_back(-1);
        }
        for (int i = 0; i < MAX_CLIENTS; ++i)
            if (watched[i] && fbs_clients[i].fbsc_fd > 0) {
                fds.push_back({fbs_clients[i].fbsc_fd, POLLIN, 0});
                slot.push_back(i);
            }
        if (fds.empty()) {
            usleep(1000);
            return;
        }
        if (poll(fds.data(), fds.size(), 10) <= 0) return;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (slot[k] < 0) {
                pkg_conn *pc = pkg_accept(fbs_listener.fbsl_pkg_listener, fbs_pkg_switch(), nullptr, 0);
                fbs_new_client(this, pc, nullptr);
            } else if (fbs_clients[slot[k]].fbsc_fd > 0) {
                fbs_existing_client_handler(&fbs_clients[slot[k]]);
            }
        }
    }
};

// The IPC child end's address with its descriptors duplicated, as a child process would
// inherit them, so that the client closes its own copies and not the server's kept end.
std::string child_addr(struct zurodo_obj *fbsp) {
    const char *env = fbs_ipc_child_addr_env(fbsp);
    if (!env || strncmp(env, "PKG_ADDR=", 9) != 0) return "";
    int a = -1, b = -1;
    if (sscanf(env + 9, "pipe:%d,%d", &a, &b) == 2)
        return "pipe:" + std::to_string(dup(a)) + "," + std::to_string(dup(b));
    if (sscanf(env + 9, "socket:%d", &a) == 1) return "socket:" + std::to_string(dup(a));
    return env + 9;
}

std::vector<unsigned char> picture_line(int y) {
    std::vector<unsigned char> line(kLineBytes);
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<unsigned char>(i + y);
    return line;
}

void BM_RemoteFb(benchmark::State &state, bool ipc) {
    Host host;
    if (!host.start(ipc)) {
        state.SkipWithError("the server did not start");
        return;
    }
    std::string name;
    if (ipc) {
        name = "ipc:" + child_addr(&host);
    } else {
        setenv("ZURODO_TOKEN", host.fbs_token, 1);
        name = std::to_string(host.fbs_listener.fbsl_port);
    }
    struct fb *r = fb_open(name.c_str(), 0, 0);
    unsetenv("ZURODO_TOKEN");
    if (!r) {
        state.SkipWithError("the remote framebuffer did not open");
        return;
    }
    const std::vector<unsigned char> line = picture_line(0);
    unsigned char px[3];
    for (auto _ : state) {
        for (int y = 0; y < kSize; ++y)
            if (fb_write(r, 0, y, line.data(), kSize) != kSize) {
                state.SkipWithError("write failed");
                break;
            }
        // One round trip: every line before it has been taken in by the server.
        fb_read(r, kSize - 1, kSize - 1, px, 1);
    }
    fb_close(r);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLineBytes * kSize));
}

// The peer's two ends: a connected pair of descriptors of the same kind as the transport.
struct Pair {
    int send_fd = -1, recv_fd = -1;
    std::vector<int> extra;
    ~Pair() {
        for (int fd : {send_fd, recv_fd}) close(fd);
        for (int fd : extra) close(fd);
    }
};

bool tcp_pair(Pair &p) {
    const int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(l, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(l, 1) != 0 ||
        getsockname(l, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        close(l);
        return false;
    }
    p.send_fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(p.send_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(l);
        return false;
    }
    p.recv_fd = accept(l, nullptr, nullptr);
    close(l);
    const int one = 1;
    setsockopt(p.send_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return p.recv_fd >= 0;
}

bool ipc_pair(Pair &p) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
    p.send_fd = sv[0];
    p.recv_fd = sv[1];
    return true;
}

bool read_full(int fd, unsigned char *buf, size_t n) {
    while (n > 0) {
        const ssize_t got = read(fd, buf, n);
        if (got <= 0) return false;
        buf += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool write_full(int fd, const void *buf, size_t n) {
    return write(fd, buf, n) == static_cast<ssize_t>(n);
}

void BM_WritevPeer(benchmark::State &state, bool ipc) {
    Pair p;
    if (!(ipc ? ipc_pair(p) : tcp_pair(p))) {
        state.SkipWithError("no connected pair");
        return;
    }
    // The reader: headers and fields, then the pixels into the picture; one byte back per
    // picture.
    std::vector<unsigned char> memory(kLineBytes * kSize);
    std::thread reader([&] {
        unsigned char head[8 + 12];
        for (;;) {
            if (!read_full(p.recv_fd, head, sizeof head)) return;
            const uint32_t count = pkg_glong(head + 16);
            const uint32_t y = pkg_glong(head + 12);
            if (count == 0) {
                const unsigned char ack = 1;
                if (!write_full(p.recv_fd, &ack, 1)) return;
                continue;
            }
            if (y >= kSize || count > kSize) return;
            if (!read_full(p.recv_fd, memory.data() + y * kLineBytes, 3 * count)) return;
        }
    });
    const std::vector<unsigned char> line = picture_line(0);
    unsigned char head[8 + 12];
    for (auto _ : state) {
        for (int y = 0; y <= kSize; ++y) {
            const bool last = y == kSize;  // the closing empty message asks for the reply
            const uint32_t count = last ? 0 : kSize;
            pkg_pshort(head, PKG_MAGIC);
            pkg_pshort(head + 2, MSG_FBWRITE + MSG_NORETURN);
            pkg_plong(head + 4, 12 + 3 * count);
            pkg_plong(head + 8, 0);
            pkg_plong(head + 12, static_cast<uint32_t>(last ? 0 : y));
            pkg_plong(head + 16, count);
            iovec v[2] = {{head, sizeof head},
                          {const_cast<unsigned char *>(line.data()), 3 * static_cast<size_t>(count)}};
            if (writev(p.send_fd, v, last ? 1 : 2) < 0) {
                state.SkipWithError("writev failed");
                break;
            }
        }
        unsigned char ack;
        if (!read_full(p.send_fd, &ack, 1)) state.SkipWithError("no reply");
    }
    shutdown(p.send_fd, SHUT_WR);
    reader.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLineBytes * kSize));
}

BENCHMARK_CAPTURE(BM_RemoteFb, ipc, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(BM_WritevPeer, ipc, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(BM_RemoteFb, tcp, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(BM_WritevPeer, tcp, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ours / peer in wall-clock time: the target is at most 1.5 on each transport.
    for (const char *t : {"ipc", "tcp"}) {
        const std::string o = std::string("BM_RemoteFb/") + t + "/min_time:1.000/real_time";
        const std::string p = std::string("BM_WritevPeer/") + t + "/min_time:1.000/real_time";
        const double to = reporter.real_time(o), tp = reporter.real_time(p);
        if (to > 0 && tp > 0)
            printf("%s: remote framebuffer %7.1f MB/s   writev peer %7.1f MB/s   ours/peer %.2fx\n",
                   t, kPictureMB / (to / 1e3), kPictureMB / (tp / 1e3), to / tp);
    }
    return 0;
}
