#pragma once
// Shared helpers of the image library's tests: pictures built from sample lists, a private
// temporary folder, whole-file reads and writes, and the Debian files some tests read.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <icv/icv.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "../../libzu/tests/log_capture.h"

// Destroys an image at the end of a scope.
struct ImageHolder {
    explicit ImageHolder(icv_image *i = nullptr) : img(i) {}
    ~ImageHolder() {
        if (img) icv_destroy(img);
    }
    ImageHolder(const ImageHolder &) = delete;
    ImageHolder &operator=(const ImageHolder &) = delete;
    icv_image *get() const { return img; }
    icv_image *operator->() const { return img; }
    icv_image *img;
};

// Releases a zu_malloc buffer at the end of a scope.
struct BufferHolder {
    ~BufferHolder() { zu_free(data, "test buffer"); }
    uint8_t *data = nullptr;
    size_t size = 0;
};

// A new image of the given layout whose samples are `samples` in storage order.
inline icv_image *make_image(size_t width, size_t height, int color_space, size_t channels,
                             const std::vector<double> &samples) {
    icv_image *img = icv_create_with_channels(width, height, color_space, channels);
    if (img)
        for (size_t i = 0; i < samples.size() && i < width * height * channels; i++)
            img->data[i] = samples[i];
    return img;
}

// A width x height RGB picture of one colour.
inline icv_image *uniform_rgb(size_t width, size_t height, double r, double g, double b) {
    icv_image *img = icv_create(width, height, ICV_COLOR_SPACE_RGB);
    for (size_t p = 0; p < width * height; p++) {
        img->data[3 * p] = r;
        img->data[3 * p + 1] = g;
        img->data[3 * p + 2] = b;
    }
    return img;
}

inline std::vector<double> samples_of(const icv_image *img) {
    return std::vector<double>(img->data, img->data + img->width * img->height * img->channels);
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline const uint8_t *bytes_of(const std::string &s) {
    return reinterpret_cast<const uint8_t *>(s.data());
}

inline std::string doubles_as_bytes(const std::vector<double> &v) {
    return std::string(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(double));
}

// A private temporary folder, removed with everything in it.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "icv_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    std::string dir_;
};

// A file that a Debian package installs; the test that needs it skips with the reason when absent.
#define REQUIRE_FILE(path, package)                                                      \
    do {                                                                                 \
        if (!std::filesystem::exists(path))                                              \
            GTEST_SKIP() << (path) << " is missing (Debian package " << (package) << ")"; \
    } while (0)

// True when the format's codec is built into this library: it writes a 1 x 1 picture.
inline bool codec_built(int format) {
    icv_image *img = icv_create(1, 1, ICV_COLOR_SPACE_RGB);
    uint8_t *data = nullptr;
    size_t size = 0;
    LogCapture quiet;
    const int ret = icv_write_mem(img, &data, &size, format);
    zu_free(data, "test buffer");
    icv_destroy(img);
    return ret == 0;
}

#define REQUIRE_CODEC(format, name) \
    do {                            \
        if (!codec_built(format)) GTEST_SKIP() << "the " << (name) << " codec is not built"; \
    } while (0)
