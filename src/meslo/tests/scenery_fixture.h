#pragma once
// The two-box database of the renderer's tests: red.r, a BoT box (-1500, -500, -500) to
// (-500, 500, 500) of twelve outward faces coloured 255 0 0, and green.r, an ARB8 box
// (500, -500, -500) to (1500, 500, 500) coloured 0 255 0.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <dbwrite/wdb.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zu/list.h>

namespace scenery_test {

inline void add_region(rt_wdb *w, const char *region, const char *solid, const unsigned char *rgb,
                       int material = 0) {
    zu_list members;
    ZU_LIST_INIT(&members);
    mk_addmember(solid, &members, nullptr, WMOP_UNION);
    mk_comb(w, region, &members, 1, nullptr, nullptr, rgb, 1000, 0, material, 100, 0, 0, 0);
}

// Writes the two-box database to path, with whatever more extra writes; true on success.
inline bool write_two_boxes(const std::string &path, const std::function<void(rt_wdb *)> &extra = {}) {
    unlink(path.c_str());
    rt_wdb *w = wdb_fopen(path.c_str());
    if (!w) return false;
    // Corner k has x from bit 0, y from bit 1, z from bit 2.
    fastf_t verts[24];
    for (int k = 0; k < 8; ++k) {
        verts[3 * k + 0] = (k & 1) ? -500 : -1500;
        verts[3 * k + 1] = (k & 2) ? 500 : -500;
        verts[3 * k + 2] = (k & 4) ? 500 : -500;
    }
    const int faces[36] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                           2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    mk_bot(w, "red.s", RT_BOT_SOLID, RT_BOT_CCW, 0, 8, 12, verts, faces, nullptr, nullptr);
    const fastf_t arb[24] = {500,  -500, -500, 1500, -500, -500, 1500, 500, -500, 500,  500, -500,
                             500,  -500, 500,  1500, -500, 500,  1500, 500, 500,  500,  500, 500};
    mk_arb8(w, "green.s", arb);
    const unsigned char red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
    add_region(w, "red.r", "red.s", red, 7);
    add_region(w, "green.r", "green.s", green, 9);
    // The same solids in regions without a colour.
    add_region(w, "grey.r", "red.s", nullptr);
    add_region(w, "white.r", "green.s", nullptr);
    if (extra) extra(w);
    wdb_close(w);
    return true;
}

inline std::string scratch_path(const std::string &name) {
    return testing::TempDir() + "scenery_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace scenery_test
