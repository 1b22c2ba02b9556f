// GDAL reader: the input taken as an ESRI ASCII grid with a WGS 84 projection file beside it,
// imported as terrain (reprojected to the UTM zone of its centre).

#include <stdio.h>
#include <strings.h>

#include <string>

#include "fuzz_conv.h"

namespace {

// GDAL copies the raster whole into memory, as large as the grid's header says: grids that ask
// for more than a few million cells test GDAL's memory rather than the reader.
bool small_grid(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (const char *key : {"ncols", "nrows"}) {
        for (size_t at = 0; (at = text.size() >= 5 ? text.find_first_of("nN", at) : std::string::npos) !=
                            std::string::npos;
             ++at) {
            if (strncasecmp(text.c_str() + at, key, 5) != 0) continue;
            const double v = atof(text.c_str() + at + 5);
            if (!(v <= 2000.0)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = fuzz::private_folder("fuzz_conv_gdal");
    static const bool prj = [] {
        FILE *fp = fopen((dir + "/grid.prj").c_str(), "wb");
        if (!fp) return false;
        fputs("GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
              "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]",
              fp);
        return fclose(fp) == 0;
    }();
    (void)prj;
    if (!small_grid(data, size)) return 0;
    fuzz::silence_log();
    const std::string path = dir + "/grid.asc";
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return 0;
    const bool ok = size == 0 || fwrite(data, 1, size, fp) == size;
    if (fclose(fp) != 0 || !ok) return 0;
    gcv_context ctx;
    gcv_context_init(&ctx);
    const zu_ptbl *table = gcv_list_filters(&ctx);
    const gcv_filter *filter = nullptr;
    for (int64_t i = 0; i < table->count; ++i) {
        auto *f = static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i));
        if (strcmp(f->name, "GDAL Reader") == 0) filter = f;
    }
    if (!filter) abort();
    gcv_execute(&ctx, filter, nullptr, 0, nullptr, path.c_str());
    gcv_context_destroy(&ctx);
    return 0;
}
