// The JT reader filter: finds the shape LOD elements of the shape segments, decodes version-8
// tri-strip data or the topologically compressed meshes of version 9 onwards, and writes one
// BoT per mesh under "all". Version-8 failures end the import before anything is written; a
// damaged topological mesh is skipped.

#include <math.h>
#include <stdio.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include <zlib.h>

#include <dbwrite/wdb.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/log.h>

#include "jt.h"

namespace jt {

namespace {

constexpr uint32_t kModelJt = 4; // ZU_MIME_MODEL_JT
// Upper limit for the high-degree mask count in read_topological_mesh.
constexpr uint32_t kMaxValues = 100000000;
constexpr uint64_t kMaxInflation = 1100;
// Selectors for is_shape_lod_type. Both kinds go through the same readers; in version 8 they
// differ in whether a run of vertices is cut up as a strip or as a fan.
constexpr uint8_t kTriStrip = 0xAB;
constexpr uint8_t kPolygonSet = 0x9F;

// A failure on the second byte leaves the cursor one byte further on, so callers give up instead
// of trying again.
bool read_u16(Cursor &c, uint32_t &v) {
    uint8_t a = 0, b = 0;
    if (!c.read_u8(a) || !c.read_u8(b))
        return false;
    v = c.little_endian ? uint32_t(b) << 8 | a : uint32_t(a) << 8 | b;
    return true;
}

bool read_f32(Cursor &c, float &f) {
    uint32_t u = 0;
    if (!c.read_u32(u))
        return false;
    f = std::bit_cast<float>(u);
    return true;
}

// The value range of one axis and the number of bits in its codes. The version-8 reader accepts 1
// to 32 bits here, the topological reader just 0, which stands for unquantized floats.
struct Quantizer {
    float min = 0, max = 0;
    uint8_t bits = 0;
};

bool read_quantizer(Cursor &c, Quantizer &q) {
    return read_f32(c, q.min) && read_f32(c, q.max) && c.read_u8(q.bits);
}

// Gives back false so that a caller can set the message and leave in one return statement.
bool fail(std::string &error, const char *msg) {
    error = msg;
    return false;
}

} // namespace

// Reads the fixed fields, the strip boundaries and then the vertices, in one of two encodings, and
// last turns the runs between boundaries into triangles. Vertices are not shared between strips:
// each record or index yields its own. On failure mesh may be partly filled and has to be
// discarded.
bool read_tristrip_mesh(const File &file, const Element &element, Mesh &mesh, std::string &error) {
    const uint64_t size = file.data.size();
    if (element.data_offset > size || element.data_length > size - element.data_offset)
        return fail(error, "JT Tri-Strip element data is outside the file");
    const bool polygons = is_shape_lod_type(element, file.little_endian, kPolygonSet);
    const uint64_t end = element.data_offset + element.data_length;

    // The fixed fields
    Cursor c(file, element.data_offset);
    uint32_t v1 = 0, v2 = 0, v3 = 0, binding = 0;
    uint8_t bits6 = 0, skip = 0, normal = 0, texture = 0, colour = 0, bits17 = 0;
    bool ok = read_u16(c, v1) && c.read_u32(binding) && c.read_u8(bits6);
    for (int i = 0; ok && i < 3; ++i)
        ok = c.read_u8(skip);
    ok = ok && read_u16(c, v2) && read_u16(c, v3) && c.read_u8(normal) && c.read_u8(texture) &&
         c.read_u8(colour) && c.read_u8(bits17);
    for (int i = 0; ok && i < 3; ++i)
        ok = c.read_u8(skip);
    if (!ok)
        return fail(error, "truncated JT 8 Tri-Strip element metadata");
    if (v1 != 1 || v2 != 1 || v3 != 1)
        return fail(error, "unsupported JT 8 Tri-Strip element version");
    // Both bit counts must agree on whether the vertices are quantized, because bits17 alone picks
    // the branch below.
    if ((bits6 == 0) != (bits17 == 0))
        return fail(error, "inconsistent JT 8 vertex quantization parameters");
    if (normal > 1 || texture > 1 || colour > 1)
        return fail(error, "JT 8 per-facet or per-primitive vertex attributes are not yet supported");

    std::vector<int32_t> primitives;
    // int32_packet takes a position and reports the bytes it consumed in used; the cursor does not
    // move by itself, so pos has to be advanced before the next read.
    uint64_t used = 0;
    if (!file.int32_packet(c.pos, Predictor::Stride1, primitives, used, error))
        return false;
    c.pos += used;

    mesh = Mesh();
    // How far a boundary value advances per vertex. Boundaries count coordinates, not vertices, so
    // this is 3 for bare points and the full record width when attributes are interleaved.
    uint64_t unit = 3;
    if (bits17 == 0) {
        // Lossless vertex records, stored or deflated
        uint32_t u = 0, z = 0;
        // u is the size after unpacking. z is signed: a positive value is the deflated size, a
        // negative one means that many bytes stored as they are, and zero is refused.
        if (!c.read_u32(u) || !c.read_u32(z) || int32_t(u) < 0 || z == 0 || c.pos > end)
            return fail(error, "invalid JT 8 lossless vertex data header");
        const int32_t zs = int32_t(z);
        // Negated in 64 bits, since the smallest int32_t has no positive counterpart in 32.
        const uint64_t stored = zs < 0 ? uint64_t(-int64_t(zs)) : uint64_t(zs);
        if (end - c.pos < stored)
            return fail(error, "truncated JT 8 lossless vertex data");
        // zlib expands at most about 1032 times: a larger claimed size is refused before
        // anything is sized by it.
        if (zs > 0 && uint64_t(u) > stored * kMaxInflation)
            return fail(error, "cannot inflate JT 8 lossless vertex data");
        std::vector<uint8_t> bytes;
        if (zs < 0) {
            if (stored != u)
                return fail(error, "invalid JT 8 uncompressed vertex data size");
            bytes.assign(file.data.begin() + c.pos, file.data.begin() + c.pos + stored);
        } else {
            bytes.resize(u);
            // out goes in as the buffer's capacity and comes back as the bytes written. Anything
            // short of u is refused, as the rest of the buffer would be zeros read as vertices.
            uLongf out = u;
            if (uncompress(bytes.data(), &out, file.data.data() + c.pos, uLong(stored)) != Z_OK ||
                out != u)
                return fail(error, "cannot inflate JT 8 lossless vertex data");
        }
        // Floats per vertex. With normals alone it is 6, or 24 bytes, so u = 240 gives 10 vertices
        // and a boundary value of 24 means vertex 4.
        const uint64_t stride = 3 + 2 * texture + 3 * normal + 3 * colour;
        if (u == 0 || u % (4 * stride) != 0)
            return fail(error, "JT 8 vertex data does not match its attribute bindings");
        // Wrapping the bytes in a File lets a Cursor read them in the byte order of the source
        // file.
        File records;
        records.data = std::move(bytes);
        records.little_endian = file.little_endian;
        Cursor r(records, 0);
        const uint64_t count = u / (4 * stride);
        mesh.vertices.reserve(size_t(count * 3));
        for (uint64_t i = 0; i < count; ++i) {
            // The position comes last in a record, so the attributes before it are stepped over.
            // The moves and reads need no test because u is a whole number of records.
            r.pos += 4 * (stride - 3);
            for (int k = 0; k < 3; ++k) {
                float f = 0;
                read_f32(r, f);
                mesh.vertices.push_back(f);
            }
        }
        unit = stride;
    } else {
        // Quantized coordinates
        if (normal || texture || colour)
            return fail(error, "quantized JT 8 vertex attributes are not yet supported");
        Quantizer q[3];
        for (Quantizer &qz : q)
            if (!read_quantizer(c, qz) || qz.bits < 1 || qz.bits > 32 || qz.max < qz.min)
                return fail(error, "invalid JT 8 point quantizer");
        uint32_t n = 0;
        if (!c.read_u32(n) || int32_t(n) < 0)
            return fail(error, "invalid JT 8 quantized vertex count");
        std::vector<int32_t> codes[3], indices;
        // The three axes are stored one after another, each as n codes, and the index packet after
        // them picks codes for every strip vertex. An index may recur, so the result can hold more
        // vertices than n.
        for (auto &axis : codes) {
            if (!file.int32_packet(c.pos, Predictor::Lag1, axis, used, error))
                return false;
            c.pos += used;
            if (axis.size() != n)
                return fail(error, "JT 8 quantized coordinate arrays have inconsistent lengths");
        }
        if (!file.int32_packet(c.pos, Predictor::StripIndex, indices, used, error))
            return false;
        mesh.vertices.reserve(indices.size() * 3);
        for (int32_t j : indices) {
            if (j < 0 || uint32_t(j) >= n)
                return fail(error, "JT 8 quantized vertex index is outside the coordinate arrays");
            for (int k = 0; k < 3; ++k) {
                // The highest code maps to max and code 0 to min. With 8 bits, min 0 and max 51,
                // top is 255 and code 5 becomes 5 * 51 / 255 = 1.
                const double top = q[k].bits == 32 ? 4294967295.0 : double((1ull << q[k].bits) - 1);
                // Taken as unsigned because a 32-bit code may fill the sign bit. For fewer bits a
                // negative value becomes huge and fails the range test.
                const uint32_t code = uint32_t(codes[k][size_t(j)]);
                if (double(code) > top)
                    return fail(error, "JT 8 quantized coordinate code exceeds its bit range");
                const float span = q[k].max - q[k].min;
                mesh.vertices.push_back(std::fma(double(code), double(span) / top, double(q[k].min)));
            }
        }
    }

    // Strip boundaries
    const uint64_t nverts = mesh.vertices.size() / 3;
    if (primitives.size() < 2 || primitives[0] != 0)
        return fail(error, "JT 8 triangle strip index list has no valid boundaries");
    std::vector<uint64_t> bounds;
    bounds.reserve(primitives.size() + 1);
    // Turns the boundaries into vertex numbers that never decrease and stay within the vertex
    // array, which is what lets the triangle loop below index without further tests.
    for (int32_t p : primitives) {
        if (p < 0 || uint64_t(p) % unit != 0)
            return fail(error, "invalid JT 8 triangle strip boundary");
        const uint64_t b = uint64_t(p) / unit;
        if (b > nverts || (!bounds.empty() && b < bounds.back()))
            return fail(error, "JT 8 triangle strip boundary is outside the vertex data");
        bounds.push_back(b);
    }
    // The vertices after the last boundary form one more run: bounds 0, 4, 9 with 12 vertices
    // become 0, 4, 9, 12.
    if (bounds.back() != nverts)
        bounds.push_back(nverts);
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const int32_t s = int32_t(bounds[k]), e = int32_t(bounds[k + 1]);
        // Repeated boundaries give empty runs, and one or two vertices make no triangle; both are
        // passed over.
        if (e - s < 3)
            continue;
        if (polygons) {
            // A fan around the first vertex: vertices 0 to 4 give (0,1,2), (0,2,3) and (0,3,4).
            for (int32_t i = s + 2; i < e; ++i)
                mesh.triangles.insert(mesh.triangles.end(), {s, i - 1, i});
        } else {
            mesh.triangles.insert(mesh.triangles.end(), {s, s + 1, s + 2});
            for (int32_t i = s + 3; i < e; ++i) {
                // Winding alternates along a strip, so every second triangle swaps its first two
                // corners to face the same way as the rest. Vertices 0 to 4 give (0,1,2), (2,1,3)
                // and (2,3,4). The BoT is written as counter-clockwise and relies on this.
                if ((i - s) % 2 == 0)
                    mesh.triangles.insert(mesh.triangles.end(), {i - 2, i - 1, i});
                else
                    mesh.triangles.insert(mesh.triangles.end(), {i - 1, i - 2, i});
            }
        }
    }
    if (mesh.triangles.empty())
        return fail(error, "JT 8 mesh primitives contain no non-degenerate triangles");
    return true;
}

// Collects the symbol streams, then the coordinates, and lets decode_topology rebuild the
// triangles from the symbols. Nothing marks where a stream begins except the end of the one before
// it, so the order of the reads must not change.
bool read_topological_mesh(const File &file, const Element &element, Mesh &mesh,
                           std::string &error) {
    const uint64_t size = file.data.size();
    if (element.data_offset > size || element.data_length > size - element.data_offset)
        return fail(error, "element is not a supported JT topological mesh Shape LOD");
    Cursor c(file, element.data_offset);
    uint8_t a = 0, b = 0, v9 = 0, v1 = 0, v2 = 0;
    uint32_t id = 0;
    // The 28 bytes are tested before pos jumps over them, since the jump itself checks nothing.
    bool ok = c.read_u8(a) && c.read_u8(b) && c.left() >= 28;
    if (ok)
        c.pos += 28;
    ok = ok && c.read_u8(v9) && c.read_u32(id) && c.read_u8(v1) && c.read_u32(id) && c.read_u8(v2);
    if (!ok || a != 1 || b != 1 || v9 != 9 || v1 != 1 || v2 != 1)
        return fail(error, "invalid JT topologically compressed mesh header");

    // The symbol streams
    uint64_t used = 0;
    // Decodes one packet at the cursor and steps past it; after a failure the cursor stays put and
    // error holds the decoder's message.
    auto stream = [&](Predictor p, std::vector<int32_t> &out) {
        if (!file.int32_packet2(c.pos, p, out, used, error))
            return false;
        c.pos += used;
        return true;
    };
    TopologyStreams s;
    for (auto &d : s.face_degrees)
        if (!stream(Predictor::Null, d))
            return false;
    if (!stream(Predictor::Null, s.vertex_valences) || !stream(Predictor::Null, s.vertex_groups) ||
        !stream(Predictor::Lag1, s.vertex_flags))
        return false;
    std::vector<int32_t> words;
    for (auto &m : s.face_attribute_masks) {
        if (!stream(Predictor::Null, words))
            return false;
        m.assign(words.size(), 0);
        // Passing through uint32_t stops sign extension: a word of -1 must fill the low 32 bits
        // and leave the upper half clear for the step below.
        for (size_t i = 0; i < words.size(); ++i)
            m[i] = uint32_t(words[i]);
    }
    std::string ignored;
    // The last mask group is wider than 32 bits, and its upper halves come as a second stream that
    // must pair up one to one with the first. A decoding failure and a length mismatch share one
    // message.
    if (!file.int32_packet2(c.pos, Predictor::Null, words, used, ignored) ||
        words.size() != s.face_attribute_masks[7].size())
        return fail(error, "JT topological face attribute mask streams have inconsistent lengths");
    c.pos += used;
    for (size_t i = 0; i < words.size(); ++i)
        s.face_attribute_masks[7][i] |= uint64_t(uint32_t(words[i])) << 32;
    uint32_t nhigh = 0;
    if (!c.read_u32(nhigh) || nhigh > kMaxValues)
        return fail(error, "invalid JT high-degree face attribute mask count");
    // Dividing what is left avoids a product and shows that the file can hold nhigh words before
    // the vector is sized, so the reads in the loop cannot fail.
    if (c.left() / 4 < nhigh)
        return fail(error, "truncated JT high-degree face attribute masks");
    s.high_degree_masks.resize(nhigh);
    for (uint32_t &w : s.high_degree_masks)
        c.read_u32(w);
    if (!stream(Predictor::Lag1, s.split_face_symbols) ||
        !stream(Predictor::Null, s.split_face_positions))
        return false;

    // The vertex records
    uint32_t hash = 0;
    uint64_t vbinding = 0;
    if (!c.read_u32(hash) || !c.read_u64(vbinding) || !c.read_u32(hash))
        return fail(error, "truncated JT topological vertex binding");
    uint32_t t = 0, na = 0, nc = 0;
    uint8_t comps = 0;
    // Kept so that the message can tell where in the file the counts were read.
    const uint64_t at = c.pos;
    ok = c.read_u32(t) && c.read_u32(na) && c.read_u32(nc) && c.read_u8(comps);
    // There must be one coordinate per topological vertex, with three components. The message is a
    // temporary string, but fail copies it before the full expression ends.
    if (!ok || comps != 3 || int32_t(t) < 0 || nc != t)
        return fail(error, ("invalid JT topological vertex record counts at " + std::to_string(at) +
                            " (topological " + std::to_string(int32_t(t)) + ", attributes " +
                            std::to_string(int32_t(na)) + ", coordinates " +
                            std::to_string(int32_t(nc)) + ")")
                               .c_str());
    for (int k = 0; k < 3; ++k) {
        Quantizer q;
        // With a bit count of 0 the coordinate streams hold the bit patterns of floats, which is
        // how they are read below; codes would need scaling first.
        if (!read_quantizer(c, q) || q.bits != 0)
            return fail(error, "only lossless JT 10 topological coordinates are currently supported");
    }
    std::vector<int32_t> xyz[3];
    for (auto &axis : xyz) {
        std::string e;
        // A stream of any length other than t is refused, because the loop below reads t values
        // from all three axes.
        if (!file.int32_packet2(c.pos, Predictor::Lag1, axis, used, e) || axis.size() != t)
            return fail(error, "JT topological coordinate streams have inconsistent lengths");
        c.pos += used;
    }
    mesh = Mesh();
    mesh.vertices.reserve(size_t(t) * 3);
    for (uint32_t i = 0; i < t; ++i)
        for (int k = 0; k < 3; ++k) {
            const uint32_t bitsv = uint32_t(xyz[k][i]);
            // An exponent of all ones means infinity or NaN, and neither may reach the BoT.
            if ((bitsv & 0x7F800000u) == 0x7F800000u)
                return fail(error, "JT topological coordinate is not finite");
            mesh.vertices.push_back(std::bit_cast<float>(bitsv));
        }

    TopologyResult r;
    if (!decode_topology(s, r, error))
        return false;
    if (r.triangles.empty())
        return fail(error, "JT topological mesh contains no triangles");
    // The triangles come from the symbol streams and t from the vertex records, so nothing before
    // this point ties the indices to the vertex array.
    for (int32_t i : r.triangles)
        if (i < 0 || uint32_t(i) >= t)
            return fail(error, "JT topology references a coordinate outside the vertex array");
    mesh.triangles = std::move(r.triangles);
    return true;
}

} // namespace jt

// A cheap test of the first eight bytes, with 1 for a match and 0 for anything else, including a
// null path or a short file. The full signature and version are left to File::parse.
int jt_can_read(const char *path) {
    if (!path)
        return 0;
    FILE *fp = fopen(path, "rb");
    if (!fp)
        return 0;
    char head[8];
    const bool ok = fread(head, 1, 8, fp) == 8 && std::string(head, 8) == "Version ";
    fclose(fp);
    return ok ? 1 : 0;
}

namespace {

// Decodes the whole file into meshes first and then writes, so a decoding error comes up before
// the database is touched. Returns 1 on success and 0 after logging the reason.
int import_jt(gcv_context *context, const gcv_opts *opts, const char *path) {
    jt::File file;
    std::string error;
    if (!file.load(path, error)) {
        zu_log("JT import failed: %s: %s\n", path, error.c_str());
        return 0;
    }
    std::vector<jt::Mesh> meshes;
    for (size_t index = 0; index < file.toc.size(); ++index) {
        const uint32_t type = file.toc[index].segment_attributes >> 24;
        // The type is the top byte of the attributes, which segment_elements checks against the
        // segment's own header. Other segment types are not opened, so damage inside them does not
        // stop the import.
        if (type < 6 || type > 16)
            continue;
        std::vector<jt::Element> elements;
        if (!file.segment_elements(file.toc[index], elements, error)) {
            zu_log("JT import failed: %s: %s\n", path, error.c_str());
            return 0;
        }
        for (const jt::Element &el : elements) {
            // Files older than version 8 yield no meshes and end in the message about no supported
            // geometry.
            if (file.major_version < 8 ||
                !(jt::is_shape_lod_type(el, file.little_endian, jt::kTriStrip) ||
                  jt::is_shape_lod_type(el, file.little_endian, jt::kPolygonSet)))
                continue;
            jt::Mesh mesh;
            if (file.major_version == 8) {
                if (!jt::read_tristrip_mesh(file, el, mesh, error)) {
                    zu_log("JT import failed: %s: %s\n", path, error.c_str());
                    return 0;
                }
            } else if (!jt::read_topological_mesh(file, el, mesh, error)) {
                // The skip costs one element; others in the same segment are still tried.
                zu_log("JT topological mesh in TOC entry %zu skipped: %s\n", index, error.c_str());
                continue;
            }
            meshes.push_back(std::move(mesh));
        }
    }

    rt_wdb *wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);
    mk_id_units(wdbp, "Conversion from JT format", "mm");
    if (meshes.empty()) {
        zu_log("JT import failed: %s: no supported renderable mesh geometry found\n", path);
        return 0;
    }
    zu_list members;
    ZU_LIST_INIT(&members);
    for (size_t i = 0; i < meshes.size(); ++i) {
        jt::Mesh &m = meshes[i];
        // Numbered by position among the decoded meshes, so a skipped one leaves no gap: if the
        // second of three fails, the names are jt_mesh_1.bot and jt_mesh_2.bot.
        const std::string name = "jt_mesh_" + std::to_string(i + 1) + ".bot";
        std::vector<fastf_t> verts(m.vertices.size());
        // Coordinates are widened from float and scaled here, in the caller's unit factor, so the
        // readers above stay free of units.
        for (size_t k = 0; k < verts.size(); ++k)
            verts[k] = m.vertices[k] * opts->scale_factor;
        std::vector<int> faces(m.triangles.begin(), m.triangles.end());
        if (mk_bot(wdbp, name.c_str(), RT_BOT_SOLID, RT_BOT_CCW, 0, verts.size() / 3,
                   faces.size() / 3, verts.data(), faces.data(), nullptr, nullptr) != 0) {
            zu_log("JT import failed: cannot create %s\n", name.c_str());
            // The list owns the members added so far and must be released on this path too. BoTs
            // already written stay in the database.
            mk_freemembers(&members);
            return 0;
        }
        mk_addmember(name.c_str(), &members, nullptr, WMOP_UNION);
    }
    // One combination joins the BoTs by union; it comes last because the member list is complete
    // only now.
    mk_comb(wdbp, "all", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    mk_freemembers(&members);
    return 1;
}

} // namespace

// The third argument is ignored, so the general options are the sole settings that affect the
// result.
int jt_read(gcv_context *context, const gcv_opts *opts, const void *, const char *path) {
    // No exception leaves the filter: memory exhaustion ends the import like any other failure.
    try {
        return import_jt(context, opts, path);
    } catch (const std::exception &e) {
        zu_log("JT import failed: %s: %s\n", path, e.what());
        return 0;
    }
}

const gcv_filter gcv_conv_jt_read = {"JT Reader", GCV_FILTER_READ, jt::kModelJt, jt_can_read,
                                     nullptr, nullptr, jt_read};
