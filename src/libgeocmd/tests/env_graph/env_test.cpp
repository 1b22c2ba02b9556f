// The env command: listings of the known variables, get and set, the secret token, memory.

#include <stdlib.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geocmd_fixture.h"
#include "plugin_copy.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

class EnvCmd : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        ASSERT_TRUE(geocmd_test::load_plugin_copy(ENV_PLUGIN, "env")) << ged_init_msgs();
    }
    void TearDown() override {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
        GedWithDb::TearDown();
    }

    /// Sets (or with null unsets) a variable until the test ends.
    void put(const std::string &name, const char *value) {
        const char *old = getenv(name.c_str());
        saved_.push_back({name, old ? old : "", old != nullptr});
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

    int env(std::vector<const char *> words) {
        words.insert(words.begin(), "env");
        return run(gedp_, words);
    }

    /// The result's lines.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(result_of(gedp_));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    static std::string name_of(const std::string &line) {
        const size_t from = line[0] == '[' ? line.find("] ") + 2 : 0;
        return line.substr(from, line.find('=', from) - from);
    }

  private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> saved_;
};

TEST_F(EnvCmd, ListingsInByteOrder) {
    put("CLEAN", "yes");
    put("ZV_LOG", nullptr);
    // All known variables: the 82 of the full list, and the 56 of the libraries with -S.
    ASSERT_EQ(env({"-A"}), 0);
    const std::vector<std::string> all = lines();
    ASSERT_EQ(all.size(), 82u);
    std::set<std::string> names;
    for (size_t k = 0; k < all.size(); ++k) {
        names.insert(name_of(all[k]));
        if (k) {
            EXPECT_LT(name_of(all[k - 1]), name_of(all[k])) << all[k];
        }
    }
    EXPECT_EQ(names.size(), 82u);
    for (const char *n : {"CLEAN", "ConEmuPID", "DISPATCH_TLS_CERT", "DISPATCH_TLS_KEY",
                          "ZURODO_TLS_KEY", "RT_PRIM_MIN_NORM_TOL", "DODIZ_REPORT_SLOTS"})
        EXPECT_EQ(names.count(n), 1u) << n;
    EXPECT_EQ(names.count("ZV_LOG"), 1u);
    EXPECT_NE(result_of(gedp_).find("ZV_LOG=(null)\n"), std::string::npos);

    ASSERT_EQ(env({"-A", "-S"}), 0);
    const std::vector<std::string> libs = lines();
    ASSERT_EQ(libs.size(), 56u);
    for (size_t k = 1; k < libs.size(); ++k) EXPECT_LT(name_of(libs[k - 1]), name_of(libs[k]));
    EXPECT_EQ(result_of(gedp_).find("CLEAN="), std::string::npos);

    // Without -A: exactly the set ones of the full list, with their values.
    ASSERT_EQ(env({}), 0);
    std::vector<std::string> want;
    for (const std::string &n : names)
        if (const char *v = getenv(n.c_str())) want.push_back(n + "=" + v);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines(), want);
    EXPECT_NE(result_of(gedp_).find("CLEAN=yes\n"), std::string::npos);
}

TEST_F(EnvCmd, ContextAndPatterns) {
    ASSERT_EQ(env({"-A", "-C"}), 0);
    const std::vector<std::string> rows = lines();
    ASSERT_EQ(rows.size(), 57u + 35u);
    EXPECT_EQ(rows[0].rfind("[lib] DODIZ_REPORT_EVENTS=", 0), 0u);
    int abs_tol = 0;
    for (const std::string &r : rows)
        if (name_of(r) == "RT_PRIM_MIN_ABS_TOL") ++abs_tol;
    EXPECT_EQ(abs_tol, 2);
    EXPECT_NE(result_of(gedp_).find("[libgeocmd] RT_PRIM_MIN_ABS_TOL="), std::string::npos);
    EXPECT_NE(result_of(gedp_).find("[libtracer] RT_PRIM_MIN_ABS_TOL="), std::string::npos);
    EXPECT_NE(result_of(gedp_).find("[dispatch] DISPATCH_TLS_CERT="), std::string::npos);
    EXPECT_NE(result_of(gedp_).find("[libtermio] TERM="), std::string::npos);
    // The program rows name the family's own programs, one name for each of its ten programs.
    std::set<std::string> programs;
    for (const std::string &r : rows)
        if (r.rfind("[lib", 0) != 0) programs.insert(r.substr(1, r.find(']') - 1));
    EXPECT_EQ(programs, (std::set<std::string>{"benchmark", "dispatch", "fbhost", "fbtool", "geoedit",
                                               "gtools", "imgwizard", "rt", "zman", "zvkedit"}));

    put("ZU_DIR_CACHE", "/some/cache");
    put("ZU_HEAP_PRINT", nullptr);
    put("ZU_MEM_NOCHECK", nullptr);
    ASSERT_EQ(env({"-C", "ZU_*"}), 0);
    EXPECT_EQ(result_of(gedp_), "[libzu] ZU_DIR_CACHE=/some/cache\n");

    put("HOME", nullptr);
    ASSERT_EQ(env({"-S", "HOME"}), 0);
    EXPECT_EQ(result_of(gedp_), "");
    ASSERT_EQ(env({"-A", "-S", "HOME"}), 0);
    EXPECT_EQ(result_of(gedp_), "HOME=(null)\n");

    // Several patterns, each listed in turn; brackets and ?.
    put("LANG", "C");
    put("LC_CTYPE", "C.UTF-8");
    ASSERT_EQ(env({"L[AC]?*", "ZU_DIR_CACH?"}), 0);
    EXPECT_EQ(result_of(gedp_), "LANG=C\nLC_CTYPE=C.UTF-8\nZU_DIR_CACHE=/some/cache\n");
    // An option the table does not hold is a pattern that matches nothing.
    ASSERT_EQ(env({"-Z"}), 0);
    EXPECT_EQ(result_of(gedp_), "");
}

TEST_F(EnvCmd, GetSetAndHelp) {
    struct Case {
        std::vector<const char *> args;
        int ret;
        const char *result;
    };
    const Case cases[] = {
        {{"-h"}, 2, "Usage: env [-hA] [pattern]\n       env get var_name\n       env set var_name var_val\n"},
        {{"get", "CLEAN"}, 1, "unknown environment variable: CLEAN"},
        {{"get"}, 1, "Usage:  env get var_name\n"},
        {{"get", "HOME", "PATH"}, 1, "Usage:  env get var_name\n"},
        {{"set", "ZU_MEM_NOCHECK"}, 1, "Usage:  env set var_name var_val\n"},
        {{"set", "CLEAN", "1"}, 1, "unknown environment variable: CLEAN"},
        {{"set", "ZU_MEM_NOCHECK", "1"}, 0, "1"},
        {{"get", "ZU_MEM_NOCHECK"}, 0, "1"},
    };
    put("ZU_MEM_NOCHECK", nullptr);
    put("CLEAN", "x");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(env(c.args), c.ret);
        EXPECT_EQ(result_of(gedp_), c.result);
    }
    EXPECT_STREQ(getenv("ZU_MEM_NOCHECK"), "1");
    EXPECT_EQ(getenv("CLEAN"), std::string("x"));

    const std::string huge(2048, 'v');
    EXPECT_EQ(env({"set", "ZU_MEM_NOCHECK", huge.c_str()}), 1);
    EXPECT_EQ(result_of(gedp_), "error when setting variable ZU_MEM_NOCHECK to " + huge);
    EXPECT_STREQ(getenv("ZU_MEM_NOCHECK"), "1");
    put("ZV_LOG", nullptr);
    EXPECT_EQ(env({"get", "ZV_LOG"}), 0);
    EXPECT_EQ(result_of(gedp_), "(null)");
}

TEST_F(EnvCmd, TheTokenIsNeverShown) {
    put("ZURODO_TOKEN", "s3cret-value");
    for (std::vector<const char *> args : std::vector<std::vector<const char *>>{
             {}, {"-C"}, {"-A", "-S"}, {"ZURODO_*"}, {"get", "ZURODO_TOKEN"}}) {
        ASSERT_EQ(env(args), 0);
        const std::string got = result_of(gedp_);
        EXPECT_EQ(got.find("s3cret"), std::string::npos) << got;
        EXPECT_NE(got.find("********"), std::string::npos) << got;
    }
    EXPECT_EQ(env({"get", "ZURODO_TOKEN"}), 0);
    EXPECT_EQ(result_of(gedp_), "********");
    EXPECT_EQ(env({"set", "ZURODO_TOKEN", "other-secret"}), 0);
    EXPECT_EQ(result_of(gedp_), "********");
    EXPECT_STREQ(getenv("ZURODO_TOKEN"), "other-secret");
    const std::string huge(2048, 's');
    EXPECT_EQ(env({"set", "ZURODO_TOKEN", huge.c_str()}), 1);
    EXPECT_EQ(result_of(gedp_), "error when setting variable ZURODO_TOKEN to ********");
    put("ZURODO_TOKEN", nullptr);
    EXPECT_EQ(env({"get", "ZURODO_TOKEN"}), 0);
    EXPECT_EQ(result_of(gedp_), "(null)");
}

TEST_F(EnvCmd, MemoryReport) {
    put("ZU_MEM_NOCHECK", nullptr);
    zu_vls_sprintf(gedp_->ged_result, "old");
    EXPECT_EQ(env({"-M"}), 1);
    EXPECT_EQ(result_of(gedp_), "");
    put("ZU_MEM_NOCHECK", "1");
    EXPECT_EQ(env({"-M"}), 0);
    EXPECT_TRUE(std::regex_match(
        result_of(gedp_),
        std::regex("MEM: all: [^(]*\\(0\\) avail: [^(]*\\(0\\) page_size: [^(]*\\(0\\)\n")))
        << result_of(gedp_);
}

TEST_F(EnvCmd, WorksWithoutADatabase) {
    ged *bare = ged_create();
    put("CLEAN", "here");
    EXPECT_EQ(run(bare, {"env", "CLEAN"}), 0);
    EXPECT_EQ(result_of(bare), "CLEAN=here\n");
    ged_destroy(bare);
}

}  // namespace
