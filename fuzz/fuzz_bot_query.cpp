// The bot command's queries, drawings, checks and dumps on a BoT made from the input, in an
// in-memory database, and the index-list reader on any words.
//
// Input: byte 0 the mode and orientation, byte 1 the operation, then the vertex and face counts
// (two bytes each, at most 4096), the coordinates (four-byte floats, so NaN and infinities come
// through), the faces (four-byte indices of any value) and, for the plate modes, a thickness per
// face; whatever the input lacks reads as zero bytes. The bytes after a 0xff 0xfe marker are cut
// into words at NUL bytes and handed to the operation.
//
// Checks: every run returns 0, 1 or 2, and the BoT reads back afterwards.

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
#include "fuzz_input.h"
#include "bot_private.h"

namespace {

constexpr size_t kMaxCount = 4096;
constexpr size_t kMaxWords = 16;

const std::string &scratch() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/fuzz_bot_query_XXXXXX";
        const char *made = mkdtemp(tmpl);
        if (!made) abort();
        return std::string(made);
    }();
    return dir;
}

int run(ged *g, std::vector<std::string> words) {
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    if (words[0] == "bot") return bot_command(g, argc, argv.data());
    return ged_bot_dump_core(g, argc, argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    setenv("GED_NO_PLUGIN_SCAN", "1", 1);

    const size_t marker = fuzz::word_marker(data, size, 2);
    const std::vector<std::string> words = fuzz::marker_words(data, size, marker, kMaxWords);

    fuzz::Reader in{data, marker};
    const uint8_t shape = in.byte();
    const uint8_t op = in.byte();
    fuzz::BotInput bot_in;
    bot_in.set_shape(shape);
    bot_in.nv = in.u16() % (kMaxCount + 1);
    bot_in.nf = in.u16() % (kMaxCount + 1);
    bot_in.read_arrays(in);
    const size_t nv = bot_in.nv, nf = bot_in.nf;

    // The parser alone.
    if (op == 0xff) {
        bot_index_set set;
        zu_vls msgs = ZU_VLS_EMPTY;
        std::vector<const char *> argv;
        for (const std::string &w : words) argv.push_back(w.c_str());
        bot_parse_indices(set, &msgs, static_cast<int>(argv.size()), argv.data());
        zu_vls_free(&msgs);
        return 0;
    }

    ged *g = ged_open("inmem", "0x0", 0);
    if (!g) abort();
    rt_wdb *w = wdb_dbopen(g->dbip, RT_WDB_TYPE_DB_INMEM);
    if (bot_in.store(w, "m") != 0) abort();

    const std::string dir = scratch();
    std::vector<std::string> cmd;
    auto with_words = [&](std::vector<std::string> head) {
        head.insert(head.end(), words.begin(), words.end());
        return head;
    };
    switch (op % 10) {
        case 0: {
            static const char *const kProps[] = {"faces",     "minEdge", "maxEdge",  "orientation",
                                                 "thickness", "type",    "vertices", "mode"};
            cmd = {"bot", "get", words.empty() ? kProps[op / 10 % 8] : words[0], "m"};
            break;
        }
        case 1:
            cmd = with_words({"bot", "info", "m"});
            break;
        case 2:
            cmd = with_words({"bot", "vertex", "m"});
            break;
        case 3:
            cmd = {"bot", "stat", words.empty() ? "*" : words[0]};
            break;
        case 4:
            cmd = with_words({"bot", "-C", "10/20/30", "plot", "m"});
            break;
        case 5:
            cmd = with_words({"bot", op & 0x10 ? "-v" : "-V", "pick", "m"});
            break;
        case 6:
            cmd = with_words({"bot", "-V", "check"});
            cmd.push_back("m");
            break;
        case 7:
            cmd = with_words({"bot", "check"});
            cmd.push_back("m");
            break;
        case 8: {
            static const char *const kTypes[] = {"dxf", "glb", "gltf", "obj", "sat", "stl"};
            const std::string type = kTypes[op / 10 % 6];
            cmd = {"bot_dump", "-t", type};
            if (op & 0x40) cmd.push_back("-F");
            if (op & 0x20) cmd.push_back("-n");
            if (shape & 0x80) cmd.push_back("-b");
            if (shape & 0x40) {
                cmd.insert(cmd.end(), {"-m", dir + "/each"});
            } else {
                cmd.insert(cmd.end(), {"-o", dir + "/out." + type});
            }
            if (shape & 0x20) cmd.insert(cmd.end(), {"-u", "in"});
            cmd.push_back("m");
            break;
        }
        default:
            cmd = {"bot", "isect", "m", "m"};
            break;
    }
    // The intersection probe writes its plot files into the working folder.
    const fuzz::InFolder in_scratch(dir);
    const int ret = run(g, cmd);
    if (ret < 0 || ret > 2) abort();

    // The object is unchanged by every operation and still reads back.
    directory *dp = db_lookup(g->dbip, "m", 0);
    rt_db_internal intern;
    if (!dp || rt_db_get_internal(&intern, dp, g->dbip, nullptr) != ID_BOT) abort();
    const auto *bot = static_cast<const rt_bot_internal *>(intern.idb_ptr);
    if (bot->num_vertices != nv || bot->num_faces != nf) abort();
    rt_db_free_internal(&intern);
    ged_close(g);
    return 0;
}
