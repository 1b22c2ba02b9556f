// The env command run with words of the input (patterns with *, ? and brackets, get with any
// name, the listing options; the word "set" is dropped, so nothing is ever set), and the
// simulate command's debug-mode and number-list readers fed the whole input and each line.
// Every debug-mode failure must be the simulation's own error; anything else is a finding.

#include <stddef.h>
#include <stdint.h>

#include <sstream>
#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <zu/vls.h>

#include "env_cmd.h"
#include "sim_render.h"
#include "simulate.h"

namespace {

void parse_all(const std::string &text) {
    try {
        simulate::parse_debug_mode(text);
    } catch (const simulate::InvalidSimulationError &) {
    }
    double v[4];
    for (int count : {2, 3, 4}) simulate::parse_number_list(text.c_str(), v, count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    parse_all(input);
    std::istringstream lines(input);
    for (std::string line; std::getline(lines, line);) parse_all(line);

    static ged *gedp = ged_create();
    std::vector<std::string> words;
    std::istringstream in(input);
    for (std::string w; in >> w;)
        if (w != "set" && w.find('\0') == std::string::npos) words.push_back(w);
    if (words.size() > 64) words.resize(64);
    std::vector<const char *> argv = {"env"};
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    env_command(gedp, static_cast<int>(argv.size() - 1), argv.data());
    zu_vls_trunc(gedp->ged_result, 0);
    return 0;
}
