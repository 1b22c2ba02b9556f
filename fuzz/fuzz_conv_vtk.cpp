// VTK reader: the first byte chooses the options (vertex, line, cell and grid modes and the
// limits), the rest is the file.

#include "fuzz_conv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t o = data[0];
    static const char *const vertices[] = {"pnts", "sph", "datum", "other"};
    static const char *const lines[] = {"datum", "pipe", "rcc", "other"};
    static const char *const grids[] = {"auto", "vol", "dsp", "ebm"};
    std::vector<const char *> args = {"--vertices", vertices[o & 3], "--lines", lines[(o >> 2) & 3],
                                      "--grid", grids[(o >> 4) & 3]};
    if (o & 0x40) args.insert(args.end(), {"--cells", "bot"});
    if (o & 0x80) args.insert(args.end(), {"--cell-max", "2", "--vertex-max", "2"});
    fuzz::convert("VTK Reader", "fuzz_conv_vtk", data + 1, size - 1, args);
    return 0;
}
