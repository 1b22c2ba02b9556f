#pragma once
// Byte fixtures of JT files: integers in either byte order, logical elements, whole files with a
// header, segments and a table of contents at the end, and the mesh element data of a version-8
// quad of two triangles and of a version-10 topologically compressed tetrahedron.

#include <stdint.h>
#include <zlib.h>

#include <bit>
#include <string>
#include <vector>

namespace jt_test {

struct Bytes {
    bool le;
    std::string s;
    explicit Bytes(bool little) : le(little) {}
    void u8(uint32_t v) { s.push_back(char(v & 0xFF)); }
    void un(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) u8(uint32_t(v >> (8 * (le ? i : n - 1 - i))));
    }
    void u16(uint32_t v) { un(v, 2); }
    void u32(uint32_t v) { un(v, 4); }
    void u64(uint64_t v) { un(v, 8); }
    void raw(const std::string &r) { s += r; }
    void text80(const std::string &t) {
        std::string v = t;
        v.resize(80, '\0');
        s += v;
    }
};

// The object type GUID of the shape LOD elements (selector 0xAB or 0x9F) in a byte order.
inline std::string lod_guid(bool le, uint8_t selector) {
    Bytes b(le);
    b.u32(0x10DD1000u | selector);
    b.u16(0x2AC8);
    b.u16(0x11D1);
    b.raw(std::string("\x9B\x6B\x00\x80\xC7\xBB\x59\x97", 8));
    return b.s;
}

// One logical element holding data.
inline std::string element(bool le, uint32_t major, uint8_t selector, int32_t id,
                           const std::string &data) {
    Bytes b(le);
    b.u32(uint32_t(16 + 1 + (major >= 9 ? 4 : 0) + data.size()));
    b.raw(lod_guid(le, selector));
    b.u8(1);
    if (major >= 9) b.u32(uint32_t(id));
    b.raw(data);
    return b.s;
}

struct Segment {
    uint32_t type;
    std::vector<std::string> elements;
};

// A whole file: header, segments in order, and the TOC after them.
inline std::string jt_file(uint32_t major, bool le, const std::vector<Segment> &segments,
                           const std::string &text = "") {
    const bool wide = major >= 10;
    const size_t header = wide ? 109 : 105;
    std::string body;
    Bytes toc(le);
    toc.u32(uint32_t(segments.size()));
    for (size_t i = 0; i < segments.size(); ++i) {
        std::string content;
        for (const std::string &e : segments[i].elements) content += e;
        Bytes seg(le);
        std::string guid(16, char(0x20 + i));
        seg.raw(guid);
        seg.u32(segments[i].type);
        seg.u32(uint32_t(24 + content.size()));
        seg.raw(content);
        toc.raw(guid);
        toc.un(header + body.size(), wide ? 8 : 4);
        toc.u32(uint32_t(seg.s.size()));
        toc.u32(segments[i].type << 24);
        body += seg.s;
    }
    Bytes b(le);
    b.text80(text.empty() ? "Version " + std::to_string(major) + ".0 JT" : text);
    b.u8(le ? 0 : 1);
    b.u32(0);
    b.un(header + body.size(), wide ? 8 : 4);
    b.raw(std::string(16, '\x33'));
    b.raw(body);
    b.raw(toc.s);
    return b.s;
}

inline constexpr float kQuad[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};

// A version-8 lossless element of four vertices, strips at 0 and 12, deflated unless stored.
inline std::string tristrip_data(bool le, bool deflate = true, uint8_t texture = 0, int32_t last = -1) {
    Bytes b(le);
    b.u16(1), b.u32(0), b.u8(0), b.u8(0), b.u8(0), b.u8(0);
    b.u16(1), b.u16(1), b.u8(0), b.u8(texture), b.u8(0), b.u8(0), b.u8(0), b.u8(0), b.u8(0);
    const uint32_t stride = 3 + 2 * texture;
    b.u8(0), b.u32(2), b.u32(0), b.u32(last < 0 ? 4 * stride : uint32_t(last));
    Bytes verts(le);
    for (const auto &v : kQuad) {
        for (uint32_t k = 0; k < stride - 3; ++k) verts.u32(0);
        for (float f : v) verts.u32(std::bit_cast<uint32_t>(f));
    }
    b.u32(uint32_t(verts.s.size()));
    if (deflate) {
        std::vector<Bytef> out(compressBound(uLong(verts.s.size())));
        uLongf n = out.size();
        compress(out.data(), &n, reinterpret_cast<const Bytef *>(verts.s.data()), uLong(verts.s.size()));
        b.u32(uint32_t(n));
        b.raw(std::string(out.begin(), out.begin() + long(n)));
    } else {
        b.u32(uint32_t(-int32_t(verts.s.size())));
        b.raw(verts.s);
    }
    return b.s;
}

inline std::string cdp2(bool le, const std::vector<int32_t> &values) {
    Bytes b(le);
    b.u32(uint32_t(values.size()));
    if (!values.empty()) {
        b.u8(0);
        for (int32_t v : values) b.u32(uint32_t(v));
    }
    return b.s;
}

// A topologically compressed closed tetrahedron, or one with a damaged header.
inline std::string tetra_data(bool le, bool damaged = false) {
    Bytes b(le);
    b.u8(1), b.u8(1), b.raw(std::string(28, '\0'));
    b.u8(damaged ? 8 : 9), b.u32(0), b.u8(1), b.u32(0), b.u8(1);
    const std::vector<int32_t> degrees[8] = {{3, 3, 3}, {3}, {}, {}, {}, {}, {}, {}};
    for (const auto &d : degrees) b.raw(cdp2(le, d));
    b.raw(cdp2(le, {3, 3, 3, 3})), b.raw(cdp2(le, {0, 0, 0, 0})), b.raw(cdp2(le, {0, 0, 0, 0}));
    for (int c = 0; c < 8; ++c) b.raw(cdp2(le, c == 1 ? std::vector<int32_t>{0, 0, 0, 0} : std::vector<int32_t>{}));
    b.raw(cdp2(le, {}));        // high halves of the context-7 masks
    b.u32(0);                   // high-degree masks
    b.raw(cdp2(le, {})), b.raw(cdp2(le, {}));
    b.u32(0), b.u64(0), b.u32(0);
    b.u32(4), b.u32(0), b.u32(4), b.u8(3);
    for (int k = 0; k < 3; ++k) b.u32(0), b.u32(0), b.u8(0);
    const float pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        std::vector<int32_t> axis;
        for (const auto &p : pts) axis.push_back(std::bit_cast<int32_t>(p[k]));
        b.raw(cdp2(le, axis));
    }
    return b.s;
}

} // namespace jt_test
