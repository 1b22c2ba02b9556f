#pragma once
// Byte fixtures of JT files: integers in either byte order, logical elements and whole files
// with a header, segments and a table of contents at the end.

#include <stdint.h>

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

} // namespace jt_test
