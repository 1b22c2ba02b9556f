// Reads arbitrary bytes as a raw sphere-map cell file and as a headerless RGB image.
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>
#include <zn/sphmap.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/parallel.h>

#include <string>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();

    const char *path = fuzz::write_input("fuzz_zn_sphmap", data, size);
    if (!path) return 0;

    // Nothing here may end the process: any fatal report is a finding
    const int w = zu_parallel_id();
    zu_setjmp_valid[w] = 0;

    zn_spm_map_t *cells = zn_spm_init(8, 5);
    zn_spm_load(cells, path);
    zn_spm_free(cells);

    // The first two bytes pick the image size
    const int width = size > 0 ? 1 + data[0] % 16 : 1;
    const int height = size > 1 ? 1 + data[1] % 16 : 1;
    for (int n : {4, 8, 16}) {
        zn_spm_map_t *rgb = zn_spm_init(n, 3);
        zn_spm_pix_load(rgb, path, width, height);
        unsigned char cell[3];
        zn_spm_read(rgb, cell, 0.999, 0.999);
        zn_spm_free(rgb);
    }
    return 0;
}
