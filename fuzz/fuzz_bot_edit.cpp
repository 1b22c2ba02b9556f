// The mesh editing commands on a BoT made from the input, in an in-memory database: the
// stand-alone bot_* commands and the bot subcommands that change or rebuild a mesh.
//
// Input: byte 0 the mode and orientation, byte 1 the operation, byte 2 an option byte, then the
// vertex and face counts (two bytes each, at most 2048), the coordinates (four-byte floats, so
// NaN and infinities come through), the faces (four-byte indices of any value) and, for the
// plate modes, a thickness per face; whatever the input lacks reads as zero bytes. The bytes
// after a 0xff 0xfe marker are cut into words at NUL bytes and passed to the operation.
// Smoothing runs at most 3 iterations; exterior runs on meshes of at most 64 faces with a
// per-face budget of 0.01 s.
//
// Checks: every run returns 0, 1 or 2, and every BoT of the database reads back afterwards.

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

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_bot_input.h"
#include "bot_edit.h"

namespace {

constexpr size_t kMaxCount = 2048;
constexpr size_t kMaxWords = 8;

using Cmd = int (*)(struct ged *, int, const char **);

int run(ged *g, Cmd fn, std::vector<std::string> words) {
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    return fn(g, static_cast<int>(words.size()), argv.data());
}

// Every BoT still reads back.
void check_all(ged *g) {
    for (int i = 0; i < RT_DBNHASH; ++i)
        for (directory *dp = db_dirptr(g->dbip, i); dp; dp = dp->d_next) {
            if (dp->d_minor_type != ID_BOT) continue;
            rt_db_internal intern;
            if (rt_db_get_internal(&intern, dp, g->dbip, nullptr) != ID_BOT) abort();
            rt_db_free_internal(&intern);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    setenv("GED_NO_PLUGIN_SCAN", "1", 1);

    const size_t marker = fuzz::word_marker(data, size, 3);
    const std::vector<std::string> words = fuzz::marker_words(data, size, marker, kMaxWords);

    fuzz::Reader in{data, marker};
    const uint8_t shape = in.byte();
    const uint8_t op = in.byte();
    const uint8_t opt = in.byte();
    fuzz::BotInput bot_in;
    bot_in.set_shape(shape);
    bot_in.nv = in.u16() % (kMaxCount + 1);
    bot_in.nf = in.u16() % (kMaxCount + 1);
    bot_in.read_arrays(in);
    const size_t nv = bot_in.nv, nf = bot_in.nf;
    const std::vector<fastf_t> &verts = bot_in.verts;
    const std::vector<int> &faces = bot_in.faces;

    ged *g = ged_open("inmem", "0x0", 0);
    if (!g) abort();
    rt_wdb *w = wdb_dbopen(g->dbip, RT_WDB_TYPE_DB_INMEM);
    if (bot_in.store(w, "m") != 0) abort();
    if (mk_bot(w, "t", RT_BOT_SOLID, RT_BOT_CCW, 0, nv, nf, nv ? verts.data() : nullptr,
               nf ? faces.data() : nullptr, nullptr, nullptr) != 0)
        abort();

    auto with_words = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), words.begin(), words.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::string iters = std::to_string(1 + opt % 3);
    int ret = 0;
    switch (op % 24) {
        case 0: ret = run(g, ged_bot_condense_core, {"bot_condense", "n", "m"}); break;
        case 1: ret = run(g, ged_bot_face_fuse_core, {"bot_face_fuse", "n", "m"}); break;
        case 2: ret = run(g, ged_bot_vertex_fuse_core, {"bot_vertex_fuse", "n", "m"}); break;
        case 3:
            ret = run(g, ged_bot_face_sort_core,
                      {"bot_face_sort", std::to_string(static_cast<int>(opt) - 8), "m", "t"});
            break;
        case 4: ret = run(g, ged_bot_flip_core, {"bot_flip", "m", "x/t"}); break;
        case 5: ret = run(g, ged_bot_sync_core, {"bot_sync", "m", "t"}); break;
        case 6: ret = run(g, ged_bot_split_core, {"bot_split", "m", "t"}); break;
        case 7: ret = run(g, ged_bot_merge_core, {"bot_merge", "n", "m", "t"}); break;
        case 8:
            ret = run(g, ged_bot_smooth_core, with_words({"bot_smooth"}, {"n", "m"}));
            break;
        case 9:
            // -p would leave plot files in the working folder; -s draws, no option only counts.
            if (opt & 1)
                ret = run(g, ged_bot_fuse_core, {"bot_fuse", "-s", "n", "m"});
            else
                ret = run(g, ged_bot_fuse_core, {"bot_fuse", "n", "m"});
            break;
        case 10:
            ret = run(g, ged_bot_decimate_core, with_words({"bot_decimate"}, {"n", "m"}));
            break;
        case 11: ret = run(g, bot_command, with_words({"bot", "chull", "m"}, {})); break;
        case 12: ret = run(g, bot_command, {"bot", "flip", opt & 1 ? "-t" : "m", "m"}); break;
        case 13: ret = run(g, bot_command, {"bot", "pca", "m", "n"}); break;
        case 14: ret = run(g, bot_command, with_words({"bot", "set"}, {})); break;
        case 15: ret = run(g, bot_command, {"bot", "split", "m"}); break;
        case 16: ret = run(g, bot_command, {"bot", "strip", "m", "n"}); break;
        case 17: ret = run(g, bot_command, {"bot", "sync", "m"}); break;
        case 18:
            ret = run(g, bot_command, with_words({"bot", "decimate"}, {"m", "n"}));
            break;
        case 19:
            if (nf > 64) break;
            ret = run(g, ged_bot_exterior_core,
                      with_words({"bot_exterior", "--per-face-budget", "0.01"}, {"m"}));
            break;
        case 20: ret = run(g, bot_command, with_words({"bot", "repair"}, {"m", "t"})); break;
        case 21:
            if (nv > 256) break;
            ret = run(g, bot_command, {"bot", "remesh", "m", "n"});
            break;
        case 22:
            ret = run(g, bot_command, with_words({"bot", "smooth"}, {"-I", iters, "m", "n"}));
            break;
        default:
            if (nf > 64) break;
            ret = run(g, bot_command,
                      {"bot", "exterior", "--per-face-budget", "0.01",
                       "--visibility-threshold", opt & 1 ? "0.25" : "0", "-i", "m"});
            break;
    }
    if (ret < 0 || ret > 2) abort();
    check_all(g);
    ged_close(g);
    return 0;
}
