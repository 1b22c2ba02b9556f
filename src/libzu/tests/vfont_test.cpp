// Loading vfont bitmap fonts from files that the tests write.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zu/malloc.h>
#include <zu/vfont.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void put16(std::vector<unsigned char> &b, size_t at, uint16_t v) {
    memcpy(&b[at], &v, 2);
}

// A font image: header, 256 descriptors and `nbits` bitmap bytes (0, 1, 2, ... mod 256).
struct FontImage {
    std::vector<unsigned char> bytes;
    explicit FontImage(uint16_t nbits) : bytes(10 + 2560 + nbits, 0) {
        put16(bytes, 0, 0436);
        put16(bytes, 2, nbits);
        put16(bytes, 4, 11);    // maximum width
        put16(bytes, 6, 13);    // maximum height
        put16(bytes, 8, 0x7f);  // extent
        for (size_t i = 0; i < nbits; i++) bytes[2570 + i] = (unsigned char)i;
    }
    unsigned char *desc(int c) { return &bytes[10 + 10 * c]; }
    void glyph(int c, uint16_t addr, uint16_t nbytes, int8_t up, int8_t down, int8_t left,
               int8_t right, uint16_t width) {
        unsigned char *d = desc(c);
        memcpy(d, &addr, 2);
        memcpy(d + 2, &nbytes, 2);
        d[4] = (unsigned char)up;
        d[5] = (unsigned char)down;
        d[6] = (unsigned char)left;
        d[7] = (unsigned char)right;
        memcpy(d + 8, &width, 2);
    }
};

class Vfont : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zu_vfont_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string &name, const std::vector<unsigned char> &bytes) {
        std::string path = (dir_ / name).string();
        FILE *fp = fopen(path.c_str(), "wb");
        EXPECT_NE(fp, nullptr);
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);
        return path;
    }

    fs::path dir_;
};

TEST_F(Vfont, LoadsHeaderDescriptorsAndBitmaps) {
    FontImage img(16);
    img.glyph('A', 4, 6, 10, -1, -2, 7, 9);
    img.glyph('B', 10, 6, -1, -1, -1, -1, 8);
    std::string path = write("tiny.r.8", img.bytes);

    struct vfont *vf = vfont_get(path.c_str());
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(vf->vf_maxx, 11);
    EXPECT_EQ(vf->vf_maxy, 13);
    EXPECT_EQ(vf->vf_xtend, 0x7f);
    const struct vfont_dispatch &a = vf->vf_dispatch['A'];
    EXPECT_EQ(a.vd_addr, 4);
    EXPECT_EQ(a.vd_nbytes, 6);
    EXPECT_EQ(a.vd_up, 10);
    EXPECT_EQ(a.vd_down, -1);
    EXPECT_EQ(a.vd_left, -2);
    EXPECT_EQ(a.vd_right, 7);
    EXPECT_EQ(a.vd_width, 9);
    // Bytes 0xFF in the signed extents read as -1.
    const struct vfont_dispatch &b = vf->vf_dispatch['B'];
    EXPECT_EQ(b.vd_up, -1);
    EXPECT_EQ(b.vd_down, -1);
    EXPECT_EQ(b.vd_left, -1);
    EXPECT_EQ(b.vd_right, -1);
    ASSERT_NE(vf->vf_bits, nullptr);
    EXPECT_EQ((unsigned char)vf->vf_bits[a.vd_addr], 4);
    EXPECT_EQ((unsigned char)vf->vf_bits[15], 15);
    vfont_free(vf);
}

TEST_F(Vfont, NameInCurrentDirectoryOpensFirst) {
    FontImage img(4);
    write("here.font", img.bytes);
    char old[1024];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    struct vfont *vf = vfont_get("here.font");
    ASSERT_EQ(chdir(old), 0);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(vf->vf_maxy, 13);
    vfont_free(vf);
}

TEST_F(Vfont, BadFilesGiveNullWithTheirMessage) {
    FontImage good(8);
    std::vector<unsigned char> short_header(good.bytes.begin(), good.bytes.begin() + 2569);
    std::vector<unsigned char> bad_magic = good.bytes;
    bad_magic[0] = 0x1F;
    std::vector<unsigned char> short_bits(good.bytes.begin(), good.bytes.end() - 1);
    FontImage past_end(8);
    past_end.glyph('x', 6, 3, 1, 1, 1, 1, 1);
    FontImage offset_past_end(8);
    offset_past_end.glyph(200, 9, 0, 1, 1, 1, 1, 1);

    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *message;
    };
    const Case cases[] = {
        {"empty file", {}, "header read error"},
        {"short header", short_header, "header read error"},
        {"bad magic in octal", bad_magic, "bad magic number 0437"},
        {"short bitmap block", short_bits, "bitmap read error"},
        {"glyph bitmap past the block", past_end.bytes, "out of range"},
        {"glyph offset past the block", offset_past_end.bytes, "out of range"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write("bad.font", c.bytes);
        uint64_t mallocs = zu_n_malloc, frees = zu_n_free;
        testing::internal::CaptureStderr();
        struct vfont *vf = vfont_get(path.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(vf, nullptr);
        EXPECT_NE(err.find("vfont_get(" + path + "):  "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Nothing allocated is kept.
        EXPECT_EQ(zu_n_malloc - mallocs, zu_n_free - frees);
    }
}

TEST_F(Vfont, ZeroSizeBitmapLoadsWithoutBlock) {
    FontImage img(0);
    img.glyph('a', 0, 0, 1, 2, 3, 4, 5);
    std::string path = write("empty.font", img.bytes);
    struct vfont *vf = vfont_get(path.c_str());
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(vf->vf_bits, nullptr);
    EXPECT_EQ(vf->vf_dispatch['a'].vd_width, 5);
    vfont_free(vf);
    vfont_free(nullptr);
}

TEST_F(Vfont, MissingFontGivesNullQuietly) {
    testing::internal::CaptureStderr();
    struct vfont *vf = vfont_get((dir_ / "no-such-font").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(vf, nullptr);
}

}  // namespace
