// Fuzz target: arbitrary bytes read as a plot3 stream (binary or text, chosen by the first byte)
// into a block of vector lists, whose points are then labelled.

#include <tracer/plot.h>
#include <zn/vmath.h>
#include <zv/vlist.h>

#include <cstdint>
#include <cstdio>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size < 2) return 0;
    const int mode = data[0] & 1;
    FILE *fp = fmemopen(const_cast<uint8_t *>(data + 1), size - 1, "rb");
    if (!fp) return 0;
    struct zv_vlblock *vbp = rt_vlblock_init();
    (void)rt_uplot_to_vlist(vbp, fp, 1.0, mode);
    fclose(fp);

    // Label what was drawn in yellow, when that is small enough to be quick.
    struct zu_list *yellow = zv_vlblock_find(vbp, 255, 255, 0);
    if (zv_vlist_cmd_cnt(yellow) < 64) {
        mat_t rot;
        MAT_IDN(rot);
        rt_label_vlist_verts(vbp, yellow, rot, 1.0, 1.0);
    }
    zv_vlblock_free(vbp);
    rt_vlist_cleanup();
    return 0;
}
