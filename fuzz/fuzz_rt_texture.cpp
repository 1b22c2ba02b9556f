// Feeds arbitrary texels, image sizes, repetition scales, mirroring and texture coordinates to
// the texture lookup. Layout of the input: width and height (one byte each, plus one), the
// mirror flag (one byte), the two scales and u, v, du, dv (six doubles in host order), then the
// texels.

#include <tracer/application.h>
#include <tracer/binunif.h>
#include <tracer/texture.h>
#include <zu/vls.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    constexpr size_t kHeader = 3 + 6 * sizeof(double);
    if (size < kHeader) return 0;
    double v[6];
    memcpy(v, data + 3, sizeof(v));

    rt_texture tx;
    memset(&tx, 0, sizeof(tx));
    zu_vls_init(&tx.name);
    zu_vls_strcpy(&tx.name, "fuzz");
    tx.width = data[0] + 1;
    tx.height = data[1] + 1;
    tx.mirror = data[2] & 1;
    tx.scale[0] = v[0];
    tx.scale[1] = v[1];

    // The texels as an 8-bit binary object; none at all when the input ends with the header.
    rt_binunif_internal bin;
    memset(&bin, 0, sizeof(bin));
    bin.magic = RT_BINUNIF_INTERNAL_MAGIC;
    bin.type = 4;
    bin.count = size - kHeader;
    bin.data = const_cast<uint8_t *>(data + kHeader);
    if (bin.count) tx.bin_obj = &bin;

    uv_coords uv = {v[2], v[3], v[4], v[5]};
    fastf_t color[3];
    rt_texture_lookup(color, &tx, &uv);
    zu_vls_free(&tx.name);
    return 0;
}
