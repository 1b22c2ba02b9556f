// JT topology decoder on symbol streams read from arbitrary bytes (fuzz_jt_topology.h): the
// replay of the dual mesh, splits, attribute masks and the polygons' fan triangles.

#include "fuzz_jt_topology.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const jt::TopologyStreams streams = fuzz_jt::decode(data, size);
    jt::TopologyResult result;
    std::string error;
    jt::decode_topology(streams, result, error);
    return 0;
}
