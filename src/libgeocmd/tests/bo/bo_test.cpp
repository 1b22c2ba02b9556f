// bo: raw element files in and out of uniform binary objects.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <tracer/binunif.h>
#include <tracer/db5.h>

#include "../comb_cmds/comb_cmds_fixture.h"

namespace comb_cmds_test {
namespace {

// Drives the bo command through whole files: a test writes or picks a raw file, imports it as a
// uniform binary object, exports it again and compares the bytes. Between the two steps shape()
// reads the stored object back, so a wrong element count or type shows up separately from wrong
// bytes. The remaining tests pin down the refusals and their exact messages. A file that cannot be
// opened reads here as an empty string, the same as an empty file.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class Bo : public CombCmds {
  protected:
    // Element count and minor type of a stored uniform binary object.
    std::pair<uint64_t, uint32_t> shape(const std::string &name) {
        // A name that is missing or cannot be read gives {0, 0}. The cast below needs a uniform
        // binary object, so pass no other kind.
        struct rt_db_internal intern;
        struct directory *dp = lookup(name);
        if (!dp || rt_db_get_internal(&intern, dp, dbip(), nullptr) < 0) return {0, 0};
        auto *bip = static_cast<struct rt_binunif_internal *>(intern.idb_ptr);
        // Count and type are copied out first, because freeing the internal form also releases
        // what bip points to.
        std::pair<uint64_t, uint32_t> out{bip->count, bip->type};
        rt_db_free_internal(&intern);
        return out;
    }
    std::string file(const char *name) { return db_.folder().file(name); }
};

TEST_F(Bo, GplRoundTrip) {
    const std::string gpl = "/usr/share/common-licenses/GPL-3";
    // A missing file reads as size 0, so this one test covers both an absent file and one of
    // another length. The count expected below equals the byte count, as each element is one byte.
    if (read_file(gpl).size() != 35149) GTEST_SKIP() << gpl << " (base-files) is not there";
    EXPECT_EQ(run({"bo", "-i", "u", "c", "gpl", gpl.c_str()}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(shape("gpl"), (std::pair<uint64_t, uint32_t>{35149, 12}));
    EXPECT_EQ(lookup("gpl")->d_major_type, DB5_MAJORTYPE_BINARY_UNIF);
    const std::string out = file("out");
    EXPECT_EQ(run({"bo", "-o", out.c_str(), "gpl"}), GED_OK);
    EXPECT_EQ(read_file(out), read_file(gpl));
    // An import never replaces an object: the same command that succeeded above now fails on the
    // name.
    EXPECT_EQ(run({"bo", "-i", "u", "c", "gpl", gpl.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "gpl already exists.");
}

TEST_F(Bo, WiderElementsRoundTripAndExportOverwrites) {
    const std::string raw = file("raw"), out = file("out");
    std::string bytes;
    // The values run 1, 8, 15 up to 162, all different, so swapped or lost bytes would show, and
    // those above 127 check that nothing treats the data as text.
    for (int i = 0; i < 24; ++i) bytes += char(i * 7 + 1);
    write_file(raw, bytes);
    // The old content is longer than the 24 bytes to be exported, so a tail of x would remain if
    // the export did not cut the file short.
    write_file(out, std::string(100, 'x'));
    EXPECT_EQ(run({"bo", "-i", "uniform", "S", "s16", raw.c_str()}), GED_OK) << result();
    // 24 bytes make 12 elements of two bytes each.
    EXPECT_EQ(shape("s16"), (std::pair<uint64_t, uint32_t>{12, 5}));
    EXPECT_EQ(run({"bo", "-o", out.c_str(), "s16"}), GED_OK) << result();
    EXPECT_EQ(read_file(out), bytes);
}

TEST_F(Bo, Refusals) {
    const std::string raw = file("raw"), out = file("out");
    write_file(raw, "abcd");
    struct Case {
        std::vector<const char *> words;
        int flags;
        std::string result;
    };
    const std::string usage = "Usage: bo {-i major_type minor_type | -o} dest source";
    const std::vector<Case> cases = {
        {{"bo"}, GED_HELP, usage},
        {{"bo", "-i", "-o", "x", "y"}, GED_ERROR, usage},
        {{"bo", "-i", "-o", "u", "c", "x", raw.c_str()}, GED_ERROR, usage},
        {{"bo", "x", "y"}, GED_ERROR, usage},
        {{"bo", "-i", "u", "c", "x"}, GED_ERROR, usage},
        {{"bo", "-o", "x"}, GED_ERROR, usage},
        {{"bo", "-u", "x", "y"}, GED_ERROR, "Unrecognized option - u"},
        {{"bo", "-q", "x", "y"}, GED_ERROR, "Unrecognized option - q"},
        {{"bo", "-i", "u", "z", "x", "f"}, GED_ERROR, "Unrecognized minor type: z"},
        {{"bo", "-i", "u", "cc", "x", "f"}, GED_ERROR, "Unrecognized minor type: cc"},
        {{"bo", "-i", "v", "c", "x", "f"}, GED_ERROR, "Unrecognized major type: v"},
        {{"bo", "-i", "u", "c", "a", raw.c_str()}, GED_ERROR, "a already exists."},
        {{"bo", "-i", "u", "c", "x", "/nonexistent/file"}, GED_ERROR, "Error creating x"},
        {{"bo", "-o", out.c_str(), "a"}, GED_ERROR, "a is not a binary object"},
        {{"bo", "-o", out.c_str(), "nosuch"}, GED_ERROR, ""},
        {{"bo", "-o", "/nonexistent/dir/f", "bin"}, GED_ERROR,
         "Error: cannot open file /nonexistent/dir/f for writing"},
    };
    // This object has to exist before the loop, so that the last case gets past the object lookup
    // and fails on opening the output file.
    ASSERT_EQ(run({"bo", "-i", "u", "C", "bin", raw.c_str()}), GED_OK);
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.flags) << c.result;
        EXPECT_EQ(result(), c.result);
    }
    // None of the refused imports may leave an object behind, including the one that failed only
    // on reading its source file.
    EXPECT_FALSE(exists("x"));
}

TEST_F(Bo, ExportRefusesOtherBinaryKindsAndEmptyObjects) {
    const std::string out = file("out");
    // A binary object of another kind (major type 10).
    ASSERT_NE(db_diradd5(dbip(), "mime", RT_DIR_PHONY_ADDR, 10, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(run({"bo", "-o", out.c_str(), "mime"}), GED_ERROR);
    EXPECT_EQ(result(), "source must be a uniform binary object");
    // A uniform binary object whose minor type names no element type holds no elements.
    unsigned char bytes[4] = {1, 2, 3, 4};
    // The body only borrows the local array, while the exported object owns its own buffer and is
    // freed once it has been written.
    struct zu_external body = {ZU_EXTERNAL_MAGIC, sizeof(bytes), bytes};
    struct zu_external obj;
    db5_export_object3(&obj, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, "none", 0, nullptr, &body,
                       DB5_MAJORTYPE_BINARY_UNIF, 1, DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
    ASSERT_EQ(wdb_export_external(db_.wdbp(), &obj, "none", RT_DIR_NON_GEOM, 1), 0);
    zu_free_external(&obj);
    EXPECT_EQ(run({"bo", "-o", out.c_str(), "none"}), GED_ERROR);
    EXPECT_EQ(result(), "none has no contents");
}

TEST_F(Bo, RefusesReadOnly) {
    dbip()->dbi_read_only = 1;
    // An export writes only to an outside file, yet it is refused too. The object a is not binary
    // either, so this message also shows that the read-only check comes first.
    EXPECT_EQ(run({"bo", "-o", "f", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
}

}  // namespace
}  // namespace comb_cmds_test
