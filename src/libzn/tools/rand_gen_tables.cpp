// Generator of the numerics library's fixed random, sine and Sobol tables.
//
// Writes rand_tables.cpp (zn_rand_table, zn_sin_table, zn_rand_halftab) and sobol_tables.cpp
// (primitive polynomials and initial direction numbers) into the given directory. The output is
// committed; rerun this after changing a rule here:
//
//   c++ -std=c++20 -O2 -o /tmp/rand_gen_tables src/libzn/tools/rand_gen_tables.cpp
//   /tmp/rand_gen_tables src/libzn
//
// Everything is made from integer arithmetic of our own (splitmix64 streams with fixed seeds and
// GF(2) polynomial arithmetic), so the output is the same on every machine. The sine table is
// the only place that uses the C library, and it rounds to six significant digits, far above
// any difference between math libraries.
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

// The splitmix64 generator: a 64-bit counter through a bijective mixer.
class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform integer in [0, n) without modulo bias.
    uint64_t below(uint64_t n)
    {
        const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        uint64_t v;
        do {
            v = next();
        } while (v >= limit);
        return v % n;
    }
    // Uniform double in [0, 1) with 53 random bits.
    double unit() { return (double)(next() >> 11) * 0x1p-53; }

private:
    uint64_t state_;
};

constexpr int kRandTableSize = 4096;
constexpr int kSinTableSize = 2049;
constexpr int kHalfTabSize = 16535;
constexpr int kSobolPolys = 1110;
constexpr int kSobolInitRows = 13;

// Extremes that the uniform table is stretched to.
constexpr double kRandTableMin = 0.0008123;
constexpr double kRandTableMax = 0.999486;

/* GF(2) polynomials ----------------------------------------------------------------------- */

int degree_of(uint32_t p)
{
    int d = -1;
    while (p) {
        p >>= 1;
        d++;
    }
    return d;
}

// a * b modulo poly (of degree d), both operands below 2^d.
uint32_t gf_mulmod(uint32_t a, uint32_t b, uint32_t poly, int d)
{
    uint32_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        b >>= 1;
        a <<= 1;
        if ((a >> d) & 1)
            a ^= poly;
    }
    return r;
}

uint32_t gf_powmod(uint32_t a, uint64_t e, uint32_t poly, int d)
{
    uint32_t r = 1;
    while (e) {
        if (e & 1)
            r = gf_mulmod(r, a, poly, d);
        a = gf_mulmod(a, a, poly, d);
        e >>= 1;
    }
    return r;
}

// True when p (with constant term 1) is primitive: x has multiplicative order 2^d - 1 modulo p.
bool is_primitive(uint32_t p)
{
    const int d = degree_of(p);
    if (d < 1 || !(p & 1))
        return false;
    if (d == 1)
        return p == 3;
    const uint64_t n = (1ull << d) - 1;
    if (gf_powmod(2, n, p, d) != 1)
        return false;
    // Prime factors of n by trial division (n < 2^13).
    uint64_t rest = n;
    for (uint64_t q = 2; rest > 1; q++) {
        if (rest % q)
            continue;
        while (rest % q == 0)
            rest /= q;
        if (gf_powmod(2, n / q, p, d) == 1)
            return false;
    }
    return true;
}

// All primitive polynomials of degrees 1 to 13. The first twelve are the fixed head of the
// sequence (all of degrees 1 to 5, in their conventional order); every higher degree follows in
// ascending numeric order.
std::vector<uint32_t> sobol_polynomials()
{
    std::vector<uint32_t> out = {3, 7, 11, 13, 19, 25, 37, 59, 47, 61, 55, 41};
    for (uint32_t p : out) {
        if (!is_primitive(p)) {
            fprintf(stderr, "fixed polynomial %u is not primitive\n", p);
            exit(1);
        }
    }
    for (int d = 6; d <= 13; d++) {
        for (uint32_t p = (1u << d) | 1u; p < (1u << (d + 1)); p += 2) {
            if (is_primitive(p))
                out.push_back(p);
        }
    }
    // Degrees 1 to 5 must be complete in the head: count them to be sure.
    int low = 0;
    for (uint32_t p = 3; p < 64; p += 2)
        low += is_primitive(p) ? 1 : 0;
    if (low != 12 || (int)out.size() != kSobolPolys) {
        fprintf(stderr, "expected %d primitive polynomials, found %zu (%d of degree <= 5)\n",
                kSobolPolys, out.size(), low);
        exit(1);
    }
    return out;
}

/* Output ---------------------------------------------------------------------------------- */

FILE *open_out(const std::string &dir, const char *name)
{
    const std::string path = dir + "/" + name;
    FILE *fp = fopen(path.c_str(), "w");
    if (!fp) {
        perror(path.c_str());
        exit(1);
    }
    return fp;
}

// Writes a C array body, `per_line` items a line.
void write_items(FILE *fp, const std::vector<std::string> &items, int per_line)
{
    for (size_t i = 0; i < items.size(); i++) {
        fputs((i % per_line) == 0 ? "    " : " ", fp);
        fputs(items[i].c_str(), fp);
        fputc(',', fp);
        if ((i % per_line) == (size_t)per_line - 1 || i + 1 == items.size())
            fputc('\n', fp);
    }
}

std::string float_literal(float v)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.9gf", (double)v);
    std::string s = buf;
    // A literal such as "1f" is not valid C++: give it a decimal point.
    if (s.find_first_of(".e") == std::string::npos)
        s.insert(s.size() - 1, ".0");
    return s;
}

void write_rand_tables(const std::string &dir)
{
    // Uniform table: 53-bit uniforms stretched so that the extremes are the fixed ones.
    SplitMix64 uni(0x7a617276696b0001ull);
    std::vector<double> u(kRandTableSize);
    double lo = 1.0, hi = 0.0;
    for (double &v : u) {
        v = uni.unit();
        lo = fmin(lo, v);
        hi = fmax(hi, v);
    }
    std::vector<std::string> rand_items;
    for (double v : u) {
        float f;
        if (v == lo)
            f = (float)kRandTableMin;
        else if (v == hi)
            f = (float)kRandTableMax;
        else
            f = (float)(kRandTableMin + (v - lo) * ((kRandTableMax - kRandTableMin) / (hi - lo)));
        rand_items.push_back(float_literal(f));
    }

    // Sine table: six significant digits; sin(pi) keeps its historical tiny value.
    std::vector<std::string> sin_items;
    for (int i = 0; i < kSinTableSize; i++) {
        char buf[64];
        if (i == 0 || i == 2048)
            snprintf(buf, sizeof buf, "0.0f");
        else if (i == 1024)
            snprintf(buf, sizeof buf, "2.92555e-13f");
        else
            snprintf(buf, sizeof buf, "%.6gf", sin(2.0 * M_PI * i / 2048.0));
        std::string s = buf;
        if (s.find_first_of(".e") == std::string::npos)
            s.insert(s.size() - 1, ".0");
        sin_items.push_back(s);
    }

    // Centred table: k/10^6 - 0.5 with k uniform in 0..999999, written as exact decimals.
    SplitMix64 half(0x7a617276696b0002ull);
    std::vector<std::string> half_items;
    for (int i = 0; i < kHalfTabSize; i++) {
        const long k = (i == 0) ? 0 : (long)half.below(1000000);
        const long c = k - 500000;  // value times 10^6, in -500000 .. 499999
        char buf[64];
        snprintf(buf, sizeof buf, "%s0.%06ldf", c < 0 ? "-" : "", c < 0 ? -c : c);
        half_items.push_back(buf);
    }

    FILE *fp = open_out(dir, "rand_tables.cpp");
    fputs("// Fixed random and sine tables. Generated by tools/rand_gen_tables.cpp: do not edit.\n"
          "#include <zn/rand.h>\n\n"
          "extern \"C\" {\n\n",
          fp);
    fprintf(fp, "const float zn_rand_table[%d] = {\n", kRandTableSize);
    write_items(fp, rand_items, 6);
    fputs("};\n\n", fp);
    fprintf(fp, "const float zn_sin_table[%d] = {\n", kSinTableSize);
    write_items(fp, sin_items, 6);
    fputs("};\n\n", fp);
    fprintf(fp, "const int zn_randhalftabsize = %d;\n\n", kHalfTabSize);
    fprintf(fp, "float zn_rand_halftab[%d] = {\n", kHalfTabSize);
    write_items(fp, half_items, 7);
    fputs("};\n\n}  // extern \"C\"\n", fp);
    fclose(fp);
}

void write_sobol_tables(const std::string &dir)
{
    const std::vector<uint32_t> polys = sobol_polynomials();

    // Initial direction numbers: for each dimension after the first, d odd values with value k
    // below 2^(k+1), drawn uniformly; zero past the polynomial's degree.
    SplitMix64 dir_gen(0x7a617276696b0003ull);
    std::vector<std::vector<uint32_t>> init(kSobolInitRows, std::vector<uint32_t>(kSobolPolys, 0));
    for (int j = 0; j < kSobolPolys; j++) {
        const int d = degree_of(polys[j]);
        for (int k = 0; k < d; k++)
            init[k][j] = 2 * (uint32_t)dir_gen.below(1ull << k) + 1;
    }

    FILE *fp = open_out(dir, "sobol_tables.cpp");
    fputs("// Primitive polynomials and initial direction numbers of the Sobol generator.\n"
          "// Generated by tools/rand_gen_tables.cpp: do not edit.\n"
          "#include \"sobol_tables.h\"\n\n"
          "namespace zn_sobol_tables {\n\n",
          fp);
    std::vector<std::string> items;
    for (uint32_t p : polys)
        items.push_back(std::to_string(p));
    fprintf(fp, "const uint32_t kPolynomials[kPolynomialCount] = {\n");
    write_items(fp, items, 12);
    fputs("};\n\n", fp);
    fprintf(fp, "const uint32_t kInitial[kInitialRows][kPolynomialCount] = {\n");
    for (int k = 0; k < kSobolInitRows; k++) {
        items.clear();
        for (int j = 0; j < kSobolPolys; j++)
            items.push_back(std::to_string(init[k][j]));
        fputs("    {\n", fp);
        write_items(fp, items, 12);
        fputs("    },\n", fp);
    }
    fputs("};\n\n}  // namespace zn_sobol_tables\n", fp);
    fclose(fp);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "Usage: %s output-directory\n", argv[0]);
        return 1;
    }
    write_rand_tables(argv[1]);
    write_sobol_tables(argv[1]);
    return 0;
}
