// ls and lt: listing by kind, attributes and format; the members of one combination.

#include <geocmd/util.h>

#include <algorithm>
#include <sstream>

#include "inspect_fixture.h"

namespace {

class ListingTest : public InspectTest {
  protected:
    void SetUp() override {
        db_.box("a");
        db_.box("b", 0, 2);
        db_.box("c", 0, 3);
        db_.comb("k", {{"a"}, {"b", '-'}, {"c", '+'}});
        region("r", {{"a"}}, 5);
    }
};

TEST_F(ListingTest, LtShowsOperatorsOrSeparatedNames) {
    EXPECT_EQ(run({"lt", "-c", ",", "k"}), GED_OK);
    EXPECT_EQ(result(), "a,b,c");
    EXPECT_EQ(run({"lt", "k"}), GED_OK);
    EXPECT_EQ(result(), "{u a} {- b} {+ c} ");
    // A primitive has no members.
    EXPECT_EQ(run({"lt", "a"}), GED_OK);
    EXPECT_EQ(result(), "");
    // The object in the database is left as it was.
    EXPECT_EQ(run({"lt", "k"}), GED_OK);
    EXPECT_EQ(result(), "{u a} {- b} {+ c} ");
}

TEST_F(ListingTest, LtUsageAndErrors) {
    EXPECT_EQ(run({"lt"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: lt [-c sep_char] object");
    EXPECT_EQ(run({"lt", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: lt [-c sep_char] object");
    EXPECT_EQ(run({"lt", "k", "r"}), GED_ERROR);
    EXPECT_EQ(run({"lt", "-x", "k"}), GED_ERROR);
    EXPECT_EQ(result(), "Unrecognized option - ?");
}

// A tree with an intersection above a union is brought into member-list form in memory.
TEST_F(ListingTest, LtListsANonCanonicalTree) {
    db_.comb_tree("n", node(OP_INTERSECT, node(OP_UNION, leaf("a"), leaf("b")), leaf("c")));
    EXPECT_EQ(run({"lt", "n"}), GED_OK);
    EXPECT_EQ(result(), "{u a} {+ c} {u b} {+ c} ");
}

TEST_F(ListingTest, AttributePairsMustBeEven) {
    const std::string msg = "Error: ls -A option expects even number of 'name value' pairs\n\n";
    for (std::vector<const char *> words :
         {std::vector<const char *>{"ls", "-A"}, {"ls", "-A", "x"}, {"ls", "-A", "x", "y", "z"}}) {
        log_.clear();
        EXPECT_EQ(run(words), GED_ERROR) << words.size();
        EXPECT_EQ(log_.text(), msg);
    }
}

TEST_F(ListingTest, AttributeModeAllOrAny) {
    db_.attr("a", "color", "red");
    db_.attr("b", "color", "blue");
    db_.attr("b", "size", "big");
    EXPECT_EQ(run({"ls", "-A", "color", "red"}), GED_OK);
    EXPECT_EQ(result(), "a\n");
    EXPECT_EQ(run({"ls", "-A", "color", "blue", "size", "big"}), GED_OK);
    EXPECT_EQ(result(), "b\n");
    EXPECT_EQ(run({"ls", "-A", "color", "red", "size", "big"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"ls", "-A", "-o", "color", "red", "size", "big"}), GED_OK);
    EXPECT_NE(result().find('a'), std::string::npos);
    EXPECT_NE(result().find('b'), std::string::npos);
}

TEST_F(ListingTest, OneKindOnlyWhateverIsCombined) {
    struct Case {
        std::vector<const char *> words;
        std::string want;
    } cases[] = {
        {{"ls", "-r", "-c"}, "r "}, {{"ls", "-r", "-p"}, "r "}, {{"ls", "-p", "-c"}, "a b c "},
        {{"ls", "-c"}, "k r "},     {{"ls", "-s"}, "a b c "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), GED_OK);
        EXPECT_EQ(result(), c.want) << c.words[1];
    }
}

TEST_F(ListingTest, HiddenObjectsOnlyWithAllOrByName) {
    db_.lookup("b")->d_flags |= RT_DIR_HIDDEN;
    EXPECT_EQ(run({"ls"}), GED_OK);
    const std::string plain = result();
    EXPECT_EQ(plain.find("b "), std::string::npos) << plain;
    EXPECT_NE(plain.find("k/"), std::string::npos) << plain;
    EXPECT_NE(plain.find("r/R"), std::string::npos) << plain;
    ASSERT_EQ(ged_results_count(ctx_.get()->ged_result_lines), 1u);
    EXPECT_EQ(ged_results_get(ctx_.get()->ged_result_lines, 0), plain);

    EXPECT_EQ(run({"ls", "-a"}), GED_OK);
    // Every entry, the attribute-only global object too.
    EXPECT_EQ(result(), "_GLOBAL a b c k r ");
    ASSERT_EQ(ged_results_count(ctx_.get()->ged_result_lines), 6u);
    EXPECT_STREQ(ged_results_get(ctx_.get()->ged_result_lines, 2), "b");

    EXPECT_EQ(run({"ls", "b"}), GED_OK);
    EXPECT_EQ(result(), "b\n");
}

TEST_F(ListingTest, NamesAreTakenLiterallyAndMissingOnesSkipped) {
    EXPECT_EQ(run({"ls", "nosuch", "a", "k*"}), GED_OK);
    EXPECT_EQ(result(), "a\n");
    log_.clear();
    EXPECT_EQ(run({"ls", "-q", "nosuch"}), GED_OK);
    EXPECT_EQ(log_.text(), "");
}

TEST_F(ListingTest, LongFormatColumnsSizeOrderAndHumanSizes) {
    EXPECT_EQ(run({"ls", "-l", "-p"}), GED_OK);
    const std::string text = result();
    // name width 1, type width 4, then major and minor type and the length
    EXPECT_EQ(text.rfind("a arb8  1  4 ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

    EXPECT_EQ(run({"ls", "-l", "-S"}), GED_OK);
    std::vector<size_t> sizes;
    std::istringstream in(result());
    for (std::string line; std::getline(in, line);)
        sizes.push_back(std::stoul(line.substr(line.rfind(' ') + 1)));
    ASSERT_EQ(sizes.size(), 5u);
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));

    EXPECT_EQ(run({"ls", "-l", "-H"}), GED_OK);
    std::istringstream human(result());
    for (std::string line; std::getline(human, line);) {
        const std::string size = line.substr(line.rfind(' ') + 1);
        EXPECT_LE(size.size(), 4u) << line;
        EXPECT_EQ(size.back(), 'B') << line;
    }
}

TEST(ListingEmpty, EmptyDatabaseListsNothing) {
    TestDb db;
    Context ctx(db.dbip());
    EXPECT_EQ(geocmd_test::run(ctx.get(), {"ls"}), GED_OK);
    EXPECT_EQ(ctx.result(), "");
    EXPECT_EQ(geocmd_test::run(ctx.get(), {"t", "-l"}), GED_OK);
    EXPECT_EQ(ctx.result(), "");
}

TEST(ListingEmpty, HelpAndNoDatabase) {
    TestDb db;
    Context ctx(db.dbip());
    EXPECT_EQ(geocmd_test::run(ctx.get(), {"ls", "-h"}), GED_OK);
    EXPECT_EQ(
        ctx.result().rfind("Usage:\nls [-achlpqrs] [object_pattern_1] [object_pattern_2]...\n"
                           "ls -A [-o] [-achlpqrs] [Key1{value1}] [Key2{value2}]...\n\nOptions:\n",
                           0),
        0u);
    ctx.get()->dbip = nullptr;
    EXPECT_EQ(geocmd_test::run(ctx.get(), {"ls"}), GED_ERROR);
    EXPECT_EQ(ctx.result(), "A database is not open!");
    EXPECT_EQ(geocmd_test::run(ctx.get(), {"lt", "k"}), GED_ERROR);
    ctx.get()->dbip = db.dbip();
}

}  // namespace
