// search: roots, options, natural order, path errors and the total.

#include "inspect_fixture.h"

namespace {

// g over part2 and part10 (primitives) and r (a region over part2); h is hidden at the top.
class SearchTest : public InspectTest {
  protected:
    void SetUp() override {
        db_.box("part2");
        db_.box("part10");
        db_.box("partx");
        region("r", {{"part2"}}, 1);
        db_.comb("g", {{"part2"}, {"part10"}, {"r"}});
        db_.comb("h", {{"partx"}});
        // The flag is set on the directory entry after h has been made. partx has no other parent,
        // so hiding h also takes partx out of a search that starts from the visible top objects.
        db_.lookup("h")->d_flags |= RT_DIR_HIDDEN;
    }
};

TEST_F(SearchTest, NamesInNaturalOrderFromDot) {
    // Natural order compares the digits as numbers, 2 before 10, where plain text order would put
    // part10 first. part2 is met both in g and in r but is listed once, since a search from a dot
    // yields objects and not paths.
    EXPECT_EQ(run({"search", ".", "-name", "part*"}), GED_OK);
    EXPECT_EQ(result(), "part2\npart10\n");
    // No path: the same local search below every top object.
    EXPECT_EQ(run({"search", "-name", "part*"}), GED_OK);
    EXPECT_EQ(result(), "part2\npart10\n");
}

TEST_F(SearchTest, FullPathsFromSlashAndFromAPath) {
    // A leading slash asks for full paths, so part2 gives one line for each way to reach it:
    // directly in g, and through r.
    EXPECT_EQ(run({"search", "/", "-name", "part2"}), GED_OK);
    EXPECT_EQ(result(), "/g/part2\n/g/r/part2\n");
    EXPECT_EQ(run({"search", "/g/r", "-name", "part*"}), GED_OK);
    EXPECT_EQ(result(), "/g/r/part2\n");
    // The same start without the slash yields bare names.
    EXPECT_EQ(run({"search", "r", "-name", "part*"}), GED_OK);
    EXPECT_EQ(result(), "part2\n");
    EXPECT_EQ(run({"search", "/", "-type", "region"}), GED_OK);
    EXPECT_EQ(result(), "/g/r\n");
}

TEST_F(SearchTest, HiddenTopsOnlyWithAll) {
    // partx is missing until -a admits hidden top objects, because h is the way to it from the
    // top.
    EXPECT_EQ(run({"search", ".", "-name", "partx"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"search", "-a", ".", "-name", "partx"}), GED_OK);
    EXPECT_EQ(result(), "partx\n");
}

TEST_F(SearchTest, MissingPathIsAPathError) {
    EXPECT_EQ(run({"search", "/missing"}), GED_ERROR);
    // The reason for the failure stands in the "normalized" part of the message, behind the name
    // without its slash.
    EXPECT_EQ(
        result(),
        "Search path error:\n input: '/missing' normalized: 'missing not found in database!' \n");
    // -Q silences the text and also turns the status into GED_OK, so a caller using it cannot tell
    // a missing path from an empty search.
    EXPECT_EQ(run({"search", "-Q", "/missing"}), GED_OK);
    EXPECT_EQ(result(), "");
}

TEST_F(SearchTest, UsageHelpAndUnknownOptions) {
    const std::string usage = "Usage: [-a] [-v[v..]] [-Q] [-h] [path] [expressions...]\n";
    // A bare search returns its usage with GED_OK, not with GED_HELP as several other commands do.
    EXPECT_EQ(run({"search"}), GED_OK);
    EXPECT_EQ(result(), usage);
    EXPECT_EQ(run({"search", "-h"}), GED_OK);
    EXPECT_EQ(result(), usage);
    EXPECT_EQ(run({"search", "-Q"}), GED_OK);
    EXPECT_EQ(result(), "");
    // An unknown option is an error, and the usage follows the message that names the option.
    EXPECT_EQ(run({"search", "-x", "."}), GED_ERROR);
    EXPECT_EQ(result(), "Error: option -x is unknown.\n" + usage);
}

TEST_F(SearchTest, BadExpressionFailsQuietlyUnderQ) {
    // A bad expression leaves the result empty, so the status is the sole sign of failure, and
    // under -Q that sign goes too.
    EXPECT_EQ(run({"search", ".", "-nosuchprimary"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"search", "-Q", ".", "-nosuchprimary"}), GED_OK);
}

TEST_F(SearchTest, VerbosityAddsTotalOperatorsAndTypes) {
    // One -v adds the total after the list. Repeating the option and doubling its letter must
    // count the same, which the comparison with the saved text checks.
    EXPECT_EQ(run({"search", "-v", "/", "-name", "part10"}), GED_OK);
    EXPECT_EQ(result(), "/g/part10\n[1] items found in search\n");
    EXPECT_EQ(run({"search", "-v", "-v", "/", "-name", "part10"}), GED_OK);
    const std::string two = result();
    EXPECT_EQ(run({"search", "-vv", "/", "-name", "part10"}), GED_OK);
    EXPECT_EQ(result(), two);
    EXPECT_NE(two, "/g/part10\n[1] items found in search\n");
    EXPECT_EQ(run({"search", "-vvv", "/", "-name", "part10"}), GED_OK);
    // The third level adds still more text. The test compares lengths, so it does not fix how that
    // text looks.
    EXPECT_GT(result().size(), two.size());
    EXPECT_NE(result().find("[1] items found in search\n"), std::string::npos);
}

TEST_F(SearchTest, FlatSearchesEveryObject) {
    // A bar searches the objects themselves without walking down from the tops, so partx is found
    // even though its parent is hidden. With a name after the bar, the search is limited to what
    // lies below that object.
    EXPECT_EQ(run({"search", "|", "-name", "part*"}), GED_OK);
    EXPECT_EQ(result(), "part2\npart10\npartx\n");
    EXPECT_EQ(run({"search", "|g", "-name", "part*"}), GED_OK);
    EXPECT_EQ(result(), "part2\npart10\n");
}

TEST_F(SearchTest, ExecCallbackIsReachedThroughTheContext) {
    static int calls = 0;
    // A static keeps its value when the test runs again in the same process, so the count is reset
    // here.
    calls = 0;
    // The lambda captures nothing, because it has to convert to a plain function pointer. It
    // therefore reaches its state through the static counter and the data pointer.
    ged_clbk_func f = [](int, const char **, ged *, void *data) {
        calls++;
        return *static_cast<int *>(data);
    };
    // Static so that the address handed to the context stays valid after this function returns.
    static int answer = 1;
    ASSERT_EQ(ged_clbk_set(ctx_.get(), "search", 0, f, &answer), 0);
    EXPECT_EQ(run({"search", ".", "-name", "part10", "-exec", "echo", "{}", ";", "-print"}),
              GED_OK);
    // At least one call is required, not an exact number. The callback returns 1, and -print after
    // it still writes the name.
    EXPECT_GE(calls, 1);
    EXPECT_EQ(result(), "part10\n");
}

}  // namespace
