// joint2: replacing and translating selection sets of an object.

#include <tracer/db.h>

#include "../geocmd_fixture.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

// Runs joint2 with a table of argument lists against a database holding one sphere b and compares
// return code and result text. The rows share that database and run in order, so a row that
// changed b would affect those after it; the last step reads b back. A second test checks the
// listing given without arguments.
class Joint2Test : public geocmd_test::GedWithDb {
protected:
    void SetUp() override {
        GedWithDb::SetUp();
        ASSERT_EQ(run(gedp_, {"in", "b", "sph", "0", "0", "0", "1"}), GED_OK);
    }
};

TEST_F(Joint2Test, ArgumentsAndResults) {
    struct Case {
        std::vector<const char *> words;
        int ret;
        const char *result;
    };
    // A wrong number of values is an error for replace and translate, while an unknown operation
    // such as frob returns GED_OK with no text.
    const Case cases[] = {
        {{"joint2", "b"}, GED_OK, ""},
        {{"joint2", "b", "other"}, GED_OK, ""},
        {{"joint2", "b", "selection"}, GED_ERROR, "not enough args for selection replace\n"},
        {{"joint2", "b", "selection", "replace", "s", "0", "0", "0", "0", "0"}, GED_ERROR,
         "wrong args for selection replace\n"},
        {{"joint2", "b", "selection", "translate", "s", "1", "2"}, GED_ERROR, ""},
        {{"joint2", "b", "selection", "replace", "s", "0", "0", "5", "0", "0", "-1"}, GED_OK,
         "no matching selections"},
        {{"joint2", "b", "selection", "translate", "s", "1", "2", "3"}, GED_OK, ""},
        {{"joint2", "b", "selection", "frob", "s"}, GED_OK, ""},
        {{"joint2", "nosuch", "selection"}, GED_ERROR,
         "Error: nosuch is not a solid or does not exist in database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.size() > 3 ? c.words[3] : c.words.back());
        EXPECT_EQ(run(gedp_, c.words), c.ret);
        EXPECT_EQ(result_of(gedp_), c.result);
    }
    // The sphere is still there as it was.
    ASSERT_EQ(run(gedp_, {"get", "b", "A"}), GED_OK);
    EXPECT_NE(result_of(gedp_).find("1"), std::string::npos);
}

TEST_F(Joint2Test, AloneListsTheSubcommands) {
    // Masking tests the help bit alone, so other bits may be set beside it.
    EXPECT_EQ(run(gedp_, {"joint2"}) & GED_HELP, GED_HELP);
    std::string out = result_of(gedp_);
    EXPECT_EQ(out.rfind("joint <obj> [subcommand]\nThe following subcommands are available:\n", 0), 0u);
    for (const char *name : {"accept", "holds", "unload", "solve"})
        EXPECT_NE(out.find(name), std::string::npos) << name;
}

}  // namespace
