// Tread patterns: the preset catalogue and its lookup, the pattern-count ranges, the JSON files
// and the element synthesis.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <zu/vls.h>

#include "../geocmd_fixture.h"
#include "tire/tire_tread.h"

namespace {

TEST(TreadCatalogue, ListsTheSevenPresetsInOrder) {
    const char *ids[] = {"legacy-rib",  "legacy-block", "highway-rib",   "all-terrain",
                         "mud-terrain", "winter-siped", "commercial-rib"};
    const std::vector<TreadPattern> &c = tread_pattern_catalogue();
    ASSERT_EQ(c.size(), 7u);
    for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i].id, ids[i]);
    // Repeated calls return the same object, which lets the lookup tests compare pointers into it.
    EXPECT_EQ(&tread_pattern_catalogue(), &c);
    EXPECT_EQ(c[0].sketches, legacy_rib_sketches());
    EXPECT_EQ(c[1].sketches, legacy_block_sketches());
    EXPECT_EQ(legacy_rib_sketches().size(), 9u);
    EXPECT_EQ(legacy_block_sketches().size(), 4u);
    EXPECT_EQ(legacy_block_sketches()[0].size(), 12u);
    // The other five presets carry no polygons, so their elements come from the layout fields in
    // synthesize_tread_elements.
    for (size_t i = 2; i < c.size(); ++i) EXPECT_TRUE(c[i].sketches.empty()) << c[i].id;
    EXPECT_EQ(c[4].pitch_seq, (std::vector<double>{1.15, 0.85, 1.05, 0.95}));
    EXPECT_TRUE(c[5].tie_bars);
}

// A match returns a pointer into the catalogue, not a copy. The whole name has to match, so a
// space for the hyphen or an added suffix finds nothing, and of the tested numbers just 1 and 2
// are aliases, for the two legacy patterns. Null and empty names give nullptr.
TEST(TreadCatalogue, FindsPresetsByNameIgnoringCase) {
    const std::vector<TreadPattern> &c = tread_pattern_catalogue();
    EXPECT_EQ(find_tread_preset("All-Terrain"), &c[3]);
    EXPECT_EQ(find_tread_preset("COMMERCIAL-RIB"), &c[6]);
    EXPECT_EQ(find_tread_preset("1"), &c[0]);
    EXPECT_EQ(find_tread_preset("2"), &c[1]);
    EXPECT_EQ(find_tread_preset("all terrain"), nullptr);
    EXPECT_EQ(find_tread_preset("all-terrain-x"), nullptr);
    EXPECT_EQ(find_tread_preset("3"), nullptr);
    EXPECT_EQ(find_tread_preset(""), nullptr);
    EXPECT_EQ(find_tread_preset(nullptr), nullptr);
    EXPECT_EQ(lowercase_copy("MiXeD-1"), "mixed-1");
    EXPECT_EQ(lowercase_copy(nullptr), "");
}

TEST(TreadCatalogue, PatternCountRanges) {
    struct Case {
        const char *type, *terrain, *block, *sipes;
        int lo, hi;
    };
    // The upper limit depends on the type, terrain, block size and sipes: rib on HT allows 64,
    // small blocks lower that to 56, and AT lowers it to 36. Type names are case-sensitive here:
    // Rib is not taken as rib and gets 10 to 36, the same range as hybrid.
    const Case cases[] = {
        {"rib", "HT", "medium", "none", 12, 64},  {"rib", "MT", "large", "dense", 12, 24},
        {"rib", "AT", "medium", "none", 12, 36},  {"lug", "AT", "medium", "none", 6, 30},
        {"block", "AT", "medium", "none", 10, 36}, {"block", "HT", "medium", "none", 10, 44},
        {"block", "HT", "small", "dense", 10, 32}, {"rib", "HT", "small", "none", 12, 56},
        {"hybrid", "HT", "medium", "none", 10, 36}, {"hybrid", "MT", "medium", "none", 10, 28},
        {"Rib", "HT", "medium", "none", 10, 36},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.type) + " " + k.terrain + " " + k.block + " " + k.sipes);
        TreadPattern p;
        p.type = k.type, p.terrain = k.terrain, p.block = k.block, p.sipes = k.sipes;
        EXPECT_EQ(tread_pattern_count_range(p), std::make_pair(k.lo, k.hi));
    }
    // Every preset lies within its own range.
    for (const TreadPattern &p : tread_pattern_catalogue()) {
        // The file reader refuses a given count outside this range, so a preset that broke it
        // couldn't be read back from its own JSON.
        const auto [lo, hi] = tread_pattern_count_range(p);
        EXPECT_GE(p.pattern_count, lo) << p.id;
        EXPECT_LE(p.pattern_count, hi) << p.id;
    }
}

// Holds one pattern file at a time: read writes the text to the scratch directory, parses it into
// pattern_ and leaves the message in msg_. path_ stays set to the last file read, for tests that
// need it in the expected message.
class TreadFile : public ::testing::Test {
protected:
    static zu_vls make_vls() {
        zu_vls v;
        zu_vls_init(&v);
        return v;
    }
    std::string write(const std::string &text) {
        const std::string path = dir_.file("pattern.json");
        // Writing again replaces the earlier text. The temporary stream closes at the end of the
        // statement, so the file is complete before it is read.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Reads the text as a pattern file: the result, with the message in msg_.
    bool read(const std::string &text) {
        path_ = write(text);
        // Cleared so that msg() holds nothing left over from an earlier read in the same test.
        zu_vls_trunc(&msg_, 0);
        return read_tread_pattern_file(path_.c_str(), pattern_, &msg_);
    }
    std::string msg() const { return zu_vls_cstr(&msg_); }
    void TearDown() override { zu_vls_free(&msg_); }

    geocmd_test::ScratchDir dir_;
    std::string path_;
    TreadPattern pattern_;
    struct zu_vls msg_ = make_vls();
};

TEST_F(TreadFile, MinimalFileTakesTheDefaults) {
    ASSERT_TRUE(read(R"({"type": "rib", "symmetry": "symmetric"})")) << msg();
    EXPECT_EQ(pattern_.id, "custom");
    EXPECT_EQ(pattern_.description, "Custom tread pattern");
    EXPECT_EQ(pattern_.terrain, "HT");
    EXPECT_EQ(pattern_.pattern_count, 30);
    EXPECT_EQ(pattern_.schema_version, 1);
    EXPECT_EQ(msg(), "");
    // A missing count is clamped into the pattern's range: lug on MT allows at most 28.
    ASSERT_TRUE(read(R"({"type": "lug", "symmetry": "directional", "terrain": "MT"})")) << msg();
    EXPECT_EQ(pattern_.pattern_count, 28);
    // Numbers read into integer fields are truncated.
    ASSERT_TRUE(read(R"({"type": "rib", "symmetry": "symmetric", "grooves": 5.9})")) << msg();
    EXPECT_EQ(pattern_.grooves, 5);
}

TEST_F(TreadFile, RefusedFiles) {
    struct Case {
        std::string text;
        std::string message;  // "@" stands for the file's path
    };
    const std::string base = R"("type": "rib", "symmetry": "symmetric")";
    // The keys aa and zz show that unknown fields are reported in sorted order, not in file order.
    // 4294967300 is 2^32 + 4 and would wrap to a plausible 4 in a 32-bit integer, so the range has
    // to be checked before the conversion. A given count of 100 is refused, whereas a missing
    // count is clamped. Enum values are case-sensitive: ht is not HT.
    const Case cases[] = {
        {R"({"type": "rib", "symmetry": "symmetric", "colour": "red"})",
         "unsupported tread pattern field 'colour' in @\n"},
        {R"({"zz": 1, "aa": 2, "type": "rib", "symmetry": "symmetric"})",
         "unsupported tread pattern field 'aa' in @\n"},
        {"[1, 2]", "tread pattern file must contain a JSON object: @\n"},
        {("{" + base + R"(, "pitch": {"type": "variable"}})"),
         "tread pattern pitch object requires type and count.\n"},
        {("{" + base + R"(, "pitch": 3})"), "tread pattern pitch must be a string or object.\n"},
        {("{" + base + R"(, "pitch": {"type": "variable", "count": 9}})"),
         "tread pattern pitch count is outside supported range.\n"},
        {("{" + base + R"(, "pitch": "variable", "pitch_seq": [1.0]})"),
         "tread pattern pitch_seq length is outside supported range.\n"},
        {("{" + base + R"(, "pitch_seq": [0.4, 1.0]})"),
         "tread pattern pitch_seq entries must be between 0.5 and 2.0.\n"},
        {("{" + base + R"(, "pitch": "random"})"),
         "tread pattern pitch must be uniform or variable.\n"},
        {("{" + base + R"(, "void": 0.05})"),
         "tread pattern numeric values are outside supported ranges.\n"},
        {("{" + base + R"(, "grooves": 4294967300})"),
         "tread pattern numeric values are outside supported ranges.\n"},
        {("{" + base + R"(, "pattern_count": 1e300})"),
         "tread pattern numeric values are outside supported ranges.\n"},
        {("{" + base + R"(, "schema_version": 2})"),
         "unsupported tread pattern schema_version 2.\n"},
        {("{" + base + R"(, "terrain": "ht"})"),
         "tread pattern contains an unsupported enum value.\n"},
        {("{" + base + R"(, "pattern_count": 100})"),
         "tread pattern_count must be between 12 and 64 for this pattern.\n"},
        {("{" + base + R"(, "sketches": [[[0, 0], [1, 0]]]})"),
         "tread sketch polygons must have at least three points.\n"},
        {("{" + base + R"(, "sketches": [[[0, 0, 0], [1, 0], [1, 1]]]})"),
         "invalid tread sketch point in @\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(read(c.text));
        std::string want = c.message;
        if (const size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, path_);
        EXPECT_EQ(msg(), want);
    }
}

TEST_F(TreadFile, LibraryErrorsBecomeParseMessages) {
    const char *texts[] = {
        R"({"symmetry": "symmetric"})",                                  // required key missing
        R"({"type": "rib", "symmetry": "symmetric", "tie_bars": 1})",    // not a boolean
        R"({"type": "rib", "symmetry": "symmetric", "grooves": "4"})",   // not a number
        R"({"type": "rib", "symmetry": "symmetric"} trailing)",          // text after the object
        "{",
        R"({"type": "rib", "symmetry": "symmetric", "sketches": [[[0, 0], [1, 0], [1, 1e999]]]})",
    };
    // The wording after the prefix belongs to the JSON library, so the test asks just for some
    // text there and a closing newline. 1e999 is too large for a double and ends as a parse error,
    // not as an invalid sketch point.
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(read(text));
        const std::string prefix = "failed to parse tread pattern file " + path_ + ": ";
        EXPECT_EQ(msg().rfind(prefix, 0), 0u) << msg();
        EXPECT_GT(msg().size(), prefix.size() + 1);
        EXPECT_EQ(msg().back(), '\n');
    }
    EXPECT_FALSE(read(R"({"symmetry": "symmetric"})"));
    EXPECT_NE(msg().find("'type'"), std::string::npos) << msg();
    // Without a message string the reader only answers.
    EXPECT_FALSE(read_tread_pattern_file(path_.c_str(), pattern_, nullptr));
    // msg_ was not cleared after the last read, so the test searches for the text instead of
    // comparing the whole string.
    EXPECT_FALSE(read_tread_pattern_file(dir_.file("missing.json").c_str(), pattern_, &msg_));
    EXPECT_NE(msg().find("unable to open tread pattern file: " + dir_.file("missing.json") + "\n"),
              std::string::npos);
}

TEST_F(TreadFile, EveryPresetReadsBackEqual) {
    // pattern_ is reused from one preset to the next, so a field the reader failed to reset, such
    // as the legacy sketches, would show up as a difference in a later preset.
    for (const TreadPattern &preset : tread_pattern_catalogue()) {
        SCOPED_TRACE(preset.id);
        const std::string text = tread_pattern_to_json(preset);
        EXPECT_NE(text.back(), '\n');
        ASSERT_TRUE(read(text)) << msg();
        EXPECT_EQ(pattern_, preset);
    }
}

TEST_F(TreadFile, WrittenTextAsJqSeesIt) {
    if (std::system("command -v jq > /dev/null 2>&1") != 0) GTEST_SKIP() << "jq not installed";
    auto jq = [&](const TreadPattern &p, const char *filter) {
        const std::string path = write(tread_pattern_to_json(p));
        // With -e jq exits with 0 if the last result is neither false nor null, so 0 means the
        // filter held. The filter stands in single quotes for the shell and so can't contain one
        // itself.
        const std::string cmd = std::string("jq -e '") + filter + "' " + path + " > /dev/null";
        return std::system(cmd.c_str());
    };
    const TreadPattern &at = *find_tread_preset("all-terrain");
    EXPECT_EQ(jq(at, ".pitch.count == 3 and .pitch.type == \"variable\""), 0);
    EXPECT_EQ(jq(at, "(.pitch_seq | length) == 3"), 0);
    // The dollar sign sorts before letters, so $schema comes first as long as the keys are written
    // in sorted order.
    EXPECT_EQ(jq(at, "(keys_unsorted | .[0]) == \"$schema\" and keys_unsorted == (keys_unsorted | sort)"), 0);
    EXPECT_EQ(jq(at, ".[\"$schema\"] == \"urn:zarvik:tire-tread-pattern:1\""), 0);
    EXPECT_EQ(jq(at, "(.void | type) == \"number\" and .tie_bars == false and .grooves == 2"), 0);
    const TreadPattern plain;
    // The pipe binds more loosely than or, so not negates the whole test: neither key may be
    // present.
    EXPECT_EQ(jq(plain, "has(\"pitch_seq\") or has(\"sketches\") | not"), 0);
    EXPECT_EQ(jq(plain, ".pitch == \"uniform\""), 0);
    EXPECT_EQ(jq(*find_tread_preset("legacy-rib"), ".sketches | length == 9 and (.[0][0] == [0.9, 0])"), 0);
}

TEST(TreadSynthesis, SketchesAreReturnedUnchanged) {
    EXPECT_EQ(synthesize_tread_elements(*find_tread_preset("legacy-rib")), legacy_rib_sketches());
    EXPECT_EQ(synthesize_tread_elements(*find_tread_preset("legacy-block")), legacy_block_sketches());
    TreadPattern p = *find_tread_preset("all-terrain");
    // Stored sketches win over the layout fields, so the ten elements this preset would otherwise
    // give are replaced by one triangle.
    p.sketches = {{{0, 0}, {1, 0}, {1, 1}}};
    EXPECT_EQ(synthesize_tread_elements(p), p.sketches);
}

TEST(TreadSynthesis, AllTerrainElements) {
    const TreadElements e = synthesize_tread_elements(*find_tread_preset("all-terrain"));
    ASSERT_EQ(e.size(), 10u);
    for (const TreadPolygon &q : e) EXPECT_EQ(q.size(), 4u);
    // Two slanted lugs (A = 18 > 3): sw = 0.7 * (0.38 / 5), half width 2.2 * sw / 2.
    const double sw = 0.7 * (0.35 + 0.03) / 5, half = 2.2 * sw / 2, lean = 0.18 * 18 / 60;
    // sw is 0.0532, half 0.05852 and lean 0.054, so the first lug starts at x = 0.32148 and its
    // next corner is at 0.37548.
    EXPECT_NEAR(e[0][0][0], 0.38 - half, 1e-12);
    EXPECT_NEAR(e[0][1][0], 0.38 - half + lean, 1e-12);
    EXPECT_DOUBLE_EQ(e[0][0][1], 0.03);
    EXPECT_DOUBLE_EQ(e[0][3][1], 0.44);
    EXPECT_NEAR(e[1][3][0], 0.65 + half, 1e-12);
    // Two bands with a = 0.26 * 18 / 60.
    EXPECT_NEAR(e[2][1][0], 0.02 + 0.078, 1e-12);
    EXPECT_NEAR(e[3][2][0], 0.98 + 0.078, 1e-12);
    // The centre block, three slanted sipes (A = 18 > 8), two shoulder blocks.
    EXPECT_EQ(e[4], (TreadPolygon{{0.22, 0.43}, {0.78, 0.43}, {0.78, 0.57}, {0.22, 0.57}}));
    EXPECT_NEAR(e[5][1][0], 0.5 - 0.009 - 0.06, 1e-12);
    EXPECT_DOUBLE_EQ(e[7][0][1], 0.64);
    EXPECT_EQ(e[8], (TreadPolygon{{0.12, 0}, {0.42, 0}, {0.42, 0.13}, {0.12, 0.13}}));
    // Written as 1 - 0.13 because the comparison is exact and the literal 0.87 may differ from it
    // in the last bit.
    EXPECT_EQ(e[9], (TreadPolygon{{0.58, 1 - 0.13}, {0.88, 1 - 0.13}, {0.88, 1}, {0.58, 1}}));
}

TEST(TreadSynthesis, RibGrooves) {
    TreadPattern p;  // rib, 4 grooves, closed shoulders, continuous centre, no sipes
    TreadElements e = synthesize_tread_elements(p);
    ASSERT_EQ(e.size(), 4u);
    // The four grooves are spaced 0.164 apart, evenly about the middle. Their width gw is 0.22 /
    // 7, about 0.0314.
    const double u[] = {0.254, 0.418, 0.582, 0.746};
    const double gw = (0.25 - 0.03) / 7, h = gw / 2;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR((e[i][0][1] + e[i][2][1]) / 2, u[i], 1e-12);
        EXPECT_NEAR(e[i][2][1] - e[i][0][1], 2 * h, 1e-12);
        // The grooves run 0.08 past both ends of the unit pitch, so they overlap those of the
        // neighbouring copies around the tire.
        EXPECT_DOUBLE_EQ(e[i][0][0], -0.08);
        EXPECT_DOUBLE_EQ(e[i][1][0], 1.08);
    }
    // A ribbed centre narrows none of them and only adds its centre groove.
    p.center = "ribbed";
    const TreadElements r = synthesize_tread_elements(p);
    ASSERT_EQ(r.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], e[i]);
    // hc is about 0.0077, so the centre groove runs from 0.4923 to 0.5077 across the tread.
    const double hc = 0.35 * 0.7 * gw;
    EXPECT_DOUBLE_EQ(r[4][0][0], -0.05);
    EXPECT_DOUBLE_EQ(r[4][1][0], 1.05);
    EXPECT_NEAR(r[4][0][1], 0.5 - hc, 1e-12);
    EXPECT_NEAR(r[4][2][1], 0.5 + hc, 1e-12);
    // The groove count is limited to 1 .. 8.
    struct Case {
        int grooves;
        size_t count;
    };
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{20, 8}, Case{8, 8}}) {
        p.grooves = c.grooves, p.center = "continuous";
        EXPECT_EQ(synthesize_tread_elements(p).size(), c.count) << c.grooves;
    }
    // Void 0.9 on MT is limited to 0.62 before the width is derived: 0.62 / 7 = 0.0886.
    p.grooves = 4, p.void_ratio = 0.9, p.terrain = "MT";
    e = synthesize_tread_elements(p);
    EXPECT_NEAR(e[0][2][1] - e[0][0][1], 0.62 / 7, 1e-12);
}

TEST(TreadSynthesis, LayoutsAndAngles) {
    // Block layout: groove segments staggered by 0.28 on AT, 0.14 elsewhere, then one lug row.
    TreadPattern b;
    b.type = "block", b.grooves = 2, b.terrain = "AT";
    TreadElements e = synthesize_tread_elements(b);
    ASSERT_EQ(e.size(), 4u);  // two grooves, the lug split by the continuous centre band
    // The first groove stops at 1 - 0.28 and the second starts at 0.28, so the stagger shortens
    // them at opposite ends.
    EXPECT_DOUBLE_EQ(e[0][1][0], 0.72);
    EXPECT_DOUBLE_EQ(e[1][0][0], 0.28);
    // The lug is cut at 0.45 and 0.55, which leaves a solid band of 0.1 across the middle for the
    // continuous centre.
    EXPECT_DOUBLE_EQ(e[2][3][1], 0.45);
    EXPECT_DOUBLE_EQ(e[3][0][1], 0.55);
    b.terrain = "HT";
    e = synthesize_tread_elements(b);
    EXPECT_DOUBLE_EQ(e[0][1][0], 0.86);
    EXPECT_DOUBLE_EQ(e[1][0][0], 0.14);
    // Tie bars keep the middle of a lug solid when the centre is not continuous.
    b.center = "ribbed", b.tie_bars = true;
    e = synthesize_tread_elements(b);
    ASSERT_EQ(e.size(), 5u);  // two grooves, two lug halves, the centre groove
    // Here the lug is split along x instead: its halves start at 0.45 and end at 0.55, with a gap
    // around 0.5 left solid.
    EXPECT_DOUBLE_EQ(e[2][0][0], 0.45);
    EXPECT_LT(e[2][1][0], 0.5);
    EXPECT_GT(e[3][0][0], 0.5);
    EXPECT_DOUBLE_EQ(e[3][1][0], 0.55);

    // Angle 5: slanted lugs (A > 3) but straight sipes (A <= 8).
    TreadPattern a;
    a.type = "lug", a.symmetry = "asymmetric", a.groove_angle = 5, a.sipes = "low";
    e = synthesize_tread_elements(a);
    ASSERT_EQ(e.size(), 7u);
    EXPECT_GT(e[0][1][0], e[0][0][0]);
    EXPECT_EQ(e[4][0][0], e[4][3][0]);

    // Directional layout with open shoulders: two lugs, two notches, the centre block, two
    // shoulder blocks.
    TreadPattern d = *find_tread_preset("mud-terrain");
    // The preset's sipes are switched off so that the count covers just the lugs, notches and
    // blocks listed above. d is a copy.
    d.sipes = "none";
    e = synthesize_tread_elements(d);
    ASSERT_EQ(e.size(), 7u);
    // yb is 0.575, so the lug reaches 0.075 past the middle of the tread; the notch ends at 0.45 *
    // 0.33 = 0.1485.
    const double yb = 0.5 + 0.035 + 0.08 * 0.5;
    EXPECT_NEAR(e[1][2][1], yb, 1e-12);
    EXPECT_NEAR(e[2][2][1], 0.45 * 0.33, 1e-12);
    // A groove angle that is not a number counts as 0.
    d.groove_angle = std::nan("");
    // NaN spreads through arithmetic, so an unguarded use of the angle in a coordinate would show
    // as a corner that is not finite.
    for (const TreadPolygon &q : synthesize_tread_elements(d))
        for (const TreadPoint &pt : q) EXPECT_TRUE(std::isfinite(pt[0]) && std::isfinite(pt[1]));
}

}  // namespace
