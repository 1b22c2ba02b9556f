// The framebuffer server driven by a small poll-driven host on 127.0.0.1, spoken to by raw
// protocol clients and by the remote framebuffer.

#include <arpa/inet.h>
#include <display/fb.h>
#include <display/fb_server.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zu/vls.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "display_fixture.h"

using display_test::LogCapture;

namespace {

// The host: a TCP listener through pkg_listen, client watches, and a poll loop.
struct Host : zurodo_obj {
    // Set and cleared by the two server handlers below. pump polls the listening descriptor only
    // while this is true, so the server's own open and close decide whether new clients are looked
    // for.
    bool watching_listener = false;
    // One flag for each client slot, indexed by the slot number the server passes to the client
    // handlers. pump leaves out a slot whose flag is clear, even if its descriptor is still set.
    bool watched[MAX_CLIENTS] = {};
    std::vector<int> tried;     // ports offered to the listen callback
    int refuse_below = 0;       // the listen callback fails for ports below this
    bool fake_listen = false;   // listen callback records ports and never opens one

    // The base is value-initialised, so members not set below, such as the served framebuffer
    // pointer, start out empty. Descriptor and port need an explicit -1 because pump treats a
    // listener descriptor of 0 as usable.
    Host() : zurodo_obj{} {
        fbs_listener.fbsl_fd = -1;
        fbs_listener.fbsl_port = -1;
        // Listening is judged by the pkg listener pointer alone, so a host whose callback stores
        // no listener goes on reporting 0 here.
        fbs_is_listening = [](zurodo_obj *s) { return s->fbs_listener.fbsl_pkg_listener ? 1 : 0; };
        // The lambdas capture nothing, which lets them convert to the plain function pointers of
        // the base. They get their state by casting back to Host, which is valid only because each
        // zurodo_obj in these tests is the base part of a Host.
        fbs_listen_on_port = [](zurodo_obj *s, int port) {
            Host *h = static_cast<Host *>(s);
            // The port is recorded before any refusal, so tried also lists the failed ports, in
            // the order they were offered.
            h->tried.push_back(port);
            if (h->fake_listen || port < h->refuse_below) return 0;
            pkg_listener *l = pkg_listen(std::to_string(port).c_str(), nullptr, 64, nullptr);
            if (!l) return 0;
            // Both fields must be filled before returning 1: pump polls the descriptor and then
            // accepts on the listener pointer.
            s->fbs_listener.fbsl_pkg_listener = l;
            s->fbs_listener.fbsl_fd = pkg_get_listener_fd(l);
            return 1;
        };
        fbs_open_server_handler = [](zurodo_obj *s) { static_cast<Host *>(s)->watching_listener = true; };
        fbs_close_server_handler = [](zurodo_obj *s) { static_cast<Host *>(s)->watching_listener = false; };
        fbs_open_client_handler = [](zurodo_obj *s, int i, void *) { static_cast<Host *>(s)->watched[i] = true; };
        fbs_close_client_handler = [](zurodo_obj *s, int i) { static_cast<Host *>(s)->watched[i] = false; };
    }
    // Closes in the destructor body, while watched and watching_listener still exist for the close
    // handlers to write to. Under the ServedFb fixture TearDown has already called fbs_close, so
    // it has to cope with a second call on the same object.
    ~Host() { fbs_close(this); }

    // One round of the event loop: accepts waiting clients and hands readable slots to the server.
    void pump(int timeout_ms = 20) {
        // The two vectors run in parallel: slot[k] says whom fds[k] belongs to, with -1 for the
        // listener and 0 to MAX_CLIENTS - 1 for a client. They are rebuilt each round because
        // accepts and drops change the set.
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
        // With nothing to watch the round ends at once instead of sleeping for the timeout. A poll
        // error is treated like a timeout, and the caller simply pumps again.
        if (fds.empty() || poll(fds.data(), fds.size(), timeout_ms) <= 0) return;
        for (size_t k = 0; k < fds.size(); ++k) {
            // Hang-ups and errors are passed on like data, so that the server can notice a client
            // that has gone. If they were skipped, poll would keep returning at once for the same
            // dead connection.
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (slot[k] < 0) {
                // One connection is accepted a round, since the listener appears once in fds.
                // Several waiting clients therefore need several calls of pump.
                pkg_conn *pc = pkg_accept(fbs_listener.fbsl_pkg_listener, fbs_pkg_switch(), nullptr, 0);
                fbs_new_client(this, pc, nullptr);
            } else if (fbs_clients[slot[k]].fbsc_fd > 0) {
                // The descriptor was tested again just above because a handler run earlier in this
                // loop may have closed the slot after poll filled in revents.
                fbs_existing_client_handler(&fbs_clients[slot[k]]);
            }
        }
    }

    // Pumps until the future is ready.
    template <class T>
    T serve_until(std::future<T> &f) {
        while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) pump(5);
        // The future has to be completed by another thread. That thread blocks on replies which
        // only the pumping here produces, so calling get before the future is ready would leave
        // both sides waiting for each other. There is no time limit.
        return f.get();
    }

    // A free slot holds descriptor 0, unlike the listener, where -1 means none.
    int in_use() const {
        int n = 0;
        for (const auto &c : fbs_clients) n += c.fbsc_fd != 0;
        return n;
    }
};

// A protocol client speaking raw bytes over TCP to 127.0.0.1.
struct RawClient {
    // Stays -1 when the connection failed. The destructor then closes nothing, and the first
    // send_msg reports the failure through its assertion on write.
    int fd = -1;
    // connect succeeds as soon as the kernel has queued the connection on the listening socket. A
    // client can thus be built, and can send, before the host has been pumped even once.
    explicit RawClient(int port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~RawClient() {
        if (fd >= 0) close(fd);
    }
    // Lays out the 8-byte header by hand: magic at offset 0, type at 2, body length at 4. The
    // length leaves out the header, so a body of ints({0, 0}) is announced as 8 and 16 bytes are
    // sent.
    void send_msg(int type, const std::string &body) {
        std::string m(8, '\0');
        auto *p = reinterpret_cast<unsigned char *>(m.data());
        pkg_pshort(p, PKG_MAGIC);
        pkg_pshort(p + 2, static_cast<uint16_t>(type));
        pkg_plong(p + 4, static_cast<uint32_t>(body.size()));
        m += body;
        // The whole message has to go out in one write; a short write counts as a failure and is
        // not continued. A failing ASSERT leaves only this function, so the calling test runs on.
        ASSERT_EQ(write(fd, m.data(), m.size()), static_cast<ssize_t>(m.size()));
    }
    // Reads exactly n bytes, pumping the host while waiting; false at end of input.
    bool read_n(Host &h, void *out, size_t n) {
        // Host and client share one thread here, so a plain blocking read would stop the server
        // from ever answering. Each round pumps first and reads only when poll reports something.
        auto *o = static_cast<char *>(out);
        size_t got = 0;
        // Bounds the wait: 500 rounds with two polls of at most 2 ms each make about two seconds,
        // after which a missing reply shows up as false instead of a hang.
        for (int rounds = 0; got < n && rounds < 500; ++rounds) {
            h.pump(2);
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 2) <= 0) continue;
            const ssize_t r = read(fd, o + got, n - got);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return got == n;
    }
    // The next message: its type and body; type -1 when none came.
    std::pair<int, std::string> recv_msg(Host &h) {
        // A timeout, a closed connection and a body that stops short all give {-1, ""}. A test
        // that looks only at the body then sees an empty one, which as_ints turns into an empty
        // list, so a comparison with {-1} still fails.
        unsigned char hdr[8];
        if (!read_n(h, hdr, 8)) return {-1, ""};
        std::string body(pkg_glong(hdr + 4), '\0');
        if (!body.empty() && !read_n(h, body.data(), body.size())) return {-1, ""};
        return {pkg_gshort(hdr + 2), body};
    }
    // True when nothing arrives within a few pump rounds (end of input counts as something).
    bool quiet(Host &h) {
        // The rounds give the server time to take in the request and write a reply before the one
        // check at the end. Nothing is read, so a message that did arrive stays in the socket for
        // the next recv_msg.
        for (int i = 0; i < 20; ++i) h.pump(2);
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 10) == 0;
    }
    // True when the server closed the connection.
    bool closed(Host &h) {
        // Bytes still waiting are read and thrown away, one a round, until read returns 0. A
        // refusal of 28 bytes, header included, therefore fits into the 50 rounds. An error return
        // does not count as closed; the loop goes round again.
        for (int i = 0; i < 50; ++i) {
            h.pump(2);
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 2) > 0) {
                char c;
                if (read(fd, &c, 1) == 0) return true;
            }
        }
        return false;
    }
};

// The cast to uint32_t keeps the bit pattern, so -1 becomes four 0xff bytes and comes back as -1
// from as_ints. Text or pixels can be appended to the result to form a complete request body.
std::string ints(std::initializer_list<int32_t> v) {
    std::string s;
    for (int32_t x : v) {
        unsigned char b[4];
        pkg_plong(b, static_cast<uint32_t>(x));
        s.append(reinterpret_cast<char *>(b), 4);
    }
    return s;
}

// A tail of fewer than four bytes is ignored: 6 bytes give one value and an empty body gives none.
std::vector<int32_t> as_ints(const std::string &s) {
    std::vector<int32_t> v;
    for (size_t i = 0; i + 4 <= s.size(); i += 4)
        v.push_back(static_cast<int32_t>(pkg_glong(reinterpret_cast<const unsigned char *>(s.data()) + i)));
    return v;
}

// A host that listens on a free port above 20000 and serves a small memory framebuffer.
class ServedFb : public testing::Test {
  protected:
    // The environment is cleared first because fbs_open takes its token from ZURODO_TOKEN when
    // that is set, and PKG_ADDR would send the remote framebuffer to another address than the one
    // in the name.
    void SetUp() override {
        unsetenv("ZURODO_TOKEN");
        unsetenv("PKG_ADDR");
        // 64 x 32 makes 2048 pixels or 6144 bytes, the figures that the size checks in the tests
        // rely on.
        fbp_ = fb_open("/dev/mem", 64, 32);
        ASSERT_NE(fbp_, nullptr);
        host_.fbs_fb = fbp_;
        // The process id spreads the start ports so that test processes running side by side
        // seldom meet: process 45678 starts at 20000 + 5678 = 25678. fbs_open may move on to a
        // later port, hence port_ is read back from the listener.
        ASSERT_EQ(fbs_open(&host_, 20000 + (getpid() % 20000)), 0);
        port_ = host_.fbs_listener.fbsl_port;
    }
    void TearDown() override {
        // The server goes first because it holds a pointer to the framebuffer. TearDown also runs
        // after a fatal failure in SetUp, which is when fbp_ can still be null.
        fbs_close(&host_);
        if (fbp_) fb_close(fbp_);
    }
    // A raw client that has sent the session token.
    std::unique_ptr<RawClient> authed() {
        // The token gets no reply, so nothing is read here. It waits in the socket until the host
        // is pumped, and requests sent after it are handled in order. The client is held by
        // pointer because it owns its descriptor, and a copy would close it twice.
        auto c = std::make_unique<RawClient>(port_);
        c->send_msg(MSG_FBAUTH, host_.fbs_token);
        return c;
    }
    Host host_;
    struct fb *fbp_ = nullptr;
    int port_ = -1;
};

}  // namespace

// The expected ports come from one rule: 0 and a negative port start at 5559, a small port is
// added to 5559, so 3 gives 5562, and a large one such as 6000 is taken as it is.
TEST(FbsListen, PortRulesAndToken) {
    struct Case {
        const char *name;
        int port, refuse_below, first_tried, listened;
    };
    const Case cases[] = {
        {"port 0 starts at 5559", 0, 0, 5559, 5559},
        {"taken 5559 moves on", 0, 5560, 5559, 5560},
        {"negative port", -1, 0, 5559, 5559},
        {"small port is offset", 3, 0, 5562, 5562},
        {"port above 1023 as given", 6000, 0, 6000, 6000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unsetenv("ZURODO_TOKEN");
        Host h;
        h.fake_listen = true;
        // Replaces the constructor's callback, which returns 0 for a fake listener. This one
        // reports success without opening a socket, so fixed ports like 5559 can be checked even
        // while another process holds them.
        h.fbs_listen_on_port = [](zurodo_obj *s, int port) {
            Host *hh = static_cast<Host *>(s);
            hh->tried.push_back(port);
            return port >= hh->refuse_below ? 1 : 0;
        };
        h.refuse_below = c.refuse_below;
        EXPECT_EQ(fbs_open(&h, c.port), 0);
        ASSERT_FALSE(h.tried.empty());
        EXPECT_EQ(h.tried.front(), c.first_tried);
        EXPECT_EQ(h.fbs_listener.fbsl_port, c.listened);
        EXPECT_TRUE(h.watching_listener);
        // A listener never starts without a token: 64 lower-case hex digits, strict mode on.
        EXPECT_EQ(std::strlen(h.fbs_token), 64u);
        EXPECT_EQ(std::strspn(h.fbs_token, "0123456789abcdef"), 64u);
        EXPECT_EQ(h.fbs_require_auth, 1);
        h.fbs_close_server_handler = nullptr;
    }
}

// fake_listen refuses each port, so the search runs to its limit of 100 tries, 7000 to 7099. The
// upper figure in the message is the start port plus 100, one past the last port offered, and the
// stored port is -1 after the failure.
TEST(FbsListen, AllPortsTakenFails) {
    Host h;
    h.fake_listen = true;
    zu_vls msgs;
    zu_vls_init(&msgs);
    h.fbs_msgs = &msgs;
    EXPECT_EQ(fbs_open(&h, 7000), 1);
    EXPECT_EQ(h.tried.size(), 100u);
    EXPECT_EQ(h.tried.back(), 7099);
    EXPECT_EQ(h.fbs_listener.fbsl_port, -1);
    EXPECT_STREQ(zu_vls_cstr(&msgs), "fbs_open: failed to hang a listen on ports 7000 - 7100\n");
    zu_vls_free(&msgs);
}

TEST(FbsListen, HeldPortMovesToNextAndTokenFromEnvironment) {
    // Hold a free port P; the server must listen on P + 1.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int held = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 in the address asks the system for any free port; getsockname then tells which
        // one it was. The socket stays open until fbs_open has returned, which is what keeps the
        // port taken.
        ASSERT_EQ(bind(held, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        ASSERT_EQ(listen(held, 1), 0);
        socklen_t len = sizeof a;
        getsockname(held, reinterpret_cast<sockaddr *>(&a), &len);
        const int p = ntohs(a.sin_port);
        // Below 1024 fbs_open could add its offset instead of using the number as given, and close
        // to 65535 there would be little room for the ports tried next.
        if (p < 1024 || p > 65000) {
            close(held);
            continue;
        }
        const std::string tok(64, 'a');
        setenv("ZURODO_TOKEN", tok.c_str(), 1);
        Host h;
        const int r = fbs_open(&h, p);
        // The variable is needed only while fbs_open runs. The token is compared after this line,
        // which shows that the server kept its own copy.
        unsetenv("ZURODO_TOKEN");
        close(held);
        ASSERT_EQ(r, 0);
        if (h.fbs_listener.fbsl_port != p + 1) continue;  // P + 1 was taken by another process
        EXPECT_EQ(h.fbs_listener.fbsl_port, p + 1);
        EXPECT_EQ(std::string(h.fbs_token), tok);
        EXPECT_EQ(fbs_open(&h, p), 0) << "already listening";
        return;
    }
    FAIL() << "no free pair of ports";
}

// Slots are given out from the highest index down, so with 32 slots client 0 sits in slot 31 and
// client 31 in slot 0.
TEST_F(ServedFb, SlotsFillFromTheTopAndTheThirtyThirdIsRefused) {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 32; ++i) {
        clients.push_back(authed());
        // Each client is brought in before the next one connects, which ties client i to slot 31 -
        // i. Several rounds are allowed because accepting may not happen in the first.
        for (int k = 0; k < 5 && host_.in_use() < i + 1; ++k) host_.pump(5);
        ASSERT_EQ(host_.in_use(), i + 1);
        EXPECT_NE(host_.fbs_clients[31 - i].fbsc_fd, 0) << "slot " << 31 - i;
    }
    LogCapture log;
    // The kernel completes this connection like the others. The refusal becomes visible only when
    // the host is pumped, accepts the client and closes it again.
    RawClient extra(port_);
    EXPECT_TRUE(extra.closed(host_));
    EXPECT_NE(log.text().find("fbs_new_client: too many clients\n"), std::string::npos);
    // The first and the last client hold slots 31 and 0. Their answers show that turning the extra
    // client away left the existing connections working. The reply is a status, two maximum sizes,
    // then width 64 and height 32.
    for (auto &c : {clients.front().get(), clients.back().get()}) {
        c->send_msg(MSG_FBOPEN, ints({0, 0}));
        auto [type, body] = c->recv_msg(host_);
        EXPECT_EQ(type, MSG_RETURN);
        EXPECT_EQ(as_ints(body), (std::vector<int32_t>{0, 8192, 8192, 64, 32}));
    }
}

TEST_F(ServedFb, SessionAuthentication) {
    struct Case {
        const char *name;
        std::string auth;  // sent before the open request; empty: none sent
        bool accepted;
        const char *log;
    };
    const std::string tok = host_.fbs_token;
    // The first 64 characters decide: a token followed by xyz passes, while 63 characters fail.
    // The one-byte case swaps the last digit for one that surely differs, 1 in place of 0 and 0 in
    // place of anything else.
    const Case cases[] = {
        {"token and extra characters", tok + "xyz", true, ""},
        {"63 characters", tok.substr(0, 63), false,
         "zurodo: MSG_FBAUTH token mismatch from client — dropping\n"},
        {"one wrong byte", tok.substr(0, 63) + (tok[63] == '0' ? "1" : "0"), false,
         "zurodo: MSG_FBAUTH token mismatch from client — dropping\n"},
        {"no authentication", "", false,
         "zurodo: unauthenticated MSG_FBOPEN rejected (strict mode)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        RawClient cl(port_);
        // The open request follows at once, without waiting for a verdict on the token, so both
        // messages may already lie in the socket when the server first reads.
        if (!c.auth.empty()) cl.send_msg(MSG_FBAUTH, c.auth);
        cl.send_msg(MSG_FBOPEN, ints({0, 0}) + "dev");
        if (c.accepted) {
            auto [type, body] = cl.recv_msg(host_);
            EXPECT_EQ(as_ints(body), (std::vector<int32_t>{0, 8192, 8192, 64, 32}));
            // Silence after the one reply shows two things: the token message got no answer of its
            // own, and the connection is still open, since a close would make quiet false.
            EXPECT_TRUE(cl.quiet(host_));
        } else if (c.auth.empty()) {
            auto [type, body] = cl.recv_msg(host_);
            EXPECT_EQ(as_ints(body), (std::vector<int32_t>{-1, 0, 0, 0, 0}));
            EXPECT_TRUE(cl.closed(host_));
        } else {
            EXPECT_TRUE(cl.closed(host_));
        }
        if (*c.log) {
            EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
        }
    }
}

TEST_F(ServedFb, UnauthenticatedDataRequestIsRefusedAndDropped) {
    LogCapture log;
    RawClient cl(port_);
    // Three bytes are a well-formed clear body, so the -1 comes from the missing token and not
    // from the length check. The type 3 in the log line is the number of this request.
    cl.send_msg(MSG_FBCLEAR, std::string(3, '\0'));
    auto [type, body] = cl.recv_msg(host_);
    EXPECT_EQ(as_ints(body), std::vector<int32_t>{-1});
    EXPECT_TRUE(cl.closed(host_));
    EXPECT_NE(log.text().find("zurodo: unauthenticated data request (type 3) rejected\n"),
              std::string::npos);
}

TEST_F(ServedFb, BodyLimitBeforeAuthentication) {
    // Before the token a body over 4096 bytes ends the connection; afterwards a whole picture fits.
    RawClient cl(port_);
    // The body has 12 + 6000 = 6012 bytes and its pixel count matches, so it is malformed in no
    // way other than its size. The type is the one without a reply, which leaves the close as the
    // only thing to see.
    cl.send_msg(MSG_FBWRITE + MSG_NORETURN, ints({0, 0, 2000}) + std::string(6000, 'x'));
    EXPECT_TRUE(cl.closed(host_));
    auto ok = authed();
    // A full picture: 12 + 6144 = 6156 bytes, also over 4096, but sent after the token. The count
    // of 2048 starts at (0, 0) and runs on over all 32 lines.
    ok->send_msg(MSG_FBWRITE, ints({0, 0, 2048}) + std::string(3 * 2048, '\x7f'));
    auto [type, body] = ok->recv_msg(host_);
    EXPECT_EQ(as_ints(body), std::vector<int32_t>{2048});
}

TEST_F(ServedFb, RequestsAndReplies) {
    auto cl = authed();
    // A type-5 write gets one 4-byte reply, its twin none.
    cl->send_msg(MSG_FBWRITE, ints({0, 0, 2}) + "\x01\x02\x03\x04\x05\x06");
    auto [t1, b1] = cl->recv_msg(host_);
    EXPECT_EQ(t1, MSG_RETURN);
    EXPECT_EQ(as_ints(b1), std::vector<int32_t>{2});
    // MSG_NORETURN adds 100 to the type, giving 105. This write begins at pixel 2, right behind
    // the first one, so the nine bytes read next prove that it was carried out although nothing
    // was sent back.
    cl->send_msg(MSG_FBWRITE + MSG_NORETURN, ints({2, 0, 1}) + "\x07\x08\x09");
    EXPECT_TRUE(cl->quiet(host_));
    cl->send_msg(MSG_FBREAD, ints({0, 0, 3}));
    auto [t2, b2] = cl->recv_msg(host_);
    EXPECT_EQ(b2, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9));
    // R Map: the map as MSG_DATA, then the reply.
    cl->send_msg(MSG_FBRMAP, "");
    auto [t3, b3] = cl->recv_msg(host_);
    EXPECT_EQ(t3, MSG_DATA);
    // 1536 bytes are three channels of 256 entries with two bytes each.
    ASSERT_EQ(b3.size(), 1536u);
    // The status comes as a second message. Left unread, it would be taken for the answer to the
    // next request, and all later checks would be one reply behind.
    auto [t4, b4] = cl->recv_msg(host_);
    EXPECT_EQ(t4, MSG_RETURN);
    EXPECT_EQ(b4.size(), 4u);
    // An empty W Map sets the linear map.
    fb_colormap odd;
    fb_make_linear_cmap(&odd);
    // One entry is spoiled directly in the served framebuffer. Had the map been linear already,
    // the check after the empty request would pass without the request doing anything.
    odd.cm_red[5] = 0;
    fb_wmap(fbp_, &odd);
    cl->send_msg(MSG_FBWMAP, "");
    auto [t5, b5] = cl->recv_msg(host_);
    EXPECT_EQ(as_ints(b5), std::vector<int32_t>{0});
    fb_colormap now;
    fb_rmap(fbp_, &now);
    EXPECT_TRUE(fb_is_linear_cmap(&now));
    // A read that fails in the framebuffer gets an empty body.
    cl->send_msg(MSG_FBREAD, ints({1000, 1000, 4}));
    // (1000, 1000) lies outside the 64 x 32 picture. A reply still has to come, because a client
    // that asked for pixels is waiting for one.
    auto [t6, b6] = cl->recv_msg(host_);
    EXPECT_EQ(t6, MSG_RETURN);
    EXPECT_TRUE(b6.empty());
    // Get view: status and four values.
    cl->send_msg(MSG_FBGETVIEW, "");
    auto [t7, b7] = cl->recv_msg(host_);
    EXPECT_EQ(as_ints(b7).size(), 5u);
}

TEST_F(ServedFb, MalformedBodiesAreRefused) {
    struct Case {
        const char *name;
        int type;
        std::string body;
        std::string reply;  // expected reply body; "none" for no reply
    };
    // Refused writes and settings answer with a 4-byte -1. Refused reads answer with an empty
    // body, as their normal reply is pixels and has no room for a status.
    const std::string minus1 = ints({-1});
    // A rectangle is x, y, width, height, and origin plus size must fit an int. 16777247 +
    // 2147364878 = 2164142125 is over 2147483647 and is refused even though width 0 means no
    // pixels. With y 0 and height 2000000000 the sum fits, so the empty rectangle is accepted with
    // 0.
    const Case cases[] = {
        {"write shorter than its pixels", MSG_FBWRITE, ints({0, 0, 5}) + "abc", minus1},
        {"write with negative count", MSG_FBWRITE, ints({0, 0, -1}), minus1},
        {"write missing fields", MSG_FBWRITE, ints({0}), minus1},
        {"read with negative count", MSG_FBREAD, ints({0, 0, -5}), ""},
        {"read rectangle negative", MSG_FBREADRECT, ints({0, 0, -2, 3}), ""},
        {"bw read rectangle short", MSG_FBBWREADRECT, ints({0, 0}), ""},
        {"write rectangle short", MSG_FBWRITERECT, ints({0, 0, 4, 4}) + "xyz", minus1},
        {"write rectangle of 2^31 x 2^31 (fuzz crash 0410f2c6)", MSG_FBWRITERECT,
         ints({0, 0, 0x7fffffff, 0x7fffffff}) + "abc", minus1},
        {"write rectangle past the int range (fuzz crash ba40457c)", MSG_FBWRITERECT,
         ints({0, 16777247, 0, 2147364878}), minus1},
        {"read rectangle past the int range", MSG_FBREADRECT, ints({0x7ffffff0, 0, 0x20, 1}), ""},
        {"empty bw write rectangle", MSG_FBBWWRITERECT, ints({0, 0, 0, 2000000000}), ints({0})},
        {"bw write negative", MSG_FBBWWRITERECT, ints({0, 0, -4, -4}), minus1},
        {"cursor shape too short", MSG_FBSETCURSOR, ints({64, 64, 0, 0}) + "ab", minus1},
        {"cursor shape negative", MSG_FBSETCURSOR, ints({-8, 8, 0, 0}), minus1},
        {"short clear", MSG_FBCLEAR, "a", minus1},
        {"short view", MSG_FBSETVIEW, ints({1, 2}), minus1},
        {"short map", MSG_FBWMAP, "abc", minus1},
        {"async short write", MSG_FBWRITE + MSG_NORETURN, ints({0, 0, 9}), "none"},
        {"null body read", MSG_FBREAD, "", "none"},
    };
    // One connection serves all cases, so each case also shows that the refusal before it left the
    // connection open and the replies in step.
    auto cl = authed();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cl->send_msg(c.type, c.body);
        // Two cases expect silence: the write of the type without a reply, and the read whose body
        // is completely empty.
        if (c.reply == "none") {
            EXPECT_TRUE(cl->quiet(host_));
        } else {
            auto [type, body] = cl->recv_msg(host_);
            EXPECT_EQ(type, MSG_RETURN);
            EXPECT_EQ(body, c.reply);
        }
    }
    // A huge read is cut at the framebuffer's pixel count.
    cl->send_msg(MSG_FBREAD, ints({0, 0, 0x7fffffff}));
    auto [type, body] = cl->recv_msg(host_);
    EXPECT_EQ(body.size(), 3u * 64 * 32);
    // The height is far too large, yet 0 + 0x7fffffff still fits an int. The request is therefore
    // shortened to 2048 pixels, or 6144 bytes, instead of being refused.
    cl->send_msg(MSG_FBREADRECT, ints({0, 0, 64, 0x7fffffff}));
    auto [t2, b2] = cl->recv_msg(host_);
    EXPECT_EQ(b2.size(), 3u * 64 * 32);
}

TEST(FbsServer, NoFramebufferServed) {
    // fbs_fb is never set, so it keeps the null from the Host constructor. Listening and
    // authentication have to work without a framebuffer.
    Host h;
    h.fbs_token[0] = '\0';
    unsetenv("ZURODO_TOKEN");
    ASSERT_EQ(fbs_open(&h, 20000 + (getpid() % 20000)), 0);
    auto tok = std::string(h.fbs_token);
    RawClient cl(h.fbs_listener.fbsl_port);
    cl.send_msg(MSG_FBAUTH, tok);
    LogCapture log;
    cl.send_msg(MSG_FBOPEN, ints({0, 0}));
    auto [t1, b1] = cl.recv_msg(h);
    EXPECT_EQ(as_ints(b1), (std::vector<int32_t>{-1, 0, 0, 0, 0}));
    // Sent on the same connection as the failed open: in contrast to a missing token, a missing
    // framebuffer does not end the session.
    cl.send_msg(MSG_FBFLUSH, "");
    auto [t2, b2] = cl.recv_msg(h);
    EXPECT_EQ(as_ints(b2), std::vector<int32_t>{-1});
    EXPECT_NE(log.text().find("zurodo: data request (type 17) with null framebuffer\n"),
              std::string::npos);
}

// The numbers above 100 are the twins without a reply, each 100 above its partner, such as 105 for
// 5.
TEST(FbsServer, HandlerTable) {
    const int order[] = {34, 1, 2, 3, 4, 5, 105, 6, 19, 9, 7, 8, 10, 11, 12, 13,
                         14, 23, 22, 15, 16, 116, 32, 33, 133, 17, 117, 18, 30, 31, 131};
    const pkg_switch *s = fbs_pkg_switch();
    for (int t : order) {
        // The handler is asserted before the pointer moves on, so a table that is too short stops
        // the test at its null entry instead of being read past its end.
        ASSERT_NE(s->pks_handler, nullptr);
        EXPECT_EQ(s->pks_type, t);
        EXPECT_NE(s->pks_title, nullptr);
        ++s;
    }
    EXPECT_EQ(s->pks_handler, nullptr);
}

TEST(FbsServer, ColourMapWireForm) {
    fb_colormap m;
    // Each channel has its own formula, so mixed-up channels or bytes would show: red 10 is 30,
    // green 1 is 0xff00 - 1 = 0xfeff, blue 255 is 255 << 8 | 7 = 0xff07.
    for (int i = 0; i < 256; ++i) {
        m.cm_red[i] = static_cast<unsigned short>(i * 3);
        m.cm_green[i] = static_cast<unsigned short>(0xff00 - i);
        m.cm_blue[i] = static_cast<unsigned short>(i << 8 | 7);
    }
    unsigned char wire[FB_CMAP_WIRE_LEN];
    fb_cmap_to_wire(wire, &m);
    // On the wire the channels follow one another, red from byte 0, green from 512 and blue from
    // 1024, with two bytes an entry.
    EXPECT_EQ(pkg_gshort(wire + 2 * 10), 30);
    EXPECT_EQ(pkg_gshort(wire + 512 + 2 * 1), 0xfeff);
    EXPECT_EQ(pkg_gshort(wire + 1024 + 2 * 255), 0xff07);
    fb_colormap back;
    fb_cmap_from_wire(&back, wire);
    EXPECT_EQ(std::memcmp(&back, &m, sizeof m), 0);
}

// ---- The remote framebuffer against the server ----

TEST_F(ServedFb, RemoteOverTcpByPortName) {
    // The remote framebuffer takes its token from the environment. It is set before the client
    // thread starts and removed only after that thread has finished.
    setenv("ZURODO_TOKEN", host_.fbs_token, 1);
    // The calls block until the server answers, so they run in their own thread while serve_until
    // pumps. Problems are collected as text, and the empty string means that each step passed.
    auto f = std::async(std::launch::async, [this] {
        std::string out;
        struct fb *r = fb_open(std::to_string(port_).c_str(), 0, 0);
        if (!r) return std::string("open failed");
        if (fb_getwidth(r) != 64 || fb_getheight(r) != 32 || fb_get_max_width(r) != 8192)
            out += "bad sizes;";
        unsigned char line[3 * 64];
        for (int i = 0; i < 3 * 64; ++i) line[i] = static_cast<unsigned char>(i);
        if (fb_write(r, 0, 5, line, 64) != 64) out += "write;";
        unsigned char back[3 * 64] = {};
        if (fb_read(r, 0, 5, back, 64) != 64 || std::memcmp(back, line, sizeof line) != 0)
            out += "read;";
        if (fb_read(r, 0, 0, back, 0) != 0) out += "read 0;";
        unsigned char rect[3 * 4] = {9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6};
        if (fb_writerect(r, 10, 10, 2, 2, rect) != 4) out += "writerect;";
        unsigned char rback[12] = {};
        if (fb_readrect(r, 10, 10, 2, 2, rback) != 4 || std::memcmp(rect, rback, 12) != 0)
            out += "readrect;";
        unsigned char grey[4] = {1, 2, 3, 4}, gback[4] = {};
        if (fb_bwwriterect(r, 0, 0, 2, 2, grey) != 4) out += "bwwriterect;";
        if (fb_bwreadrect(r, 0, 0, 2, 2, gback) != 4 || std::memcmp(grey, gback, 4) != 0)
            out += "bwreadrect;";
        fb_colormap m, mb;
        fb_make_linear_cmap(&m);
        m.cm_green[3] = 0x1234;
        if (fb_wmap(r, &m) != 0 || fb_rmap(r, &mb) != 0 || mb.cm_green[3] != 0x1234)
            out += "maps;";
        // A null map stands for the linear one. The step before left green 3 at 0x1234, so this
        // check cannot pass on a map that was linear anyway.
        if (fb_wmap(r, nullptr) != 0 || fb_rmap(r, &mb) != 0 || !fb_is_linear_cmap(&mb))
            out += "linear map;";
        int xc, yc, xz, yz;
        if (fb_view(r, 20, 10, 2, 2) != 0 || fb_getview(r, &xc, &yc, &xz, &yz) != 0 ||
            xc != 20 || yc != 10 || xz != 2)
            out += "view;";
        int mode, cx, cy;
        if (fb_cursor(r, 1, 3, 4) != 0 || fb_getcursor(r, &mode, &cx, &cy) != 0 || mode != 1 ||
            cx != 3 || cy != 4)
            out += "cursor;";
        unsigned char bits[2] = {0xff, 0x0f};
        if (fb_setcursor(r, bits, 4, 4, 0, 0) != 0) out += "setcursor;";
        unsigned char red[3] = {200, 0, 0};
        if (fb_clear(r, red) != 0) out += "clear;";
        if (fb_poll(r) != 0 || fb_flush(r) != 0) out += "poll/flush;";
        if (fb_close(r) != 0) out += "close;";
        return out;
    });
    EXPECT_EQ(host_.serve_until(f), "");
    unsetenv("ZURODO_TOKEN");
    // Read straight from the served framebuffer after the client has closed, which shows that the
    // remote clear changed the real pixels and not just something on the client's side.
    unsigned char px[3];
    fb_read(fbp_, 0, 0, px, 1);
    EXPECT_EQ(px[0], 200);
}

TEST_F(ServedFb, RemoteWithoutTokenIsRefused) {
    // SetUp removed ZURODO_TOKEN, so this client has no token to offer, and its open has to come
    // back with null instead of waiting.
    auto f = std::async(std::launch::async, [this] {
        return fb_open(std::to_string(port_).c_str(), 0, 0) == nullptr;
    });
    display_test::StderrCapture err;
    EXPECT_TRUE(host_.serve_until(f));
    EXPECT_NE(err.text().find("ret=-7"), std::string::npos);
}

// The child end's address with its descriptors duplicated, as a child process inherits them:
// the client in this process then closes its own copies, not the server's kept child end.
std::string child_addr(struct zurodo_obj *fbsp) {
    const char *env = fbs_ipc_child_addr_env(fbsp);
    if (!env || std::strncmp(env, "PKG_ADDR=", 9) != 0) return "";
    int a = -1, b = -1;
    // Only the descriptor numbers change, so pipe:5,6 might become pipe:9,10. An address of
    // another form is returned as it is, and an empty string means that there was none.
    if (std::sscanf(env + 9, "pipe:%d,%d", &a, &b) == 2)
        return "pipe:" + std::to_string(dup(a)) + "," + std::to_string(dup(b));
    if (std::sscanf(env + 9, "socket:%d", &a) == 1) return "socket:" + std::to_string(dup(a));
    return env + 9;
}

TEST_F(ServedFb, RemoteOverIpcPair) {
    // The address can travel in two ways: in the name after ipc:, or in PKG_ADDR, in which case
    // the name given to fb_open plays no part.
    for (const bool via_env : {false, true}) {
        SCOPED_TRACE(via_env ? "PKG_ADDR" : "ipc:");
        // A fresh pair for each pass, since the client of the pass before has closed its end.
        ASSERT_EQ(fbs_open_ipc(&host_), 0);
        const std::string addr = child_addr(&host_);
        ASSERT_FALSE(addr.empty());
        if (via_env) setenv("PKG_ADDR", addr.c_str(), 1);
        const std::string name = via_env ? "anything:0" : "ipc:" + addr;
        auto f = std::async(std::launch::async, [name] {
            struct fb *r = fb_open(name.c_str(), 0, 0);
            if (!r) return false;
            unsigned char line[3 * 8] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
            unsigned char back[3 * 8] = {};
            const bool ok = fb_write(r, 0, 1, line, 8) == 8 && fb_read(r, 0, 1, back, 8) == 8 &&
                            std::memcmp(line, back, sizeof line) == 0;
            // fb_close stands first in the expression, so the connection is closed even when the
            // pixel check has failed.
            return fb_close(r) == 0 && ok;
        });
        EXPECT_TRUE(host_.serve_until(f));
        unsetenv("PKG_ADDR");
    }
}

TEST(FbRemote, ConnectFailuresAndNames) {
    unsetenv("ZURODO_TOKEN");
    unsetenv("PKG_ADDR");
    struct Case {
        const char *name;
        const char *msg;
    };
    // A number after the colon is a port under the server's own rule, so 3 becomes 5562 and 7000
    // stays. fb0 and 12x are not plain numbers and give the other message. Names under .invalid
    // are reserved and never resolve, so each open fails.
    const Case cases[] = {
        {"ipc:unix:/nonexistent-dir/fb", "rem_open: pkg_connect_addr('unix:/nonexistent-dir/fb') failed\n"},
        {"ipc:x", "ret=-8"},
        {"myhost.invalid:3", "host \"myhost.invalid\", port \"5562\""},
        {"myhost.invalid:7000:fb0", "host \"myhost.invalid\", port \"7000\""},
        {"myhost.invalid:fb0", "remotefb server on host \"myhost.invalid\""},
        {"myhost.invalid:12x", "remotefb server on host \"myhost.invalid\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        display_test::StderrCapture err;
        EXPECT_EQ(fb_open(c.name, 0, 0), nullptr);
        EXPECT_NE(err.text().find(c.msg), std::string::npos);
    }
    {
        SCOPED_TRACE("failing PKG_ADDR falls back to the name");
        setenv("PKG_ADDR", "unix:/nonexistent-dir/fb", 1);
        display_test::StderrCapture err;
        EXPECT_EQ(fb_open("plainname:fb", 0, 0), nullptr);
        const std::string t = err.text();
        EXPECT_NE(t.find("rem_open: pkg_connect_addr('unix:/nonexistent-dir/fb') failed; falling back to TCP\n"),
                  std::string::npos);
        EXPECT_NE(t.find("remotefb server on host \"plainname\""), std::string::npos);
        unsetenv("PKG_ADDR");
    }
}

TEST(FbRemote, LocalNamesConnectToTheServerPorts) {
    // "0" and "unix:N" reach localhost port 5559 + N; a held listener there answers the open.
    struct Case {
        const char *name;
        int port;
    };
    const Case cases[] = {{"0", 5559}, {"unix:12", 5571}, {":4", 5563}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        struct fb *mem = fb_open("/dev/mem", 8, 8);
        h.fbs_fb = mem;
        h.fbs_token[0] = '\0';
        h.fbs_listen_on_port = [](zurodo_obj *s, int port) {
            pkg_listener *l = pkg_listen(std::to_string(port).c_str(), nullptr, 4, nullptr);
            if (!l) return 0;
            s->fbs_listener.fbsl_pkg_listener = l;
            s->fbs_listener.fbsl_fd = pkg_get_listener_fd(l);
            return 1;
        };
        // Server and client live in one process and both read this variable, so they agree on the
        // token without it being handed over.
        setenv("ZURODO_TOKEN", std::string(64, 'c').c_str(), 1);
        // The client works out the port from the name alone, so 12 means 5559 + 12 = 5571 and
        // nothing else. A server that had to move on to a later port is of no use here, and the
        // test is skipped.
        if (fbs_open(&h, c.port) != 0 || h.fbs_listener.fbsl_port != c.port) {
            unsetenv("ZURODO_TOKEN");
            fb_close(mem);
            GTEST_SKIP() << "port " << c.port << " is in use";
        }
        const std::string name = c.name;
        auto f = std::async(std::launch::async, [name] {
            struct fb *r = fb_open(name.c_str(), 0, 0);
            const bool ok = r && fb_getwidth(r) == 8;
            if (r) fb_close(r);
            return ok;
        });
        EXPECT_TRUE(h.serve_until(f));
        unsetenv("ZURODO_TOKEN");
        // The server is closed before the framebuffer it points to, as in the fixture's TearDown.
        fbs_close(&h);
        fb_close(mem);
    }
}

TEST_F(ServedFb, RemoteOpenChecksTheMagic) {
    ASSERT_EQ(fbs_open_ipc(&host_), 0);
    const std::string name = "ipc:" + child_addr(&host_);
    auto f = std::async(std::launch::async, [name] { return fb_open(name.c_str(), 0, 0); });
    struct fb *r = host_.serve_until(f);
    ASSERT_NE(r, nullptr);
    // The statement runs in a child process, and it spoils a copy of the implementation record. r
    // keeps its proper magic and can still be closed normally below.
    EXPECT_DEATH(
        {
            fb_impl copy = *r->i;
            copy.magic = 0x1234;
            struct fb bad = {&copy};
            copy.open(&bad, name.c_str(), 0, 0);
        },
        "FB");
    // Closing goes through a thread as well, so that the host keeps being pumped while the client
    // shuts the connection down.
    auto g = std::async(std::launch::async, [r] { return fb_close(r); });
    EXPECT_EQ(host_.serve_until(g), 0);
}

// A client written in another language from the message table alone: the wire form is the
// table's, not an echo of our own encoder.
TEST(ServedFbForeignClient, Python3ClientSpeaksTheProtocol) {
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string script =
        (std::filesystem::path(TEST_DATA_DIR).parent_path() / "scripts" / "fb_proto_client.py")
            .string();
    ASSERT_TRUE(std::filesystem::exists(script)) << script;
    unsetenv("PKG_ADDR");
    struct fb *mem = fb_open("/dev/mem", 512, 512);
    ASSERT_NE(mem, nullptr);
    Host host;
    host.fbs_fb = mem;
    // The 7 moves the start port away from the one the ServedFb fixture works out from the same
    // process id.
    ASSERT_EQ(fbs_open(&host, 20000 + ((getpid() + 7) % 20000)), 0);
    // The token goes to the client through its environment, never on its command line.
    setenv("ZURODO_TOKEN", host.fbs_token, 1);
    const std::string cmd = "python3 '" + script + "' " +
                            std::to_string(host.fbs_listener.fbsl_port) + " 2>&1";
    auto f = std::async(std::launch::async, [cmd] {
        std::string out;
        FILE *p = popen(cmd.c_str(), "r");
        if (!p) return std::string("popen failed");
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        const int rc = pclose(p);
        // On success the output is returned as it is, and the check wants it empty. Anything the
        // script prints, on either stream, therefore fails the test even with exit status 0.
        return rc == 0 ? out : out + "exit " + std::to_string(rc);
    });
    EXPECT_EQ(host.serve_until(f), "");
    unsetenv("ZURODO_TOKEN");
    fbs_close(&host);
    fb_close(mem);
}
