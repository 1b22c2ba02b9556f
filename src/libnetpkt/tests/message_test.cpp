// Tests of package messages and connections: the wire format, sending, coalescing and
// flushing, receiving with resynchronisation, dispatch and the wait calls, the body limit,
// closing, the secure-transport callbacks, the socket options and the fatal bad-pointer checks.

#include <errno.h>
#include <gtest/gtest.h>
#include <netpkt/pkg.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pkg_test_support.h"

using namespace pkgtest;

namespace {

// No test writes the shared debug log unless it names one itself.
const bool kNoDebugLog = (setenv("LIB_PKG_DEBUG", "", 0), true);

// What one handler call saw, copied because the handler frees the body. null_body keeps a null
// pointer apart from a body that is merely an empty string.
struct Received {
    int type;
    bool null_body;
    std::string body;
    void *user_data;
};
// Shared by all tests of the process, so a test that counts entries clears it first.
std::vector<Received> &received() {
    static std::vector<Received> r;
    return r;
}

// The handler owns buf and must free it; null is fine for free. The user data is copied now
// because the connection holds it only while the handler runs.
void record(pkg_conn *pc, char *buf) {
    received().push_back({pc->pkc_type, buf == nullptr,
                          buf ? std::string(buf, pc->pkc_len) : std::string(),
                          pc->pkc_user_data});
    free(buf);
}

// Only the addresses matter: they show which table row a message was dispatched through.
int tag_one, tag_two;
// The row with the null handler ends the table. Types other than 1 and 2 therefore have no
// handler, which the wait and error tests rely on.
const pkg_switch kTable[] = {
    {1, record, "one", &tag_one},
    {2, record, "two", &tag_two},
    {0, nullptr, nullptr, nullptr},
};

// A connection on one end of a socket pair; the test talks raw bytes on the other end.
class ConnTest : public testing::Test {
  protected:
    void SetUp() override {
        (void)kNoDebugLog;
        // End 0 goes to the connection, while end 1 stays with the test as the peer.
        pc_ = pkg_adopt_socket(sp_.release(0), kTable, capture_log);
        ASSERT_NE(pc_, PKC_ERROR);
        logged().clear();
        received().clear();
    }
    void TearDown() override {
        if (pc_) pkg_close(pc_);
    }
    int peer() const { return sp_.fd[1]; }
    // Sends raw bytes from the peer and reads them into the connection's buffer.
    void feed(const Bytes &b) {
        // The bytes only reach the input buffer; handlers run later, when the test calls
        // pkg_process, pkg_block or one of the wait calls.
        write_all(peer(), b);
        ASSERT_EQ(pkg_suckin(pc_), 1);
    }

    SocketPair sp_;
    pkg_conn *pc_ = nullptr;
};

// Spelled out byte by byte to pin the wire format: magic 0x41FE, type 0x0007 and length
// 0x00000003, all big-endian, then the three body bytes.
const Bytes kAbcMessage = {0x41, 0xFE, 0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 'a', 'b', 'c'};

TEST(PkgBytes, HelpersStoreAndReadBigEndian) {
    unsigned char b[6];
    // Both store helpers return the address just past what they wrote, b + 2 after two bytes and b
    // + 6 after four more, so calls can be chained.
    EXPECT_EQ(pkg_pshort(b, 0xBEEF), b + 2);
    EXPECT_EQ(pkg_plong(b + 2, 0xDEADC0DEu), b + 6);
    EXPECT_EQ(Bytes(b, b + 6), (Bytes{0xBE, 0xEF, 0xDE, 0xAD, 0xC0, 0xDE}));
    EXPECT_EQ(pkg_gshort(b), 0xBEEF);
    EXPECT_EQ(pkg_glong(b + 2), 0xDEADC0DEu);
    EXPECT_EQ(sizeof(pkg_header), 8u);
}

TEST_F(ConnTest, SendWritesHeaderAndBodyInOneMessage) {
    // The result counts body bytes only: 11 bytes go out and 3 is returned.
    EXPECT_EQ(pkg_send(7, "abc", 3, pc_), 3);
    EXPECT_EQ(read_available(peer(), 1000), kAbcMessage);
    // An empty body is the header alone; a two-part body is one message of the summed length.
    EXPECT_EQ(pkg_send(9, nullptr, 0, pc_), 0);
    EXPECT_EQ(read_available(peer(), 1000), frame(9, ""));
    EXPECT_EQ(pkg_2send(4, "ab", 2, "cde", 3, pc_), 5);
    EXPECT_EQ(read_available(peer(), 1000), frame(4, "abcde"));
}

TEST(PkgWire, PythonPeerUnpacksTheHeader) {
    // The shell's exit status tells whether python3 can run at all; without it the test is
    // skipped, not failed.
    if (system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
    SocketPair sp;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const char *script =
        "import sys, struct\n"
        "d = sys.stdin.buffer.read(11)\n"
        "rest = sys.stdin.buffer.read()\n"
        "print(struct.unpack('>HHI', d[:8]), d[8:], len(rest))\n";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(sp.fd[1], 0);
        dup2(out[1], 1);
        // Were this copy of the connection's end left open in the child, the script's second read
        // would never see end of input.
        close(sp.fd[0]);
        close(out[0]);
        execlp("python3", "python3", "-c", script, static_cast<char *>(nullptr));
        // Reached only when execlp fails; _exit leaves without running the test program's exit
        // handlers in the forked copy.
        _exit(127);
    }
    // The parent must drop its own write end, or the read loop below would wait forever after the
    // script has finished.
    close(out[1]);
    close(sp.release(1));
    pkg_conn *pc = pkg_adopt_socket(sp.release(0), nullptr, capture_log);
    EXPECT_EQ(pkg_send(7, "abc", 3, pc), 3);
    // Closing gives the script its end of input, so its read of the rest returns and proves that
    // nothing followed the message.
    pkg_close(pc);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // 16894 is 0x41FE, the magic, as 65 * 256 + 254. The final 0 is the count of bytes after the
    // body.
    EXPECT_EQ(text, "(16894, 7, 3) b'abc' 0\n");
}

TEST_F(ConnTest, NoiseBeforeAHeaderIsSkippedByteByByte) {
    // One line per skipped byte, with its hexadecimal value and the character itself: 'x' is 0x78.
    const char *kNoiseLog =
        "_pkg_gethdr: skipping noise x78 x\n"
        "_pkg_gethdr: skipping noise x79 y\n"
        "_pkg_gethdr: skipping noise x7a z\n";
    struct Case {
        const char *name;
        std::string (*receive)(pkg_conn *pc);
    };
    const Case cases[] = {
        {"pkg_block",
         [](pkg_conn *pc) {
             EXPECT_EQ(pkg_block(pc), 1);
             return received().empty() ? std::string() : received().back().body;
         }},
        {"pkg_process",
         [](pkg_conn *pc) {
             // pkg_process works on buffered input only, so this case has to read first; the other
             // three calls read by themselves.
             EXPECT_EQ(pkg_suckin(pc), 1);
             EXPECT_EQ(pkg_process(pc), 1);
             return received().empty() ? std::string() : received().back().body;
         }},
        {"pkg_waitfor",
         [](pkg_conn *pc) {
             char buf[16] = {};
             EXPECT_EQ(pkg_waitfor(1, buf, sizeof buf, pc), 3);
             return std::string(buf);
         }},
        {"pkg_bwaitfor",
         [](pkg_conn *pc) {
             // The returned body belongs to the caller, who frees it. It is copied by length and
             // not treated as a terminated string.
             char *body = pkg_bwaitfor(1, pc);
             std::string s = body ? std::string(body, 3) : std::string();
             free(body);
             return s;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logged().clear();
        received().clear();
        // All cases use the same connection, so each call must consume exactly its noise and its
        // message, or the next case would start out of step.
        write_all(peer(), Bytes{'x', 'y', 'z'} + frame(1, "abc"));
        EXPECT_EQ(c.receive(pc_), "abc");
        EXPECT_EQ(logged(), kNoiseLog);
    }
    // A byte that is not printable is shown in hexadecimal alone.
    logged().clear();
    write_all(peer(), Bytes{0x01} + frame(1, "d"));
    EXPECT_EQ(pkg_block(pc_), 1);
    EXPECT_EQ(logged(), "_pkg_gethdr: skipping noise x1\n");
}

// Sizes of the records waiting on a SOCK_SEQPACKET descriptor, one per write of the sender.
std::vector<size_t> records(int fd) {
    // A record longer than the receive buffer would be cut to its size, so the 256 KiB buffer is
    // kept far above the largest record sent here, 32760 bytes. MSG_DONTWAIT ends the loop once
    // nothing is waiting.
    std::vector<size_t> sizes;
    static char buf[1 << 18];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        sizes.push_back(static_cast<size_t>(n));
    }
    return sizes;
}

TEST(PkgStream, SmallSendsJoinWaitingOutputLargerOnesFlushFirst) {
    struct Case {
        const char *name;
        size_t send_len;
        std::vector<size_t> records;
    };
    // The streamed message takes 8 + 10 = 18 bytes. A body of 512 is still within the coalescing
    // limit and leaves with it as 18 + 520 = 538 bytes; one of 513 is over it, so the 18 bytes are
    // drained first and 521 follow.
    const Case cases[] = {
        {"512 bytes join the streamed message", 512, {538}},
        {"513 bytes follow a flush", 513, {18, 521}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SOCK_SEQPACKET keeps the bounds of each write, which a stream socket would blur, so the
        // number of writes can be checked.
        SocketPair sp(SOCK_SEQPACKET);
        pkg_conn *pc = pkg_adopt_socket(sp.release(0), nullptr, capture_log);
        const std::string body(c.send_len, 'b');
        EXPECT_EQ(pkg_stream(3, "0123456789", 10, pc), 18);
        EXPECT_EQ(records(sp.fd[1]), std::vector<size_t>{}) << "nothing leaves before a flush";
        EXPECT_EQ(pkg_send(4, body.data(), body.size(), pc), static_cast<int>(c.send_len));
        EXPECT_EQ(records(sp.fd[1]), c.records);
        EXPECT_EQ(pc->pkc_strpos, 0);
        pkg_close(pc);
    }
}

TEST(PkgStream, FullBufferIsFlushedBeforeTheNextMessage) {
    SocketPair sp(SOCK_SEQPACKET);
    pkg_conn *pc = pkg_adopt_socket(sp.release(0), nullptr, capture_log);
    const std::string body(512, 's');
    // Each message takes 8 + 512 = 520 bytes, so 63 of them fill 32760. A 64th would need 33280,
    // more than the buffer holds.
    for (int i = 0; i < 63; ++i) ASSERT_EQ(pkg_stream(1, body.data(), body.size(), pc), 520);
    EXPECT_EQ(pc->pkc_strpos, 63 * 520);
    EXPECT_EQ(records(sp.fd[1]), std::vector<size_t>{});
    // This call finds no room, drains the 32760 bytes in one write and then stores its own
    // message, which is why the next flush returns just 520.
    EXPECT_EQ(pkg_stream(1, body.data(), body.size(), pc), 520);
    EXPECT_EQ(pkg_flush(pc), 520);
    // Flushing an empty buffer returns 0 and writes nothing, so no extra record appears below.
    EXPECT_EQ(pkg_flush(pc), 0);
    EXPECT_EQ(records(sp.fd[1]), (std::vector<size_t>{63 * 520, 520}));
    // A stream of a body too big to coalesce is a direct send.
    const std::string big(513, 'B');
    // Passed on to pkg_send, so the result is the body length, 513. A coalesced message reports
    // header and body together, as the 520 above shows.
    EXPECT_EQ(pkg_stream(2, big.data(), big.size(), pc), 513);
    EXPECT_EQ(records(sp.fd[1]), std::vector<size_t>{521});
    // Waiting output leaves before a two-part message.
    EXPECT_EQ(pkg_stream(3, "x", 1, pc), 9);
    // Unlike pkg_send, pkg_2send does not join waiting output even when it is small: it drains the
    // 9 bytes, then writes 8 + 3 = 11 as a message of its own.
    EXPECT_EQ(pkg_2send(4, "ab", 2, "c", 1, pc), 3);
    EXPECT_EQ(records(sp.fd[1]), (std::vector<size_t>{9, 11}));
    pkg_close(pc);
}

TEST(PkgStream, NoRoomAfterAFailedFlushWritesNothing) {
    // Writing to a closed peer would otherwise end the process by SIGPIPE; ignored, the write
    // fails with EPIPE and the error return can be tested. The setting lasts for the whole
    // process.
    signal(SIGPIPE, SIG_IGN);
    SocketPair sp;
    pkg_conn *pc = pkg_adopt_socket(sp.release(0), nullptr, capture_log);
    const std::string body(512, 's');
    for (int i = 0; i < 63; ++i) ASSERT_EQ(pkg_stream(1, body.data(), body.size(), pc), 520);
    close(sp.release(1));
    // The drain fails, there is still no room, and the message is refused before anything is
    // copied into the buffer.
    EXPECT_EQ(pkg_stream(1, body.data(), body.size(), pc), -1);
    EXPECT_EQ(pc->pkc_strpos, 63 * 520) << "the waiting bytes are kept, the new one refused";
    // A direct send would overtake the waiting bytes: refused as well.
    const std::string big(4096, 'B');
    // A body of 4096 is too big to join the buffer, so pkg_send must drain first and gives up when
    // that fails, before writing any of its own message.
    EXPECT_EQ(pkg_send(2, big.data(), big.size(), pc), -1);
    EXPECT_EQ(pkg_flush(pc), -1);
    pkg_close(pc);
}

TEST_F(ConnTest, WaitforCapsAtTheBufferAndKeepsTheStreamInStep) {
    feed(frame(5, "0123456789") + frame(5, "hi"));
    char buf[4];
    // Only 4 of the 10 body bytes fit. The other 6 have to be read and dropped, or the next call
    // would look for a header in the middle of this body.
    EXPECT_EQ(pkg_waitfor(5, buf, sizeof buf, pc_), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(logged(), "pkg_waitfor: message 10 exceeds buffer 4\n");
    EXPECT_EQ(pkg_waitfor(5, buf, sizeof buf, pc_), 2);
    EXPECT_EQ(std::string(buf, 2), "hi");
    // A null buffer and a pkc_left of -1 are the idle state between messages, the same as right
    // after adopting a descriptor.
    EXPECT_EQ(pc_->pkc_buf, nullptr);
    EXPECT_EQ(pc_->pkc_left, -1);
}

TEST_F(ConnTest, WaitCallsDispatchOtherTypesThroughTheTable) {
    feed(frame(1, "first") + frame(2, "") + frame(6, "wanted") + frame(1, "x") + frame(8, "new"));
    char buf[16] = {};
    // Types 1 and 2 come first and go to their handlers; the call returns at type 6 and leaves the
    // two messages behind it alone. The \"x\" message is dispatched only by the wait for type 8,
    // which makes the third entry.
    EXPECT_EQ(pkg_waitfor(6, buf, sizeof buf, pc_), 6);
    EXPECT_STREQ(buf, "wanted");
    ASSERT_EQ(received().size(), 2u);
    EXPECT_EQ(received()[0].body, "first");
    EXPECT_EQ(received()[0].user_data, &tag_one);
    EXPECT_TRUE(received()[1].null_body);
    EXPECT_EQ(received()[1].user_data, &tag_two);
    EXPECT_EQ(pc_->pkc_user_data, nullptr) << "user data is held only while a handler runs";
    char *body = pkg_bwaitfor(8, pc_);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body, 3), "new");
    free(body);
    EXPECT_EQ(received().size(), 3u);
}

TEST_F(ConnTest, EmptyBodies) {
    feed(frame(5, "") + frame(5, "") + frame(1, ""));
    char buf[4];
    EXPECT_EQ(pkg_waitfor(5, buf, sizeof buf, pc_), 0);
    // Null is also what a failed pkg_bwaitfor returns, so the empty log checked at the end is what
    // shows that this was a normal empty body.
    EXPECT_EQ(pkg_bwaitfor(5, pc_), nullptr);
    EXPECT_EQ(pkg_block(pc_), 1);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_TRUE(received()[0].null_body);
    EXPECT_EQ(logged(), "");
}

TEST_F(ConnTest, ProcessKeepsPartialMessagesForTheNextCall) {
    const Bytes msg = frame(1, "abcdefgh");
    // Seven bytes: not yet a header.
    feed(Bytes(msg.begin(), msg.begin() + 7));
    // Nothing is dispatched and the 7 bytes stay between pkc_incur and pkc_inend for the next
    // call.
    EXPECT_EQ(pkg_process(pc_), 0);
    EXPECT_EQ(pc_->pkc_inend - pc_->pkc_incur, 7);
    // A header and half a body: the half is kept.
    feed(Bytes(msg.begin() + 7, msg.begin() + 12));
    EXPECT_EQ(pkg_process(pc_), 0);
    // 12 of the 16 bytes are in: 8 of header and 4 of the 8-byte body, so 4 are left to come.
    EXPECT_EQ(pc_->pkc_left, 4);
    EXPECT_TRUE(received().empty());
    feed(Bytes(msg.begin() + 12, msg.end()) + frame(2, "next"));
    // The result counts the messages dispatched: the completed one and the one right behind it.
    EXPECT_EQ(pkg_process(pc_), 2);
    ASSERT_EQ(received().size(), 2u);
    EXPECT_EQ(received()[0].body, "abcdefgh");
    EXPECT_EQ(received()[1].body, "next");
}

TEST_F(ConnTest, ProcessNeverReadsPastTheBufferWhileSkippingNoise) {
    // Noise at the end of the buffer waits for more input instead of blocking.
    feed(Bytes{'n', 'o', 'i', 's', 'e', '!', '!', '!', '!', 0x41});
    // A header needs 8 bytes. With 10 buffered, 'n', 'o' and 'i' can be dropped one at a time; at
    // 7 the search has to stop and wait.
    EXPECT_EQ(pkg_process(pc_), 0);
    EXPECT_EQ(pc_->pkc_inend - pc_->pkc_incur, 7);
    // The 0xFE completes the magic whose first byte, 0x41, ended the previous input. Type 1,
    // length 1 and the body 'q' follow.
    feed(Bytes{0xFE, 0, 1, 0, 0, 0, 1, 'q'});
    EXPECT_EQ(pkg_process(pc_), 1);
    // Nine lines over both calls: three bytes skipped by the first pkg_process, the remaining six
    // by the second.
    std::string noise;
    for (char c : std::string("noise!!!!"))
        noise += std::string("_pkg_gethdr: skipping noise x") +
                 (std::ostringstream() << std::hex << int(c)).str() + " " + c + "\n";
    EXPECT_EQ(logged(), noise);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].body, "q");
}

TEST(PkgReceive, LongBodiesArriveWholeWithTheNextMessageIntact) {
    std::string big(300000, '\0');
    // The pattern repeats every 251 bytes, a prime, so a block put at an offset wrong by a power
    // of two would not match.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
    struct Case {
        const char *name;
        void (*receive)(pkg_conn *pc);
    };
    const Case cases[] = {
        {"pkg_suckin and pkg_process",
         [](pkg_conn *pc) {
             // One read need not hold a whole message; pkg_process returns 0 while the long body
             // is still growing, hence the loop.
             while (received().size() < 2) {
                 ASSERT_EQ(pkg_suckin(pc), 1);
                 ASSERT_GE(pkg_process(pc), 0);
             }
         }},
        {"pkg_block",
         [](pkg_conn *pc) {
             EXPECT_EQ(pkg_block(pc), 1);
             EXPECT_EQ(pkg_block(pc), 1);
         }},
        {"pkg_waitfor dispatching it",
         [](pkg_conn *pc) {
             char buf[8];
             // The wait for type 2 meets the long type 1 message first and dispatches it, so the
             // handler adds entry 0. The wanted body comes back in buf and is added by hand as
             // entry 1.
             EXPECT_EQ(pkg_waitfor(2, buf, sizeof buf, pc), 4);
             received().push_back({2, false, std::string(buf, 4), nullptr});
         }},
        {"pkg_bwaitfor",
         [](pkg_conn *pc) {
             char *body = pkg_bwaitfor(1, pc);
             ASSERT_NE(body, nullptr);
             // pkc_len describes the current message only, so it is used before pkg_block reads
             // the next header.
             received().push_back({1, false, std::string(body, pc->pkc_len), nullptr});
             free(body);
             EXPECT_EQ(pkg_block(pc), 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair sp;
        pkg_conn *pc = pkg_adopt_socket(sp.release(0), kTable, capture_log);
        received().clear();
        logged().clear();
        // A part of the body comes with the header, the rest later, the next message right after.
        const Bytes all = frame(1, big) + frame(2, "tail");
        // The first 1000 bytes are the 8-byte header and 992 bytes of the body.
        write_all(sp.fd[1], Bytes(all.begin(), all.begin() + 1000));
        // Written from a second thread because a socket buffer may not take 300000 bytes: on one
        // thread the write could block with nobody reading. It is joined before the data it refers
        // to goes out of scope.
        std::thread writer([&] { write_all(sp.fd[1], Bytes(all.begin() + 1000, all.end())); });
        c.receive(pc);
        writer.join();
        ASSERT_EQ(received().size(), 2u);
        // Compared inside EXPECT_TRUE so that a failure does not print two strings of 300000
        // bytes.
        EXPECT_TRUE(received()[0].body == big) << "the long body arrives unchanged";
        EXPECT_EQ(received()[1].body, "tail");
        EXPECT_EQ(logged(), "");
        pkg_close(pc);
    }
}

TEST_F(ConnTest, UnhandledTypeIsReportedAndTheNextMessageStillRuns) {
    feed(frame(9, "") + frame(1, "after") + frame(9, "xyz"));
    // All three messages are consumed in one call. Two have no handler and the result is -2,
    // although the one between them was handled.
    EXPECT_EQ(pkg_process(pc_), -2);
    EXPECT_EQ(logged(),
              "_pkg_dispatch: no handler for message type 9, len 0\n"
              "_pkg_dispatch: no handler for message type 9, len 3\n");
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].body, "after");
    // pkg_block reports a message without handler as 0.
    feed(frame(9, "q"));
    EXPECT_EQ(pkg_block(pc_), 0);
}

TEST(PkgDispatch, TableEndsAtTheFirstRowWithoutHandler) {
    // The second row has no handler and so ends the table; the row for type 2 below it is out of
    // reach.
    const pkg_switch table[] = {
        {1, record, "one", nullptr},
        {2, nullptr, "ends here", nullptr},
        {2, record, "never reached", nullptr},
        {0, nullptr, nullptr, nullptr},
    };
    SocketPair sp;
    pkg_conn *pc = pkg_adopt_socket(sp.release(0), table, capture_log);
    logged().clear();
    received().clear();
    write_all(sp.fd[1], frame(2, "z") + frame(1, "y"));
    // Type 2 counts as unhandled and gives 0, yet its body is consumed, so the next call finds the
    // type 1 header.
    EXPECT_EQ(pkg_block(pc), 0);
    EXPECT_EQ(pkg_block(pc), 1);
    EXPECT_EQ(logged(), "_pkg_dispatch: no handler for message type 2, len 1\n");
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].body, "y");
    pkg_close(pc);
}

// A handler that answers its message and waits for the next one on the same connection.
std::string g_nested;
// Runs inside pkg_block and uses the connection again before returning, so the outer call must be
// finished with the message's state by the time it calls a handler.
void answer_and_wait(pkg_conn *pc, char *buf) {
    free(buf);
    EXPECT_EQ(pkg_send(20, "reply", 5, pc), 5);
    char *next = pkg_bwaitfor(21, pc);
    // After the nested wait pkc_len is the length of message 21, no longer that of the message
    // being handled.
    g_nested = next ? std::string(next, pc->pkc_len) : "(null)";
    free(next);
}

TEST(PkgDispatch, HandlerMaySendAndWaitForMore) {
    const pkg_switch table[] = {{1, answer_and_wait, "ask", nullptr}, {0, nullptr, nullptr, nullptr}};
    SocketPair sp;
    pkg_conn *pc = pkg_adopt_socket(sp.release(0), table, capture_log);
    // Both messages are sent ahead, so the nested wait finds its message without a second thread.
    write_all(sp.fd[1], frame(1, "ask") + frame(21, "more"));
    EXPECT_EQ(pkg_block(pc), 1);
    EXPECT_EQ(g_nested, "more");
    EXPECT_EQ(read_available(sp.fd[1], 1000), frame(20, "reply"));
    pkg_close(pc);
}

TEST_F(ConnTest, SuckinAtEndOfInputAndOnAnEmptyNonBlockingDescriptor) {
    SocketPair sp;
    // With no data waiting, the read fails at once with EAGAIN instead of blocking the test.
    // pkg_suckin gives -1 for such an error, 0 at end of input and 1 when bytes arrived.
    fcntl(sp.fd[0], F_SETFL, O_NONBLOCK);
    pkg_conn *pc = pkg_adopt_socket(sp.release(0), nullptr, capture_log);
    // The failure is reported in two places, errno text on stderr and a line through the
    // connection's log function; both are checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(pkg_suckin(pc), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("pkg_suckin: read: errno=" + std::to_string(EAGAIN)), std::string::npos);
    EXPECT_NE(logged().find("pkg_suckin: read("), std::string::npos);
    close(sp.release(1));
    EXPECT_EQ(pkg_suckin(pc), 0);
    pkg_close(pc);
}

TEST_F(ConnTest, ShortInputMakesTheWaitCallsFail) {
    // Cut after four body bytes: the reader sees end of input.
    char buf[16];
    SocketPair cut;
    pkg_conn *pc = pkg_adopt_socket(cut.release(0), kTable, capture_log);
    const Bytes msg = frame(5, "abcdef");
    // The whole message has 8 + 6 = 14 bytes; 12 are sent, so the log reads \"6 gave 4\".
    write_all(cut.fd[1], Bytes(msg.begin(), msg.begin() + 12));
    // Closing only the sending direction gives the reader end of input while the peer's descriptor
    // stays open.
    shutdown(cut.fd[1], SHUT_WR);
    EXPECT_EQ(pkg_waitfor(5, buf, sizeof buf, pc), -1);
    EXPECT_EQ(logged(), "pkg_waitfor: _pkg_inget 6 gave 4\n");
    EXPECT_EQ(pc->pkc_buf, nullptr);
    // With the input at its end and nothing buffered, pkg_block reports -1, not the 0 it gives for
    // a message without handler.
    EXPECT_EQ(pkg_block(pc), -1);
    pkg_close(pc);
    // A header cut short is reported with the bytes that came.
    SocketPair half;
    pc = pkg_adopt_socket(half.release(0), kTable, capture_log);
    write_all(half.fd[1], Bytes{0x41, 0xFE, 0});
    shutdown(half.fd[1], SHUT_WR);
    logged().clear();
    EXPECT_EQ(pkg_bwaitfor(5, pc), nullptr);
    EXPECT_EQ(logged(), "_pkg_gethdr: header read of 3?\n");
    pkg_close(pc);
}

TEST_F(ConnTest, BodyLimitRefusesLongerMessagesBeforeAllocating) {
    EXPECT_EQ(pc_->pkc_max_len, PKG_DEFAULT_MAX_LEN);
    // 3 * 8192 * 8192 + 16 is 201326608, below the default limit of 268435456.
    EXPECT_GE(PKG_DEFAULT_MAX_LEN, 3u * 8192 * 8192 + 16) << "room for the largest framebuffer message";
    struct Case {
        const char *name;
        bool (*refused)(pkg_conn *pc);
    };
    const Case cases[] = {
        {"pkg_block", [](pkg_conn *pc) { return pkg_block(pc) == -1; }},
        {"pkg_process",
         [](pkg_conn *pc) { return pkg_suckin(pc) == 1 && pkg_process(pc) == -1; }},
        {"pkg_waitfor",
         [](pkg_conn *pc) {
             char buf[8];
             return pkg_waitfor(1, buf, sizeof buf, pc) == -1;
         }},
        {"pkg_bwaitfor", [](pkg_conn *pc) { return pkg_bwaitfor(1, pc) == nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair sp;
        pkg_conn *pc = pkg_adopt_socket(sp.release(0), kTable, capture_log);
        logged().clear();
        // Only a header is sent, announcing one byte more than the limit. No body follows, so the
        // refusal has to come from the length field alone; a call that tried to read the body
        // would hang here.
        write_all(sp.fd[1], header(1, static_cast<uint32_t>(PKG_DEFAULT_MAX_LEN) + 1));
        EXPECT_TRUE(c.refused(pc));
        EXPECT_EQ(logged(), "_pkg_gethdr: message length 268435457 exceeds limit 268435456\n");
        EXPECT_EQ(pc->pkc_buf, nullptr);
        EXPECT_EQ(pc->pkc_left, -1);
        pkg_close(pc);
    }
    // A lower limit: exactly the limit passes, one more byte does not.
    logged().clear();
    EXPECT_EQ(pkg_set_max_len(pc_, 100), 0);
    feed(frame(1, std::string(100, 'a')));
    EXPECT_EQ(pkg_block(pc_), 1);
    write_all(peer(), frame(1, std::string(101, 'a')));
    EXPECT_EQ(pkg_block(pc_), -1);
    EXPECT_EQ(logged(), "_pkg_gethdr: message length 101 exceeds limit 100\n");
    // These setters answer a null or PKC_ERROR connection with -1, unlike the calls in kBadCalls,
    // which abort.
    EXPECT_EQ(pkg_set_max_len(nullptr, 100), -1);
    EXPECT_EQ(pkg_set_max_len(PKC_ERROR, 100), -1);
    // A limit above PKG_LIMIT_MAX_LEN is refused and the earlier one stays, as the next check
    // shows.
    EXPECT_EQ(pkg_set_max_len(pc_, PKG_LIMIT_MAX_LEN + 1), -1);
    EXPECT_EQ(pc_->pkc_max_len, 100u);
}

TEST(PkgClose, FlushesWaitingOutputAndReportsAPartialMessage) {
    SocketPair sp;
    pkg_conn *pc = pkg_adopt_socket(sp.release(0), kTable, capture_log);
    // 8 + 3 = 11 bytes wait in the output buffer; nothing is sent until pkg_close.
    EXPECT_EQ(pkg_stream(1, "bye", 3, pc), 11);
    const Bytes msg = frame(1, "abcdef");
    // The header and 2 of the 6 body bytes: enough for pkg_process to allocate pkc_buf, not enough
    // to dispatch.
    write_all(sp.fd[1], Bytes(msg.begin(), msg.begin() + 10));
    EXPECT_EQ(pkg_suckin(pc), 1);
    EXPECT_EQ(pkg_process(pc), 0);
    ASSERT_NE(pc->pkc_buf, nullptr);
    logged().clear();
    pkg_close(pc);
    EXPECT_NE(logged().find("partial input pkg discarded"), std::string::npos) << logged();
    // The streamed message arrives although the test never called pkg_flush, so closing has to
    // flush before it gives up the descriptor.
    EXPECT_EQ(read_available(sp.fd[1], 1000), frame(1, "bye"));
    EXPECT_EQ(read(sp.fd[1], nullptr, 0), 0);
}

// A secure transport that passes bytes through and counts its calls.
struct FakeTls {
    int fd;
    int reads = 0, writes = 0, frees = 0;
    std::vector<size_t> write_sizes;
};
ssize_t tls_read(void *ctx, void *buf, size_t len) {
    auto *t = static_cast<FakeTls *>(ctx);
    ++t->reads;
    return read(t->fd, buf, len);
}
ssize_t tls_write(void *ctx, const void *buf, size_t len) {
    auto *t = static_cast<FakeTls *>(ctx);
    ++t->writes;
    t->write_sizes.push_back(len);
    return write(t->fd, buf, len);
}
// Only counts: the context is a local variable of the test, so there is nothing to release.
void tls_free(void *ctx) { ++static_cast<FakeTls *>(ctx)->frees; }

TEST(PkgTls, CallbacksCarryEveryReadAndWrite) {
    signal(SIGPIPE, SIG_IGN);
    SocketPair sp;
    // The context uses the same descriptor number as the connection but does not own it; closing
    // is left to the connection.
    FakeTls tls{sp.fd[0], 0, 0, 0, {}};
    pkg_conn *pc = pkg_adopt_socket(sp.release(0), kTable, capture_log);
    ASSERT_EQ(pkg_set_tls(pc, &tls, tls_read, tls_write, tls_free), 0);
    EXPECT_EQ(pkg_send(7, "abc", 3, pc), 3);
    const std::string big(40000, 'L');
    // 8 + 40001 = 40009 bytes exceed the output buffer, so write_message gathers them in allocated
    // memory and still hands them over in one call.
    EXPECT_EQ(pkg_2send(8, big.data(), big.size(), "!", 1, pc), 40001);
    EXPECT_EQ(pkg_stream(9, "s", 1, pc), 9);
    EXPECT_EQ(pkg_flush(pc), 9);
    EXPECT_EQ(tls.write_sizes, (std::vector<size_t>{11, 40009, 9})) << "one call per message";
    EXPECT_EQ(read_available(sp.fd[1], 1000),
              kAbcMessage + frame(8, big + "!") + frame(9, "s"));
    write_all(sp.fd[1], frame(1, "in"));
    EXPECT_EQ(pkg_block(pc), 1);
    // How many reads a message takes depends on how the input is split up, so only a minimum is
    // checked.
    EXPECT_GE(tls.reads, 1);
    pkg_close(pc);
    EXPECT_EQ(tls.frees, 1);
    EXPECT_EQ(pkg_set_tls(nullptr, &tls, tls_read, tls_write, tls_free), -1);
    EXPECT_EQ(pkg_set_tls(PKC_ERROR, &tls, tls_read, tls_write, tls_free), -1);
}

TEST(PkgConn, AdoptingDescriptors) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    struct Case {
        const char *name;
        int rfd, wfd;
        bool ok, stdio;
        int read_fd, write_fd;
    };
    // A negative write descriptor, or the same one twice, means a single two-way descriptor; only
    // two different ones select stdio mode. A negative read descriptor is refused outright.
    const Case cases[] = {
        {"negative read descriptor", -1, p[1], false, false, -1, -1},
        {"negative write descriptor", p[0], -1, true, false, p[0], p[0]},
        {"same descriptor twice", p[0], p[0], true, false, p[0], p[0]},
        {"two descriptors", p[0], p[1], true, true, p[0], p[1]},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pkg_conn *pc = pkg_adopt_fds(c.rfd, c.wfd, nullptr, nullptr);
        ASSERT_EQ(pc != PKC_ERROR, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(pkg_is_stdio_mode(pc), c.stdio ? 1 : 0);
        EXPECT_EQ(pkg_get_read_fd(pc), c.read_fd);
        EXPECT_EQ(pkg_get_write_fd(pc), c.write_fd);
        // Passing no log function selects the library's own, _pkg_errlog.
        EXPECT_EQ(pc->pkc_errlog, _pkg_errlog);
        EXPECT_EQ(pc->pkc_magic, static_cast<uint32_t>(PKG_MAGIC));
        EXPECT_EQ(pc->pkc_left, -1);
        // In stdio mode pkc_fd holds a marker instead of a descriptor, and the real pair is in
        // pkc_in_fd and pkc_out_fd.
        EXPECT_EQ(pc->pkc_fd, c.stdio ? PKG_STDIO_MODE : c.rfd);
        // The record is dropped without closing the shared pipe.
        free(pc);
    }
    EXPECT_EQ(pkg_adopt_socket(-1, nullptr, nullptr), PKC_ERROR);
    pkg_conn *std_conn = pkg_adopt_stdio(nullptr, nullptr);
    EXPECT_EQ(pkg_get_read_fd(std_conn), 0);
    EXPECT_EQ(pkg_get_write_fd(std_conn), 1);
    // Freed and not closed, since descriptors 0 and 1 belong to the test process.
    free(std_conn);
    for (const pkg_conn *none : {static_cast<pkg_conn *>(nullptr), PKC_ERROR}) {
        EXPECT_EQ(pkg_get_read_fd(none), -1);
        EXPECT_EQ(pkg_get_write_fd(none), -1);
        EXPECT_EQ(pkg_is_stdio_mode(none), 0);
    }
    close(p[0]);
    close(p[1]);
}

TEST(PkgConn, SocketOptions) {
    SocketPair sp;
    pkg_conn *pc = pkg_adopt_socket(sp.release(0), nullptr, nullptr);
    EXPECT_EQ(pkg_set_send_buffer(pc, 65536), 0);
    EXPECT_EQ(pkg_set_recv_buffer(pc, 65536), 0);
    testing::internal::CaptureStderr();
    // TCP_NODELAY needs a TCP socket, so setsockopt fails on this local one and the setter passes
    // the failure on.
    EXPECT_EQ(pkg_set_nodelay(pc, 1), -1) << "a local socket has no TCP options";
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "pkg_set_nodelay: setsockopt TCP_NODELAY: errno="),
              std::string::npos);
    pkg_close(pc);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pkg_conn *stdio = pkg_adopt_fds(p[0], p[1], nullptr, nullptr);
    EXPECT_EQ(pkg_set_send_buffer(stdio, 1024), 0) << "nothing to do in stdio mode";
    EXPECT_EQ(pkg_set_nodelay(stdio, 1), 0);
    pkg_close(stdio);
    for (pkg_conn *none : {static_cast<pkg_conn *>(nullptr), PKC_ERROR}) {
        EXPECT_EQ(pkg_set_send_buffer(none, 1), -1);
        EXPECT_EQ(pkg_set_recv_buffer(none, 1), -1);
        EXPECT_EQ(pkg_set_nodelay(none, 1), -1);
    }
}

TEST(PkgConn, VersionNamesTheLibrary) {
    const std::string v = pkg_version();
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(v.rfind("Zarvik Release ", 0), 0u);
    EXPECT_NE(v.find("  The Zarvik Network Package (PKG) Library\n"), std::string::npos);
    EXPECT_EQ(v.back(), '\n');
    EXPECT_EQ(pkg_version(), pkg_version());
}

// Every call that takes a connection and may not be given a bad one.
struct BadCall {
    const char *name;
    void (*call)(pkg_conn *pc);
};
// pkg_waitfor gets a null buffer of size 0 on purpose: the connection check has to stop the call
// before its other arguments matter.
const BadCall kBadCalls[] = {
    {"pkg_send", [](pkg_conn *pc) { pkg_send(1, "x", 1, pc); }},
    {"pkg_2send", [](pkg_conn *pc) { pkg_2send(1, "x", 1, "y", 1, pc); }},
    {"pkg_stream", [](pkg_conn *pc) { pkg_stream(1, "x", 1, pc); }},
    {"pkg_flush", [](pkg_conn *pc) { pkg_flush(pc); }},
    {"pkg_suckin", [](pkg_conn *pc) { pkg_suckin(pc); }},
    {"pkg_process", [](pkg_conn *pc) { pkg_process(pc); }},
    {"pkg_block", [](pkg_conn *pc) { pkg_block(pc); }},
    {"pkg_waitfor", [](pkg_conn *pc) { pkg_waitfor(1, nullptr, 0, pc); }},
    {"pkg_bwaitfor", [](pkg_conn *pc) { free(pkg_bwaitfor(1, pc)); }},
    {"pkg_close", [](pkg_conn *pc) { pkg_close(pc); }},
};

TEST(PkgDeathTest, BadConnectionPointersAbort) {
    // Readable memory with the wrong magic number. It shows that the check looks at pkc_magic and
    // does not merely reject null.
    auto *stale = static_cast<pkg_conn *>(calloc(1, sizeof(pkg_conn)));
    stale->pkc_magic = 0x1234;
    for (const BadCall &c : kBadCalls) {
        SCOPED_TRACE(c.name);
        // The message must name the source file and line of the failed check. Each call dies in a
        // child process, so the loop goes on and stale remains valid here.
        EXPECT_DEATH(c.call(nullptr), "pkg_[a-z]+\\.cpp: bad pointer .* line [0-9]+");
        EXPECT_DEATH(c.call(stale), "bad pointer");
        EXPECT_DEATH(c.call(PKC_ERROR), "bad pointer");
    }
    free(stale);
}

}  // namespace
