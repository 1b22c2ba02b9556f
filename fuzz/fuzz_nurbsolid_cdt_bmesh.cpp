// Feeds arbitrary bytes, through a file, to the stand-alone face mesh: create, load the bytes as a
// cdtmesh dump, repair it twice (the second repair starts from what the first left) and destroy.
// The repair writes its dumps into the working folder, so it runs in a scratch folder of this
// program, and the program goes back to the folder it started in after each input.
#include <nurbsolid/cdt_bmesh.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    // The reader echoes every section header and the repair reports on standard output
    static FILE *quiet = freopen("/dev/null", "w", stdout);
    (void)quiet;
    static const std::string dir = fuzz::scratch_folder("fuzz_cdt_bmesh");
    if (dir.empty()) return 0;
    const char *path = fuzz::write_input("fuzz_cdt_bmesh", data, size);
    if (!path) return 0;

    cdt_bmesh *b = nullptr;
    if (cdt_bmesh_create(&b) != 0) abort();
    if (cdt_bmesh_deserialize(path, b) != 0) abort();
    {
        const fuzz::InFolder scratch(dir);
        if (!scratch.entered()) abort();
        const int first = cdt_bmesh_repair(b);
        const int second = cdt_bmesh_repair(b);
        if (first < 0 || second < 0) abort();
    }
    cdt_bmesh_destroy(b);
    return 0;
}
