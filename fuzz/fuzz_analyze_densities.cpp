// Density text: loads arbitrary text, writes the table, loads that and writes again; the two
// written texts must be the same.

#include <measure/density.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>

#include "fuzz_input.h"

namespace {

std::string load_and_write(const char *text) {
    analyze_densities *d = nullptr;
    analyze_densities_create(&d);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    int ecnt = 0;
    analyze_densities_load(d, text, &msgs, &ecnt);
    zu_vls_free(&msgs);
    char *buf = nullptr;
    const long n = analyze_densities_write(&buf, d);
    std::string out = buf ? std::string(buf, (size_t)n) : std::string();
    zu_free(buf, "fuzz");
    analyze_densities_destroy(d);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string first = load_and_write(text.c_str());
    const std::string second = load_and_write(first.c_str());
    if (first != second) abort();
    return 0;
}
