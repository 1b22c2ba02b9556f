// The remote framebuffer: each operation sends a framebuffer-protocol request to a server and
// waits for its reply; pixel writes go out asynchronously as one gathered write each.

#include <arpa/inet.h>
#include <display/fb.h>
#include <display/fb_server.h>
#include <zu/bomb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fb_private.h"

namespace {

// Forwards framebuffer operations to a server over a pkg connection. rem_open picks an address,
// connects, sends the open request and leaves the connection in private_data, where conn finds it
// for the other functions. Small requests go through send_ints and replies through wait_ints, with
// call joining the two; pixel and cursor-shape writes go through send_pixels, which waits for
// nothing. Replies are awaited by message type alone, so a function must read all replies to its
// request before another one is sent. drop_conn ends the connection and clears private_data, after
// which requests fail without any traffic.
constexpr size_t kHostMax = 127;
// Longest device text taken from a name; parse_name cuts the rest off, as it does for the host.
constexpr size_t kDeviceMax = 119;
constexpr int kServerFirstPort = 5559;

// The text is passed as an argument and not as the format, so a percent sign in it is printed as
// it stands.
void rem_errlog(const char *text) { fb_log("%s", text); }

// An error text from the server, logged while the client waits for a reply.
void rem_error_msg(struct pkg_conn *pc, char *buf) {
    // The length limits the output, so the text needs no terminating zero. The handler owns buf
    // and frees it.
    if (buf) fb_log("%.*s", static_cast<int>(pc->pkc_len), buf);
    free(buf);
}

// Lets an error message that arrives during a wait for another type reach rem_error_msg. The entry
// of nulls ends the table.
const struct pkg_switch kClientSwitch[] = {
    {MSG_ERROR, rem_error_msg, "Error Message", nullptr},
    {0, nullptr, nullptr, nullptr},
};

struct pkg_conn *conn(struct fb *ifp) { return static_cast<struct pkg_conn *>(ifp->i->private_data); }

// May be called again without harm, as the first call leaves private_data null.
void drop_conn(struct fb *ifp) {
    if (auto *pc = conn(ifp)) pkg_close(pc);
    ifp->i->private_data = nullptr;
    ifp->i->fd = -1;
}

// Sends the integers as one request: the send result (-1 without a connection).
int send_ints(struct fb *ifp, int type, std::initializer_list<int32_t> vals) {
    struct pkg_conn *pc = conn(ifp);
    if (!pc) return -1;
    // Holds eight integers of 4 bytes; the longest list passed in this code has four.
    unsigned char buf[32];
    unsigned char *p = buf;
    // pkg_plong returns the place for the next integer, so p - buf ends up as the body length:
    // four values make 16 bytes.
    for (int32_t v : vals) p = pkg_plong(p, static_cast<uint32_t>(v));
    return pkg_send(type, reinterpret_cast<char *>(buf), static_cast<size_t>(p - buf), pc);
}

// Waits for a reply of at least `n` integers into out; false when it was shorter.
bool wait_ints(struct fb *ifp, int32_t *out, int n) {
    struct pkg_conn *pc = conn(ifp);
    if (!pc) return false;
    unsigned char buf[128];
    const int got = pkg_waitfor(MSG_RETURN, reinterpret_cast<char *>(buf), sizeof buf, pc);
    // A longer reply is accepted and its tail ignored. A negative result from the wait fails this
    // test too.
    if (got < 4 * n) return false;
    for (int i = 0; i < n; ++i) out[i] = static_cast<int32_t>(pkg_glong(buf + 4 * i));
    return true;
}

// A request of integers answered by one integer: the reply value, send_fail when the request
// was not sent, no_reply when no reply came.
int call(struct fb *ifp, int type, std::initializer_list<int32_t> vals, int send_fail,
         int no_reply) {
    // The size is cast to int so that a send result of -1 compares as less; as an unsigned value
    // it would look huge and pass for success.
    if (send_ints(ifp, type, vals) < static_cast<int>(4 * vals.size())) return send_fail;
    int32_t r = 0;
    return wait_ints(ifp, &r, 1) ? r : no_reply;
}

// An empty request answered by one integer.
int call_empty(struct fb *ifp, int type, int send_fail, int no_reply) {
    struct pkg_conn *pc = conn(ifp);
    // An empty body sends 0 bytes on success, so only a negative result is a failure.
    if (!pc || pkg_send(type, nullptr, 0, pc) < 0) return send_fail;
    int32_t r = 0;
    return wait_ints(ifp, &r, 1) ? r : no_reply;
}

// Sends the fixed fields and `bytes` bytes of pixels as one asynchronous request: the body
// bytes beyond the fields, or -1 when the send fell short.
int64_t send_pixels(struct fb *ifp, int type, std::initializer_list<int32_t> vals,
                    const unsigned char *pp, size_t bytes) {
    struct pkg_conn *pc = conn(ifp);
    // The margin of 64 leaves room for the fixed fields, so fields and pixels together still fit
    // the int that pkg_2send returns.
    if (!pc || bytes > INT_MAX - 64) return -1;
    // Exactly four integers fit; callers pass three or four.
    unsigned char hdr[16];
    unsigned char *p = hdr;
    for (int32_t v : vals) p = pkg_plong(p, static_cast<uint32_t>(v));
    const size_t fixed = static_cast<size_t>(p - hdr);
    // Adding MSG_NORETURN to the type marks the request as one without a reply, which is why no
    // wait follows. A success here means that the data was sent, not that the server has drawn it.
    const int r = pkg_2send(type + MSG_NORETURN, reinterpret_cast<char *>(hdr), fixed,
                            reinterpret_cast<const char *>(pp), bytes, pc);
    if (r < static_cast<int64_t>(fixed + bytes)) return -1;
    // For 10 RGB pixels behind three fields, 42 bytes are sent and 30 returned.
    return r - static_cast<int64_t>(fixed);
}

// An empty string is not a number, so a name such as ":dev" is read as an empty host.
bool all_digits(const std::string &s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Decides whether a TCP peer may get the session token. Names are compared as text and not looked
// up, so a host name that merely resolves to this machine counts as remote.
bool is_loopback(const std::string &host) {
    if (host.empty() || host == "localhost" || host == "unix" || host == "::1") return true;
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// What parse_name found in a device name; rem_open connects to host and port and sends device to
// the server.
struct target {
    std::string host, device;
    long port = -1;  // -1: the default port
};

// Splits a device name into host, port and device; false for a name of neither form.
bool parse_name(const char *name, target &t) {
    const std::string s = name;
    const size_t colon = s.find(':');
    if (colon == std::string::npos) {
        // Without a colon only a plain number is valid: "2" means port number 2 on this machine
        // and no device.
        if (!all_digits(s)) return false;
        t.host = "localhost";
        // Nine digits at most keep the value below one thousand million, within the range of a
        // 32-bit long.
        t.port = std::strtol(s.substr(0, 9).c_str(), nullptr, 10);
    } else {
        const std::string head = s.substr(0, colon), rest = s.substr(colon + 1);
        // A leading number is a port on this machine: "1:/dev/mem" gives localhost, port 5560 and
        // device "/dev/mem".
        if (all_digits(head)) {
            t.host = "localhost";
            t.port = std::strtol(head.substr(0, 9).c_str(), nullptr, 10);
            t.device = rest;
        } else {
            t.host = head.substr(0, kHostMax);
            const size_t c2 = rest.find(':');
            // Without a second colon c2 is npos and substr takes the whole rest, so "host:2" has a
            // port but no device.
            const std::string port_part = rest.substr(0, c2);
            if (all_digits(port_part)) {
                t.port = std::strtol(port_part.substr(0, 9).c_str(), nullptr, 10);
                if (c2 != std::string::npos) t.device = rest.substr(c2 + 1);
            } else {
                // No port was given, so all that follows the first colon is the device, later
                // colons included.
                t.device = rest;
            }
        }
    }
    if (t.host.empty() || t.host == "unix") t.host = "localhost";
    // Small numbers count up from the first server port: 0 becomes 5559 and 2 becomes 5561. From
    // 1024 on the number is the port itself, and -1 stays as the mark for the default.
    if (t.port >= 0 && t.port < 1024) t.port += kServerFirstPort;
    t.device = t.device.substr(0, kDeviceMax);
    return true;
}

// Tries an "ipc:" name, then the address in PKG_ADDR, then TCP to the host named in file. Each
// kind of failure has its own negative code, from -2 to -8, and on success the server's size
// replaces the requested one.
int rem_open(struct fb *ifp, const char *file, int width, int height) {
    FB_CK_FB(ifp);
    struct pkg_conn *pc = PKC_ERROR;
    // Stays true for connections made by pkg_connect_addr; for TCP the loopback test replaces it.
    bool token_ok = true;  // the peer may see the session token
    std::string device;
    // A bare "ipc:" without an address is not taken here and goes on to the other ways. A full one
    // has no fallback: if it cannot connect, the open fails.
    if (file && std::strncmp(file, "ipc:", 4) == 0 && file[4]) {
        pc = pkg_connect_addr(file + 4, kClientSwitch, rem_errlog);
        if (pc == PKC_ERROR) {
            fb_log("rem_open: pkg_connect_addr('%s') failed\n", file + 4);
            return -8;
        }
    } else if (const char *addr = std::getenv("PKG_ADDR"); addr && *addr) {
        // A failure here is only logged, and pc stays PKC_ERROR so that TCP is tried next. On
        // success the name in file is not parsed and the open request carries no device.
        pc = pkg_connect_addr(addr, kClientSwitch, rem_errlog);
        if (pc == PKC_ERROR)
            fb_log("rem_open: pkg_connect_addr('%s') failed; falling back to TCP\n", addr);
    }
    if (pc == PKC_ERROR) {
        target t;
        if (!file || !parse_name(file, t)) {
            fb_log("rem_open: bad device name \"%s\"\n", file ? file : "(null)");
            return -2;
        }
        device = t.device;
        token_ok = is_loopback(t.host);
        if (t.port < 0) {
            // With no port given, the service name is tried first and the fixed port 5558 second.
            pc = pkg_open(t.host.c_str(), "remotefb", nullptr, nullptr, nullptr, kClientSwitch,
                          rem_errlog);
            if (pc == PKC_ERROR)
                pc = pkg_open(t.host.c_str(), "5558", nullptr, nullptr, nullptr, kClientSwitch,
                              rem_errlog);
            if (pc == PKC_ERROR) {
                fb_log("rem_open: can't connect to remotefb server on host \"%s\".\n",
                       t.host.c_str());
                return -4;
            }
        } else {
            const std::string port = std::to_string(t.port);
            pc = pkg_open(t.host.c_str(), port.c_str(), nullptr, nullptr, nullptr, kClientSwitch,
                          rem_errlog);
            if (pc == PKC_ERROR) {
                fb_log("rem_open: can't connect to fb server on host \"%s\", port \"%s\".\n",
                       t.host.c_str(), port.c_str());
                return -3;
            }
        }
        if (!token_ok) {
            if (const char *tok = std::getenv("ZURODO_TOKEN"); tok && *tok)
                fb_log("rem_open: not sending the session token to %s\n", t.host.c_str());
        }
    }
    // Stored before the handshake, because wait_ints and drop_conn reach the connection through
    // ifp.
    ifp->i->private_data = pc;
    ifp->i->fd = pkg_get_read_fd(pc);

    // Goes out ahead of the open request. The length leaves out the terminating zero, and a failed
    // send is only logged, so the open still goes on.
    if (const char *tok = std::getenv("ZURODO_TOKEN"); token_ok && tok && *tok) {
        const size_t n = std::strlen(tok);
        if (pkg_send(MSG_FBAUTH, tok, n, pc) != static_cast<int>(n))
            fb_log("rem_open: failed to send MSG_FBAUTH\n");
    }
    (void)pkg_set_send_buffer(pc, 32767);
    (void)pkg_set_recv_buffer(pc, 32767);

    // A failed open closes the connection here: fb_open releases the handle without a close.
    std::string body(8, '\0');
    // The request body is width and height in 4 bytes each, then the device text without a
    // terminator: "/dev/mem" makes 16 bytes in all.
    pkg_plong(reinterpret_cast<unsigned char *>(body.data()), static_cast<uint32_t>(width));
    pkg_plong(reinterpret_cast<unsigned char *>(body.data()) + 4, static_cast<uint32_t>(height));
    body += device;
    int ret = 0;
    // The reply holds a status, the largest width and height, and the actual width and height, in
    // that order.
    int32_t v[5];
    if (pkg_send(MSG_FBOPEN, body.data(), body.size(), pc) != static_cast<int>(body.size())) {
        ret = -5;
    } else if (!wait_ints(ifp, v, 5)) {
        ret = -6;
    } else {
        ifp->i->max_width = v[1];
        ifp->i->max_height = v[2];
        ifp->i->width = v[3];
        ifp->i->height = v[4];
        // Any status but 0 is a refusal by the server.
        if (v[0] != 0) ret = -7;
    }
    if (ret != 0) drop_conn(ifp);
    return ret;
}

// All paths that had a connection end in drop_conn, so the handle is released even when the server
// does not answer.
int rem_close(struct fb *ifp) {
    FB_CK_FB(ifp);
    struct pkg_conn *pc = conn(ifp);
    if (!pc) return 0;  // already released by the free operation
    if (pkg_send(MSG_FBCLOSE, nullptr, 0, pc) < 0) {
        drop_conn(ifp);
        return -2;
    }
    int32_t r = 0;
    // A missing reply counts as a successful close.
    if (!wait_ints(ifp, &r, 1)) r = 0;
    drop_conn(ifp);
    return r;
}

// The colour travels as three plain bytes and not as integers, and a null pp sends black.
int rem_clear(struct fb *ifp, unsigned char *pp) {
    struct pkg_conn *pc = conn(ifp);
    unsigned char rgb[3] = {0, 0, 0};
    if (pp) std::memcpy(rgb, pp, 3);
    if (!pc || pkg_send(MSG_FBCLEAR, reinterpret_cast<char *>(rgb), 3, pc) < 3) return -2;
    int32_t r = 0;
    return wait_ints(ifp, &r, 1) ? r : -3;
}

// Waits for up to `bytes` bytes of pixels into pp: the bytes received, or -1.
int wait_pixels(struct fb *ifp, unsigned char *pp, size_t bytes) {
    struct pkg_conn *pc = conn(ifp);
    if (!pc) return -1;
    // The bytes land directly in the caller's buffer, and bytes is passed as its limit.
    return pkg_waitfor(MSG_RETURN, reinterpret_cast<char *>(pp), bytes, pc);
}

ssize_t rem_read(struct fb *ifp, int x, int y, unsigned char *pp, size_t count) {
    if (count == 0) return 0;
    // Keeps 3 * count within an int. A longer read is shortened to 715827882 pixels, while
    // rem_write refuses such a count.
    count = std::min<size_t>(count, INT_MAX / 3);
    // Three integers make 12 bytes; less means that the request did not go out whole.
    if (send_ints(ifp, MSG_FBREAD, {x, y, static_cast<int32_t>(count)}) < 12) return -2;
    const int got = wait_pixels(ifp, pp, 3 * count);
    if (got <= 0) {
        fb_log("rem_read: read %zu at <%d, %d> failed, ret=%zd.\n", count, x, y,
               static_cast<ssize_t>(got));
        return -3;
    }
    // The server may send fewer pixels than asked for, so the result comes from the bytes
    // received.
    return got / 3;
}

ssize_t rem_write(struct fb *ifp, int x, int y, const unsigned char *pp, size_t count) {
    if (count == 0) return 0;
    if (count > INT_MAX / 3) return -1;
    const int64_t r = send_pixels(ifp, MSG_FBWRITE, {x, y, static_cast<int32_t>(count)}, pp,
                                  3 * count);
    return r < 0 ? -1 : static_cast<ssize_t>(r / 3);
}

// The answer is two messages, the map as MSG_DATA and then a status as MSG_RETURN. Both must be
// read, or the leftover status would be taken as the reply to the next request.
int rem_rmap(struct fb *ifp, fb_colormap *cmap) {
    struct pkg_conn *pc = conn(ifp);
    if (!pc || pkg_send(MSG_FBRMAP, nullptr, 0, pc) < 0) return -2;
    unsigned char wire[FB_CMAP_WIRE_LEN];
    if (pkg_waitfor(MSG_DATA, reinterpret_cast<char *>(wire), sizeof wire, pc) !=
        FB_CMAP_WIRE_LEN)
        return -3;
    // With a null cmap the data has still been received, so the message order holds.
    if (cmap) fb_cmap_from_wire(cmap, wire);
    int32_t r = 0;
    return wait_ints(ifp, &r, 1) ? r : -4;
}

int rem_wmap(struct fb *ifp, const fb_colormap *cmap) {
    struct pkg_conn *pc = conn(ifp);
    // An empty body stands for the null map, so the request type is the same in both cases.
    if (!cmap) return call_empty(ifp, MSG_FBWMAP, -2, -4);
    unsigned char wire[FB_CMAP_WIRE_LEN];
    fb_cmap_to_wire(wire, cmap);
    if (!pc || pkg_send(MSG_FBWMAP, reinterpret_cast<char *>(wire), sizeof wire, pc) <
                   FB_CMAP_WIRE_LEN)
        return -3;
    int32_t r = 0;
    return wait_ints(ifp, &r, 1) ? r : -4;
}

int rem_view(struct fb *ifp, int xcenter, int ycenter, int xzoom, int yzoom) {
    return call(ifp, MSG_FBSETVIEW, {xcenter, ycenter, xzoom, yzoom}, -2, -3);
}

// The caller's values are written only after a complete reply with status 0; on failure they stay
// as they were.
int rem_getview(struct fb *ifp, int *xcenter, int *ycenter, int *xzoom, int *yzoom) {
    struct pkg_conn *pc = conn(ifp);
    if (!pc || pkg_send(MSG_FBGETVIEW, nullptr, 0, pc) < 0) return -2;
    int32_t v[5];
    if (!wait_ints(ifp, v, 5)) return -3;
    if (v[0] != 0) return -4;
    *xcenter = v[1];
    *ycenter = v[2];
    *xzoom = v[3];
    *yzoom = v[4];
    return 0;
}

int rem_setcursor(struct fb *ifp, const unsigned char *bits, int xbits, int ybits, int xorig,
                  int yorig) {
    if (xbits < 0 || ybits < 0) return -1;
    // The shape is one bit a pixel, rounded up to whole bytes: 16 by 16 takes 32 bytes, and 5 by 3
    // is 15 bits in 2 bytes.
    const int64_t bytes = (int64_t{xbits} * ybits + 7) / 8;
    if (bytes > INT_MAX - 64) return -1;
    return send_pixels(ifp, MSG_FBSETCURSOR, {xbits, ybits, xorig, yorig}, bits,
                       static_cast<size_t>(bytes)) < 0
               ? -1
               : 0;
}

int rem_cursor(struct fb *ifp, int mode, int x, int y) {
    return call(ifp, MSG_FBCURSOR, {mode, x, y}, -2, -3);
}

// Works like rem_getview, with a status and three values in the reply.
int rem_getcursor(struct fb *ifp, int *mode, int *x, int *y) {
    struct pkg_conn *pc = conn(ifp);
    if (!pc || pkg_send(MSG_FBGETCURSOR, nullptr, 0, pc) < 0) return -2;
    int32_t v[4];
    if (!wait_ints(ifp, v, 4)) return -3;
    if (v[0] != 0) return -4;
    *mode = v[1];
    *x = v[2];
    *y = v[3];
    return 0;
}

// Reads a rectangle of `each` bytes a pixel: pixels received, -2 or -3 (logged as `tag`).
int read_rect(struct fb *ifp, int type, const char *tag, int each, int xmin, int ymin, int width,
              int height, unsigned char *pp) {
    // Computed in 64 bits so that the limit test below sees the true product.
    const int64_t npix = int64_t{width} * height;
    // An empty rectangle returns 0 with no traffic at all.
    if (width < 1 || height < 1) return 0;
    if (npix * each > INT_MAX) return -2;
    if (send_ints(ifp, type, {xmin, ymin, width, height}) < 16) return -2;
    const int got = wait_pixels(ifp, pp, static_cast<size_t>(npix * each));
    if (got <= 0) {
        fb_log("%s: read %d at <%d, %d> failed, ret=%d.\n", tag, static_cast<int>(npix), xmin,
               ymin, got);
        return -3;
    }
    // Turns bytes into pixels: each is 3 for colour and 1 for black and white.
    return got / each;
}

// Sends the rectangle without waiting and returns the pixels sent: 10 by 4 in colour is 120 bytes
// and gives 40. Both an oversized rectangle and a failed send give -4.
int write_rect(struct fb *ifp, int type, int each, int xmin, int ymin, int width, int height,
               const unsigned char *pp) {
    if (width < 1 || height < 1) return 0;
    const int64_t bytes = int64_t{width} * height * each;
    if (bytes > INT_MAX - 64) return -4;
    const int64_t r = send_pixels(ifp, type, {xmin, ymin, width, height}, pp,
                                  static_cast<size_t>(bytes));
    return r < 0 ? -4 : static_cast<int>(r / each);
}

int rem_readrect(struct fb *ifp, int xmin, int ymin, int width, int height, unsigned char *pp) {
    return read_rect(ifp, MSG_FBREADRECT, "rem_rectread", 3, xmin, ymin, width, height, pp);
}

int rem_writerect(struct fb *ifp, int xmin, int ymin, int width, int height,
                  const unsigned char *pp) {
    return write_rect(ifp, MSG_FBWRITERECT, 3, xmin, ymin, width, height, pp);
}

int rem_bwreadrect(struct fb *ifp, int xmin, int ymin, int width, int height, unsigned char *pp) {
    return read_rect(ifp, MSG_FBBWREADRECT, "rem_bwrectread", 1, xmin, ymin, width, height, pp);
}

int rem_bwwriterect(struct fb *ifp, int xmin, int ymin, int width, int height,
                    const unsigned char *pp) {
    return write_rect(ifp, MSG_FBBWWRITERECT, 1, xmin, ymin, width, height, pp);
}

// Sends the request and reads no reply, so 0 means only that it was sent.
int rem_poll(struct fb *ifp) {
    struct pkg_conn *pc = conn(ifp);
    return !pc || pkg_send(MSG_FBPOLL, nullptr, 0, pc) < 0 ? -1 : 0;
}

int rem_flush(struct fb *ifp) { return call_empty(ifp, MSG_FBFLUSH, -2, -3); }

int rem_free(struct fb *ifp) {
    const int r = call_empty(ifp, MSG_FBFREE, -2, -3);
    // After a reply the connection is dropped, and a later rem_close finds none and returns 0.
    // With -2 or -3 it is kept, so that rem_close can still release it.
    if (r != -2 && r != -3) drop_conn(ifp);
    return r;
}

int rem_help(struct fb *ifp) {
    fb_log("Remote Interface:\n");
    // The heading is logged here; the request then goes to the server, whose integer reply is
    // returned.
    return call(ifp, MSG_FBHELP, {0}, -2, -3);
}

// Unlike the memory and disk back-ends, this one sends rectangles as single requests of their own
// instead of using the fb_sim helpers.
fb_impl make_remote() {
    fb_impl t = fb_builtin_template(FB_REMOTE_MAGIC, "Remote Device Interface", "host:[dev]");
    t.open = rem_open;
    t.close = rem_close;
    t.clear = rem_clear;
    t.read = rem_read;
    t.write = rem_write;
    t.rmap = rem_rmap;
    t.wmap = rem_wmap;
    t.view = rem_view;
    t.getview = rem_getview;
    t.setcursor = rem_setcursor;
    t.cursor = rem_cursor;
    t.getcursor = rem_getcursor;
    t.readrect = rem_readrect;
    t.writerect = rem_writerect;
    t.bwreadrect = rem_bwreadrect;
    t.bwwriterect = rem_bwwriterect;
    t.poll = rem_poll;
    t.flush = rem_flush;
    t.free = rem_free;
    t.help = rem_help;
    return t;
}

fb_impl remote_impl = make_remote();
struct fb remote_template = {&remote_impl};

}  // namespace

// Exposed as a pointer, where the other back-ends export the struct itself.
struct fb *remote_interface = &remote_template;
