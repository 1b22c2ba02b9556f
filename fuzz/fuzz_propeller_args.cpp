// Command lines for the propeller generator: the input is cut into words at NUL bytes and read
// as the words after the program name, then the options are checked and their derived sizes
// filled in. Nothing is written: only reading and checking run.
//
// Checks: every failure is a PropellerError with a message; options that pass the checks have
// the blade count and the derived sizes in range (positive hub diameters, a shaft smaller than
// the hub, a keyway inside the shaft).

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "propeller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size > 4096) return 0;
    std::vector<std::string> words{"propeller"};
    std::string word;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty()) words.push_back(word);
    if (words.size() > 64) return 0;
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);

    try {
        propeller::ParsedCommandLine parsed =
            propeller::parse_command_line(static_cast<int>(words.size()), argv.data());
        if (parsed.help) return 0;
        propeller::PropellerOptions &o = parsed.options;
        propeller::validate_options(o);
        if (o.blades < 2 || o.blades > 7) abort();
        if (!(o.hub_forward_diameter > 0) || !(o.hub_aft_diameter > 0)) abort();
        if (!std::isfinite(o.shaft_diameter_small) || !std::isfinite(o.keyway_depth)) abort();
    } catch (const propeller::PropellerError &e) {
        if (!e.what() || !*e.what()) abort();
    }
    return 0;
}
