// The lint checks (cyclic paths, missing references, invalid shapes with the ray-traced BoT
// checks) and the text report run on a small in-memory database built from the input lines:
//
//   c NAME [OP]MEMBER ...       a combination (OP one of u - + ^, union when absent); members
//                               may be missing, repeated or cyclic
//   a NAME X1 Y1 Z1 ... X8 Y8 Z8  an ARB8 (missing numbers are 0)
//   b NAME MODE NV I ...        a BoT of mode 1 to 4 (surface, solid, plate, plate without
//                               obliquity) on NV vertices of a fixed point pattern and faces
//                               of any vertex indices I, three per face
//   x NAME LEN TEXT             an extrusion whose stored body is LEN bytes (at most 400) of
//                               TEXT repeated
//   t NAME LEN KIND TEXT        a terrain whose stored body is LEN bytes of TEXT repeated, with
//                               KIND at the data-source kind's offset when the body reaches it
//   - ARGS ...                  options and object arguments of the run (-C, -M, -I ..., -F ...,
//                               -t #, -v): the checks then run as the command selects them

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/prim/bot.h>
#include <tracer/wdb.h>
#include <zu/external.h>
#include <zu/getopt.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "fuzz_db_lines.h"
#include "fuzz_input.h"
#include "lint/lint_private.h"

namespace {

constexpr size_t kMaxLines = 32;
constexpr size_t kMaxWords = 40;
constexpr size_t kMaxWord = 64;
constexpr size_t kMaxObjects = 24;
constexpr size_t kMaxBody = 400;
constexpr long kMaxVertices = 24;

double number(const std::string &w) {
    const double v = strtod(w.c_str(), nullptr);
    return (v > -1e6 && v < 1e6) ? v : 0.0;
}

void write_comb(struct rt_wdb *wdbp, const std::vector<std::string> &w) {
    struct zu_list head;
    ZU_LIST_INIT(&head);
    for (size_t k = 2; k < w.size(); k++) {
        std::string m = w[k];
        int op = 'u';
        if (!m.empty() && strchr("u-+^", m[0]) && m.size() > 1) {
            op = m[0] == '^' ? 'u' : m[0];
            m = m.substr(1);
        }
        mk_addmember(m.c_str(), &head, nullptr, op);
    }
    mk_comb(wdbp, w[1].c_str(), &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    mk_freemembers(&head);
}

void write_arb(struct rt_wdb *wdbp, const std::vector<std::string> &w) {
    fastf_t pts[24] = {};
    for (size_t k = 0; k < 24 && k + 2 < w.size(); k++) pts[k] = number(w[k + 2]);
    mk_arb8(wdbp, w[1].c_str(), pts);
}

void write_bot(struct rt_wdb *wdbp, const std::vector<std::string> &w) {
    if (w.size() < 4) return;
    const long mode = strtol(w[2].c_str(), nullptr, 10);
    long nv = strtol(w[3].c_str(), nullptr, 10);
    if (mode < 1 || mode > 4 || nv < 0 || nv > kMaxVertices) return;
    // The corners of a unit cube, then of cubes moved along x.
    std::vector<fastf_t> v;
    for (long i = 0; i < nv; i++) {
        const long c = i % 8;
        v.insert(v.end(), {static_cast<fastf_t>((c & 1) + 1.001 * (i / 8)),
                           static_cast<fastf_t>((c >> 1) & 1), static_cast<fastf_t>((c >> 2) & 1)});
    }
    std::vector<int> f;
    for (size_t k = 4; k < w.size(); k++) f.push_back(static_cast<int>(strtol(w[k].c_str(), nullptr, 10)));
    f.resize(f.size() - f.size() % 3);
    std::vector<fastf_t> thick(f.size() / 3, 0.1);
    mk_bot(wdbp, w[1].c_str(), static_cast<unsigned char>(mode), RT_BOT_CCW, 0,
           static_cast<size_t>(nv), f.size() / 3, v.data(), f.data(),
           mode >= 3 ? thick.data() : nullptr, nullptr);
}

// An object of the given kind whose stored body is written as it stands.
void write_raw(struct rt_wdb *wdbp, const std::string &name, int minor, size_t len,
               const std::string &text, int kind) {
    if (len > kMaxBody || text.empty()) return;
    struct zu_external body;
    body.ext_magic = ZU_EXTERNAL_MAGIC;
    body.ext_nbytes = len;
    body.ext_buf = static_cast<uint8_t *>(zu_malloc(len ? len : 1, "body"));
    for (size_t i = 0; i < len; i++) body.ext_buf[i] = static_cast<uint8_t>(text[i % text.size()]);
    if (kind >= 0 && len > 138) body.ext_buf[138] = static_cast<uint8_t>(kind);
    struct zu_external obj;
    db5_export_object3(&obj, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, name.c_str(), 0, nullptr,
                       &body, DB5_MAJORTYPE_ZARVIK, minor, DB5_ZZZ_UNCOMPRESSED,
                       DB5_ZZZ_UNCOMPRESSED);
    wdb_export_external(wdbp, &obj, name.c_str(), RT_DIR_SOLID, static_cast<unsigned char>(minor));
    zu_free_external(&obj);
    zu_free_external(&body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static const bool env = (setenv("GED_NO_PLUGIN_SCAN", "1", 1), zu_opterr = 0, true);
    (void)env;

    const std::vector<std::vector<std::string>> lines =
        fuzz::lines_of(data, size, kMaxLines, kMaxWords, kMaxWord);
    fuzz::LineDb db(kMaxObjects);
    if (!db.ok()) return 0;
    struct rt_wdb *wdbp = wdb_dbopen(db.dbip(), RT_WDB_TYPE_DB_INMEM);
    size_t objects = 0;
    std::vector<std::string> args;

    for (const auto &w : lines) {
        if (w[0] == "-") {
            args.insert(args.end(), w.begin() + 1, w.end());
            continue;
        }
        if (w.size() < 2 || objects++ >= kMaxObjects) continue;
        if (w[0] == "c") {
            write_comb(wdbp, w);
        } else if (w[0] == "a") {
            write_arb(wdbp, w);
        } else if (w[0] == "b") {
            write_bot(wdbp, w);
        } else if (w[0] == "x" && w.size() >= 4) {
            write_raw(wdbp, w[1], ID_EXTRUDE, strtoul(w[2].c_str(), nullptr, 10), w[3], -1);
        } else if (w[0] == "t" && w.size() >= 5) {
            write_raw(wdbp, w[1], ID_DSP, strtoul(w[2].c_str(), nullptr, 10), w[4], w[3][0]);
        }
    }

    if (args.empty()) {
        // The three ordinary checks and the report, called directly.
        lint_data ld;
        ld.gedp = db.gedp();
        lint_cyclic_check(ld);
        lint_missing_check(ld);
        lint_invalid_shape_check(ld);
        struct zu_vls out;
        zu_vls_init(&out);
        lint_summary(&out, ld);
        zu_vls_free(&out);
    } else {
        // The command with the input's options, of those that write nothing outside the result
        // and sample for no time (the ray-trace mode samples for seconds per object).
        static const std::set<std::string> allowed = {"-C", "-M", "-I", "-F", "-t", "-v",
                                                      "-CM", "--min-tri-area", "-name", "-type",
                                                      "-h"};
        std::vector<const char *> av = {"lint"};
        for (const std::string &a : args)
            if (a[0] != '-' || allowed.count(a)) av.push_back(a.c_str());
        av.push_back(nullptr);
        vud_odov(db.gedp(), static_cast<int>(av.size() - 1), av.data());
    }
    return 0;
}
