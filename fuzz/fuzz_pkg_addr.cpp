// Fuzz target: address texts and fifo rendezvous requests through the parse-only halves of
// connecting by address and of accepting a fifo client.
//
// Input: byte 0 chooses the mode. Even: the rest is an address text. Odd: the rest is what a
// fifo listener received; with bit 1 set, the text up to the first zero byte is the listener's
// path (else "/tmp/netpkt-fuzz/l") and the bytes after it are the requests.

#include <netpkt/pkg_transport.h>
#include <stdint.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "addr_parse.h"

using namespace pkg_parse;

namespace {

void check_request(const Request &r, size_t len, const std::string &listener) {
    if (r.consumed > len) abort();
    if (r.status == RequestStatus::NeedMore) {
        if (r.consumed != 0) abort();
        return;
    }
    if (r.consumed == 0) abort();
    if (r.status != RequestStatus::Ready) return;
    for (const std::string *p : {&r.paths.c2s, &r.paths.s2c}) {
        if (p->size() >= kMaxFifoPath || p->compare(0, listener.size(), listener) != 0 ||
            (*p)[listener.size()] != '.' || p->find('\0') != std::string::npos)
            abort();
    }
    if (r.paths.c2s.substr(r.paths.c2s.size() - 4) != ".c2s" ||
        r.paths.s2c.substr(r.paths.s2c.size() - 4) != ".s2c")
        abort();
}

void fuzz_address(const std::string &text) {
    const Addr a = parse_addr(text.c_str());
    const bool ipc = pkg_addr_is_ipc_listener(text.c_str()) != 0;
    if (ipc != (text.rfind("fifo:", 0) == 0 || text.rfind("unix:", 0) == 0)) abort();
    switch (a.kind) {
    case AddrKind::Tcp:
        if (a.first < 1 || a.first > 65535) abort();
        break;
    case AddrKind::Unix:
        if (a.path.empty() || a.path.size() >= kMaxUnixPath) abort();
        break;
    case AddrKind::Fifo: {
        if (a.path.empty()) abort();
        // A request made for this listener is one that it accepts, whole.
        RequestPaths paths;
        if (!make_request_paths(a.path.c_str(), 12345, 1700000000LL, 7, &paths)) break;
        const std::string request = paths.c2s + "\n" + paths.s2c + "\n";
        const Request r = parse_fifo_request(request.data(), request.size(), a.path.c_str());
        if (r.status != RequestStatus::Ready || r.consumed != request.size() ||
            r.paths.c2s != paths.c2s || r.paths.s2c != paths.s2c)
            abort();
        break;
    }
    default:
        break;
    }
}

void fuzz_requests(const char *buf, size_t len, const std::string &listener) {
    // As a listener does: take requests off the front until one is incomplete.
    while (len > 0) {
        const Request r = parse_fifo_request(buf, len, listener.c_str());
        check_request(r, len, listener);
        if (r.status == RequestStatus::NeedMore) break;
        buf += r.consumed;
        len -= r.consumed;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const char *text = reinterpret_cast<const char *>(data + 1);
    const size_t len = size - 1;
    if ((data[0] & 1) == 0) {
        fuzz_address(std::string(text, strnlen(text, len)));
        return 0;
    }
    std::string listener = "/tmp/netpkt-fuzz/l";
    if (data[0] & 2) {
        const size_t end = strnlen(text, len);
        listener.assign(text, end);
        const size_t skip = end < len ? end + 1 : end;
        text += skip;
        fuzz_requests(text, len - skip, listener);
        return 0;
    }
    fuzz_requests(text, len, listener);
    return 0;
}
