#pragma once
// Shared fixture of the combination editing, renaming and deletion command tests: a database
// with four unit boxes a..d (region defaults 1000, 0, 1, 100) and a context with a drawable.

#include <memory>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <tracer/attr.h>
#include <tracer/db5.h>

#include "../drawing_fixture.h"
#include <geocmd/plugin.h>
#include "ged_private.h"

namespace comb_cmds_test {

// A tree written infix with every operator node in parentheses: ((a u b) - c).
inline std::string tree_text(const union tree *tp) {
    if (!tp) return "";
    switch (tp->tr_op) {
        case OP_DB_LEAF:
            return tp->tr_l.tl_name;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT: {
            const char *op = tp->tr_op == OP_UNION ? " u " : tp->tr_op == OP_INTERSECT ? " + " : " - ";
            return "(" + tree_text(tp->tr_b.tb_left) + op + tree_text(tp->tr_b.tb_right) + ")";
        }
        default:
            return "?";
    }
}

class CombCmds : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *n : {"a", "b", "c", "d"}) db_.box(n);
        ctx_ = std::make_unique<Context>(db_.dbip());
    }
    // The display list's entries belong to the host, which erases them before it lets go.
    void TearDown() override {
        struct zu_list *hdlp = ged_dl(gedp());
        for (size_t guard = 0; hdlp && hdlp->forw != hdlp && guard < 64; ++guard) {
            const std::string p =
                zu_vls_cstr(&reinterpret_cast<struct display_list *>(hdlp->forw)->dl_pathname);
            dl_erasePathFromDisplay(gedp(), p.c_str(), 0);
        }
        EXPECT_TRUE(!hdlp || hdlp->forw == hdlp);
    }
    struct ged *gedp() const { return ctx_->get(); }
    struct db_i *dbip() const { return db_.dbip(); }
    int run(std::vector<const char *> words) { return geocmd_test::run(gedp(), std::move(words)); }
    std::string result() const { return ctx_->result(); }
    struct directory *lookup(const std::string &name) const { return db_.lookup(name); }
    bool exists(const std::string &name) const { return lookup(name) != nullptr; }

    // The stored tree of a combination ("<missing>" when it is not there).
    std::string tree(const std::string &name) const {
        struct directory *dp = lookup(name);
        if (!dp) return "<missing>";
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, dbip(), nullptr) < 0) return "<unreadable>";
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        std::string s = tree_text(comb->tree);
        rt_db_free_internal(&intern);
        return s;
    }
    // Runs f on the stored combination record.
    template <class F>
    void with_comb(const std::string &name, F f) const {
        struct directory *dp = lookup(name);
        ASSERT_NE(dp, nullptr) << name;
        struct rt_db_internal intern;
        ASSERT_GE(rt_db_get_internal(&intern, dp, dbip(), nullptr), 0);
        f(*static_cast<struct rt_comb_internal *>(intern.idb_ptr));
        rt_db_free_internal(&intern);
    }
    std::string attr(const std::string &name, const char *key) const {
        struct directory *dp = lookup(name);
        if (!dp) return "<missing>";
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (db5_get_attributes(dbip(), &avs, dp) != 0) return "<unreadable>";
        const char *v = zu_avs_get(&avs, key);
        std::string s = v ? v : "<none>";
        zu_avs_free(&avs);
        return s;
    }
    int *defaults() const { return wdb_dbopen(dbip(), RT_WDB_TYPE_DB_DEFAULT)->wdb_defaults; }
    // Draws a path into the display list (no geometry, the entry alone).
    void draw(const char *path) { ASSERT_NE(dl_addToDisplay(ged_dl(gedp()), dbip(), path), nullptr); }
    std::vector<std::string> drawn() const {
        std::vector<std::string> out;
        struct zu_list *hdlp = ged_dl(gedp());
        for (struct zu_list *l = hdlp->forw; l != hdlp; l = l->forw)
            out.push_back(zu_vls_cstr(&reinterpret_cast<struct display_list *>(l)->dl_pathname));
        return out;
    }

    CacheFolder cache_;
    TestDb db_;
    std::unique_ptr<Context> ctx_;
};

}  // namespace comb_cmds_test
