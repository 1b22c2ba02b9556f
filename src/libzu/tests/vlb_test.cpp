// Variable-length byte buffers.

#include <gtest/gtest.h>
#include <stdio.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/vlb.h>

#include <string>
#include <vector>

namespace {

// Collects zu_log output while alive.
class VlbLogCapture {
  public:
    VlbLogCapture() { zu_log_add_hook(&VlbLogCapture::hook, this); }
    ~VlbLogCapture() { zu_log_delete_hook(&VlbLogCapture::hook, this); }
    std::string text;

  private:
    static int hook(void *client, void *data) {
        static_cast<VlbLogCapture *>(client)->text += static_cast<const char *>(data);
        return 0;
    }
};

TEST(Vlb, GrowthInSteps) {
    struct Case {
        const char *name;
        std::vector<size_t> writes;
        size_t capacity;
        uint64_t reallocs;
    };
    const Case cases[] = {
        {"511 bytes fit", {511}, 512, 0},
        {"512 bytes need a spare byte", {512}, 1024, 1},
        {"2000 bytes at once grow once", {2000}, 2048, 1},
        {"small writes", {100, 100, 100, 100, 111}, 512, 0},
        {"small writes past the end", {300, 300}, 1024, 1},
        {"empty write", {0}, 512, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_vlb b;
        zu_vlb_init(&b);
        EXPECT_EQ(b.vlb_magic, ZU_VLB_MAGIC);
        uint64_t before = zu_n_realloc;
        size_t total = 0;
        unsigned char k = 0;
        for (size_t n : c.writes) {
            std::vector<unsigned char> data(n);
            for (auto &byte : data) byte = k++;
            zu_vlb_write(&b, data.data(), n);
            total += n;
        }
        EXPECT_EQ(b.vlb_capacity, c.capacity);
        EXPECT_EQ(zu_n_realloc - before, c.reallocs);
        EXPECT_EQ(zu_vlb_buflen(&b), total);
        EXPECT_LT(b.vlb_used, b.vlb_capacity);
        for (size_t i = 0; i < total; i++) ASSERT_EQ(zu_vlb_addr(&b)[i], (unsigned char)i);
        zu_vlb_free(&b);
        EXPECT_EQ(b.vlb_magic, 0u);
        EXPECT_EQ(b.vlb_buf, nullptr);
        EXPECT_EQ(b.vlb_capacity, 0u);
        EXPECT_EQ(b.vlb_used, SIZE_MAX);
    }
}

TEST(Vlb, InitializeAndReset) {
    struct zu_vlb b;
    {
        VlbLogCapture cap;
        zu_vlb_initialize(&b, 0);
        EXPECT_EQ(cap.text, "zu_vlb_initialize: WARNING - illegal initial size (0), ignored\n");
    }
    EXPECT_EQ(b.vlb_capacity, 512u);
    EXPECT_EQ(b.vlb_used, 0u);
    for (size_t i = 0; i < 512; i++) ASSERT_EQ(b.vlb_buf[i], 0);
    zu_vlb_free(&b);

    zu_vlb_initialize(&b, 10);
    EXPECT_EQ(b.vlb_capacity, 10u);
    zu_vlb_write(&b, "abcdefgh", 8);
    zu_vlb_reset(&b);
    EXPECT_EQ(zu_vlb_buflen(&b), 0u);
    zu_vlb_write(&b, "XYZ", 3);
    EXPECT_EQ(zu_vlb_buflen(&b), 3u);
    EXPECT_EQ(std::string((const char *)zu_vlb_addr(&b), 8), "XYZdefgh");
    // Growth from an odd size keeps steps of 512.
    zu_vlb_write(&b, "0123456789", 10);
    EXPECT_EQ(b.vlb_capacity, 522u);
    zu_vlb_free(&b);
}

TEST(Vlb, PrintAndHexDump) {
    struct zu_vlb b;
    zu_vlb_init(&b);
    const unsigned char bytes[] = {0x01, 0xAB, 0x00, 0x7f};
    zu_vlb_write(&b, bytes, 2);
    {
        VlbLogCapture cap;
        zu_pr_vlb("hdr", &b);
        zu_pr_vlb(nullptr, &b);
        EXPECT_EQ(cap.text, "hdr: 01 ab 01 ab ");
    }
    zu_vlb_write(&b, bytes + 2, 2);

    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    zu_vlb_print(&b, fp);
    rewind(fp);
    unsigned char back[8] = {0};
    EXPECT_EQ(fread(back, 1, sizeof back, fp), 4u);
    EXPECT_EQ(memcmp(back, bytes, 4), 0);
    fclose(fp);
    zu_vlb_free(&b);
}

TEST(VlbDeath, UseAfterFreeIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct zu_vlb b;
            zu_vlb_init(&b);
            zu_vlb_free(&b);
            zu_vlb_write(&b, "x", 1);
        },
        testing::ExitedWithCode(12), "magic for zu_vlb");
}

}  // namespace
