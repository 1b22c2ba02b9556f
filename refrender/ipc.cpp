// Renderer pipe messages.
//
// Decision: an announced payload above kMaxPayload makes readMessage fail before allocating,
// and writeMessage refuses a payload that the 32-bit length field cannot hold.

#include <refrender/ipc.h>

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace ondrel {
namespace ipc {

namespace {

// Shifting instead of copying memory fixes the byte order whatever the host's: 0x12345678 is
// stored as 78 56 34 12.
void put32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put64(unsigned char *p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t get32(const unsigned char *p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}
// Starts at the highest byte, p[7], and shifts it up as lower ones join, which undoes put64.
uint64_t get64(const unsigned char *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}

// Loops because write may take fewer bytes than asked: if 4 of 10 go out, p moves on by 4 and 6
// remain. A call interrupted by a signal is repeated.
bool writeAll(int fd, const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool readAll(int fd, void *data, size_t size) {
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 is end of stream. It fails even when part of the data has arrived, so a
        // cut-off message is never taken for a whole one.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string makePipeName(uint32_t number) { return "/tmp/ondrel_render_" + std::to_string(number) + ".sock"; }

bool writeMessage(int fd, const Message &message) {
    // Must come before the cast to 32 bits below, which would turn a size of 4294967296 into 0.
    if (message.payload.size() > 0xFFFFFFFFull) return false;
    unsigned char header[kHeaderSize];
    // Bytes 12 to 15 and 28 to 31 are not set below, so this makes them zero on the wire.
    memset(header, 0, sizeof(header));
    memcpy(header, "ONDL", 4);
    put32(header + 4, 1);
    put32(header + 8, message.code);
    put64(header + 16, message.argument);
    put32(header + 24, static_cast<uint32_t>(message.payload.size()));
    if (!writeAll(fd, header, sizeof(header))) return false;
    if (message.payload.empty()) return true;
    return writeAll(fd, message.payload.data(), message.payload.size());
}

bool readMessage(int fd, Message &message) {
    unsigned char header[kHeaderSize];
    if (!readAll(fd, header, sizeof(header))) return false;
    // Checked before the message is touched, so a bad header leaves the caller's message as it
    // was.
    if (memcmp(header, "ONDL", 4) != 0 || get32(header + 4) != 1) return false;
    message.code = get32(header + 8);
    message.argument = get64(header + 16);
    message.payload.clear();
    const uint32_t length = get32(header + 24);
    if (length == 0) return true;
    // By now code and argument are already replaced and the payload is cleared. The announced
    // bytes stay unread, so the next read would not start at a header.
    if (length > kMaxPayload) return false;
    // Filled apart from the message, so a read that breaks off leaves the payload empty, not half
    // filled.
    std::string body(length, '\0');
    if (!readAll(fd, body.data(), body.size())) return false;
    message.payload = std::move(body);
    return true;
}

}  // namespace ipc
}  // namespace ondrel
