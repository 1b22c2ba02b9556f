// Decodes arbitrary bytes as an animated PNG with apngmini and composites the frames. Canvases
// above 2^20 pixels are left out, so that one input cannot ask for gigabytes legitimately.
#include <stddef.h>
#include <stdint.h>

#include <icv/apngmini.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size >= 24) {
        const auto be32 = [&](size_t at) {
            return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) |
                   (uint32_t(data[at + 2]) << 8) | data[at + 3];
        };
        if (uint64_t(be32(16)) * be32(20) > (uint64_t(1) << 20)) return 0;
    }
    try {
        const apngmini::Animation anim = apngmini::decode(data, size, uint64_t(1) << 22);
        const std::vector<apngmini::Frame> shown = apngmini::composite(anim);
        for (const apngmini::Frame &f : shown)
            if (f.pixels.size() < uint64_t(f.width) * f.height * 4) __builtin_trap();
    } catch (const apngmini::Error &) {
    }
    return 0;
}
