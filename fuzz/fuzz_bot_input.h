#pragma once
// The input of the BoT command targets: a little-endian reader over the bytes (whatever the
// input lacks reads as zero bytes), the mesh it describes, and the words after a 0xff 0xfe
// marker.

#include <stddef.h>
#include <stdint.h>
#include <dbwrite/wdb.h>
#include <tracer/prim/bot.h>

#include <cstring>
#include <string>
#include <vector>

namespace fuzz {

struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(byte()) << (8 * k);
        return v;
    }
    uint16_t u16() {
        const unsigned lo = byte();
        const unsigned hi = byte();
        return static_cast<uint16_t>(lo | (hi << 8));
    }
    float f32() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

// A BoT as the input gives it: the mode and orientation from one byte, the counts as read by
// the caller, then the coordinates (four-byte floats, so NaN and infinities come through), the
// faces (four-byte indices of any value) and, for the plate modes, a thickness per face.
struct BotInput {
    unsigned char mode = RT_BOT_SOLID;
    unsigned char orientation = RT_BOT_UNORIENTED;
    size_t nv = 0, nf = 0;
    std::vector<fastf_t> verts;
    std::vector<int> faces;
    std::vector<fastf_t> thick;

    void set_shape(uint8_t shape) {
        mode = static_cast<unsigned char>(1 + shape % 4);
        orientation = static_cast<unsigned char>(1 + (shape / 4) % 3);
    }
    void read_arrays(Reader &in) {
        verts.resize(3 * nv);
        for (fastf_t &c : verts) c = in.f32();
        faces.resize(3 * nf);
        for (int &f : faces) f = static_cast<int>(in.u32());
        thick.clear();
        if (mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS) {
            thick.resize(nf);
            for (fastf_t &t : thick) t = in.f32();
        }
    }
    // Writes the mesh as the BoT `name`; 0 when stored.
    int store(struct rt_wdb *w, const char *name) {
        return mk_bot(w, name, mode, orientation, 0, nv, nf, nv ? verts.data() : nullptr,
                      nf ? faces.data() : nullptr, thick.empty() ? nullptr : thick.data(), nullptr);
    }
};

// Where the words start: the first 0xff 0xfe at or after `from`, else the end.
inline size_t word_marker(const uint8_t *data, size_t size, size_t from) {
    for (size_t k = from; k + 1 < size; ++k)
        if (data[k] == 0xff && data[k + 1] == 0xfe) return k;
    return size;
}

// The bytes after the marker cut into at most `max` words at NUL bytes.
inline std::vector<std::string> marker_words(const uint8_t *data, size_t size, size_t marker,
                                             size_t max) {
    std::vector<std::string> words;
    std::string word;
    for (size_t k = marker + 2; k < size && words.size() < max; ++k) {
        if (data[k] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[k]));
        }
    }
    if (!word.empty() && words.size() < max) words.push_back(word);
    return words;
}

}  // namespace fuzz
