// pdiff_dct: the number of bits in which the DCT hashes of two pictures differ, after each is
// resampled to 128 x 128 and equalised.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <exception>

#include <icv/diff.h>
#include <zu/log.h>

#include "hash/dct_hash.h"

namespace imghash {

namespace {

// Spreads the larger count over the smaller one: `smaller` entries that sum to `larger`, as
// even as whole numbers allow.
std::vector<uint32_t> spread(size_t larger, size_t smaller) {
    // An error term decides when to move to the next entry. For larger = 5 and smaller = 3, e runs
    // -2, 1, -1, 2, 0 and the table becomes {2, 2, 1}. Smaller must not be 0. When larger exceeds
    // smaller each entry gets at least 1, which the averaging code relies on when it divides by an
    // entry.
    std::vector<uint32_t> table(smaller, 0);
    const long long s = static_cast<long long>(smaller), l = static_cast<long long>(larger);
    long long e = s - l;
    size_t index = 0;
    for (size_t n = 0; n < larger; n++) {
        table[std::min(index, smaller - 1)] += 1;
        if (e > 0) {
            index++;
            e += s - l;
        } else {
            e += s;
        }
    }
    return table;
}

uint8_t sample_byte(double v) {
    // Infinity gives 0 here, not 255 as in icv_round_byte. The test is written as a negation so
    // that NaN fails it too.
    if (!(v > 0.0) || !isfinite(v)) return 0;
    if (v >= 1.0) return 255;
    return static_cast<uint8_t>(rint(v * 255.0));
}

}  // namespace

ImageSampler::ImageSampler() : image_(kSide, kSide, 3), histograms_(3 * 256, 0) {}

void ImageSampler::horizontal(const uint8_t *bytes, float *out) {
    const size_t w = src_width_;
    // The source bytes are counted before resampling, so the histograms describe the full picture
    // and not the 128 x 128 reduction. Bytes are interleaved, hence i % 3 as the channel.
    for (size_t i = 0; i < w * 3; i++) histograms_[(i % 3) * 256 + bytes[i]]++;
    if (w == kSide) {
        for (size_t i = 0; i < kSide * 3; i++) out[i] = static_cast<float>(bytes[i]) / 255.0f;
    } else if (w < kSide) {
        // Enlarging repeats source pixel c columns_[c] times. The entries sum to kSide, so t ends
        // exactly at the end of the output row.
        size_t t = 0;
        for (size_t c = 0; c < w; c++)
            for (uint32_t rep = 0; rep < columns_[c]; rep++, t++)
                for (size_t k = 0; k < 3; k++)
                    out[3 * t + k] = static_cast<float>(bytes[3 * c + k]) / 255.0f;
    } else {
        // Shrinking averages columns_[t] neighbouring source pixels into target pixel t. The
        // entries sum to w, so src runs through the source row once without passing its end.
        size_t src = 0;
        for (size_t t = 0; t < kSide; t++) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (uint32_t m = 0; m < columns_[t]; m++, src++)
                for (size_t k = 0; k < 3; k++) sum[k] += static_cast<float>(bytes[3 * src + k]) / 255.0f;
            for (size_t k = 0; k < 3; k++) out[3 * t + k] = sum[k] / static_cast<float>(columns_[t]);
        }
    }
}

// Works on state kept between calls: feed must reset the three counters first and then pass each
// source row once, in order. target_offset_ moves together with target_row_.
void ImageSampler::place_row(const float *row) {
    const size_t row_floats = kSide * 3;
    if (src_height_ == kSide) {
        memcpy(image_.data.get() + target_offset_, row, row_floats * sizeof(float));
        target_row_++;
        target_offset_ += image_.stride;
    } else if (src_height_ > kSide) {
        float *dst = image_.data.get() + target_offset_;
        // The first source row of a group clears the target row, which may still hold values from
        // an earlier feed.
        if (rows_taken_ == 0)
            for (size_t i = 0; i < row_floats; i++) dst[i] = 0.0f;
        for (size_t i = 0; i < row_floats; i++) dst[i] += row[i];
        rows_taken_++;
        // Once the group has the number of rows its table entry asks for, the sum becomes a mean
        // and the next target row begins.
        if (rows_taken_ == rows_[target_row_]) {
            for (size_t i = 0; i < row_floats; i++) dst[i] /= static_cast<float>(rows_taken_);
            target_row_++;
            target_offset_ += image_.stride;
            rows_taken_ = 0;
        }
    } else {
        // Enlarging: rows_taken_ counts the source rows fed so far.
        for (uint32_t rep = 0; rep < rows_[rows_taken_] && target_row_ < kSide; rep++) {
            memcpy(image_.data.get() + target_offset_, row, row_floats * sizeof(float));
            target_row_++;
            target_offset_ += image_.stride;
        }
        // Advanced only after the copies, because the loop above uses it as the index of the
        // current source row.
        rows_taken_++;
    }
}

// The picture needs data, a nonzero width and height, and at least 3 channels; pdiff_dct checks
// this before calling.
void ImageSampler::feed(const icv_image &img) {
    src_width_ = img.width;
    src_height_ = img.height;
    src_channels_ = 3;
    // At exactly 128 the table is not rebuilt and may be stale or empty; horizontal and place_row
    // take their direct branch then and don't read it.
    if (src_height_ != kSide)
        rows_ = spread(std::max(src_height_, kSide), std::min(src_height_, kSide));
    if (src_width_ != kSide)
        columns_ = spread(std::max(src_width_, kSide), std::min(src_width_, kSide));
    std::fill(histograms_.begin(), histograms_.end(), 0u);
    target_row_ = target_offset_ = rows_taken_ = 0;

    // One source row at a time, from the top of the picture: bytes, then resampling.
    std::vector<uint8_t> bytes(src_width_ * 3);
    std::vector<float> row(kSide * 3);
    // Row 0 of the samples is the bottom of the picture, so r counts down. Testing before the
    // decrement lets the unsigned index reach 0 and stop.
    for (size_t r = src_height_; r-- > 0;) {
        const double *src = img.data + r * src_width_ * img.channels;
        for (size_t c = 0; c < src_width_; c++)
            for (size_t k = 0; k < 3; k++) bytes[3 * c + k] = sample_byte(src[c * img.channels + k]);
        horizontal(bytes.data(), row.data());
        place_row(row.data());
    }
}

// Uses the histograms and the size left by feed, so feed must have run first. A pixel with the
// highest byte in all three channels gets about 1.
FloatImage ImageSampler::equalize() const {
    // Cumulative share of each byte value per channel; each channel adds up to a third.
    const float total = static_cast<float>(3 * src_width_ * src_height_);
    std::vector<float> cdf(3 * 256);
    for (size_t k = 0; k < 3; k++) {
        uint64_t cum = 0;
        for (size_t v = 0; v < 256; v++) {
            cum += histograms_[k * 256 + v];
            cdf[k * 256 + v] = static_cast<float>(cum) / total;
        }
    }
    FloatImage grey(kSide, kSide, 1);
    for (size_t r = 0; r < kSide; r++)
        for (size_t c = 0; c < kSide; c++) {
            float g = 0.0f;
            for (size_t k = 0; k < 3; k++) {
                // The factor just under 256 brings a value b / 255 back to bin b: 100 / 255 gives
                // 100.39, so bin 100, and 1.0 gives bin 255. Averages between two bytes fall into
                // a bin by truncation, and the min below catches a mean rounded slightly above 1.
                const size_t bin = static_cast<size_t>(image_.at(r, c, k) * 255.99989f);
                g += cdf[k * 256 + std::min<size_t>(bin, 255)];
            }
            grey.at(r, c, 0) = g;
        }
    return grey;
}

}  // namespace imghash

// Both hashes have 32 x 32 bits, so the result lies between 0, for equal hashes, and 1024. A
// negative result means that no comparison was made.
extern "C" double pdiff_dct(const icv_image *img1, const icv_image *img2) {
    for (const icv_image *img : {img1, img2}) {
        if (!img || img->magic != ICV_IMAGE_MAGIC || !img->data || img->channels != 3 ||
            img->width == 0 || img->height == 0) {
            zu_log("ERROR: pdiff_dct requires exactly 3 channels per image\n");
            return -1.0;
        }
    }
    try {
        imghash::DCTHasher hasher;
        imghash::ImageSampler sa, sb;
        sa.feed(*img1);
        sb.feed(*img2);
        // hash returns a copy of its bit buffer, so ha survives the second call. Both pictures
        // have side 128, so the basis built by the constructor serves both.
        const std::vector<uint8_t> ha = hasher.hash(sa.equalize());
        const std::vector<uint8_t> hb = hasher.hash(sb.equalize());
        const size_t n = std::min(ha.size(), hb.size());
        int bits = 0;
        // XOR leaves a 1 where the hashes differ: 1010 against 0110 gives 1100, which adds 2.
        for (size_t i = 0; i < n; i++) bits += std::popcount(static_cast<unsigned>(ha[i] ^ hb[i]));
        return static_cast<double>(bits);
    } catch (const std::exception &) {
        // Exceptions, a failed vector allocation among them, end here so that none crosses the C
        // interface.
        return -1.0;
    }
}
