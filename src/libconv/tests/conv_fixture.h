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
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zu/hook.h>
#include <zu/log.h>

#include "log_capture.h"

namespace gcv_test {

// Collects everything logged while it lives (the utility library's test helper), with a search.
class Log : public ::LogCapture {
  public:
    bool has(const std::string &s) const { return text().find(s) != std::string::npos; }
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

// A sample file of an installed package, or empty when the package is absent.
inline std::string sample(const std::string &path) {
    return std::filesystem::exists(path) ? path : std::string();
}
#define GCV_NEED(path)                                                          \
    do {                                                                        \
        if ((path).empty()) GTEST_SKIP() << "sample file not installed: " #path; \
    } while (0)

// What the tests read back of a BoT.
struct BotShape {
    bool found = false;
    size_t vertices = 0;
    size_t faces = 0;
    int mode = 0;
    int orientation = 0;
    double max[3] = {0, 0, 0};
};

inline BotShape bot_shape(db_i *dbip, const char *name) {
    BotShape shape;
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return shape;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return shape;
    if (ip.idb_type == ID_BOT) {
        auto *bot = static_cast<rt_bot_internal *>(ip.idb_ptr);
        shape.found = true;
        shape.vertices = bot->num_vertices;
        shape.faces = bot->num_faces;
        shape.mode = bot->bot_mode;
        shape.orientation = bot->orientation;
        for (size_t i = 0; i < bot->num_vertices; ++i)
            for (int k = 0; k < 3; ++k)
                if (i == 0 || bot->vertices[3 * i + k] > shape.max[k]) shape.max[k] = bot->vertices[3 * i + k];
    }
    rt_db_free_internal(&ip);
    return shape;
}

// What the tests read back of a region.
struct RegionShape {
    bool found = false;
    bool is_region = false;
    long id = 0, air = 0, material = 0, los = 0;
    bool has_colour = false;
    int rgb[3] = {0, 0, 0};
};

inline RegionShape region_shape(db_i *dbip, const char *name) {
    RegionShape shape;
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return shape;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return shape;
    if (ip.idb_type == ID_COMBINATION) {
        auto *comb = static_cast<rt_comb_internal *>(ip.idb_ptr);
        shape.found = true;
        shape.is_region = comb->region_flag != 0;
        shape.id = static_cast<long>(comb->region_id);
        shape.air = static_cast<long>(comb->aircode);
        shape.material = static_cast<long>(comb->DUVOmater);
        shape.los = static_cast<long>(comb->los);
        shape.has_colour = comb->rgb_set != 0;
        for (int k = 0; k < 3; ++k) shape.rgb[k] = comb->rgb[k];
    }
    rt_db_free_internal(&ip);
    return shape;
}

inline std::string attribute(db_i *dbip, const char *object, const char *name) {
    directory *dp = db_lookup(dbip, object, 0);
    if (!dp) return "";
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    std::string value;
    if (db5_get_attributes(dbip, &avs, dp) == 0) {
        const char *v = zu_avs_get(&avs, name);
        if (v) value = v;
    }
    zu_avs_free(&avs);
    return value;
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

    // Runs the named filter with the words as its arguments.
    int run(const char *name, const std::string &target, std::vector<const char *> args = {},
            const gcv_opts *opts = nullptr) {
        const gcv_filter *f = filter(name);
        if (!f) {
            ADD_FAILURE() << "no filter " << name;
            return -1;
        }
        return gcv_execute(&ctx_, f, opts ? opts : &opts_, args.size(), args.data(), target.c_str());
    }
    // Runs the filter on a fresh context of its own, leaving this one as it is.
    void fresh() {
        gcv_context_destroy(&ctx_);
        gcv_context_init(&ctx_);
    }

    gcv_context ctx_;
    gcv_opts opts_;
};

}  // namespace gcv_test
