// Creation and release of the command context.

#include <gtest/gtest.h>

#include <geocmd/ged.h>
#include <zu/vls.h>
#include <zv/view.h>
#include <zv/view_set.h>

TEST(GedLifecycle, CreateHasOnlyTheDefaultViewAndEmptyChannels) {
    ged *gedp = ged_create();
    ASSERT_NE(gedp, nullptr);
    ASSERT_NE(gedp->ged_current_view, nullptr);
    zu_ptbl *views = zv_set_views(&gedp->ged_views);
    ASSERT_EQ(views->count, 1);
    EXPECT_EQ(ZU_PTBL_GET(views, 0), gedp->ged_current_view);
    ASSERT_EQ(gedp->ged_owned_views.count, 1);
    EXPECT_EQ(ZU_PTBL_GET(&gedp->ged_owned_views, 0), gedp->ged_current_view);
    EXPECT_STREQ(zu_vls_cstr(&gedp->ged_current_view->gv_name), "default");
    EXPECT_EQ(zu_vls_strlen(gedp->ged_result), 0u);
    EXPECT_EQ(zu_vls_strlen(gedp->ged_log), 0u);
    EXPECT_EQ(gedp->ged_result_lines->ret, 1);
    EXPECT_EQ(gedp->dbip, nullptr);
    ged_destroy(gedp);
}
