// The graph command answers that it is disabled.

#include <string>

#include "geocmd_fixture.h"
#include "plugin_copy.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

class GraphCmd : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        ASSERT_TRUE(geocmd_test::load_plugin_copy(GRAPH_PLUGIN, "graph")) << ged_init_msgs();
    }
};

TEST_F(GraphCmd, DisabledWhateverTheArguments) {
    const std::string disabled =
        "graph : ERROR This command is disabled due to the absence of Adaptagrams library";
    EXPECT_EQ(run(gedp_, {"graph"}), 1);
    EXPECT_EQ(result_of(gedp_), disabled);
    EXPECT_EQ(run(gedp_, {"graph", "show", "all", "-x"}), 1);
    EXPECT_EQ(result_of(gedp_), disabled);
}

TEST_F(GraphCmd, ContextChecks) {
    ged *bare = ged_create();
    EXPECT_EQ(run(bare, {"graph"}), 1);
    EXPECT_EQ(result_of(bare), "A database is not open!");
    ged_destroy(bare);

    ged_cmd_func f = zu_plugin_cmd_get("graph");
    ASSERT_NE(f, nullptr);
    geocmd_test::LogCapture log;
    const char *argv[] = {"graph", nullptr};
    EXPECT_EQ(f(nullptr, 1, argv), 1);
    EXPECT_EQ(log.text(), "A database is not open!\n");
    EXPECT_EQ(f(gedp_, 0, argv), 1);
    EXPECT_EQ(result_of(gedp_), "Command name not provided on (src/libgeocmd/graph/graph:1056).");
}

}  // namespace
