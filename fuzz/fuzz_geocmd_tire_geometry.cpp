// Tire geometry from any inputs. The input is a list of "key=value" words separated by white
// space: w, a, d (the ISO size), W, R, D (its overrides), g (tread depth, 1/32 inch), u (tire
// thickness), j (hub width, inches), s (maximum sidewall radius), t (tread shape), c (pattern
// count), p (a preset: an index into the list below), n (no wheel when 0) and x (the index of a
// generated part whose name is taken before the tire is written). Numbers are read with strtod,
// so "nan", "-inf", "4e-320" and "1e308" reach the tire record as they stand. A record that is
// accepted is written into an in-memory database: a failed tire must leave no object behind, a
// written one must be complete.

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include <optional>
#include <sstream>
#include <string>

#include "fuzz_input.h"
#include "tire/tire_geometry.h"

namespace {

const char *const kPresets[] = {"legacy-rib",
                                "legacy-block",
                                "highway-rib",
                                "all-terrain",
                                "mud-terrain",
                                "winter-siped",
                                "commercial-rib",
                                "1",
                                "2"};
// Parts of a tire whose names a clash may take.
const char *const kClashParts[] = {".tire.r",
                                   ".air.r",
                                   ".wheel.r",
                                   ".air.cyl.s",
                                   ".wheel.hub.c",
                                   ".tread.c",
                                   ".tread.sketch.003.s",
                                   ".tread.master.c",
                                   ".tire.outer.surface.tread.s",
                                   ".wheel.bolt-hole.005.c"};

void require(bool ok) {
    if (!ok) abort();
}

int to_int(const std::string &v) {
    const long n = strtol(v.c_str(), nullptr, 0);
    return n > 100000 ? 100000 : n < -100000 ? -100000 : static_cast<int>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), true);
    (void)env;

    TireSpecInputs in;
    int clash = -1;
    std::istringstream words(std::string(reinterpret_cast<const char *>(data), size));
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        const double x = strtod(value.c_str(), nullptr);
        switch (key[0]) {
            case 'w':
                in.width = x;
                break;
            case 'a':
                in.aspect_ratio = x;
                break;
            case 'd':
                in.rim_diameter = x;
                break;
            case 'W':
                in.width_override = x;
                break;
            case 'R':
                in.aspect_ratio_override = x;
                break;
            case 'D':
                in.rim_diameter_override = x;
                break;
            case 'g':
                in.tread_depth = x;
                break;
            case 'u':
                in.thickness = x;
                break;
            case 'j':
                in.hub_width = x;
                break;
            case 's':
                in.sidewall_max_radius = x;
                break;
            case 't':
                in.tread_shape = to_int(value);
                break;
            case 'c':
                in.pattern_count = to_int(value);
                break;
            case 'p': {
                const unsigned k = static_cast<unsigned>(to_int(value));
                in.preset = kPresets[k % (sizeof kPresets / sizeof kPresets[0])];
                break;
            }
            case 'n':
                in.wheel = to_int(value) != 0;
                break;
            case 'x':
                clash = to_int(value);
                break;
            default:
                break;
        }
    }

    struct ged *gedp = ged_open("inmem", "0x0", 0);
    if (!gedp) return 0;
    const std::optional<TireSpec> spec = build_tire_spec(gedp, in);
    if (!spec) {
        require(zu_vls_strlen(gedp->ged_result) > 0);
        ged_close(gedp);
        return 0;
    }
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_INMEM);
    std::string taken;
    if (clash >= 0) {
        taken = spec->name_prefix + kClashParts[static_cast<unsigned>(clash) %
                                                (sizeof kClashParts / sizeof kClashParts[0])];
        const point_t at = {0, 0, 0};
        mk_sph(wdbp, taken.c_str(), at, 1);
    }
    // Whether the tire wrote an object of this name (the taken name is not the tire's).
    auto written = [&](const std::string &name) {
        return name != taken && db_lookup(gedp->dbip, name.c_str(), 0) != nullptr;
    };
    const size_t before = db_directory_size(gedp->dbip);
    struct zu_vls result;
    zu_vls_init(&result);
    if (generate_tire(wdbp, *spec, &result) != 0) {
        // A failed tire says why and leaves the database as it was.
        require(zu_vls_strlen(&result) > 0);
        require(db_directory_size(gedp->dbip) == before);
        require(!db_lookup(gedp->dbip, spec->top_name.c_str(), 0));
    } else {
        require(written(spec->top_name));
        require(written(spec->name_prefix + ".tire.r"));
        require(written(spec->name_prefix + ".wheel.r") == (spec->wheel_enabled != 0));
        require(written(spec->name_prefix + ".tread.c") == (spec->tread.shape != 0));
    }
    zu_vls_free(&result);
    ged_close(gedp);
    return 0;
}
