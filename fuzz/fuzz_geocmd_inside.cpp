// The inside command on every kind of outside solid it takes, and on some it refuses, in an
// in-memory database. Each input line is one call: its first word picks the outside solid (by
// its name, or else by its first character), the other words follow it as the new name's
// thicknesses ("-" as the first of them leaves the new name out, so that the next word is taken
// for it). A call that answers 0 must leave the new object, readable, and the outside solid as
// it was; any other answer must leave the database's names as they were.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zu/vls.h>

#include "fuzz_geocmd.h"
#include "fuzz_input.h"

namespace {

constexpr size_t kMaxLines = 8;
constexpr size_t kMaxWords = 10;

const char *const kSolids[] = {"box", "a4", "a5", "a6", "a7", "rcc", "trc", "ell", "tor",
                               "particle", "rpc", "rhc", "epa", "ehy", "eto", "nbox", "sph"};

// The stored bytes of an object, to see that it did not change.
std::string stored(struct db_i *dbip, const char *name) {
    struct directory *dp = db_lookup(dbip, name, 0);
    struct zu_external ext;
    if (!dp || db_get_external(&ext, dp, dbip) < 0) return std::string();
    std::string out(reinterpret_cast<const char *>(ext.ext_buf), ext.ext_nbytes);
    zu_free_external(&ext);
    return out;
}

void make_solids(struct rt_wdb *wdbp) {
    const point_t o = {0, 0, 0}, lo = {0, 0, 0}, hi = {10, 10, 10};
    const vect_t h = {0, 0, 10}, a = {5, 0, 0}, b = {0, 5, 0}, c = {2, 0, 0}, d = {0, 2, 0};
    const vect_t x = {1, 0, 0}, z = {0, 0, 1}, br = {0, 6, 0};
    const vect_t ea = {10, 0, 0}, eb = {0, 20, 0}, ec = {0, 0, 30};
    const fastf_t tet[] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10};
    const fastf_t pyramid[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 5, 5, 10};
    const fastf_t wedge[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 5, 2, 8, 5, 8, 8};
    const fastf_t seven[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0,
                             0, 10, 10, 10, 5, 5, 10, 10, 8};
    mk_rpp(wdbp, "box", lo, hi);
    mk_arb4(wdbp, "a4", tet);
    mk_arb5(wdbp, "a5", pyramid);
    mk_arb6(wdbp, "a6", wedge);
    mk_arb7(wdbp, "a7", seven);
    mk_rcc(wdbp, "rcc", o, h, 5);
    mk_tgc(wdbp, "trc", o, h, a, b, c, d);
    mk_ell(wdbp, "ell", o, ea, eb, ec);
    mk_tor(wdbp, "tor", o, z, 10, 2);
    mk_particle(wdbp, "particle", o, h, 2, 1);
    mk_rpc(wdbp, "rpc", o, h, br, 3);
    mk_rhc(wdbp, "rhc", o, h, br, 3, 2);
    mk_epa(wdbp, "epa", o, h, x, 5, 3);
    mk_ehy(wdbp, "ehy", o, h, x, 5, 3, 2);
    mk_eto(wdbp, "eto", o, z, a, 20, 2);
    mk_sph(wdbp, "sph", o, 3);

    // The box's tessellation as an NMG object
    struct rt_db_internal intern;
    struct directory *dp = db_lookup(wdbp->wdb_dbip, "box", 0);
    if (!dp || rt_db_get_internal(&intern, dp, wdbp->wdb_dbip, nullptr) < 0) return;
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    const struct zg_tess_tol ttol = {ZG_TESS_TOL_MAGIC, 0.0, 0.01, 0.0, 0.0,
                                     0.0, 0.0, 0.0, 0.0, 0.0};
    const struct zn_tol tol = ZN_TOL_INIT_STD;
    if (intern.idb_functab->ft_tessellate(&r, m, &intern, &ttol, &tol) < 0) {
        nmg_km(m);
    } else {
        mk_nmg(wdbp, "nbox", m);
    }
    rt_db_free_internal(&intern);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), true);
    (void)env;
    struct ged *gedp = ged_open("inmem", "0x0", 0);
    if (!gedp) return 0;
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_INMEM);
    if (!wdbp) {
        ged_close(gedp);
        return 0;
    }
    make_solids(wdbp);

    const std::string text(reinterpret_cast<const char *>(data), size);
    size_t pos = 0;
    for (size_t line_no = 0; line_no < kMaxLines && pos < text.size(); ++line_no) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string> words =
            fuzz::split_words(text.substr(pos, end - pos), kMaxWords);
        pos = end + 1;
        if (words.empty()) continue;
        const size_t kinds = sizeof(kSolids) / sizeof(*kSolids);
        const char *outside = kSolids[static_cast<unsigned char>(words[0][0]) % kinds];
        for (const char *s : kSolids)
            if (words[0] == s) outside = s;
        std::string new_name = "in" + std::to_string(line_no);
        std::vector<const char *> argv = {"inside", outside};
        size_t first = 1;
        if (words.size() > 1 && words[1] == "-") {
            // The word after the "-", if any, stands where the new name goes, as far as the
            // command sees it (up to a NUL byte).
            first = 2;
            new_name = words.size() > 2 ? std::string(words[2].c_str()) : std::string();
        } else {
            argv.push_back(new_name.c_str());
        }
        for (size_t i = first; i < words.size(); i++) argv.push_back(words[i].c_str());

        const std::set<std::string> before = fuzz::object_names(gedp->dbip);
        const std::string outside_bytes = stored(gedp->dbip, outside);
        const int argc = static_cast<int>(argv.size());
        argv.push_back(nullptr);
        const int ret = vud_odov(gedp, argc, argv.data());
        const std::string result = zu_vls_cstr(gedp->ged_result);
        if (ret == GED_OK) {
            if (result != new_name) abort();
            struct directory *dp = db_lookup(gedp->dbip, new_name.c_str(), 0);
            struct rt_db_internal intern;
            if (!dp || rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) abort();
            rt_db_free_internal(&intern);
        } else if (fuzz::object_names(gedp->dbip) != before) {
            abort();
        }
        if (stored(gedp->dbip, outside) != outside_bytes) abort();
        zu_vls_trunc(gedp->ged_result, 0);
    }
    ged_close(gedp);
    return 0;
}
