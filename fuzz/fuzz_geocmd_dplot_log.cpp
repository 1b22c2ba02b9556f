// The debug-log reader of the dplot command: any bytes as a log file, read and converted into
// the pair, isocurve and split-face records, which are then walked and released.
//
// Checks: counts are never negative where they size arrays, every pair's event array holds
// isocsx_count entries, and nothing leaks.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "dplot_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *fp = tmpfile();
    if (!fp) abort();
    if (size && fwrite(data, 1, size, fp) != size) abort();
    rewind(fp);
    static dplot_data d;
    dplot_read_log(fp, &d);
    fclose(fp);
    if (d.ssx_count < 0 || (d.ssx_count > 0 && !d.ssx)) abort();
    long sum = 0;
    for (int32_t k = 0; k < d.ssx_count; ++k) {
        const ssx &s = d.ssx[k];
        if ((s.isocsx_count > 0) != (s.isocsx_events != nullptr)) abort();
        for (int32_t m = 0; m < s.isocsx_count; ++m) sum += s.isocsx_events[m];
    }
    if (d.split_face_count < 0 || (d.split_face_count > 0 && !d.split_faces)) abort();
    for (int32_t k = 0; k < d.split_face_count; ++k) sum += d.split_faces[k].outer_curves;
    (void)sum;
    dplot_free_records(&d);
    return 0;
}
