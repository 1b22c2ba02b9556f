// Joint files: the input is loaded as a joint file into a small in-memory database (a sphere b
// and grips g1 and g2 under the combinations a = {b, g1}, arm = {g2} and top = {a, arm}, with
// top drawn), its constraints are listed and solved for a few steps, its joints moved and
// saved; the saved file is loaded again and everything unloaded. The database and its drawing
// are made once per run.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/vls.h>

#include "fuzz_input.h"

namespace {

void build_objects(struct rt_wdb *wdbp) {
    const point_t origin = {0, 0, 0}, x = {1, 0, 0}, y = {0, 1, 0};
    const vect_t up = {0, 0, 1};
    mk_sph(wdbp, "b", origin, 1.0);
    mk_grip(wdbp, "g1", x, up, 1.0);
    mk_grip(wdbp, "g2", y, up, 1.0);
    const std::vector<std::pair<const char *, std::vector<const char *>>> combs = {
        {"a", {"b", "g1"}}, {"arm", {"g2"}}, {"top", {"a", "arm"}}};
    for (const auto &c : combs) {
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (const char *m : c.second) mk_addmember(m, &head, nullptr, 'u');
        mk_comb(wdbp, c.first, &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    }
}

// The private folder of this run, removed (once emptied) when the run ends.
const std::string &work_folder() {
    static const std::string &dir = fuzz::private_folder("fuzz_joint_load");
    static const bool cleanup = (atexit([] {
        if (dir != "/tmp") rmdir(dir.c_str());
    }), true);
    (void)cleanup;
    return dir;
}

void run(struct ged *gedp, std::vector<const char *> words) {
    words.insert(words.begin(), "joint");
    const int argc = static_cast<int>(words.size());
    words.push_back(nullptr);
    vud_odov(gedp, argc, words.data());
    zu_vls_trunc(gedp->ged_result, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), true);
    (void)env;
    const std::string &dir = work_folder();
    const std::string in = dir + "/in.j", out = dir + "/out.j";
    FILE *fp = fopen(in.c_str(), "wb");
    if (!fp) return 0;
    const bool wrote = size == 0 || fwrite(data, 1, size, fp) == size;
    if (fclose(fp) != 0 || !wrote) return 0;

    // One context for the whole run: the joint commands leave the stored objects alone, and
    // every input ends with everything unloaded and the mesh erased.
    static struct ged *gedp = [] {
        struct ged *g = ged_open("inmem", "0x0", 0);
        if (!g) return g;
        if (struct rt_wdb *wdbp = wdb_dbopen(g->dbip, RT_WDB_TYPE_DB_INMEM)) build_objects(wdbp);
        dl_addToDisplay(ged_dl(g), g->dbip, "top");
        return g;
    }();
    if (!gedp) return 0;

    run(gedp, {"load", in.c_str()});
    run(gedp, {"holds"});
    run(gedp, {"list"});
    run(gedp, {"solve", "-m", "-l", "2", "-d", "4"});
    run(gedp, {"move", "j", "5", "-", "1"});
    run(gedp, {"reject", "-m"});
    run(gedp, {"save", out.c_str()});
    run(gedp, {"load", "-a", out.c_str()});
    run(gedp, {"save", out.c_str()});
    run(gedp, {"unload"});
    dl_erasePathFromDisplay(gedp, "_ANIM_ffff", 0);
    remove(out.c_str());
    remove(in.c_str());
    return 0;
}
