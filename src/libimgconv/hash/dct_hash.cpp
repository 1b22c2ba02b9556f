// The DCT hash of a square grey picture.
#include "hash/dct_hash.h"

#include <math.h>

#include <algorithm>
#include <stdexcept>

namespace imghash {

FloatImage::FloatImage(size_t r, size_t c, size_t ch)
    : data(new float[r * c * ch]()), rows(r), cols(c), channels(ch), size(r * c * ch),
      stride(c * ch) {}

Hasher::~Hasher() = default;

DCTHasher::DCTHasher() { build_basis(size_); }

DCTHasher::~DCTHasher() = default;

void DCTHasher::build_basis(uint32_t n) {
    const uint32_t k = std::min(coefficients_, n / 2);
    basis_.assign(static_cast<size_t>(n) * k, 0.0f);
    // cos((pi/2 / N) * 2u * (2x + 1)) in single precision: the DCT of length N at the even
    // frequencies 2, 4, ..., 2K, without the constant term.
    const float half_pi = 1.5707964f;
    for (uint32_t x = 0; x < n; x++)
        for (uint32_t u = 1; u <= k; u++)
            basis_[static_cast<size_t>(x) * k + (u - 1)] =
                cosf(half_pi / static_cast<float>(n) * static_cast<float>(2 * u) *
                     static_cast<float>(2 * x + 1));
}

void DCTHasher::append_bit(bool bit) {
    if (bit_cursor_ == 8) {
        bits_.push_back(0);
        bit_cursor_ = 0;
    }
    if (bit) bits_.back() = static_cast<uint8_t>(bits_.back() | (1u << bit_cursor_));
    bit_cursor_++;
}

std::vector<uint8_t> DCTHasher::hash(const FloatImage &image) {
    if (image.rows != image.cols || image.channels != 1)
        throw std::runtime_error("DCT: image must be square and single-channel");
    const uint32_t n = static_cast<uint32_t>(image.rows);
    if (n != size_) {
        size_ = n;
        build_basis(n);
    }
    const uint32_t k = std::min(coefficients_, n >> step_);
    bits_.clear();
    bit_cursor_ = 8;
    if (k < 2) return {};
    const uint32_t bk = std::min(coefficients_, n / 2);  // values per basis row

    // First product, N x K: each row against the basis.
    std::vector<float> t(static_cast<size_t>(n) * k, 0.0f);
    for (uint32_t r = 0; r < n; r++)
        for (uint32_t j = 0; j < k; j++) {
            float sum = 0.0f;
            for (uint32_t c = 0; c < n; c++)
                sum = fmaf(image.data[r * image.stride + c], basis_[static_cast<size_t>(c) * bk + j], sum);
            t[static_cast<size_t>(r) * k + j] = sum;
        }
    // Second product, K x K: C[i][j] holds vertical frequency 2(i + 1), horizontal 2(j + 1).
    std::vector<float> coef(static_cast<size_t>(k) * k, 0.0f);
    for (uint32_t i = 0; i < k; i++)
        for (uint32_t j = 0; j < k; j++) {
            float sum = 0.0f;
            for (uint32_t r = 0; r < n; r++)
                sum = fmaf(basis_[static_cast<size_t>(r) * bk + i], t[static_cast<size_t>(r) * k + j], sum);
            coef[static_cast<size_t>(i) * k + j] = sum;
        }
    // Signs in square shells: down column s above the diagonal, then along row s.
    for (uint32_t s = 0; s < k; s++) {
        for (uint32_t i = 0; i < s; i++) append_bit(coef[static_cast<size_t>(i) * k + s] > 0.0f);
        for (uint32_t j = 0; j <= s; j++) append_bit(coef[static_cast<size_t>(s) * k + j] > 0.0f);
    }
    return bits_;
}

}  // namespace imghash
