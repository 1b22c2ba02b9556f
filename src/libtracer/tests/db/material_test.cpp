// Material objects: the stored body, reading it back, editing by group and description.

#include <gtest/gtest.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/vls.h>

#include <string>

#include "db_fixture.h"

namespace {

// A material internal made through the row's make slot.
class MaterialObject : public testing::Test {
  protected:
    // Both internals are initialised here because TearDown frees both, including back_ in tests
    // that never call read().
    void SetUp() override {
        RT_DB_INTERNAL_INIT(&ip_);
        rt_material_make(&OBJ[ID_MATERIAL], &ip_, 0.0);
        RT_DB_INTERNAL_INIT(&back_);
    }
    void TearDown() override {
        rt_db_free_internal(&ip_);
        rt_db_free_internal(&back_);
        zu_vls_free(&out_);
    }
    rt_material_internal *mat() { return static_cast<rt_material_internal *>(ip_.idb_ptr); }
    const rt_material_internal *back() {
        return static_cast<const rt_material_internal *>(back_.idb_ptr);
    }
    // Exports ip_ and copies the bytes out before the external is freed, so the result stays valid
    // on its own. The expectation does not stop the test, so a failed export shows up here first
    // and then as a wrong body.
    Bytes body() {
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        EXPECT_EQ(rt_material_export(&ext, &ip_, 1.0, nullptr), 0);
        Bytes b = external_bytes(ext);
        zu_free_external(&ext);
        return b;
    }
    // The external only borrows the caller's bytes, hence the const cast and no zu_free_external.
    // The result lands in back_, which is not freed first, so a test should read successfully at
    // most once.
    int read(const Bytes &b) {
        zu_external ext = {ZU_EXTERNAL_MAGIC, b.size(), const_cast<uint8_t *>(b.data())};
        return rt_material_import5(&back_, &ext, nullptr, nullptr);
    }
    // The arguments start directly with a text or group name; there is no command word in front.
    // Messages collect in out_.
    int adjust(std::initializer_list<const char *> args) {
        std::vector<const char *> argv(args);
        return rt_material_adjust(&out_, &ip_, (int)argv.size(), argv.data());
    }
    // Compares by name, so the order of the pairs may differ. The count check comes first; without
    // it, extra pairs in b would go unnoticed.
    static void expect_same_set(const zu_attribute_value_set &a, const zu_attribute_value_set &b) {
        ASSERT_EQ(a.count, b.count);
        for (size_t i = 0; i < a.count; i++)
            EXPECT_STREQ(zu_avs_get(&b, a.avp[i].name), a.avp[i].value) << a.avp[i].name;
    }

    rt_db_internal ip_;
    rt_db_internal back_;
    // Starts as a valid empty string, so TearDown can free it even when no test step wrote to it.
    zu_vls out_ = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
};

TEST_F(MaterialObject, EmptyMaterialIsNineteenBytes) {
    Bytes b = body();
    // Three empty texts take one NUL each and the four property groups take a four-byte zero
    // length each: 3 + 4 * 4 = 19.
    EXPECT_EQ(b, Bytes(19, 0));
    // Must stop on failure, because back() below is dereferenced.
    ASSERT_EQ(read(b), 0);
    EXPECT_EQ(back_.idb_major_type, 1);
    EXPECT_EQ(back_.idb_type, ID_MATERIAL);
    EXPECT_EQ(back_.idb_functab, &OBJ[ID_MATERIAL]);
    EXPECT_EQ(back()->magic, RT_MATERIAL_MAGIC);
    EXPECT_STREQ(zu_vls_cstr(&back()->name), "");
    EXPECT_STREQ(zu_vls_cstr(&back()->parent), "");
    EXPECT_STREQ(zu_vls_cstr(&back()->source), "");
    EXPECT_EQ(back()->physical.count, 0u);
    EXPECT_EQ(back()->thermal.count, 0u);
}

TEST_F(MaterialObject, TextsAndPropertiesRoundTrip) {
    // The three texts take two arguments each, while a property takes three: group, name, value.
    // Mixing them in one call checks that the parser advances by the right amount, and naming
    // thermal twice checks that a group accumulates.
    ASSERT_EQ(adjust({"name", "steel", "parent", "metal", "source", "handbook", "physical",
                      "density", "7.8", "thermal", "melt", "1700", "thermal", "conductivity", "50",
                      "optical", "shine", "high"}),
              0);
    Bytes b = body();
    // Three texts with their NULs, then four length-prefixed blocks.
    ASSERT_GE(b.size(), 19u);
    EXPECT_EQ(slice(b, 0, 6), text_bytes("steel"));
    Bytes physical = attr_block({{"density", "7.8"}});
    // The texts end at 21: "steel" and "metal" take 6 bytes each with their NUL and "handbook"
    // takes 9. The length is big-endian, and writing only its last byte works as long as the block
    // is shorter than 256 bytes.
    EXPECT_EQ(slice(b, 21, 4), (Bytes{0, 0, 0, (uint8_t)physical.size()}));
    EXPECT_EQ(slice(b, 25, physical.size()), physical);

    ASSERT_EQ(read(b), 0);
    EXPECT_STREQ(zu_vls_cstr(&back()->name), "steel");
    EXPECT_STREQ(zu_vls_cstr(&back()->parent), "metal");
    EXPECT_STREQ(zu_vls_cstr(&back()->source), "handbook");
    expect_same_set(mat()->physical, back()->physical);
    // No mechanical property was set, so this checks that an empty group between filled ones keeps
    // its place.
    expect_same_set(mat()->mechanical, back()->mechanical);
    expect_same_set(mat()->optical, back()->optical);
    expect_same_set(mat()->thermal, back()->thermal);
    EXPECT_STREQ(zu_avs_get(&back()->thermal, "melt"), "1700");
}

// Stored bodies whose texts or lengths run past their end are refused without reading on.
TEST_F(MaterialObject, MalformedBodiesAreRefused) {
    struct Case {
        const char *name;
        Bytes body;
    };
    // The cases cut the body at successive points. "missing blocks" holds the three NULs and only
    // two of the four lengths; "length past the end" promises 9 bytes where 8 remain. In
    // "undecodable block" the length of 3 is right, but the value 'b' has no closing NUL, and the
    // 12 zeros supply the three other lengths.
    const Case cases[] = {
        {"empty", {}},
        {"name without NUL", {'a', 'b'}},
        {"missing source", concat({text_bytes("a"), text_bytes("b")})},
        {"short length", concat({Bytes(3, 0), {0, 0}})},
        {"missing blocks", Bytes(3 + 4 + 4, 0)},
        {"length past the end", concat({Bytes(3, 0), {0, 0, 0, 9}, Bytes(8, 0)})},
        {"huge length", concat({Bytes(3, 0), {0xff, 0xff, 0xff, 0xff}, Bytes(12, 0)})},
        {"undecodable block", concat({Bytes(3, 0), {0, 0, 0, 3}, {'a', 0, 'b'}, Bytes(12, 0)})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        EXPECT_EQ(read(c.body), -1);
        // A refused body leaves no half-built material behind, which also lets the next case reuse
        // back_ without freeing it.
        EXPECT_EQ(back_.idb_ptr, nullptr);
        EXPECT_FALSE(log.text().empty());
    }
}

TEST_F(MaterialObject, AdjustReplacesAProperty) {
    ASSERT_EQ(adjust({"physical", "density", "1"}), 0);
    // Same group and name with a new value: the count stays 1 rather than growing to 2.
    ASSERT_EQ(adjust({"physical", "density", "2"}), 0);
    EXPECT_EQ(mat()->physical.count, 1u);
    EXPECT_STREQ(zu_avs_get(&mat()->physical, "density"), "2");
}

TEST_F(MaterialObject, AdjustErrors) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
        int ret;
        const char *text;
    };
    // A group name needs two more arguments, so "thermal" with only "melt" fails. "density" is a
    // property name and not a group, so it is rejected even though a value follows. A single
    // argument is accepted without effect or message.
    const Case cases[] = {
        {"group without value",
         {"thermal", "melt"},
         1,
         "Error: (thermal) requires sub_property / value pair"},
        {"not a group",
         {"density", "7"},
         1,
         "an error occurred finding the material property group: (density)"},
        {"lone argument ignored", {"name"}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's message; the comparison below is against the whole text.
        zu_vls_trunc(&out_, 0);
        EXPECT_EQ(rt_material_adjust(&out_, &ip_, (int)c.args.size(),
                                     const_cast<const char **>(c.args.data())),
                  c.ret);
        EXPECT_STREQ(zu_vls_cstr(&out_), c.text);
    }
}

TEST_F(MaterialObject, Describe) {
    ASSERT_EQ(adjust({"name", "steel", "physical", "density", "7.8"}), 0);
    // The short form prints the three texts even when they are empty, but no property groups.
    EXPECT_EQ(rt_material_describe(&out_, &ip_, 0, 1.0), 0);
    EXPECT_STREQ(zu_vls_cstr(&out_),
                 "material (MATERIAL)\n    name: steel\n    parent: \n    source: \n");
    zu_vls_trunc(&out_, 0);
    // The long form adds the four group headings, and a group without properties still gets its
    // heading.
    EXPECT_EQ(rt_material_describe(&out_, &ip_, 1, 1.0), 0);
    EXPECT_STREQ(zu_vls_cstr(&out_),
                 "material (MATERIAL)\n    name: steel\n    parent: \n    source: \n"
                 "    physical properties\n        density:7.8\n"
                 "    mechanical properties\n"
                 "    optical properties\n"
                 "    thermal properties\n");
}

TEST(MaterialDeathTest, ExportOfAnotherTypeIsFatal) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_material_make(&OBJ[ID_MATERIAL], &ip, 0.0);
    // Only the type is changed; the object itself is still a material. That isolates the type
    // check as the reason for the exit.
    ip.idb_type = ID_CONSTRAINT;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    // The export runs in a child process, so the exit with code 12 does not end the test program
    // and ip is still intact here afterwards.
    EXPECT_EXIT(rt_material_export(&ext, &ip, 1.0, nullptr), testing::ExitedWithCode(12),
                "rt_material_export\\(\\) type not ID_MATERIAL");
    // The type is restored so that the release sees the object as it was made.
    ip.idb_type = ID_MATERIAL;
    rt_db_free_internal(&ip);
}

}  // namespace
