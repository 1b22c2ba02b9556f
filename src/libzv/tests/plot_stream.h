#pragma once
// Test helpers for plot3 output: an in-memory stream, an output-mode guard, a stream holding
// given bytes, and a decoder of binary floating 3D commands.

#include <zu/external.h>
#include <zv/plot3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Collects everything written to fp().
class MemStream {
  public:
    MemStream() { fp_ = open_memstream(&buf_, &len_); }
    ~MemStream() {
        if (fp_) fclose(fp_);
        free(buf_);
    }
    MemStream(const MemStream &) = delete;
    MemStream &operator=(const MemStream &) = delete;
    FILE *fp() { return fp_; }
    std::string bytes() {
        fflush(fp_);
        return std::string(buf_, len_);
    }

  private:
    char *buf_ = nullptr;
    size_t len_ = 0;
    FILE *fp_ = nullptr;
};

// Sets the plot3 output mode for one scope.
class OutputMode {
  public:
    explicit OutputMode(int mode) : saved_(plot3_pl_getOutputMode()) {
        plot3_pl_setOutputMode(mode);
    }
    ~OutputMode() { plot3_pl_setOutputMode(saved_); }

  private:
    int saved_;
};

// A readable stream positioned at the start of the given bytes.
class ByteStream {
  public:
    explicit ByteStream(const std::string &bytes) {
        fp_ = tmpfile();
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), fp_);
        rewind(fp_);
    }
    ~ByteStream() { fclose(fp_); }
    ByteStream(const ByteStream &) = delete;
    ByteStream &operator=(const ByteStream &) = delete;
    FILE *fp() { return fp_; }

  private:
    FILE *fp_;
};

// One binary command: its letter and its arguments.
struct PlotCmd {
    char letter;
    std::vector<double> args;
};

// Splits a binary stream of the commands O, Q, X, V and C into commands; an unexpected letter
// or a cut record ends the list with a '!' entry.
inline std::vector<PlotCmd> decode_binary(const std::string &s) {
    std::vector<PlotCmd> out;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        size_t nd = 0;
        if (c == 'O' || c == 'Q' || c == 'X')
            nd = 3;
        else if (c == 'V')
            nd = 6;
        if (c == 'C' && i + 4 <= s.size()) {
            out.push_back({c,
                           {(double)(unsigned char)s[i + 1], (double)(unsigned char)s[i + 2],
                            (double)(unsigned char)s[i + 3]}});
            i += 4;
            continue;
        }
        if (nd == 0 || i + 1 + 8 * nd > s.size()) {
            out.push_back({'!', {}});
            return out;
        }
        std::vector<double> v(nd);
        zu_cv_ntohd(v.data(), reinterpret_cast<const unsigned char *>(s.data() + i + 1), nd);
        out.push_back({c, v});
        i += 1 + 8 * nd;
    }
    return out;
}
