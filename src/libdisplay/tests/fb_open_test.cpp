// Opening framebuffers by device name, the generic calls' defaults, colour maps, the interface
// swap and the magic check.

#include <gtest/gtest.h>

#include <display/fb.h>

#include <cstdlib>
#include <string>

#include "display_fixture.h"

using namespace display_test;

namespace {

// Unsets FB_FILE for the scope and restores it afterwards.
struct NoFbFile {
    std::string saved;
    // Kept apart from the string because FB_FILE can be set yet empty. An empty value is then put
    // back as empty, while a variable that was absent stays absent.
    bool had = false;
    NoFbFile() {
        // The value is copied into a std::string at once, because the pointer from getenv may not
        // outlive the unsetenv below.
        if (const char *v = std::getenv("FB_FILE")) {
            saved = v;
            had = true;
        }
        unsetenv("FB_FILE");
    }
    ~NoFbFile() {
        // When FB_FILE was absent at the start nothing is done here, so a test that sets the
        // variable inside the scope has to unset it itself.
        if (had) setenv("FB_FILE", saved.c_str(), 1);
    }
};

}  // namespace

// The guard comes first because fb_open consults FB_FILE when it gets no device name, so a value
// from the caller's environment would change the result. Width and height of 0 ask for the default
// size, 512 by 512 here.
TEST(FbOpen, DefaultIsTheNullDevice) {
    NoFbFile env;
    struct fb *f = fb_open(nullptr, 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(fb_gettype(f), "Null Device");
    EXPECT_STREQ(fb_get_name(f), "/dev/null");
    EXPECT_EQ(fb_getwidth(f), 512);
    EXPECT_EQ(fb_getheight(f), 512);
    EXPECT_EQ(f->i->magic, FB_MAGIC);
    EXPECT_EQ(fb_close(f), 0);

    // An empty name counts as no name, so this time the device comes from FB_FILE.
    setenv("FB_FILE", "/dev/debug", 1);
    StderrCapture err;
    f = fb_open("", 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(fb_gettype(f), "Debugging Interface");
    fb_close(f);
    // The guard restores a value it saved but does not remove one set by the test. Without this
    // line a run that began with no FB_FILE would leave /dev/debug as the default for later tests
    // in the process.
    unsetenv("FB_FILE");
}

TEST(FbOpen, NamesChooseTheBackend) {
    NoFbFile env;
    ScratchDir dir;
    const std::string pix = dir.file("picture.pix");
    struct Case {
        const char *name;
        // A std::string, since the path of the plain file is known only at run time.
        std::string device;
        const char *type;  // null: no such device
    };
    const Case cases[] = {
        {"null", "/dev/null", "Null Device"},
        {"debug with bits", "/dev/debug5", "Debugging Interface"},
        {"memory", "/dev/mem", "Memory Buffer"},
        {"stack", "/dev/stack /dev/null", "Multiple Device Stacker"},
        {"unknown device", "/dev/nosuch", nullptr},
        {"plain file", pix, "Disk File Interface"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the exact comparison below free of output from earlier
        // cases.
        StderrCapture err;
        struct fb *f = fb_open(c.device.c_str(), 0, 0);
        const std::string text = err.text();
        if (c.type) {
            ASSERT_NE(f, nullptr) << text;
            EXPECT_STREQ(fb_gettype(f), c.type);
            fb_close(f);
        } else {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(text, "fb_open: no such device \"" + c.device + "\".\n");
        }
    }
    // Digits, or a name with a colon, go to the remote framebuffer (no server answers here).
    for (const char *remote : {"5559", "host.invalid:0"}) {
        SCOPED_TRACE(remote);
        StderrCapture err;
        EXPECT_EQ(fb_open(remote, 0, 0), nullptr);
        const std::string text = err.text();
        EXPECT_EQ(text.find("no such device"), std::string::npos) << text;
        EXPECT_NE(text.find("fb_open: can't open device"), std::string::npos) << text;
    }
    {
        StderrCapture err;
        struct fb *f = fb_open("/dev/debug5", 0, 0);
        ASSERT_NE(f, nullptr);
        // The digits that follow the device name end up in the debug field, so "/dev/debug5" gives
        // 5.
        EXPECT_EQ(f->i->debug, 5);
        fb_close(f);
    }
    // This switch is global to the process. With it at 0 the same path that opened as a disk file
    // in the table above is an unknown device. It must go back to 1, or later tests would find
    // plain files refused.
    _fb_disk_enable = 0;
    {
        StderrCapture err;
        EXPECT_EQ(fb_open(pix.c_str(), 0, 0), nullptr);
        EXPECT_EQ(err.text(), "fb_open: no such device \"" + pix + "\".\n");
    }
    _fb_disk_enable = 1;
    StderrCapture err;
    // A negative width is refused without a message, unlike the failures above.
    EXPECT_EQ(fb_open("/dev/null", -1, 10), nullptr);
    EXPECT_EQ(err.text(), "");
}

// Two layers report in turn. The stacker prints its complaint and usage when no devices follow its
// name, then fb_open adds its own line with the back-end's return value, -1.
TEST(FbOpen, FailingOpenIsReported) {
    StderrCapture err;
    EXPECT_EQ(fb_open("/dev/stack", 0, 0), nullptr);
    EXPECT_EQ(err.text(),
              "stack_dopen: No devices specified\n"
              "Usage: /dev/stack device_one; device_two; ...\n"
              "fb_open: can't open device \"/dev/stack\", ret=-1.\n");
}

TEST(FbGeneric, NullFramebufferDefaults) {
    EXPECT_EQ(fb_getwidth(nullptr), 0);
    EXPECT_EQ(fb_get_name(nullptr), nullptr);
    // A real buffer is passed, so the zeros below come from the null framebuffer and not from
    // missing pixel data.
    unsigned char c[3] = {1, 2, 3};
    EXPECT_EQ(fb_clear(nullptr, c), 0);
    EXPECT_EQ(fb_read(nullptr, 0, 0, c, 1), 0);
    EXPECT_EQ(fb_configure_window(nullptr, 1, 1), 0);
    EXPECT_EQ(fb_set_fd(nullptr, nullptr), 0);
    EXPECT_EQ(fb_null(nullptr), 0);
    EXPECT_EQ(fb_set_interface(nullptr, "mem"), 0);
}

TEST(FbGeneric, RawInterfaceSwapAndDescriptors) {
    struct fb *raw = fb_raw("de");
    // A shortened name is enough: "de" is matched against what follows "/dev/" and finds
    // /dev/debug. The device itself is not opened.
    ASSERT_NE(raw, nullptr);
    EXPECT_STREQ(fb_get_name(raw), "/dev/debug");
    EXPECT_EQ(raw->i->magic, FB_MAGIC);
    EXPECT_EQ(fb_raw("nosuch"), nullptr);
    // "s" takes the first device, in name order, after "/dev/": the stack.
    EXPECT_EQ(fb_set_interface(raw, "s"), 1);
    EXPECT_STREQ(fb_gettype(raw), "Multiple Device Stacker");
    // The swap replaces the table of calls, and the magic number has to be valid afterwards or the
    // next checked call would end the process.
    EXPECT_EQ(raw->i->magic, FB_MAGIC);
    // The result is 1 after a swap and 0 when no device name matches.
    EXPECT_EQ(fb_set_interface(raw, "zzz"), 0);
    fb_put(raw);

    struct fb *f = fb_open("/dev/null", 4, 4);
    fd_set set;
    FD_ZERO(&set);
    EXPECT_EQ(fb_set_fd(f, &set), 0);  // no event descriptor
    // A made-up descriptor stands for a device with events. Setting and clearing return the
    // descriptor, 5, while the query returns 1 or 0.
    f->i->selfd = 5;
    EXPECT_EQ(fb_set_fd(f, &set), 5);
    EXPECT_EQ(fb_is_set_fd(f, &set), 1);
    EXPECT_EQ(fb_clear_fd(f, &set), 5);
    EXPECT_EQ(fb_is_set_fd(f, &set), 0);
    // The made-up number is withdrawn before the framebuffer is used further and closed.
    f->i->selfd = -1;
    fb_set_standalone(f, 1);
    EXPECT_EQ(fb_get_standalone(f), 1);
    EXPECT_EQ(fb_configure_window(f, -1, 3), 0);
    fb_close(f);

    struct fb *empty = fb_get();
    ASSERT_NE(empty, nullptr);
    // A framebuffer from fb_get has no device behind it, so its magic is set by hand here. A read
    // then yields 0 pixels, even with a null buffer.
    fb_set_magic(empty, FB_MAGIC);
    EXPECT_EQ(empty->i->magic, FB_MAGIC);
    EXPECT_EQ(fb_read(empty, 0, 0, nullptr, 1), 0);
    fb_put(empty);
    EXPECT_EQ(fb_get_platform_specific(FB_NULL_MAGIC), nullptr);
    fb_put_platform_specific(nullptr);
}

TEST(FbGeneric, FailedCloseKeepsTheFramebuffer) {
    struct fb *f = fb_open("/dev/mem", 2, 2);
    // The real close call is saved because the test still needs it to release the framebuffer at
    // the end.
    auto mem_close = f->i->close;
    f->i->close = [](struct fb *) { return -3; };
    {
        StderrCapture err;
        // The caller gets -1 whatever the back-end returned; the -3 appears only in the message.
        // Since the close failed, the framebuffer is still allocated, which is why its magic can
        // be read and a second close can succeed.
        EXPECT_EQ(fb_close(f), -1);
        EXPECT_EQ(err.text(), "fb_close: can not close device \"/dev/mem\", ret=-3.\n");
    }
    EXPECT_EQ(f->i->magic, FB_MAGIC);
    f->i->close = mem_close;
    EXPECT_EQ(fb_close(f), 0);
}

TEST(FbGeneric, ExistingWindowForms) {
    // The type is given here without the "/dev/" prefix, and a name that matches nothing gives
    // null. After fb_close_existing the pointer must not be used again.
    struct fb *f = fb_open_existing("mem", 8, 8, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(fb_gettype(f), "Memory Buffer");
    EXPECT_EQ(fb_setup_existing(f, 8, 8, nullptr), 0);
    EXPECT_EQ(fb_close_existing(f), 0);
    EXPECT_EQ(fb_open_existing("nosuch", 8, 8, nullptr), nullptr);
    // Tables of devices that were never opened refuse pixel calls instead of failing.
    for (const char *type : {"mem", "stack"}) {
        SCOPED_TRACE(type);
        struct fb *raw = fb_raw(type);
        unsigned char px[3] = {};
        // Just an upper bound is checked, so an error, 0 or one pixel passes. What matters is that
        // the call returns from a table whose device holds no opened state.
        EXPECT_LE(fb_read(raw, 0, 0, px, 1), 1);
        EXPECT_LE(fb_write(raw, 0, 0, px, 1), 1);
        EXPECT_EQ(fb_flush(raw), 0);
        EXPECT_EQ(fb_close(raw), 0);
    }
    EXPECT_EQ(fb_setup_existing(nullptr, 8, 8, nullptr), 0);
}

TEST(FbGeneric, GenhelpListsEveryDevice) {
    StderrCapture err;
    EXPECT_EQ(fb_genhelp(), 0);
    const std::string text = err.text();
    // Names are padded to 14 columns before the description: "/dev/debug" has 10 characters and 4
    // spaces, "/dev/mem" has 8 and 6.
    EXPECT_NE(text.find("/dev/debug    Debugging Interface\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/dev/mem      Memory Buffer\n"), std::string::npos);
    EXPECT_NE(text.find("/dev/null     Null Device\n"), std::string::npos);
    EXPECT_NE(text.find("/dev/stack    Multiple Device Stacker\n"), std::string::npos);
    EXPECT_NE(text.find("filename      Disk File Interface\n"), std::string::npos);
    EXPECT_LT(text.find("/dev/debug"), text.find("/dev/null"));
}

TEST(FbColormap, LinearTest) {
    fb_colormap m;
    EXPECT_EQ(fb_make_linear_cmap(&m), &m);
    EXPECT_EQ(fb_is_linear_cmap(&m), 1);
    // The test for linearity compares high bytes with the index. Setting low bits leaves entry 17
    // with a high byte of 17, so the map still counts as linear, whereas 201 in entry 200 does
    // not.
    m.cm_green[17] |= 0x3f;  // low byte
    EXPECT_EQ(fb_is_linear_cmap(&m), 1);
    m.cm_blue[200] = 201 << 8;  // high byte
    EXPECT_EQ(fb_is_linear_cmap(&m), 0);
    EXPECT_EQ(fb_is_linear_cmap(nullptr), 0);
    EXPECT_EQ(fb_make_linear_cmap(nullptr), nullptr);
}

TEST(FbMagicDeathTest, BadTableEndsTheProcess) {
    struct Case {
        const char *name;
        // A plain function pointer, so calls that take more arguments are wrapped in lambdas
        // without captures.
        int (*call)(struct fb *);
    };
    const Case cases[] = {
        {"fb_close", fb_close},
        {"fb_null", fb_null},
        {"fb_close_existing", fb_close_existing},
        {"fb_sim_view", [](struct fb *f) { return fb_sim_view(f, 0, 0, 1, 1); }},
        {"memory back-end", [](struct fb *f) { return f->i->clear(f, nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, so the spoiled framebuffer never exists in the
        // parent and needs no close. The case fails if the call returns, or if the child's error
        // output does not contain "FB".
        EXPECT_DEATH(
            {
                struct fb *f = fb_open("/dev/mem", 2, 2);
                f->i->magic = 0x1234;
                c.call(f);
            },
            "FB");
    }
}
