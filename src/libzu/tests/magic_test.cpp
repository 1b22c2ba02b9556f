// Tests of the magic-number registry.

#include <gtest/gtest.h>
#include <zu/magic.h>

// Looks up a table of 32-bit values and compares the names returned, from the lowest listed value
// to the highest, with unregistered ones in between. Zero has a name of its own, and other unknown
// values share "Unknown_Magic".
TEST(Magic, IdentifiesRegisteredValuesExactly) {
    struct Case {
        const char *name;
        uint32_t value;
        const char *expected;
    };
    const Case cases[] = {
        {"zu_vls", ZU_VLS_MAGIC, "zu_vls"},
        {"list head", 0x01016580, "zu_list"},
        {"pointer table", 0x7074626c, "zu_ptbl"},
        {"lowest value", 0x00000de6, "rt_dsp_internal"},
        {"highest value", 0xff93bb23, "rt_superell_internal"},
        {"name with spaces", 0x91919191, "edgeuse2 [midway into edgeuse]"},
        {"hook list", ZU_HOOK_LIST_MAGIC, "zu_hook_list"},
        // Neighbours that differ only in their lowest bits.
        {"list-head partition", 0x87687680, "pt_hd magic"},
        {"partition", 0x87687681, "libtracer partition"},
        {"soltab", 0x92bfcde0, "libtracer soltab"},
        {"soltab2", 0x92bfcde2, "libtracer soltab2"},
        {"soltab neighbour", 0x92bfcde1, "Unknown_Magic"},
        {"zero", 0, "Zero_Magic_Number"},
        {"one", 1, "Unknown_Magic"},
        {"all ones", 0xffffffff, "Unknown_Magic"},
        {"semaphore entries are not registered", 0x62757365, "Unknown_Magic"},
    };
    // The lookup must be exact: 0x92bfcde0 and 0x92bfcde2 are registered, yet 0x92bfcde1 between
    // them is unknown, so neither rounding nor masking low bits would pass.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(zu_identify_magic(c.value), c.expected);
    }
}
