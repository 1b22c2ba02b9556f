// mater: shader, colour and inheritance of a combination, applied at once or prompted for.

#include "material_fixture.h"

namespace material_test {
namespace {

constexpr const char *kShaderPrompt =
    "Specify shader.  Enclose spaces within quotes.  E.g., \"light invisible=1\"\nShader? "
    "('del' to delete, '.' to skip) ";
constexpr const char *kColorPrompt =
    "R, G, B color values (0 to 255)? ('del' to delete, '.' to skip) ";
constexpr const char *kInheritPrompt =
    "Should this object's shader override lower nodes? (y/n or '.' to skip) ";

class Mater : public MaterialCmds {
  protected:
    // Each test starts with a fresh c1 that has no shader, no colour and inheritance 0; the
    // expected prompts and refusals rely on that.
    void SetUp() override {
        MaterialCmds::SetUp();
        db_.comb("c1", {{"a"}});
    }
    // A copy of the fields that mater can change, taken out of the combination so that it stays
    // usable after the record is released.
    struct Settings {
        std::string shader;
        bool rgb_set;
        int r, g, b;
        int inherit;
    };
    Settings settings() const {
        // Zeroed first, so the fields have defined values even if the callback does not run.
        Settings s{};
        with_comb("c1", [&](const rt_comb_internal &c) {
            s = {zu_vls_cstr(&c.shader), c.rgb_set != 0, c.rgb[0], c.rgb[1], c.rgb[2], c.inherit};
        });
        return s;
    }
    std::string usage() const { return kMaterUsage; }
};

// With only a name, mater answers GED_MORE and the first prompt; -s in front changes nothing here.
TEST_F(Mater, NameAloneShowsTheShaderAndPromptsForIt) {
    EXPECT_EQ(run({"mater", "c1"}), GED_MORE);
    EXPECT_EQ(result(), std::string("Current shader string = \n") + kShaderPrompt);
    EXPECT_EQ(run({"mater", "-s", "c1"}), GED_MORE);
    EXPECT_EQ(result(), std::string("Current shader string = \n") + kShaderPrompt);
}

// Each case stops one argument further along, and the reply must ask for the next one. A deleted
// colour needs no green or blue, so " delete ", blanks included, leads straight to inheritance.
TEST_F(Mater, PromptsShowTheCurrentValueOfTheNextSetting) {
    struct Case {
        std::vector<const char *> args;
        std::string unset, set;  // the result with the colour unset, then set to 10 20 30
    } cases[] = {
        {{"plastic"}, std::string("Current color = (No color specified)\n") + kColorPrompt,
         std::string("Current color = 10 20 30\n") + kColorPrompt},
        {{"plastic", "1"}, "G component color value? ('.' to skip) ",
         "Current green color value = 20\nG component color value? ('.' to skip) "},
        {{"plastic", "1", "2"}, "B component color value? ('.' to skip) ",
         "Current blue color value = 30\nB component color value? ('.' to skip) "},
        {{"plastic", "1", "2", "3"},
         std::string("Current inheritance = 0: lower nodes (towards leaves) override\n") +
             kInheritPrompt,
         std::string("Current inheritance = 1: this node overrides lower nodes\n") + kInheritPrompt},
        {{"plastic", " delete "},
         std::string("Current inheritance = 0: lower nodes (towards leaves) override\n") +
             kInheritPrompt,
         std::string("Current inheritance = 1: this node overrides lower nodes\n") + kInheritPrompt},
    };
    // The first pass runs with the colour unset, the second with the values stored at the end of
    // the first. Incomplete commands must not store anything: after the red value 1 was given, the
    // second pass still finds 10 20 30.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case &c : cases) {
            std::vector<const char *> words = {"mater", "c1"};
            words.insert(words.end(), c.args.begin(), c.args.end());
            EXPECT_EQ(run(words), GED_MORE) << c.args.size();
            EXPECT_EQ(result(), pass ? c.set : c.unset) << c.args.size();
        }
        // "." leaves the shader empty while colour and inheritance are set. Running it again after
        // the second pass only stores the same values.
        ASSERT_EQ(run({"mater", "c1", ".", "10", "20", "30", "yes"}), GED_OK) << result();
    }
}

TEST_F(Mater, AppliesShaderColourAndInheritance) {
    ASSERT_EQ(run({"mater", "c1", "plastic sh=4", "1", "2", "3", "yes"}), GED_OK) << result();
    EXPECT_EQ(result(), "");
    Settings s = settings();
    // The shader is normalised on the way in: "sh=4" becomes the braced list "{sh 4}".
    EXPECT_EQ(s.shader, "plastic {sh 4}");
    EXPECT_TRUE(s.rgb_set);
    // Packs the three components into one number, so a single comparison covers them all: 1, 2, 3
    // gives 65536 + 512 + 3 = 66051.
    EXPECT_EQ(s.r * 65536 + s.g * 256 + s.b, 1 * 65536 + 2 * 256 + 3);
    EXPECT_EQ(s.inherit, 1);
    // The settings are also mirrored in attributes, which must follow each change of the
    // combination.
    EXPECT_EQ(attr("c1", "color"), "1/2/3");
    EXPECT_EQ(attr("c1", "shader"), "plastic {sh 4}");
    // "." keeps each setting; a component may be skipped once the colour is set.
    ASSERT_EQ(run({"mater", "-s", "c1", ".", ".", "200", ".", "."}), GED_OK) << result();
    s = settings();
    EXPECT_EQ(s.shader, "plastic {sh 4}");
    // Only green was given a value, so the sum is 65536 + 51200 + 3 = 116739 with red and blue
    // kept.
    EXPECT_EQ(s.r * 65536 + s.g * 256 + s.b, 1 * 65536 + 200 * 256 + 3);
    EXPECT_EQ(s.inherit, 1);
    // del clears the colour flag (and here the inheritance), keeping the shader.
    ASSERT_EQ(run({"mater", "c1", ".", "del", "0"}), GED_OK) << result();
    // del stands in for all three components, which makes the "0" after it the inheritance value.
    s = settings();
    EXPECT_FALSE(s.rgb_set);
    EXPECT_EQ(s.inherit, 0);
    EXPECT_EQ(s.shader, "plastic {sh 4}");
    // Clearing the colour has to remove both attribute spellings, or one of them would still
    // report the old value.
    EXPECT_EQ(attr("c1", "color"), "<none>");
    EXPECT_EQ(attr("c1", "rgb"), "<none>");
    // An empty shader, or one starting with del, clears it.
    ASSERT_EQ(run({"mater", "c1", "  ", "del", "."}), GED_OK) << result();
    // The two blanks count as an empty shader. Deleting a colour that is already unset is
    // accepted.
    EXPECT_EQ(settings().shader, "");
    EXPECT_EQ(attr("c1", "shader"), "<none>");
    EXPECT_EQ(attr("c1", "oshader"), "<none>");
}

// All values are checked before the first write. Each case carries the valid shader "plastic", so
// a shader found afterwards would betray a partial update, even where only the last argument is
// wrong.
TEST_F(Mater, RefusedValuesChangeNothing) {
    // Skipping a component needs a stored colour to take it from, and c1 has none, so the message
    // names the component that was skipped. 256 and -1 lie just outside the range, and "2x" shows
    // that trailing characters are not ignored.
    struct Case {
        std::vector<const char *> args;
        std::string message;
    } cases[] = {
        {{"plastic", "10", ".", "30", "1"},
         "Color is not set, cannot skip by using existing GREEN color value"},
        {{"plastic", ".", "1", "2", "1"},
         "Color is not set, cannot skip by using existing RED color value"},
        {{"plastic", "1", "2", ".", "1"},
         "Color is not set, cannot skip by using existing BLUE color value"},
        {{"plastic", "256", "0", "0", "0"}, "Bad color value [256]"},
        {{"plastic", "-1", "0", "0", "0"}, "Bad color value [-1]"},
        {{"plastic", "1", "2x", "0", "0"}, "Bad color value [2x]"},
        {{"plastic", "1", "2", "3", "2"}, "Inherit value should be 0 or 1"},
        {{"plastic", "1", "2", "3", "maybe"}, "Inherit value should be 0 or 1"},
    };
    for (const Case &c : cases) {
        std::vector<const char *> words = {"mater", "c1"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(words), GED_ERROR);
        EXPECT_EQ(result(), c.message);
        const Settings s = settings();
        EXPECT_EQ(s.shader, "");
        EXPECT_FALSE(s.rgb_set);
    }
}

TEST_F(Mater, LookupAndCountRefusals) {
    EXPECT_EQ(run({"mater"}), GED_HELP);
    EXPECT_EQ(result(), usage());
    EXPECT_EQ(run({"mater", "-s"}), GED_HELP);
    EXPECT_EQ(result(), usage());
    // A primitive is refused before any prompt.
    EXPECT_EQ(run({"mater", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "a is not a combination");
    EXPECT_EQ(run({"mater", "nosuch", "plastic"}), GED_ERROR);
    EXPECT_EQ(result(), "Unable to find nosuch in the database.");
    // The limit depends on the form: with three components the sixth word after the name is too
    // many, with del already the fourth.
    EXPECT_EQ(run({"mater", "c1", "plastic", "1", "2", "3", "1", "extra"}), GED_ERROR);
    EXPECT_EQ(result(), "Too many arguments.\n" + usage());
    EXPECT_EQ(run({"mater", "c1", "plastic", "del", "1", "extra"}), GED_ERROR);
    EXPECT_EQ(result(), "Too many arguments.\n" + usage());
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"mater", "c1", "plastic", "1", "2", "3", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    // The density branch is refused on a read-only database too, even for get, which asks only to
    // read.
    EXPECT_EQ(run({"mater", "-d", "get", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
    EXPECT_EQ(settings().shader, "");
}

// Uses its own session, because the one in the fixture has a database open. It is created and
// destroyed here and read directly, as result() looks at the fixture's session.
TEST_F(Mater, NoOpenDatabase) {
    struct ged *g = ged_create();
    EXPECT_EQ(geocmd_test::run(g, {"mater", "c1"}), GED_ERROR);
    EXPECT_EQ(std::string(zu_vls_cstr(g->ged_result)), "A database is not open!");
    ged_destroy(g);
}

}  // namespace
}  // namespace material_test
