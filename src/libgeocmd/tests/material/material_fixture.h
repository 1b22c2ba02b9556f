#pragma once
// Shared fixture of the material command tests: the combination-command database (boxes a..d)
// with a home folder of its own, so that no real ~/.density takes part, and helpers for files
// and the stored density object.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <tracer/binunif.h>

#include "../comb_cmds/comb_cmds_fixture.h"
#include "ged_material_private.h"

namespace material_test {

// The usage text of mater.
inline const std::string kMaterUsage =
    "Usage: mater [-s] object_name shader r [g b] inherit\n"
    "              -d  source\n"
    "              -d  clear\n"
    "              -d  import [-v] file.density\n"
    "              -d  export file.density\n"
    "              -d  audit [file.density]\n"
    "              -d  validate file.density\n"
    "              -d  get [--tol <tolerance>] [[--id <pattern>] [--density <val>] [--name "
    "<pattern>] ...] [key]\n"
    "              -d  set <id, density, name> [<id, density, name>] ...\n"
    "              -d  map --ids-from-names [-d density_file] [-m map_file] [density_file] "
    "[map_file]\n"
    "              -d  map --names-from-ids [density_file]\n";

inline std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_text(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

class MaterialCmds : public comb_cmds_test::CombCmds {
  protected:
    void SetUp() override {
        if (const char *home = std::getenv("HOME")) saved_home_ = home;
        setenv("HOME", home_.path().c_str(), 1);
        CombCmds::SetUp();
    }
    void TearDown() override {
        CombCmds::TearDown();
        if (saved_home_.empty())
            unsetenv("HOME");
        else
            setenv("HOME", saved_home_.c_str(), 1);
    }
    std::string file(const std::string &name) const { return db_.folder().file(name); }

    // The bytes of _DENSITIES, or "<none>".
    std::string densities() const {
        struct directory *dp = lookup("_DENSITIES");
        if (!dp) return "<none>";
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, dbip(), nullptr) < 0) return "<unreadable>";
        auto *bip = static_cast<struct rt_binunif_internal *>(intern.idb_ptr);
        std::string s(static_cast<const char *>(bip->data), bip->count);
        rt_db_free_internal(&intern);
        return s;
    }

    geocmd_test::ScratchDir home_;
    std::string saved_home_;
};

}  // namespace material_test
