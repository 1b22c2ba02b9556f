// The inputs of the grid analysis commands: gqa's two density steps on a small in-memory
// database whose material objects and attributes come from the input, with a density text
// from it, and the value-with-units and unit-list readers of check and gqa. Lines:
//
//   m NAME MATNAME [key=value ...]   a material object with those physical properties
//   a OBJECT key=value               an attribute of an object (material_name ...)
//   d TEXT                           a line of the density text
//   w WORD                           a word for -g, -t, -V, -M, -W and -u
//
// The database always holds box "b" in region "r" (material 1), and "r2" of material 3.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <measure/analyze.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/vls.h>

#include "check/check_private.h"
#include "fuzz_input.h"
#include "ged_analysis_private.h"
#include "gqa/gqa_private.h"

namespace {

constexpr size_t kMaxInput = 4096;
constexpr size_t kMaxLines = 24;
constexpr size_t kMaxWord = 64;

void make_region(struct rt_wdb *wdbp, const char *name, const char *member, int material) {
    struct zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember(member, &head, nullptr, 'u');
    mk_comb(wdbp, name, &head, 1, nullptr, nullptr, nullptr, 1000, 0, material, 100, 0, 0, 0);
}

void read_words(struct ged *gedp, const std::string &w) {
    double v = 0;
    struct zu_vls msgs = ZU_VLS_EMPTY;
    for (const ged_analysis_unit *t : {ged_length_units, ged_volume_units, ged_mass_units})
        (void)ged_read_value_with_units(&msgs, &v, w.c_str(), t, "fuzz");
    const ged_analysis_unit *sel[3] = {ged_length_units, ged_volume_units, ged_mass_units};
    std::string bad;
    (void)ged_analysis_pick_units(w.c_str(), sel, &bad);
    zu_vls_free(&msgs);

    // check's front end reads every option; gqa stops at -G after reading the others.
    struct current_state *state = analyze_current_state_init();
    check_options opts;
    const char *cw[] = {"volume", "-g", w.c_str(), "-t", w.c_str(), "-V", w.c_str(),
                        "-M", w.c_str(), "-G", w.c_str(), "-S", w.c_str(), nullptr};
    (void)check_parse_options(gedp, state, &opts, 13, cw);
    analyze_free_current_state(state);
    const char *gw[] = {"gqa", "-g", w.c_str(), "-t", w.c_str(), "-V", w.c_str(), "-W",
                        w.c_str(), "-S", w.c_str(), "-G", "r", nullptr};
    (void)vud_odov(gedp, 12, gw);
    zu_vls_trunc(gedp->ged_result, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), true);
    (void)env;
    if (size > kMaxInput) return 0;

    struct db_i *dbip = db_open_inmem();
    if (!dbip) return 0;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    struct ged *gedp = ged_create();
    gedp->dbip = dbip;
    const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
    mk_rpp(wdbp, "b", lo, hi);
    make_region(wdbp, "r", "b", 1);
    make_region(wdbp, "r2", "b", 3);

    std::string density_text;
    std::vector<std::string> words;
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    std::string line;
    size_t lines = 0;
    int materials = 0;
    while (std::getline(in, line) && lines++ < kMaxLines) {
        if (line.size() < 2 || line[1] != ' ') continue;
        const std::string rest = line.substr(2);
        std::istringstream ws(rest);
        std::string a, b, kv;
        switch (line[0]) {
            case 'm': {
                if (!(ws >> a >> b) || materials >= 8) break;
                struct zu_attribute_value_set phys;
                zu_avs_init_empty(&phys);
                while (ws >> kv) {
                    const size_t eq = kv.find('=');
                    if (eq == std::string::npos) continue;
                    zu_avs_add(&phys, kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str());
                }
                if (!db_lookup(dbip, a.c_str(), 1) &&
                    mk_material(wdbp, a.c_str(), b.c_str(), nullptr, nullptr, &phys, nullptr,
                                nullptr, nullptr) == 0)
                    materials++;
                zu_avs_free(&phys);
                break;
            }
            case 'a': {
                if (!(ws >> a >> kv)) break;
                const size_t eq = kv.find('=');
                if (eq == std::string::npos || !db_lookup(dbip, a.c_str(), 1)) break;
                db5_update_attribute(a.c_str(), kv.substr(0, eq).c_str(),
                                     kv.substr(eq + 1).c_str(), dbip);
                break;
            }
            case 'd':
                density_text += rest + "\n";
                break;
            case 'w':
                words.push_back(rest.substr(0, kMaxWord));
                break;
            default:
                break;
        }
    }

    const char *file = density_text.empty()
                           ? nullptr
                           : fuzz::write_input("fuzz_gqa_density",
                                               reinterpret_cast<const uint8_t *>(density_text.data()),
                                               density_text.size());
    struct rt_i *rtip = rt_i_create(dbip);
    if (rt_gettree(rtip, "r") >= 0 && rt_gettree(rtip, "r2") >= 0)
        (void)gqa_density_steps(gedp, rtip, file);
    rt_i_destroy(rtip);
    zu_vls_trunc(gedp->ged_result, 0);

    for (const std::string &w : words) read_words(gedp, w);

    gedp->dbip = nullptr;
    ged_destroy(gedp);
    db_close(dbip);
    return 0;
}
