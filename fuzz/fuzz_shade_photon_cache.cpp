// Fuzz target: the input is an irradiance cache file handed to BuildPhotonMap in a scene with one
// light (P = 100 photons). A file that reads completely gives the maps; any other is reported and
// the maps are built afresh. One estimate is then asked for.

#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include "fuzz_shade_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_shade::Scene &s = fuzz_shade::scene();
    static char path[] = "/tmp/fuzz_shade_cache-XXXXXX";
    static const int made = mkstemp(path);
    if (made < 0) return 0;
    FILE *fp = fopen(path, "wb");
    if (!fp) return 0;
    if (size) fwrite(data, 1, size, fp);
    fclose(fp);

    const double eye[3] = {0, -1000, 0}, dir[3] = {0, 1, 0};
    struct application ap = fuzz_shade::app(s, eye, dir);
    BuildPhotonMap(&ap, eye, 1, 2, 2, 0, 100, 1, 10, 60, 1.0, 1, 0, 1, 0, path);
    struct application shade = fuzz_shade::app(s, eye, dir);
    const double at[3] = {0, 0, 100}, up[3] = {0, 0, 1};
    double irrad[3];
    IrradianceEstimate(&shade, irrad, at, up);
    FreePhotonMaps();
    return 0;
}
