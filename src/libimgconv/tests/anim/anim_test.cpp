// Animations: the frame list, and animated PNG and AVI files.
#include <stdint.h>
#include <stdlib.h>

#include <icv/anim.h>
#include <icv/apngmini.h>
#include <zn/rand.h>

#include "../icv_fixture.h"

namespace {

// Checks the in-memory frame list first, then the files written from it. A typical test builds an
// animation, adds uniform or noise pictures and compares return codes and fields, or writes a file
// and reads it back. The AVI tests also look at raw bytes at fixed offsets through le32 and alter
// them through set_le32, so they depend on the exact header layout that the writer produces. Tests
// that need files take their paths from the temporary directory fixture, and those that need
// outside programs skip themselves when the program is absent.
struct AnimHolder {
    explicit AnimHolder(icv_anim *a) : anim(a) {}
    // Also runs when a read gave null, which icv_anim_destroy accepts with a result of 0.
    ~AnimHolder() { icv_anim_destroy(anim); }
    icv_anim *get() const { return anim; }
    icv_anim *operator->() const { return anim; }
    icv_anim *anim;
};

// The bytes are viewed as uint8_t because a plain char of 0x80 or more can be negative and would
// spread its sign over the higher bits. Bytes 18 00 00 00 in hex give 24. The caller must leave
// four bytes after `at`.
uint32_t le32(const std::string &s, size_t at) {
    const auto *p = reinterpret_cast<const uint8_t *>(s.data() + at);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Overwrites four bytes in place and does not lengthen the string, so later offsets stay valid.
// 2000000 is 0x1E8480 and is stored as 80 84 1E 00.
void set_le32(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) s[at + i] = char(v >> (8 * i));
}

TEST(IcvAnimFrames, CreationRatesAndDelays) {
    // A rate of zero or below is replaced by 10 at creation, while icv_anim_set_fps further down
    // refuses it.
    for (int fps : {0, -5}) {
        AnimHolder a(icv_anim_create(ICV_ANIM_APNG, 4, 4, fps));
        EXPECT_EQ(a->fps, 10);
    }
    // A size of 0 by 0 leaves the canvas unstated, so a 2 by 2 frame is accepted. At 30 frames a
    // second the delay is 1000000 / 30, cut to 33333 microseconds.
    AnimHolder a(icv_anim_create(ICV_ANIM_APNG, 0, 0, 30));
    ImageHolder img(uniform_rgb(2, 2, 0.5, 0.5, 0.5));
    ASSERT_EQ(icv_anim_add_frame(a.get(), img.get()), 0);
    EXPECT_EQ(a->frames[0].delay_us, 33333);
    EXPECT_NE(a->frames[0].image, img.get());  // a copy
    ASSERT_EQ(icv_anim_add_frame(a.get(), img.get()), 0);

    // A refused rate must leave the old one in place; an accepted one rewrites the delay of the
    // frames already in the list, here to 1000000 / 25 = 40000.
    EXPECT_EQ(icv_anim_set_fps(a.get(), 0), -1);
    EXPECT_EQ(a->fps, 30);
    EXPECT_EQ(icv_anim_set_fps(a.get(), 25), 0);
    EXPECT_EQ(a->frames[0].delay_us, 40000);
    EXPECT_EQ(a->frames[1].delay_us, 40000);
    // 1000000 / 2000000 is 0 in whole microseconds, so the delay is held at 1.
    EXPECT_EQ(icv_anim_set_fps(a.get(), 2000000), 0);
    EXPECT_EQ(a->frames[1].delay_us, 1);
    EXPECT_EQ(icv_anim_set_frame_delay(a.get(), 1, 777), 0);
    EXPECT_EQ(a->frames[1].delay_us, 777);
    // Index 2 equals the frame count, one past the last frame.
    EXPECT_EQ(icv_anim_set_frame_delay(a.get(), 2, 777), -1);
    EXPECT_EQ(icv_anim_set_fps(nullptr, 5), -1);
    EXPECT_EQ(icv_anim_num_frames(nullptr), 0u);
    EXPECT_EQ(icv_anim_destroy(nullptr), 0);
}

TEST(IcvAnimFrames, InsertReplaceRemoveAndGet) {
    AnimHolder a(icv_anim_create(ICV_ANIM_APNG, 0, 0, 10));
    ImageHolder red(uniform_rgb(1, 1, 1, 0, 0)), green(uniform_rgb(1, 1, 0, 1, 0));
    ImageHolder blue(uniform_rgb(1, 1, 0, 0, 1));
    ASSERT_EQ(icv_anim_insert_frame(a.get(), 0, red.get()), 0);
    // With one frame in the list the valid insert positions are 0 and 1; position 2 would leave a
    // gap.
    EXPECT_EQ(icv_anim_insert_frame(a.get(), 2, green.get()), -1);
    ASSERT_EQ(icv_anim_insert_frame(a.get(), 1, green.get()), 0);  // the count: appends
    // Inserting at 0 moves the others up, which gives blue, red, green.
    ASSERT_EQ(icv_anim_insert_frame(a.get(), 0, blue.get()), 0);
    ASSERT_EQ(icv_anim_num_frames(a.get()), 3u);
    // The fetched image goes into its own holder, so the three samples are copied out before the
    // holder ends with the lambda.
    auto first_sample = [&](size_t i) {
        ImageHolder f(icv_anim_get_frame(a.get(), i));
        return std::vector<double>(f->data, f->data + 3);
    };
    EXPECT_EQ(first_sample(0), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(first_sample(2), (std::vector<double>{0, 1, 0}));

    // The delay belongs to the place in the list: replacing the picture keeps the 1234 set just
    // before.
    ASSERT_EQ(icv_anim_set_frame_delay(a.get(), 1, 1234), 0);
    ASSERT_EQ(icv_anim_replace_frame(a.get(), 1, blue.get()), 0);
    EXPECT_EQ(a->frames[1].delay_us, 1234);
    EXPECT_EQ(first_sample(1), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(icv_anim_replace_frame(a.get(), 3, blue.get()), -1);
    EXPECT_EQ(icv_anim_get_frame(a.get(), 3), nullptr);

    // The list was blue, blue, green. Without its first entry green moves from index 2 to 1, and
    // index 2 becomes invalid.
    ASSERT_EQ(icv_anim_remove_frame(a.get(), 0), 0);
    EXPECT_EQ(first_sample(1), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(icv_anim_remove_frame(a.get(), 2), -1);
    ASSERT_EQ(icv_anim_remove_frame(a.get(), 1), 0);
    ASSERT_EQ(icv_anim_remove_frame(a.get(), 0), 0);
    // The list is empty by now. /dev/null would take any bytes, so the refusal comes from the
    // missing frames and not from the path.
    EXPECT_EQ(icv_anim_write(a.get(), "/dev/null"), -1);
    EXPECT_EQ(icv_anim_add_frame(a.get(), nullptr), -1);
}

class IcvAnimFiles : public TempDirTest {};

TEST_F(IcvAnimFiles, ApngDelaysAndPixelsRoundTrip) {
    AnimHolder a(icv_anim_create(ICV_ANIM_APNG, 0, 0, 10));
    ImageHolder one(uniform_rgb(3, 2, 1, 0, 0));
    // One pixel that differs from the rest makes flipped or mirrored rows show up in the sample
    // comparison at the end.
    one->data[0] = 0;  // bottom-left pixel black
    ImageHolder two(uniform_rgb(3, 2, 0, 0, 1));
    two->data[0] = 7.0;  // out of range: clamped to 1
    ASSERT_EQ(icv_anim_add_frame(a.get(), one.get()), 0);
    ASSERT_EQ(icv_anim_add_frame(a.get(), two.get()), 0);
    icv_anim_set_frame_delay(a.get(), 0, 100000);
    // Half a millisecond is less than one step of the 1/1000 second unit that frame 0 is stored
    // in. The file then holds 1/10 second, which reads back as 100000 microseconds instead of 500.
    icv_anim_set_frame_delay(a.get(), 1, 500);
    const std::string file = path("a.apng");
    ASSERT_EQ(icv_anim_write(a.get(), file.c_str()), 0);

    const std::string bytes = read_file(file);
    // Decoding with the codec directly shows the stored delay fractions, which icv_anim_read turns
    // into microseconds.
    const apngmini::Animation raw = apngmini::decode(bytes_of(bytes), bytes.size());
    ASSERT_EQ(raw.frames.size(), 2u);
    EXPECT_EQ(raw.frames[0].delay_num, 100);
    EXPECT_EQ(raw.frames[0].delay_den, 1000);
    EXPECT_EQ(raw.frames[1].delay_num, 1);
    EXPECT_EQ(raw.frames[1].delay_den, 10);

    AnimHolder back(icv_anim_read(file.c_str()));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->format, ICV_ANIM_APNG);
    EXPECT_EQ(back->width, 3u);
    EXPECT_EQ(back->height, 2u);
    EXPECT_EQ(back->fps, 10);
    ASSERT_EQ(icv_anim_num_frames(back.get()), 2u);
    EXPECT_EQ(back->frames[0].delay_us, 100000);
    EXPECT_EQ(back->frames[1].delay_us, 100000);
    // Exact comparison works because the samples are 0 or 1, and both survive the trip through 8
    // bits.
    EXPECT_EQ(samples_of(back->frames[0].image), samples_of(one.get()));
    EXPECT_EQ(back->frames[1].image->data[0], 1.0);
}

TEST_F(IcvAnimFiles, PlainPngReadsAsOneFrame) {
    const char *png = "/usr/share/doc/libpng-dev/examples/pngtest.png";
    REQUIRE_FILE(png, "libpng-dev");
    AnimHolder a(icv_anim_read(png));
    ASSERT_NE(a.get(), nullptr);
    ASSERT_EQ(icv_anim_num_frames(a.get()), 1u);
    const icv_image *img = a->frames[0].image;
    EXPECT_EQ(img->width, 91u);
    EXPECT_EQ(img->height, 69u);
    // A still picture carries no timing, so it gets a tenth of a second and the matching rate of
    // 10.
    EXPECT_EQ(a->frames[0].delay_us, 100000);
    EXPECT_EQ(a->fps, 10);
    // Row 34 of 69 and column 45 of 91 is the centre pixel, so the index is the same whether rows
    // are counted from the top or the bottom.
    const double *p = img->data + (34 * 91 + 45) * 3;
    EXPECT_EQ(p[0], 239 / 255.0);
    EXPECT_EQ(p[1], 181 / 255.0);
    EXPECT_EQ(p[2], 140 / 255.0);

    // The signature decides before the name.
    const std::string renamed = path("picture.avi");
    write_file(renamed, read_file(png));
    AnimHolder again(icv_anim_read(renamed.c_str()));
    ASSERT_NE(again.get(), nullptr);
    EXPECT_EQ(again->format, ICV_ANIM_APNG);
}

TEST_F(IcvAnimFiles, UnreadableFilesGiveNull) {
    LogCapture log;
    const std::string missing = path("none.apng");
    EXPECT_EQ(icv_anim_read(missing.c_str()), nullptr);
    EXPECT_EQ(log.text(),
              "icv_anim_read: Unsupported format or missing support for '" + missing + "'\n");
    log.clear();
    // The .mjpg ending gets past the format check, since no message about an unsupported format
    // appears. The text holds no picture, and the result is null without a log line. The same text
    // under .txt is refused with the message.
    const std::string other = path("noise.mjpg");
    write_file(other, "hello, not a movie");
    EXPECT_EQ(icv_anim_read(other.c_str()), nullptr);
    EXPECT_EQ(log.text(), "");
    const std::string text = path("noise.txt");
    write_file(text, "hello, not a movie");
    EXPECT_EQ(icv_anim_read(text.c_str()), nullptr);
    EXPECT_EQ(log.text(),
              "icv_anim_read: Unsupported format or missing support for '" + text + "'\n");
    log.clear();
    const std::string broken = path("broken.png");
    // The eight signature bytes alone are enough to select the PNG reader, which then fails at the
    // first chunk.
    write_file(broken, "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(icv_anim_read(broken.c_str()), nullptr);
    EXPECT_EQ(log.text(), "icv_anim_read (APNG): Exception parsing file '" + broken +
                              "': Missing or invalid IHDR chunk\n");
    EXPECT_EQ(icv_anim_read(nullptr), nullptr);
}

// A picture of noise, so that its JPEG size varies with the seed.
icv_image *noise(size_t w, size_t h, unsigned seed) {
    icv_image *img = icv_create(w, h, ICV_COLOR_SPACE_RGB);
    // Seeding on each call ties the picture to its seed and not to the pictures made before it.
    srand(seed);
    // The samples are multiples of 1/255, so they stand for exact 8-bit values.
    for (size_t i = 0; i < w * h * 3; i++) img->data[i] = (rand() % 256) / 255.0;
    return img;
}

TEST_F(IcvAnimFiles, AviLayoutIndexAndRate) {
    // Frames of an odd and an even JPEG size, so that both paddings occur.
    AnimHolder a(icv_anim_create(ICV_ANIM_AVI, 0, 0, 24));
    std::vector<size_t> sizes;
    bool odd = false, even = false;
    // Runs until both parities have occurred and there are at least three frames. While only one
    // parity has been seen, more of it are passed over: sizes odd, odd, even, odd add the first,
    // third and fourth pictures.
    for (unsigned seed = 1; seed < 200 && !(odd && even && sizes.size() >= 3); seed++) {
        ImageHolder img(noise(8, 6, seed));
        BufferHolder jpeg;
        // Encoded here only to learn the size. The checks below expect the same size in the file,
        // so the AVI writer has to encode a frame just as this call does.
        ASSERT_EQ(jpeg_write_mem(img.get(), &jpeg.data, &jpeg.size), 0);
        const bool is_odd = jpeg.size % 2;
        if ((is_odd && odd && !even) || (!is_odd && even && !odd)) continue;
        (is_odd ? odd : even) = true;
        sizes.push_back(jpeg.size);
        ASSERT_EQ(icv_anim_add_frame(a.get(), img.get()), 0);
    }
    ASSERT_TRUE(odd && even);
    const std::string file = path("movie.avi");
    ASSERT_EQ(icv_anim_write(a.get(), file.c_str()), 0);
    const std::string avi = read_file(file);
    EXPECT_EQ(avi.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own eight bytes of tag and length.
    EXPECT_EQ(le32(avi, 4), avi.size() - 8);
    EXPECT_EQ(avi.substr(8, 4), "AVI ");
    EXPECT_EQ(le32(avi, 32), 1000000u / 24);
    EXPECT_EQ(le32(avi, 48), sizes.size());
    EXPECT_EQ(le32(avi, 64), 8u);
    EXPECT_EQ(le32(avi, 68), 6u);
    EXPECT_EQ(avi.substr(108, 8), "vidsMJPG");
    EXPECT_EQ(le32(avi, 132), 24u);
    EXPECT_EQ(avi.substr(220, 4), "movi");
    uint32_t offset = 0;
    // The list size at 216 counts the four bytes of the movi tag at 220, so the list ends, and the
    // index starts, at 220 plus that size.
    const size_t idx = 224 + le32(avi, 216) - 4;
    ASSERT_EQ(avi.substr(idx, 4), "idx1");
    EXPECT_EQ(le32(avi, idx + 4), sizes.size() * 16);
    for (size_t i = 0; i < sizes.size(); i++) {
        EXPECT_EQ(avi.substr(224 + offset, 4), "00dc");
        EXPECT_EQ(le32(avi, 224 + offset + 4), sizes[i]);
        // The flag marks a key frame, which holds for each entry because every JPEG stands alone.
        EXPECT_EQ(le32(avi, idx + 8 + 16 * i + 4), 0x10u);
        EXPECT_EQ(le32(avi, idx + 8 + 16 * i + 8), offset) << i;
        EXPECT_EQ(le32(avi, idx + 8 + 16 * i + 12), sizes[i]);
        // A chunk takes eight bytes of header, its data and a zero byte if the size is odd. A JPEG
        // of 501 bytes moves the next offset on by 510, though the stored size stays 501. Index
        // offsets count from the first chunk, not from the start of the file.
        offset += 8 + uint32_t(sizes[i]) + uint32_t(sizes[i] % 2);
    }
    EXPECT_EQ(le32(avi, 216), 4 + offset);

    AnimHolder back(icv_anim_read(file.c_str()));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->format, ICV_ANIM_AVI);
    EXPECT_EQ(back->fps, 24);
    EXPECT_EQ(icv_anim_num_frames(back.get()), sizes.size());
    EXPECT_EQ(back->width, 8u);
    // 1000000 / 24 is 41666.67, cut to whole microseconds.
    EXPECT_EQ(back->frames[0].delay_us, 41666);

}

TEST_F(IcvAnimFiles, FfprobeSeesMjpegAtTheWrittenRate) {
    if (system("ffprobe -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe is absent (Debian package ffmpeg)";
    AnimHolder a(icv_anim_create(ICV_ANIM_AVI, 0, 0, 24));
    for (unsigned seed = 1; seed <= 3; seed++) {
        ImageHolder img(noise(16, 8, seed));
        ASSERT_EQ(icv_anim_add_frame(a.get(), img.get()), 0);
    }
    const std::string file = path("probe.avi");
    ASSERT_EQ(icv_anim_write(a.get(), file.c_str()), 0);
    const std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries "
                            "stream=codec_name,r_frame_rate -of csv=p=0 '" + file + "' > '" +
                            path("probe.txt") + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    // The output format drops the section name, which leaves the codec and the rate as a fraction
    // on one line.
    EXPECT_EQ(read_file(path("probe.txt")), "mjpeg,24/1\n");
}

TEST_F(IcvAnimFiles, AviRatesAndOddChunks) {
    AnimHolder a(icv_anim_create(ICV_ANIM_AVI, 0, 0, 3));
    ImageHolder img(noise(4, 4, 3));
    ASSERT_EQ(icv_anim_add_frame(a.get(), img.get()), 0);
    const std::string file = path("slow.avi");
    ASSERT_EQ(icv_anim_write(a.get(), file.c_str()), 0);
    AnimHolder back(icv_anim_read(file.c_str()));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->fps, 3);
    EXPECT_EQ(back->frames[0].delay_us, 333333);

    std::string avi = read_file(file);
    // Two seconds a frame is half a frame a second, and 1000000 / 2000000 gives the 0 expected
    // below. The stream rate at 132 still says 3, so the result shows which field the reader uses.
    set_le32(avi, 32, 2000000);
    // An empty frame chunk and an odd unknown chunk before the real frame are skipped.
    const std::string extra = std::string("00dc") + std::string(4, '\0') + "junk" +
                              std::string("\x03\0\0\0", 4) + "abc" + std::string(1, '\0');
    // The 20 extra bytes go in right after the movi tag. Their zero bytes were built with explicit
    // lengths, because a string made from a bare literal would end at the first zero.
    avi.insert(224, extra);
    // Only the list size is brought up to date. The RIFF size and the index keep their old values,
    // and the reader is still expected to find the one real frame.
    set_le32(avi, 216, le32(avi, 216) + uint32_t(extra.size()));
    const std::string patched = path("patched.avi");
    write_file(patched, avi);
    AnimHolder slow(icv_anim_read(patched.c_str()));
    ASSERT_NE(slow.get(), nullptr);
    EXPECT_EQ(slow->fps, 0);
    EXPECT_EQ(icv_anim_num_frames(slow.get()), 1u);
}

TEST_F(IcvAnimFiles, WriteRefusals) {
    // An unknown format number is accepted at creation and refused only when writing.
    AnimHolder unknown(icv_anim_create(7, 0, 0, 10));
    ImageHolder img(uniform_rgb(2, 2, 0.1, 0.2, 0.3));
    icv_anim_add_frame(unknown.get(), img.get());
    EXPECT_EQ(icv_anim_write(unknown.get(), path("x").c_str()), -1);
    EXPECT_EQ(icv_anim_write(nullptr, path("x").c_str()), -1);
    // A frame larger than the stated size does not fit the canvas.
    AnimHolder small(icv_anim_create(ICV_ANIM_APNG, 1, 1, 10));
    icv_anim_add_frame(small.get(), img.get());
    EXPECT_EQ(icv_anim_write(small.get(), path("small.apng").c_str()), -1);
    // The refusal must not leave a partial file behind.
    EXPECT_FALSE(std::filesystem::exists(path("small.apng")));
    AnimHolder avi(icv_anim_create(ICV_ANIM_AVI, 0, 0, 10));
    icv_anim_add_frame(avi.get(), img.get());
    EXPECT_EQ(icv_anim_write(avi.get(), path("missing/dir.avi").c_str()), -1);
    // /dev/full opens normally and fails when data reaches it, so this covers write errors,
    // whereas the missing directory above covers a failed open.
    EXPECT_EQ(icv_anim_write(avi.get(), "/dev/full"), -1);
}

TEST_F(IcvAnimFiles, ApngdisSplitsTheWrittenFrames) {
    if (system("command -v apngdis > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "apngdis is absent (Debian package apngdis)";
    AnimHolder a(icv_anim_create(ICV_ANIM_APNG, 0, 0, 10));
    ImageHolder one(uniform_rgb(4, 3, 1, 0, 0)), two(uniform_rgb(4, 3, 1, 0, 0));
    // Only one pixel differs from the first frame, so the file may store a small rectangle while
    // the split frame must still show the whole picture.
    two->data[0] = 0;
    ImageHolder three(uniform_rgb(4, 3, 0, 1, 0));
    // Pointers are listed because an initializer list would copy the holders themselves.
    for (const ImageHolder *f : {&one, &two, &three}) ASSERT_EQ(icv_anim_add_frame(a.get(), f->get()), 0);
    const std::string file = path("split.png");
    ASSERT_EQ(icv_anim_write(a.get(), file.c_str()), 0);
    // The command changes directory first so that the split frames land beside the input, numbered
    // from 1.
    const std::string cmd = "cd '" + dir_ + "' && apngdis split.png frame > /dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    const ImageHolder *want[] = {&one, &two, &three};
    for (int i = 0; i < 3; i++) {
        const std::string name = path("frame" + std::to_string(i + 1) + ".png");
        ASSERT_TRUE(std::filesystem::exists(name)) << name;
        ImageHolder got(icv_read(name.c_str(), ZU_MIME_IMAGE_PNG, 0, 0));
        ASSERT_NE(got.get(), nullptr);
        EXPECT_EQ(samples_of(got.get()), samples_of(want[i]->get())) << i;
    }
}

}  // namespace
