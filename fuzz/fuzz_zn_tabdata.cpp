// Reads arbitrary bytes as a spectral table text file, a two-column file and a raw record file.
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>
#include <zn/tabdata.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <string>

#include "fuzz_input.h"

namespace {

// Runs fn with a recovery point armed, so that a fatal report on malformed content comes back
// here instead of ending the run. fn keeps no locals with destructors.
template <typename F>
void run_recovering(F fn) {
    const int w = zu_parallel_id();
    zu_setjmp_valid[w] = 1;
    if (setjmp(zu_jmpbuf[w]) == 0) fn();
    zu_setjmp_valid[w] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static zn_table *table = zn_table_make_uniform(3, 400.0, 700.0);

    const char *path = fuzz::write_input("fuzz_zn_tabdata", data, size);
    if (!path) return 0;

    run_recovering([path] {
        zn_table *t = zn_table_read(path);
        if (t) zn_table_free(t);
    });
    run_recovering([path] {
        zn_tabdata *d = zn_read_table_and_tabdata(path);
        if (d) {
            zn_table *t = const_cast<zn_table *>(d->table);
            zn_tabdata_free(d);
            zn_table_free(t);
        }
    });
    // Raw records: one record, and as many as the file holds
    const size_t whole = size / ZN_TABDATA_SIZE(3);
    for (size_t num : {size_t{1}, whole > 1 ? whole : size_t{2}}) {
        run_recovering([path, num] {
            zn_tabdata *arr = zn_tabdata_binary_read(path, num, table);
            if (arr) zu_free(arr, "fuzz");
        });
    }
    return 0;
}
