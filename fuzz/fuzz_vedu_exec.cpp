// Fuzz target: the ray-query engine over three boxes (fuzz_vedu.h). An input with an even first
// byte is a series of command lines for vedu_exec; one with an odd first byte is a difference file
// that the engine loads, shoots again and reports. The text of the engine's channels is collected
// (and dropped), so that every message is formatted. The engine runs in a scratch folder, which the
// program leaves again after each input: a plot file or difference file name that holds a '/' has
// it replaced, so no name reaches outside, and the four debug words are reset after each input.

#include <measure/vedu.h>

#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>

#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <zu/bomb.h>

#include "fuzz_input.h"
#include "fuzz_vedu.h"

namespace {

const fuzz_vedu::Setting &setting() {
    static const fuzz_vedu::Setting s = [] {
        fuzz_vedu::Setting made = fuzz_vedu::make_setting("fuzz_vedu", VEDU_DEFAULT_NRT);
        // The difference report writes to standard output.
        (void)!freopen("/dev/null", "w", stdout);
        return made;
    }();
    return s;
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
    const fuzz_vedu::Setting &s = setting();
    if (!s.dbip || size < 1 || size > 4096) return 0;

    const fuzz::InFolder scratch(s.dir);
    if (!scratch.entered()) abort();
    vedu_state ns{};
    fuzz_vedu::Channels ch;
    if (vedu_init(&ns) == 0 && (fuzz_vedu::listen(&ns, &ch), vedu_init_dbip(&ns, s.dbip) == 0)) {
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
