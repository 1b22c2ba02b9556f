// Writes the straight-line 256-point real transforms rfft256 and irfft256.
//
// The generator runs the split-radix transforms of split_radix.h on symbols instead of numbers:
// every load, intermediate result and store becomes a statement with constant positions, and
// every twiddle factor a literal printed with "%.17g", so that it denotes exactly the double
// computed here by the same call the general transforms make at run time. Built with the same
// floating-point settings as the library, the kernels then give the general transforms' bits.
// The steps are exactly those of the general algorithm, written in an order that follows the
// data (see Emitter::source), and the counts of each kind go to a small report.
//
//   gen_rfft256 OUTDIR   writes OUTDIR/rfft256.cpp, OUTDIR/irfft256.cpp and
//                        OUTDIR/rfft256_counts.txt (the data steps of each kernel by kind)
#include <stdio.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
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

// The data operations of split_radix.h, recording one block of statements per data step
// together with the positions it touches.
class Emitter {
  public:
    using Value = Expr;

    // Consecutive loads share one declaration.
    Expr load(index_t i) {
        touch(i);
        const Expr v{"a" + std::to_string(names_++), true};
        const std::string init = v.text + " = x[" + std::to_string(i) + "]";
        std::vector<std::string> &lines = steps_.back().lines;
        if (loading_ && lines.back().size() + init.size() < 80)
            lines.back().insert(lines.back().size() - 1, ", " + init);
        else
            line("const double " + init + ";");
        loading_ = true;
        return v;
    }
    void store(index_t i, const Expr &v) {
        touch(i);
        line("x[" + std::to_string(i) + "] = " + v.text + ";");
    }
    Expr let(const Expr &v) {
        const Expr t{"t" + std::to_string(names_++), true};
        line("const double " + t.text + " = " + v.text + ";");
        return t;
    }
    static Expr constant(double c) { return literal(c); }
    // The twiddles of one stage and k as named literals, declared at the head of the kernel.
    spectral::Twiddles<Expr> twiddles(double step, index_t k) {
        const spectral::Twiddles<double> w = spectral::stage_twiddles(step, k);
        const std::string tag = "_" + std::to_string(++twiddle_pairs_);
        constants_ += "    const double c1" + tag + " = " + literal(w.c1).text + ", s1" + tag +
                      " = " + literal(w.s1).text + ";\n    const double c3" + tag + " = " +
                      literal(w.c3).text + ", s3" + tag + " = " + literal(w.s3).text + ";\n";
        return {{"c1" + tag}, {"s1" + tag}, {"c3" + tag}, {"s3" + tag}};
    }
    void exchange(index_t i, index_t j) {
        touch(i);
        touch(j);
        const std::string a = "x[" + std::to_string(i) + "]", b = "x[" + std::to_string(j) + "]";
        line("const double t = " + a + ";");
        line(a + " = " + b + ";");
        line(b + " = t;");
    }
    void begin(Step s) {
        ++counts_[static_cast<size_t>(s)];
        steps_.emplace_back();
        names_ = 0;
        loading_ = false;
    }
    static void end() {}

    // The kernel's source. Every step follows all earlier steps that touch one of its positions,
    // so any order that keeps to that computes what the order of the algorithm computes, bit
    // for bit. The steps are written in the reverse of a depth-first walk that goes from each
    // step to the steps that wait for it: the steps that take a step's values then come soon
    // after it, while the values are in registers, where the order of the algorithm, stage after
    // stage over all 256 values, keeps the compiler spilling them.
    std::string source(const char *name, const char *what) const {
        const size_t count = steps_.size();
        std::vector<std::vector<size_t>> after(count);
        std::map<index_t, size_t> last_touch;
        for (size_t s = 0; s < count; ++s)
            for (index_t p : steps_[s].positions) {
                auto [it, first] = last_touch.try_emplace(p, s);
                if (!first) {
                    after[it->second].push_back(s);
                    it->second = s;
                }
            }
        // Every step after all the steps that wait for it, then the whole list reversed.
        std::vector<size_t> order;
        std::vector<bool> placed(count, false);
        std::function<void(size_t)> place = [&](size_t s) {
            if (placed[s]) return;
            placed[s] = true;
            for (size_t a : after[s]) place(a);
            order.push_back(s);
        };
        for (size_t s = 0; s < count; ++s) place(s);
        std::reverse(order.begin(), order.end());
        std::string body;
        for (size_t s : order) body += block(steps_[s].lines);
        return std::string("// Generated by gen_rfft256: ") + what +
               " of 256 points\n// as straight-line code. Do not edit.\n"
               "#include <spectral/fft.h>\n\n"
               "void " +
               name + "(double *x)\n{\n" + constants_ + body + "}\n";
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
    struct Recorded {
        std::vector<std::string> lines;
        std::vector<index_t> positions;
    };

    void touch(index_t i) {
        std::vector<index_t> &p = steps_.back().positions;
        if (std::find(p.begin(), p.end(), i) == p.end()) p.push_back(i);
    }
    void line(std::string l) {
        steps_.back().lines.push_back(std::move(l));
        loading_ = false;
    }
    // A step's block: on one line when it is short, else one statement a line.
    static std::string block(const std::vector<std::string> &lines) {
        std::string joined = "    {";
        for (const std::string &l : lines) joined += " " + l;
        joined += " }\n";
        if (joined.size() <= 101) return joined;
        std::string text = "    {\n";
        for (const std::string &l : lines) text += "        " + l + "\n";
        return text + "    }\n";
    }

    std::vector<Recorded> steps_;
    std::string constants_;
    std::array<size_t, static_cast<size_t>(Step::count)> counts_{};
    size_t twiddle_pairs_ = 0;
    int names_ = 0;
    bool loading_ = false;  // the last line of the step declares loaded values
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
