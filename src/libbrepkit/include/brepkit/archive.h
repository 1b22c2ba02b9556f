#pragma once
// Binary archives: the chunked 3dm file layout over a byte stream (a file, or memory in a derived
// class), identifiers, colours and the serialisation of curves, surfaces and B-reps.
#include <brepkit/text_log.h>
#include <brepkit/text_string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class ON_Object;
class ON_Curve;
class ON_Surface;
class ON_Brep;
class ON_3dmProperties;

/// A 128-bit identifier.
struct BK_EXPORT ON_UUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    unsigned char Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};
BK_EXPORT bool operator==(const ON_UUID &a, const ON_UUID &b);
BK_EXPORT bool operator!=(const ON_UUID &a, const ON_UUID &b);
/// Orders identifiers (for sorted containers).
BK_EXPORT bool operator<(const ON_UUID &a, const ON_UUID &b);
/// The nil identifier (all zero).
BK_EXPORT extern const ON_UUID ON_nil_uuid;
/// A new random (version 4) identifier.
BK_EXPORT ON_UUID ON_CreateId();
/// The identifier of text such as "17b3ecda-17ba-4e45-9e67-a2b8d9be520d"; nil when the text is
/// not one.
BK_EXPORT ON_UUID ON_UuidFromString(const char *s);

/// Writes the identifier's text, 8-4-4-4-12 lower-case hexadecimal digits, into s (at least 37
/// characters) and returns s.
BK_EXPORT char *ON_UuidToString(const ON_UUID &id, char *s);
/// The identifier's text in s; returns its characters.
BK_EXPORT const char *ON_UuidToString(const ON_UUID &id, ON_String &s);

/// A colour packed as red, green, blue and alpha bytes (red lowest); 0xFFFFFFFF is unset.
class BK_EXPORT ON_Color {
public:
    static const ON_Color UnsetColor;
    ON_Color() = default;
    explicit ON_Color(unsigned int packed) : m_color(packed) {}
    ON_Color(int red, int green, int blue, int alpha = 0);
    int Red() const { return static_cast<int>(m_color & 0xFFu); }
    int Green() const { return static_cast<int>((m_color >> 8) & 0xFFu); }
    int Blue() const { return static_cast<int>((m_color >> 16) & 0xFFu); }
    int Alpha() const { return static_cast<int>((m_color >> 24) & 0xFFu); }
    operator unsigned int() const { return m_color; }
    bool operator==(const ON_Color &o) const { return m_color == o.m_color; }
    bool operator!=(const ON_Color &o) const { return m_color != o.m_color; }

private:
    unsigned int m_color = 0;
};

/// Chunk type codes of the 3dm layout. A code with the short bit set carries its value in the
/// length field and has no body; one with the crc bit set ends with the CRC-32 of its body.
namespace ON_3dmTypecode {
constexpr unsigned int SHORT = 0x80000000u;
constexpr unsigned int CRC = 0x00008000u;
constexpr unsigned int COMMENTBLOCK = 0x00000001u;
constexpr unsigned int ENDOFFILE = 0x00007FFFu;
constexpr unsigned int ENDOFTABLE = 0xFFFFFFFFu;
constexpr unsigned int MATERIAL_TABLE = 0x10000010u;
constexpr unsigned int LAYER_TABLE = 0x10000011u;
constexpr unsigned int LIGHT_TABLE = 0x10000012u;
constexpr unsigned int OBJECT_TABLE = 0x10000013u;
constexpr unsigned int PROPERTIES_TABLE = 0x10000014u;
constexpr unsigned int SETTINGS_TABLE = 0x10000015u;
constexpr unsigned int BITMAP_TABLE = 0x10000016u;
constexpr unsigned int USER_TABLE = 0x10000017u;
constexpr unsigned int GROUP_TABLE = 0x10000018u;
constexpr unsigned int FONT_TABLE = 0x10000019u;
constexpr unsigned int DIMSTYLE_TABLE = 0x10000020u;
constexpr unsigned int INSTANCE_DEFINITION_TABLE = 0x10000021u;
constexpr unsigned int HATCHPATTERN_TABLE = 0x10000022u;
constexpr unsigned int LINETYPE_TABLE = 0x10000023u;
constexpr unsigned int TEXTURE_MAPPING_TABLE = 0x10000025u;
constexpr unsigned int HISTORYRECORD_TABLE = 0x10000026u;
constexpr unsigned int PROPERTIES_REVISIONHISTORY = 0x20008021u;
constexpr unsigned int PROPERTIES_NOTES = 0x20008022u;
constexpr unsigned int PROPERTIES_APPLICATION = 0x20008024u;
constexpr unsigned int PROPERTIES_OPENNURBS_VERSION = 0xA0000026u;
constexpr unsigned int SETTINGS_UNITSANDTOLS = 0x20008031u;
constexpr unsigned int LAYER_RECORD = 0x20008050u;
constexpr unsigned int OBJECT_RECORD = 0x20008070u;
}  // namespace ON_3dmTypecode

/// Tables of a 3dm archive, as bits of ONX_Model::Read's table filter (0 reads every table).
enum class ON_3dmArchiveTableType : unsigned int {
    Unset = 0,
    start_section = 1,
    properties_table = 2,
    settings_table = 4,
    bitmap_table = 8,
    texture_mapping_table = 0x10,
    material_table = 0x20,
    linetype_table = 0x40,
    layer_table = 0x80,
    group_table = 0x100,
    text_style_table = 0x200,
    dimension_style_table = 0x400,
    light_table = 0x800,
    hatchpattern_table = 0x1000,
    instance_definition_table = 0x2000,
    object_table = 0x4000,
    historyrecord_table = 0x8000,
    user_table = 0x10000
};

/// A byte stream with the 3dm chunk layout on top. Derived classes supply the stream through the
/// virtual operations; everything else works on them. Reading never goes past the innermost
/// open chunk, checks chunk lengths and CRCs and fails (with a line in the error log when one is
/// set) instead of reading past the bytes there are.
class BK_EXPORT ON_BinaryArchive {
public:
    explicit ON_BinaryArchive(ON::archive_mode mode);
    ON_BinaryArchive(const ON_BinaryArchive &) = delete;
    ON_BinaryArchive &operator=(const ON_BinaryArchive &) = delete;
    virtual ~ON_BinaryArchive();

    // The stream operations, in the order of their slots.
    virtual uint64_t CurrentPosition() const = 0;
    /// Moves by a signed offset; false (position unchanged) when that leaves the stream.
    virtual bool SeekFromCurrentPosition(int offset) = 0;
    virtual bool SeekToStart() = 0;
    virtual bool AtEnd() const = 0;
    /// Reads up to count bytes and returns how many were read.
    virtual size_t Read(size_t count, void *buffer) = 0;
    /// Writes count bytes and returns how many were written.
    virtual size_t Write(size_t count, const void *buffer) = 0;
    virtual bool Flush() = 0;
    /// Asks the application that owns user data to load; this toolkit has none and declines.
    virtual bool LoadUserDataApplication(ON_UUID application_id);

    ON::archive_mode Mode() const { return m_mode; }
    bool ReadMode() const { return m_mode == ON::read || m_mode == ON::read3dm || m_mode == ON::readwrite; }
    bool WriteMode() const { return m_mode == ON::write || m_mode == ON::write3dm || m_mode == ON::readwrite; }
    /// The 3dm version being read or written (0 before the start section).
    int Archive3dmVersion() const { return m_3dm_version; }
    /// Receives read and write errors (not owned; null for none).
    void SetArchiveErrorLog(ON_TextLog *log) { m_error_log = log; }
    ON_TextLog *ArchiveErrorLog() const { return m_error_log; }
    /// Number of errors met so far.
    int ErrorCount() const { return m_error_count; }

    // Plain values, little-endian.
    bool WriteByte(size_t count, const void *p);
    bool ReadByte(size_t count, void *p);
    bool WriteBool(bool b);
    bool ReadBool(bool *b);
    bool WriteChar(unsigned char c);
    bool ReadChar(unsigned char *c);
    bool WriteInt(int i);
    bool ReadInt(int *i);
    bool WriteInt(unsigned int i);
    bool ReadInt(unsigned int *i);
    bool WriteBigInt(int64_t i);
    bool ReadBigInt(int64_t *i);
    bool WriteDouble(double d);
    bool ReadDouble(double *d);
    bool WriteDouble(size_t count, const double *d);
    bool ReadDouble(size_t count, double *d);
    bool WriteUuid(const ON_UUID &id);
    bool ReadUuid(ON_UUID &id);
    bool WriteColor(const ON_Color &c);
    bool ReadColor(ON_Color &c);
    /// UTF-8 text with its byte count.
    bool WriteString(const ON_String &s);
    bool ReadString(ON_String &s);
    /// UTF-16 text: the count of 16-bit units with the terminating zero (0 for empty text), then
    /// the units.
    bool WriteString(const ON_wString &s);
    bool ReadString(ON_wString &s);
    /// A count followed by that many ints.
    bool WriteIntArray(int count, const int *a);
    /// Reads a count and the ints; the count must fit in the bytes left.
    bool ReadIntArray(std::vector<int> &a);
    /// A zlib-compressed copy of the bytes, with their size and CRC.
    bool WriteCompressedBuffer(size_t sizeof_buffer, const void *buffer);
    /// Size of the compressed buffer that starts at the current position (nothing is consumed).
    bool ReadCompressedBufferSize(size_t *sizeof_buffer);
    /// Reads a compressed buffer of exactly sizeof_buffer bytes; *bFailedCRC tells a damaged one.
    bool ReadCompressedBuffer(size_t sizeof_buffer, void *buffer, bool *bFailedCRC);

    // Chunks.
    bool BeginWrite3dmChunk(unsigned int typecode, int64_t value = 0);
    bool EndWrite3dmChunk();
    /// Reads a chunk header; short chunks give their value and are complete at once.
    bool BeginRead3dmChunk(unsigned int *typecode, int64_t *value);
    /// Ends the chunk: one read to its end must match its CRC; the rest of one read in part is
    /// skipped.
    bool EndRead3dmChunk();
    /// The type code and value of the next chunk, which is left unread.
    bool PeekAt3dmChunkType(unsigned int *typecode, int64_t *value);
    /// A chunk's layout version, major and minor in one byte.
    bool Write3dmChunkVersion(int major, int minor);
    bool Read3dmChunkVersion(int *major, int *minor);
    /// Bytes left in the innermost open chunk (those of the stream when none is open).
    uint64_t BytesLeftInChunk() const;
    /// Number of open chunks.
    int ChunkDepth() const { return static_cast<int>(m_chunks.size()); }

    // The start section and the properties.
    /// Writes the file header for version 4 or 8 (0 means 4) and the comment.
    bool Write3dmStartSection(int version, const char *start_section_comment);
    /// Reads the file header and the comment block.
    bool Read3dmStartSection(int *version, ON_String &start_section_comment);
    bool Write3dmProperties(const ON_3dmProperties &properties);
    bool Read3dmProperties(ON_3dmProperties &properties);
    /// Writes the end mark (holding the archive's length) after the last table.
    bool Write3dmEndMark();

    // Objects.
    /// Writes a curve, surface or B-rep of this toolkit with its class.
    bool WriteObject(const ON_Object &object);
    /// Reads an object written by WriteObject; 1 read, 3 an unknown class (skipped), 0 failure.
    int ReadObject(ON_Object **object);

    /// Records a read or write failure; returns false.
    bool Fail(const char *format, ...) __attribute__((format(printf, 2, 3)));

protected:
    /// For derived readers that know the stream's size: reads fail beyond it.
    void SetStreamSize(uint64_t size) { m_stream_size = size; m_stream_size_known = true; }

private:
    struct Chunk {
        unsigned int typecode;
        uint64_t body_start;  // position after the header
        uint64_t body_end;    // reading: end of the body
        uint32_t crc;         // writing: CRC of the body so far
    };
    bool RawWrite(size_t count, const void *p);
    bool WriteHeaderValue(uint64_t v, int size);
    bool ReadHeaderValue(uint64_t *v, int size);
    bool WriteObjectData(const ON_Object &object);
    int ReadObjectData(const ON_UUID &class_id, ON_Object **object, bool *exact);
    bool WriteExtrusion(const class ON_Extrusion &extrusion);
    int ReadExtrusion(ON_Object **object, bool *exact);
    bool RawRead(size_t count, void *p);
    bool SeekForward(uint64_t count);
    bool SeekTo(uint64_t position);
    int ReadBrepBody(ON_Brep &brep);
    bool skip_box_and_rest();
    int LengthSize() const { return m_3dm_version >= 5 ? 8 : 4; }

    ON::archive_mode m_mode;
    int m_3dm_version = 0;
    ON_TextLog *m_error_log = nullptr;
    int m_error_count = 0;
    std::vector<Chunk> m_chunks;
    bool m_stream_size_known = false;
    uint64_t m_stream_size = 0;
    int m_object_depth = 0;
};

/// An archive over a stdio file; the caller opens and closes the file.
class BK_EXPORT ON_BinaryFile : public ON_BinaryArchive {
public:
    ON_BinaryFile(ON::archive_mode mode, FILE *fp);
    ~ON_BinaryFile() override;
    uint64_t CurrentPosition() const override;
    bool SeekFromCurrentPosition(int offset) override;
    bool SeekToStart() override;
    bool AtEnd() const override;
    size_t Read(size_t count, void *buffer) override;
    size_t Write(size_t count, const void *buffer) override;
    bool Flush() override;

private:
    FILE *m_fp;
    uint64_t m_size = 0;
};
