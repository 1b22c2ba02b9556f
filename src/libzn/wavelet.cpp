// Haar wavelet transforms: one level is the average and half-difference of neighbouring
// samples; details go to the upper half, averages to the lower half of the current block.
#include <stdint.h>

#include <algorithm>
#include <type_traits>

#include <zn/wavelet.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

// Pair arithmetic of each element type: half sum and half difference, and their inverses.
template <typename T>
struct Haar;

// The four operations invert each other: for the pair 5 and 3, avg gives 4 and det gives 1, then
// sum returns 5 and dif returns 3. The primary template has no body, so an element type without a
// specialization fails to compile.
template <>
struct Haar<double> {
    static double avg(double a, double b) { return (a + b) * 0.5; }
    static double det(double a, double b) { return (a - b) * 0.5; }
    static double sum(double a, double d) { return a + d; }
    static double dif(double a, double d) { return a - d; }
};

template <>
struct Haar<float> {
    // The 0.5f constant keeps the arithmetic in float; a plain 0.5 would promote it to double.
    static float avg(float a, float b) { return (a + b) * 0.5f; }
    static float det(float a, float b) { return (a - b) * 0.5f; }
    static float sum(float a, float d) { return a + d; }
    static float dif(float a, float d) { return a - d; }
};

// Narrow integers: formed as int, halved exactly, truncated toward zero, kept in T's low bits.
template <typename T>
struct HaarNarrow {
    // Halving drops the fraction of an odd sum, so integer round trips can lose a unit: 3 and 4
    // give average 3 and detail 0, which rebuild as 3 and 3.
    static T avg(T a, T b) { return (T)(int)(((int)a + (int)b) * 0.5); }
    static T det(T a, T b) { return (T)(int)(((int)a - (int)b) * 0.5); }
    // Wrapping to T's width also recovers pairs whose negative detail was stored in an unsigned
    // char: 3 and 5 give average 4 and detail -1, kept as 255; 4 + 255 = 259 wraps to 3, and 4 -
    // 255 = -251 wraps to 5.
    static T sum(T a, T d) { return (T)((int)a + (int)d); }
    static T dif(T a, T d) { return (T)((int)a - (int)d); }
};
template <>
struct Haar<char> : HaarNarrow<char> {};
template <>
struct Haar<short> : HaarNarrow<short> {};

// Wide integers: formed in T's own width (wrapping), halved in double, truncated toward zero.
template <typename T>
struct HaarWide {
    using U = std::make_unsigned_t<T>;
    // The sum goes through U because unsigned overflow wraps, while overflow of a signed sum is
    // undefined behaviour.
    static T add(T a, T b) { return (T)((U)a + (U)b); }
    static T sub(T a, T b) { return (T)((U)a - (U)b); }
    static T avg(T a, T b) { return (T)((double)add(a, b) * 0.5); }
    static T det(T a, T b) { return (T)((double)sub(a, b) * 0.5); }
    static T sum(T a, T d) { return add(a, d); }
    static T dif(T a, T d) { return sub(a, d); }
};
template <>
struct Haar<int> : HaarWide<int> {};
template <>
struct Haar<long> : HaarWide<long> {};

// One decomposition level over n samples `stride` elements apart, `channels` values each.
template <typename T>
void decompose_level(T *scratch, T *data, size_t stride, size_t n, size_t channels)
{
    // A level of one sample has half 0, so neither loop runs and the data stays as it is.
    const size_t half = n / 2;
    // Averages can be written in place because slot i is never ahead of the pair 2i, 2i+1 being
    // read. Details must wait in scratch, since their slots in the upper half still hold unread
    // samples. Scratch therefore needs half * channels elements.
    for (size_t i = 0; i < half; i++) {
        const T *p0 = data + 2 * i * stride;
        const T *p1 = p0 + stride;
        T *out = data + i * stride;
        for (size_t c = 0; c < channels; c++) {
            // Both values are loaded before the store, because for i = 0 out and p0 are the same
            // address.
            const T a = p0[c], b = p1[c];
            scratch[i * channels + c] = Haar<T>::det(a, b);
            out[c] = Haar<T>::avg(a, b);
        }
    }
    // Every pair has been consumed by now, so the upper half may be overwritten. With one channel,
    // 5 3 8 2 becomes 4 5 1 3: averages 4 and 5, then details 1 and 3.
    for (size_t i = 0; i < half; i++) {
        T *out = data + (half + i) * stride;
        for (size_t c = 0; c < channels; c++)
            out[c] = scratch[i * channels + c];
    }
}

// One reconstruction level from n averages and n details to 2n samples.
template <typename T>
void reconstruct_level(T *scratch, T *data, size_t stride, size_t n, size_t channels)
{
    // The averages are saved first because writing pair i fills slots 2i and 2i+1, which would
    // destroy averages still to be read.
    for (size_t i = 0; i < n; i++) {
        const T *in = data + i * stride;
        for (size_t c = 0; c < channels; c++)
            scratch[i * channels + c] = in[c];
    }
    // Details are read straight from data: the writes reach at most slot 2i+1, which never passes
    // the current detail at n+i. From 4 5 1 3 with n = 2 this restores 5 3 8 2.
    for (size_t i = 0; i < n; i++) {
        const T *d = data + (n + i) * stride;
        T *out0 = data + 2 * i * stride;
        T *out1 = out0 + stride;
        for (size_t c = 0; c < channels; c++) {
            // For the last pair out1 and d are the same address, so the detail has to be loaded
            // before out1 is stored.
            const T a = scratch[i * channels + c], det = d[c];
            out0[c] = Haar<T>::sum(a, det);
            out1[c] = Haar<T>::dif(a, det);
        }
    }
}

// Ends the process unless v is 2^k for some k in 0 .. 30.
void check_pow2(size_t v, const char *file, int line)
{
    // Zero matches no power and is refused, as is anything above 2^30.
    for (int k = 0; k <= 30; k++) {
        if (v == ((size_t)1 << k))
            return;
    }
    zu_log("%s:%d value %ld should be power of 2 (2^%ld)\n", file, line, (long)v, 64L);
    zu_bomb("CK_POW_2");
}
// A macro, so that the logged file and line are those of the check that failed and not of the
// helper.
#define CK_POW_2(v) check_pow2((v), __FILE__, __LINE__)

// The caller's scratch buffer, or one of `count` elements owned for the duration of a call.
template <typename T>
class Scratch {
public:
    // The count is in elements, not bytes. It is ignored when the caller passes a buffer, which
    // must then hold at least that many elements and stays the caller's to free.
    Scratch(T *given, size_t count, const char *label) : ptr_(given), label_(label)
    {
        if (!ptr_) {
            ptr_ = (T *)zu_malloc(count * sizeof(T), label);
            owned_ = true;
        }
    }
    ~Scratch()
    {
        if (owned_)
            zu_free(ptr_, label_);
    }
    // A copy would hold the same pointer and free it a second time, so copying is disabled.
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    T *get() const { return ptr_; }

private:
    T *ptr_;
    // Only the pointer is kept, so the label must outlive the object; the constants below do.
    const char *label_;
    bool owned_ = false;
};

const char kDecomposeLabel[] = "1d wavelet buffer";
const char kReconstructLabel[] = "1d wavelet reconstruct tmp buffer";

// Each pass halves the block of averages at the front until it is no longer than limit. With
// dimension 8 and limit 2, levels run at 8 and 4, leaving 2 averages, 2 coarse details and 4 fine
// details. A limit of dimension or more leaves the data unchanged.
template <typename T>
void haar_1d_decompose(T *scratch, T *data, size_t dimension, size_t channels, size_t limit)
{
    CK_POW_2(dimension);
    // The first level is the largest and saves dimension / 2 details per channel; the smaller
    // levels reuse the same buffer.
    Scratch<T> tmp(scratch, channels * dimension / 2, kDecomposeLabel);
    for (size_t n = dimension; n > limit; n /= 2)
        decompose_level(tmp.get(), data, channels, n, channels);
}

// subimage_size is the number of averages at the front to start from, and limit is the length to
// rebuild. Limit 4 in a dimension of 8 restores a half-length signal and leaves the upper 4
// details untouched.
template <typename T>
void haar_1d_reconstruct(T *scratch, T *data, size_t dimension, size_t channels,
                         size_t subimage_size, size_t limit)
{
    CK_POW_2(subimage_size);
    CK_POW_2(dimension);
    CK_POW_2(limit);
    if (subimage_size >= dimension) {
        zu_log("%s:%d Dimension %zu should be greater than subimage size (%zu)\n", __FILE__,
               __LINE__, dimension, subimage_size);
        zu_bomb("reconstruct");
    }
    if (subimage_size >= limit) {
        zu_log("%s:%d Channels limit %zu should be greater than subimage size (%zu)\n", __FILE__,
               __LINE__, limit, subimage_size);
        zu_bomb("reconstruct");
    }
    // Together with the check before it, this ensures subimage_size < limit <= dimension, so the
    // loop below has at least one level to do and stays inside data.
    if (limit > dimension) {
        zu_log("%s:%d Dimension %zu should be greater than or equal to the channels limit (%zu)\n",
               __FILE__, __LINE__, dimension, limit);
        zu_bomb("reconstruct");
    }
    Scratch<T> tmp(scratch, channels * dimension / 2, kReconstructLabel);
    size_t n = subimage_size;
    // Each pass turns n averages into 2n samples, so the last one runs at n = limit / 2 and writes
    // exactly limit samples. From 2 to 8 the passes are n = 2 and n = 4.
    do {
        reconstruct_level(tmp.get(), data, channels, n, channels);
        n *= 2;
    } while (n < limit);
}

// One 2D level on the top-left w x h block of an image whose rows hold row_len pixels.
template <typename T>
void decompose_block(T *scratch, T *data, size_t row_len, size_t w, size_t h, size_t channels)
{
    // The stride follows the full image row even when the block is smaller, since the block stays
    // embedded in the image.
    const size_t row_stride = row_len * channels;
    // Rows go first and columns second; reconstruction undoes them in the opposite order. The 2 x
    // 2 block 9 7 / 5 3 becomes 8 1 / 4 1 after the rows and 6 1 / 2 0 after the columns, with the
    // overall average at the top left.
    for (size_t r = 0; r < h; r++)
        decompose_level(scratch, data + r * row_stride, channels, w, channels);
    for (size_t k = 0; k < w; k++)
        decompose_level(scratch, data + k * channels, row_stride, h, channels);
}

template <typename T>
void haar_2d_decompose(T *scratch, T *data, size_t dimension, size_t channels, size_t limit)
{
    CK_POW_2(dimension);
    Scratch<T> tmp(scratch, channels * dimension / 2, kDecomposeLabel);
    for (size_t s = dimension; s > limit; s /= 2)
        decompose_block(tmp.get(), data, dimension, s, s, channels);
}

template <typename T>
void haar_2d_reconstruct(T *scratch, T *data, size_t dimension, size_t channels,
                         size_t subimage_size, size_t limit)
{
    CK_POW_2(subimage_size);
    CK_POW_2(dimension);
    CK_POW_2(limit);
    // Rebuilding past the image side would write beyond the image: refused as in 1D.
    if (limit > dimension) {
        zu_log("%s:%d Dimension %zu should be greater than or equal to the channels limit (%zu)\n",
               __FILE__, __LINE__, dimension, limit);
        zu_bomb("reconstruct");
    }
    // Unlike the 1D version, which ends the process here, this treats having nothing to rebuild as
    // a normal case and returns before allocating.
    if (subimage_size >= limit)
        return;
    Scratch<T> tmp(scratch, channels * dimension / 2, kReconstructLabel);
    const size_t row_stride = dimension * channels;
    for (size_t s = subimage_size; s < limit; s *= 2) {
        // All 2s columns are rebuilt, including those in the right half, because the row details
        // there were also transformed vertically. Only then can the rows combine averages with
        // details.
        for (size_t k = 0; k < 2 * s; k++)
            reconstruct_level(tmp.get(), data + k * channels, row_stride, s, channels);
        for (size_t r = 0; r < 2 * s; r++)
            reconstruct_level(tmp.get(), data + r * row_stride, channels, s, channels);
    }
}

template <typename T>
void haar_2d_decompose2(T *scratch, T *data, size_t width, size_t height, size_t channels,
                        size_t limit)
{
    CK_POW_2(width);
    CK_POW_2(height);
    // The buffer serves both row and column passes, so it is sized for the longer side.
    Scratch<T> tmp(scratch, channels * std::max(width, height) / 2, kDecomposeLabel);
    // Both sides halve together and the loop stops as soon as either reaches limit: 16 x 4 with
    // limit 1 processes 16 x 4 and 8 x 2, then stops at 4 x 1.
    for (size_t w = width, h = height; w > limit && h > limit; w /= 2, h /= 2)
        decompose_block(tmp.get(), data, width, w, h, channels);
}

}  // namespace

// T is both pasted into the function names and used as the element type, so it must be a single
// word such as double, and Haar needs a specialization for it.
#define ZN_WLT_HAAR_DEFINE(T)                                                                    \
    void zn_wlt_haar_1d_##T##_decompose(T *scratch, T *data, size_t dimension, size_t channels,  \
                                        size_t limit)                                            \
    {                                                                                            \
        haar_1d_decompose<T>(scratch, data, dimension, channels, limit);                         \
    }                                                                                            \
    void zn_wlt_haar_1d_##T##_reconstruct(T *scratch, T *data, size_t dimension,                 \
                                          size_t channels, size_t subimage_size, size_t limit)   \
    {                                                                                            \
        haar_1d_reconstruct<T>(scratch, data, dimension, channels, subimage_size, limit);        \
    }                                                                                            \
    void zn_wlt_haar_2d_##T##_decompose(T *scratch, T *data, size_t dimension, size_t channels,  \
                                        size_t limit)                                            \
    {                                                                                            \
        haar_2d_decompose<T>(scratch, data, dimension, channels, limit);                         \
    }                                                                                            \
    void zn_wlt_haar_2d_##T##_reconstruct(T *scratch, T *data, size_t dimension,                 \
                                          size_t channels, size_t subimage_size, size_t limit)   \
    {                                                                                            \
        haar_2d_reconstruct<T>(scratch, data, dimension, channels, subimage_size, limit);        \
    }                                                                                            \
    void zn_wlt_haar_2d_##T##_decompose2(T *scratch, T *data, size_t width, size_t height,       \
                                         size_t channels, size_t limit)                          \
    {                                                                                            \
        haar_2d_decompose2<T>(scratch, data, width, height, channels, limit);                    \
    }

extern "C" {
ZN_WLT_HAAR_DEFINE(double)
ZN_WLT_HAAR_DEFINE(float)
ZN_WLT_HAAR_DEFINE(char)
ZN_WLT_HAAR_DEFINE(int)
ZN_WLT_HAAR_DEFINE(short)
ZN_WLT_HAAR_DEFINE(long)
}  // extern "C"
