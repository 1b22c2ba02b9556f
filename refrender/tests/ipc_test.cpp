// Renderer pipe messages over pipes and socket pairs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <refrender/ipc.h>

using ondrel::ipc::Message;

namespace {

// A connected socket pair: the tests write into fd[0] and read from fd[1]. The object owns both
// descriptors, and -1 marks one that is already closed, so the destructor skips it.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    // The reader then sees the end of the stream instead of waiting for more bytes. Resetting the
    // descriptor keeps the destructor from closing the same number twice.
    void closeWriter() {
        close(fd[0]);
        fd[0] = -1;
    }
};

// Builds a 32-byte header by hand, so the reader is tested against fixed bytes and not against
// writeMessage. Version goes to bytes 4 to 7 and length to bytes 24 to 27, low byte first; the
// code is 7 and the rest stays zero. header(1, 5) has 1 at byte 4 and 5 at byte 24.
std::string header(uint32_t version, uint32_t length) {
    unsigned char h[32] = {'O', 'N', 'D', 'L'};
    for (int i = 0; i < 4; i++) h[4 + i] = (version >> (8 * i)) & 0xFF;
    h[8] = 7;
    for (int i = 0; i < 4; i++) h[24 + i] = (length >> (8 * i)) & 0xFF;
    return std::string(reinterpret_cast<char *>(h), 32);
}

TEST(OndrelIpc, PipeNames) {
    EXPECT_EQ(ondrel::ipc::makePipeName(0), "/tmp/ondrel_render_0.sock");
    EXPECT_EQ(ondrel::ipc::makePipeName(4294967295u), "/tmp/ondrel_render_4294967295.sock");
}

TEST(OndrelIpc, EmptyMessageIsOneHeader) {
    Pipe p;
    Message m;
    m.code = 0x01020304;
    m.argument = 0x1122334455667788ull;
    ASSERT_TRUE(ondrel::ipc::writeMessage(p.fd[0], m));
    unsigned char wire[64];
    // The buffer is larger than a header, so surplus bytes after the header would show as a count
    // above 32.
    const ssize_t n = read(p.fd[1], wire, sizeof(wire));
    ASSERT_EQ(n, 32);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(wire), 4), "ONDL");
    EXPECT_EQ(wire[4], 1);
    EXPECT_EQ(wire[5] | wire[6] | wire[7], 0);
    EXPECT_EQ(wire[8], 0x04);  // little-endian code
    EXPECT_EQ(wire[11], 0x01);
    EXPECT_EQ(wire[16], 0x88);  // little-endian argument
    EXPECT_EQ(wire[23], 0x11);
    for (int i : {12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31}) EXPECT_EQ(wire[i], 0) << i;
}

TEST(OndrelIpc, MessagesRoundTrip) {
    Pipe p;
    // The explicit length 6 keeps the zero bytes inside the text; without it the string would end
    // at the first one.
    const std::string payloads[] = {"", std::string("a\0b\0\0c", 6), std::string(300000, '\xff')};
    // The 300000-byte payload can exceed what the socket buffers, and a blocking write would then
    // wait for a reader. Writing on a second thread lets the loop below drain it.
    std::thread writer([&] {
        uint32_t code = 1;
        for (const auto &s : payloads) {
            Message m;
            m.code = code++;
            m.argument = ~0ull;
            m.payload = s;
            EXPECT_TRUE(ondrel::ipc::writeMessage(p.fd[0], m));
        }
    });
    uint32_t code = 1;
    for (const auto &s : payloads) {
        Message m;
        // Old content must be replaced even when the incoming payload is empty.
        m.payload = "stale";
        ASSERT_TRUE(ondrel::ipc::readMessage(p.fd[1], m));
        EXPECT_EQ(m.code, code++);
        EXPECT_EQ(m.argument, ~0ull);
        EXPECT_EQ(m.payload, s);
    }
    writer.join();
}

TEST(OndrelIpc, BadHeadersAndShortStreamsFail) {
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"version 2", header(2, 0)},
        {"bad magic", "ONDX" + header(1, 0).substr(4)},
        {"closed after 10 header bytes", header(1, 0).substr(0, 10)},
        {"payload cut short", header(1, 5) + "abc"},
        {"empty stream", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pipe p;
        ASSERT_EQ(write(p.fd[0], c.bytes.data(), c.bytes.size()), ssize_t(c.bytes.size()));
        // Without this the cut-off cases would leave the reader waiting for their remaining bytes.
        p.closeWriter();
        Message m;
        EXPECT_FALSE(ondrel::ipc::readMessage(p.fd[1], m));
    }
}

// An announced length of 2^31 bytes is refused at once, before anything is allocated or read.
TEST(OndrelIpc, HugeAnnouncedLengthIsRefused) {
    Pipe p;
    const std::string h = header(1, 0x80000000u) + "tail";
    ASSERT_EQ(write(p.fd[0], h.data(), h.size()), ssize_t(h.size()));
    Message m;
    m.payload = "old";
    EXPECT_FALSE(ondrel::ipc::readMessage(p.fd[1], m));
    // The header's code reaches the message even though the read fails, while the old payload is
    // cleared.
    EXPECT_EQ(m.code, 7u);
    EXPECT_TRUE(m.payload.empty());
    char rest[8];
    EXPECT_EQ(read(p.fd[1], rest, sizeof(rest)), 4);  // the reader stopped after the header
}

TEST(OndrelIpc, WritingToAClosedPeerFails) {
    // By default SIGPIPE would end the test process; when it is ignored, the write reports an
    // error instead. The setting holds for the whole process from here on.
    signal(SIGPIPE, SIG_IGN);
    Pipe p;
    close(p.fd[1]);
    p.fd[1] = -1;
    Message m;
    m.payload = "x";
    EXPECT_FALSE(ondrel::ipc::writeMessage(p.fd[0], m));
}

}  // namespace
