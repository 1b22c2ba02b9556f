// Tests of the matrix option converter.
#if __has_include(<zu/opt.h>)
#include <gtest/gtest.h>

#include <string>

#include <zn/zn.h>
#include <zu/vls.h>

// Checks that zn_opt_mat returns how many arguments it used: 1 for a whole matrix in one string,
// 16 for separate numbers, 0 when neither form fits and -1 on error. Matrices are filled with 9
// beforehand so that stale contents cannot pass for a result.
TEST(OptMat, SingleAndSixteenArgumentForms)
{
    mat_t m;
    const char *braced[] = {"{1,0,0,0/0,1,0,0/0,0,1,0/0,0,0,1}"};
    for (int i = 0; i < 16; i++)
        m[i] = 9;
    EXPECT_EQ(zn_opt_mat(nullptr, 1, braced, m), 1);
    EXPECT_EQ(zn_mat_is_identity(m), 1);

    const char *idn[] = {"idn"};
    m[0] = 9;
    EXPECT_EQ(zn_opt_mat(nullptr, 1, idn, m), 1);
    EXPECT_EQ(zn_mat_is_identity(m), 1);

    const char *three[] = {"1", "2", "3"};
    EXPECT_EQ(zn_opt_mat(nullptr, 3, three, m), 0);

    const char *many[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
                          "extra"};
    // The seventeenth argument is left for the caller, and a null matrix still gets the same
    // count.
    EXPECT_EQ(zn_opt_mat(nullptr, 17, many, m), 16);
    EXPECT_EQ(m[15], 16.0);
    EXPECT_EQ(zn_opt_mat(nullptr, 17, many, nullptr), 16);
}

TEST(OptMat, Errors)
{
    struct zu_vls msgs = ZU_VLS_EMPTY;
    mat_t m;
    for (int i = 0; i < 16; i++)
        m[i] = 9;
    // Ten valid numbers precede the x, so m[0] would be 1 if values were stored while parsing.
    const char *bad[] = {"1 0 0 0 0 1 0 0 0 0 x 0 0 0 0 1"};
    EXPECT_EQ(zn_opt_mat(&msgs, 1, bad, m), -1);
    EXPECT_STREQ(zu_vls_cstr(&msgs), "Not a number: x.\n");
    EXPECT_EQ(m[0], 9.0);  // untouched on failure

    // Emptied so that the next comparison sees only the new message.
    zu_vls_trunc(&msgs, 0);
    const char *empty[] = {""};
    EXPECT_EQ(zn_opt_mat(&msgs, 1, empty, m), -1);
    EXPECT_STREQ(zu_vls_cstr(&msgs), "ERROR: missing required argument: zn_opt_mat\n");
    EXPECT_EQ(zn_opt_mat(nullptr, 0, nullptr, m), -1);
    zu_vls_free(&msgs);
}
#endif  // __has_include(<zu/opt.h>)
