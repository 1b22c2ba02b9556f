#pragma once
// Shared helpers of the command library tests: a scratch folder, log capture and a context
// holding an open database.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <geocmd/ged.h>
#include <geocmd/plugin.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "../../../tests/support/scratch_registry.h"

namespace geocmd_test {

/// A private scratch folder (mode 0700), removed with the object or at the latest when the
/// process that made it exits.
class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "geocmd_XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        const char *made = mkdtemp(buf.data());
        if (made) path_ = made;
        if (made) zarvik_test::ScratchRegistry::get().add(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        if (getpid() == owner_) std::filesystem::remove_all(path_, ec);
        zarvik_test::ScratchRegistry::get().drop(path_);
    }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
    pid_t owner_ = getpid();
};

/// Collects everything logged through zu_log while it lives.
class LogCapture {
public:
    LogCapture() { zu_log_add_hook(hook, this); }
    ~LogCapture() { zu_log_delete_hook(hook, this); }
    const std::string &text() const { return text_; }
    void clear() { text_.clear(); }

private:
    static int hook(void *self, void *data) {
        const char *s = static_cast<const char *>(data);
        static_cast<LogCapture *>(self)->text_ += s;
        return static_cast<int>(std::char_traits<char>::length(s));
    }
    std::string text_;
};

/// The text of a context's result string.
inline std::string result_of(const ged *gedp) {
    return zu_vls_cstr(gedp->ged_result);
}

/// Runs a command line given as words through the executor.
inline int run(ged *gedp, std::vector<const char *> words) {
    int argc = static_cast<int>(words.size());
    words.push_back(nullptr);
    return vud_odov(gedp, argc, words.data());
}

/// Path of a test plug-in built beside the test program.
inline std::string test_plugin(const std::string &variant) {
    return std::string(TEST_PLUGIN_DIR) + "/tp_" + variant + ".so";
}

/// A copy of a test plug-in in a private folder, where the default path policy accepts it.
inline std::string private_copy(const ScratchDir &dir, const std::string &variant) {
    std::string to = dir.file("tp_" + variant + ".so");
    std::filesystem::copy_file(test_plugin(variant), to,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(to.c_str(), 0644);
    return to;
}

/// A context with a new database file in a scratch folder.
class GedWithDb : public ::testing::Test {
protected:
    void SetUp() override {
        db_path_ = dir_.file("test.g");
        gedp_ = ged_open("db", db_path_.c_str(), 0);
        ASSERT_NE(gedp_, nullptr);
    }
    void TearDown() override { ged_close(gedp_); }

    ScratchDir dir_;
    std::string db_path_;
    ged *gedp_ = nullptr;
};

}  // namespace geocmd_test
