// The volume plug-in's "PNG Reader": traced calls and its fixed test object.

#include <gtest/gtest.h>

#include <tracer/prim/ell.h>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;

namespace {

class VolRead : public ContextTest {};

TEST_F(VolRead, WritesTheTestSphereForAnyPath) {
    struct Case {
        std::vector<const char *> args;
        const char *coloured;
    } cases[] = {{{}, "image is coloured: False\n"}, {{"--colored", "yes"}, "image is coloured: True\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.coloured);
        fresh();
        Log log;
        ASSERT_EQ(run("PNG Reader", "/no/such/image.png", c.args), 1);
        EXPECT_TRUE(log.has("VOL_PLUGIN: entered create_opts()\n"));
        EXPECT_TRUE(log.has("importing from PNG file '/no/such/image.png'\n"));
        EXPECT_TRUE(log.has(c.coloured)) << log.text();
        EXPECT_TRUE(log.has("VOL_PLUGIN: entered free_opts()\n"));
        EXPECT_STREQ(ctx_.dbip->dbi_title, "GCV plugin test");
        directory *dp = db_lookup(ctx_.dbip, "test", 0);
        ASSERT_NE(dp, nullptr);
        rt_db_internal ip;
        ASSERT_GE(rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr), 0);
        const auto *ell = static_cast<rt_ell_internal *>(ip.idb_ptr);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(ell->V[k], 0.0);
        EXPECT_DOUBLE_EQ(ell->A[0], 1.0);
        EXPECT_DOUBLE_EQ(ell->C[2], 1.0);
        rt_db_free_internal(&ip);
    }
    Log log;
    EXPECT_EQ(filter("PNG Reader")->data_supported("anything"), 1);
    EXPECT_EQ(filter("PNG Reader")->data_supported(nullptr), 0);
    EXPECT_TRUE(log.has("VOL_PLUGIN: entered png_can_read, data="));
}

}  // namespace
