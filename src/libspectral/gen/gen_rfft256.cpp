// Writes the straight-line 256-point real transforms rfft256 and irfft256.
//
// The generator runs the split-radix transforms of split_radix.h on symbols instead of numbers:
// every load, intermediate result and store becomes a statement with constant positions, and
// every twiddle factor a literal printed with "%.17g", so that it denotes exactly the double
// computed here by the same call the general transforms make at run time. Built with the same
// floating-point settings as the library, the kernels then give the general transforms' bits.
//
//   gen_rfft256 OUTDIR   writes OUTDIR/rfft256.cpp, OUTDIR/irfft256.cpp and
//                        OUTDIR/rfft256_counts.txt (the data steps of each kernel by kind)
#include <stdio.h>

#include <array>
#include <string>
#include <vector>

#include "split_radix.h"

namespace {

using spectral::index_t;
using spectral::Step;

constexpr index_t kSize = 256;

// A symbolic value: the C++ expression that computes it.
struct Expr {
    std::string text;
    bool atomic = true;  // a name, a literal in parentheses or a position: needs no parentheses
};

std::string operand(const Expr &e) {
    return e.atomic ? e.text : "(" + e.text + ")";
}

Expr binary(const Expr &a, const char *op, const Expr &b) {
    return {operand(a) + " " + op + " " + operand(b), false};
}

Expr operator+(const Expr &a, const Expr &b) {
    return binary(a, "+", b);
}
Expr operator-(const Expr &a, const Expr &b) {
    return binary(a, "-", b);
}
Expr operator*(const Expr &a, const Expr &b) {
    return binary(a, "*", b);
}
Expr operator-(const Expr &a) {
    return {"-" + operand(a), false};
}

// The literal that denotes exactly v.
Expr literal(double v) {
    char buf[40];
    snprintf(buf, sizeof buf, "%.17g", v);
    return {v < 0 ? std::string("(") + buf + ")" : std::string(buf), true};
}

const char *step_name(Step s) {
    switch (s) {
        case Step::exchange:
            return "exchanges";
        case Step::length2:
            return "length2";
        case Step::zero_angle:
            return "zero_angle";
        case Step::sqrt_half:
            return "sqrt_half";
        case Step::general:
            return "general";
        case Step::negation:
            return "negations";
        case Step::scaling:
            return "scalings";
        case Step::count:
            break;
    }
    return "?";
}

// The data operations of split_radix.h, writing one block of statements per data step.
class Emitter {
  public:
    using Value = Expr;

    // Consecutive loads share one declaration.
    Expr load(index_t i) {
        const Expr v{"a" + std::to_string(names_++), true};
        const std::string init = v.text + " = x[" + std::to_string(i) + "]";
        if (loading_ && block_.back().size() + init.size() < 80)
            block_.back().insert(block_.back().size() - 1, ", " + init);
        else
            line("const double " + init + ";");
        loading_ = true;
        return v;
    }
    void store(index_t i, const Expr &v) { line("x[" + std::to_string(i) + "] = " + v.text + ";"); }
    Expr let(const Expr &v) {
        const Expr t{"t" + std::to_string(names_++), true};
        line("const double " + t.text + " = " + v.text + ";");
        return t;
    }
    static Expr constant(double c) { return literal(c); }
    spectral::Twiddles<Expr> twiddles(double step, index_t k) {
        const spectral::Twiddles<double> w = spectral::stage_twiddles(step, k);
        ++twiddle_pairs_;
        out_ += "    {\n        const double c1 = " + literal(w.c1).text +
                ", s1 = " + literal(w.s1).text +
                ";\n        const double c3 = " + literal(w.c3).text +
                ", s3 = " + literal(w.s3).text + ";\n";
        group_open_ = true;
        return {{"c1"}, {"s1"}, {"c3"}, {"s3"}};
    }
    void exchange(index_t i, index_t j) {
        const std::string a = "x[" + std::to_string(i) + "]", b = "x[" + std::to_string(j) + "]";
        line("const double t = " + a + ";");
        line(a + " = " + b + ";");
        line(b + " = t;");
    }
    void begin(Step s) {
        ++counts_[static_cast<size_t>(s)];
        names_ = 0;
        block_.clear();
        loading_ = false;
    }
    // Writes the step's block on one line when it is short, else one statement a line.
    void end() {
        const std::string indent(group_open_ ? 8 : 4, ' ');
        std::string joined = "{";
        for (const std::string &l : block_) joined += " " + l;
        joined += " }";
        if (indent.size() + joined.size() <= 100) {
            out_ += indent + joined + "\n";
            return;
        }
        out_ += indent + "{\n";
        for (const std::string &l : block_) out_ += indent + "    " + l + "\n";
        out_ += indent + "}\n";
    }
    void section(const char *title, index_t m) {
        close_group();
        out_ += m ? "    // m = " + std::to_string(m) + ": " + title + "\n"
                  : "    // " + std::string(title) + "\n";
    }

    // The kernel's source: the function around the statements written so far.
    std::string source(const char *name, const char *what) {
        close_group();
        return std::string("// Generated by gen_rfft256: ") + what +
               " of 256 points\n// as straight-line code. Do not edit.\n"
               "#include <spectral/fft.h>\n\n"
               "void " +
               name + "(double *x)\n{\n" + out_ + "}\n";
    }
    // One line "kernel kind count" for every kind of step written, and the twiddle pairs.
    std::string counts(const std::string &name) const {
        std::string text;
        for (size_t s = 0; s < counts_.size(); ++s)
            if (counts_[s])
                text += name + " " + step_name(Step(s)) + " " + std::to_string(counts_[s]) + "\n";
        return text + name + " twiddle_pairs " + std::to_string(twiddle_pairs_) + "\n";
    }

  private:
    void line(std::string l) {
        block_.push_back(std::move(l));
        loading_ = false;
    }
    void close_group() {
        if (group_open_) out_ += "    }\n";
        group_open_ = false;
    }

    std::string out_;
    std::vector<std::string> block_;
    std::array<size_t, static_cast<size_t>(Step::count)> counts_{};
    size_t twiddle_pairs_ = 0;
    int names_ = 0;
    bool loading_ = false;  // the last line of the block declares loaded values
    bool group_open_ = false;
};

bool write_file(const std::string &path, const std::string &text) {
    FILE *fp = fopen(path.c_str(), "w");
    if (!fp) {
        perror(path.c_str());
        return false;
    }
    const bool ok = fwrite(text.data(), 1, text.size(), fp) == text.size();
    if (fclose(fp) != 0 || !ok) {
        fprintf(stderr, "gen_rfft256: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gen_rfft256 OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];

    Emitter fwd, inv;
    spectral::forward(fwd, kSize);
    spectral::inverse(inv, kSize);

    const std::string counts = "# Data steps of the generated 256-point kernels, by kind.\n" +
                               fwd.counts("rfft256") + inv.counts("irfft256");
    const bool ok =
        write_file(dir + "/rfft256.cpp", fwd.source("rfft256", "the forward real transform")) &&
        write_file(dir + "/irfft256.cpp", inv.source("irfft256", "the inverse real transform")) &&
        write_file(dir + "/rfft256_counts.txt", counts);
    return ok ? 0 : 1;
}
