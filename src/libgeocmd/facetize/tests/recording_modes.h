#pragma once
// The conversion modes of the tests' copy of the front end: each records what the front end
// handed it and answers as the test asks.

#include <functional>
#include <map>
#include <string>
#include <vector>

struct _ged_facetize_state;

namespace facetize_test {

/// What the last mode call saw.
struct ModeCall {
    std::string mode;  // "convert", "brep" or "regions"; empty when no mode ran
    std::vector<std::string> args;
    int verbosity = 0;
    int no_perturb = 0;
    int in_place = 0;
    std::string prefix, suffix, output_suffix, wdir, bname, log_file;
    bool log_open = false;
    std::map<std::string, int> max_time;
    std::map<std::string, std::map<std::string, std::string>> options;
};

/// The record of the last call, emptied by reset().
ModeCall &last_call();
/// Empties the record and sets what the modes return and do.
void reset(int result = 0, std::function<void(_ged_facetize_state *)> action = {});

}  // namespace facetize_test
