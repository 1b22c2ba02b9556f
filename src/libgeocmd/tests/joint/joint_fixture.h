#pragma once
// A context whose database holds the combination a with the sphere b as its member. The joint
// lists are shared by the whole process: every test leaves them empty and the debug word 0.

#include <zu/vls.h>

#include "../../ged_joint_private.h"
#include "../geocmd_fixture.h"

namespace joint_test {

class JointDb : public geocmd_test::GedWithDb {
protected:
    void SetUp() override {
        GedWithDb::SetUp();
        ASSERT_EQ(geocmd_test::run(gedp_, {"in", "b", "sph", "0", "0", "0", "1"}), GED_OK);
        ASSERT_EQ(geocmd_test::run(gedp_, {"g", "a", "b"}), GED_OK);
        zu_vls_trunc(gedp_->ged_result, 0);
    }
    void TearDown() override {
        solve_stack_free();
        joint_unload(gedp_);
        J_DEBUG = 0;
        GedWithDb::TearDown();
    }
};

}  // namespace joint_test
