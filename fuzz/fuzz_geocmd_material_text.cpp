// The text readers of the material commands, on a small in-memory database. The input is cut
// into sections by lines "== NAME"; each section's lines (at most kMaxLines of them) go to one
// reader:
//
//   == objects   "NAME [material_id [material_name]]": a box with those attributes ("-" none),
//                or "c NAME MEMBER ...": a combination (fuzz_db_lines.h)
//   == color     an edited colour-table file, read by the colour editor's reading step
//   == import    a material import file (material import --id, then --name)
//   == density   a density file (mater -d validate, import -v, audit, get, map --names-from-ids)
//   == map       a mapping file (mater -d map --ids-from-names with the density file)
//   == set       one density specifier a line (mater -d set), then mater -d get and export
//   == mater     command lines of words for mater with its shader/colour form
//
// Every file lives in a private scratch folder of the process.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <zu/getopt.h>
#include <zu/mapped_file.h>

#include "fuzz_db_lines.h"
#include "fuzz_input.h"

// The colour editor's reading step (libgeocmd).
int _ged_color_apply_edits(struct ged *gedp, FILE *fp, const char *prefix);

namespace {

constexpr size_t kMaxInput = 16384;
constexpr size_t kMaxLines = 48;
constexpr size_t kMaxObjects = 12;
constexpr size_t kMaxWords = 10;
constexpr size_t kMaxWord = 48;

int run(struct ged *gedp, std::vector<std::string> words) {
    std::vector<const char *> av;
    for (const std::string &w : words) av.push_back(w.c_str());
    av.push_back(nullptr);
    return vud_odov(gedp, (int)words.size(), av.data());
}

void write_file(const std::string &path, const std::string &text) {
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return;
    fwrite(text.data(), 1, text.size(), fp);
    fclose(fp);
}

// The sections of the input, each its lines joined with newlines.
std::map<std::string, std::string> sections_of(const std::string &input) {
    std::map<std::string, std::string> out;
    std::map<std::string, size_t> lines;
    std::istringstream in(input);
    std::string line, current = "mater";
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) {
            current = line.substr(3);
            continue;
        }
        if (lines[current]++ >= kMaxLines) continue;
        out[current] += line;
        out[current] += '\n';
    }
    return out;
}

void make_objects(fuzz::LineDb &db, const std::string &text) {
    struct rt_wdb *wdbp = wdb_dbopen(db.dbip(), RT_WDB_TYPE_DB_INMEM);
    std::istringstream in(text);
    std::string line;
    size_t made = 0;
    while (std::getline(in, line) && made < kMaxObjects) {
        const std::vector<std::string> w = fuzz::words_of(line, kMaxWords, kMaxWord);
        if (w.empty() || db_lookup(db.dbip(), w[0].c_str(), 0)) continue;
        if (w[0] == "c") {
            if (db.define(w)) ++made;
            continue;
        }
        const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
        if (mk_rpp(wdbp, w[0].c_str(), lo, hi) != 0) continue;
        ++made;
        if (w.size() > 1 && w[1] != "-")
            db5_update_attribute(w[0].c_str(), "material_id", w[1].c_str(), db.dbip());
        if (w.size() > 2 && w[2] != "-")
            db5_update_attribute(w[0].c_str(), "material_name", w[2].c_str(), db.dbip());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), zu_opterr = 0, true);
    (void)env;
    static const std::string dir = fuzz::private_folder("fuzz_material_text");
    // No ~/.density of the user takes part.
    static const bool home = (setenv("HOME", dir.c_str(), 1), true);
    (void)home;
    if (size > kMaxInput) return 0;

    std::map<std::string, std::string> sec =
        sections_of(std::string(reinterpret_cast<const char *>(data), size));
    fuzz::LineDb db(kMaxObjects);
    if (!db.ok()) return 0;
    struct ged *gedp = db.gedp();
    make_objects(db, sec["objects"]);
    const std::string dens = dir + "/d.density", map = dir + "/names.map", mats = dir + "/mats.txt",
                      out = dir + "/out.density";

    if (sec.count("color")) {
        FILE *fp = tmpfile();
        if (fp) {
            fwrite(sec["color"].data(), 1, sec["color"].size(), fp);
            rewind(fp);
            _ged_color_apply_edits(gedp, fp, "color");
            fclose(fp);
            run(gedp, {"prcolor"});
        }
    }
    if (sec.count("import")) {
        write_file(mats, sec["import"]);
        run(gedp, {"material", "import", "--id", mats});
        run(gedp, {"material", "import", "--name", mats});
        run(gedp, {"material", "get", "matl1", "physical", "density"});
        run(gedp, {"material", "set", "matl1", "physical", "density", "1"});
    }
    if (sec.count("density")) {
        write_file(dens, sec["density"]);
        run(gedp, {"mater", "-d", "validate", dens});
        run(gedp, {"mater", "-d", "audit", dens});
        run(gedp, {"mater", "-d", "import", "-v", dens});
        run(gedp, {"mater", "-d", "import", dens});
        run(gedp, {"mater", "-d", "get", "--id", ">0", "*"});
        run(gedp, {"mater", "-d", "audit"});
        run(gedp, {"mater", "-d", "map", "--names-from-ids", dens});
    }
    if (sec.count("map")) {
        write_file(map, sec["map"]);
        if (!sec.count("density")) write_file(dens, "1 7.8 steel\n2 2.7 aluminium\n");
        run(gedp, {"mater", "-d", "map", "--ids-from-names", dens, map});
        run(gedp, {"mater", "-d", "map", "--ids-from-names", "-m", map});
    }
    if (sec.count("set")) {
        std::istringstream in(sec["set"]);
        std::string line;
        while (std::getline(in, line)) run(gedp, {"mater", "-d", "set", line});
        run(gedp, {"mater", "-d", "get", "--density", "<100", "--tol", "0.5", "*"});
        run(gedp, {"mater", "-d", "export", out});
        unlink(out.c_str());
    }
    if (sec.count("mater")) {
        std::istringstream in(sec["mater"]);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> w = fuzz::words_of(line, kMaxWords, kMaxWord);
            if (w.empty() || w[0] == "-d" || w[0] == "density") continue;
            w.insert(w.begin(), "mater");
            run(gedp, w);
        }
    }
    unlink(dens.c_str());
    unlink(map.c_str());
    unlink(mats.c_str());
    // The readers map the files they read; the images of files rewritten by every input would
    // pile up in the cache.
    zu_free_mapped_files(0);
    return 0;
}
