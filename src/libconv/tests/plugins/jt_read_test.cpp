// The JT reader filter: the file test, version-8 tri-strip and polygon elements, version-10
// topological meshes with a damaged one skipped, and the installed sample's refusal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tracer/db.h>
#include <tracer/prim/bot.h>

#include "conv_fixture.h"
#include "jt.h"
#include "jt_bytes.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;
using gcv_test::sample;
using jt_test::Bytes;
using jt_test::Segment;
using jt_test::kQuad;
using jt_test::tetra_data;
using jt_test::tristrip_data;

namespace {

// Runs the "JT Reader" filter on small JT files and checks the meshes it leaves in the database or
// the message it logs. A test writes its file into a Scratch directory, calls run, and then reads
// the mesh back through read_bot, which copies it into this plain struct. The loops call fresh()
// before each case because every case looks up the same object names in the shared ctx_.dbip. The
// JtElements tests skip the filter and hand element bytes straight to the mesh readers.
struct Bot {
    bool found = false;
    unsigned mode = 0, orientation = 0;
    std::vector<double> vertices;
    std::vector<int> faces;
};

// An object that does not exist, cannot be read or is of another type comes back with found still
// false, so callers must check found before they trust the other fields.
Bot read_bot(db_i *dbip, const char *name) {
    Bot out;
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return out;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return out;
    if (ip.idb_type == ID_BOT) {
        auto *bot = static_cast<rt_bot_internal *>(ip.idb_ptr);
        out.found = true;
        out.mode = bot->bot_mode;
        out.orientation = bot->orientation;
        // The arrays belong to the internal record and go away when it is freed below, so they are
        // copied here. Both hold three numbers per item: x, y, z for a vertex and three vertex
        // indices for a face.
        out.vertices.assign(bot->vertices, bot->vertices + 3 * bot->num_vertices);
        out.faces.assign(bot->faces, bot->faces + 3 * bot->num_faces);
    }
    // The record was loaded whatever its type, so it is freed for other types as well; the early
    // returns above have nothing to free.
    rt_db_free_internal(&ip);
    return out;
}

class JtRead : public ContextTest {};

TEST_F(JtRead, FileTest) {
    Scratch dir;
    EXPECT_EQ(jt_can_read(nullptr), 0);
    EXPECT_EQ(jt_can_read(dir.file("none.jt").c_str()), 0);
    // Eight bytes are enough for the file test: it wants the word and one space and does not look
    // for a number or a complete header.
    EXPECT_EQ(jt_can_read(dir.write("a.jt", "Version ").c_str()), 1);
    EXPECT_EQ(jt_can_read(dir.write("b.jt", "Version").c_str()), 0);
    // A tab after the word fails the test, yet the file loads.
    const std::string tab = dir.write("c.jt", jt_test::jt_file(8, true, {}, "Version\t8.0"));
    EXPECT_EQ(jt_can_read(tab.c_str()), 0);
    Log log;
    // The filter is run on the file that its own test refused. The file has no segments, so
    // reaching the message about mesh geometry shows that header and table were read without
    // error.
    EXPECT_EQ(run("JT Reader", tab), 0);
    EXPECT_TRUE(log.has("JT import failed: " + tab + ": no supported renderable mesh geometry found\n"))
        << log.text();
}

TEST_F(JtRead, Version8Strips) {
    struct Case {
        const char *name;
        uint8_t selector;
        bool le, deflate;
        uint8_t texture;
        double scale;
        std::vector<int> faces;
    };
    // With texture coordinates the records are 5 floats long: the strip ends at index 20.
    const Case cases[] = {
        {"tri-strip", 0xAB, true, true, 0, 1.0, {0, 1, 2, 2, 1, 3}},
        {"polygon set", 0x9F, true, true, 0, 1.0, {0, 1, 2, 0, 2, 3}},
        {"big-endian stored", 0xAB, false, false, 0, 1.0, {0, 1, 2, 2, 1, 3}},
        {"scaled", 0xAB, true, true, 0, 25.4, {0, 1, 2, 2, 1, 3}},
        {"texture stride", 0xAB, true, true, 1, 1.0, {0, 1, 2, 2, 1, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Scratch dir;
        // The empty type-1 segment comes first, so the reader has to pass over a segment that
        // holds no shape before it finds the mesh.
        const std::string path = dir.write(
            "m.jt", jt_test::jt_file(8, c.le, {Segment{1, {}},
                                             Segment{7, {jt_test::element(c.le, 8, c.selector, 0,
                                                                          tristrip_data(c.le, c.deflate, c.texture))}}}));
        // The scale is set on a copy, so the fixture's own options stay unchanged for the next
        // case.
        gcv_opts opts = opts_;
        opts.scale_factor = c.scale;
        Log log;
        ASSERT_EQ(run("JT Reader", path, {}, &opts), 1) << log.text();
        const Bot bot = read_bot(ctx_.dbip, "jt_mesh_1.bot");
        ASSERT_TRUE(bot.found);
        EXPECT_EQ(bot.mode, unsigned(RT_BOT_SOLID));
        EXPECT_EQ(bot.orientation, unsigned(RT_BOT_CCW));
        EXPECT_EQ(bot.faces, c.faces);
        ASSERT_EQ(bot.vertices.size(), 12u);
        // The index splits into vertex i / 3 and axis i % 3, so i = 7 is the y of vertex 2. For
        // the texture case this also shows that the two extra floats of each record are not taken
        // for coordinates.
        for (size_t i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(bot.vertices[i], kQuad[i / 3][i % 3] * c.scale);
        EXPECT_TRUE(gcv_test::region_shape(ctx_.dbip, "all").found);
        EXPECT_STREQ(ctx_.dbip->dbi_title, "Conversion from JT format");
        // The unit stays 1.0 even at scale 25.4, because the factor has already gone into the
        // vertices.
        EXPECT_DOUBLE_EQ(ctx_.dbip->dbi_local2base, 1.0);
    }
}

TEST_F(JtRead, Version8Failures) {
    struct Case {
        const char *name;
        std::string data;
        const char *error;
    };
    // Each damaged copy starts from valid little-endian data and changes as little as possible, so
    // that the checks before the intended one still pass.
    std::string bad_version = tristrip_data(true);
    bad_version[0] = 2;
    std::string bad_binding = tristrip_data(true);
    bad_binding[14] = 2;
    std::string mixed = tristrip_data(true);
    // The quantization bits are stored twice, at bytes 6 and 17. Setting only one of them makes
    // the copies disagree.
    mixed[6] = 4;
    // The vertex records' inflated size (after the 21 fixed bytes and the strip packet) claims
    // 2 GB from some twenty deflated bytes.
    std::string inflated = tristrip_data(true);
    // The bytes spell 0x7ffffff0 in little-endian order, 2147483632, which is still positive as a
    // signed 32-bit number. A plain check for negative sizes would let it through.
    inflated.replace(34, 4, std::string("\xf0\xff\xff\x7f", 4));
    std::string quantized = tristrip_data(true);
    // Both copies of the bits are set to 4 so that the consistency check passes and the refusal
    // comes from the attributes that byte 15 adds.
    quantized[6] = quantized[17] = 4;
    quantized[15] = 1;
    const Case cases[] = {
        {"version 2", bad_version, "unsupported JT 8 Tri-Strip element version"},
        {"binding 2", bad_binding, "JT 8 per-facet or per-primitive vertex attributes are not yet supported"},
        {"bits at one place only", mixed, "inconsistent JT 8 vertex quantization parameters"},
        {"quantized with attributes", quantized, "quantized JT 8 vertex attributes are not yet supported"},
        {"vertex data cut", tristrip_data(true).substr(0, 50), "truncated JT 8 lossless vertex data"},
        {"inflated size past what the bytes give", inflated, "cannot inflate JT 8 lossless vertex data"},
        // Texture coordinates make records of 5 floats: boundary 12 is no multiple of 5.
        {"texture stride", tristrip_data(true, true, 1, 12), "invalid JT 8 triangle strip boundary"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Scratch dir;
        const std::string path = dir.write(
            "m.jt", jt_test::jt_file(8, true, {Segment{7, {jt_test::element(true, 8, 0xAB, 0, c.data)}}}));
        Log log;
        EXPECT_EQ(run("JT Reader", path), 0);
        EXPECT_TRUE(log.has("JT import failed: " + path + ": " + c.error + "\n")) << log.text();
        // A failed import must not leave the top-level object behind, or a caller could take the
        // database for a finished conversion.
        EXPECT_EQ(db_lookup(ctx_.dbip, "all", 0), nullptr);
    }
}

TEST_F(JtRead, Version10SkipsADamagedMesh) {
    Scratch dir;
    const bool le = true;
    const std::string path = dir.write(
        "t.jt", jt_test::jt_file(10, le, {Segment{1, {}},
                                         Segment{7, {jt_test::element(le, 10, 0xAB, 1, tetra_data(le, true))}},
                                         Segment{7, {jt_test::element(le, 10, 0x9F, 2, tetra_data(le))}}}));
    Log log;
    // One good mesh is enough for the import to succeed; the damaged one costs only a log line.
    ASSERT_EQ(run("JT Reader", path), 1) << log.text();
    // The entry number is the index in the table, counted from 0 and including the type-1 segment,
    // so the damaged mesh in the middle is entry 1.
    EXPECT_TRUE(log.has("JT topological mesh in TOC entry 1 skipped: invalid JT topologically compressed "
                        "mesh header\n"))
        << log.text();
    // Object names count the meshes that were imported, not the table entries: the mesh from entry
    // 2 becomes jt_mesh_1, and jt_mesh_2 must not exist. A tetrahedron has 4 vertices and 4
    // triangles, so both arrays hold 12 numbers.
    const Bot bot = read_bot(ctx_.dbip, "jt_mesh_1.bot");
    ASSERT_TRUE(bot.found);
    EXPECT_EQ(bot.vertices.size(), 12u);
    EXPECT_EQ(bot.faces.size(), 12u);
    EXPECT_EQ(db_lookup(ctx_.dbip, "jt_mesh_2.bot", 0), nullptr);
    EXPECT_TRUE(gcv_test::region_shape(ctx_.dbip, "all").found);
}

// Element data alone as a file, so that every fixed field ends where the data ends.
std::string element_error(const std::string &data, uint32_t major, bool polygon = false) {
    jt::File f;
    f.data.assign(data.begin(), data.end());
    // No parse runs here, so the fields that it would set are filled in by hand; the readers
    // depend on the version and the byte order.
    f.major_version = major;
    f.little_endian = true;
    jt::Element el;
    const std::string guid = jt_test::lod_guid(true, polygon ? 0x9F : 0xAB);
    std::copy(guid.begin(), guid.end(), el.type_id.begin());
    el.data_offset = 0;
    // The element covers the whole buffer, so a shortened string moves the element's end and the
    // file's end together.
    el.data_length = uint32_t(data.size());
    jt::Mesh m;
    std::string err;
    // The version alone picks the reader: topological meshes from version 9 on, strips and polygon
    // sets below it.
    bool ok = major >= 9 ? jt::read_topological_mesh(f, el, m, err) : jt::read_tristrip_mesh(f, el, m, err);
    return ok ? std::string() : err;
}

TEST(JtElements, CutAndDamagedData) {
    struct Case {
        const char *name;
        std::string data;
        uint32_t major;
        const char *error;
    };
    const std::string tetra = tetra_data(true);
    // The vertex records take 119 bytes after the split streams (their counts start at 235): cut
    // inside the binding.
    const size_t binding = tetra.size() - 119 + 4;
    // Offsets are taken from the end of the intact data, so this copy and the next keep their full
    // length and only a value is wrong, not the size.
    std::string counts = tetra;
    counts[binding + 12 + 8] = 5; // the coordinate count C no longer equals T
    std::string lossy = tetra;
    // A bit count of 8 turns the coordinates into quantized ones, and the reader takes only
    // lossless ones.
    lossy[binding + 12 + 13 + 8] = 8; // the first quantizer's bit count
    // The pattern 00 00 80 7f is 0x7f800000 in little-endian order, the float for plus infinity.
    // Its bytes are taken from the literal one by one because two of them are zero and would end a
    // C string.
    std::string infinite = tetra;
    // The last z coordinate's bit pattern becomes an infinity.
    for (int k = 0; k < 4; ++k) infinite[tetra.size() - 4 + size_t(k)] = "\x00\x00\x80\x7f"[k];
    // The intact tetrahedron comes first with an empty error, which shows that the later failures
    // stem from the damage. The strip cut at 20 bytes is one short of its 21 fixed bytes.
    const Case cases[] = {
        {"tetrahedron", tetra, 10, ""},
        {"tri-strip metadata cut", tristrip_data(true).substr(0, 20), 8, "truncated JT 8 Tri-Strip element metadata"},
        {"header cut", tetra.substr(0, 20), 10, "invalid JT topologically compressed mesh header"},
        {"no vertex binding", tetra.substr(0, binding + 4), 10, "truncated JT topological vertex binding"},
        {"coordinate count", counts, 10,
         "invalid JT topological vertex record counts at 235 (topological 4, attributes 0, coordinates 5)"},
        {"quantized coordinates", lossy, 10, "only lossless JT 10 topological coordinates are currently supported"},
        {"coordinates cut", tetra.substr(0, tetra.size() - 1), 10,
         "JT topological coordinate streams have inconsistent lengths"},
        {"infinite coordinate", infinite, 10, "JT topological coordinate is not finite"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(element_error(c.data, c.major), c.error);
    }
}

TEST_F(JtRead, ConrodRefused) {
    const std::string conrod = sample("/usr/share/assimp/models/JT/conrod.jt");
    GCV_NEED(conrod);
    // The file test looks only at the start of the file, so it accepts a sample whose contents the
    // reader then refuses.
    EXPECT_EQ(jt_can_read(conrod.c_str()), 1);
    Log log;
    EXPECT_EQ(run("JT Reader", conrod), 0);
    EXPECT_TRUE(log.has("JT import failed: " + conrod +
                        ": quantized JT 8 vertex attributes are not yet supported\n"))
        << log.text();
    EXPECT_EQ(db_lookup(ctx_.dbip, "all", 0), nullptr);
    // The title may be null in a database that never got one, and a std::string must not be built
    // from null, so that is tested first.
    EXPECT_TRUE(ctx_.dbip->dbi_title == nullptr || std::string(ctx_.dbip->dbi_title) != "Conversion from JT format");

    Scratch dir;
    // 104 bytes are one less than the shortest header, so this cut must fail on length before the
    // sample's quantized data is reached.
    const std::string head = dir.write("head.jt", gcv_test::slurp(conrod).substr(0, 104));
    Log log2;
    EXPECT_EQ(run("JT Reader", head), 0);
    EXPECT_TRUE(log2.has("JT import failed: " + head + ": file is shorter than a JT header\n")) << log2.text();
}

} // namespace
