// The matrix push, arc matrix and copy commands run on a small in-memory database whose arc
// matrices come from the input. Input lines:
//
//   o NAME                      a box
//   e NAME                      a sphere
//   c NAME MEMBER ...           a combination; a member word is [OP][!]NAME[@MAT] with OP one of
//                               u - + ^ (union when absent), ! a NOT node around the member, and
//                               MAT one letter of the table below or "=" and up to 16 numbers
//                               separated by commas (the rest taken from the identity); members
//                               may be missing, repeated, shared or cyclic
//   b [TYPE]                    the whole input imported with bo as a uniform binary object of
//                               the element letter TYPE (c when absent) and exported back: the
//                               exported bytes must be the imported ones
//   anything else               a command line: npush, push, xpush, pull, putmat, arced,
//                               copyeval, copymat
//
// Matrix letters: i identity, t and T translations, r a rotation, s a uniform scale, n a
// non-uniform scale, h a shear, z a singular matrix, p a perspective row.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/getopt.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "fuzz_db_lines.h"
#include "fuzz_input.h"

namespace {

constexpr size_t kMaxLines = 32;
constexpr size_t kMaxWords = 20;
constexpr size_t kMaxWord = 64;
constexpr size_t kMaxObjects = 24;
constexpr size_t kMaxPaths = 2000;

const std::set<std::string> &commands() {
    static const std::set<std::string> names = {"npush",  "push",   "xpush",    "pull",
                                                "putmat", "arced", "copyeval", "copymat"};
    return names;
}

// The matrix of a member word's "@" part.
void matrix_of(const std::string &spec, mat_t m) {
    MAT_IDN(m);
    if (spec.empty()) return;
    switch (spec[0]) {
        case 't':
            MAT_DELTAS(m, 10, 0, 0);
            break;
        case 'T':
            MAT_DELTAS(m, 0, 20, -5);
            break;
        case 'r':
            m[0] = 0, m[1] = -1, m[4] = 1, m[5] = 0;
            break;
        case 's':
            m[15] = 0.5;
            break;
        case 'n':
            m[0] = 2;
            break;
        case 'h':
            m[1] = 1;
            break;
        case 'z':
            m[10] = 0;
            break;
        case 'p':
            m[12] = 0.25;
            break;
        case '=': {
            const char *p = spec.c_str() + 1;
            for (int i = 0; i < 16 && *p; ++i) {
                char *end = nullptr;
                const double v = strtod(p, &end);
                if (end == p) break;
                m[i] = v;
                p = end;
                if (*p == ',') ++p;
            }
            break;
        }
        default:
            break;
    }
}

union tree *new_node(int op) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    return tp;
}

// A combination written with matrices and NOT nodes from its member words.
void write_comb(struct rt_wdb *wdbp, const std::vector<std::string> &w) {
    union tree *root = nullptr;
    for (size_t i = 2; i < w.size(); ++i) {
        std::string m = w[i];
        int op = OP_UNION;
        if (m.size() > 1 && strchr("u-+^", m[0])) {
            op = m[0] == '-' ? OP_SUBTRACT : m[0] == '+' ? OP_INTERSECT : m[0] == '^' ? OP_XOR : OP_UNION;
            m = m.substr(1);
        }
        bool negate = false;
        if (m.size() > 1 && m[0] == '!') {
            negate = true;
            m = m.substr(1);
        }
        std::string spec;
        const size_t at = m.find('@');
        if (at != std::string::npos) {
            spec = m.substr(at + 1);
            m = m.substr(0, at);
        }
        if (m.empty()) continue;
        union tree *leaf = new_node(OP_DB_LEAF);
        leaf->tr_l.tl_name = zu_strdupm(m.c_str(), "tl_name");
        if (!spec.empty()) {
            mat_t mat;
            matrix_of(spec, mat);
            leaf->tr_l.tl_mat = zn_mat_dup(mat);
        }
        if (negate) {
            union tree *n = new_node(OP_NOT);
            n->tr_b.tb_left = leaf;
            leaf = n;
        }
        if (!root) {
            root = leaf;
            continue;
        }
        union tree *n = new_node(op);
        n->tr_b.tb_left = root;
        n->tr_b.tb_right = leaf;
        root = n;
    }
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    auto *c = static_cast<struct rt_comb_internal *>(
        zu_malloc(sizeof(struct rt_comb_internal), "rt_comb_internal"));
    rt_comb_internal_init(c);
    c->tree = root;
    intern.idb_major_type = 1;
    intern.idb_minor_type = ID_COMBINATION;
    intern.idb_functab = &OBJ[ID_COMBINATION];
    intern.idb_ptr = c;
    wdb_put_internal(wdbp, w[1].c_str(), &intern, 1.0);
}

// The member name of a member word.
std::string member_name(std::string m) {
    if (m.size() > 1 && strchr("u-+^", m[0])) m = m.substr(1);
    if (m.size() > 1 && m[0] == '!') m = m.substr(1);
    return m.substr(0, m.find('@'));
}

// The number of paths below the combinations of the input (a member on its own path counts
// once): the walks visit every path, so a tree of a few lines can hold more paths than any run
// can visit.
size_t paths_below(const std::map<std::string, std::vector<std::string>> &combs,
                   const std::string &name, std::set<std::string> &on_path,
                   std::map<std::string, size_t> &memo) {
    auto it = combs.find(name);
    if (it == combs.end() || on_path.count(name)) return 1;
    if (auto m = memo.find(name); m != memo.end()) return m->second;
    on_path.insert(name);
    size_t n = 1;
    for (const std::string &w : it->second) n = std::min<size_t>(n + paths_below(combs, w, on_path, memo), 1u << 20);
    on_path.erase(name);
    memo[name] = n;
    return n;
}

bool too_many_paths(const std::vector<std::vector<std::string>> &lines) {
    std::map<std::string, std::vector<std::string>> combs;
    for (const auto &w : lines) {
        if (w[0] != "c" || w.size() < 2) continue;
        std::vector<std::string> &m = combs[w[1]];
        for (size_t i = 2; i < w.size(); ++i) m.push_back(member_name(w[i]));
    }
    std::map<std::string, size_t> memo;
    for (const auto &c : combs) {
        std::set<std::string> on_path;
        if (paths_below(combs, c.first, on_path, memo) > kMaxPaths) return true;
    }
    return false;
}

const std::string &scratch_dir() {
    static const std::string dir = [] {
        std::string d = "/tmp/fuzz_geocmd_push_" + std::to_string(getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

int run(struct ged *gedp, const std::vector<std::string> &w) {
    std::vector<const char *> av;
    for (const std::string &s : w) av.push_back(s.c_str());
    av.push_back(nullptr);
    return vud_odov(gedp, (int)w.size(), av.data());
}

// The element size of a bo element letter, or 0 for letters left out.
size_t element_size(char letter) {
    switch (letter) {
        case 'c':
        case 'C':
            return 1;
        case 's':
        case 'S':
            return 2;
        case 'i':
        case 'I':
        case 'f':
            return 4;
        case 'd':
            return 8;
        default:
            return 0;
    }
}

// bo -i of the input bytes and bo -o back: the file written must hold the bytes imported.
void round_trip(struct ged *gedp, const uint8_t *data, size_t size, const std::string &type) {
    const char letter = type.empty() ? 'c' : type[0];
    const size_t esize = element_size(letter);
    if (!esize) return;
    const std::string in = scratch_dir() + "/in", out = scratch_dir() + "/out";
    {
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(data), (std::streamsize)size);
    }
    std::filesystem::remove(out);
    const std::string name = "bin" + std::to_string(letter);
    if (db_lookup(gedp->dbip, name.c_str(), 0)) return;
    if (run(gedp, {"bo", "-i", "u", std::string(1, letter), name, in}) != GED_OK) return;
    const size_t kept = size / esize * esize;
    const int exported = run(gedp, {"bo", "-o", out, name});
    if (kept == 0) {
        if (exported == GED_OK) abort();
        return;
    }
    if (exported != GED_OK) abort();
    std::ifstream f(out, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (back.size() != kept || memcmp(back.data(), data, kept) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), zu_opterr = 0, true);
    (void)env;

    const std::vector<std::vector<std::string>> lines =
        fuzz::lines_of(data, size, kMaxLines, kMaxWords, kMaxWord);
    if (too_many_paths(lines)) return 0;
    fuzz::LineDb db(kMaxObjects);
    if (!db.ok()) return 0;
    struct rt_wdb *wdbp = wdb_dbopen(db.dbip(), RT_WDB_TYPE_DB_INMEM);
    size_t objects = 0;

    for (const auto &w : lines) {
        if (w.size() >= 2 && (w[0] == "o" || w[0] == "e" || w[0] == "c")) {
            if (objects++ >= kMaxObjects) continue;
            if (w[0] == "o") {
                const point_t lo = {0, 0, 0}, hi = {1, 1, 1};
                mk_rpp(wdbp, w[1].c_str(), lo, hi);
            } else if (w[0] == "e") {
                const point_t c = {1, 2, 3};
                mk_sph(wdbp, w[1].c_str(), c, 2.0);
            } else {
                write_comb(wdbp, w);
            }
            continue;
        }
        if (w[0] == "b") {
            round_trip(db.gedp(), data, size, w.size() > 1 ? w[1] : "");
            continue;
        }
        if (!commands().count(w[0])) continue;
        run(db.gedp(), w);
    }
    return 0;
}
