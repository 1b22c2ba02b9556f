// Subdivision, plate extrusion and the edge and vertex finders on a BoT made from the input, in
// a new database file (the written results are read back).
//
// Input: byte 0 the mode and orientation, byte 1 the operation and its flags, then the vertex
// and face counts (one byte each; at most 256 faces), the coordinates (four-byte floats, so NaN
// and infinities come through), the faces (four-byte indices of any value), a thickness per face
// (four-byte floats, plate modes only) and three floats of a view point; whatever the input lacks
// reads as zero bytes.
//
// Operations (byte 1 modulo 4): 0 bot subd with the scheme from bits 2-4 and one or two levels
// (bit 5); 1 bot extrude, CSG mode when bit 2 is set, with -R, -F and -q from bits 3-5; 2 the
// finders and the edge listing with the view point; 3 the engine alone on the raw arrays.
//
// Checks: every command returns 0, 1 or 2; a written subdivision names only its own vertices;
// the input object still reads back with its counts.

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_bot_input.h"
#include "bot_private.h"
#include "subd/subd_mesh.h"

namespace {

// Volume extrusion unions a sphere, a tube and a prism per element: kept small for speed.
constexpr size_t kMaxVolumeFaces = 12;

int run(ged *g, int (*fn)(ged *, int, const char **), std::vector<std::string> words) {
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const int ret = fn(g, static_cast<int>(words.size()), argv.data());
    if (ret < 0 || ret > 2) abort();
    return ret;
}

int bot(ged *g, int argc, const char **argv) { return bot_command(g, argc, argv); }

const std::string &db_path() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz_bot_subd_XXXXXX";
        const char *made = mkdtemp(tmpl);
        if (!made) abort();
        return std::string(made) + "/m.g";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    setenv("GED_NO_PLUGIN_SCAN", "1", 1);
    fuzz::Reader in{data, size};
    const uint8_t shape = in.byte();
    const uint8_t op = in.byte();
    fuzz::BotInput bot_in;
    bot_in.set_shape(shape);
    bot_in.nv = in.byte();
    bot_in.nf = in.byte();
    bot_in.read_arrays(in);
    const size_t nv = bot_in.nv, nf = bot_in.nf;
    const std::vector<fastf_t> &verts = bot_in.verts;
    const std::vector<int> &faces = bot_in.faces;
    const double view[3] = {in.f32(), in.f32(), in.f32()};

    if (op % 4 == 3) {
        std::vector<float> fv(verts.begin(), verts.end());
        std::vector<float> ov;
        std::vector<int> of;
        const int scheme = (op >> 2) % 8, levels = 1 + ((op >> 5) & 1);
        if (subd_mesh(nv, fv.data(), nf, faces.data(), scheme, levels, ov, of))
            for (int idx : of)
                if (idx < 0 || static_cast<size_t>(idx) >= ov.size() / 3) abort();
        return 0;
    }

    unlink(db_path().c_str());
    ged *g = ged_open("db", db_path().c_str(), 0);
    if (!g) abort();
    rt_wdb *w = wdb_dbopen(g->dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (bot_in.store(w, "m") != 0) abort();

    switch (op % 4) {
        case 0: {
            const std::string scheme = std::to_string((op >> 2) % 8);
            const std::string levels = std::to_string(1 + ((op >> 5) & 1));
            if (run(g, bot, {"bot", "subd", "-A", scheme, "-l", levels, "m", "out"}) == 0) {
                directory *dp = db_lookup(g->dbip, "out", 0);
                rt_db_internal intern;
                if (!dp || rt_db_get_internal(&intern, dp, g->dbip, nullptr) != ID_BOT) abort();
                const auto *b = static_cast<const rt_bot_internal *>(intern.idb_ptr);
                for (size_t k = 0; k < 3 * b->num_faces; ++k)
                    if (b->faces[k] < 0 || static_cast<size_t>(b->faces[k]) >= b->num_vertices)
                        abort();
                rt_db_free_internal(&intern);
            }
            break;
        }
        case 1: {
            const bool comb = op & 0x04;
            if (!comb && nf > kMaxVolumeFaces) break;
            std::vector<std::string> cmd = {"bot", "extrude"};
            if (comb) cmd.push_back("-C");
            if (op & 0x08) cmd.push_back("-R");
            if (op & 0x10) cmd.push_back("-F");
            if (op & 0x20) cmd.push_back("-q");
            if (op & 0x40) {
                cmd.insert(cmd.end(), {"-i", "m"});
            } else {
                cmd.insert(cmd.end(), {"m", "out"});
            }
            run(g, bot, cmd);
            break;
        }
        default: {
            char point[128];
            std::snprintf(point, sizeof(point), "%.9g %.9g %.9g", view[0], view[1], view[2]);
            run(g, ged_find_bot_edge_core, {"find_bot_edge", "m", point});
            run(g, ged_find_bot_pnt_core, {"find_bot_pnt", "m", point});
            run(g, ged_get_bot_edges_core, {"get_bot_edges", "m"});
            break;
        }
    }

    // The input still reads back (an in-place extrusion may have replaced it by a solid).
    directory *dp = db_lookup(g->dbip, "m", 0);
    rt_db_internal intern;
    if (!dp || rt_db_get_internal(&intern, dp, g->dbip, nullptr) != ID_BOT) abort();
    const auto *b = static_cast<const rt_bot_internal *>(intern.idb_ptr);
    if (!(op % 4 == 1 && (op & 0x40)) && (b->num_vertices != nv || b->num_faces != nf)) abort();
    rt_db_free_internal(&intern);
    ged_close(g);
    return 0;
}
