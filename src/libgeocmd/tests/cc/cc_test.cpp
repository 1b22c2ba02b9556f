// cc: constraint objects holding an expression text.

#include <string>
#include <vector>

#include <tracer/functab.h>
#include <tracer/material.h>

#include "../comb_cmds/comb_cmds_fixture.h"

namespace comb_cmds_test {
namespace {

class Cc : public CombCmds {
  protected:
    // The stored constraint as the kind's own parameter listing gives it.
    std::string listing(const std::string &name) {
        struct directory *dp = lookup(name);
        if (!dp) return "<missing>";
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, dbip(), nullptr) < 0) return "<unreadable>";
        struct zu_vls out;
        zu_vls_init(&out);
        if (intern.idb_functab && intern.idb_functab->ft_get)
            intern.idb_functab->ft_get(&out, &intern, nullptr);
        std::string s = zu_vls_cstr(&out);
        zu_vls_free(&out);
        rt_db_free_internal(&intern);
        return s;
    }
};

TEST_F(Cc, StoresTheExpression) {
    EXPECT_EQ(run({"cc", "c1", "x+1"}), GED_OK);
    EXPECT_EQ(result(), "Constraint saved");
    struct directory *dp = lookup("c1");
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_minor_type, ID_CONSTRAINT);
    EXPECT_TRUE(dp->d_flags & RT_DIR_NON_GEOM);
    EXPECT_EQ(listing("c1"), "constrnt ID 324 N 4 Ex x+1");
}

TEST_F(Cc, Refusals) {
    ASSERT_EQ(run({"cc", "c1", "x+1"}), GED_OK);
    struct Case {
        std::vector<const char *> words;
        int flags;
        std::string result;
    };
    const std::string usage = "Usage: cc name constraint_expression";
    const std::vector<Case> cases = {
        {{"cc"}, GED_HELP, usage},
        {{"cc", "c2"}, GED_HELP, usage},
        {{"cc", "c2", "x", "y"}, GED_HELP, usage},
        {{"cc", "c2", "c1"}, GED_ERROR, "c1 already exists."},
        {{"cc", "c1", "y"}, GED_ERROR, "c1 already exists."},
        {{"cc", "c2", "a"}, GED_ERROR, "a already exists."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.flags) << c.result;
        EXPECT_EQ(result(), c.result);
    }
    EXPECT_FALSE(exists("c2"));
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"cc", "c3", "z"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
    EXPECT_FALSE(exists("c3"));
}

}  // namespace
}  // namespace comb_cmds_test
