#pragma once
// A check of the three components of a vector against expected values.

#include <gtest/gtest.h>

#define EXPECT_VEC3(v, x, y, z)         \
    do {                                \
        EXPECT_NEAR((v)[0], (x), 1e-9); \
        EXPECT_NEAR((v)[1], (y), 1e-9); \
        EXPECT_NEAR((v)[2], (z), 1e-9); \
    } while (0)
