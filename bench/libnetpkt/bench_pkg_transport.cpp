// Package transport throughput over a pipe pair, a local socket pair and loopback TCP (pairs made
// by pkg_pair_prefer): 64-byte bodies coalesced by pkg_stream in runs of 100 and sent one by one
// by pkg_send, and 1 MiB bodies by pkg_send, read with pkg_suckin and pkg_process on the other
// end. The peer, on the same descriptors, is a plain loop that writes the same framing with one
// writev per message and reads it back with read. A sender thread writes while the benchmark
// thread reads; rates are per wall-clock second.
//
// Targets: 1 MiB bodies at least 0.8x the peer's MB/s, streamed 64-byte bodies at least 5x its
// messages per second.

#include <benchmark/benchmark.h>
#include <netpkt/pkg_transport.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr size_t kSmall = 64;
constexpr long kSmallCount = 20000;  // messages per iteration
constexpr int kRun = 100;            // streamed messages per flush
constexpr size_t kBig = 1 << 20;
constexpr long kBigCount = 64;

const char *const kTransportNames[] = {"", "pipe", "socket", "tcp"};

struct Ends {
    pkg_conn *parent = nullptr;  // sends
    pkg_conn *child = nullptr;   // receives
};

Ends make_ends(int transport) {
    Ends e;
    if (pkg_pair_prefer(&e.parent, &e.child, nullptr, nullptr, transport) != 0) abort();
    return e;
}

void close_ends(Ends &e) {
    pkg_close(e.parent);
    pkg_close(e.child);
}

const std::vector<char> &body_bytes(size_t len) {
    static std::vector<char> small(kSmall, 's'), big(kBig, 'B');
    return len == kSmall ? small : big;
}

// Dispatch target on the receiving end: counts and frees.
long g_received = 0;
void count_message(pkg_conn *, char *buf) {
    ++g_received;
    free(buf);
}
const pkg_switch kCount[] = {{1, count_message, "count", nullptr}, {0, nullptr, nullptr, nullptr}};

void receive_with_pkg(pkg_conn *pc, long count) {
    pc->pkc_switch = kCount;
    g_received = 0;
    while (g_received < count) {
        if (pkg_suckin(pc) <= 0) abort();
        pkg_process(pc);
    }
}

// The peer's framing: one writev of header and body per message.
void peer_send(int fd, const char *body, size_t len, long count) {
    unsigned char hdr[8];
    pkg_pshort(hdr, PKG_MAGIC);
    pkg_pshort(hdr + 2, 1);
    pkg_plong(hdr + 4, static_cast<uint32_t>(len));
    for (long i = 0; i < count; ++i) {
        iovec iov[2] = {{hdr, sizeof hdr}, {const_cast<char *>(body), len}};
        int n = 2;
        iovec *at = iov;
        while (n > 0) {
            ssize_t w = writev(fd, at, n);
            if (w < 0) abort();
            while (n > 0 && static_cast<size_t>(w) >= at->iov_len) {
                w -= static_cast<ssize_t>(at->iov_len);
                ++at;
                --n;
            }
            if (n > 0) {
                at->iov_base = static_cast<char *>(at->iov_base) + w;
                at->iov_len -= static_cast<size_t>(w);
            }
        }
    }
}

void read_exact(int fd, void *buf, size_t len) {
    auto *p = static_cast<char *>(buf);
    while (len > 0) {
        const ssize_t n = read(fd, p, len);
        if (n <= 0) abort();
        p += n;
        len -= static_cast<size_t>(n);
    }
}

// The peer's reader: the header with read, then the body with read into one buffer.
void peer_receive(int fd, long count) {
    static std::vector<char> buf(kBig);
    for (long i = 0; i < count; ++i) {
        unsigned char hdr[8];
        read_exact(fd, hdr, sizeof hdr);
        const size_t len = pkg_glong(hdr + 4);
        read_exact(fd, buf.data(), len);
    }
    benchmark::DoNotOptimize(buf.data());
}

enum class Way { Stream, Send };

void run_pkg(benchmark::State &state, Way way, size_t len, long count) {
    Ends e = make_ends(static_cast<int>(state.range(0)));
    const char *body = body_bytes(len).data();
    for (auto _ : state) {
        std::thread sender([&] {
            if (way == Way::Stream) {
                for (long i = 0; i < count; i += kRun) {
                    for (int j = 0; j < kRun; ++j)
                        if (pkg_stream(1, body, len, e.parent) < 0) abort();
                    if (pkg_flush(e.parent) < 0) abort();
                }
            } else {
                for (long i = 0; i < count; ++i)
                    if (pkg_send(1, body, len, e.parent) < 0) abort();
            }
        });
        receive_with_pkg(e.child, count);
        sender.join();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * static_cast<int64_t>(len));
    state.SetLabel(kTransportNames[state.range(0)]);
    close_ends(e);
}

void run_peer(benchmark::State &state, size_t len, long count) {
    Ends e = make_ends(static_cast<int>(state.range(0)));
    const int wfd = pkg_get_write_fd(e.parent), rfd = pkg_get_read_fd(e.child);
    const char *body = body_bytes(len).data();
    for (auto _ : state) {
        std::thread sender([&] { peer_send(wfd, body, len, count); });
        peer_receive(rfd, count);
        sender.join();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * static_cast<int64_t>(len));
    state.SetLabel(kTransportNames[state.range(0)]);
    close_ends(e);
}

void BM_PkgStream64(benchmark::State &state) { run_pkg(state, Way::Stream, kSmall, kSmallCount); }
void BM_PkgSend64(benchmark::State &state) { run_pkg(state, Way::Send, kSmall, kSmallCount); }
void BM_PkgSend1M(benchmark::State &state) { run_pkg(state, Way::Send, kBig, kBigCount); }
void BM_Peer64(benchmark::State &state) { run_peer(state, kSmall, kSmallCount); }
void BM_Peer1M(benchmark::State &state) { run_peer(state, kBig, kBigCount); }

#define TRANSPORTS(b) \
    BENCHMARK(b)->Arg(PKG_TRANSPORT_PIPE)->Arg(PKG_TRANSPORT_SOCKET)->Arg(PKG_TRANSPORT_TCP)->UseRealTime()->Unit(benchmark::kMillisecond)
TRANSPORTS(BM_PkgStream64);
TRANSPORTS(BM_PkgSend64);
TRANSPORTS(BM_Peer64);
TRANSPORTS(BM_PkgSend1M);
TRANSPORTS(BM_Peer1M);

std::string run_name(const char *bm, int transport) {
    return std::string(bm) + "/" + std::to_string(transport) + "/real_time";
}

}  // namespace

int main(int argc, char **argv) {
    signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The console reporter ends with a colour reset: the ratios start on a line of their own.
    std::cout << std::endl;
    struct Ratio {
        const char *what, *ours, *peer;
        double target;
    };
    const Ratio ratios[] = {
        {"1 MiB pkg_send MB/s", "BM_PkgSend1M", "BM_Peer1M", 0.8},
        {"64 B pkg_stream msgs/s", "BM_PkgStream64", "BM_Peer64", 5.0},
        {"64 B pkg_send msgs/s", "BM_PkgSend64", "BM_Peer64", 0.0},
    };
    for (const Ratio &r : ratios) {
        for (int t = PKG_TRANSPORT_PIPE; t <= PKG_TRANSPORT_TCP; ++t) {
            const double ours = reporter.rate(run_name(r.ours, t));
            const double peer = reporter.rate(run_name(r.peer, t));
            if (ours <= 0 || peer <= 0) continue;
            const double ratio = ours / peer;
            printf("ratio %-24s %-7s ours/peer %.3fx", r.what, kTransportNames[t], ratio);
            if (r.target > 0) printf("  (target %.1fx: %s)", r.target, ratio >= r.target ? "met" : "MISSED");
            printf("\n");
        }
    }
    benchmark::Shutdown();
    return 0;
}
