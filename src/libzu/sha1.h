#pragma once
// SHA-1 message digest (FIPS 180), used for name-based UUIDs.

#include <stddef.h>
#include <stdint.h>

namespace zu {

// Incremental SHA-1: feed bytes with update(), then take the 20-byte digest with finish().
class Sha1 {
  public:
    Sha1();
    void update(const void *data, size_t len);
    void finish(uint8_t digest[20]);

  private:
    void block(const uint8_t *p);

    uint32_t h_[5];
    uint64_t total_bytes_ = 0;
    uint8_t pending_[64];
    size_t pending_len_ = 0;
};

}  // namespace zu
