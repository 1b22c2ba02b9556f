// exists, expand, glob (db_glob), match and get_type.

#include "inspect_fixture.h"

namespace {

// Primitives a and c (c three times as large), no b; g is a combination over a.
class NamesTest : public InspectTest {
  protected:
    // No object named b is made, so rows that name b test a failed lookup. The box a2 takes the
    // same default arguments as a, which lets the tests tell equal shapes from equal names.
    void SetUp() override {
        db_.box("a");
        db_.box("c", 0, 3);
        db_.box("a2");
        db_.comb("g", {{"a"}});
    }
};

TEST_F(NamesTest, ExistsEvaluatesExpressions) {
    // Each row is a full command line with the text it must produce. A false expression is still a
    // successful command: both "0" and "1" come with GED_OK. For the rows with parentheses, -e a
    // is 1, -c b is 0 and -p c is 1, so 1 and (0 or 1) gives 1. With -p b in the last place it is
    // 1 and (0 or 0), which gives 0.
    struct Case {
        std::vector<const char *> words;
        const char *want;
    } cases[] = {
        {{"exists", "a"}, "1"},
        {{"exists", "b"}, "0"},
        {{"exists", "!", "a"}, "0"},
        {{"exists", "!", "!", "a"}, "1"},
        {{"exists", "-e", "a", "-a", "(", "-c", "b", "-o", "-p", "c", ")"}, "1"},
        {{"exists", "-e", "a", "-a", "-c", "b", "-o", "-p", "c"}, "1"},
        {{"exists", "-e", "a", "-a", "(", "-c", "b", "-o", "-p", "b", ")"}, "0"},
        {{"exists", "-c", "g"}, "1"},
        {{"exists", "-c", "a"}, "0"},
        {{"exists", "-p", "g"}, "0"},
        {{"exists", "-N", "a"}, "1"},
        {{"exists", "-n", "a"}, "0"},
        {{"exists", "a", "=", "a"}, "1"},
        {{"exists", "a", "=", "a2"}, "1"},
        {{"exists", "a", "!=", "c"}, "1"},
        {{"exists", "a", "=", "b"}, "0"},
        {{"exists", "a", "<", "g"}, "0"},
        {{"exists", "-v", "a"}, "1"},
        {{"exists", "c", "-bgt", "a"}, "1"},
        {{"exists", "a", "-bgt", "c"}, "0"},
        {{"exists", "a", "-beq", "a2"}, "1"},
        {{"exists", "a", "-blt", "b"}, "0"},
        // A unary operator before a binary one is an operand, and so is a trailing one.
        {{"exists", "-e", "=", "-e"}, "0"},
        {{"exists", "-e"}, "0"},
        {{"exists", "("}, "0"},
    };
    for (const Case &c : cases) {
        std::string line;
        // Starts at 1 to leave out the command word; the joined text labels a failing row.
        for (size_t k = 1; k < c.words.size(); k++) line += std::string(c.words[k]) + " ";
        EXPECT_EQ(run(c.words), GED_OK) << line;
        EXPECT_EQ(result(), c.want) << line;
    }
}

TEST_F(NamesTest, ExistsSyntaxErrors) {
    // Malformed input must end in GED_ERROR with the parser's own message. A binary operator with
    // nothing after it is an error here, while a lone -e is read as an operand and evaluates to 0.
    struct Case {
        std::vector<const char *> words;
        const char *want;
    } cases[] = {
        {{"exists", "(", "-e", "a"}, "closing paren expected"},
        {{"exists", "a", "b"}, "unexpected token 'b'"},
        {{"exists", "(", ")"}, "missing expression inside ()"},
        {{"exists", "a", "="}, "argument expected after '='"},
        {{"exists", "a", "-a"}, "argument expected"},
        {{"exists", "-e", "a", "-o"}, "argument expected"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), GED_ERROR) << c.want;
        EXPECT_EQ(result(), c.want);
    }
    // No expression at all is a request for usage, not a syntax error, hence GED_HELP.
    EXPECT_EQ(run({"exists"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: exists expression [expression]...");
}

TEST_F(NamesTest, ExistsRefusesEndlessNesting) {
    std::vector<const char *> words = {"exists"};
    // None of the 5000 parentheses is closed, so the depth limit has to stop the parser before it
    // runs out of words; otherwise the message would be "closing paren expected".
    for (int k = 0; k < 5000; k++) words.push_back("(");
    words.push_back("a");
    EXPECT_EQ(run(words), GED_ERROR);
    EXPECT_EQ(result(), "expression nested too deeply");
}

TEST_F(NamesTest, ExpandPatternsAndExistingNames) {
    // A pattern without matches and a plain name without an object both drop out of the result,
    // and the command still succeeds.
    EXPECT_EQ(run({"expand", "nosuch*", "nosuch"}), GED_OK);
    EXPECT_EQ(result(), "");
    // Names come back in argument order: sorting would give "c g".
    EXPECT_EQ(run({"expand", "g", "c"}), GED_OK);
    EXPECT_EQ(result(), "g c");
    EXPECT_EQ(run({"expand", "a*"}), GED_OK);
    const std::string both = result();
    // The order of matches within one pattern is not fixed, so both orders pass.
    EXPECT_TRUE(both == "a a2" || both == "a2 a") << both;
    // The command receives a\*, where the backslash makes the star an ordinary character. No
    // object has that name, so nothing is listed although a and a2 exist.
    EXPECT_EQ(run({"expand", "a\\*"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"expand"}), GED_HELP);
}

TEST_F(NamesTest, GlobKeepsTheTextAndExpandsLaterWords) {
    // The whole expression is a single argument. x[12] matches no object, so its text stays, with
    // the brackets escaped in the result.
    EXPECT_EQ(run({"glob", "ls x[12]"}), GED_OK);
    EXPECT_EQ(result(), "ls x\\[12\\]");
    // The first word is the command and is not expanded. c? needs a two-letter name starting with
    // c, which SetUp does not make, so it stays as typed, and so do the double space and the tab.
    EXPECT_EQ(run({"db_glob", "l*  c?\tg"}), GED_OK);
    EXPECT_EQ(result(), "l*  c?\tg");
    // [c] matches the object c and is replaced by it, while the escaped star loses its backslash
    // and stays a plain star.
    EXPECT_EQ(run({"glob", "draw [c] a\\*"}), GED_OK);
    EXPECT_EQ(result(), "draw c a*");
    EXPECT_EQ(run({"glob"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: glob expression");
    EXPECT_EQ(run({"glob", "a", "b"}), GED_ERROR);
    // With no database open there is nothing to match against: the command succeeds with an empty
    // result and does not hand the text back.
    ctx_.get()->dbip = nullptr;
    EXPECT_EQ(run({"glob", "ls *"}), GED_OK);
    EXPECT_EQ(result(), "");
    // The pointer is put back so that code running after this test finds the context with its
    // database again.
    ctx_.get()->dbip = db_.dbip();
}

TEST_F(NamesTest, MatchListsNamesPerPattern) {
    // Patterns without a match add nothing, and the names found for the others are joined by one
    // space.
    EXPECT_EQ(run({"match", "nosuch*", "c", "g*"}), GED_OK);
    EXPECT_EQ(result(), "c g");
    EXPECT_EQ(run({"match", "x"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"match"}), GED_HELP);
}

TEST_F(NamesTest, GetTypeNamesThePrimitive) {
    // A wedge: the top edge is a line.
    const fastf_t wedge[24] = {0,   0, 0, 1,   0, 0, 1,   1, 0, 0,   1, 0,
                               0.5, 0, 1, 0.5, 0, 1, 0.5, 1, 1, 0.5, 1, 1};
    // Eight corners are passed, but the last four are two points given twice, (0.5,0,1) and
    // (0.5,1,1). Six distinct corners remain, so the type is reported as arb6 even though mk_arb8
    // wrote the object.
    ASSERT_EQ(mk_arb8(db_.wdbp(), "w", wedge), 0);
    region("r", {{"a"}}, 3);
    const point_t origin = {0, 0, 0};
    // A sphere is reported as an ellipsoid, so the name to expect is "ell".
    ASSERT_EQ(mk_sph(db_.wdbp(), "s", origin, 2), 0);
    struct Case {
        const char *name, *want;
    } cases[] = {{"w", "arb6"}, {"a", "arb8"}, {"r", "comb"}, {"s", "ell"}, {"g/a", "arb8"}};
    // A region is reported as a plain "comb". For the path g/a the answer is the type of its last
    // component, a, not that of g.
    for (const Case &c : cases) {
        EXPECT_EQ(run({"get_type", c.name}), GED_OK) << c.name;
        EXPECT_EQ(result(), c.want);
    }
    EXPECT_EQ(run({"get_type", "nosuch"}), GED_ERROR);
    EXPECT_EQ(run({"get_type"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: get_type object");
    // One object is the limit: a second name is an error even though both objects exist.
    EXPECT_EQ(run({"get_type", "a", "c"}), GED_ERROR);
}

}  // namespace
