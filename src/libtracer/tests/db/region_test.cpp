// Region data in attributes: the standard names and aliases, standardising attribute sets, and
// moving region data between attribute sets and combination records.

#include <gtest/gtest.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <zu/avs.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>
#include <utility>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// An attribute set filled in the given order; freed at the end of the test.
class Attrs {
  public:
    // Several tests pass a temporary list that is gone once the constructor returns, so nothing
    // may rely on those strings afterwards.
    explicit Attrs(const Pairs &pairs) {
        zu_avs_init(&avs_, 8, "test attrs");
        for (const auto &p : pairs) zu_avs_add(&avs_, p.first.c_str(), p.second.c_str());
    }
    ~Attrs() { zu_avs_free(&avs_); }
    // Hands out the set itself, not a copy: the functions under test change it in place, and
    // value() and count() then show the result.
    zu_attribute_value_set *get() { return &avs_; }
    // Null means the name is absent. The lookup has to tell case apart, because one row below
    // expects "Color" to be gone while "color" is present.
    const char *value(const char *name) const { return zu_avs_get(&avs_, name); }
    size_t count() const { return avs_.count; }

  private:
    zu_attribute_value_set avs_;
};

// A combination record with its strings; released at the end of the test.
struct Comb {
    Comb() { rt_comb_internal_init(&c); }
    // Releases just the two strings. No test here gives the record a tree, so a test that does
    // must also release it.
    ~Comb() {
        zu_vls_free(&c.shader);
        zu_vls_free(&c.material);
    }
    rt_comb_internal c;
};

// Checks two separate answers per name: the row it maps to and whether it is the row's own name.
// "MTIME" and "time_stamp" share ATTR_TIMESTAMP, but only the first counts as standard. Case does
// not matter to either answer, as "RGB" and "rgb" show.
TEST(StandardAttributes, NamesAndAliasesMapToRows) {
    struct Case {
        const char *name;
        int index;
        int is_standard;
    } cases[] = {
        {"RGB", ATTR_COLOR, 0},
        {"rgb", ATTR_COLOR, 0},
        {"Color", ATTR_COLOR, 1},
        {"mat", ATTR_MATERIAL_ID, 0},
        {"duvomater", ATTR_MATERIAL_ID, 0},
        {"time_stamp", ATTR_TIMESTAMP, 0},
        {"MTIME", ATTR_TIMESTAMP, 1},
        {"id", ATTR_REGION_ID, 0},
        {"oshader", ATTR_SHADER, 0},
        {"region", ATTR_REGION, 1},
        {"unknown", ATTR_NULL, 0},
        {"", ATTR_NULL, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db5_standardize_attribute(c.name), c.index);
        EXPECT_EQ(db5_is_standard_attribute(c.name), c.is_standard);
    }
    // A null name gets the same answers as an unknown one.
    EXPECT_EQ(db5_standardize_attribute(nullptr), ATTR_NULL);
    EXPECT_EQ(db5_is_standard_attribute(nullptr), 0);
    // The reverse direction, from row to name. ATTR_NULL and a negative index have no name and
    // give null.
    EXPECT_STREQ(db5_standard_attribute(ATTR_AIR), "aircode");
    EXPECT_EQ(db5_standard_attribute(ATTR_NULL), nullptr);
    EXPECT_EQ(db5_standard_attribute(-1), nullptr);
}

// The returned number counts more than clashes between names. Rewriting a flag's text adds one
// ("yes" to "R" or "1"), while renaming an alias, merging equal values, dropping a false region or
// keeping "P" adds none. When "color" and "rgb" differ, both pairs stay and the count is 1.
TEST(StandardAttributes, StandardisingRewritesAliasesAndFlags) {
    struct Case {
        const char *name;
        Pairs in;
        size_t conflicts;
        Pairs expect;         // name and value that must be present
        const char *removed;  // name that must be gone, or null
    } cases[] = {
        {"false region is removed", {{"region", "no"}}, 0, {}, "region"},
        {"plate region keeps its letter", {{"region", "P"}}, 0, {{"region", "P"}}, nullptr},
        {"true region becomes R", {{"region", "yes"}}, 1, {{"region", "R"}}, nullptr},
        {"alias becomes the standard name", {{"rgb", "0/0/255"}}, 0, {{"color", "0/0/255"}}, "rgb"},
        {"two colours conflict",
         {{"color", "1/2/3"}, {"rgb", "4/5/6"}},
         1,
         {{"color", "1/2/3"}, {"rgb", "4/5/6"}},
         nullptr},
        {"equal shaders merge",
         {{"oshader", "plastic"}, {"shader", "plastic"}},
         0,
         {{"shader", "plastic"}},
         "oshader"},
        {"true inherit becomes 1", {{"inherit", "yes"}}, 1, {{"inherit", "1"}}, nullptr},
        {"other names are kept",
         {{"Color", "1/1/1"}, {"note", "hi"}},
         0,
         {{"color", "1/1/1"}, {"note", "hi"}},
         "Color"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Attrs a(c.in);
        EXPECT_EQ(db5_standardize_avs(a.get()), c.conflicts);
        for (const auto &p : c.expect) {
            SCOPED_TRACE(p.first);
            // A failed ASSERT leaves the whole test, so the string comparison below never sees
            // null, but the remaining rows are skipped as well.
            ASSERT_NE(a.value(p.first.c_str()), nullptr);
            EXPECT_STREQ(a.value(p.first.c_str()), p.second.c_str());
        }
        // With each expected pair found above, an equal count proves that nothing else is left in
        // the set. For the false region the expected list is empty, so the set must be empty too.
        EXPECT_EQ(a.count(), c.expect.size());
        if (c.removed) {
            EXPECT_EQ(a.value(c.removed), nullptr);
        }
    }
    Attrs empty(Pairs{});
    EXPECT_EQ(db5_standardize_avs(empty.get()), 0u);
}

// The first group takes names spelled exactly as the standard has them. "Los" therefore lands in
// the second group and comes out after "note", although db5_is_standard_attribute ignores case. In
// the alias row, "region" leads, then "rgb" as "color", then "note", which was read first.
TEST(StandardAttributes, StandardisedSetHoldsStandardNamesFirstEachGroupLastToFirst) {
    // Sets already in standard form and sets that need rewriting follow the same order: the
    // pairs read under standard names first, then the others (renamed aliases among them), each
    // group from the last pair read to the first.
    struct Case {
        const char *name;
        Pairs in;
        Pairs out;  // in order
    } cases[] = {
        {"already standard",
         {{"note", "hi"}, {"region", "R"}, {"region_id", "7"}, {"zz", "1"}},
         {{"region_id", "7"}, {"region", "R"}, {"zz", "1"}, {"note", "hi"}}},
        {"standard flags",
         {{"inherit", "1"}, {"region", "V"}},
         {{"region", "V"}, {"inherit", "1"}}},
        {"only other names", {{"a", "1"}, {"b", "2"}}, {{"b", "2"}, {"a", "1"}}},
        {"an alias",
         {{"note", "hi"}, {"region", "R"}, {"rgb", "1/2/3"}},
         {{"region", "R"}, {"color", "1/2/3"}, {"note", "hi"}}},
        {"a flag to normalise",
         {{"region_id", "3"}, {"inherit", "yes"}},
         {{"inherit", "1"}, {"region_id", "3"}}},
        {"other case", {{"Los", "5"}, {"note", "x"}}, {{"note", "x"}, {"los", "5"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Attrs a(c.in);
        // The returned count is ignored because only the order matters here; the row with
        // "inherit" set to "yes" would return a non-zero one.
        db5_standardize_avs(a.get());
        // Has to stop the test on a mismatch, since the loop below indexes the pair array up to
        // the expected size.
        ASSERT_EQ(a.count(), c.out.size());
        for (size_t i = 0; i < c.out.size(); i++) {
            SCOPED_TRACE(i);
            // Reads the array directly because a lookup by name would not reveal the order.
            EXPECT_STREQ(a.get()->avp[i].name, c.out[i].first.c_str());
            EXPECT_STREQ(a.get()->avp[i].value, c.out[i].second.c_str());
        }
    }
}

// Separates three outcomes for a field: replaced, reset and left alone. A missing region_id resets
// the id to 0, while the malformed "12abc" leaves it at 7. A negative colour component clears
// rgb_set but leaves the stored 9/9/9, whereas "red" changes neither and warns. A component of 300
// is clamped to 255.
TEST(RegionSync, AttributesSetTheRecord) {
    struct Case {
        const char *name;
        Pairs attrs;
        int64_t region_id;
        int rgb_set;
        int r, g, b;
        const char *warning;
    } cases[] = {
        {"hexadecimal id", {{"region_id", "0x10"}}, 16, 0, 9, 9, 9, ""},
        {"bad id keeps the old one",
         {{"region_id", "12abc"}},
         7,
         0,
         9,
         9,
         9,
         "WARNING: [part.r] has invalid region_id value [12abc]\nregion_id remains at 7\n"},
        {"colour is clamped", {{"region_id", "7"}, {"color", "300/0/0"}}, 7, 1, 255, 0, 0, ""},
        {"minus one clears the colour", {{"region_id", "7"}, {"color", "-1"}}, 7, 0, 9, 9, 9, ""},
        {"negative component clears the colour", {{"color", "1/-2/3"}}, 0, 0, 9, 9, 9, ""},
        {"blank-separated colour", {{"color", " 1 2 3 "}}, 0, 1, 1, 2, 3, ""},
        {"unreadable colour stays",
         {{"color", "red"}},
         0,
         1,
         9,
         9,
         9,
         "WARNING: [part.r] color does not match an R/G/B pattern\nColor remains unchanged at "
         "9/9/9\n"},
        {"no colour attribute", {}, 0, 0, 9, 9, 9, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Comb comb;
        // These starting values differ from what a reset gives, so a field left untouched can be
        // told from one that was cleared.
        comb.c.region_id = 7;
        comb.c.rgb_set = 1;
        comb.c.rgb[0] = comb.c.rgb[1] = comb.c.rgb[2] = 9;
        Attrs a(c.attrs);
        struct db_i *dbip = db_open_inmem();
        unsigned char minor = 31;
        // Only a directory entry is needed, so it gets a placeholder address and no length. Its
        // name is the one quoted in the warnings.
        struct directory *dp = db_diradd(dbip, "part.r", RT_DIR_PHONY_ADDR, 0, RT_DIR_COMB, &minor);
        ASSERT_NE(dp, nullptr);
        // Capturing starts after the database and entry exist, so the text compared below comes
        // from the sync alone. An empty expected warning means that nothing may be logged.
        LogCapture log;
        db5_sync_attr_to_comb(&comb.c, a.get(), dp);
        EXPECT_EQ(log.text(), c.warning);
        EXPECT_EQ(comb.c.region_id, c.region_id);
        EXPECT_EQ(comb.c.rgb_set, c.rgb_set);
        EXPECT_EQ(comb.c.rgb[0], c.r);
        EXPECT_EQ(comb.c.rgb[1], c.g);
        EXPECT_EQ(comb.c.rgb[2], c.b);
        db_close(dbip);
    }
}

// The region state lives in two places, the record's flag and the RT_DIR_REGION bit of the entry,
// and one sync must update both. Blanks around the material name are trimmed, but those around the
// shader text are kept.
TEST(RegionSync, RegionFlagTextsAndEntryFlag) {
    Comb comb;
    Attrs a({{"region", "R"},
             {"material_name", " steel "},
             {"shader", " plastic {sh 4} "},
             {"inherit", "1"},
             {"los", "del"},
             {"aircode", "-2"}});
    struct db_i *dbip = db_open_inmem();
    unsigned char minor = 31;
    struct directory *dp = db_diradd(dbip, "part.r", RT_DIR_PHONY_ADDR, 0, RT_DIR_COMB, &minor);
    ASSERT_NE(dp, nullptr);
    // A non-zero start shows that the unreadable "del" sets los to 0 instead of leaving the old
    // value.
    comb.c.los = 50;
    db5_sync_attr_to_comb(&comb.c, a.get(), dp);
    EXPECT_EQ(comb.c.region_flag, 1);
    EXPECT_TRUE(dp->d_flags & RT_DIR_REGION);
    EXPECT_STREQ(zu_vls_cstr(&comb.c.material), "steel");
    EXPECT_STREQ(zu_vls_cstr(&comb.c.shader), " plastic {sh 4} ");
    EXPECT_EQ(comb.c.inherit, 1);
    EXPECT_EQ(comb.c.los, 0);
    EXPECT_EQ(comb.c.aircode, -2);

    // The same record and entry are synced again, so values from the first pass must be undone: a
    // false region clears the flag and the bit, and the missing material and inherit are reset.
    Attrs none(Pairs{{"region", "no"}});
    db5_sync_attr_to_comb(&comb.c, none.get(), dp);
    EXPECT_EQ(comb.c.region_flag, 0);
    EXPECT_FALSE(dp->d_flags & RT_DIR_REGION);
    EXPECT_STREQ(zu_vls_cstr(&comb.c.material), "");
    EXPECT_EQ(comb.c.inherit, 0);
    db_close(dbip);
}

// The two flags read their texts as the truth test of the utility library reads them (after
// trimming), one letter as well as a word; a missing value is false.
TEST(RegionSync, FlagTextsReadAsTheTruthTest) {
    const struct {
        const char *text;
        bool flag;
    } cases[] = {
        {"R", true},     {"P", true},      {"1", true},   {"2", true},    {"y", true},
        {"-", true},     {"Yes", true},    {" R\t", true}, {"n", false},   {"N", false},
        {"0", false},    {" 0 ", false},   {"00", false}, {" no ", false}, {"off", false},
        {"  ", false},   {"(null)", false}, {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // Ties the table to zu_str_true on the untrimmed text first, so a wrong row fails here and
        // is not blamed on the sync.
        ASSERT_EQ(zu_str_true(c.text) != 0, c.flag);
        Comb comb;
        Attrs a({{"region", c.text}, {"inherit", c.text}});
        // A null entry is accepted; the record is then the only thing updated.
        db5_sync_attr_to_comb(&comb.c, a.get(), nullptr);
        EXPECT_EQ(comb.c.region_flag, c.flag ? 1 : 0);
        EXPECT_EQ(comb.c.inherit, c.flag ? 1 : 0);
    }
    Comb comb;
    // Both flags start at 1, so the zeros below can only come from the sync clearing them.
    comb.c.region_flag = comb.c.inherit = 1;
    Attrs none(Pairs{});
    db5_sync_attr_to_comb(&comb.c, none.get(), nullptr);
    EXPECT_EQ(comb.c.region_flag, 0);
    EXPECT_EQ(comb.c.inherit, 0);
}

// A set holding a name twice (as a file may) gives the last pair's value, as reading the one
// attribute does; a last pair without a value reads as missing.
TEST(RegionSync, LastPairOfANameDecides) {
    // For region_id the later " 0x10 " beats "5" and reads as 16 despite its blanks. For los the
    // later pair has no value, so the result is 0 and not the earlier 5.
    char region_id[] = "region_id", los[] = "los", first[] = "5", second[] = " 0x10 ";
    zu_attribute_value_pair pairs[] = {
        {region_id, first}, {los, first}, {region_id, second}, {los, nullptr}};
    // Built by hand over local arrays, because the repeated names must stay as separate pairs. The
    // set does not own this storage, so it must not be passed to zu_avs_free, which is why Attrs
    // is not used.
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    avs.avp = pairs;
    avs.count = avs.max = 4;
    Comb comb;
    comb.c.los = 3;
    db5_sync_attr_to_comb(&comb.c, &avs, nullptr);
    EXPECT_EQ(comb.c.region_id, 16);
    EXPECT_EQ(comb.c.los, 0);
}

TEST(RegionSync, RecordSetsTheAttributes) {
    Comb region;
    region.c.region_flag = 1;
    // An id of 0 on a region must still be written, as "0", and not be treated as missing.
    region.c.region_id = 0;
    region.c.DUVOmater = 3;
    region.c.rgb_set = 1;
    region.c.rgb[0] = 1;
    region.c.rgb[1] = 2;
    region.c.rgb[2] = 3;
    region.c.inherit = 1;
    zu_vls_strcpy(&region.c.material, "steel");
    zu_vls_strcpy(&region.c.shader, "plastic");
    // "los" has no counterpart set in the record, so the sync must delete it; "note" is not region
    // data and must survive both syncs.
    Attrs a({{"los", "5"}, {"note", "kept"}});
    db5_sync_comb_to_attr(a.get(), &region.c);
    const Pairs expect = {
        {"region", "R"},    {"region_id", "0"},    {"material_id", "3"}, {"material_name", "steel"},
        {"color", "1/2/3"}, {"shader", "plastic"}, {"inherit", "1"},     {"note", "kept"}};
    for (const auto &p : expect) {
        SCOPED_TRACE(p.first);
        ASSERT_NE(a.value(p.first.c_str()), nullptr);
        EXPECT_STREQ(a.value(p.first.c_str()), p.second.c_str());
    }
    EXPECT_EQ(a.value("los"), nullptr);

    // Syncing a freshly initialised record into the same set must remove what the region wrote,
    // not merely skip it.
    Comb plain;
    db5_sync_comb_to_attr(a.get(), &plain.c);
    for (const char *gone :
         {"region", "region_id", "material_id", "material_name", "color", "shader", "inherit"}) {
        SCOPED_TRACE(gone);
        EXPECT_EQ(a.value(gone), nullptr);
    }
    EXPECT_STREQ(a.value("note"), "kept");
}

}  // namespace
