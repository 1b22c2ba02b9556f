// The display-manager handle: the null back-end, the state accessors and their defaults, the
// forwarders' special rules, coordinates, sensors, hooks, the state hash and option parsing.

#include <gtest/gtest.h>

#include <display/dm.h>
#include <display/fb.h>
#include <zu/vls.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "display_fixture.h"

using namespace display_test;

namespace {

// A display opened from the null back-end, closed at the end of the scope.
struct NullDisplay {
    // The handle belongs to this object alone. A test that wants two displays to compare declares
    // two of these, as the hash test does.
    struct dm *dmp = dm_open(nullptr, nullptr, "nu", 0, nullptr);
    ~NullDisplay() { dm_close(dmp); }
};

// A back-end whose slots count their calls, made from the null template.
struct Counting {
    // The counters are static because the slots are plain function pointers made from lambdas
    // without captures, which cannot reach an object. All Counting objects therefore share them,
    // and the constructor sets them back to zero.
    static inline int open_fb = 0, draw_dlist = 0, loadmatrix = 0, strings = 0;
    static inline unsigned last_list = 0;
    // This is a copy of the null template, so slots that are not replaced below keep the null
    // behaviour and the template itself is not changed.
    dm_impl impl = *dm_null.i;
    // The handle points at this object's own impl. A copied Counting would still point at the impl
    // of the original.
    struct dm handle = {DM_MAGIC, &impl, 0};
    Counting() {
        open_fb = draw_dlist = loadmatrix = strings = 0;
        impl.openFb = [](struct dm *dmp) {
            ++open_fb;
            // The address of the counter serves as a non-null token for a framebuffer. It is
            // compared but must not be dereferenced.
            dmp->i->fb = reinterpret_cast<struct fb *>(&open_fb);
            return 0;
        };
        impl.drawDList = [](unsigned list) {
            ++draw_dlist;
            last_list = list;
            return 0;
        };
        // Returning the running count lets one value prove two things: 0 means the slot was not
        // reached, 1 means this was its first call.
        impl.loadMatrix = [](struct dm *, fastf_t *, int) { return ++loadmatrix; };
        impl.drawString2D = [](struct dm *, const char *, fastf_t, fastf_t, int, int) {
            return ++strings;
        };
    }
};

}  // namespace

TEST(DmNull, OpensTheNullDisplay) {
    // The type is matched without regard to case, and both the short and the long spelling work.
    for (const char *type : {"nu", "NULL", "Nu", "null"}) {
        SCOPED_TRACE(type);
        struct dm *dmp = dm_open(nullptr, nullptr, type, 0, nullptr);
        ASSERT_NE(dmp, nullptr);
        EXPECT_EQ(dmp->magic, DM_MAGIC);
        // The handle needs its own copy of the template. If it shared dm_null.i, a width set on
        // one display would show up in the next one opened.
        EXPECT_NE(dmp->i, dm_null.i);
        EXPECT_STREQ(dm_get_dm_name(dmp), "nu");
        EXPECT_STREQ(dm_get_dm_lname(dmp), "Null Display");
        EXPECT_EQ(dmp->i->clear_buffer_after, 1);
        EXPECT_EQ(dm_get_aspect(dmp), 0.0);
        EXPECT_EQ(zu_vls_strlen(dm_get_pathname(dmp)), 0u);
        EXPECT_EQ(dm_close(dmp), 0);
    }
    // An unknown type and a null type both give a null handle, so there is nothing to close
    // afterwards.
    EXPECT_EQ(dm_open(nullptr, nullptr, "nosuch", 0, nullptr), nullptr);
    EXPECT_EQ(dm_open(nullptr, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(dm_validXType(":0", nullptr), 0);
    EXPECT_EQ(dm_validXType(":0", "NU"), 1);
    EXPECT_EQ(dm_graphics_system(nullptr), nullptr);
    EXPECT_EQ(dm_null.i->close(nullptr), 0);
}

TEST(DmNull, HasTheUsualSlotsOnly) {
    const dm_impl *d = dm_null.i;
    EXPECT_EQ(d->viable(":0"), 1);
    EXPECT_NE(d->drawBegin, nullptr);
    EXPECT_NE(d->openFb, nullptr);
    // These slots are empty in the template, so code that uses them has to check first. The
    // forwarder tests below show the default answers.
    EXPECT_EQ(d->draw_data_axes, nullptr);
    EXPECT_EQ(d->draw_display_list, nullptr);
    EXPECT_EQ(d->get_internal, nullptr);
    EXPECT_EQ(d->share_dlist, nullptr);
}

TEST(DmAccessors, NullHandleDefaults) {
    EXPECT_STREQ(dm_get_dm_name(nullptr), "(DM-NULL)");
    EXPECT_STREQ(dm_get_type(nullptr), "(DM-NULL)");
    EXPECT_STREQ(dm_get_dm_lname(nullptr), "(DM-NULL)");
    EXPECT_EQ(dm_get_name(nullptr), nullptr);
    EXPECT_EQ(dm_get_width(nullptr), 0);
    EXPECT_EQ(dm_get_aspect(nullptr), 0.0);
    EXPECT_EQ(dm_get_bound(nullptr), 0.0);
    EXPECT_EQ(dm_get_pathname(nullptr), nullptr);
    EXPECT_EQ(dm_get_mvars(nullptr), nullptr);
    // The answers for a null handle are not uniform: calls that draw, write or compare give -1,
    // while sharing display lists gives 1.
    EXPECT_EQ(dm_draw_obj(nullptr, nullptr), -1);
    EXPECT_EQ(dm_write_image(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(dm_event_cmp(nullptr, 0, 0), -1);
    EXPECT_EQ(dm_share_dlist(nullptr, nullptr), 1);
    EXPECT_EQ(dm_get_fb(nullptr), nullptr);
    EXPECT_EQ(dm_Xx2Normal(nullptr, 3), 0.0);
    EXPECT_EQ(dm_Normal2Xy(nullptr, 0.5, 1), 0);
    // The colour getters hand out readable black even without a display, so a caller may index the
    // result without a null check.
    const unsigned char *fg = dm_get_fg(nullptr);
    EXPECT_EQ(fg[0] + fg[1] + fg[2], 0);
    unsigned char *a = nullptr, *b = nullptr;
    EXPECT_EQ(dm_get_bg(&a, &b, nullptr), 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a[0] + b[2], 0);
    // The capture starts here so that the text holds the message of the next call alone.
    LogCapture log;
    dm_fogHint(nullptr, 3);
    EXPECT_EQ(log.text(), "WARNING: NULL display (fastfog => 3)\n");
}

TEST(DmAccessors, StateReadsAndWrites) {
    NullDisplay d;
    dm_set_width(d.dmp, 640);
    dm_set_height(d.dmp, 480);
    // The mode is an int, so 2.9 is cut to 2 and not rounded to 3.
    dm_set_perspective(d.dmp, 2.9);
    dm_set_linewidth(d.dmp, 3);
    // The value needs 33 bits. A 32-bit field would give back 0x23456789.
    dm_set_id(d.dmp, 0x123456789ull);
    EXPECT_EQ(dm_get_width(d.dmp), 640);
    EXPECT_EQ(dm_get_height(d.dmp), 480);
    EXPECT_EQ(dm_get_perspective(d.dmp), 2);
    EXPECT_EQ(dm_get_linewidth(d.dmp), 3);
    EXPECT_EQ(dm_get_id(d.dmp), 0x123456789ull);
    EXPECT_EQ(dm_get_mvars(d.dmp), static_cast<void *>(d.dmp));
    dm_set_pathname(d.dmp, ".w1");
    EXPECT_STREQ(zu_vls_cstr(dm_get_pathname(d.dmp)), ".w1");

    unsigned char *a = nullptr, *b = nullptr;
    EXPECT_EQ(dm_get_bg(&a, &b, d.dmp), 0);
    // The return value tells whether the two background colours differ. They are equal after
    // opening, which gives 0; changing one component of the second colour gives 1. The result
    // pointers are optional, as the last call shows.
    d.dmp->i->bg[1][2] = 7;
    EXPECT_EQ(dm_get_bg(&a, &b, d.dmp), 1);
    EXPECT_EQ(b[2], 7);
    EXPECT_EQ(dm_get_bg(nullptr, nullptr, d.dmp), 1);
}

TEST(DmForwarders, SpecialRules) {
    Counting c;
    struct dm *dmp = &c.handle;
    // A null matrix is answered with 0 before the slot is reached. The following call returns 1
    // and not 2, which proves that the slot had not run. The null string below follows the same
    // pattern.
    EXPECT_EQ(dm_loadmatrix(dmp, nullptr, 0), 0);
    mat_t m = {1};
    EXPECT_EQ(dm_loadmatrix(dmp, m, 0), 1);
    EXPECT_EQ(dm_draw_string_2d(dmp, nullptr, 0, 0, 1, 0), 0);
    EXPECT_EQ(dm_draw_string_2d(dmp, "x", 0, 0, 1, 0), 1);
    EXPECT_EQ(Counting::strings, 1);
    dm_draw_dlist(dmp, 42);
    EXPECT_EQ(Counting::draw_dlist, 1);
    EXPECT_EQ(Counting::last_list, 42u);
    // The framebuffer is opened once, while it is missing.
    struct fb *first = dm_get_fb(dmp);
    // The first dm_get_fb runs openFb, which stores the pointer in the impl. This second call has
    // to find it there, so the count stays at 1.
    EXPECT_EQ(dm_get_fb(dmp), first);
    EXPECT_EQ(Counting::open_fb, 1);
    // An empty slot is never called: its default answers.
    EXPECT_EQ(dm_draw_display_list(dmp, nullptr), 0);
    EXPECT_EQ(dm_write_image(nullptr, nullptr, dmp), -1);
    EXPECT_EQ(dm_event_cmp(dmp, 1, 1), -1);
    EXPECT_EQ(dm_share_dlist(dmp, dmp), 1);
    unsigned char *img = nullptr;
    EXPECT_EQ(dm_get_display_image(dmp, nullptr, 0, 0), 0);
    EXPECT_EQ(dm_get_display_image(dmp, &img, 0, 0), 0);
    EXPECT_EQ(dm_logfile(dmp, nullptr), 0);
    EXPECT_EQ(dm_draw_begin(dmp), 0);
    // The handle starts with a start_time of 0, so a positive value shows that dm_draw_begin
    // stamped it. The faceplate later measures the frame time from that stamp.
    EXPECT_GT(dmp->start_time, 0);
}

TEST(DmCoordinates, PixelsAndNormalisedUnits) {
    NullDisplay d;
    dm_set_width(d.dmp, 200);
    dm_set_height(d.dmp, 100);
    // The window is 200 by 100, so the aspect of 2 matches it. Horizontally, pixel x maps to
    // 2x/200 - 1: 100 gives 0 and 0 gives -1.
    d.dmp->i->aspect = 2.0;
    EXPECT_DOUBLE_EQ(dm_Xx2Normal(d.dmp, 100), 0.0);
    EXPECT_DOUBLE_EQ(dm_Xx2Normal(d.dmp, 0), -1.0);
    EXPECT_EQ(dm_Normal2Xx(d.dmp, 1.0), 200);
    EXPECT_EQ(dm_Normal2Xx(d.dmp, -1.0), 0);
    // The vertical axis is flipped: pixel 0 is the top, at +1. With the last argument set, the
    // result is divided by the aspect, so 1.0 becomes 0.5. The inverse multiplies, so 0.5 becomes
    // 1.0 and lands on pixel 0 again.
    EXPECT_DOUBLE_EQ(dm_Xy2Normal(d.dmp, 0, 0), 1.0);
    EXPECT_DOUBLE_EQ(dm_Xy2Normal(d.dmp, 0, 1), 0.5);
    EXPECT_EQ(dm_Normal2Xy(d.dmp, 1.0, 0), 0);
    EXPECT_EQ(dm_Normal2Xy(d.dmp, 0.5, 1), 0);
    EXPECT_EQ(dm_Normal2Xy(d.dmp, -1.0, 0), 100);
}

TEST(DmSensors, FireNewestFirstAndClear) {
    NullDisplay d;
    // The callback has no captures, so it writes to a static string. That string outlives the test
    // body and must be cleared in case the test is repeated in the same process.
    static std::string order;
    order.clear();
    // Both pointers are read as C strings, so neither may be null when the sensor fires. Sensor
    // "C" at the end has null data and is therefore registered but not fired.
    auto cb = [](void *value, void *data) {
        order += static_cast<const char *>(value);
        order += static_cast<const char *>(data);
        return 0;
    };
    EXPECT_EQ(dm_register_dlist_sensor(d.dmp, (void *)"A", cb, (void *)"1"), 0);
    EXPECT_EQ(dm_register_dlist_sensor(d.dmp, (void *)"B", cb, (void *)"2"), 0);
    EXPECT_EQ(dm_register_dlist_sensor(d.dmp, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(dm_register_dlist_sensor(nullptr, nullptr, cb, nullptr), -1);
    dm_fire_dlist_sensors(d.dmp);
    // Each call appends its value and then its data, so "B2A1" shows both the pairing of the two
    // pointers and that the later registration ran first.
    EXPECT_EQ(order, "B2A1");
    dm_dlist_sensors_clear(d.dmp);
    EXPECT_EQ(d.dmp->i->dlist_sensors, nullptr);
    dm_fire_dlist_sensors(d.dmp);
    EXPECT_EQ(order, "B2A1");
    // Sensors still registered are freed by dm_close (the leak checker watches).
    dm_register_dlist_sensor(d.dmp, (void *)"C", cb, nullptr);
}

namespace {
std::string hooked;
// A null value is recorded as empty text and null data as "none", because building a std::string
// from a null pointer is undefined.
void hook_one(const zu_structparse *, const char *name, void *, const char *value, void *data) {
    hooked = std::string(name) + "=" + (value ? value : "") + "/" +
             (data ? static_cast<const char *>(data) : "none");
}
}  // namespace

TEST(DmHooks, SetHookAndGenericHook) {
    const dm_hook_map_entry map[] = {{"fog", hook_one}, {nullptr, nullptr}};
    // The struct starts with stale contents so that the failed lookup has something to clear.
    // Otherwise a later dm_generic_hook would run the old hook.
    dm_hook_data hd{hook_one, (void *)"stale"};
    EXPECT_EQ(dm_set_hook(map, "nosuch", nullptr, &hd), 1);
    EXPECT_EQ(hd.hook, nullptr);
    EXPECT_EQ(hd.data, nullptr);
    EXPECT_EQ(dm_set_hook(nullptr, "fog", nullptr, &hd), -1);
    // Hook names are case sensitive, unlike the display types: "Fog" gives 1, the same answer as
    // an unknown name. A null map gives -1 instead.
    EXPECT_EQ(dm_set_hook(map, "Fog", nullptr, &hd), 1);
    EXPECT_EQ(dm_set_hook(map, "fog", (void *)"mine", &hd), 0);
    EXPECT_EQ(hd.hook, hook_one);
    dm_generic_hook(nullptr, "fog", nullptr, "1", &hd);
    EXPECT_EQ(hooked, "fog=1/mine");
    hooked.clear();
    // Without hook data there is no hook to run, and the call must simply return.
    dm_generic_hook(nullptr, "fog", nullptr, "1", nullptr);
    EXPECT_EQ(hooked, "");
}

namespace {

// There is one member for each format that the parse table below uses, so the hash test can change
// them one at a time.
struct Vars {
    int level;
    double scale;
    char letter;
    char word[8];
    struct zu_vls label;
    short pair[2];
};

// The offset of scale is taken from the start of Vars, because a chained table is applied to the
// same base as the table that refers to it.
const zu_structparse kInner[] = {
    {"%g", 1, "scale", offsetof(Vars, scale), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// In a "%p" entry the offset field holds the address of another table and not a member offset. For
// "%s" the count is the width of the array, and the entry with an empty format ends the table.
const zu_structparse kVars[] = {
    {"%d", 1, "level", offsetof(Vars, level), nullptr, nullptr, nullptr},
    {"%d", 1, "level_alias", offsetof(Vars, level), nullptr, nullptr, nullptr},
    {"%c", 1, "letter", offsetof(Vars, letter), nullptr, nullptr, nullptr},
    {"%s", 8, "word", offsetof(Vars, word), nullptr, nullptr, nullptr},
    {"%V", 1, "label", offsetof(Vars, label), nullptr, nullptr, nullptr},
    {"%i", 2, "pair", offsetof(Vars, pair), nullptr, nullptr, nullptr},
    {"%p", 1, "inner", reinterpret_cast<size_t>(kInner), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

}  // namespace

TEST(DmHash, FollowsStateAndVariables) {
    NullDisplay a, b;
    EXPECT_EQ(dm_hash(nullptr), 0u);
    EXPECT_EQ(dm_hash(a.dmp), dm_hash(b.dmp));
    b.dmp->i->fg[1] = 1;
    EXPECT_NE(dm_hash(a.dmp), dm_hash(b.dmp));
    b.dmp->i->fg[1] = 0;
    EXPECT_EQ(dm_hash(a.dmp), dm_hash(b.dmp));

    Vars va{}, vb{};
    zu_vls_init(&va.label);
    zu_vls_init(&vb.label);
    a.dmp->i->vparse = kVars;
    a.dmp->i->m_vars = &va;
    b.dmp->i->vparse = kVars;
    b.dmp->i->m_vars = &vb;
    // The two displays have different variable blocks at different addresses, so equal hashes mean
    // that the contents are hashed and not the pointers.
    EXPECT_EQ(dm_hash(a.dmp), dm_hash(b.dmp));
    struct Change {
        const char *name;
        void (*apply)(Vars &);
    };
    const Change changes[] = {
        {"int", [](Vars &v) { v.level = 3; }},
        {"double in the chained table", [](Vars &v) { v.scale = 0.5; }},
        {"character", [](Vars &v) { v.letter = 'q'; }},
        {"text", [](Vars &v) { std::strcpy(v.word, "abc"); }},
        {"vls", [](Vars &v) { zu_vls_strcpy(&v.label, "x"); }},
        {"second short", [](Vars &v) { v.pair[1] = 9; }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        // This copy is shallow, label included. The label is still empty here, so the copy holds
        // no text that the free below would release.
        Vars saved = vb;
        c.apply(vb);
        EXPECT_NE(dm_hash(a.dmp), dm_hash(b.dmp));
        // The label may own memory after the change. It has to be freed before the old bytes are
        // copied back, and then initialised again as an empty string.
        zu_vls_free(&vb.label);
        vb = saved;
        zu_vls_init(&vb.label);
    }
    // A full-width text member without its terminator is read only within its width.
    std::memset(va.word, 'z', sizeof(va.word));
    std::memset(vb.word, 'z', sizeof(vb.word));
    // The differing pair comes after the unterminated word in the table, so unequal hashes show
    // that the walk went on past the text. Equal pairs then give equal hashes again.
    va.pair[0] = 1;
    vb.pair[0] = 2;
    EXPECT_NE(dm_hash(a.dmp), dm_hash(b.dmp));
    vb.pair[0] = 1;
    EXPECT_EQ(dm_hash(a.dmp), dm_hash(b.dmp));
    zu_vls_free(&va.label);
    zu_vls_free(&vb.label);
    // The displays were declared first and so are closed last, after the variables are gone.
    // Taking the tables away keeps them from being walked over dead storage.
    a.dmp->i->vparse = b.dmp->i->vparse = nullptr;
}

TEST(DmHashDeathTest, ChainedTableMustHaveCountOne) {
    const zu_structparse bad[] = {
        {"%p", 2, "inner", reinterpret_cast<size_t>(kInner), nullptr, nullptr, nullptr},
        {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
    };
    // The whole statement runs in a child process that is expected to die, so the display opened
    // inside it is not closed.
    EXPECT_DEATH(
        {
            struct dm *dmp = dm_open(nullptr, nullptr, "nu", 0, nullptr);
            dmp->i->vparse = bad;
            dm_hash(dmp);
        },
        "ZU_ASSERT\\(sdp->sp_count == 1\\) failure in file .*ZU_ASSERT FAILED");
}

namespace {
// The impl is valid and only the magic number is wrong, so the death that follows can come from
// the magic check alone.
void call_on_bad_handle(void (*call)(struct dm *)) {
    dm_impl impl = *dm_null.i;
    struct dm bad = {0x12345678, &impl, 0};
    call(&bad);
}
}  // namespace

TEST(DmMagicDeathTest, CheckedCallsEndOnABadHandle) {
    struct Case {
        const char *name;
        void (*call)(struct dm *);
    };
    const Case cases[] = {
        {"dm_get_pathname", [](struct dm *d) { dm_get_pathname(d); }},
        {"dm_set_pathname", [](struct dm *d) { dm_set_pathname(d, ".x"); }},
        {"dm_get_tkname", [](struct dm *d) { dm_get_tkname(d); }},
        {"dm_get_dname", [](struct dm *d) { dm_get_dname(d); }},
        {"dm_get_vparse", [](struct dm *d) { dm_get_vparse(d); }},
        {"dm_get_mvars", [](struct dm *d) { dm_get_mvars(d); }},
        {"dm_hash", [](struct dm *d) { dm_hash(d); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(call_on_bad_handle(c.call), "dm internal");
    }
}

TEST(DmOptions, ProcessesTheStandardOptions) {
    NullDisplay d;
    {
        const char *argv[] = {"-s", "600", "-n", "foo"};
        // The result is the index of the first argument that was not consumed, here all 4. "-s"
        // sets both width and height, and "foo" gains a leading dot to become a path name.
        EXPECT_EQ(dm_processOptions(d.dmp, nullptr, 4, argv), 4);
        EXPECT_EQ(dm_get_width(d.dmp), 600);
        EXPECT_EQ(dm_get_height(d.dmp), 600);
        EXPECT_STREQ(zu_vls_cstr(dm_get_pathname(d.dmp)), ".foo");
    }
    {
        struct zu_vls init = ZU_VLS_EMPTY;
        const char *argv[] = {"-W", "300", "-N", "200", "-n", ".bar", "-d", ":1",
                              "-i", "source x", "-t", "1", "rest"};
        // Twelve of the thirteen arguments belong to options, so 12 points at "rest". A name that
        // already starts with a dot is kept as it is, and the text of "-i" goes to the init
        // string.
        EXPECT_EQ(dm_processOptions(d.dmp, &init, 13, argv), 12);
        EXPECT_EQ(dm_get_width(d.dmp), 300);
        EXPECT_EQ(dm_get_height(d.dmp), 200);
        EXPECT_STREQ(zu_vls_cstr(dm_get_pathname(d.dmp)), ".bar");
        EXPECT_STREQ(zu_vls_cstr(dm_get_dname(d.dmp)), ":1");
        EXPECT_STREQ(zu_vls_cstr(&init), "source x");
        EXPECT_EQ(d.dmp->i->top, 1);
        zu_vls_free(&init);
    }
    {
        LogCapture log;
        const char *argv[] = {"-q", "-S", "10"};
        // An unknown option is logged and skipped and does not stop the parsing: "-S 10" after it
        // still takes effect.
        EXPECT_EQ(dm_processOptions(d.dmp, nullptr, 3, argv), 3);
        EXPECT_EQ(dm_get_width(d.dmp), 10);
        EXPECT_EQ(log.text(), "dm_processOptions: option 'q' unknown\n");
    }
    EXPECT_EQ(dm_processOptions(d.dmp, nullptr, 0, nullptr), 0);
}

TEST(DmVersion, Banner) {
    const std::string v = dm_version();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(v.rfind("Zarvik Release 7.44.0  The Zarvik Display Manager/Framebuffer Library\n    ", 0),
              0u)
        << v;
    EXPECT_NE(v.find(", Compilation 3\n    "), std::string::npos);
    EXPECT_EQ(std::string(fb_version()), v);
}
