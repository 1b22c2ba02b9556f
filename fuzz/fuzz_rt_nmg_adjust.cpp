// Fuzz target: arbitrary text as the V (vertex) and F (face) values that edit an NMG object,
// split at the first NUL or newline; an edit that succeeds leaves a model that is stored and
// read back and then prepared, shot and converted.

#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/nmg.h>
#include <zu/external.h>
#include <zu/vls.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_nmg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t cut = text.find_first_of(std::string("\n\0", 2));
    const std::string v = text.substr(0, cut);
    const std::string f = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    // Each further line is one more face.
    std::vector<std::string> args = {"V", v};
    size_t start = 0;
    while (start <= f.size() && args.size() < 64) {
        const size_t end = f.find_first_of(std::string("\n\0", 2), start);
        args.push_back("F");
        args.push_back(f.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());

    struct rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    OBJ[ID_NMG].ft_make(&OBJ[ID_NMG], &ip, 0.0);
    zu_vls msg;
    zu_vls_init(&msg);
    const int adjusted = OBJ[ID_NMG].ft_adjust(&msg, &ip, (int)argv.size(), argv.data());
    zu_vls_free(&msg);
    if (adjusted == 0) {
        // What the edit made is checked the way stored bytes are: through storage.
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        struct rt_db_internal back;
        RT_DB_INTERNAL_INIT(&back);
        if (OBJ[ID_NMG].ft_export5(&ext, &ip, 1.0, nullptr) == 0 &&
            OBJ[ID_NMG].ft_import5(&back, &ext, nullptr, nullptr) == 0) {
            fuzz::exercise_nmg(&back);
            OBJ[ID_NMG].ft_ifree(&back);
        }
        zu_free_external(&ext);
    }
    OBJ[ID_NMG].ft_ifree(&ip);
    return 0;
}
