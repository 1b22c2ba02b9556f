#pragma once
// Figures of the meshes a reader made (triangles with area, signed volume, bounding box over the
// vertices the triangles use), and the same figures of a file as an independent reader sees it: meshio
// on the file, or on the binary STL that the assimp tool exports from it.

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>

#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zu/malloc.h>

#include "conv_fixture.h"

namespace gcv_test {

struct MeshFigures {
    bool found = false;
    size_t triangles = 0;
    double volume = 0;
    double area = 0;
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

// Adds the triangles of one BoT.
inline void add_bot(MeshFigures &f, const rt_bot_internal *bot) {
    for (size_t t = 0; t < bot->num_faces; ++t) {
        const double *p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = &bot->vertices[3 * static_cast<size_t>(bot->faces[3 * t + k])];
            for (int a = 0; a < 3; ++a) {
                f.lo[a] = std::min(f.lo[a], p[k][a]);
                f.hi[a] = std::max(f.hi[a], p[k][a]);
            }
        }
        const double *a = p[0], *b = p[1], *c = p[2];
        f.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
        // Triangles with corners at one place or all on a line are not counted.
        double u[3], v[3];
        for (int k = 0; k < 3; ++k) u[k] = b[k] - a[k], v[k] = c[k] - a[k];
        const double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2], cz = u[0] * v[1] - u[1] * v[0];
        const double span = sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        const double twice_area = sqrt(cx * cx + cy * cy + cz * cz);
        f.area += twice_area / 2.0;
        if (twice_area > 1e-12 * span) ++f.triangles;
    }
    f.found = true;
}

// The figures of every BoT in the database, taken together.
inline MeshFigures database_figures(db_i *dbip) {
    MeshFigures f;
    directory **dpv = nullptr;
    const size_t n = db_ls(dbip, LS_SEL_PRIM, nullptr, &dpv);
    for (size_t i = 0; i < n; ++i) {
        rt_db_internal ip;
        if (rt_db_get_internal(&ip, dpv[i], dbip, nullptr) < 0) continue;
        if (ip.idb_type == ID_BOT) add_bot(f, static_cast<rt_bot_internal *>(ip.idb_ptr));
        rt_db_free_internal(&ip);
    }
    zu_free(dpv, "directory pointer array");
    return f;
}

// The volume the ray tracer finds inside the object top, as a volume query does it: rays along z
// through the centres of an n x n grid of cells over the box, each adding the lengths of its
// partitions times the cell's area (the rows are set a little off the cells' centres, so that no
// ray runs along the diagonal edge of a square face). -1 when the object cannot be prepared.
inline double ray_volume(db_i *dbip, const char *top, const double lo[3], const double hi[3], int n = 200) {
    rt_i *rtip = rt_i_create(dbip);
    if (!rtip) return -1;
    if (rt_gettree(rtip, top) != 0) {
        rt_free_rti(rtip);
        return -1;
    }
    rt_prep(rtip);
    resource res;
    memset(&res, 0, sizeof res);
    rt_init_resource(&res, 1, rtip);
    const double dx = (hi[0] - lo[0]) / n, dy = (hi[1] - lo[1]) / n;
    const vect_t dir = {0, 0, 1};
    double volume = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            application ap;
            memset(&ap, 0, sizeof ap);
            ap.a_rt_i = rtip;
            ap.a_resource = &res;
            const point_t origin = {lo[0] + (i + 0.5) * dx, lo[1] + (j + 0.5123) * dy, lo[2] - 1 - (hi[2] - lo[2])};
            for (partition *pp = rt_shootray_simple(&ap, origin, dir); pp;) {
                volume += (pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist) * dx * dy;
                partition *next = pp->pt_forw;
                zu_free(pp->pt_inhit, "hit");
                zu_free(pp->pt_outhit, "hit");
                zu_free(pp, "partition");
                pp = next;
            }
        }
    rt_free_rti(rtip);
    rt_clean_resource_basic(nullptr, &res);
    return volume;
}

inline bool have_meshio() {
    return system("/usr/bin/python3 -c 'import meshio' >/dev/null 2>&1") == 0;
}

inline bool have_assimp() {
    return system("command -v assimp >/dev/null 2>&1") == 0;
}

// The figures of a mesh file read by meshio; through the assimp tool's binary STL export first
// when through_assimp is set (for files meshio does not read). Not found when the tool fails.
// Further words for the tool (as "-ptv", which places every mesh where the scene puts it) may
// be given.
inline MeshFigures independent_figures(const std::string &path, bool through_assimp, const std::string &assimp_args = "") {
    MeshFigures f;
    Scratch scratch;
    std::string input = path;
    if (through_assimp) {
        input = scratch.file("export.stl");
        const std::string cmd = "assimp export '" + path + "' '" + input + "' -fstlb " + assimp_args + " >/dev/null 2>&1";
        if (system(cmd.c_str()) != 0) return f;
    }
    // The script's path is given by the build: a compiler cache may name this header by a path
    // relative to the build folder, which the tests do not run in.
    const std::string script = MESH_FIGURES_SCRIPT;
    const std::string out = scratch.file("figures.txt");
    const std::string cmd = "/usr/bin/python3 '" + script + "' '" + input + "' > '" + out + "' 2>/dev/null";
    if (system(cmd.c_str()) != 0) return f;
    std::istringstream words(slurp(out));
    words >> f.triangles >> f.volume >> f.lo[0] >> f.lo[1] >> f.lo[2] >> f.hi[0] >> f.hi[1] >> f.hi[2] >> f.area;
    f.found = !words.fail();
    return f;
}

// Our figures against the independent ones, the latter's lengths multiplied by scale: the
// same triangle count, the volume and the area within 1e-4 of theirs, the box within 1e-3 of
// its size.
inline void expect_same_figures(const MeshFigures &ours, const MeshFigures &theirs, double scale = 1.0) {
    ASSERT_TRUE(ours.found);
    ASSERT_TRUE(theirs.found);
    EXPECT_EQ(ours.triangles, theirs.triangles);
    const double volume = theirs.volume * scale * scale * scale;
    EXPECT_NEAR(ours.volume, volume, 1e-4 * std::max(fabs(volume), 1e-12)) << "signed volume";
    const double area = theirs.area * scale * scale;
    EXPECT_NEAR(ours.area, area, 1e-4 * std::max(area, 1e-12)) << "area";
    double size = 0;
    for (int a = 0; a < 3; ++a) size = std::max(size, (theirs.hi[a] - theirs.lo[a]) * scale);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(ours.lo[a], theirs.lo[a] * scale, 1e-3 * size) << "box low, axis " << a;
        EXPECT_NEAR(ours.hi[a], theirs.hi[a] * scale, 1e-3 * size) << "box high, axis " << a;
    }
}

}  // namespace gcv_test
