#pragma once
// An archive over a growable byte buffer, built the way the B-rep object's in-memory archive is:
// seeks within [0, size], reads of what is left, writes that grow the buffer zero-filled.
#include <brepkit/archive.h>

#include <algorithm>
#include <cstring>
#include <vector>

class MemoryArchive : public ON_BinaryArchive {
public:
    explicit MemoryArchive(ON::archive_mode mode) : ON_BinaryArchive(mode) {}
    MemoryArchive(ON::archive_mode mode, const void *bytes, size_t count)
        : ON_BinaryArchive(mode), buffer_(static_cast<const unsigned char *>(bytes),
                                          static_cast<const unsigned char *>(bytes) + count) {}

    uint64_t CurrentPosition() const override { return pos_; }
    bool SeekFromCurrentPosition(int offset) override {
        const uint64_t to = pos_ + static_cast<uint64_t>(static_cast<int64_t>(offset));
        if (to > buffer_.size()) return false;  // also catches a negative result, taken as unsigned
        pos_ = to;
        return true;
    }
    bool SeekToStart() override {
        pos_ = 0;
        return true;
    }
    bool AtEnd() const override { return pos_ >= buffer_.size(); }
    size_t Read(size_t count, void *buffer) override {
        const size_t n = pos_ >= buffer_.size() ? 0 : std::min<size_t>(count, buffer_.size() - pos_);
        if (n) std::memcpy(buffer, buffer_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    size_t Write(size_t count, const void *buffer) override {
        if (pos_ + count > buffer_.size()) {
            if (pos_ + count > buffer_.capacity()) buffer_.reserve(std::max<size_t>(2 * buffer_.capacity(), pos_ + count));
            buffer_.resize(pos_ + count, 0);
        }
        if (count) std::memcpy(buffer_.data() + pos_, buffer, count);
        pos_ += count;
        return count;
    }
    bool Flush() override { return true; }

    const std::vector<unsigned char> &Bytes() const { return buffer_; }

private:
    uint64_t pos_ = 0;
    std::vector<unsigned char> buffer_;
};
