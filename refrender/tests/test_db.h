#pragma once
// Small databases written with the library's own writer for the renderer's tests.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/list.h>

namespace refrender_test {

/// A temporary file removed when the object goes.
struct TempPath {
    std::string path;
    explicit TempPath(const char *suffix) {
        char buf[] = "/tmp/refrender_test_XXXXXX";
        const int fd = mkstemp(buf);
        if (fd >= 0) close(fd);
        remove(buf);
        path = std::string(buf) + suffix;
    }
    ~TempPath() { remove(path.c_str()); }
};

/// A sphere primitive and a region of it with an optional colour.
inline void addSphereRegion(rt_wdb *wdbp, const std::string &name, const double centre[3], double radius,
                            const unsigned char *rgb) {
    point_t c = {centre[0], centre[1], centre[2]};
    mk_sph(wdbp, (name + ".s").c_str(), c, radius);
    mk_region1(wdbp, (name + ".r").c_str(), (name + ".s").c_str(), nullptr, nullptr, rgb);
}

/// A combination of the named members (union).
inline void addGroup(rt_wdb *wdbp, const std::string &name, const std::vector<std::string> &members) {
    zu_list head;
    ZU_LIST_INIT(&head);
    for (const auto &m : members) mk_addmember(m.c_str(), &head, nullptr, WMOP_UNION);
    mk_comb(wdbp, name.c_str(), &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
}

/// red.r: a red sphere of radius 10 at the origin; grey.r: an uncoloured sphere of radius 5 at
/// (100, 0, 0); group "scene" holds both.
inline bool writeSceneDb(const std::string &path) {
    rt_wdb *wdbp = wdb_fopen(path.c_str());
    if (!wdbp) return false;
    mk_id(wdbp, "renderer test");
    const unsigned char red[3] = {255, 0, 0};
    const double origin[3] = {0, 0, 0}, far[3] = {100, 0, 0};
    addSphereRegion(wdbp, "red", origin, 10.0, red);
    addSphereRegion(wdbp, "grey", far, 5.0, nullptr);
    addGroup(wdbp, "scene", {"red.r", "grey.r"});
    wdb_close(wdbp);
    return true;
}

}  // namespace refrender_test
