// Big-endian byte writer and reader of the tree cache.
#include <brepkit/interval.h>
#include <brepkit/point.h>
#include <nurbsolid/serialize.h>
#include <zu/bomb.h>
#include <zu/cv.h>
#include <zu/malloc.h>

#include <cstring>
#include <stdexcept>

namespace zarvik {

namespace {
// The buffer size that each new writer, and each writer after take, starts with.
constexpr size_t kInitialCapacity = 1048576;
}

Serializer::Serializer() : capacity(kInitialCapacity), m_external{} {
    m_external.ext_magic = ZU_EXTERNAL_MAGIC;
    m_external.ext_nbytes = 0;
    m_external.ext_buf = static_cast<uint8_t *>(zu_malloc(capacity, "m_external"));
}

Serializer::~Serializer() { zu_free_external(&m_external); }

// Growth goes to twice the needed size: 8 bytes on top of a full 1048576 need 1048584 and allocate
// 2097168. The buffer may move, so the target is kept as an offset and bytes must not point into
// the buffer itself.
void Serializer::write_bytes(const void *bytes, size_t n) {
    const size_t at = m_external.ext_nbytes;
    m_external.ext_nbytes += n;
    if (m_external.ext_nbytes > capacity) {
        capacity = m_external.ext_nbytes * 2;
        m_external.ext_buf = static_cast<uint8_t *>(zu_realloc(m_external.ext_buf, capacity, "m_external"));
    }
    if (n) std::memcpy(m_external.ext_buf + at, bytes, n);
}

void Serializer::write_double(double d) {
    unsigned char b[8];
    zu_cv_htond(b, &d, 1);
    write_bytes(b, 8);
}

// The order x, y, z is part of the format and has to match read_point.
void Serializer::write_point(const ON_3dPoint &p) {
    write_double(p.x);
    write_double(p.y);
    write_double(p.z);
}

void Serializer::write_vector(const ON_3dVector &v) {
    write_double(v.x);
    write_double(v.y);
    write_double(v.z);
}

void Serializer::write_interval(const ON_Interval &i) {
    write_double(i[0]);
    write_double(i[1]);
}

void Serializer::write_int32(int32_t v) {
    unsigned char b[4];
    // The converter works on 64-bit values, so the number is widened with its sign first.
    const int64_t wide = v;
    if (zu_cv_htonsl(b, sizeof b, &wide, 1) != 1) throw std::runtime_error("zu_cv_htonsl() failed");
    write_bytes(b, 4);
}

void Serializer::write_uint32(uint32_t v) {
    unsigned char b[4];
    zu_plong(b, v);
    write_bytes(b, 4);
}

void Serializer::write_uint8(uint8_t v) { write_bytes(&v, 1); }

// Ownership of the filled buffer passes to the caller. The writer gets a fresh one, so its
// destructor does not free what was handed out and it can be used again.
zu_external Serializer::take() {
    zu_external out = m_external;
    capacity = kInitialCapacity;
    m_external.ext_nbytes = 0;
    m_external.ext_buf = static_cast<uint8_t *>(zu_malloc(capacity, "m_external"));
    return out;
}

// Keeps a pointer to ext, not a copy, so ext has to outlive the reader.
Deserializer::Deserializer(const zu_external &ext) : position(0), external(&ext) {
    ZU_CK_MAGIC(&ext, ZU_EXTERNAL_MAGIC, "zu_external");
}

const uint8_t *Deserializer::read_bytes(size_t n) {
    // Position stays at or below the size, so the subtraction cannot wrap, while position + n
    // could. With 10 bytes and position 8, asking for 4 throws and leaves the position alone.
    if (n > external->ext_nbytes - position) throw std::runtime_error("invalid position");
    position += n;
    return external->ext_buf + position - n;
}

double Deserializer::read_double() {
    double d;
    zu_cv_ntohd(&d, read_bytes(8), 1);
    return d;
}

ON_3dPoint Deserializer::read_point() {
    // Named variables fix the reading order; as constructor arguments the three calls could run in
    // any order.
    const double x = read_double(), y = read_double(), z = read_double();
    return ON_3dPoint(x, y, z);
}

ON_3dVector Deserializer::read_vector() {
    const double x = read_double(), y = read_double(), z = read_double();
    return ON_3dVector(x, y, z);
}

ON_Interval Deserializer::read_interval() {
    const double a = read_double(), b = read_double();
    return ON_Interval(a, b);
}

int32_t Deserializer::read_int32() {
    int64_t v;
    if (zu_cv_ntohsl(&v, sizeof v, read_bytes(4), 1) != 1) throw std::runtime_error("zu_cv_ntohsl() failed");
    return static_cast<int32_t>(v);
}

uint32_t Deserializer::read_uint32() { return zu_glong(read_bytes(4)); }

uint8_t Deserializer::read_uint8() { return *read_bytes(1); }

void Deserializer::enter() {
    // Throws before counting, so a refused call leaves the count unchanged.
    if (nesting_ >= kMaxNesting) throw std::runtime_error("tree records nested too deeply");
    ++nesting_;
}

}  // namespace zarvik
