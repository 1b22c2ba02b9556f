// Fuzz target: arbitrary text through the Tcl list splitter.

#include <zu/malloc.h>
#include <zu/tcl_list.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    int argc = -1;
    char **argv = nullptr;
    if (zu_argv_from_tcl_list(text.c_str(), &argc, &argv) != 0) return 0;
    // Every element is terminated inside the block and the vector ends with a null pointer
    if (argc < 0 || !argv || argv[argc] != nullptr) abort();
    size_t total = 0;
    for (int i = 0; i < argc; ++i) total += strlen(argv[i]) + 1;
    if (total > text.size() + 1) abort();
    zu_free(argv, "fuzz tcl list");
    return 0;
}
