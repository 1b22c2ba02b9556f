// The framebuffer server: listening through the host's callbacks, client slots, the IPC pair,
// the session token, and the handlers that perform each protocol request on the served
// framebuffer. Every body comes from a peer: a handler checks that the body holds its fixed
// fields and the pixels it announces before touching them.

#include <display/fb_server.h>
#include <errno.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zu/log.h>
#include <zu/vls.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Serves one framebuffer to several clients over message connections. A connection gets a slot
// through fbs_new_client or fbs_open_ipc; when its socket has data, the host calls
// fbs_existing_client_handler, which runs the buffered messages through the kSwitch table. Most
// handlers follow one path: check the client and the body with guard or begin, read the fields,
// call the framebuffer, free the body and send a reply. Handlers do not close connections
// themselves but set fbsc_drop, and the slot is closed once message processing has returned.
constexpr int kFirstPort = 5559;
// A default start therefore tries ports 5559 to 5658.
constexpr int kPortTries = 100;
// Largest body a client may send before it is authenticated.
constexpr size_t kPreAuthMaxLen = 4096;

// Process-wide read scratch buffers, kept and only grown.
std::vector<unsigned char> g_read_buf, g_rect_buf, g_bw_buf;

// The host's message string is optional, and without it the text is dropped.
void msg(struct zurodo_obj *fbsp, const char *text) {
    if (fbsp && fbsp->fbs_msgs) zu_vls_strcat(fbsp->fbs_msgs, text);
}

// Takes the i-th 32-bit field of a body: field(buf, 3) reads bytes 12 to 15. No length is checked
// here, so the caller must first have made sure of 4 * (i + 1) bytes.
int32_t field(const char *buf, int i) {
    return static_cast<int32_t>(pkg_glong(reinterpret_cast<const unsigned char *>(buf) + 4 * i));
}

// process_slot stores the slot in pkc_server_data before messages run, which is how a handler gets
// from its connection to its client.
zurodo_client *client_of(struct pkg_conn *pc) {
    return static_cast<zurodo_client *>(pc->pkc_server_data);
}

zurodo_obj *server_of(struct pkg_conn *pc) {
    zurodo_client *cl = client_of(pc);
    return cl ? cl->fbsc_fbsp : nullptr;
}

// The asynchronous form of a request has MSG_NORETURN added to its type, and its sender does not
// wait for an answer.
bool is_async(struct pkg_conn *pc) { return pc->pkc_type >= MSG_NORETURN; }

bool is_read_type(int type) {
    return type == MSG_FBREAD || type == MSG_FBREADRECT || type == MSG_FBBWREADRECT;
}

// The buffer has room for eight values; the longest reply sent through it has five.
void send_ints(struct pkg_conn *pc, std::initializer_list<int32_t> vals) {
    unsigned char buf[32];
    unsigned char *p = buf;
    for (int32_t v : vals) p = pkg_plong(p, static_cast<uint32_t>(v));
    (void)pkg_send(MSG_RETURN, reinterpret_cast<char *>(buf), static_cast<size_t>(p - buf), pc);
}

// The refusal of a request: -1 for requests with a reply, an empty body for the reads and
// nothing for the asynchronous twins (their clients wait for no reply).
void refuse(struct pkg_conn *pc) {
    // Polls are left out as well, because fbs_rfbpoll sends no reply on success either.
    const int type = pc->pkc_type;
    if (type >= MSG_NORETURN || type == MSG_FBPOLL) return;
    if (is_read_type(type))
        (void)pkg_send(MSG_RETURN, nullptr, 0, pc);
    else
        send_ints(pc, {-1});
}

void reply(struct pkg_conn *pc, int32_t r) {
    if (!is_async(pc)) send_ints(pc, {r});
}

// Largest body an authenticated client may send: room for a whole picture of the served
// framebuffer, and never less than the pre-authentication limit.
size_t body_limit(const zurodo_client *cl) {
    if (!cl->fbsc_authenticated) return kPreAuthMaxLen;
    struct fb *fbp = cl->fbsc_fbsp->fbs_fb;
    if (!fbp) return kPreAuthMaxLen;
    // A 512 x 512 framebuffer gives 786432 bytes of pixels plus 64, which leaves room for the
    // fixed fields in front of them (16 bytes for a rectangle). The sum is done in 64 bits and
    // then held between the two limits.
    const int64_t pic = 3 * int64_t{std::max(fb_getwidth(fbp), 0)} *
                            std::max(fb_getheight(fbp), 0) + 64;
    return static_cast<size_t>(std::clamp<int64_t>(pic, kPreAuthMaxLen, PKG_LIMIT_MAX_LEN));
}

// The request guard shared by the framebuffer requests: the served framebuffer, or null after
// the request has been refused (and the body freed).
struct fb *guard(struct pkg_conn *pc, char *buf) {
    // On a null return the body is already freed and the handler must simply return; otherwise the
    // handler owns the body and has to free it. That applies to begin as well.
    zurodo_client *cl = client_of(pc);
    zurodo_obj *fbsp = server_of(pc);
    if (!fbsp) {
        free(buf);
        return nullptr;
    }
    if (fbsp->fbs_require_auth && !cl->fbsc_authenticated) {
        zu_log("zurodo: unauthenticated data request (type %d) rejected\n", pc->pkc_type);
        refuse(pc);
        // The slot is only marked here, because this runs inside pkg_process on the same
        // connection; fbs_existing_client_handler closes it afterwards.
        cl->fbsc_drop = 1;
        free(buf);
        return nullptr;
    }
    if (!fbsp->fbs_fb) {
        zu_log("zurodo: data request (type %d) with null framebuffer\n", pc->pkc_type);
        refuse(pc);
        free(buf);
        return nullptr;
    }
    return fbsp->fbs_fb;
}

// The null-body check, then the guard, then the check that the body holds `need` bytes of
// fixed fields; the framebuffer or null after the request was refused.
struct fb *begin(struct pkg_conn *pc, char *buf, const char *name, size_t need) {
    if (!buf) {
        zu_log("%s: null buffer\n", name);
        return nullptr;
    }
    struct fb *fbp = guard(pc, buf);
    // The length is checked after the guard, so a client that may not make the request is refused
    // for that reason first. Fields may be read with field() only after this check.
    if (fbp && pc->pkc_len < need) {
        refuse(pc);
        free(buf);
        return nullptr;
    }
    return fbp;
}

// Pixels of the served framebuffer.
int64_t fb_pixels(struct fb *fbp) {
    return int64_t{std::max(fb_getwidth(fbp), 0)} * std::max(fb_getheight(fbp), 0);
}

// A scratch buffer of at least n bytes, or null when it cannot grow.
unsigned char *scratch(std::vector<unsigned char> &v, size_t n) {
    // A failed allocation becomes null, so no exception passes through the message code that
    // called the handler. The buffer keeps old contents, and the pointer holds only until the same
    // vector grows again.
    try {
        if (v.size() < n) v.resize(n);
    } catch (...) {
        return nullptr;
    }
    return v.data();
}

void send_pixels(struct pkg_conn *pc, const unsigned char *p, int64_t r, int64_t bytes_each,
                 int64_t most) {
    // The byte count follows what was really read: r = 100 at 3 bytes sends 300, and a negative r
    // sends an empty body. The upper bound keeps the send within what the request covers, whatever
    // the framebuffer call returned.
    const int64_t n = r < 0 ? 0 : std::min(r, most);
    (void)pkg_send(MSG_RETURN, reinterpret_cast<const char *>(p),
                   static_cast<size_t>(n * bytes_each), pc);
}

// ---- Handlers ----

void fbs_rfbauth(struct pkg_conn *pc, char *buf) {
    zurodo_client *cl = client_of(pc);
    zurodo_obj *fbsp = server_of(pc);
    if (!fbsp) {
        free(buf);
        return;
    }
    if (!fbsp->fbs_token[0]) {
        cl->fbsc_authenticated = 1;
    } else {
        // Constant-time comparison of the first 64 bytes against the token.
        const bool full = buf && pc->pkc_len >= FBS_TOKEN_LEN;
        // Together with full, this ensures that the loop compares 64 real bytes on both sides.
        const bool token_ok = std::strlen(fbsp->fbs_token) == FBS_TOKEN_LEN;
        unsigned char diff = 0;
        // All rounds run even after a mismatch or with a short body, so the time taken does not
        // show how many leading bytes were right.
        for (int i = 0; i < FBS_TOKEN_LEN; ++i) {
            const unsigned char c = full ? static_cast<unsigned char>(buf[i]) : 0;
            diff |= static_cast<unsigned char>(c ^ static_cast<unsigned char>(fbsp->fbs_token[i]));
        }
        if (full && token_ok && diff == 0) {
            cl->fbsc_authenticated = 1;
        } else {
            zu_log("zurodo: MSG_FBAUTH token mismatch from client — dropping\n");
            cl->fbsc_drop = 1;
        }
    }
    // Raised at once, because the next message in the same pkg_process run may already be a whole
    // picture.
    if (cl->fbsc_authenticated) (void)pkg_set_max_len(pc, body_limit(cl));
    free(buf);
}

// The body is not used. The reply is five integers: 0, the largest width and height, then the
// current width and height. A refusal has the same length, with -1 and four zeros, so the client
// can read 20 bytes in either case.
void fbs_rfbopen(struct pkg_conn *pc, char *buf) {
    free(buf);
    zurodo_client *cl = client_of(pc);
    zurodo_obj *fbsp = server_of(pc);
    if (!fbsp) return;
    unsigned char out[20];
    int32_t v[5] = {-1, 0, 0, 0, 0};
    if (fbsp->fbs_require_auth && !cl->fbsc_authenticated) {
        zu_log("zurodo: unauthenticated MSG_FBOPEN rejected (strict mode)\n");
        cl->fbsc_drop = 1;
    } else if (fbsp->fbs_fb) {
        struct fb *fbp = fbsp->fbs_fb;
        v[0] = 0;
        v[1] = fb_get_max_width(fbp);
        v[2] = fb_get_max_height(fbp);
        v[3] = fb_getwidth(fbp);
        v[4] = fb_getheight(fbp);
    }
    for (int i = 0; i < 5; ++i) pkg_plong(out + 4 * i, static_cast<uint32_t>(v[i]));
    if (pkg_send(MSG_RETURN, reinterpret_cast<char *>(out), sizeof out, pc) != sizeof out)
        zu_log("pkg_send fb_open reply\n");
}

// Only flushes: the served framebuffer stays open for the other clients, and the connection stays
// up until its slot is closed.
void fbs_rfbclose(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = guard(pc, buf);
    if (!fbp) return;
    free(buf);
    (void)fb_flush(fbp);
    reply(pc, 0);
}

// Answers 0 without calling the framebuffer, which is shared and not the client's to release.
void fbs_rfbfree(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = guard(pc, buf);
    if (!fbp) return;
    free(buf);
    unsigned char out[4];
    pkg_plong(out, 0);
    if (pkg_send(MSG_RETURN, reinterpret_cast<char *>(out), 4, pc) != 4)
        zu_log("pkg_send fb_free reply\n");
}

void fbs_rfbclear(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = begin(pc, buf, "fbs_rfbclear", 3);
    if (!fbp) return;
    unsigned char rgb[3];
    // The colour is copied out so that the body can be freed before the framebuffer call.
    std::memcpy(rgb, buf, 3);
    free(buf);
    reply(pc, fb_clear(fbp, rgb));
}

void fbs_rfbread(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = begin(pc, buf, "fbs_rfbread", 12);
    if (!fbp) return;
    const int x = field(buf, 0), y = field(buf, 1);
    int64_t count = field(buf, 2);
    free(buf);
    // A negative count would turn into a huge size in the cast to size_t below.
    if (count < 0) {
        refuse(pc);
        return;
    }
    // The peer chooses count, so it is cut to the pixels the framebuffer has before it sizes the
    // buffer. On a 512 x 512 framebuffer a request for a million pixels becomes 262144.
    count = std::min(count, fb_pixels(fbp));
    unsigned char *p = scratch(g_read_buf, static_cast<size_t>(std::max<int64_t>(3 * count, 3072)));
    if (!p) {
        fb_log("fb_read: malloc failed!");
        return;
    }
    const ssize_t r = fb_read(fbp, x, y, p, static_cast<size_t>(count));
    send_pixels(pc, p, r, 3, count);
}

void fbs_rfbwrite(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = begin(pc, buf, "fbs_rfbwrite", 12);
    if (!fbp) return;
    const int x = field(buf, 0), y = field(buf, 1);
    const int64_t count = field(buf, 2);
    // The pixels announced must be in the body: 100 pixels need 12 + 300 = 312 bytes. The product
    // is done in 64 bits, as three times a 32-bit count may pass the int range.
    if (count < 0 || 3 * count > static_cast<int64_t>(pc->pkc_len) - 12) {
        free(buf);
        refuse(pc);
        return;
    }
    // The pixels are read straight from the body, which can therefore be freed only after the
    // write.
    const ssize_t r = fb_write(fbp, x, y, reinterpret_cast<unsigned char *>(buf) + 12,
                               static_cast<size_t>(count));
    free(buf);
    reply(pc, static_cast<int32_t>(r));
}

// A rectangle the framebuffer calls can take: no negative size, no edge past the int range.
bool rect_ok(int x, int y, int w, int h) {
    // The sums are done in 64 bits, since x + w on two ints could overflow before it was compared.
    return w >= 0 && h >= 0 && int64_t{x} + w <= INT32_MAX && int64_t{y} + h <= INT32_MAX;
}

// Reads a rectangle of `each` bytes a pixel into `v`; the rectangle's height is cut so that it
// holds no more pixels than the framebuffer.
void read_rect(struct pkg_conn *pc, char *buf, const char *name, int each,
               std::vector<unsigned char> &v) {
    struct fb *fbp = begin(pc, buf, name, 16);
    if (!fbp) return;
    const int x = field(buf, 0), y = field(buf, 1), w = field(buf, 2);
    int h = field(buf, 3);
    free(buf);
    if (!rect_ok(x, y, w, h)) {
        refuse(pc);
        return;
    }
    const int64_t limit = fb_pixels(fbp);
    // On a 512 x 512 framebuffer a request of 1000 x 1000 is cut to 262 rows, as 262144 / 1000 is
    // 262. A width above the pixel count gives 0 rows and so the empty reply below.
    if (w > 0 && int64_t{w} * h > limit) h = static_cast<int>(limit / w);
    const int64_t npix = int64_t{w} * h;
    // An empty rectangle is answered with an empty body and without a framebuffer call.
    if (npix == 0) {
        send_pixels(pc, nullptr, 0, each, 0);
        return;
    }
    // Small requests still get 1024 pixels of room; larger ones get exactly what they need.
    const size_t bytes = each == 3 ? static_cast<size_t>(npix <= 1024 ? 3072 : 3 * npix)
                                   : static_cast<size_t>(std::max<int64_t>(npix, 1024));
    unsigned char *p = scratch(v, bytes);
    if (!p) {
        fb_log(each == 3 ? "fb_read: malloc failed!" : "fbs_rfbbwreadrect: malloc failed!");
        return;
    }
    // The result counts pixels, not bytes, in both forms; send_pixels multiplies it by each.
    const int r = each == 3 ? fb_readrect(fbp, x, y, w, h, p) : fb_bwreadrect(fbp, x, y, w, h, p);
    send_pixels(pc, p, r, each, npix);
}

void fbs_rfbreadrect(struct pkg_conn *pc, char *buf) {
    read_rect(pc, buf, "fbs_rfbreadrect", 3, g_rect_buf);
}

void fbs_rfbbwreadrect(struct pkg_conn *pc, char *buf) {
    read_rect(pc, buf, "fbs_rfbbwreadrect", 1, g_bw_buf);
}

void write_rect(struct pkg_conn *pc, char *buf, const char *name, int each) {
    struct fb *fbp = begin(pc, buf, name, 16);
    if (!fbp) return;
    const int x = field(buf, 0), y = field(buf, 1), w = field(buf, 2), h = field(buf, 3);
    // The body size is divided instead of the pixel count being multiplied: w * h fits in 64 bits
    // for any two ints, but three times that may not. A 10 x 10 RGB rectangle needs a body of 316
    // bytes, as (316 - 16) / 3 is 100.
    if (!rect_ok(x, y, w, h) || int64_t{w} * h > (static_cast<int64_t>(pc->pkc_len) - 16) / each) {
        free(buf);
        refuse(pc);
        return;
    }
    // Nothing to write counts as success, with 0 pixels as the answer.
    if (int64_t{w} * h == 0) {
        free(buf);
        reply(pc, 0);
        return;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(buf) + 16;
    const int r = each == 3 ? fb_writerect(fbp, x, y, w, h, p) : fb_bwwriterect(fbp, x, y, w, h, p);
    free(buf);
    reply(pc, r);
}

void fbs_rfbwriterect(struct pkg_conn *pc, char *buf) {
    write_rect(pc, buf, "fbs_rfbwriterect", 3);
}

void fbs_rfbbwwriterect(struct pkg_conn *pc, char *buf) {
    write_rect(pc, buf, "fbs_rfbbwwriterect", 1);
}

void fbs_rfbcursor(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = begin(pc, buf, "fbs_rfbcursor", 12);
    if (!fbp) return;
    const int mode = field(buf, 0), x = field(buf, 1), y = field(buf, 2);
    free(buf);
    reply(pc, fb_cursor(fbp, mode, x, y));
}

// The request is checked for length like the others, but its fields are not read and the answer is
// 0.
void fbs_rfbscursor(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = begin(pc, buf, "fbs_rfbscursor", 12);
    if (!fbp) return;
    free(buf);
    reply(pc, 0);
}

// The reply holds the result first, then mode, x and y. These start at 0, so a call that leaves
// them unset sends zeros.
void fbs_rfbgetcursor(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = guard(pc, buf);
    if (!fbp) return;
    free(buf);
    int mode = 0, x = 0, y = 0;
    const int r = fb_getcursor(fbp, &mode, &x, &y);
    send_ints(pc, {r, mode, x, y});
}

void fbs_rfsetcursor(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = begin(pc, buf, "fbs_rfsetcursor", 16);
    if (!fbp) return;
    const int xbits = field(buf, 0), ybits = field(buf, 1);
    const int xorig = field(buf, 2), yorig = field(buf, 3);
    if (xbits < 0 || ybits < 0 ||
        (int64_t{xbits} * ybits + 7) / 8 > static_cast<int64_t>(pc->pkc_len) - 16) {
        free(buf);
        refuse(pc);
        return;
    }
    // The cursor's bits are passed straight from the body behind the four fields, so the body has
    // to live until the call returns.
    const int r = fb_setcursor(fbp, reinterpret_cast<unsigned char *>(buf) + 16, xbits, ybits,
                               xorig, yorig);
    free(buf);
    reply(pc, r);
}

// Window keeps the zoom and moves the centre; zoom keeps the centre.
void set_view_part(struct pkg_conn *pc, char *buf, const char *name, bool centre) {
    struct fb *fbp = begin(pc, buf, name, 8);
    if (!fbp) return;
    const int a = field(buf, 0), b = field(buf, 1);
    free(buf);
    // fb_view sets centre and zoom together, so the half the client did not send comes from the
    // current view. The starting zoom of 1 stands if fb_getview fills nothing in.
    int xc = 0, yc = 0, xz = 1, yz = 1;
    (void)fb_getview(fbp, &xc, &yc, &xz, &yz);
    reply(pc, centre ? fb_view(fbp, a, b, xz, yz) : fb_view(fbp, xc, yc, a, b));
}

void fbs_rfbwindow(struct pkg_conn *pc, char *buf) { set_view_part(pc, buf, "fbs_rfbwindow", true); }

void fbs_rfbzoom(struct pkg_conn *pc, char *buf) { set_view_part(pc, buf, "fbs_rfbzoom", false); }

void fbs_rfbview(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = begin(pc, buf, "fbs_rfbv", 16);
    if (!fbp) return;
    const int xc = field(buf, 0), yc = field(buf, 1), xz = field(buf, 2), yz = field(buf, 3);
    free(buf);
    reply(pc, fb_view(fbp, xc, yc, xz, yz));
}

void fbs_rfbgetview(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = guard(pc, buf);
    if (!fbp) return;
    free(buf);
    int xc = 0, yc = 0, xz = 0, yz = 0;
    const int r = fb_getview(fbp, &xc, &yc, &xz, &yz);
    send_ints(pc, {r, xc, yc, xz, yz});
}

// Sends two messages: the colour map as MSG_DATA, then the result as MSG_RETURN, and a client has
// to read them in that order. The map goes out even when fb_rmap fails, which is why it starts
// zeroed.
void fbs_rfbrmap(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = guard(pc, buf);
    if (!fbp) return;
    free(buf);
    fb_colormap cmap{};
    const int r = fb_rmap(fbp, &cmap);
    unsigned char wire[FB_CMAP_WIRE_LEN];
    fb_cmap_to_wire(wire, &cmap);
    (void)pkg_send(MSG_DATA, reinterpret_cast<char *>(wire), sizeof wire, pc);
    reply(pc, r);
}

// A null body is a valid request here and passes a null map on to fb_wmap, so this handler uses
// guard, not begin, which turns null bodies away.
void fbs_rfbwmap(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = guard(pc, buf);
    if (!fbp) return;
    if (!buf) {
        reply(pc, fb_wmap(fbp, nullptr));
        return;
    }
    // fb_cmap_from_wire reads a fixed number of bytes without a length, so a shorter body is
    // refused first.
    if (pc->pkc_len < FB_CMAP_WIRE_LEN) {
        free(buf);
        refuse(pc);
        return;
    }
    fb_colormap cmap;
    fb_cmap_from_wire(&cmap, reinterpret_cast<unsigned char *>(buf));
    free(buf);
    reply(pc, fb_wmap(fbp, &cmap));
}

void fbs_rfbhelp(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = begin(pc, buf, "fbs_rfbhelp", 0);
    if (!fbp) return;
    free(buf);
    reply(pc, fb_help(fbp));
}

void fbs_rfbflush(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = guard(pc, buf);
    if (!fbp) return;
    free(buf);
    // Any negative result goes out as -1 and any other as 0.
    reply(pc, fb_flush(fbp) < 0 ? -1 : 0);
}

void fbs_rfbpoll(struct pkg_conn *pc, char *buf) {
    struct fb *fbp = guard(pc, buf);
    if (!fbp) return;
    free(buf);
    (void)fb_poll(fbp);
}

// Also handles MSG_ERROR and MSG_CLOSE; it logs the type, frees the body and sends nothing back.
void fbs_rfbunknown(struct pkg_conn *pc, char *buf) {
    zu_log("zurodo: unable to handle message type %d\n", pc->pkc_type);
    free(buf);
}

// Request and asynchronous twin share a handler, which tells them apart through reply and refuse.
// A handler listed under both types must answer through these two only, or a client that waits for
// nothing would get a message. The zero entry ends the table.
const struct pkg_switch kSwitch[] = {
    {MSG_FBAUTH, fbs_rfbauth, "Session Authentication", nullptr},
    {MSG_FBOPEN, fbs_rfbopen, "Open Framebuffer", nullptr},
    {MSG_FBCLOSE, fbs_rfbclose, "Close Framebuffer", nullptr},
    {MSG_FBCLEAR, fbs_rfbclear, "Clear Framebuffer", nullptr},
    {MSG_FBREAD, fbs_rfbread, "Read Pixels", nullptr},
    {MSG_FBWRITE, fbs_rfbwrite, "Write Pixels", nullptr},
    {MSG_FBWRITE + MSG_NORETURN, fbs_rfbwrite, "Asynch write", nullptr},
    {MSG_FBCURSOR, fbs_rfbcursor, "Cursor", nullptr},
    {MSG_FBGETCURSOR, fbs_rfbgetcursor, "Get Cursor", nullptr},
    {MSG_FBSCURSOR, fbs_rfbscursor, "Screen Cursor", nullptr},
    {MSG_FBWINDOW, fbs_rfbwindow, "Window", nullptr},
    {MSG_FBZOOM, fbs_rfbzoom, "Zoom", nullptr},
    {MSG_FBSETVIEW, fbs_rfbview, "View", nullptr},
    {MSG_FBGETVIEW, fbs_rfbgetview, "Get View", nullptr},
    {MSG_FBRMAP, fbs_rfbrmap, "R Map", nullptr},
    {MSG_FBWMAP, fbs_rfbwmap, "W Map", nullptr},
    {MSG_FBHELP, fbs_rfbhelp, "Help Request", nullptr},
    {MSG_ERROR, fbs_rfbunknown, "Error Message", nullptr},
    {MSG_CLOSE, fbs_rfbunknown, "Close Connection", nullptr},
    {MSG_FBREADRECT, fbs_rfbreadrect, "Read Rectangle", nullptr},
    {MSG_FBWRITERECT, fbs_rfbwriterect, "Write Rectangle", nullptr},
    {MSG_FBWRITERECT + MSG_NORETURN, fbs_rfbwriterect, "Write Rectangle", nullptr},
    {MSG_FBBWREADRECT, fbs_rfbbwreadrect, "Read BW Rectangle", nullptr},
    {MSG_FBBWWRITERECT, fbs_rfbbwwriterect, "Write BW Rectangle", nullptr},
    {MSG_FBBWWRITERECT + MSG_NORETURN, fbs_rfbbwwriterect, "Write BW Rectangle", nullptr},
    {MSG_FBFLUSH, fbs_rfbflush, "Flush Output", nullptr},
    {MSG_FBFLUSH + MSG_NORETURN, fbs_rfbflush, "Flush Output", nullptr},
    {MSG_FBFREE, fbs_rfbfree, "Free Resources", nullptr},
    {MSG_FBPOLL, fbs_rfbpoll, "Handle Events", nullptr},
    {MSG_FBSETCURSOR, fbs_rfsetcursor, "Set Cursor Shape", nullptr},
    {MSG_FBSETCURSOR + MSG_NORETURN, fbs_rfsetcursor, "Set Cursor Shape", nullptr},
    {0, nullptr, nullptr, nullptr},
};

// Slot with the highest index that is free, or -1.
int free_slot(struct zurodo_obj *fbsp) {
    // A descriptor of 0 marks a free slot.
    for (int i = MAX_CLIENTS - 1; i >= 0; --i)
        if (fbsp->fbs_clients[i].fbsc_fd == 0) return i;
    return -1;
}

// The connection is closed before the host's callback runs, so the callback may use the slot's
// index but not its connection. IPC clients fall back to the ordinary close callback when they
// have none of their own. A free slot gets no callback.
void close_slot(struct zurodo_obj *fbsp, int i) {
    zurodo_client &cl = fbsp->fbs_clients[i];
    if (cl.fbsc_pkg) pkg_close(cl.fbsc_pkg);
    if (cl.fbsc_fd != 0) {
        if (cl.fbsc_is_ipc && fbsp->fbs_close_ipc_client_handler)
            fbsp->fbs_close_ipc_client_handler(fbsp, i);
        else if (fbsp->fbs_close_client_handler)
            fbsp->fbs_close_client_handler(fbsp, i);
    }
    // Resetting the slot is what makes it available again, so it comes last, after the callback.
    cl = zurodo_client{};
}

void ipc_errlog(const char *text) { zu_log("%s", text); }

// Runs the buffered messages of a slot; a refused body length drops the client.
void process_slot(zurodo_client &cl, const char *err) {
    // Handlers find their client through this pointer, so it is set before any message runs.
    cl.fbsc_pkg->pkc_server_data = &cl;
    (void)pkg_set_max_len(cl.fbsc_pkg, body_limit(&cl));
    // Other processing errors are only logged and the client stays. After too long a body the
    // client cannot continue, so its slot is marked.
    if (pkg_process(cl.fbsc_pkg) < 0) {
        zu_log("%s", err);
        if (cl.fbsc_pkg->pkc_len > cl.fbsc_pkg->pkc_max_len) cl.fbsc_drop = 1;
    }
}

}  // namespace

extern "C" {

// The wire form is three blocks of 256 big 16-bit entries, 512 bytes each: red from 0, green from
// 512, blue from 1024. The last blue entry takes bytes 1534 and 1535, so buf needs 1536 bytes.
void fb_cmap_to_wire(unsigned char *buf, const fb_colormap *cmap) {
    for (int i = 0; i < 256; ++i) {
        pkg_pshort(buf + 2 * i, cmap->cm_red[i]);
        pkg_pshort(buf + 512 + 2 * i, cmap->cm_green[i]);
        pkg_pshort(buf + 1024 + 2 * i, cmap->cm_blue[i]);
    }
}

// Exact inverse of fb_cmap_to_wire; the two layouts must change together.
void fb_cmap_from_wire(fb_colormap *cmap, const unsigned char *buf) {
    for (int i = 0; i < 256; ++i) {
        cmap->cm_red[i] = pkg_gshort(buf + 2 * i);
        cmap->cm_green[i] = pkg_gshort(buf + 512 + 2 * i);
        cmap->cm_blue[i] = pkg_gshort(buf + 1024 + 2 * i);
    }
}

const struct pkg_switch *fbs_pkg_switch(void) { return kSwitch; }

// Returns 0 with a token of FBS_TOKEN_LEN characters in place, or 1 with the token cleared when no
// random bytes could be had. A null fbsp also gives 1.
int fbs_generate_token(struct zurodo_obj *fbsp) {
    if (!fbsp) return 1;
    const char *env = std::getenv("ZURODO_TOKEN");
    // A value from the environment is used as it stands, but only at exactly the right length;
    // with another length it is ignored and a new token is made.
    if (env && std::strlen(env) == FBS_TOKEN_LEN) {
        std::memcpy(fbsp->fbs_token, env, FBS_TOKEN_LEN + 1);
        return 0;
    }
    // The token must not be guessable: only the kernel's random sources will do.
    unsigned char raw[32];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop adds
    // up the parts and repeats after EINTR. Another error ends it.
    while (got < sizeof raw) {
        const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got < sizeof raw) {
        // The fallback fills the whole array afresh instead of adding to a partial result.
        got = 0;
        if (FILE *fp = std::fopen("/dev/urandom", "rb")) {
            got = std::fread(raw, 1, sizeof raw, fp);
            std::fclose(fp);
        }
    }
    if (got < sizeof raw) {
        fbsp->fbs_token[0] = '\0';
        return 1;
    }
    // Each byte becomes two hex digits and a terminator, which the next round overwrites: raw[1] =
    // 0x0a puts "0a" at positions 2 and 3. The last terminator lands at index 64.
    for (size_t i = 0; i < sizeof raw; ++i)
        std::snprintf(fbsp->fbs_token + 2 * i, 3, "%02x", raw[i]);
    return 0;
}

int fbs_open(struct zurodo_obj *fbsp, int port) {
    if (!fbsp) return 1;
    fbsp->fbs_listener.fbsl_fbsp = fbsp;
    // Opening twice is harmless: an active listener is left alone, with its port and token.
    if (fbsp->fbs_is_listening && fbsp->fbs_is_listening(fbsp)) return 0;
    // A listener serves any local process: it never starts without a session token.
    if (!fbsp->fbs_token[0]) {
        if (fbs_generate_token(fbsp) != 0) {
            msg(fbsp, "fbs_open: no random source for a session token\n");
            return 1;
        }
        fbsp->fbs_require_auth = 1;
    }
    // A negative port means the default, a small one is an offset from it and others are taken as
    // given: -1 gives 5559, 3 gives 5562 and 8000 stays 8000.
    const int first = port < 0 ? kFirstPort : port < 1024 ? port + kFirstPort : port;
    for (int p = first; p < first + kPortTries; ++p) {
        // The host does the listening, so without this callback each try fails and the function
        // returns 1.
        if (fbsp->fbs_listen_on_port && fbsp->fbs_listen_on_port(fbsp, p)) {
            fbsp->fbs_listener.fbsl_port = p;
            if (fbsp->fbs_open_server_handler) fbsp->fbs_open_server_handler(fbsp);
            return 0;
        }
    }
    if (fbsp->fbs_msgs)
        zu_vls_printf(fbsp->fbs_msgs, "fbs_open: failed to hang a listen on ports %d - %d\n", port,
                      first + kPortTries);
    fbsp->fbs_listener.fbsl_port = -1;
    return 1;
}

int fbs_close(struct zurodo_obj *fbsp) {
    if (!fbsp) return 0;
    // Clients go first, while the host's server callback and the listener are still in place.
    for (int i = 0; i < MAX_CLIENTS; ++i) close_slot(fbsp, i);
    if (fbsp->fbs_close_server_handler) fbsp->fbs_close_server_handler(fbsp);
    zurodo_listener &l = fbsp->fbs_listener;
    if (l.fbsl_pkg_listener) {
        pkg_listener_close(l.fbsl_pkg_listener);
        l.fbsl_pkg_listener = nullptr;
    } else if (l.fbsl_fd >= 0) {
        close(l.fbsl_fd);
    }
    // These resets let a second fbs_close pass without closing a descriptor again.
    l.fbsl_fd = -1;
    l.fbsl_port = -1;
    if (l.fbsl_ipc_child) {
        pkg_close(l.fbsl_ipc_child);
        l.fbsl_ipc_child = nullptr;
    }
    return 0;
}

// Makes a connected pair: the parent end becomes a client slot here, and the child end is kept in
// the listener for the process to be started. Returns 0, or 1 when the pair or a slot cannot be
// had.
int fbs_open_ipc(struct zurodo_obj *fbsp) {
    if (!fbsp) return 1;
    fbsp->fbs_listener.fbsl_fbsp = fbsp;
    struct pkg_conn *parent = nullptr, *child = nullptr;
    if (pkg_pair(&parent, &child, kSwitch, ipc_errlog) != 0) {
        msg(fbsp, "fbs_open_ipc: pkg_pair failed\n");
        return 1;
    }
    // Moves the child's end up to descriptor 64 or above; a failure is logged and the pair is used
    // as it is.
    if (pkg_move_high_fd(child, 64) != 0)
        zu_log("fbs_open_ipc: pkg_move_high_fd failed; fd may be swept\n");
    const int i = free_slot(fbsp);
    if (i < 0) {
        msg(fbsp, "fbs_open_ipc: too many clients\n");
        // Neither end has been stored yet, so both must be closed here or they would leak.
        pkg_close(parent);
        pkg_close(child);
        return 1;
    }
    zurodo_client &cl = fbsp->fbs_clients[i];
    cl.fbsc_fd = pkg_get_read_fd(parent);
    cl.fbsc_pkg = parent;
    cl.fbsc_fbsp = fbsp;
    // The server made this connection itself, so the client needs no token. This and fbsc_fbsp
    // must be set before body_limit reads them below.
    cl.fbsc_authenticated = 1;
    cl.fbsc_drop = 0;
    cl.fbsc_is_ipc = 1;
    parent->pkc_server_data = &cl;
    (void)pkg_set_max_len(parent, body_limit(&cl));
    if (fbsp->fbs_open_ipc_client_handler)
        fbsp->fbs_open_ipc_client_handler(fbsp, i, nullptr);
    else if (fbsp->fbs_open_client_handler)
        fbsp->fbs_open_client_handler(fbsp, i, nullptr);
    // One child end is kept at a time; an earlier one is closed before it is replaced.
    if (fbsp->fbs_listener.fbsl_ipc_child) pkg_close(fbsp->fbs_listener.fbsl_ipc_child);
    fbsp->fbs_listener.fbsl_ipc_child = child;
    return 0;
}

// Gives the address setting for a child process, or null when no child end is held, as before
// fbs_open_ipc or after fbs_close.
const char *fbs_ipc_child_addr_env(struct zurodo_obj *fbsp) {
    if (!fbsp || !fbsp->fbs_listener.fbsl_ipc_child) return nullptr;
    return pkg_child_addr_env(fbsp->fbs_listener.fbsl_ipc_child);
}

// Returns the slot's index or -1. The connection belongs to the server from here on, and it is
// closed when no slot is free, so the caller must not use it after that failure.
int fbs_new_client(struct zurodo_obj *fbsp, struct pkg_conn *pcp, void *data) {
    if (!fbsp || !pcp || pcp == PKC_ERROR) return -1;
    const int i = free_slot(fbsp);
    if (i < 0) {
        zu_log("fbs_new_client: too many clients\n");
        pkg_close(pcp);
        return -1;
    }
    zurodo_client &cl = fbsp->fbs_clients[i];
    cl.fbsc_fd = pkg_get_read_fd(pcp);
    cl.fbsc_pkg = pcp;
    cl.fbsc_fbsp = fbsp;
    // A new client starts unauthenticated, so the limit set below is the small one until
    // fbs_rfbauth accepts its token.
    cl.fbsc_authenticated = 0;
    cl.fbsc_drop = 0;
    cl.fbsc_is_ipc = 0;
    fbs_setup_socket(cl.fbsc_fd);
    pcp->pkc_server_data = &cl;
    (void)pkg_set_max_len(pcp, body_limit(&cl));
    // The callback comes last, when the slot is complete and the host may start watching its
    // descriptor.
    if (fbsp->fbs_open_client_handler) fbsp->fbs_open_client_handler(fbsp, i, data);
    return i;
}

void fbs_setup_socket(int fd) {
    int on = 1;
    const int r = setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    if (r < 0) zu_log("setsockopt (SO_KEEPALIVE) error return: %d", r);
    // Tries 262144, 131072, 65536 and 32768 bytes and stops at the first size both directions
    // accept. If none is accepted, that is only logged and the socket stays in use.
    for (int size = 262144; size >= 32768; size /= 2) {
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0 &&
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0)
            return;
    }
    zu_log("setup_socket: setsockopt()");
}

// Runs the messages already buffered for every client but reads new data only from the slot whose
// descriptor is ready, since a read on another could block.
void fbs_existing_client_handler(struct zurodo_client *slot) {
    if (!slot || !slot->fbsc_fbsp) return;
    // Kept in a local because close_slot may clear the slot, and its fbsc_fbsp with it, before the
    // callback at the end.
    zurodo_obj *fbsp = slot->fbsc_fbsp;
    for (int i = MAX_CLIENTS - 1; i >= 0; --i) {
        zurodo_client &cl = fbsp->fbs_clients[i];
        if (cl.fbsc_fd == 0 || !cl.fbsc_pkg) continue;
        // Buffered messages run before new data is taken in.
        process_slot(cl, "pkg_process error encountered (1)\n");
        if (cl.fbsc_drop) {
            close_slot(fbsp, i);
            continue;
        }
        if (&cl != slot) continue;
        // Zero or a negative result means the connection ended or failed, and the slot is closed.
        if (pkg_suckin(cl.fbsc_pkg) > 0) {
            process_slot(cl, "pkg_process error encountered (2)\n");
            if (cl.fbsc_drop) close_slot(fbsp, i);
        } else {
            close_slot(fbsp, i);
        }
    }
    // Called once after all slots have been seen, even when the client that caused the call is
    // gone.
    if (fbsp->fbs_callback) fbsp->fbs_callback(fbsp->fbs_clientData);
}

}  // extern "C"
