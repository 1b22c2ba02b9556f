#pragma once
// Library-internal: the parse-only halves of connecting by address and of accepting a fifo
// client. They look at text alone (no descriptors, no files), so that every byte of an address
// or of a fifo request can be checked on its own.

#include <stddef.h>

#include <string>

namespace pkg_parse {

/// Largest path of a fifo rendezvous, plus one.
constexpr size_t kMaxFifoPath = 1024;
/// Largest local socket path that connects and listeners take, plus one.
constexpr size_t kMaxUnixPath = 104;

enum class AddrKind {
    Invalid,       ///< malformed or unknown text
    Pipe,          ///< "pipe:R,W" or "pipe_parent:R,W": first and second are the descriptors
    Socket,        ///< "socket:D" or "socket_parent:D": first is the descriptor
    Tcp,           ///< "tcp:P": first is the port, 1 to 65535
    TcpServer,     ///< "tcp_server:P": the parent end of a TCP pair, not connectable
    Unix,          ///< "unix:<path>" with a path of 1 to 103 characters
    UnixAbstract,  ///< "unix-abstract:<name>": not available
    Fifo,          ///< "fifo:<path>" with a non-empty path
};

struct Addr {
    AddrKind kind = AddrKind::Invalid;
    long first = 0;
    long second = 0;
    std::string path;  ///< the path of Unix and Fifo
};

/// Splits an address text into its transport and parameters (Invalid for null).
Addr parse_addr(const char *text);

/// Reads [begin, end) as a whole decimal number with an optional minus sign that fits an int.
bool parse_int(const char *begin, const char *end, long *out);

/// The two fifo paths of one rendezvous request of a client.
struct RequestPaths {
    std::string c2s;  ///< client-to-server fifo
    std::string s2c;  ///< server-to-client fifo
};

/// Names the request fifos "<listener>.<pid>.<time>.<n>.c2s" and ".s2c"; false when a path
/// would not be shorter than kMaxFifoPath or the listener path holds a newline.
bool make_request_paths(const char *listener_path, long pid, long long when, unsigned long n,
                        RequestPaths *out);

enum class RequestStatus {
    NeedMore,  ///< no complete request yet
    Bad,       ///< the first request is malformed or names other paths: drop `consumed` bytes
    Ready,     ///< the first request names this listener's fifos: drop `consumed` bytes
};

struct Request {
    RequestStatus status = RequestStatus::NeedMore;
    size_t consumed = 0;
    RequestPaths paths;
};

/// Examines the bytes held by a fifo listener at listener_path for its first request: two
/// newline-terminated lines, each shorter than kMaxFifoPath, that name the fifos of one request
/// made by make_request_paths for this listener.
Request parse_fifo_request(const char *buf, size_t len, const char *listener_path);

}  // namespace pkg_parse
