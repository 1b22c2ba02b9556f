// Parsing of address texts and of fifo rendezvous requests.

#include "addr_parse.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

namespace pkg_parse {

namespace {

bool starts_with(const char *text, const char *prefix, const char **rest) {
    const size_t n = strlen(prefix);
    if (strncmp(text, prefix, n) != 0) return false;
    *rest = text + n;
    return true;
}

bool all_digits(const char *begin, const char *end) {
    if (begin == end) return false;
    for (const char *p = begin; p < end; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Reads "<stem>.<digits>.<digits>.<digits><suffix>" and returns the part after the stem up to
// the suffix, or false.
bool request_numbers(const std::string &line, const char *stem, const char *suffix,
                     std::string *numbers) {
    const size_t stem_len = strlen(stem), suffix_len = strlen(suffix);
    if (line.size() < stem_len + suffix_len + 6) return false;
    if (line.compare(0, stem_len, stem) != 0 || line[stem_len] != '.') return false;
    if (line.compare(line.size() - suffix_len, suffix_len, suffix) != 0) return false;
    *numbers = line.substr(stem_len + 1, line.size() - suffix_len - stem_len - 1);
    // Three runs of digits separated by single dots.
    const char *p = numbers->c_str(), *end = p + numbers->size();
    for (int field = 0; field < 3; ++field) {
        const char *dot = field < 2 ? static_cast<const char *>(memchr(p, '.', end - p)) : end;
        if (!dot || !all_digits(p, dot)) return false;
        p = dot + 1;
    }
    return true;
}

}  // namespace

bool parse_int(const char *begin, const char *end, long *out) {
    const bool negative = begin < end && *begin == '-';
    const char *p = negative ? begin + 1 : begin;
    if (!all_digits(p, end)) return false;
    long long v = 0;
    for (; p < end; ++p) {
        v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    *out = static_cast<long>(v);
    return true;
}

Addr parse_addr(const char *text) {
    Addr a;
    if (!text) return a;
    const char *rest = nullptr;
    const char *end = nullptr;
    if (starts_with(text, "pipe:", &rest) || starts_with(text, "pipe_parent:", &rest)) {
        const char *comma = strchr(rest, ',');
        end = rest + strlen(rest);
        if (comma && parse_int(rest, comma, &a.first) && parse_int(comma + 1, end, &a.second))
            a.kind = AddrKind::Pipe;
    } else if (starts_with(text, "socket:", &rest) || starts_with(text, "socket_parent:", &rest)) {
        if (parse_int(rest, rest + strlen(rest), &a.first)) a.kind = AddrKind::Socket;
    } else if (starts_with(text, "tcp:", &rest)) {
        if (parse_int(rest, rest + strlen(rest), &a.first) && a.first >= 1 && a.first <= 65535)
            a.kind = AddrKind::Tcp;
    } else if (starts_with(text, "tcp_server:", &rest)) {
        if (parse_int(rest, rest + strlen(rest), &a.first)) a.kind = AddrKind::TcpServer;
    } else if (starts_with(text, "unix-abstract:", &rest)) {
        a.kind = AddrKind::UnixAbstract;
        a.path = rest;
    } else if (starts_with(text, "unix:", &rest)) {
        const size_t n = strlen(rest);
        if (n >= 1 && n < kMaxUnixPath) {
            a.kind = AddrKind::Unix;
            a.path = rest;
        }
    } else if (starts_with(text, "fifo:", &rest)) {
        if (*rest) {
            a.kind = AddrKind::Fifo;
            a.path = rest;
        }
    }
    return a;
}

bool make_request_paths(const char *listener_path, long pid, long long when, unsigned long n,
                        RequestPaths *out) {
    // A request is two lines: a listener path with a newline could never be named in one.
    if (!listener_path || strchr(listener_path, '\n')) return false;
    char stem[kMaxFifoPath + 64];
    const int len = snprintf(stem, sizeof stem, "%s.%ld.%lld.%lu", listener_path, pid, when, n);
    if (len < 0 || static_cast<size_t>(len) + 4 >= kMaxFifoPath) return false;
    out->c2s = std::string(stem) + ".c2s";
    out->s2c = std::string(stem) + ".s2c";
    return true;
}

Request parse_fifo_request(const char *buf, size_t len, const char *listener_path) {
    Request r;
    const auto *first_nl = static_cast<const char *>(memchr(buf, '\n', len));
    if (!first_nl) {
        // An unterminated first line that is already too long can only be dropped.
        if (len >= kMaxFifoPath) {
            r.status = RequestStatus::Bad;
            r.consumed = len;
        }
        return r;
    }
    const size_t line1 = static_cast<size_t>(first_nl - buf);
    const size_t at2 = line1 + 1;
    const auto *second_nl = static_cast<const char *>(memchr(buf + at2, '\n', len - at2));
    if (!second_nl) {
        if (len - at2 >= kMaxFifoPath) {
            r.status = RequestStatus::Bad;
            r.consumed = len;
        }
        return r;
    }
    const size_t line2 = static_cast<size_t>(second_nl - (buf + at2));
    // A request is two lines: a bad one is dropped whole, so that the next starts in step.
    r.consumed = at2 + line2 + 1;
    r.status = RequestStatus::Bad;
    if (line1 >= kMaxFifoPath || line2 >= kMaxFifoPath || !listener_path || !*listener_path)
        return r;
    const std::string c2s(buf, line1), s2c(buf + at2, line2);
    if (c2s.find('\0') != std::string::npos || s2c.find('\0') != std::string::npos) return r;
    std::string n1, n2;
    if (!request_numbers(c2s, listener_path, ".c2s", &n1) ||
        !request_numbers(s2c, listener_path, ".s2c", &n2) || n1 != n2)
        return r;
    r.status = RequestStatus::Ready;
    r.paths.c2s = c2s;
    r.paths.s2c = s2c;
    return r;
}

}  // namespace pkg_parse
