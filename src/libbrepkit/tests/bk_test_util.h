#pragma once
// Helpers shared by the toolkit's tests.
#include <brepkit/point.h>

#include <gtest/gtest.h>

/// Expects the points to agree coordinate by coordinate within tol.
inline void expect_near(const ON_3dPoint &a, const ON_3dPoint &b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

/// Expects the vectors to agree coordinate by coordinate within tol.
inline void expect_near(const ON_3dVector &a, const ON_3dVector &b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
