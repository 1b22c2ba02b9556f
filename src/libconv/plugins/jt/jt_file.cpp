// The JT container: the file held whole in memory, its header and version signature, the table
// of contents, and the logical elements of a segment. Every read is tested against the file size
// first, so a damaged offset yields a message, never a read outside the buffer.

#include <algorithm>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "jt.h"

namespace jt {

namespace {

// The narrow layout's fixed fields add up to this: 80 bytes of version text, 1 of byte order, 4
// reserved, a 4-byte TOC offset and a 16-byte GUID.
constexpr size_t kHeaderMin = 105;
constexpr uint32_t kMaxTocEntries = 1000000;
// A 16-byte GUID, a 4-byte type and a 4-byte length. A segment's recorded length includes these 24
// bytes.
constexpr uint32_t kSegmentHeader = 24;

} // namespace

// Like the other Cursor readers below, it sets its output and moves pos only when enough bytes are
// left, so a failed read changes neither.
bool Cursor::read_u8(uint8_t &v) {
    if (left() < 1)
        return false;
    v = file.data[pos++];
    return true;
}

bool Cursor::read_u32(uint32_t &v) {
    if (left() < 4)
        return false;
    const uint8_t *b = file.data.data() + pos;
    // The bytes are widened to unsigned first; shifted as plain int, a top byte of 0x80 or more
    // would run into the sign bit.
    v = little_endian ? (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0])
                      : (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    pos += 4;
    return true;
}

bool Cursor::read_u64(uint64_t &v) {
    if (left() < 8)
        return false;
    const uint8_t *b = file.data.data() + pos;
    v = 0;
    // Builds the value from its most significant byte down, so little-endian data is walked from
    // b[7] back to b[0].
    for (int i = 0; i < 8; ++i)
        v = v << 8 | b[little_endian ? 7 - i : i];
    pos += 8;
    return true;
}

bool Cursor::read_guid(Guid &g) {
    if (left() < 16)
        return false;
    std::copy_n(file.data.begin() + pos, 16, g.begin());
    pos += 16;
    return true;
}

// Opening at the end lets tellg give the size. A file that cannot be opened or read leaves the
// earlier contents in place, while one that parse rejects leaves both data and toc empty.
bool File::load(const std::string &path, std::string &error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot open input file";
        return false;
    }
    std::streamoff size = in.tellg();
    if (size < 0) {
        error = "input file size is invalid";
        return false;
    }
    std::vector<uint8_t> bytes(size_t(size), 0);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(bytes.data()), size)) {
        error = "cannot read input file";
        return false;
    }
    data = std::move(bytes);
    if (!parse(error)) {
        data.clear();
        return false;
    }
    return true;
}

bool File::parse(std::string &error) {
    const uint64_t size = data.size();
    toc.clear();
    if (size < kHeaderMin) {
        error = "file is shorter than a JT header";
        return false;
    }
    version_text.assign(reinterpret_cast<const char *>(data.data()), 80);
    static const std::regex signature("^Version[[:space:]]+([0-9]+)\\.([0-9]+)",
                                      std::regex::ECMAScript);
    std::smatch m;
    if (!std::regex_search(version_text, m, signature)) {
        error = "invalid JT version signature";
        return false;
    }
    // A run of digits too long for unsigned long makes stoul throw; it is turned into an ordinary
    // error here.
    try {
        major_version = uint32_t(std::stoul(m[1].str()));
        minor_version = uint32_t(std::stoul(m[2].str()));
    } catch (const std::exception &) {
        error = "JT version number is out of range";
        return false;
    }
    if (data[80] > 1) {
        error = "invalid JT byte order";
        return false;
    }
    // Must be settled before the first multi-byte read, because the reserved word and the TOC
    // offset are already stored in this order.
    little_endian = data[80] == 0;

    Cursor c(*this, 81);
    uint32_t reserved = 0;
    c.read_u32(reserved);
    // From major version 10 the TOC offset here and the segment offset in a TOC entry take 8 bytes
    // instead of 4.
    const bool wide = major_version >= 10;
    if (size <= (wide ? 92u : 88u)) {
        error = "truncated JT header";
        return false;
    }
    if (wide) {
        c.read_u64(toc_offset);
    } else {
        uint32_t off = 0;
        c.read_u32(off);
        toc_offset = off;
    }
    // kHeaderMin covers the narrow layout. The wide one needs 109 bytes, so a version 10 file of
    // 105 to 108 bytes is refused here.
    if (!c.read_guid(lsg_segment_id)) {
        error = "truncated JT header";
        return false;
    }
    if (reserved != 0 && c.left() < 16) {
        error = "truncated JT extended header";
        return false;
    }
    // The first test must come first: with an offset beyond the end, the unsigned subtraction
    // would wrap to a huge number.
    if (toc_offset > size || size - toc_offset < 4) {
        error = "JT TOC offset is outside the file";
        return false;
    }

    Cursor t(*this, toc_offset);
    uint32_t count = 0;
    // GUID 16, offset 8 or 4, length 4 and attributes 4.
    const uint64_t entry_size = wide ? 32 : 28;
    // Both limits hold before reserve is called, so a damaged count cannot size the table. The
    // product is taken in 64 bits and cannot overflow.
    if (!t.read_u32(count) || count > kMaxTocEntries || uint64_t(count) * entry_size > t.left()) {
        error = "invalid or truncated JT TOC";
        return false;
    }
    // Entries gather in a local vector and reach toc after the last one passes, so a failed parse
    // leaves toc empty.
    std::vector<TocEntry> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        TocEntry e;
        bool ok = t.read_guid(e.segment_id);
        if (ok && wide) {
            ok = t.read_u64(e.segment_offset);
        } else if (ok) {
            uint32_t off = 0;
            ok = t.read_u32(off);
            e.segment_offset = off;
        }
        ok = ok && t.read_u32(e.segment_length) && t.read_u32(e.segment_attributes);
        if (!ok) {
            error = "truncated JT TOC entry";
            return false;
        }
        if (e.segment_length < kSegmentHeader || e.segment_offset > size ||
            e.segment_length > size - e.segment_offset) {
            error = "JT TOC entry references an invalid segment range";
            return false;
        }
        entries.push_back(e);
    }
    toc = std::move(entries);
    return true;
}

// Walks the elements by their length fields and records where the data of each one lies, copying
// none of it. On failure, elements may still hold those found before the damage.
bool File::segment_elements(const TocEntry &entry, std::vector<Element> &elements,
                            std::string &error) const {
    elements.clear();
    const uint64_t size = data.size();
    if (entry.segment_offset > size || entry.segment_length > size - entry.segment_offset) {
        error = "segment range is outside the file";
        return false;
    }
    Cursor c(*this, entry.segment_offset);
    Guid id;
    uint32_t type = 0, length = 0;
    if (!c.read_guid(id) || !c.read_u32(type) || !c.read_u32(length)) {
        error = "truncated JT segment header";
        return false;
    }
    // The segment repeats its identity from the TOC, with the type in the top byte of the
    // attributes. A mismatch means that the offset does not lead to this segment.
    if (id != entry.segment_id || type != entry.segment_attributes >> 24 ||
        length != entry.segment_length) {
        error = "JT segment header does not match its TOC entry";
        return false;
    }
    if (length < kSegmentHeader) {
        error = "segment range is outside the file";
        return false;
    }
    const uint64_t end = entry.segment_offset + length;
    const bool with_id = major_version >= 9;
    // Length 4, type GUID 16, base type 1 and, from version 9, object id 4. The length field does
    // not count itself, so the smallest legal value is 4 less than the header.
    const uint64_t header = with_id ? 25 : 21;
    const uint32_t min_length = with_id ? 21 : 17;
    uint64_t at = entry.segment_offset + kSegmentHeader;
    while (at < end) {
        const uint64_t room = end - at;
        if (room < 20) {
            error = "truncated JT logical element header";
            return false;
        }
        Cursor e(*this, at);
        uint32_t elen = 0;
        Element el;
        if (!e.read_u32(elen) || !e.read_guid(el.type_id)) {
            error = "truncated JT logical element header";
            return false;
        }
        // A length of 16 with a GUID of all 0xFF bytes marks the end of the list. It is tested
        // before the full header is required, since it has no base type or object id. A list that
        // exactly fills its segment may end without it.
        if (elen == 16 && std::all_of(el.type_id.begin(), el.type_id.end(),
                                      [](uint8_t b) { return b == 0xFF; }))
            break;
        uint32_t oid = 0;
        if (room < header || !e.read_u8(el.base_type) || (with_id && !e.read_u32(oid))) {
            error = "truncated JT logical element header";
            return false;
        }
        // room is at least 20 here, so room - 4 cannot wrap. The lower limit also keeps the loop
        // moving forward.
        if (elen < min_length || elen > room - 4) {
            error = "invalid JT element length";
            return false;
        }
        el.object_id = with_id ? int32_t(oid) : -1;
        el.data_offset = e.pos;
        // In version 9 an elen of 100 leaves 79 data bytes after the 25-byte header, and the next
        // element starts 104 bytes on.
        el.data_length = elen - min_length;
        elements.push_back(el);
        at += uint64_t(elen) + 4;
    }
    return true;
}

// Rebuilds the expected GUID as the file would store it: the first three fields follow the byte
// order, the last eight bytes do not. With selector 0xAB the first field is 0x10DD10AB, stored as
// AB 10 DD 10 in little-endian files and 10 DD 10 AB otherwise.
bool is_shape_lod_type(const Element &element, bool little_endian, uint8_t selector) {
    Guid want{};
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            int shift = little_endian ? 8 * i : 8 * (n - 1 - i);
            want[at + i] = uint8_t(v >> shift);
        }
    };
    put(0, 0x10DD1000u | selector, 4);
    put(4, 0x2AC8, 2);
    put(6, 0x11D1, 2);
    const uint8_t tail[8] = {0x9B, 0x6B, 0x00, 0x80, 0xC7, 0xBB, 0x59, 0x97};
    std::copy_n(tail, 8, want.begin() + 8);
    return element.type_id == want;
}

} // namespace jt
