// Fuzz target: the input is a little program of writer calls into an in-memory database. Each
// step picks a writer and its arguments (any number, NaN and infinities among them, zero and
// negative sizes, capped counts, any operator letter, name and region kind), keeping clear of
// the calls' fatal paths (wrong handles and records, appends to primitives). Every write that
// returns 0 must read back (check_reads_back says how far).
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/datum.h>
#include <tracer/wdb.h>
#include <zu/malloc.h>

#include "fuzz_input.h"

namespace {

// Reads the input front to back; past its end every read gives zeros.
class Input {
  public:
    // Keeps pointers into the caller's buffer, which must outlive this object. For an empty input
    // p_ equals end_, so done() holds at once and byte() reads nothing.
    Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool done() const { return p_ >= end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    // Gives 0 to n - 1, so n must be positive. One byte is used, so a result above 255 is out of
    // reach.
    int small(int n) { return byte() % n; }
    // A number: often a special value, else a small integer, else eight raw bytes.
    double number() {
        // Selectors 0 to 6 give the special values, 7 to 11 quarter steps from -32 to 31.75. Once
        // the input has run out the selector is 0, so each further number is NaN, not zero.
        switch (byte() % 12) {
            case 0: return NAN;
            case 1: return INFINITY;
            case 2: return -INFINITY;
            case 3: return 0.0;
            // A remainder of 0 gives -0.0, which compares equal to zero but keeps its sign bit.
            case 4: return -(double)(byte() % 10);
            case 5: {
                double d;
                uint8_t raw[8];
                for (uint8_t &b : raw) b = byte();
                memcpy(&d, raw, 8);
                return d;
            }
            case 6: return 1e-40;
            default: return (double)(int8_t)byte() / 4.0;
        }
    }
    void vec(fastf_t *v, int n = 3) {
        for (int k = 0; k < n; k++) v[k] = number();
    }
    // A count from -2 to `cap`.
    long count(int cap) { return (long)(byte() % (cap + 3)) - 2; }
    // A name: one of a few shared ones (so calls meet each other's objects), or raw bytes.
    std::string name() {
        static const char *const kNames[] = {"a", "b", "c", "r", "make_hole_0", "_GLOBAL", ""};
        const int pick = byte() % 10;
        if (pick < 7) return kNames[pick];
        std::string s;
        // Draws up to 11 characters. NUL bytes are read but dropped: the writers get the name
        // through c_str() and would see it end there, while the std::string would go on. The
        // result may be empty.
        for (int k = byte() % 12; k > 0; k--) {
            const char c = (char)byte();
            if (c) s.push_back(c);
        }
        return s;
    }

  private:
    const uint8_t *p_;
    const uint8_t *end_;
};

// False both for a name that is not in the database and for one that holds something else; a
// caller that must tell these apart needs its own db_lookup.
bool is_comb(struct db_i *dbip, const std::string &name) {
    const struct directory *dp = db_lookup(dbip, name.c_str(), 0);
    return dp && (dp->d_flags & RT_DIR_COMB);
}

// A written object reads back. It must be stored under its name with its bytes; combinations
// (whose trees the writers build) must also import. Primitives are read through their kind's
// import too (unless `import` is false), but a refusal there is the kind's own validity rule (a
// particle with a negative radius, an elliptical torus whose section does not fit), which the
// writers do not check. Solids that read other objects or files while importing (extrusions,
// terrains, bitmaps, volumes) are checked by their bytes alone: what they name may be missing,
// of another kind, or the solid itself.
void check_reads_back(struct rt_wdb *wdbp, const std::string &name, bool import) {
    struct directory *dp = db_lookup(wdbp->wdb_dbip, name.c_str(), 0);
    if (!dp) abort();
    struct zu_external ext;
    // The stored bytes are fetched only to prove that they can be, and are released at once; the
    // import below goes by name and does not use them.
    if (db_get_external(&ext, dp, wdbp->wdb_dbip) < 0) abort();
    zu_free_external(&ext);
    if (!import) return;
    struct rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // A negative result is fatal for a combination and passes silently for any other object. Only
    // a result of 0 or more leads to rt_db_free_internal.
    const int got = wdb_import(wdbp, &ip, name.c_str(), nullptr);
    if (got < 0 && (dp->d_flags & RT_DIR_COMB)) {
        fprintf(stderr, "combination '%s' does not read back\n", name.c_str());
        abort();
    }
    if (got >= 0) rt_db_free_internal(&ip);
}

// One writer call into the object `name`; the writer's result. `import` is cleared for solids
// whose import reads other objects.
int step(Input &in, struct rt_wdb *wdbp, std::string &name, bool &import) {
    name = in.name();
    import = true;
    // n points into the caller's string, so name must stay unchanged while a writer may still use
    // n. The hole case can clear it because it does not use n.
    const char *n = name.c_str();
    point_t p;
    vect_t a, b, c, d, e;
    // Selectors 0 to 25 have labels and 26 falls to the default; 20 and 21 share a body, which
    // doubles the share of combinations. A new label 26 needs the 27 raised too, or the default is
    // never reached.
    switch (in.small(27)) {
        case 0: {
            in.vec(p), in.vec(a);
            return mk_rpp(wdbp, n, p, a);
        }
        case 1: {
            // Eight points of three coordinates, enough for mk_arb8. All 24 are read before the
            // kind is picked, so each kind gets a full array.
            fastf_t pts[24];
            in.vec(pts, 24);
            const int kind = in.small(5);
            int (*writers[5])(struct rt_wdb *, const char *, const fastf_t *) = {
                mk_arb4, mk_arb5, mk_arb6, mk_arb7, mk_arb8};
            return writers[kind](wdbp, n, pts);
        }
        case 2: {
            in.vec(p), in.vec(a), in.vec(b);
            // C++ leaves the order in which arguments are evaluated to the compiler, so which
            // number gets the earlier bytes may differ between builds. The same holds for the
            // other calls that read input several times in their argument list.
            return mk_wedge(wdbp, n, p, a, b, in.number(), in.number(), in.number(), in.number());
        }
        case 3:
            in.vec(p);
            return mk_sph(wdbp, n, p, in.number());
        case 4:
            in.vec(p), in.vec(a), in.vec(b), in.vec(c);
            return mk_ell(wdbp, n, p, a, b, c);
        case 5:
            in.vec(p), in.vec(a), in.vec(b), in.vec(c), in.vec(d), in.vec(e);
            return mk_tgc(wdbp, n, p, a, b, c, d, e);
        case 6:
            in.vec(p), in.vec(a);
            switch (in.small(4)) {
                case 0: return mk_rcc(wdbp, n, p, a, in.number());
                case 1: return mk_trc_h(wdbp, n, p, a, in.number(), in.number());
                case 2: return mk_trc_top(wdbp, n, p, a, in.number(), in.number());
                default: return mk_cone(wdbp, n, p, a, in.number(), in.number(), in.number());
            }
        case 7:
            in.vec(p), in.vec(a), in.vec(b);
            return mk_hyp(wdbp, n, p, a, b, in.number(), in.number());
        case 8:
            in.vec(p), in.vec(a), in.vec(b);
            switch (in.small(4)) {
                case 0: return mk_rpc(wdbp, n, p, a, b, in.number());
                case 1: return mk_rhc(wdbp, n, p, a, b, in.number(), in.number());
                case 2: return mk_epa(wdbp, n, p, a, b, in.number(), in.number());
                default: return mk_ehy(wdbp, n, p, a, b, in.number(), in.number(), in.number());
            }
        case 9:
            in.vec(p), in.vec(a);
            return mk_particle(wdbp, n, p, a, in.number(), in.number());
        case 10:
            in.vec(p), in.vec(a), in.vec(b);
            switch (in.small(3)) {
                case 0: return mk_tor(wdbp, n, p, a, in.number(), in.number());
                case 1: return mk_eto(wdbp, n, p, a, b, in.number(), in.number());
                default: in.vec(c); return mk_hrt(wdbp, n, p, a, b, c, in.number());
            }
        case 11: {
            // The cap equals the eight slots of pts and must not outgrow them. All 40 values are
            // read whatever the count, and a negative count is turned into 0 below, because as a
            // size_t -2 would be a huge number.
            const long count = in.count(8);
            std::vector<fastf_t> values(5 * 8);
            in.vec(values.data(), 5 * 8);
            const fastf_t *pts[8];
            for (int k = 0; k < 8; k++) pts[k] = &values[5 * k];
            const int method = (int)in.count(4);
            return mk_metaball(wdbp, n, count > 0 ? (size_t)count : 0, method, in.number(), pts);
        }
        case 12: {
            // As with the metaball, the cap equals the length of the array, here eight planes of
            // four numbers, and negative draws become 0.
            const long neqn = in.count(8);
            plane_t eqn[8];
            for (plane_t &pl : eqn) in.vec(pl, 4);
            return mk_arbn(wdbp, n, neqn > 0 ? (size_t)neqn : 0, eqn);
        }
        case 13: {
            // Two to four curves with ppc from 1 to 4. Each curve has room for one point more than
            // ppc, so ppc 4 means 15 numbers, and the extra point is filled as well rather than
            // left uninitialised.
            const size_t ncurves = 2 + in.small(3), ppc = 1 + in.small(4);
            auto **curves = static_cast<fastf_t **>(zu_malloc(ncurves * sizeof(fastf_t *), "ars"));
            for (size_t i = 0; i < ncurves; i++) {
                curves[i] = static_cast<fastf_t *>(
                    zu_malloc(3 * (ppc + 1) * sizeof(fastf_t), "ars curve"));
                in.vec(curves[i], (int)(3 * (ppc + 1)));
            }
            return mk_ars(wdbp, n, ncurves, ppc, curves);
        }
        case 14: {
            const size_t nv = 3 + in.small(6), nf = in.small(6);
            std::vector<fastf_t> verts(3 * nv);
            in.vec(verts.data(), (int)verts.size());
            // The spare element keeps data() a usable pointer when nf is 0, as an empty vector may
            // return null.
            std::vector<int> faces(3 * nf + 1);
            // Vertex indices stay below nv, and the normal indices further down below 3, so each
            // names an element that exists; only the coordinates are arbitrary.
            for (size_t k = 0; k < 3 * nf; k++) faces[k] = in.small((int)nv);
            std::vector<fastf_t> thick(nf + 1), normals(9);
            in.vec(thick.data(), (int)nf);
            in.vec(normals.data(), 9);
            std::vector<int> fnorm(3 * nf + 1);
            for (size_t k = 0; k < 3 * nf; k++) fnorm[k] = in.small(3);
            const unsigned char mode = 1 + in.small(4);
            const size_t nn = in.small(2) ? 3 : 0, nuv = in.small(2) ? 3 : 0;
            return mk_bot_w_normals_and_uvs(wdbp, n, mode, 1 + in.small(3), in.byte(), nv, nf,
                                            verts.data(), faces.data(),
                                            in.small(2) ? thick.data() : nullptr, nullptr, nn,
                                            normals.data(), fnorm.data(), nuv, normals.data(),
                                            fnorm.data());
        }
        case 15:
            import = false;
            in.vec(p), in.vec(a), in.vec(b), in.vec(c);
            return mk_extrusion(wdbp, n, in.name().c_str(), p, a, b, c, in.byte());
        case 16: {
            mat_t m;
            in.vec(m, 16);
            import = false;
            const std::string src = in.name();
            const size_t w = in.byte(), h = in.byte();
            switch (in.small(5)) {
                case 0: return mk_dsp(wdbp, n, src.c_str(), w, h, m);
                case 1: return mk_dsp_obj(wdbp, n, src.c_str(), w, h, m);
                case 2: return mk_ebm(wdbp, n, src.c_str(), w, h, in.number(), m);
                case 3: return mk_ebm_obj(wdbp, n, src.c_str(), w, h, in.number(), m);
                default:
                    in.vec(a);
                    return mk_vol(wdbp, n, (char)in.byte(), src.c_str(), w, h, in.byte(),
                                  in.byte(), in.byte(), a, m);
            }
        }
        case 17:
            return mk_constraint(wdbp, n);
        case 18: {
            struct zu_attribute_value_set avs;
            zu_avs_init_empty(&avs);
            zu_avs_add(&avs, in.name().c_str(), in.name().c_str());
            const int ret = mk_material(wdbp, n, in.name().c_str(), in.name().c_str(),
                                        in.name().c_str(), &avs, nullptr, &avs, nullptr);
            zu_avs_free(&avs);
            return ret;
        }
        case 19: {
            // Memory kinds and unknown ones; a count of up to 16 elements of at most 8 bytes.
            uint8_t bytes[128];
            for (uint8_t &x : bytes) x = in.byte();
            int kind = in.small(24);
            // Draws 20 to 23 become 40 to 43, so kinds 20 to 39 are not tried.
            if (kind >= 20) kind += 20;
            return mk_binunif(wdbp, n, bytes, kind, in.count(16));
        }
        case 20: case 21: {
            // Members with any operator letter; appends only to combinations.
            struct zu_list head;
            ZU_LIST_INIT(&head);
            for (int k = in.small(5); k > 0; k--) {
                mat_t m;
                const bool with_mat = in.small(2);
                if (with_mat) in.vec(m, 16);
                // Three draws in four take one of the operators u, - and +; the rest take any
                // byte, 0 included.
                const int op = in.small(4) ? "u-+"[in.small(3)] : in.byte();
                mk_addmember(in.name().c_str(), &head, with_mat ? m : nullptr, op);
            }
            const unsigned char rgb[3] = {in.byte(), in.byte(), in.byte()};
            int append = in.small(2);
            // Append is dropped when the name holds something other than a combination but kept
            // when the name is free. The separate lookup is needed because is_comb is false in
            // both cases.
            if (append && db_lookup(wdbp->wdb_dbip, n, 0) && !is_comb(wdbp->wdb_dbip, name))
                append = 0;
            static const char *const kShaders[] = {nullptr, "plastic", "", "{x"};
            static const char *const kArgs[] = {nullptr, "sh=4 sp=.5", "{sh 4}", "=", "a=b {"};
            const int ret = mk_comb(wdbp, n, &head, in.small(3) ? in.small(3) : in.byte(),
                                    kShaders[in.small(4)], kArgs[in.small(5)],
                                    in.small(2) ? rgb : nullptr, (int)in.count(9), in.byte(),
                                    in.byte(), in.byte(), in.byte(), append, in.small(2));
            // mk_comb must use up the member list whether it succeeds or fails; members left on it
            // would be lost when head goes out of scope.
            if (!ZU_LIST_IS_EMPTY(&head)) abort();
            return ret;
        }
        case 22:
            if (in.small(2)) return mk_comb1(wdbp, n, in.name().c_str(), in.small(3));
            return mk_region1(wdbp, n, in.name().c_str(), "plastic", in.small(2) ? "sh=2" : nullptr,
                              nullptr);
        case 23: {
            struct zu_list head;
            mk_pipe_init(&head);
            for (int k = in.small(5); k > 0; k--) {
                in.vec(p);
                mk_add_pipe_pnt(&head, p, in.number(), in.number(), in.number());
            }
            const int ret = mk_pipe(wdbp, n, &head);
            // A result other than 0 and 1 must come with an empty list. With 0 or 1 points may
            // remain, and the mk_pipe_free below releases them before head goes out of scope.
            if (ret != 0 && ret != 1 && !ZU_LIST_IS_EMPTY(&head)) abort();
            mk_pipe_free(&head);
            return ret;
        }
        case 24: {
            fastf_t pos[12], scales[4], normals[12];
            unsigned char rgb[12];
            in.vec(pos, 12), in.vec(scales, 4), in.vec(normals, 12);
            for (unsigned char &x : rgb) x = in.byte();
            const int type = (int)in.count(9);
            // At most 4, since the arrays above hold four points: 12 coordinates, 4 scales, 12
            // normal components and 12 colour bytes.
            const size_t count = in.small(5);
            const bool fits = type >= 0 && type <= 7;
            // Bits 1, 2 and 4 of type ask for colours, scales and normals. An array that a valid
            // type asks for is always passed; any other is passed in one draw out of eight.
            const unsigned char *cols = (fits && (type & 1)) || in.small(8) == 0 ? rgb : nullptr;
            const fastf_t *scas = (fits && (type & 2)) || in.small(8) == 0 ? scales : nullptr;
            const fastf_t *nrms = (fits && (type & 4)) || in.small(8) == 0 ? normals : nullptr;
            // True for a type outside 0 to 7, or for arrays that differ from the type's bits. Type
            // 5 asks for colours and normals: if scales are passed too, the call must return -1.
            // The reverse is not demanded, so a consistent call may fail as well.
            const bool refused = !fits || (cols != nullptr) != ((type & 1) != 0) ||
                                 (scas != nullptr) != ((type & 2) != 0) ||
                                 (nrms != nullptr) != ((type & 4) != 0);
            const int ret = mk_pnts(wdbp, n, type, count, pos, cols, scas, nrms, in.number());
            if (refused && ret != -1) abort();
            return ret;
        }
        case 25: {
            in.vec(p), in.vec(a);
            switch (in.small(5)) {
                case 0: return mk_half(wdbp, n, a, in.number());
                case 1: return mk_grip(wdbp, n, p, a, in.number());
                case 2: return mk_cline(wdbp, n, p, a, in.number(), in.number());
                case 3:
                    return mk_submodel(wdbp, n, in.small(2) ? in.name().c_str() : nullptr,
                                       in.name().c_str(), (int)in.count(3));
                default: {
                    // Zeroed, so the last element in use keeps a null next and ends the chain.
                    // With len 0 there is no chain and nullptr is passed instead.
                    struct rt_datum_internal chain[3] = {};
                    const int len = in.small(4);
                    for (int k = 0; k < len; k++) {
                        chain[k].magic = RT_DATUM_INTERNAL_MAGIC;
                        in.vec(chain[k].V), in.vec(chain[k].DIR);
                        chain[k].W = in.number();
                        if (k > 0) chain[k - 1].next = &chain[k];
                    }
                    return mk_datums(wdbp, n, len ? chain : nullptr);
                }
            }
        }
        default: {
            // Holes through whatever combinations the shared names hold.
            in.vec(p), in.vec(a);
            struct directory *dirs[3];
            int ndirs = 0;
            for (const char *cn : {"a", "b", "r"})
                if (is_comb(wdbp->wdb_dbip, cn)) dirs[ndirs++] = db_lookup(wdbp->wdb_dbip, cn, 0);
            // There is no single written object to check here: the fixed -1 keeps the caller from
            // reading anything back.
            name.clear();
            (void)make_hole(wdbp, p, a, in.number(), ndirs, dirs);
            return -1;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // FUZZ_LOG=1 keeps the log, to see why a replayed input fails.
    if (!getenv("FUZZ_LOG")) fuzz::silence_log();
    Input in(data, size);
    struct db_i *dbip = db_create_inmem();
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    const int unit = in.small(4);
    if (unit == 1) (void)mk_set_conversion(in.number());
    if (unit == 2) (void)mk_conversion(in.name().c_str());
    // done() is tested only between steps, so a step that starts on the last byte still runs to
    // its end on zero bytes. The limit of 24 bounds the work for one input.
    for (int k = 0; k < 24 && !in.done(); k++) {
        std::string name;
        bool import = true;
        if (step(in, wdbp, name, import) == 0) check_reads_back(wdbp, name, import);
    }
    // mk_conv2mm is global and the fuzzer runs many inputs in one process. Without this reset a
    // factor set by one input would scale the next one's objects, and a failure could not be
    // replayed from its input alone.
    mk_conv2mm = 1.0;
    db_close(dbip);
    return 0;
}
