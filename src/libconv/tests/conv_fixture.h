#pragma once
// Shared helpers of the conversion tests: the build tree's plug-ins found through ZARVIK_ROOT, a
// capture of everything logged, scratch files, and contexts built over small databases.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <conv/gcv.h>
#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/hook.h>
#include <zu/log.h>

namespace gcv_test {

// Collects everything logged while it lives; other log hooks are set aside meanwhile.
class LogCapture {
  public:
    LogCapture() {
        zu_log_hook_save_all(&saved_);
        zu_log_hook_delete_all();
        zu_log_add_hook(collect, &text_);
    }
    ~LogCapture() {
        zu_log_hook_delete_all();
        zu_log_hook_restore_all(&saved_);
        zu_hook_delete_all(&saved_);
    }
    const std::string &text() const { return text_; }
    bool has(const std::string &s) const { return text_.find(s) != std::string::npos; }

  private:
    static int collect(void *client_data, void *data) {
        static_cast<std::string *>(client_data)->append(static_cast<const char *>(data));
        return 0;
    }
    zu_hook_list saved_ = {0, 0, nullptr};
    std::string text_;
};

// Points the plug-in search at an installation root (the build tree's by default).
inline void use_root(const std::string &root = GCV_PLUGIN_ROOT) {
    setenv("ZARVIK_ROOT", root.c_str(), 1);
}

// A scratch folder, removed at the end.
class Scratch {
  public:
    Scratch() {
        std::filesystem::create_directories(TEST_SCRATCH);
        std::string tmpl = std::string(TEST_SCRATCH) + "/run-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        dir_ = mkdtemp(buf.data()) ? buf.data() : "";
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    std::string file(const std::string &name) const { return dir_ + "/" + name; }
    std::string write(const std::string &name, const std::string &bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }

  private:
    std::string dir_;
};

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A context that lives as long as the fixture, with the plug-ins of the build tree.
class ContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        use_root();
        gcv_context_init(&ctx_);
        gcv_opts_default(&opts_);
    }
    void TearDown() override { gcv_context_destroy(&ctx_); }

    const gcv_filter *filter(const char *name) {
        const zu_ptbl *table = gcv_list_filters(&ctx_);
        for (int64_t i = 0; i < table->count; ++i) {
            auto *f = static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i));
            if (std::string(f->name) == name) return f;
        }
        return nullptr;
    }
    rt_wdb *wdb() { return wdb_dbopen(ctx_.dbip, RT_WDB_TYPE_DB_INMEM); }

    gcv_context ctx_;
    gcv_opts opts_;
};

}  // namespace gcv_test
