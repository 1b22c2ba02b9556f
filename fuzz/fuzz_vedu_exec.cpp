// Fuzz target: the ray-query engine over two boxes. An input with an even first byte is a
// series of command lines for vedu_exec; one with an odd first byte is a difference file that
// the engine loads, shoots again and reports. Everything runs in a scratch folder: a plot file
// or difference file name that holds a '/' has it replaced, so no name reaches outside, and the
// four debug words are reset after each input.

#include <measure/vedu.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <dbwrite/wdb.h>
#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/bomb.h>
#include <zu/list.h>

#include "fuzz_input.h"

namespace {

void region(rt_wdb *w, const char *name, const char *member, int id) {
    zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember(member, &head, nullptr, WMOP_UNION);
    mk_comb(w, name, &head, 1, nullptr, nullptr, nullptr, id, 0, 1, 100, 0, 0, 0);
}

// The scratch folder (the working directory from now on) with its data root and the boxes.
db_i *setup() {
    static db_i *dbip = [] {
        char tmpl[] = "/tmp/fuzz_vedu_XXXXXX";
        const std::string dir = mkdtemp(tmpl);
        (void)!system(("mkdir -p '" + dir + "/share/vedu' '" + dir + "/db'").c_str());
        std::ifstream in(VEDU_DEFAULT_NRT, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::ofstream(dir + "/share/vedu/default.nrt", std::ios::binary) << s.str();
        setenv("ZARVIK_ROOT", dir.c_str(), 1);
        (void)!chdir(dir.c_str());
        // The difference report writes to standard output.
        (void)!freopen("/dev/null", "w", stdout);

        db_i *d = db_create("db/boxes.g", 5);
        rt_wdb *w = wdb_dbopen(d, RT_WDB_TYPE_DB_DISK);
        const point_t a0 = {0, 0, 0}, a1 = {1, 1, 1}, b0 = {2, 0, 0}, b1 = {3, 1, 1};
        mk_rpp(w, "A.s", a0, a1);
        mk_rpp(w, "B.s", b0, b1);
        region(w, "A", "A.s", 1);
        region(w, "B", "B.s", 2);
        db_close(d);
        return db_open("db/boxes.g", "r");
    }();
    return dbip;
}

// A command line that names a file keeps it inside the scratch folder.
std::string confined(std::string line) {
    if (line.find("plotfile") != std::string::npos || line.find("load") != std::string::npos)
        for (char &c : line)
            if (c == '/') c = '_';
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    db_i *dbip = setup();
    if (!dbip || size < 1 || size > 4096) return 0;

    vedu_state ns{};
    if (vedu_init(&ns) == 0 && vedu_init_dbip(&ns, dbip) == 0) {
        const std::string body(reinterpret_cast<const char *>(data) + 1, size - 1);
        if (data[0] & 1) {
            FILE *fp = fopen("in.diff", "wb");
            if (fp) {
                fwrite(body.data(), 1, body.size(), fp);
                fclose(fp);
                vedu_exec(&ns, "draw A B; diff load in.diff; diff run; diff report; diff clear");
            }
        } else {
            std::istringstream lines(body);
            for (std::string line; std::getline(lines, line);)
                if (vedu_exec(&ns, confined(line).c_str()) > 0) break;
        }
    }
    vedu_destroy(&ns);
    analyze_debug = 0;
    zu_debug = 0;
    nmg_debug = 0;
    rt_debug = 0;
    return 0;
}
