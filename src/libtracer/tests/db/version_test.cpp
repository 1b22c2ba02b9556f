// The version banner.

#include <gtest/gtest.h>
#include <tracer/version.h>

#include <string>

namespace {

TEST(Version, BannerStartsWithReleaseAndLibraryName) {
    std::string v = rt_version();
    EXPECT_EQ(v.rfind("Zarvik Release ", 0), 0u);
    // Without a newline in the banner, find gives npos and substr keeps the whole text, so the
    // name check still has something to search.
    std::string first = v.substr(0, v.find('\n'));
    EXPECT_NE(first.find("  The Zarvik Ray-Tracing Library"), std::string::npos);
    EXPECT_LT(v.size(), 1024u);
    EXPECT_EQ(v, rt_version());
}

}  // namespace
