#pragma once
// The perceptual DCT hash behind pdiff_dct: a picture is resampled to 128 x 128, its byte
// values equalised into one grey brightness, and the signs of the low even-frequency DCT
// coefficients of that grey picture make a 1024-bit hash. Not installed; exported for the tests.

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include <icv/export.h>
#include <icv/image.h>

namespace imghash {

// A float raster: value (r, c, k) at data[r * stride + c * channels + k].
struct ICV_EXPORT FloatImage {
    FloatImage(size_t rows, size_t cols, size_t channels);  // all values 0

    float &at(size_t r, size_t c, size_t k) { return data[r * stride + c * channels + k]; }
    float at(size_t r, size_t c, size_t k) const { return data[r * stride + c * channels + k]; }

    std::unique_ptr<float[]> data;  // rows x cols x channels values
    size_t rows;
    size_t cols;      // values per row and channel
    size_t channels;  // values per pixel
    size_t size;      // rows x cols x channels
    size_t stride;    // floats from one row to the next
};

// Turns a 3-channel icv_image of any size into a 128 x 128 x 3 FloatImage in one pass over its
// rows, counting the picture's byte values per channel on the way.
class ICV_EXPORT ImageSampler {
  public:
    static constexpr size_t kSide = 128;

    ImageSampler();
    // Resamples the picture (3 channels, rows taken from the top) into the target.
    void feed(const icv_image &img);
    // The grey 128 x 128 x 1 picture whose values are the channels' equalised brightness.
    FloatImage equalize() const;

    const FloatImage &image() const { return image_; }
    const std::vector<uint32_t> &column_table() const { return columns_; }
    const std::vector<uint32_t> &row_table() const { return rows_; }

  private:
    // One resampled row of kSide pixels from one source row of bytes; counts the bytes.
    void horizontal(const uint8_t *bytes, float *out);
    void place_row(const float *row);

    FloatImage image_;
    std::vector<uint32_t> histograms_;  // channel-major, 256 counters a channel
    std::vector<uint32_t> columns_;
    std::vector<uint32_t> rows_;
    size_t target_row_ = 0;
    size_t target_offset_ = 0;
    size_t rows_taken_ = 0;
    size_t src_width_ = 0, src_height_ = 0, src_channels_ = 3;
};

// A perceptual hash of a picture.
class ICV_EXPORT Hasher {
  public:
    virtual ~Hasher();
    virtual std::vector<uint8_t> hash(const FloatImage &image) = 0;
};

// The signs of the DCT coefficients of even frequencies 2 .. 2K on both axes of a square grey
// picture, K = min(32, side / 2), taken in square shells: K^2 bits.
class ICV_EXPORT DCTHasher : public Hasher {
  public:
    DCTHasher();
    ~DCTHasher() override;
    // Throws std::runtime_error for a picture that is not square and single-channel.
    std::vector<uint8_t> hash(const FloatImage &image) override;

    uint32_t size() const { return size_; }
    const std::vector<float> &basis() const { return basis_; }

  private:
    void build_basis(uint32_t n);
    void append_bit(bool bit);

    std::vector<uint8_t> bits_;
    size_t bit_cursor_ = 8;  // 8: the next bit opens a new byte
    uint32_t size_ = 128;
    uint32_t coefficients_ = 32;
    uint8_t step_ = 1;  // log2 of the frequency step: only even frequencies
    std::vector<float> basis_;  // size_ rows of min(coefficients_, size_ / 2) values
};

}  // namespace imghash
