// The simulation world built over a small in-memory scene whose "simulate::" attributes come
// from the input, then stepped once. Input lines:
//
//   R KEY=VALUE      an attribute "simulate::KEY" on the scene root
//   A KEY=VALUE      the same on the floor region (a box)
//   B KEY=VALUE      the same on the ball region (a sphere above the floor)
//   P KEY=VALUE      the same on a plain combination below the ball region
//
// The vector and number parsers also read the whole input and each line. Every failure must be
// the simulation's own error; anything else (a crash, an abort, another exception) is a finding.
// A grid radius above 64 is left out: its ray count grows with the square of the radius.

#include <stddef.h>
#include <stdint.h>

#include <sstream>
#include <string>

#include <dbwrite/wdb.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/wdb.h>
#include <zu/list.h>

#include "simulate.h"

namespace {

void member_comb(rt_wdb *wdbp, const char *name, const char *member) {
    zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember(member, &head, nullptr, 'u');
    mk_comb(wdbp, name, &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
}

void parse_all(const std::string &text) {
    try {
        simulate::parse_vector(text);
    } catch (const simulate::InvalidSimulationError &) {
    }
    try {
        simulate::parse_strict_double(text, "number");
        simulate::parse_strict_double(text.c_str(), "number");
    } catch (const simulate::InvalidSimulationError &) {
    }
}

bool large_grid(const std::string &key, const std::string &value) {
    if (key != "grid_radius") return false;
    std::istringstream in(value);
    long long radius = 0;
    return (in >> radius) && radius > 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    parse_all(input);

    db_i *dbip = db_create_inmem();
    rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    const point_t floor_lo = {-1000, -1000, -100}, floor_hi = {1000, 1000, 0};
    const point_t ball = {0, 0, 105};
    mk_rpp(wdbp, "floor.s", floor_lo, floor_hi);
    mk_sph(wdbp, "ball.s", ball, 100);
    member_comb(wdbp, "floor.r", "floor.s");
    member_comb(wdbp, "part", "ball.s");
    member_comb(wdbp, "ball.r", "part");
    zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember("floor.r", &head, nullptr, 'u');
    mk_addmember("ball.r", &head, nullptr, 'u');
    mk_comb(wdbp, "scene", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    db5_update_attribute("floor.r", "simulate::type", "region", dbip);
    db5_update_attribute("ball.r", "simulate::type", "region", dbip);

    std::istringstream lines(input);
    std::string line;
    bool usable = true;
    while (std::getline(lines, line)) {
        parse_all(line);
        if (line.size() < 3 || line[1] != ' ') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(2, eq - 2), value = line.substr(eq + 1);
        if (key.empty() || key.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
            continue;
        if (large_grid(key, value)) usable = false;
        const char *object = line[0] == 'R' ? "scene" : line[0] == 'A' ? "floor.r"
                             : line[0] == 'B' ? "ball.r" : line[0] == 'P' ? "part" : nullptr;
        if (object)
            db5_update_attribute(object, ("simulate::" + key).c_str(), value.c_str(), dbip);
    }

    if (usable) {
        db_full_path path;
        db_full_path_init(&path);
        if (db_string_to_path(&path, dbip, "scene") == 0) {
            try {
                simulate::PhysicsWorld world(dbip, path, input.find("resume") != std::string::npos);
                world.step(1.0 / 60.0, input.find("debug") != std::string::npos ? 7 : 0);
            } catch (const simulate::InvalidSimulationError &) {
            }
        }
        db_free_full_path(&path);
    }
    db_close(dbip);
    return 0;
}
