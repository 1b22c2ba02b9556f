#pragma once
// Big-endian byte writer and reader of the tree cache.
#include <nurbsolid/export.h>
#include <zu/external.h>

#include <cstddef>
#include <cstdint>

class ON_3dPoint;
class ON_3dVector;
class ON_Interval;

namespace zarvik {

/// Appends big-endian values to a growing buffer; the buffer doubles past its capacity.
class NS_EXPORT Serializer {
public:
    Serializer();
    ~Serializer();
    Serializer(const Serializer &) = delete;
    Serializer &operator=(const Serializer &) = delete;

    void write_bytes(const void *bytes, size_t n);
    void write_double(double d);
    void write_point(const ON_3dPoint &p);
    void write_vector(const ON_3dVector &v);
    void write_interval(const ON_Interval &i);
    void write_int32(int32_t v);
    void write_uint32(uint32_t v);
    void write_uint8(uint8_t v);

    /// Bytes written so far.
    size_t size() const { return m_external.ext_nbytes; }
    /// Hands the bytes over to the caller (who frees them with zu_free_external) and starts afresh.
    zu_external take();

    size_t capacity;
    zu_external m_external;
};

/// Reads big-endian values from a byte buffer it does not own. Reading past the end throws
/// std::runtime_error ("invalid position"): cache bytes come from outside and never end the process.
class NS_EXPORT Deserializer {
public:
    explicit Deserializer(const zu_external &external);

    const uint8_t *read_bytes(size_t n);
    double read_double();
    ON_3dPoint read_point();
    ON_3dVector read_vector();
    ON_Interval read_interval();
    int32_t read_int32();
    uint32_t read_uint32();
    uint8_t read_uint8();

    /// Bytes not yet read.
    size_t remaining() const { return external->ext_nbytes - position; }
    /// Enters one more level of nested records; refuses nesting past kMaxNesting records.
    void enter();
    void leave() { --nesting_; }

    static constexpr int kMaxNesting = 64;

    size_t position;
    const zu_external *external;

private:
    int nesting_ = 0;
};

}  // namespace zarvik
