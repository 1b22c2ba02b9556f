#pragma once
// Helpers of the codec tests: owned images and buffers, pictures made from a
// function, temporary files and the reference tools that some tests run when installed.

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <icv/icv.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "../../libzu/tests/log_capture.h"

namespace codec_test {

struct ImageDeleter {
    void operator()(icv_image *img) const { icv_destroy(img); }
};
using ImagePtr = std::unique_ptr<icv_image, ImageDeleter>;

// A buffer handed out by a writer (zu_malloc); released when the holder goes.
struct OutBuffer {
    uint8_t *data = nullptr;
    size_t size = 0;
    OutBuffer() = default;
    OutBuffer(const OutBuffer &) = delete;
    OutBuffer &operator=(const OutBuffer &) = delete;
    ~OutBuffer() { zu_free(data, "test output buffer"); }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data, data + size); }
};

// A width x height picture of `channels` samples whose sample (x, y, c) is fill(x, y, c).
inline ImagePtr make_image(size_t width, size_t height, size_t channels,
                           const std::function<double(size_t, size_t, size_t)> &fill) {
    const int space = channels <= 2 ? ICV_COLOR_SPACE_GRAY : ICV_COLOR_SPACE_RGB;
    ImagePtr img(icv_create_with_channels(width, height, space, channels));
    for (size_t y = 0; y < height; y++)
        for (size_t x = 0; x < width; x++)
            for (size_t c = 0; c < channels; c++)
                img->data[(y * width + x) * channels + c] = fill(x, y, c);
    return img;
}

// Sample (x, y, c) of an image.
inline double sample(const icv_image *img, size_t x, size_t y, size_t c) {
    return img->data[(y * img->width + x) * img->channels + c];
}

// The samples as bytes (times 255, rounded), row 0 first.
inline std::vector<uint8_t> sample_bytes(const icv_image *img) {
    std::vector<uint8_t> out(img->width * img->height * img->channels);
    for (size_t i = 0; i < out.size(); i++) out[i] = uint8_t(lrint(img->data[i] * 255.0));
    return out;
}

inline std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A file name in the test temporary folder, removed when the holder goes.
class TempFile {
  public:
    explicit TempFile(const char *suffix) {
        std::string templ = testing::TempDir() + "icv_codec_XXXXXX" + suffix;
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        const int fd = mkstemps(buf.data(), int(strlen(suffix)));
        if (fd >= 0) close(fd);
        path_ = buf.data();
    }
    ~TempFile() { unlink(path_.c_str()); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return path_; }
    const char *c_str() const { return path_.c_str(); }

  private:
    std::string path_;
};

// The full path of a program on PATH, or "" when it is not installed.
inline std::string tool_path(const char *name) {
    const char *path = getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Runs a shell command; its standard output goes to *out; returns its exit status.
inline int run_command(const std::string &cmd, std::string *out) {
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        if (out) out->append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A binary PPM ("P6", maximum 255) split into its size and pixel bytes, top row first.
struct Ppm {
    size_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

inline bool parse_ppm(const std::string &text, Ppm *ppm) {
    std::istringstream in(text);
    std::string magic;
    int maxval = 0;
    in >> magic >> ppm->width >> ppm->height >> maxval;
    if (magic != "P6" || maxval != 255 || !in) return false;
    in.get();
    const size_t n = ppm->width * ppm->height * 3;
    ppm->pixels.resize(n);
    in.read(reinterpret_cast<char *>(ppm->pixels.data()), std::streamsize(n));
    return size_t(in.gcount()) == n;
}

}  // namespace codec_test
