#pragma once
// The symbol streams of a JT topology as the bytes of the topology fuzz program: the streams in
// the order of jt::TopologyStreams' fields (the eight face-degree contexts, valences, groups and
// flags, the eight attribute-mask contexts, the high-degree masks, then the split symbols and
// positions), each a count byte and that many values of one signed byte (masks: their low byte).
// Input that ends early leaves the remaining streams empty.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "jt.h"

namespace fuzz_jt {

template <class F>
void each_stream(F &&f, jt::TopologyStreams &s) {
    for (auto &d : s.face_degrees) f(d);
    f(s.vertex_valences);
    f(s.vertex_groups);
    f(s.vertex_flags);
    for (auto &m : s.face_attribute_masks) f(m);
    f(s.high_degree_masks);
    f(s.split_face_symbols);
    f(s.split_face_positions);
}

inline jt::TopologyStreams decode(const uint8_t *data, size_t size) {
    jt::TopologyStreams s;
    size_t pos = 0;
    each_stream(
        [&](auto &stream) {
            using T = typename std::decay_t<decltype(stream)>::value_type;
            if (pos >= size) return;
            const size_t n = data[pos++];
            for (size_t i = 0; i < n && pos < size; ++i) stream.push_back(T(int8_t(data[pos++])));
        },
        s);
    return s;
}

inline std::string encode(jt::TopologyStreams s) {
    std::string out;
    each_stream(
        [&](auto &stream) {
            out.push_back(char(stream.size()));
            for (auto v : stream) out.push_back(char(uint8_t(int64_t(v))));
        },
        s);
    return out;
}

}  // namespace fuzz_jt
