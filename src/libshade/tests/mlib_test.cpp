// The shader registry: built-in order, binding of regions by shader string, fallback to the
// default material, plug-in loading from the installation's library folder only, and release.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "shade_fixture.h"

namespace {

// Follows mf_next from the head to the null end. New tables go in at the head, so the names come
// out newest first and the built-in ones stand at the end even after plug-ins were loaded.
std::vector<std::string> registry_names() {
    std::vector<std::string> names;
    for (struct mfuncs *mfp = *registry(); mfp; mfp = mfp->mf_next) names.push_back(mfp->mf_name);
    return names;
}

TEST(ShaderRegistry, BuiltinTablesRegisterInOrderWithThePlasticFamilyLast) {
    std::vector<std::string> names = registry_names();
    // The plastic family is the first table, so its records end the list, last registered first.
    ASSERT_GE(names.size(), 6u);
    // The assertion on six names keeps this range, and the index size() - 6 below, inside the
    // vector. Counting from the end makes the test independent of how many other shaders are
    // registered.
    const std::vector<std::string> tail(names.end() - 5, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"glass", "mirror", "plastic", "phong", "default"}));
    // The light shader's table follows it.
    EXPECT_EQ(names[names.size() - 6], "light");
    for (struct mfuncs *mfp = *registry(); mfp; mfp = mfp->mf_next) EXPECT_EQ(mfp->mf_magic, MF_MAGIC);
}

TEST(ShaderRegistryDeathTest, TableWithBadMagicIsFatal) {
    // The second record, with a null name, ends the table in the normal way, so the magic of the
    // first record is the only thing wrong with it.
    static struct mfuncs bad[] = {{0x1234, "bad", nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
                                  {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
    struct mfuncs *head = nullptr;
    // Each call dies in a child process, so head is still null for the second check. A null table
    // must stop with the same message as a bad magic, not with a crash on reading it.
    EXPECT_DEATH(mlib_add_shader(&head, bad), "mfuncs");
    EXPECT_DEATH(mlib_add_shader(&head, nullptr), "mfuncs");
}

TEST(ShaderBinding, ShaderStringSelectsShaderAndParameters) {
    // Parameters replace single defaults and leave the rest: "sh=4 sp=.5" keeps the diffuse weight
    // at 0.3, so the weights then add up to 0.8 and are not scaled back to 1. In the fourth case
    // the first blank ends the shader name, and the second goes on to the parser, which must skip
    // it.
    struct Case {
        const char *name;
        const char *shader;
        const char *args;
        const char *bound;
        int shine;
        double specular, diffuse;
    } cases[] = {
        {"no shader text", nullptr, nullptr, "default", 10, 0.7, 0.3},
        {"name and parameters", "plastic", "sh=4 sp=.5", "plastic", 4, 0.5, 0.3},
        {"name alone", "plastic", nullptr, "plastic", 10, 0.7, 0.3},
        {"second blank is a parameter", "phong", " sh=7", "phong", 7, 0.7, 0.3},
        {"mirror defaults", "mirror", nullptr, "mirror", 4, 0.6, 0.4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene({sphere("r", 0, 0, 0, 10, c.shader, c.args)});
        struct region *rp = scene.region("r");
        EXPECT_EQ(scene.result(0), 1);
        ASSERT_NE(rp->reg_mfuncs, nullptr);
        EXPECT_STREQ(static_cast<struct mfuncs *>(rp->reg_mfuncs)->mf_name, c.bound);
        // The plastic family shares one parameter record, so phong_of works for "default" and
        // "mirror" as well as for "plastic" and "phong".
        ASSERT_NE(phong_of(rp), nullptr);
        EXPECT_EQ(phong_of(rp)->shine, c.shine);
        EXPECT_DOUBLE_EQ(phong_of(rp)->wgt_specular, c.specular);
        EXPECT_DOUBLE_EQ(phong_of(rp)->wgt_diffuse, c.diffuse);
    }
}

TEST(ShaderBinding, SecondSetupIsRefusedAndChangesNothing) {
    Scene scene({sphere("r", 0, 0, 0, 10, "plastic", "sh=4 sp=.5")});
    struct region *rp = scene.region("r");
    // The pointer is kept to show that the refused call neither replaces nor frees the shader
    // data; a new record would leak the first one.
    void *data = rp->reg_udata;
    CapturedLog log;
    EXPECT_EQ(mlib_setup(registry(), rp, scene.rtip()), -1);
    EXPECT_TRUE(log.has("mlib_setup:  region " + std::string(rp->reg_name) + " already setup\n"));
    EXPECT_EQ(rp->reg_udata, data);
}

TEST(ShaderBinding, UnknownShaderFallsBackToDefaultWithoutItsParameters) {
    CapturedLog log;
    Scene scene({sphere("r", 0, 0, 0, 10, "nosuch", "sh=99")});
    struct region *rp = scene.region("r");
    EXPECT_EQ(scene.result(0), 1);
    EXPECT_STREQ(static_cast<struct mfuncs *>(rp->reg_mfuncs)->mf_name, "default");
    // The shine is the default 10 and not 99: parameters written for the unknown shader must not
    // reach the default material. The result is therefore 1, as for any normal binding.
    EXPECT_EQ(phong_of(rp)->shine, 10);
    EXPECT_TRUE(log.has("WARNING: shader [nosuch] not found\n"));
    EXPECT_TRUE(log.has("WARNING Unknown shader settings on " + std::string(rp->reg_name) +
                        "\nDefault (plastic) material used instead of 'nosuch'.\n\n"));
}

TEST(ShaderBinding, FailingSetupRetriesWithDefault) {
    CapturedLog log;
    // "sh" has no value, so plastic's setup fails. The default shader fails on the same text, as
    // FailingDefaultIsFinal shows, so a retry that ends in 1 must have dropped the parameters.
    Scene scene({sphere("r", 0, 0, 0, 10, "plastic", "sh")});
    struct region *rp = scene.region("r");
    EXPECT_EQ(scene.result(0), 1);
    EXPECT_STREQ(static_cast<struct mfuncs *>(rp->reg_mfuncs)->mf_name, "default");
    EXPECT_TRUE(log.has("ERROR mlib_setup(" + std::string(rp->reg_name) +
                        ") failed. material='plastic', parameters='sh'.\n"));
    EXPECT_TRUE(log.has("\tChanging " + std::string(rp->reg_name) + " material to default and retrying.\n"));
}

TEST(ShaderBinding, FailingDefaultIsFinal) {
    CapturedLog log;
    Scene scene({sphere("r", 0, 0, 0, 10, "default", "sh")});
    // The region already names the default, so there is nothing left to fall back to. The absent
    // "Changing" message shows that no retry is made; retrying the default with itself could go on
    // without end.
    EXPECT_LT(scene.result(0), 0);
    EXPECT_TRUE(log.has("mlib_setup(" + std::string(scene.region("r")->reg_name) + ") error recovery failed.\n"));
    EXPECT_FALSE(log.has("Changing"));
}

TEST(ShaderBinding, FreeUnbindsAndAllowsANewSetup) {
    Scene scene({sphere("r", 0, 0, 0, 10, "plastic")});
    struct region *rp = scene.region("r");
    // Both pointers must be cleared: mlib_setup refuses a region that is still bound, and a stale
    // data pointer could be freed twice.
    mlib_free(rp);
    EXPECT_EQ(rp->reg_mfuncs, nullptr);
    EXPECT_EQ(rp->reg_udata, nullptr);
    CapturedLog log;
    // The second free finds no shader and only logs, so freeing twice does no harm.
    mlib_free(rp);
    EXPECT_TRUE(log.has("mlib_free(" + std::string(rp->reg_name) + "):  reg_mfuncs NULL\n"));
    // The new setup also leaves the region bound again for the scene's teardown.
    EXPECT_EQ(mlib_setup(registry(), rp, scene.rtip()), 1);
}

TEST(ShaderBinding, FreeOfARecordWithBadMagicOnlyLogs) {
    Scene scene({sphere("r", 0, 0, 0, 10, "plastic")});
    struct region *rp = scene.region("r");
    void *saved = rp->reg_mfuncs;
    struct mfuncs fake = {};
    // The message prints both magics in hexadecimal without a prefix, so 0x42 shows as 42.
    fake.mf_magic = 0x42;
    rp->reg_mfuncs = &fake;
    CapturedLog log;
    mlib_free(rp);
    EXPECT_TRUE(log.has("reg_mfuncs bad magic, 42 != 55968058\n"));
    // The real record goes back before the scene ends, so teardown frees the plastic data and
    // never follows a pointer to the local fake.
    rp->reg_mfuncs = saved;
}

// Copies a built plug-in into a folder, with the given mode.
void install_plugin(const std::string &from, const std::string &to, mode_t mode) {
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in.good()) << from;
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    ASSERT_EQ(chmod(to.c_str(), mode), 0);
}

// Gives each test an installation root of its own with a "lib" folder, reached through
// ZARVIK_ROOT. The environment and the working folder belong to the whole process, so both are put
// back afterwards.
class PluginLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        lib_ = root_.path("lib");
        // The umask can only take bits away from 0755, so the folder never starts out writable for
        // the group or others, which the loader would refuse.
        ASSERT_EQ(mkdir(lib_.c_str(), 0755), 0);
        const char *old = getenv("ZARVIK_ROOT");
        had_root_ = old != nullptr;
        // The value is copied at once, because the setenv below may invalidate the pointer from
        // getenv. had_root_ keeps an unset variable apart from one set to an empty value, so
        // TearDown can restore either state.
        if (old) old_root_ = old;
        setenv("ZARVIK_ROOT", root_.dir().c_str(), 1);
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
        cwd_ = buf;
    }
    void TearDown() override {
        if (had_root_)
            setenv("ZARVIK_ROOT", old_root_.c_str(), 1);
        else
            unsetenv("ZARVIK_ROOT");
        EXPECT_EQ(chdir(cwd_.c_str()), 0);
    }
    ScratchDir root_;
    std::string lib_, old_root_, cwd_;
    bool had_root_ = false;
};

TEST_F(PluginLoading, SharedTableSymbolLoadsFromTheLibraryFolderWithAllItsRecords) {
    install_plugin(TEST_PLUGIN_DIR "/libtwin.so", lib_ + "/libtwin.so", 0755);
    CapturedLog log;
    // Region "a" triggers the load, which registers every record of the table. Region "b" then
    // finds "twin2" in the registry, so this also depends on the regions being set up in order.
    Scene scene({sphere("a", 0, 0, 0, 10, "twin"), sphere("b", 50, 0, 0, 10, "twin2")});
    EXPECT_EQ(scene.result(0), 1);
    EXPECT_EQ(scene.result(1), 1);
    EXPECT_STREQ(static_cast<struct mfuncs *>(scene.region("a")->reg_mfuncs)->mf_name, "twin");
    EXPECT_STREQ(static_cast<struct mfuncs *>(scene.region("b")->reg_mfuncs)->mf_name, "twin2");
    EXPECT_TRUE(log.has("loaded shader [twin] from " + lib_ + "/libtwin.so\n")) << log.text();
    EXPECT_TRUE(log.has("Found a dynamic load shader, retrying\n"));
    // The second record was registered with the first: no second load.
    EXPECT_EQ(log.count("loaded shader ["), 1u);
}

TEST_F(PluginLoading, CurrentFolderAndUnsafeNamesAreNeverTried) {
    ScratchDir here;
    // The same library is put down under both names, with and without the "lib" prefix, so a
    // lookup of either kind in the working folder would find a real file. The relative and
    // absolute cases also lead to that file, which shows that the name is refused and not merely
    // missing.
    install_plugin(TEST_PLUGIN_DIR "/libcwdonly.so", here.path("libcwdonly.so"), 0755);
    install_plugin(TEST_PLUGIN_DIR "/libcwdonly.so", here.path("cwdonly.so"), 0755);
    ASSERT_EQ(chdir(here.dir().c_str()), 0);
    struct Case {
        const char *name;
        std::string shader;
    } cases[] = {
        {"library in the current folder", "cwdonly"},
        {"relative path", "../" + here.dir().substr(here.dir().rfind('/') + 1) + "/cwdonly"},
        {"absolute path", here.path("cwdonly")},
        {"dots", ".."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        EXPECT_EQ(load_dynamic_shader(c.shader.c_str()), nullptr);
        EXPECT_TRUE(log.has("WARNING: shader [" + c.shader + "] not found\n"));
    }
}

TEST_F(PluginLoading, GroupWritableLibraryOrFolderIsRefused) {
    // Only one thing is wrong at a time: first the file is writable for the group while the folder
    // is 0755, then the folder is 0777 while the file is 0755. The last load, with both at 0755,
    // proves that the modes caused the refusals.
    install_plugin(TEST_PLUGIN_DIR "/libtwin.so", lib_ + "/libtwin.so", 0775);
    EXPECT_EQ(load_dynamic_shader("twin"), nullptr);
    ASSERT_EQ(chmod((lib_ + "/libtwin.so").c_str(), 0755), 0);
    ASSERT_EQ(chmod(lib_.c_str(), 0777), 0);
    EXPECT_EQ(load_dynamic_shader("twin"), nullptr);
    ASSERT_EQ(chmod(lib_.c_str(), 0755), 0);
    struct mfuncs *table = load_dynamic_shader("twin");
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->mf_name, "twin");
}

TEST_F(PluginLoading, NamesOf1024CharactersAreRefusedBeforeAnyPath) {
    // The two names sit on either side of the limit. The one of 1024 characters is refused by
    // length alone, with no "not found" line, while the one of 1023 passes that check and fails
    // only because no such library exists.
    const std::string long_name(1024, 'a'), shorter(1023, 'a');
    CapturedLog log;
    EXPECT_EQ(load_dynamic_shader(long_name.c_str()), nullptr);
    EXPECT_TRUE(log.has("shader name too long \"" + long_name + "\" 1024 > 1024\n"));
    EXPECT_FALSE(log.has("WARNING: shader [" + long_name));
    // The log is emptied so that the "too long" check below does not match the message of the
    // first name.
    log.clear();
    EXPECT_EQ(load_dynamic_shader(shorter.c_str()), nullptr);
    EXPECT_FALSE(log.has("too long"));
    EXPECT_TRUE(log.has("WARNING: shader [" + shorter + "] not found\n"));
}

TEST(GenericOperations, ReturnFixedValues) {
    EXPECT_EQ(mlib_one(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(mlib_zero(nullptr, nullptr, nullptr, nullptr), 0);
    mlib_void(nullptr, nullptr);
}

}  // namespace
