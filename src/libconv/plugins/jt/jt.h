#pragma once
// The JT reader plug-in: the file container (header, table of contents, logical elements of the
// shape segments) and the Int32 packet decoders of the mesh data.

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace jt {

/// A 16-byte GUID as stored in the file.
using Guid = std::array<uint8_t, 16>;

/// One table-of-contents entry.
struct TocEntry {
    Guid segment_id{};
    uint64_t segment_offset = 0;
    uint32_t segment_length = 0;
    uint32_t segment_attributes = 0;
};

/// One logical element of a segment; offsets index the file's bytes.
struct Element {
    Guid type_id{};
    uint8_t base_type = 0;
    int32_t object_id = -1;
    uint64_t data_offset = 0;
    uint32_t data_length = 0;
};

/// The residual predictor types of the Int32 packets.
enum class Predictor : uint8_t {
    Lag1 = 0,
    Lag2 = 1,
    Stride1 = 2,
    Stride2 = 3,
    StripIndex = 4,
    Ramp = 5,
    Xor1 = 6,
    Xor2 = 7,
    Null = 8 // the standard's NULL predictor (NULL itself is a C macro)
};

/// A whole JT file in memory with its header and table of contents.
struct File {
    std::string version_text;
    uint32_t major_version = 0;
    uint32_t minor_version = 0;
    bool little_endian = false;
    uint64_t toc_offset = 0;
    Guid lsg_segment_id{};
    std::vector<TocEntry> toc;
    std::vector<uint8_t> data;

    /// Reads the file at path and its table of contents; false with a message on failure.
    bool load(const std::string &path, std::string &error);
    /// Parses the bytes already held in data (the in-memory half of load).
    bool parse(std::string &error);
    /// The logical elements of the segment an entry names; false with a message on failure.
    bool segment_elements(const TocEntry &entry, std::vector<Element> &elements,
                          std::string &error) const;

    /// Decodes one version-8 Int32 compressed data packet at offset.
    bool int32_packet(uint64_t offset, Predictor predictor, std::vector<int32_t> &values,
                      uint64_t &consumed, std::string &error) const;
    /// Decodes one Int32 CDP2 packet at offset and restores its residuals.
    bool int32_packet2(uint64_t offset, Predictor predictor, std::vector<int32_t> &values,
                       uint64_t &consumed, std::string &error) const;
    /// One CDP2 packet at a nesting depth; a count of -1 reads the count from the packet.
    bool decode_cdp2(uint64_t offset, int depth, int64_t count, std::vector<int32_t> &values,
                     uint64_t &consumed, std::string &error) const;

  private:
    bool decode_arithmetic(uint64_t &pos, int depth, int64_t count, std::vector<int32_t> &values,
                           std::string &error) const;
};

/// A read position in a file, reading integers in the file's byte order.
struct Cursor {
    const File &file;
    bool little_endian;
    uint64_t pos;

    Cursor(const File &f, uint64_t at) : file(f), little_endian(f.little_endian), pos(at) {}
    /// Bytes left before the end of the file.
    uint64_t left() const { return pos < file.data.size() ? file.data.size() - pos : 0; }
    bool read_u8(uint8_t &v);
    bool read_u32(uint32_t &v);
    bool read_u64(uint64_t &v);
    bool read_guid(Guid &g);
};

/// True when the element's type is the shape LOD element of the selector (0xAB, 0x9F).
bool is_shape_lod_type(const Element &element, bool little_endian, uint8_t selector);

/// Restores predicted values from their residuals in place.
void unpack_residuals(std::vector<int32_t> &values, Predictor predictor);
/// The adaptive-width Bitlength code of versions below 10.
bool bitlength_decode(const std::vector<uint32_t> &words, uint64_t bits, int64_t count,
                      std::vector<int32_t> &values, std::string &error);
/// The fixed- and variable-width Bitlength code of version 10 onwards.
bool bitlength10_decode(const std::vector<uint32_t> &words, uint64_t bits, int64_t count,
                        std::vector<int32_t> &values, std::string &error);
/// Reads a nibble-coded integer at pos, advancing it; false when the code text ends first.
bool read_nibble_int(const std::vector<uint32_t> &words, uint64_t bits, uint64_t &pos,
                     int32_t &value);

/// The symbol streams of one topologically compressed mesh element.
struct TopologyStreams {
    std::array<std::vector<int32_t>, 8> face_degrees;
    std::vector<int32_t> vertex_valences;
    std::vector<int32_t> vertex_groups;
    std::vector<int32_t> vertex_flags;
    std::array<std::vector<uint64_t>, 8> face_attribute_masks;
    std::vector<uint32_t> high_degree_masks;
    std::vector<int32_t> split_face_symbols;
    std::vector<int32_t> split_face_positions;
};

/// A dual vertex: one output polygon, its face slots in corner order.
struct DualVertex {
    int32_t group = 0;
    int32_t flags = 0;
    std::vector<int32_t> faces;
};

/// A dual face: one output vertex, the dual vertices around it and their attribute bits.
struct DualFace {
    std::vector<int32_t> vertices;
    std::vector<uint8_t> attribute_bits;
    std::vector<int32_t> attribute_indices;
    int32_t empty_slots = 0;
};

/// The polygons of a decoded topology and their fan triangles.
struct TopologyResult {
    std::vector<std::vector<int32_t>> polygons;
    std::vector<int32_t> polygon_groups;
    std::vector<std::vector<int32_t>> corner_attributes;
    std::vector<int32_t> triangles;
};

/// Appends the fan triangles of a polygon's corners, leaving out those with two equal corners.
void fan_triangles(const std::vector<int32_t> &corners, std::vector<int32_t> &triangles);
/// Rebuilds the polygons of a topologically compressed mesh; false with a message on failure.
bool decode_topology(const TopologyStreams &streams, TopologyResult &result, std::string &error);

/// One imported triangle mesh: x, y, z per vertex in file units, three indices per triangle.
struct Mesh {
    std::vector<double> vertices;
    std::vector<int32_t> triangles;
};

/// Decodes a version-8 Tri-Strip Set or Polygon Set element; false with a message on failure.
bool read_tristrip_mesh(const File &file, const Element &element, Mesh &mesh, std::string &error);
/// Decodes a topologically compressed mesh element of version 9 onwards.
bool read_topological_mesh(const File &file, const Element &element, Mesh &mesh,
                           std::string &error);

} // namespace jt

#include <conv/gcv.h>

/// The plug-in's one filter.
extern const gcv_filter gcv_conv_jt_read;
/// True when the file starts with the JT version word and one space.
int jt_can_read(const char *path);
/// Imports the triangle meshes of a JT file as BoTs under "all"; 1 on success.
int jt_read(gcv_context *context, const gcv_opts *opts, const void *options_data, const char *path);
