// The byte layer of archives: plain values, chunks with lengths and CRCs, the start section, the
// end mark, compressed buffers and stdio files.
#include <brepkit/archive.h>
#include <brepkit/model.h>

#include <zlib.h>

#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <random>
#include <sys/stat.h>

namespace {

// Chunks nest at most this deep; deeper archives are refused as damaged.
constexpr int kMaxChunkDepth = 64;
// The fixed file header: this text followed by the version right-aligned in 8 characters.
constexpr char kHeader[] = "3D Geometry File Format ";
// The text takes 24 characters and the version 8, which makes 32. The terminating zero is not
// stored in the file.
constexpr size_t kHeaderSize = 32;

// Continues a running CRC, so data may arrive in pieces: starting from 0, "ab" and then "c" give
// the same value as "abc" at once. Zero bytes leave the CRC unchanged, and p is then not touched.
uint32_t crc_update(uint32_t crc, const void *p, size_t count) {
    const auto *b = static_cast<const Bytef *>(p);
    while (count > 0) {
        // zlib counts in uInt, which may be narrower than size_t, so large blocks are fed in steps
        // of 2^30 bytes.
        const uInt n = count > 0x40000000u ? 0x40000000u : static_cast<uInt>(count);
        crc = static_cast<uint32_t>(crc32(crc, b, n));
        b += n;
        count -= n;
    }
    return crc;
}

// Gives -1 for anything but a hexadecimal digit. The end of a string counts as such, which is how
// ON_UuidFromString stops on text that is too short.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- identifiers and colours ----

const ON_UUID ON_nil_uuid;
const ON_Color ON_Color::UnsetColor(0xFFFFFFFFu);

bool operator==(const ON_UUID &a, const ON_UUID &b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && std::memcmp(a.Data4, b.Data4, 8) == 0;
}
bool operator!=(const ON_UUID &a, const ON_UUID &b) { return !(a == b); }
// Orders by the three numbers and then by the eight bytes as unsigned values. Two ids are
// equivalent here exactly when operator== holds, so ids can serve as keys of sorted containers.
bool operator<(const ON_UUID &a, const ON_UUID &b) {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    return std::memcmp(a.Data4, b.Data4, 8) < 0;
}

// Makes a random id in the version 4 layout: 122 random bits and 6 fixed ones.
ON_UUID ON_CreateId() {
    // Each thread has its own generator, seeded once, so no lock is needed.
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    const uint64_t a = gen(), b = gen();
    ON_UUID id;
    id.Data1 = static_cast<uint32_t>(a >> 32);
    id.Data2 = static_cast<uint16_t>(a >> 16);
    // Keeps 12 random bits and puts the version number 4 in the top four. Data1 and Data2 take
    // other bits of a, so no random bit is used twice.
    id.Data3 = static_cast<uint16_t>((a & 0x0FFFu) | 0x4000u);
    for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<unsigned char>(b >> (8 * i));
    // The two top bits become binary 10, the variant mark: 0xFF turns into 0xBF and 0x00 into
    // 0x80.
    id.Data4[0] = static_cast<unsigned char>((id.Data4[0] & 0x3Fu) | 0x80u);
    return id;
}

ON_UUID ON_UuidFromString(const char *s) {
    // 8-4-4-4-12 hexadecimal digits, optionally in braces.
    if (!s) return ON_nil_uuid;
    if (*s == '{') ++s;
    unsigned char bytes[16];
    // Counts digits, not characters; dashes do not advance it. The loop ends after the 32nd digit,
    // so a closing brace needs no step of its own.
    int n = 0;
    for (const char *p = s; n < 32; ++p) {
        // A dash must stand after 8, 12, 16 and 20 digits. A missing or misplaced one makes the
        // whole text invalid, and the nil id is returned.
        if (n == 8 || n == 12 || n == 16 || n == 20) {
            if (*p != '-') return ON_nil_uuid;
            ++p;
        }
        const int h = hex_value(*p);
        if (h < 0) return ON_nil_uuid;
        // The first digit of a pair is the high half: for "3f" the byte becomes 0x30 and then
        // 0x3f.
        if (n % 2 == 0) bytes[n / 2] = static_cast<unsigned char>(h << 4);
        else bytes[n / 2] = static_cast<unsigned char>(bytes[n / 2] | h);
        ++n;
    }
    ON_UUID id;
    // The text gives the three numbers high byte first, whatever the host's byte order: "01020304"
    // becomes 0x01020304. The last eight bytes are copied in the order they are written.
    id.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    id.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    id.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(id.Data4, bytes + 8, 8);
    return id;
}

// The caller provides at least 37 characters: 32 digits, 4 dashes and the terminating zero. The
// same pointer is returned so that the call can be used inside an expression.
char *ON_UuidToString(const ON_UUID &id, char *s) {
    // Lower-case digits, as ids are printed by other 3dm tools.
    std::snprintf(s, 37, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned int>(id.Data1),
                  static_cast<unsigned int>(id.Data2), static_cast<unsigned int>(id.Data3), id.Data4[0], id.Data4[1],
                  id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return s;
}

// The returned pointer comes from s, not from the local buffer, so it depends on s staying alive
// and unchanged.
const char *ON_UuidToString(const ON_UUID &id, ON_String &s) {
    char text[37];
    s = ON_String(ON_UuidToString(id, text));
    return s.Array();
}

// Red is the lowest byte and alpha the highest: (1, 2, 3, 4) gives 0x04030201. Values outside 0 to
// 255 are cut to their low 8 bits, not clamped, so 256 becomes 0.
ON_Color::ON_Color(int red, int green, int blue, int alpha)
    : m_color((static_cast<unsigned int>(red) & 0xFFu) | ((static_cast<unsigned int>(green) & 0xFFu) << 8) |
              ((static_cast<unsigned int>(blue) & 0xFFu) << 16) | ((static_cast<unsigned int>(alpha) & 0xFFu) << 24)) {}

// ---- files ----

FILE *ON::OpenFile(const char *filename, const char *filemode) {
    if (!filename || !*filename || !filemode || !*filemode) return nullptr;
    return std::fopen(filename, filemode);
}

int ON::CloseFile(FILE *fp) { return fp ? std::fclose(fp) : -1; }

// ---- the base archive ----

ON_BinaryArchive::ON_BinaryArchive(ON::archive_mode mode) : m_mode(mode) {}
ON_BinaryArchive::~ON_BinaryArchive() = default;

bool ON_BinaryArchive::LoadUserDataApplication(ON_UUID) { return false; }

// Counts the error, logs it if there is a log, and returns false, so that callers can report and
// leave in one statement. The count rises without a log too. Messages longer than the buffer are
// cut.
bool ON_BinaryArchive::Fail(const char *format, ...) {
    ++m_error_count;
    if (m_error_log && format) {
        char buf[512];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        m_error_log->Print("ON_BinaryArchive: %s\n", buf);
    }
    return false;
}

// The common path for field data; it also keeps the CRC of the innermost chunk. Chunk headers and
// stored CRCs bypass it, because they must not be counted.
bool ON_BinaryArchive::RawWrite(size_t count, const void *p) {
    if (!WriteMode()) return Fail("writing to an archive opened for reading");
    // An empty write succeeds before p is looked at, so p may be null.
    if (count == 0) return true;
    if (Write(count, p) != count) return Fail("could not write %zu bytes", count);
    // A chunk's CRC covers the bytes written directly into it, not those of the chunks inside it.
    if (!m_chunks.empty() && (m_chunks.back().typecode & ON_3dmTypecode::CRC))
        m_chunks.back().crc = crc_update(m_chunks.back().crc, p, count);
    return true;
}

// The number of bytes a record may still read: up to the end of the innermost chunk's body or of
// the stream, whichever comes first. With no open chunk and an unknown stream size there is
// practically no limit. A position beyond the end gives 0 instead of wrapping round to a huge
// number.
uint64_t ON_BinaryArchive::BytesLeftInChunk() const {
    const uint64_t pos = CurrentPosition();
    uint64_t end = m_stream_size_known ? m_stream_size : std::numeric_limits<uint64_t>::max();
    // The innermost chunk is enough, because BeginRead3dmChunk has checked that it fits into the
    // one around it.
    if (!m_chunks.empty()) end = std::min(end, m_chunks.back().body_end);
    return end > pos ? end - pos : 0;
}

bool ON_BinaryArchive::RawRead(size_t count, void *p) {
    if (!ReadMode()) return Fail("reading from an archive opened for writing");
    if (count == 0) return true;
    // Checked before reading, so a refused read neither moves the stream nor eats into the stored
    // CRC or the next chunk.
    if (count > BytesLeftInChunk()) return Fail("reading %zu bytes past the end of the chunk", count);
    if (Read(count, p) != count) return Fail("the archive ends %zu bytes early", count);
    // Mirrors RawWrite: the sum covers the bytes read directly from this chunk, and
    // EndRead3dmChunk compares it with the stored one.
    if (!m_chunks.empty() && (m_chunks.back().typecode & ON_3dmTypecode::CRC))
        m_chunks.back().crc = crc_update(m_chunks.back().crc, p, count);
    return true;
}

// A single seek takes an int, so longer distances are covered in steps of at most 2^30 bytes; 3
// GiB takes three. If a step fails, the stream stays where the steps before it led.
bool ON_BinaryArchive::SeekForward(uint64_t count) {
    while (count > 0) {
        const int step = count > 0x40000000u ? 0x40000000 : static_cast<int>(count);
        if (!SeekFromCurrentPosition(step)) return false;
        count -= static_cast<uint64_t>(step);
    }
    return true;
}

bool ON_BinaryArchive::SeekTo(uint64_t position) {
    const uint64_t pos = CurrentPosition();
    if (position >= pos) return SeekForward(position - pos);
    // Going back is done in the same limited steps, with the sign turned; the difference is taken
    // this way round because the values are unsigned.
    uint64_t back = pos - position;
    while (back > 0) {
        const int step = back > 0x40000000u ? 0x40000000 : static_cast<int>(back);
        if (!SeekFromCurrentPosition(-step)) return false;
        back -= static_cast<uint64_t>(step);
    }
    return true;
}

bool ON_BinaryArchive::WriteByte(size_t count, const void *p) { return RawWrite(count, p); }
bool ON_BinaryArchive::ReadByte(size_t count, void *p) { return RawRead(count, p); }
bool ON_BinaryArchive::WriteBool(bool b) { return WriteChar(b ? 1 : 0); }
bool ON_BinaryArchive::ReadBool(bool *b) {
    unsigned char c = 0;
    if (!ReadChar(&c)) return false;
    // Only 0 and 1 are flags. Another value suggests that the fields are out of step, so it is
    // refused and *b keeps its old value.
    if (c > 1) return Fail("a flag holds %u", c);
    *b = c != 0;
    return true;
}
bool ON_BinaryArchive::WriteChar(unsigned char c) { return RawWrite(1, &c); }
bool ON_BinaryArchive::ReadChar(unsigned char *c) { return RawRead(1, c); }
bool ON_BinaryArchive::WriteInt(int i) { return WriteInt(static_cast<unsigned int>(i)); }
bool ON_BinaryArchive::ReadInt(int *i) {
    unsigned int u = 0;
    if (!ReadInt(&u)) return false;
    *i = static_cast<int>(u);
    return true;
}
// Written low byte first by shifting, so the file does not depend on the host's byte order:
// 0x01020304 becomes 04 03 02 01.
bool ON_BinaryArchive::WriteInt(unsigned int i) {
    const unsigned char b[4] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8),
                                static_cast<unsigned char>(i >> 16), static_cast<unsigned char>(i >> 24)};
    return RawWrite(4, b);
}
bool ON_BinaryArchive::ReadInt(unsigned int *i) {
    unsigned char b[4];
    if (!RawRead(4, b)) return false;
    *i = unsigned(b[0]) | (unsigned(b[1]) << 8) | (unsigned(b[2]) << 16) | (unsigned(b[3]) << 24);
    return true;
}
bool ON_BinaryArchive::WriteBigInt(int64_t i) {
    const auto u = static_cast<uint64_t>(i);
    // The low half comes first, which makes the eight bytes little-endian as a whole.
    return WriteInt(static_cast<unsigned int>(u)) && WriteInt(static_cast<unsigned int>(u >> 32));
}
bool ON_BinaryArchive::ReadBigInt(int64_t *i) {
    // Both halves are unsigned: a signed low half with its top bit set would overwrite the high
    // half with ones when widened.
    unsigned int lo = 0, hi = 0;
    if (!ReadInt(&lo) || !ReadInt(&hi)) return false;
    *i = static_cast<int64_t>((uint64_t(hi) << 32) | lo);
    return true;
}
bool ON_BinaryArchive::WriteDouble(double d) { return WriteDouble(1, &d); }
bool ON_BinaryArchive::ReadDouble(double *d) { return ReadDouble(1, d); }
// Doubles are stored in the host's IEEE layout, which is little-endian on every supported host.
static_assert(sizeof(double) == 8, "doubles are 8 bytes");
bool ON_BinaryArchive::WriteDouble(size_t count, const double *d) { return RawWrite(count * sizeof(double), d); }
bool ON_BinaryArchive::ReadDouble(size_t count, double *d) {
    // Dividing the space avoids the product count * 8, which could overflow for a damaged count
    // and then look small.
    if (count > BytesLeftInChunk() / sizeof(double)) return Fail("%zu numbers do not fit in the chunk", count);
    return RawRead(count * sizeof(double), d);
}
bool ON_BinaryArchive::WriteUuid(const ON_UUID &id) {
    // Data2 sits in the low half, so the bytes are those of two little-endian 16-bit numbers:
    // 0x1122 and 0x3344 are joined to 0x33441122 and stored as 22 11 44 33. The last eight bytes
    // follow as they are.
    return WriteInt(id.Data1) && WriteInt(static_cast<unsigned int>(id.Data2 | (unsigned(id.Data3) << 16))) &&
           RawWrite(8, id.Data4);
}
bool ON_BinaryArchive::ReadUuid(ON_UUID &id) {
    unsigned int a = 0, b = 0;
    if (!ReadInt(&a) || !ReadInt(&b) || !RawRead(8, id.Data4)) return false;
    id.Data1 = a;
    id.Data2 = static_cast<uint16_t>(b);
    id.Data3 = static_cast<uint16_t>(b >> 16);
    return true;
}
bool ON_BinaryArchive::WriteColor(const ON_Color &c) { return WriteInt(static_cast<unsigned int>(c)); }
bool ON_BinaryArchive::ReadColor(ON_Color &c) {
    unsigned int u = 0;
    if (!ReadInt(&u)) return false;
    c = ON_Color(u);
    return true;
}
// Stores the length in bytes and then the bytes, with no terminating zero. The wide version below
// does count its terminator.
bool ON_BinaryArchive::WriteString(const ON_String &s) {
    const auto n = static_cast<unsigned int>(s.Length());
    return WriteInt(n) && RawWrite(n, s.Array());
}
bool ON_BinaryArchive::ReadString(ON_String &s) {
    unsigned int n = 0;
    if (!ReadInt(&n)) return false;
    // The length is compared with the space left before the string is sized, so a damaged length
    // does not lead to a huge allocation inside a chunk.
    if (n > BytesLeftInChunk()) return Fail("a text of %u bytes does not fit in the chunk", n);
    std::string t(n, '\0');
    if (!RawRead(n, t.data())) return false;
    if (t.find('\0') != std::string::npos) return Fail("a text holds a zero byte");
    s = ON_String(t);
    return true;
}
// Stores UTF-16, low byte first, preceded by the number of 16-bit units including a terminating
// zero. "ab" is the count 3 and six bytes; an empty text is the count 0 alone.
bool ON_BinaryArchive::WriteString(const ON_wString &s) {
    std::vector<uint16_t> u;
    for (wchar_t wc : s.Str()) {
        auto c = static_cast<uint32_t>(wc);
        // Values that are no valid character, lone surrogates among them, are replaced by U+FFFD,
        // so the stored text is valid UTF-16.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            // Characters above U+FFFF take two units. For U+1F600 the rest is 0xF600; its upper
            // ten bits give 0xD83D and its lower ten 0xDE00.
            c -= 0x10000;
            u.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
            u.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            u.push_back(static_cast<uint16_t>(c));
        }
    }
    if (u.empty()) return WriteInt(0);
    u.push_back(0);
    if (!WriteInt(static_cast<unsigned int>(u.size()))) return false;
    for (uint16_t x : u) {
        const unsigned char b[2] = {static_cast<unsigned char>(x), static_cast<unsigned char>(x >> 8)};
        if (!RawWrite(2, b)) return false;
    }
    return true;
}

bool ON_BinaryArchive::ReadString(ON_wString &s) {
    unsigned int n = 0;
    if (!ReadInt(&n)) return false;
    // The count is in units of two bytes, so half the space left is the limit.
    if (n > BytesLeftInChunk() / 2) return Fail("a text of %u characters does not fit in the chunk", n);
    std::vector<unsigned char> b(2 * static_cast<size_t>(n));
    if (!RawRead(b.size(), b.data())) return false;
    std::wstring w;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = b[2 * i] | (uint32_t(b[2 * i + 1]) << 8);
        if (c == 0) break;  // the terminator (and anything a writer left after it)
        // Looks at the next unit only if there is one, so a high surrogate at the very end does
        // not read past the buffer.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
            const uint32_t lo = b[2 * i + 2] | (uint32_t(b[2 * i + 3]) << 8);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                // The pair used two units, so the second one is skipped.
                ++i;
            } else {
                // A high surrogate without its partner becomes U+FFFD. The index is not advanced,
                // so the unit after it is still decoded on its own.
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Reached by a low surrogate with nothing before it and by a high one in the last
            // place.
            c = 0xFFFD;
        }
        w.push_back(static_cast<wchar_t>(c));
    }
    s = ON_wString(w.c_str());
    return true;
}
bool ON_BinaryArchive::WriteIntArray(int count, const int *a) {
    if (count < 0 || (count > 0 && !a)) return Fail("writing an array of %d ints", count);
    if (!WriteInt(count)) return false;
    for (int i = 0; i < count; ++i)
        if (!WriteInt(a[i])) return false;
    return true;
}
bool ON_BinaryArchive::ReadIntArray(std::vector<int> &a) {
    int n = 0;
    if (!ReadInt(&n)) return false;
    // A negative count or one that cannot fit at four bytes each is refused before the vector is
    // resized.
    if (n < 0 || static_cast<uint64_t>(n) > BytesLeftInChunk() / 4) return Fail("an array of %d ints does not fit", n);
    a.resize(static_cast<size_t>(n));
    for (int &x : a)
        if (!ReadInt(&x)) return false;
    return true;
}

// A compressed buffer: its size; unless empty, then its CRC, a method byte and either the bytes
// themselves (method 0, for small buffers) or an anonymous chunk holding their zlib stream. An
// empty buffer is its size alone, as other 3dm writers and readers have it: a CRC after it would
// shift every field that follows.
namespace {
// Buffers up to and including this size are stored as they are.
constexpr size_t kRawBufferLimit = 128;
constexpr unsigned int kBufferChunk = 0x40008000u;
// zlib expands at most about 1032 times; a claimed size beyond that of the bytes there are is
// refused before anything is sized.
constexpr uint64_t kMaxInflation = 1100;
}  // namespace

// A buffer of 100 bytes takes 109 in the archive: size 4, CRC 4, method 1 and the bytes
// themselves. From 129 bytes on, the zlib stream goes into a chunk of its own, whose length tells
// the reader how much packed data there is.
bool ON_BinaryArchive::WriteCompressedBuffer(size_t sizeof_buffer, const void *buffer) {
    if (sizeof_buffer > 0 && !buffer) return Fail("no bytes to compress");
    // The same limit as in ReadCompressedBufferSize, so what is written here is not refused there
    // for its size.
    if (sizeof_buffer > 0x7FFFFFFFu) return Fail("a buffer of %zu bytes is too large", sizeof_buffer);
    if (!WriteInt(static_cast<unsigned int>(sizeof_buffer))) return false;
    if (sizeof_buffer == 0) return true;
    // The CRC is taken over the original bytes, so on reading it checks the result of the
    // decompression and not just the packed data.
    if (!WriteInt(crc_update(0, buffer, sizeof_buffer))) return false;
    if (sizeof_buffer <= kRawBufferLimit) return WriteChar(0) && RawWrite(sizeof_buffer, buffer);
    // compressBound gives the worst case, so the output has room even for data that does not
    // shrink. compress2 then replaces out_size with the size really used, and only that much is
    // written.
    uLongf out_size = compressBound(static_cast<uLong>(sizeof_buffer));
    std::vector<Bytef> out(out_size);
    if (compress2(out.data(), &out_size, static_cast<const Bytef *>(buffer), static_cast<uLong>(sizeof_buffer), 6) != Z_OK)
        return Fail("compression failed");
    return WriteChar(1) && BeginWrite3dmChunk(kBufferChunk) && RawWrite(out_size, out.data()) && EndWrite3dmChunk();
}

// Call this first, provide a buffer of the size it reports and pass both to ReadCompressedBuffer,
// which expects the stream to stand at the size field again.
bool ON_BinaryArchive::ReadCompressedBufferSize(size_t *sizeof_buffer) {
    unsigned int n = 0;
    if (!sizeof_buffer || !ReadInt(&n)) return false;
    if (!SeekFromCurrentPosition(-4)) return Fail("cannot step back over a buffer size");
    if (n > 0x7FFFFFFFu) return Fail("a compressed buffer claims %u bytes", n);
    *sizeof_buffer = n;
    return true;
}

bool ON_BinaryArchive::ReadCompressedBuffer(size_t sizeof_buffer, void *buffer, bool *bFailedCRC) {
    if (bFailedCRC) *bFailedCRC = false;
    unsigned int n = 0, crc = 0;
    unsigned char method = 0;
    if (!ReadInt(&n)) return false;
    // The caller's size must equal the stored one exactly; a larger buffer is refused as well.
    if (n != sizeof_buffer || (n > 0 && !buffer)) return Fail("a compressed buffer holds %u bytes, not %zu", n, sizeof_buffer);
    if (n == 0) return true;
    if (!ReadInt(&crc) || !ReadChar(&method)) return false;
    if (method == 0) {
        if (n > BytesLeftInChunk()) return Fail("a buffer of %u bytes runs past its chunk", n);
        if (!RawRead(n, buffer)) return false;
    } else if (method == 1) {
        unsigned int tc = 0;
        int64_t length = 0;
        if (!BeginRead3dmChunk(&tc, &length)) return false;
        // The packed size is not stored as a field: it is whatever the body of the chunk holds,
        // its CRC excluded.
        const uint64_t packed = BytesLeftInChunk();
        if (tc != kBufferChunk || n / kMaxInflation > packed) {
            EndRead3dmChunk();
            return Fail("a compressed buffer of %u bytes is damaged", n);
        }
        std::vector<Bytef> in(static_cast<size_t>(packed));
        // A failure is only noted here, so that the chunk is still ended before the error is
        // reported.
        bool ok = RawRead(in.size(), in.data());
        // Goes in as the room in the buffer and comes back as the number of bytes produced. A
        // stream that unpacks to fewer than n bytes is refused by the comparison below.
        uLongf out_size = static_cast<uLongf>(n);
        ok = ok && uncompress(static_cast<Bytef *>(buffer), &out_size, in.data(), static_cast<uLong>(in.size())) == Z_OK &&
             out_size == static_cast<uLongf>(n);
        // EndRead3dmChunk stands first in the condition so that it runs even when unpacking has
        // failed.
        if (!EndRead3dmChunk() || !ok) return Fail("a compressed buffer is damaged");
    } else {
        return Fail("a compressed buffer of method %u", method);
    }
    // The flag is set only for this mismatch, which lets the caller tell it from other damage. The
    // buffer has been filled by then, although the result is false.
    if (crc_update(0, buffer, sizeof_buffer) != crc) {
        if (bFailedCRC) *bFailedCRC = true;
        return Fail("a compressed buffer fails its CRC");
    }
    return true;
}

// ---- chunks ----

// Chunk headers (type code and length) belong to no chunk's CRC; they go straight to the stream.
bool ON_BinaryArchive::WriteHeaderValue(uint64_t v, int size) {
    unsigned char b[8];
    // Low byte first. The size is 4 or 8, and the array has room for no more than 8.
    for (int i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    if (!WriteMode()) return Fail("writing to an archive opened for reading");
    if (Write(static_cast<size_t>(size), b) != static_cast<size_t>(size)) return Fail("could not write a chunk header");
    return true;
}

bool ON_BinaryArchive::ReadHeaderValue(uint64_t *v, int size) {
    unsigned char b[8];
    if (!ReadMode()) return Fail("reading from an archive opened for writing");
    // A header must lie wholly inside the chunk around it; fewer bytes than a header needs are an
    // error, not an end mark.
    if (static_cast<uint64_t>(size) > BytesLeftInChunk()) return Fail("a chunk header runs past its enclosure");
    if (Read(static_cast<size_t>(size), b) != static_cast<size_t>(size)) return Fail("the archive ends inside a chunk header");
    uint64_t x = 0;
    for (int i = 0; i < size; ++i) x |= uint64_t(b[i]) << (8 * i);
    *v = x;
    return true;
}

bool ON_BinaryArchive::BeginWrite3dmChunk(unsigned int typecode, int64_t value) {
    // Checked before anything is written, so a refused chunk leaves no half header behind.
    if (static_cast<int>(m_chunks.size()) >= kMaxChunkDepth) return Fail("chunks nest too deep");
    if (!WriteHeaderValue(typecode, 4)) return false;
    if (typecode & ON_3dmTypecode::SHORT) {
        // A short chunk carries its value and is complete at once.
        return WriteHeaderValue(static_cast<uint64_t>(value), LengthSize());
    }
    // The length is written when the chunk ends.
    if (!WriteHeaderValue(0, LengthSize())) return false;
    // The position just after the length field is remembered. EndWrite3dmChunk measures the body
    // from it and finds the length field in front of it. Short chunks never get here, so they must
    // not be ended.
    m_chunks.push_back(Chunk{typecode, CurrentPosition(), 0, 0});
    return true;
}

// Stores the CRC if the chunk has one, then goes back and fills in the length. The length counts
// the CRC too: 10 body bytes with a CRC give 14. The archive must be able to seek backwards.
bool ON_BinaryArchive::EndWrite3dmChunk() {
    if (m_chunks.empty()) return Fail("no chunk to end");
    const Chunk c = m_chunks.back();
    m_chunks.pop_back();
    if ((c.typecode & ON_3dmTypecode::CRC) && !WriteHeaderValue(c.crc, 4)) return false;
    const uint64_t end = CurrentPosition();
    const uint64_t length = end - c.body_start;
    // Readers take a 4-byte length as signed, so anything above 2^31 - 1 would come back negative.
    if (LengthSize() == 4 && length > 0x7FFFFFFFu) return Fail("a chunk of %" PRIu64 " bytes is too long", length);
    // Patch the length in place.
    const int n = LengthSize();
    if (!SeekTo(c.body_start - static_cast<uint64_t>(n))) return Fail("cannot seek back to a chunk length");
    const bool ok = WriteHeaderValue(length, n);
    // The return to the end is tried even if the length could not be written, so the stream is not
    // left in the middle of the chunk.
    if (!SeekTo(end) || !ok) return Fail("cannot write a chunk length");
    return true;
}

bool ON_BinaryArchive::BeginRead3dmChunk(unsigned int *typecode, int64_t *value) {
    if (static_cast<int>(m_chunks.size()) >= kMaxChunkDepth) return Fail("chunks nest too deep");
    uint64_t tc64 = 0, len64 = 0;
    if (!ReadHeaderValue(&tc64, 4) || !ReadHeaderValue(&len64, LengthSize())) return false;
    const auto tc = static_cast<unsigned int>(tc64);
    // Four-byte lengths are sign-extended: 0xFFFFFFFF becomes -1. Short chunks may carry negative
    // values, while for others a negative length is refused below.
    const int64_t length = LengthSize() == 8 ? static_cast<int64_t>(len64) : static_cast<int32_t>(static_cast<uint32_t>(len64));
    if (typecode) *typecode = tc;
    if (value) *value = length;
    // The value of a short chunk is all it has. Nothing is pushed, so calling EndRead3dmChunk for
    // it would end the chunk around it.
    if (tc & ON_3dmTypecode::SHORT) return true;
    if (length < 0 || static_cast<uint64_t>(length) > BytesLeftInChunk())
        return Fail("chunk %08x of %" PRId64 " bytes runs past its enclosure", tc, length);
    // The body end is computed by taking 4 from the length; with less than that it would lie
    // before the start.
    if ((tc & ON_3dmTypecode::CRC) && length < 4) return Fail("chunk %08x is too short for its CRC", tc);
    const uint64_t start = CurrentPosition();
    if (!m_stream_size_known) {
        // Check that the body is there before anything trusts the length.
        if (!SeekForward(static_cast<uint64_t>(length)) || !SeekTo(start))
            return Fail("chunk %08x of %" PRId64 " bytes runs past the end of the archive", tc, length);
    }
    // The CRC (last 4 bytes) is not part of what the records read.
    const uint64_t body_end = start + static_cast<uint64_t>(length) - ((tc & ON_3dmTypecode::CRC) ? 4 : 0);
    m_chunks.push_back(Chunk{tc, start, body_end, 0});
    return true;
}

// Reads a header and goes back, so the next BeginRead3dmChunk meets the same one. No chunk is
// opened and no CRC changes. With no complete header left it fails, and the outputs keep their old
// values.
bool ON_BinaryArchive::PeekAt3dmChunkType(unsigned int *typecode, int64_t *value) {
    const uint64_t start = CurrentPosition();
    uint64_t tc64 = 0, len64 = 0;
    const bool ok = ReadHeaderValue(&tc64, 4) && ReadHeaderValue(&len64, LengthSize());
    // The way back comes before the check of ok, so a failed look leaves the position as it was.
    if (!SeekTo(start)) return Fail("cannot step back over a chunk header");
    if (!ok) return false;
    if (typecode) *typecode = static_cast<unsigned int>(tc64);
    if (value) *value = LengthSize() == 8 ? static_cast<int64_t>(len64) : static_cast<int32_t>(static_cast<uint32_t>(len64));
    return true;
}

// Closes the innermost chunk and moves to the first byte after it. Callers may leave part of the
// body unread, which lets them pass over fields they do not know; the CRC is compared only when
// the body was read to its end.
bool ON_BinaryArchive::EndRead3dmChunk() {
    if (m_chunks.empty()) return Fail("no chunk to end");
    const Chunk c = m_chunks.back();
    const uint64_t pos = CurrentPosition();
    if (pos > c.body_end) {
        m_chunks.pop_back();
        return Fail("chunk %08x was read past its end", c.typecode);
    }
    if ((c.typecode & ON_3dmTypecode::CRC) && pos == c.body_end) {
        // Read to its end: the CRC of the bytes read directly must match.
        m_chunks.pop_back();
        // The stored CRC lies just behind the body and outside what RawRead allows, so it is read
        // straight from the stream.
        unsigned char b[4];
        if (Read(4, b) != 4) return Fail("chunk %08x ends early", c.typecode);
        const uint32_t stored = unsigned(b[0]) | (unsigned(b[1]) << 8) | (unsigned(b[2]) << 16) | (unsigned(b[3]) << 24);
        if (stored != c.crc) return Fail("chunk %08x fails its CRC", c.typecode);
        return true;
    }
    // Skipped in part: the rest is passed over unchecked.
    m_chunks.pop_back();
    // The stored CRC is skipped along with the rest: a body from 100 to 140, read up to 120,
    // continues at 144. Chunks without a CRC also come this way, even when read completely, and
    // then nothing is left to skip.
    const uint64_t end = c.body_end + ((c.typecode & ON_3dmTypecode::CRC) ? 4 : 0);
    if (!SeekTo(end)) return Fail("cannot skip to the end of chunk %08x", c.typecode);
    return true;
}

// Both numbers share one byte, major in the upper half: 1.2 is stored as 0x12. Hence the limit of
// 15 for each.
bool ON_BinaryArchive::Write3dmChunkVersion(int major, int minor) {
    if (major < 0 || major > 15 || minor < 0 || minor > 15) return Fail("chunk version %d.%d", major, minor);
    return WriteChar(static_cast<unsigned char>((major << 4) | minor));
}

bool ON_BinaryArchive::Read3dmChunkVersion(int *major, int *minor) {
    unsigned char c = 0;
    if (!ReadChar(&c)) return false;
    *major = c >> 4;
    *minor = c & 0x0F;
    return true;
}

// ---- start section and end mark ----

bool ON_BinaryArchive::Write3dmStartSection(int version, const char *start_section_comment) {
    // Version 0 keeps meaning 4, so that callers that ask for "the current" version go on writing
    // what older readers read; 8 is the newest layout, and 5 to 7 are not written.
    if (version == 0) version = 4;
    if (version != 4 && version != 8) return Fail("cannot write version %d archives (versions 4 and 8 are written)", version);
    // The header has a fixed place at the start of the archive, so nothing may have been written
    // and no chunk may be open.
    if (!m_chunks.empty() || CurrentPosition() != 0) return Fail("the start section must come first");
    m_3dm_version = version;
    // One byte more than is written, for the zero that snprintf adds. Version 4 gives seven blanks
    // and "4", version 8 six blanks and "80".
    char header[kHeaderSize + 1];
    // From version 5 on the header carries ten times the version.
    std::snprintf(header, sizeof header, "%s%8d", kHeader, version >= 5 ? version * 10 : version);
    if (!RawWrite(kHeaderSize, header)) return false;
    const char *text = start_section_comment ? start_section_comment : "";
    return BeginWrite3dmChunk(ON_3dmTypecode::COMMENTBLOCK) && RawWrite(std::strlen(text), text) && EndWrite3dmChunk();
}

bool ON_BinaryArchive::Read3dmStartSection(int *version, ON_String &start_section_comment) {
    // The outputs are cleared first and the version is set last, so a failed call leaves version
    // 0.
    if (version) *version = 0;
    start_section_comment.Empty();
    if (!ReadMode()) return Fail("reading from an archive opened for writing");
    // Not zero-terminated, so it is compared by length and scanned with an explicit bound.
    char header[kHeaderSize];
    if (Read(kHeaderSize, header) != kHeaderSize) return Fail("no 3dm file header");
    if (std::memcmp(header, kHeader, sizeof kHeader - 1) != 0) return Fail("no 3dm file header");
    // The version: blanks, then digits.
    int v = 0;
    size_t i = sizeof kHeader - 1;
    while (i < kHeaderSize && header[i] == ' ') ++i;
    // Blanks up to the end mean there is no number. After the first digit only digits may follow.
    if (i == kHeaderSize) return Fail("the file header holds no version");
    for (; i < kHeaderSize; ++i) {
        if (header[i] < '0' || header[i] > '9') return Fail("the file header's version is not a number");
        v = v * 10 + (header[i] - '0');
        if (v > 1000000) return Fail("the file header's version is out of range");
    }
    if (v < 1) return Fail("the file header holds version %d", v);
    // Undoes the factor of ten: 80 becomes 8 and 50 becomes 5, while 4 stays 4.
    m_3dm_version = v >= 50 ? v / 10 : v;
    unsigned int tc = 0;
    int64_t length = 0;
    if (!BeginRead3dmChunk(&tc, &length)) return false;
    if (tc != ON_3dmTypecode::COMMENTBLOCK) {
        // The failed chunk is dropped without being read to its end. A short chunk was never
        // pushed, so there is nothing to remove for it.
        if (!(tc & ON_3dmTypecode::SHORT)) m_chunks.pop_back();
        return Fail("the start section holds no comment block");
    }
    const uint64_t n = BytesLeftInChunk();
    std::string text(static_cast<size_t>(n), '\0');
    if (!RawRead(text.size(), text.data())) return false;
    // Cuts the comment at its first zero byte, so padding after the text is dropped.
    text.resize(std::strlen(text.c_str()));
    start_section_comment = ON_String(text);
    if (!EndRead3dmChunk()) return false;
    if (version) *version = m_3dm_version;
    return true;
}

bool ON_BinaryArchive::Write3dmEndMark() {
    if (!m_chunks.empty()) return Fail("the end mark follows the tables");
    // The mark's value is the length of the archive including the mark itself.
    const uint64_t length = CurrentPosition() + 4 + static_cast<uint64_t>(LengthSize()) + 4;
    if (!BeginWrite3dmChunk(ON_3dmTypecode::ENDOFFILE)) return false;
    const bool wrote = LengthSize() == 8 ? WriteBigInt(static_cast<int64_t>(length + 4))
                                         : WriteInt(static_cast<unsigned int>(length));
    // The flush is part of the result, so an error that only shows when buffered data goes out is
    // still reported.
    return wrote && EndWrite3dmChunk() && Flush();
}

// ---- stdio files ----

ON_BinaryFile::ON_BinaryFile(ON::archive_mode mode, FILE *fp) : ON_BinaryArchive(mode), m_fp(fp) {
    struct stat st;
    // Only a regular file opened for reading has a size worth trusting here. It is passed to the
    // base class, where BytesLeftInChunk uses it as the outer limit.
    if (fp && ReadMode() && fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode)) {
        m_size = static_cast<uint64_t>(st.st_size);
        SetStreamSize(m_size);
    }
}
// Flushes but does not close: the FILE still belongs to the caller, who must keep it open until
// this object is gone.
ON_BinaryFile::~ON_BinaryFile() { Flush(); }

uint64_t ON_BinaryFile::CurrentPosition() const {
    if (!m_fp) return 0;
    const long p = std::ftell(m_fp);
    // ftell reports an error as -1, which would become a huge position when made unsigned; it is
    // turned into 0.
    return p < 0 ? 0 : static_cast<uint64_t>(p);
}
bool ON_BinaryFile::SeekFromCurrentPosition(int offset) {
    if (!m_fp) return false;
    const int64_t to = static_cast<int64_t>(CurrentPosition()) + offset;
    // fseek itself would move past the end of a file without complaint. Refusing that while
    // reading lets the base class rely on a failed seek when it skips over data that is not there.
    if (to < 0 || (ReadMode() && static_cast<uint64_t>(to) > m_size)) return false;
    return std::fseek(m_fp, offset, SEEK_CUR) == 0;
}
bool ON_BinaryFile::SeekToStart() { return m_fp && std::fseek(m_fp, 0, SEEK_SET) == 0; }
bool ON_BinaryFile::AtEnd() const { return !m_fp || CurrentPosition() >= m_size; }
// A short count comes back as it is; RawRead and RawWrite compare it with what they asked for and
// report the failure.
size_t ON_BinaryFile::Read(size_t count, void *buffer) { return m_fp ? std::fread(buffer, 1, count, m_fp) : 0; }
size_t ON_BinaryFile::Write(size_t count, const void *buffer) {
    return m_fp ? std::fwrite(buffer, 1, count, m_fp) : 0;
}
bool ON_BinaryFile::Flush() { return !m_fp || std::fflush(m_fp) == 0; }
