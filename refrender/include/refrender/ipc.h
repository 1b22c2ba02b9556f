#pragma once
// Framed messages between a viewer and a rendering process over a connected stream descriptor:
// a 32-byte little-endian header ("ONDL", version 1, code, argument, payload length) and the
// payload bytes.

#include <stdint.h>

#include <string>

namespace ondrel {
namespace ipc {

/// One message; code and argument are the peers' own.
struct Message {
    uint32_t code = 0;
    uint64_t argument = 0;
    std::string payload;
};

/// Largest payload readMessage accepts (256 MiB): a longer announced length fails before any
/// allocation.
constexpr uint64_t kMaxPayload = uint64_t(256) << 20;
/// Size of the header on the wire.
constexpr size_t kHeaderSize = 32;

/// "/tmp/ondrel_render_<number>.sock".
std::string makePipeName(uint32_t number);
/// Writes one message; false on a write error, a closed peer or a payload above 4294967295 bytes.
bool writeMessage(int fd, const Message &message);
/// Reads one message; false at end of stream, on a read error, a bad magic or version, or an
/// announced payload above kMaxPayload.
bool readMessage(int fd, Message &message);

}  // namespace ipc
}  // namespace ondrel
