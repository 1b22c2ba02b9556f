// Writes the generated seeds of the fuzz targets into the corpus folder given as the only
// argument (fuzz/corpus): every sample object in the stored forms its readers take, NMG models
// holding every record kind of the external form, and search expressions that test every kind.
// The files are made by the library's own writers, so they follow any change of those forms.

#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_io.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <dbwrite/wdb.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/prim/sketch.h>
#include <tracer/db5.h>
#include <tracer/edit.h>
#include <tracer/binunif.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ebm.h>
#include <tracer/raytrace.h>
#include <tracer/prim/hf.h>
#include <tracer/prim/vol.h>
#include <tracer/search.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <icv/apngmini.h>
#include <icv/icv.h>
#include <nurbsolid/cdt_mesh.h>
#include <nurbsolid/cdt_repair.h>
#include <nurbsolid/tree_cache.h>
#include <measure/vedu.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../fuzz_edit_arbn_ars_sketch.h"
#include "../fuzz_fb.h"
#include "../fuzz_icv.h"
#include "../fuzz_jt_topology.h"
#include "../fuzz_vedu.h"
#include "archive/memory_archive.h"
#include "brep_fixture.h"
#include "jt_bytes.h"
#include "ns_fixtures.h"
#include "ns_test_solids_more.h"
#include "sample_objects.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool g_failed = false;

void fail(const std::string &what) {
    fprintf(stderr, "seedgen: %s\n", what.c_str());
    g_failed = true;
}

void write_bytes(const std::string &path, const Bytes &bytes) {
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp || fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size())
        fail("cannot write " + path);
    if (fp) fclose(fp);
}

// Seeds whose bytes carry a creation time or a freshly made id differ on every run. An existing
// seed of the same size is kept, so that regenerating the corpus leaves the tree unchanged.
void write_bytes_keeping(const std::string &path, const Bytes &bytes) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) == bytes.size()) return;
    write_bytes(path, bytes);
}

Bytes take_external(struct zu_external *ext, uint8_t prefix_byte, bool prefixed) {
    Bytes b;
    if (prefixed) b.push_back(prefix_byte);
    b.insert(b.end(), ext->ext_buf, ext->ext_buf + ext->ext_nbytes);
    zu_free_external(ext);
    return b;
}

// Each sample as one stored v5 object, after the target's mode byte (0: a whole object).
void internal5_seeds(const std::string &dir) {
    struct db_i *dbip = db_create_inmem();
    for (const fuzz::SampleKind &k : fuzz::sample_kinds()) {
        struct rt_db_internal ip;
        fuzz::make_sample(k, &ip);
        struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        if (rt_db_cvt_to_ext5(&ext, k.name, &ip, dbip, ip.idb_major_type, 1.0) == 0)
            write_bytes(dir + "/gen_" + k.name, take_external(&ext, 0, true));
        else
            fail(std::string("no v5 form for ") + k.name);
        rt_db_free_internal(&ip);
    }
    db_close(dbip);
}

// One v5 database holding every sample, and one older-format database per sample kind that has
// an older form.
void reader_seeds(const std::string &dir) {
    const std::string v5 = dir + "/gen_v5_samples.g";
    remove(v5.c_str());
    struct rt_wdb *w = wdb_fopen_v(v5.c_str(), 5);
    if (!w) return fail("cannot create " + v5);
    for (const fuzz::SampleKind &k : fuzz::sample_kinds()) {
        struct rt_db_internal ip;
        fuzz::make_sample(k, &ip);
        if (wdb_put_internal(w, k.name, &ip, 1.0) != 0) fail(std::string("cannot store ") + k.name);
    }
    wdb_close(w);

    for (const fuzz::SampleKind &k : fuzz::sample_kinds()) {
        if (!OBJ[k.id].ft_export4) continue;
        struct rt_db_internal ip;
        fuzz::make_sample(k, &ip);
        struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        // A record that the v4 form cannot hold (a spindle torus) has no v4 seed.
        if (OBJ[k.id].ft_export4(&ext, &ip, 1.0, nullptr) != 0) {
            zu_free_external(&ext);
            rt_db_free_internal(&ip);
            continue;
        }
        const std::string path = dir + "/gen_v4_" + k.name + ".g";
        FILE *fp = fopen(path.c_str(), "wb");
        if (!fp || db_fwrite_ident(fp, "seed", 1.0) != 0 ||
            db_fwrite_external(fp, k.name, &ext) != 0)
            fail("cannot write " + path);
        zu_free_external(&ext);
        if (fp) fclose(fp);
        rt_db_free_internal(&ip);
    }
}

// The sketch sample in both stored forms as written, cut short, claiming more vertices than it
// holds, and with a segment tag no reader knows.
void sketch_seeds(const std::string &dir) {
    const fuzz::SampleKind *kind = nullptr;
    for (const fuzz::SampleKind &k : fuzz::sample_kinds())
        if (k.id == ID_SKETCH) kind = &k;
    if (!kind) return fail("no sketch sample");
    for (int v4 = 0; v4 < 2; v4++) {
        struct rt_db_internal ip;
        fuzz::make_sample(*kind, &ip);
        struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        if ((v4 ? OBJ[ID_SKETCH].ft_export4 : OBJ[ID_SKETCH].ft_export5)(&ext, &ip, 1.0,
                                                                         nullptr) != 0) {
            rt_db_free_internal(&ip);
            return fail("cannot export the sketch");
        }
        rt_db_free_internal(&ip);
        const Bytes whole(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
        zu_free_external(&ext);
        const size_t counts = v4 ? 90 : 72;          // the vertex count
        const size_t first_seg = (v4 ? 102 : 80) + 16 * 6;
        struct Variant {
            const char *name;
            Bytes bytes;
        } variants[] = {{"truncated", whole}, {"inflated", whole}, {"badtag", whole}};
        variants[0].bytes.resize(whole.size() - (v4 ? 200 : 9));
        variants[1].bytes[counts] = 0x7f;
        std::memcpy(&variants[2].bytes[first_seg + 12 * 4 + 28], "abcd", 4);
        for (Variant &var : variants) {
            const std::string path =
                dir + "/gen_sketch_v" + (v4 ? "4_" : "5_") + var.name + ".g";
            remove(path.c_str());
            struct zu_external body = {ZU_EXTERNAL_MAGIC, var.bytes.size(), var.bytes.data()};
            if (v4) {
                std::memcpy(&var.bytes[2], "sk", 2);  // the name a v4 database keeps in place
                FILE *fp = fopen(path.c_str(), "wb");
                if (!fp || db_fwrite_ident(fp, "seed", 1.0) != 0 ||
                    fwrite(var.bytes.data(), 1, var.bytes.size(), fp) != var.bytes.size())
                    fail("cannot write " + path);
                if (fp) fclose(fp);
                continue;
            }
            struct zu_external object;
            db5_export_object3(&object, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, "sk", 0, nullptr,
                               &body, DB5_MAJORTYPE_ZARVIK, ID_SKETCH, DB5_ZZZ_UNCOMPRESSED,
                               DB5_ZZZ_UNCOMPRESSED);
            struct rt_wdb *w = wdb_fopen_v(path.c_str(), 5);
            if (!w || wdb_export_external(w, &object, "sk", RT_DIR_SOLID, ID_SKETCH) != 0)
                fail("cannot write " + path);
            if (w) wdb_close(w);
            zu_free_external(&object);
        }
    }
}

const struct zn_tol kTol = ZN_TOL_INIT_STD;

// A tetrahedron shell whose loops, faces, shell and region carry their boxes, and a wire edge
// on a line in the same shell.
struct model *boxed_model() {
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    struct vertex *v[4] = {nullptr, nullptr, nullptr, nullptr};
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    struct faceuse *fus[4];
    for (int f = 0; f < 4; f++) {
        struct vertex **vp[3] = {&v[faces[f][0]], &v[faces[f][1]], &v[faces[f][2]]};
        fus[f] = nmg_cmface(s, vp, 3);
    }
    const point_t pts[4] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
    for (int i = 0; i < 4; i++) nmg_vertex_gv(v[i], pts[i]);
    for (struct faceuse *fu : fus) nmg_fu_planeeqn(fu, &kTol);
    struct edgeuse *wire = nmg_me(nullptr, nullptr, s);
    nmg_vertex_g(wire->vu_p->v_p, 20, 0, 0);
    nmg_vertex_g(wire->eumate_p->vu_p->v_p, 20, 5, 0);
    nmg_edge_g(wire);
    nmg_rebound(m, &kTol);
    return m;
}

fastf_t *knots01(int order) {
    auto *k = static_cast<fastf_t *>(zu_malloc(2 * order * sizeof(fastf_t), "seed knots"));
    for (int i = 0; i < 2 * order; i++) k[i] = i < order ? 0.0 : 1.0;
    return k;
}

// A bicubic patch trimmed by its four edges: a parameter-space line, a rational line in space
// and two piecewise-linear curves; boxes recomputed.
struct model *nurbs_model() {
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    struct vertex *v[4] = {nullptr, nullptr, nullptr, nullptr};
    struct faceuse *fu = nmg_cface(s, v, 4);
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
    const fastf_t uv[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; i++) nmg_vertex_g(v[i], 10 * uv[i][0], 10 * uv[i][1], 0);
    auto *mesh = static_cast<fastf_t *>(zu_malloc(16 * 3 * sizeof(fastf_t), "seed mesh"));
    for (int i = 0; i < 16; i++) {
        mesh[3 * i] = 10 * (i % 4) / 3.0;
        mesh[3 * i + 1] = 10 * (i / 4) / 3.0;
        mesh[3 * i + 2] = 0.5 * (i % 5);
    }
    nmg_face_g_snurb(fu, 4, 4, 8, 8, knots01(4), knots01(4), 4, 4,
                     RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT), mesh);
    for (struct faceuse *f : {fu, fu->fumate_p}) {
        struct loopuse *lu = (struct loopuse *)f->lu_hd.forw;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            for (int i = 0; i < 4; i++)
                if (eu->vu_p->v_p == v[i]) nmg_vertexuse_a_cnurb(eu->vu_p, uv[i]);
        }
    }
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    int n = 0;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (n == 0) {
            auto *p = static_cast<fastf_t *>(zu_malloc(6 * sizeof(fastf_t), "seed uv points"));
            const fastf_t uvw[6] = {0, 0, 1, 1, 0, 1};
            std::memcpy(p, uvw, sizeof uvw);
            nmg_edge_g_cnurb(eu, 2, 4, knots01(2), 2,
                             RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_UV, RT_NURB_PT_RATIONAL), p);
        } else if (n == 1) {
            auto *p = static_cast<fastf_t *>(zu_malloc(8 * sizeof(fastf_t), "seed xyzw points"));
            const fastf_t xyzw[8] = {10, 0, 0, 1, 10, 10, 0, 1};
            std::memcpy(p, xyzw, sizeof xyzw);
            nmg_edge_g_cnurb(eu, 2, 4, knots01(2), 2,
                             RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, RT_NURB_PT_RATIONAL), p);
        } else {
            nmg_edge_g_cnurb_plinear(eu);
        }
        n++;
    }
    nmg_rebound(m, &kTol);
    return m;
}

// The NMG writer never stores region, shell and loop boxes, but the reader takes them. The
// form is rewritten here with one box record after each region, shell and loop: every
// subscript shifts to make room, and each region, shell and loop then names its box. Record
// sizes and the offsets of the fields that hold subscripts, by kind (0 model .. 20 vertex_g).
constexpr int kNmgHeader5 = 108, kNmgHeader4 = 128, kNmgGranule = 128;
constexpr int kNmgRecordKinds = 21, kNmgKinds = 26;
constexpr int kNmgRecordSize[kNmgRecordKinds] = {16, 28, 52, 48, 52, 40, 24, 44, 52, 40, 12,
                                                 52, 52, 12, 60, 36, 24, 28, 28, 16, 28};
const std::vector<int> kNmgSubscriptFields[kNmgRecordKinds] = {
    {8, 12},                                     // model: r_hd
    {4, 8, 12, 16, 20, 24},                      // region: l, m_p, ra_p, s_hd
    {},                                          // region_a
    {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44},  // shell: l, r_p, sa_p, fu_hd, lu_hd, eu_hd, vu_p
    {},                                          // shell_a
    {4, 8, 12, 16, 24, 32, 36},                  // faceuse: l, s_p, fumate_p, f_p, lu_hd
    {4, 8, 12, 16},                              // face: l, fu_p, g
    {4, 8},                                      // face_g_plane: f_hd
    {4, 8, 28, 32, 48},                          // face_g_snurb: f_hd, knots, points
    {4, 8, 12, 16, 24, 32, 36},                  // loopuse: l, up, lumate_p, l_p, down_hd
    {4, 8},                                      // loop: lu_p, lg_p
    {},                                          // loop_a
    {4, 8, 12, 16, 20, 24, 28, 32, 44, 48},      // edgeuse: l, l2, up, mates, e_p, vu_p, g
    {4},                                         // edge: eu_p
    {4, 8},                                      // edge_g_lseg: eu_hd2
    {4, 8, 20, 32},                              // edge_g_cnurb: eu_hd2, knots, points
    {4, 8, 12, 16, 20},                          // vertexuse: l, up, v_p, a
    {},
    {},          // vertexuse attributes
    {4, 8, 12},  // vertex: vu_hd, vg_p
    {},          // vertex_g
};
// Box kind after each owner kind, the owner's field naming it, and the box's disk magic.
struct NmgBox {
    int owner, box, field;
    const char *magic;
};
constexpr NmgBox kNmgBoxes[] = {{1, 2, 16, "Nr_a"}, {3, 4, 16, "Ns_a"}, {10, 11, 8, "Nl_g"}};

int32_t get_be32(const uint8_t *p) {
    return (int32_t)(((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) |
                     p[3]);
}

void put_be32(uint8_t *p, int32_t v) {
    const uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)(u >> 24), p[1] = (uint8_t)(u >> 16), p[2] = (uint8_t)(u >> 8),
    p[3] = (uint8_t)u;
}

// The form `in` (v4 when `v4`) with boxes spanning [lo, hi] added; empty when it already holds
// boxes or does not parse as expected.
Bytes with_boxes(const Bytes &in, bool v4, const point_t lo, const point_t hi) {
    const size_t header = v4 ? kNmgHeader4 : kNmgHeader5;
    const size_t count_at = v4 ? 24 : 4;
    if (in.size() < header) return {};
    int64_t count[kNmgKinds], added[kNmgKinds] = {};
    for (int k = 0; k < kNmgKinds; k++) count[k] = get_be32(&in[count_at + 4 * k]);
    for (const NmgBox &b : kNmgBoxes) {
        if (count[b.box] != 0) return {};
        added[b.box] = count[b.owner];
    }
    // New subscript of each old one; boxes take the places after their owners' kinds.
    std::vector<int32_t> renumber(1, 0);
    int64_t first_new[kNmgKinds];
    int32_t next = 1;
    for (int k = 0; k < kNmgKinds; k++) {
        first_new[k] = next;
        next += (int32_t)added[k];
        for (int64_t j = 0; j < count[k]; j++) renumber.push_back(next++);
    }
    const auto map = [&](int32_t sub) {
        return sub > 0 && (size_t)sub < renumber.size() ? renumber[(size_t)sub] : sub;
    };

    Bytes out(in.begin(), in.begin() + (long)header);
    size_t at = header;
    for (int k = 0; k < kNmgRecordKinds; k++) {
        put_be32(&out[count_at + 4 * k], (int32_t)(count[k] + added[k]));
        for (int64_t j = 0; j < added[k]; j++) {
            Bytes rec(kNmgRecordSize[k], 0);
            for (const NmgBox &b : kNmgBoxes)
                if (b.box == k) std::memcpy(rec.data(), b.magic, 4);
            zu_cv_htond(&rec[4], lo, 3);
            zu_cv_htond(&rec[28], hi, 3);
            out.insert(out.end(), rec.begin(), rec.end());
        }
        for (int64_t j = 0; j < count[k]; j++) {
            if (at + kNmgRecordSize[k] > in.size()) return {};
            Bytes rec(in.begin() + (long)at, in.begin() + (long)(at + kNmgRecordSize[k]));
            at += kNmgRecordSize[k];
            for (int off : kNmgSubscriptFields[k]) put_be32(&rec[off], map(get_be32(&rec[off])));
            for (const NmgBox &b : kNmgBoxes)
                if (b.owner == k) put_be32(&rec[b.field], (int32_t)(first_new[b.box] + j));
            out.insert(out.end(), rec.begin(), rec.end());
        }
    }
    // The double arrays hold no subscripts.
    const size_t arrays_end = v4 ? header + (size_t)get_be32(&in[20]) * kNmgGranule : in.size();
    if (arrays_end > in.size() || at > arrays_end) return {};
    out.insert(out.end(), in.begin() + (long)at, in.begin() + (long)arrays_end);
    if (v4) {
        out.resize(header + (out.size() - header + kNmgGranule - 1) / kNmgGranule * kNmgGranule, 0);
        put_be32(&out[20], (int32_t)((out.size() - header) / kNmgGranule));
    }
    return out;
}

const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The form of the model read from `form`, or empty when it does not read; with `boxed`, also
// empty unless every region, shell and face loop read carries a box.
Bytes read_and_write(const Bytes &form, bool v4, bool boxed) {
    struct zu_external ext = {ZU_EXTERNAL_MAGIC, form.size(), const_cast<uint8_t *>(form.data())};
    struct model *m = nmg_import(&ext, kIdentity, v4 ? 4 : 5);
    if (!m) return {};
    bool ok = true;
    struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        ok = ok && r->ra_p;
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            ok = ok && s->sa_p;
            struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                struct loopuse *lu;
                ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) ok = ok && lu->l_p->lg_p;
            }
        }
    }
    Bytes out;
    struct zu_external again = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if ((ok || !boxed) && nmg_export(&again, m, 1.0, v4 ? kNmgGranule : 0) == 0)
        out = take_external(&again, 0, false);
    nmg_km(m);
    return out;
}

// Whether the boxed form reads back with its boxes into the model the plain form holds (the
// writer leaves boxes out, so both write the same form).
bool boxes_read_back(const Bytes &boxed, bool v4, const Bytes &plain) {
    const Bytes a = read_and_write(boxed, v4, true);
    return !a.empty() && a == read_and_write(plain, v4, false);
}

void nmg_seeds(const std::string &dir) {
    struct {
        const char *name;
        struct model *(*make)();
    } models[] = {{"boxed", boxed_model}, {"nurbs", nurbs_model}};
    for (const auto &mk : models) {
        struct model *m = mk.make();
        struct {
            const char *suffix;
            int granule;
        } forms[] = {{"_v5", 0}, {"_v4", 128}};
        struct nmgregion *r = (struct nmgregion *)m->r_hd.forw;
        for (const auto &f : forms) {
            struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
            if (nmg_export(&ext, m, 1.0, f.granule) != 0) {
                fail(std::string("no external form for ") + mk.name);
                continue;
            }
            const Bytes plain = take_external(&ext, 0, false);
            const bool v4 = f.granule != 0;
            const point_t lo = {-1, -1, -1}, hi = {30, 30, 30};
            const Bytes boxed = r->ra_p ? with_boxes(plain, v4, r->ra_p->min_pt, r->ra_p->max_pt)
                                        : with_boxes(plain, v4, lo, hi);
            if (!boxes_read_back(boxed, v4, plain))
                fail(std::string("boxes added to ") + mk.name + " do not read back");
            write_bytes(dir + "/gen_" + mk.name + f.suffix, boxed);
        }
        nmg_km(m);
    }
}

// Search expressions after the target's flag byte: every kind name and class that -type knows,
// and parameter tests that read primitives.
void search_seeds(const std::string &dir) {
    static const char *const kExprs[] = {
        "-type ell",      "-type sph",    "-type arb8",
        "-type arb6",     "-type ars",    "-type arbn",
        "-type part",     "-type epa",    "-type ehy",
        "-type bot",      "-type hyp",    "-type annot",
        "-type plate",    "-type volume", "-type shape",
        "-type arb*",     "-not -type c", "-type r -above -type bot",
        "-param V=0*",    "-param A>1",   "-attr material_id>1 -o -type constrnt",
        "-type material",
    };
    int i = 0;
    for (const char *e : kExprs) {
        Bytes b(1, (uint8_t)(i % 2 ? DB_SEARCH_UNIQUE_OBJECTS : 0));
        b.insert(b.end(), e, e + strlen(e));
        write_bytes(dir + "/gen_" + std::to_string(i++), b);
    }
}

// The tree streams of the square and of the square with a round hole, as the B-rep primitive
// writes them (trim removal on, depth limit 8, tolerance 0.005).
void tree_cache_seeds(const std::string &dir) {
    const std::unique_ptr<ON_Brep> breps[2] = {ns_test::make_square(), ns_test::make_holed_square()};
    const char *names[2] = {"gen_square", "gen_holed_square"};
    for (int i = 0; i < 2; ++i) {
        zarvik::SurfaceTree tree(&breps[i]->m_F[0], true, 8, 0.005);
        zu_external ext = zarvik::write_brep_trees({tree.getRootNode()});
        write_bytes(dir + "/" + names[i], take_external(&ext, 0, false));
    }
}

// The preparation-cache target: the cube's cache object as the cache stores it (in a scratch
// cache folder), the same object announcing one byte more than its block holds, and format
// files of this layout, of older ones and of a newer one.
void cache_entry_seeds(const std::string &dir) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/seedgen_cache_XXXXXX";
    if (!mkdtemp(tmpl)) return fail("cannot make a scratch folder");
    const fs::path cache = fs::path(tmpl) / "cache";
    setenv("LIBTRACER_CACHE", cache.c_str(), 1);
    struct db_i *dbip = db_create_inmem();
    brep_test::store(dbip, "cube", brep_test::cube());
    struct rt_i *rtip = rt_i_create(dbip);
    const char *names[] = {"cube"};
    rt_gettrees(rtip, 1, names, 1);
    rt_free_rti(rtip);
    db_close(dbip);
    unsetenv("LIBTRACER_CACHE");

    Bytes entry;
    std::error_code ec;
    for (const auto &f : fs::recursive_directory_iterator(cache / "objects", ec))
        if (f.is_regular_file()) {
            std::ifstream in(f.path(), std::ios::binary);
            entry.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    fs::remove_all(tmpl, ec);
    if (entry.empty()) return fail("the cube was not stored in the cache");

    Bytes b(1, 0);
    b.insert(b.end(), entry.begin(), entry.end());
    write_bytes_keeping(dir + "/gen_entry", b);
    // The body is the object's last part: its 4-byte size follows the attributes.
    struct db5_raw_internal raw;
    if (db5_get_raw_internal_ptr_len(&raw, entry.data(), entry.size()) && raw.body.ext_nbytes > 4) {
        Bytes longer(1, 0);
        longer.insert(longer.end(), entry.begin(), entry.end());
        const size_t at = 1 + (size_t)(raw.body.ext_buf - entry.data());
        zu_plong(longer.data() + at, zu_glong(raw.body.ext_buf) + 1);
        write_bytes_keeping(dir + "/gen_entry_announces_more", longer);
    }
    for (const char *format : {"3\n", "2\n", "1\n", "0\n", "4\n"}) {
        Bytes f(1, 1);
        f.insert(f.end(), format, format + strlen(format));
        write_bytes(dir + "/gen_format_" + std::string(1, format[0]), f);
    }
}

// Face meshes in their cdtmesh text: one triangle; a square of two live triangles and a removed
// one with normals, a singular point and B-rep edges; an empty reversed mesh.
void cdtmesh_seeds(const std::string &dir) {
    ON_3dPoint pts[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.25}, {0.5, 0.5, -1e-3}};
    ON_3dPoint up(0, 0, 1), tilt(0, 0.6, 0.8);
    FaceMesh one;
    for (int i = 0; i < 3; i++) one.add_point(&pts[i]);
    one.tri_add(MeshTriangle(0, 1, 2));
    one.serialize((dir + "/gen_one_triangle").c_str());

    FaceMesh square;
    for (ON_3dPoint &p : pts) square.add_point(&p);
    square.add_normal(&up);
    square.add_normal(&tilt);
    for (int64_t i = 0; i < 5; i++) square.normal_map[i] = i % 2;
    square.tri_add(MeshTriangle(0, 1, 4));
    square.tri_add(MeshTriangle(1, 2, 4));
    square.tri_add(MeshTriangle(2, 3, 4));
    square.tri_remove(square.triangles_vect[1]);
    square.singularities.insert(3);
    square.brep_edge_points = {0, 1, 2, 3};
    square.brep_edges = {uedge(0, 1), uedge(1, 2), uedge(2, 3), uedge(3, 0)};
    square.face_id = 4;
    square.serialize((dir + "/gen_square").c_str());

    FaceMesh empty;
    empty.m_bRev = true;
    empty.serialize((dir + "/gen_empty").c_str());
}

// Face meshes as the repair dumps them: the failed-seed dumps of a square with one and with two
// edges of its outline left off the B-rep edges (the repair cannot close them), and a grid with
// a point pushed over a neighbouring edge (which the repair patches) in its cdtmesh text.
void cdt_bmesh_seeds(const std::string &dir) {
    std::vector<std::unique_ptr<ON_3dPoint>> store;
    auto point = [&store](FaceMesh &m, double x, double y) {
        store.push_back(std::make_unique<ON_3dPoint>(x, y, 0.0));
        return m.add_point(store.back().get());
    };
    auto up = [&store](FaceMesh &m, int64_t p) {
        store.push_back(std::make_unique<ON_3dPoint>(0.0, 0.0, 1.0));
        m.normal_map[p] = m.add_normal(store.back().get());
    };
    auto bedge = [](FaceMesh &m, int64_t a, int64_t b) {
        m.brep_edges.insert(uedge(a, b));
        m.brep_edge_points.insert(a);
        m.brep_edge_points.insert(b);
    };

    // Repair runs in a scratch directory, where it leaves its dumps
    const std::string scratch = fuzz::scratch_folder("seedgen_cdt");
    if (scratch.empty()) {
        fail("cannot make a scratch directory for the repair dumps");
        return;
    }
    const std::vector<std::vector<std::pair<int, int>>> outlines = {{{0, 1}, {2, 3}, {3, 0}},
                                                                    {{2, 3}, {3, 0}}};
    int n = 0;
    for (const auto &outline : outlines) {
        FaceMesh m;
        m.face_id = n;
        const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto &c : xy) up(m, point(m, c[0], c[1]));
        m.tri_add(MeshTriangle(0, 1, 2));
        m.tri_add(MeshTriangle(0, 2, 3));
        for (const auto &e : outline) bedge(m, e.first, e.second);
        {
            const fuzz::InFolder in_scratch(scratch);
            if (in_scratch.entered()) repair(m);
        }
        std::ifstream in(scratch + "/" + std::to_string(n) + "-failed_seed.cdtmesh", std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) {
            fail("repair wrote no failed-seed dump");
        } else {
            write_bytes(dir + "/gen_failed_seed_" + std::to_string(n), bytes);
        }
        n++;
    }
    std::error_code ec;
    if (!std::filesystem::remove_all(scratch, ec) || ec) fail("cannot remove the scratch directory");

    FaceMesh grid;
    for (int j = 0; j <= 2; j++) {
        for (int i = 0; i <= 2; i++) up(grid, point(grid, i, j));
    }
    grid.points[4]->x = 1.8;  // over the edge from point 1 to point 5
    grid.points[4]->y = 0.5;
    for (int j = 0; j < 2; j++) {
        for (int i = 0; i < 2; i++) {
            const int64_t p = j * 3 + i;
            grid.tri_add(MeshTriangle(p, p + 1, p + 4));
            grid.tri_add(MeshTriangle(p, p + 4, p + 3));
        }
    }
    const int outline[8] = {0, 1, 2, 5, 8, 7, 6, 3};
    for (int k = 0; k < 8; k++) bedge(grid, outline[k], outline[(k + 1) % 8]);
    grid.serialize((dir + "/gen_folded_grid").c_str());
}

// The shape-recognition solids, each alone in a 3dm model: a box, a plate with a hole and with a
// boss, a capped cylinder, a cone, a ring torus, a half-cylinder, an L prism and an open box.
void brep_to_csg_seeds(const std::string &dir) {
    struct Seed {
        const char *name;
        std::unique_ptr<ON_Brep> brep;
    } seeds[] = {
        {"gen_box", ns_test::make_box(-1, 1, -1, 1, -1, 1)},
        {"gen_holed_plate", ns_test::make_holed_plate(0, 4, 0, 4, 0, 1, 2, 2, 0.5)},
        {"gen_boss_plate", ns_test::make_boss_plate()},
        {"gen_cylinder", ns_test::make_capped_cylinder(0, 0, 1, 0, 2)},
        {"gen_cone", ns_test::make_cone(1, 2)},
        {"gen_torus", ns_test::make_torus(2, 0.5)},
        {"gen_half_cylinder", ns_test::make_half_cylinder(1, 2)},
        {"gen_l_prism", ns_test::make_prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1)},
        {"gen_open_box", ns_test::make_open_box(5)},
    };
    for (const Seed &s : seeds) {
        ONX_Model model;
        MemoryArchive out(ON::write3dm);
        if (!s.brep || model.AddModelGeometryComponent(s.brep.get(), nullptr).IsEmpty() || !model.Write(out, 4)) {
            fail(std::string("cannot write ") + s.name);
            continue;
        }
        write_bytes_keeping(dir + "/" + s.name, Bytes(out.Bytes().begin(), out.Bytes().end()));
    }
}

// 3dm models of every version read: a mesh box on a layer with a material, and a point, an
// instance definition of a box B-rep and a reference to it. Versions 5 to 7 are the version-8
// bytes under their header numbers, whose layouts the reader takes alike.
void bk_3dm_model_seeds(const std::string &dir) {
    ONX_Model mesh_model;
    ON_Layer layer;
    layer.SetName(L"Walls");
    layer.SetColor(ON_Color(255, 0, 0));
    layer.m_material_index = 0;
    mesh_model.AddModelComponent(layer);
    ON_Material material;
    material.SetName(L"m1");
    material.m_transparency = 0.5;
    material.m_shine = 128;
    mesh_model.AddModelComponent(material);
    ON_Mesh mesh;
    const double p[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int f[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (int i = 0; i < 8; i++) mesh.SetVertex(i, ON_3dPoint(p[i]));
    for (int i = 0; i < 6; i++) mesh.SetQuad(i, f[i][0], f[i][1], f[i][2], f[i][3]);
    mesh.m_N.SetCount(8);  // vertex normals, so that their buffer is there too
    for (int i = 0; i < 8; i++) mesh.m_N[i] = ON_3fVector(0, 0, 1);
    ON_3dmObjectAttributes mesh_attributes;
    mesh_attributes.SetName(L"Cube");
    mesh_attributes.m_material_index = 0;
    mesh_attributes.SetMaterialSource(ON_ObjectMaterialSource::material_from_object);
    mesh_model.AddModelGeometryComponent(&mesh, &mesh_attributes);

    ONX_Model block_model;
    block_model.AddDefaultLayer(nullptr, ON_Color(0, 0, 0));
    ON_Point point(ON_3dPoint(1, 2, 3));
    block_model.AddModelGeometryComponent(&point, nullptr);
    auto box = ns_test::make_box(-1, 1, -1, 1, -1, 1);
    ON_3dmObjectAttributes box_attributes;
    box_attributes.SetMode(ON::idef_object);
    box_attributes.m_uuid = ON_UuidFromString("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    if (box) block_model.AddModelGeometryComponent(box.get(), &box_attributes);
    ON_InstanceDefinition idef;
    idef.SetName(L"Bolt");
    idef.SetId(ON_UuidFromString("17b3ecda-17ba-4e45-9e67-a2b8d9be520d"));
    ON_SimpleArray<ON_UUID> ids;
    ids.Append(box_attributes.m_uuid);
    idef.SetInstanceGeometryIdList(ids);
    block_model.AddModelComponent(idef);
    ON_InstanceRef ref;
    ref.m_instance_definition_uuid = idef.Id();
    ref.m_xform.m_xform[0][3] = 10;
    block_model.AddModelGeometryComponent(&ref, nullptr);

    for (const auto &[name, model] : {std::pair<const char *, const ONX_Model *>{"mesh", &mesh_model}, {"block", &block_model}}) {
        for (int version : {4, 8}) {
            MemoryArchive out(ON::write3dm);
            if (!model->Write(out, version)) {
                fail(std::string("cannot write the 3dm ") + name + " model");
                continue;
            }
            Bytes bytes(out.Bytes().begin(), out.Bytes().end());
            // The models carry fresh ids and a creation time.
            write_bytes_keeping(dir + "/gen_" + name + "_v" + std::to_string(version), bytes);
            if (version != 8) continue;
            for (char v : {'5', '6', '7'}) {
                bytes[30] = v;
                write_bytes_keeping(dir + "/gen_" + name + "_v" + std::string(1, v), bytes);
            }
        }
    }
}

// The edit target's inputs: a datum parameter text, and command streams for the pipe, the NMG
// model's wire loop and the combination (after two NUL bytes: no knob lines). Numbers are small
// integers (tag 0, then the value as a signed byte).
void edit_command_seeds(const std::string &dir) {
    const std::string datum = "Point: 1 2 3\nLine: 0 0 0 (pnt) 0 0 1 (dir)\n"
                              "Plane: 1 1 1 (pnt) 0 1 0 (dir) 2.5 (scale)\n";
    write_bytes(dir + "/gen_datum_text", Bytes(datum.begin(), datum.end()));
    auto stream = [](uint8_t kind, std::initializer_list<std::initializer_list<int>> cmds) {
        Bytes b = {0, 0, kind};
        for (const auto &cmd : cmds) {
            auto it = cmd.begin();
            const size_t head = (kind == 2) ? 4 : 3;  // combination commands start with a name pick
            for (size_t i = 0; i < head && it != cmd.end(); i++) b.push_back(static_cast<uint8_t>(*it++));
            for (; it != cmd.end(); ++it) {
                b.push_back(0);
                b.push_back(static_cast<uint8_t>(static_cast<int8_t>(*it)));
            }
        }
        return b;
    };
    // Pipe: select (100,0,0), append, set the point's outer diameter, move, delete.
    write_bytes(dir + "/gen_cmd_pipe",
                stream(0, {{0, 4, 3, 100, 0, 0}, {0, 6, 3, 120, 40, 0}, {0, 12, 1, 20},
                           {0, 9, 3, 110, 50, 0}, {1, 8, 0}, {0, 10, 0}}));
    // NMG: prepare the loop, extrude by direction and distance twice, pick and move a vertex.
    write_bytes(dir + "/gen_cmd_nmg",
                stream(1, {{1, 17, 0}, {0, 17, 4, 0, 0, 2, 5}, {0, 17, 4, 0, 0, 1, 3},
                           {0, 13, 1, 2}, {0, 14, 3, 1, 1, 9}}));
    // Combination: add, set the operator, the colour, the region id, delete.
    write_bytes(dir + "/gen_cmd_comb",
                stream(2, {{3, 0, 2, 1, 2}, {0, 0, 4, 2, 1, 3}, {0, 0, 7, 3, 100, 0, 50},
                           {0, 0, 10, 1, 77}, {0, 0, 3, 1, 0}}));
}

// JT files of the layouts the reader takes: version-8 tri-strip and polygon-set elements in both
// byte orders, deflated, stored and with texture coordinates, and version-9 and 10 files of the
// topologically compressed tetrahedron beside a damaged one.
void jt_seeds(const std::string &dir) {
    using jt_test::Segment;
    auto put = [&](const std::string &name, const std::string &file) {
        write_bytes(dir + "/" + name, Bytes(file.begin(), file.end()));
    };
    for (bool le : {true, false}) {
        const std::string order = le ? "le" : "be";
        put("gen_v8_strip_" + order,
            jt_test::jt_file(8, le, {Segment{1, {}}, Segment{7, {jt_test::element(le, 8, 0xAB, 0, jt_test::tristrip_data(le))}}}));
        put("gen_v8_stored_" + order,
            jt_test::jt_file(8, le, {Segment{7, {jt_test::element(le, 8, 0xAB, 0, jt_test::tristrip_data(le, false))}}}));
        put("gen_v10_tetra_" + order,
            jt_test::jt_file(10, le, {Segment{1, {}}, Segment{7, {jt_test::element(le, 10, 0xAB, 1, jt_test::tetra_data(le, true))}},
                                      Segment{7, {jt_test::element(le, 10, 0x9F, 2, jt_test::tetra_data(le))}}}));
    }
    put("gen_v8_polygons", jt_test::jt_file(8, true, {Segment{7, {jt_test::element(true, 8, 0x9F, 0, jt_test::tristrip_data(true))}}}));
    put("gen_v8_texture", jt_test::jt_file(8, true, {Segment{7, {jt_test::element(true, 8, 0xAB, 0, jt_test::tristrip_data(true, true, 1))}}}));
    put("gen_v9_tetra", jt_test::jt_file(9, true, {Segment{7, {jt_test::element(true, 9, 0xAB, 1, jt_test::tetra_data(true))}}}));
}

// Symbol streams of the topology decoder: the closed tetrahedron, the same with attribute masks
// and a hidden polygon, a seed face split twice onto itself, and a face of degree 65 with its
// high-degree mask words.
void jt_topology_seeds(const std::string &dir) {
    auto put = [&](const std::string &name, const jt::TopologyStreams &s) {
        const std::string b = fuzz_jt::encode(s);
        write_bytes(dir + "/" + name, Bytes(b.begin(), b.end()));
    };
    jt::TopologyStreams tetra;
    tetra.vertex_valences = {3, 3, 3, 3};
    tetra.vertex_groups = {10, 11, 12, 13};
    tetra.vertex_flags = {0, 0, 0, 0};
    tetra.face_degrees[1] = {3};
    tetra.face_degrees[0] = {3, 3, 3};
    tetra.face_attribute_masks[1] = {0, 0, 0, 0};
    put("gen_tetrahedron", tetra);
    jt::TopologyStreams masked = tetra;
    masked.face_attribute_masks[1][0] = 0b101;
    masked.vertex_flags[1] = 1;
    put("gen_masks_hidden", masked);
    jt::TopologyStreams split;
    split.vertex_valences = {3};
    split.vertex_groups = {0};
    split.vertex_flags = {0};
    split.face_degrees[1] = {3};
    split.face_attribute_masks[1] = {0};
    split.face_degrees[0] = {0, 0};
    split.split_face_symbols = {1, 1};
    split.split_face_positions = {1, 2};
    put("gen_split", split);
    jt::TopologyStreams high = split;
    high.face_degrees[1] = {65};
    high.face_degrees[0] = {};
    high.split_face_symbols = {};
    high.split_face_positions = {};
    high.high_degree_masks = {0, 0, 0};
    put("gen_high_degree", high);
}

// glTF models built here, after the target's first byte (0: .gltf, 1: .glb): a cube of twelve
// triangles with 16-bit indices and a triangle strip without indices, both with positions in one
// buffer, under a node tree of a matrix, a translation with rotation and scale, and a child that
// reuses the cube's mesh; as JSON with a data: URI buffer and as a binary container.
void gltf_seeds(const std::string &dir) {
    std::string bin;
    auto f32 = [&](float f) { bin.append(reinterpret_cast<const char *>(&f), 4); };
    auto u16 = [&](uint16_t v) { bin.append(reinterpret_cast<const char *>(&v), 2); };
    for (int k = 0; k < 8; ++k) f32(float(k & 1)), f32(float((k >> 1) & 1)), f32(float((k >> 2) & 1));
    const uint16_t cube[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (uint16_t i : cube) u16(i);
    for (int k = 0; k < 4; ++k) f32(float(k & 1)), f32(float(k >> 1)), f32(2.0f);
    const std::string json_tail =
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","min":[0,0,0],"max":[1,1,1]},)"
        R"({"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"},)"
        R"({"bufferView":2,"componentType":5126,"count":4,"type":"VEC3"}],)"
        R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":72},)"
        R"({"buffer":0,"byteOffset":168,"byteLength":48}],)"
        R"("meshes":[{"name":"cube","primitives":[{"attributes":{"POSITION":0},"indices":1}]},)"
        R"({"primitives":[{"attributes":{"POSITION":2},"mode":5}]}],)"
        R"("nodes":[{"name":"top","children":[1,2],"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,5,0,0,1]},)"
        R"({"name":"box","mesh":0,"translation":[1,2,3],"rotation":[0,0,0.7071068,0.7071068],"scale":[2,2,2],"children":[3]},)"
        R"({"mesh":1},{"name":"again","mesh":0}],)"
        R"("scene":0,"scenes":[{"nodes":[0]}]})";
    const std::string asset = R"({"asset":{"version":"2.0"},)";
    static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (size_t i = 0; i < bin.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(bin[i])) << 16;
        if (i + 1 < bin.size()) n |= uint32_t(uint8_t(bin[i + 1])) << 8;
        if (i + 2 < bin.size()) n |= uint8_t(bin[i + 2]);
        b64 += kB64[(n >> 18) & 63];
        b64 += kB64[(n >> 12) & 63];
        b64 += i + 1 < bin.size() ? kB64[(n >> 6) & 63] : '=';
        b64 += i + 2 < bin.size() ? kB64[n & 63] : '=';
    }
    const std::string text = asset + R"("buffers":[{"byteLength":)" + std::to_string(bin.size()) +
                             R"(,"uri":"data:application/octet-stream;base64,)" + b64 + R"("}],)" + json_tail;
    Bytes gltf{0};
    gltf.insert(gltf.end(), text.begin(), text.end());
    write_bytes(dir + "/gen_cube.gltf", gltf);

    // The binary container: header, the JSON chunk padded with blanks, the binary chunk.
    std::string json = asset + R"("buffers":[{"byteLength":)" + std::to_string(bin.size()) + "}]," + json_tail;
    json.resize((json.size() + 3) / 4 * 4, ' ');
    Bytes glb{1};
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) glb.push_back(uint8_t(v >> (8 * i)));
    };
    glb.insert(glb.end(), {'g', 'l', 'T', 'F'});
    le32(2);
    le32(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    le32(uint32_t(json.size()));
    glb.insert(glb.end(), {'J', 'S', 'O', 'N'});
    glb.insert(glb.end(), json.begin(), json.end());
    le32(uint32_t(bin.size()));
    glb.insert(glb.end(), {'B', 'I', 'N', 0});
    glb.insert(glb.end(), bin.begin(), bin.end());
    write_bytes(dir + "/gen_cube.glb", glb);
}

}  // namespace


// Extruded bitmaps, voxel volumes and height fields: a v5 database of bitmaps and volumes whose
// data come from the fuzz target's data files or from binary objects stored beside them, and a
// v4 database with one of each kind (height fields exist only there). The target writes its
// input to the search path as "dsp.small" (8 bytes) and to /tmp/zarvik_fuzz_grid.small.
void grid_seeds(const std::string &dir) {
    const char *small = "/tmp/zarvik_fuzz_grid.small";
    auto ebm = [](rt_db_internal *ip, const char *file, char src) {
        RT_DB_INTERNAL_INIT(ip);
        rt_ebm_make(&OBJ[ID_EBM], ip, 0.0);
        auto *e = static_cast<rt_ebm_internal *>(ip->idb_ptr);
        snprintf(e->file, sizeof(e->file), "%s", file);
        e->w = e->n = 2;
        e->d = 3;
        e->src = src;
    };
    auto vol = [](rt_db_internal *ip, const char *file, char src) {
        RT_DB_INTERNAL_INIT(ip);
        ip->idb_major_type = 1;
        ip->idb_type = ID_VOL;
        ip->idb_functab = &OBJ[ID_VOL];
        auto *v = static_cast<rt_vol_internal *>(zu_calloc(1, sizeof(rt_vol_internal), "seed vol"));
        v->magic = RT_VOL_INTERNAL_MAGIC;
        snprintf(v->file, sizeof(v->file), "%s", file);
        v->w = v->n = v->d = 2;
        v->lo = 1;
        v->hi = 200;
        VSET(v->size, 1, 2, 3);
        MAT_IDN(v->mat);
        v->src = src;
        ip->idb_ptr = v;
    };
    auto hf = [](rt_db_internal *ip, const char *file) {
        RT_DB_INTERNAL_INIT(ip);
        ip->idb_major_type = 1;
        ip->idb_type = ID_HF;
        ip->idb_functab = &OBJ[ID_HF];
        auto *h = static_cast<rt_hf_internal *>(zu_calloc(1, sizeof(rt_hf_internal), "seed hf"));
        h->magic = RT_HF_INTERNAL_MAGIC;
        snprintf(h->dfile, sizeof(h->dfile), "%s", file);
        snprintf(h->fmt, sizeof(h->fmt), "nus");
        h->w = h->n = 2;
        h->shorts = 1;
        h->file2mm = 1;
        VSET(h->x, 1, 0, 0);
        VSET(h->y, 0, 1, 0);
        h->xlen = h->ylen = 10;
        h->zscale = 1;
        ip->idb_ptr = h;
    };

    const std::string v5 = dir + "/gen_v5_grids.g";
    remove(v5.c_str());
    struct rt_wdb *w = wdb_fopen_v(v5.c_str(), 5);
    if (!w) return fail("cannot create " + v5);
    const std::string cells = dir + "/.grid_cells";
    write_bytes(cells, Bytes{1, 0, 7, 1, 0, 1, 1, 0});
    if (rt_mk_binunif(w, "cells4", cells.c_str(), 4, 4) != 0 ||
        rt_mk_binunif(w, "cells8", cells.c_str(), 4, 8) != 0)
        fail("cannot store the grid objects");
    remove(cells.c_str());
    struct {
        const char *name;
        bool is_ebm;
        const char *file;
        char src;
    } objects[] = {{"ebm_file", true, "dsp.small", 'f'}, {"ebm_obj", true, "cells4", 'o'},
                   {"vol_file", false, small, 'f'},      {"vol_obj", false, "cells8", 'o'}};
    for (const auto &o : objects) {
        rt_db_internal ip;
        if (o.is_ebm)
            ebm(&ip, o.file, o.src);
        else
            vol(&ip, o.file, o.src);
        if (wdb_put_internal(w, o.name, &ip, 1.0) != 0) fail(std::string("cannot store ") + o.name);
    }
    wdb_close(w);

    const std::string v4 = dir + "/gen_v4_grids.g";
    FILE *fp = fopen(v4.c_str(), "wb");
    if (!fp || db_fwrite_ident(fp, "seed", 1.0) != 0) return fail("cannot write " + v4);
    for (int k = 0; k < 3; k++) {
        rt_db_internal ip;
        if (k == 0) ebm(&ip, "dsp.small", 'f');
        if (k == 1) vol(&ip, small, 'f');
        if (k == 2) hf(&ip, small);
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        if (ip.idb_functab->ft_export4(&ext, &ip, 1.0, nullptr) != 0 ||
            db_fwrite_external(fp, k == 0 ? "ebm" : k == 1 ? "vol" : "hf", &ext) != 0)
            fail("cannot write " + v4);
        zu_free_external(&ext);
        rt_db_free_internal(&ip);
    }
    fclose(fp);
}

// The edit-parameter target: the parameter text of every sample whose editor writes one, and
// command streams of the ARB and BoT mode (its first byte 0x01, then the setup byte: the ARB form
// and options, bit 7 for the BoT).
void edit_param_seeds(const std::string &dir) {
    for (const fuzz::SampleKind &k : fuzz::sample_kinds()) {
        if (k.id < 0 || k.id > ID_MAXIMUM || !EDOBJ[k.id].ft_edit_write_params) continue;
        struct rt_db_internal ip;
        fuzz::make_sample(k, &ip);
        struct zu_vls text = ZU_VLS_EMPTY;
        EDOBJ[k.id].ft_edit_write_params(&text, &ip, nullptr, 1.0);
        const char *t = zu_vls_cstr(&text);
        write_bytes(dir + "/gen_text_" + k.name, Bytes(t, t + strlen(t)));
        zu_vls_free(&text);
        rt_db_free_internal(&ip);
    }
    // Opcode, code pick, then values: count byte and value bytes (120 + 4 v for small v).
    const Bytes streams[] = {
        // ARB8: edge 12 through a point, face 2 moved out, a face rotation set up.
        {0x01, 0x04, 0x00, 0x03, 0x00, 0x03, 126, 122, 120, 0x00, 0x07, 0x02, 0x03, 120, 116, 120,
         0x00, 0x08, 0x00, 0x01, 124},
        // ARB6 through the menus, extrusion and renumbering.
        {0x01, 0x06, 0x04, 0x01, 0x04, 0x02, 0x07, 0x00, 0x7d, 130, 0x08, 0x03, 1, 2, 6},
        // ARB4 point moves with extreme values.
        {0x01, 0x04, 0x00, 0x04, 0x03, 0x03, 0xf0, 0xf1, 0xf3, 0x06, 0x11, 0x02, 0x04, 0x00},
        // BoT: pick an edge, move it, split it, plate mode, split a face, fuse, delete.
        {0x01, 0xc0, 0x00, 0x04, 0x02, 120, 124, 0x00, 0x07, 0x03, 124, 124, 124, 0x00, 0x12,
         0x00, 0x00, 0x05, 0x03, 120, 124, 128, 0x00, 0x11, 0x00, 0x00, 0x13, 0x00, 0x00, 0x10,
         0x00, 0x03, 0x00, 0x02, 0x03, 0x05, 0x00, 0x0f, 0x05, 124, 120, 120, 120, 200},
        // BoT mouse picks and queries.
        {0x01, 0x80, 0x02, 0x03, 120, 120, 0x02, 0x05, 121, 119, 0x03, 0x06, 0x02, 0x07, 0xf0,
         0xf1, 0x03, 0x0c},
    };
    int n = 0;
    for (const Bytes &b : streams) write_bytes(dir + "/gen_cmds_" + std::to_string(n++), b);
}

// Small databases with repeated, missing and cyclic members and the drawing attributes, then
// changes and path queries, in the line language of the drawing-state target.
void dbi_state_seeds(const std::string &dir) {
    static const char *const kSeeds[] = {
        "o x\no y\nc c x y x\n=\n? c/x@1\n? c/y\nt\n",
        "o a\no b\no c\nc t a -b +c\na t region R\na t color 0/0/255\n=\n? t/b\n- b\n? t/b\nt\n",
        "c p q\nc q p\nc root p\n=\n? root/p/q\n? root/p/q/p\nt\n",
        ("c top ghost wheel wheel\no wheel\na wheel rgb 255/0/0\n=\n+ ghost\n? top/ghost\n"
         "~ top wheel\n? top/wheel@1\nt\n"),
        "o a\\/b\nc g a\\/b\na g region_id 0x10\na g inherit 1\n=\n? g/a\\/b\n? /\n? \nt\n",
    };
    int i = 0;
    for (const char *t : kSeeds) write_bytes(dir + "/gen_" + std::to_string(i++), Bytes(t, t + strlen(t)));
}

// Small databases with cycles, repeated and missing members, then paths drawn, erased,
// selected, collapsed and expanded, in the line language of the view-and-selection target.
void view_select_seeds(const std::string &dir) {
    static const char *const kSeeds[] = {
        ("o c\no d\no x\nc b c d\nc a b x\n=\nd a\nr 0\ns a/b\ns a/b/c\ny\nl\ns a/b\n"
         "u a/b/c\ns a/b/d\nk\nx\ny\ne 0 a/b\nl\n"),
        "c p q\nc q p\nc root p\n=\nd root\nr 1\ns root/p/q\nx\nk\nf\ny\ne -1 root\nl\n",
        ("o wheel\nc top ghost wheel wheel\n=\nd top\nr 2 m\ns top/wheel@1\ns top/ghost\n"
         "+ ghost\nr\ns top/ghost\n~ top wheel\nr\nf\nk\ny\nl\n"),
        ("o a\no b\nc t a -b\nc u t a\n=\nd u\nr 0 n\nr 0 s\nr 3\nS u/t/a\nS u/a\nk\n"
         "n other\ns u/t\nU u/t/b\n- b\nr\nf\nx\nz\nl\n"),
        "o a\nc g a a a\n=\ns g/a@2\ns g/a@1\nk\nx\ns /\ns \nd g\nr 5\ne 5 g\nl\n",
    };
    int i = 0;
    for (const char *t : kSeeds) write_bytes(dir + "/gen_" + std::to_string(i++), Bytes(t, t + strlen(t)));
}

// A format-file text, a zero byte and value records (object and suffix byte, length, bytes).
void draw_cache_seeds(const std::string &dir) {
    auto record = [](Bytes &b, uint8_t object, uint8_t suffix, const void *v, uint8_t len) {
        b.push_back((uint8_t)(suffix * 4 + object));
        b.push_back(len);
        const auto *p = static_cast<const uint8_t *>(v);
        b.insert(b.end(), p, p + len);
    };
    const int32_t minus_one = -1, one = 1, color = 0x00ff00, no_color = 2147483647;
    const double box[6] = {0, 0, 0, 1, 2, 3};
    const double short_box[3] = {1, 1, 1};
    int i = 0;
    for (const char *format : {"1\n", "2\n", "junk", ""}) {
        Bytes b(format, format + strlen(format));
        b.push_back(0);
        record(b, 0, 0, &minus_one, 4);
        record(b, 1, 1, &one, 4);
        record(b, 2, 2, &one, 4);
        record(b, 2, 3, i % 2 ? &color : &no_color, 4);
        record(b, 0, 4, box, sizeof(box));
        record(b, 1, 4, short_box, sizeof(short_box));
        record(b, 3, 0, &one, 2);
        write_bytes(dir + "/gen_" + std::to_string(i++), b);
    }
}

// The helper byte of the command-argument target (0 view arguments, 1 completions, 2 edit
// strings, 3 view-script names), then words separated by zero bytes.
void geocmd_args_seeds(const std::string &dir) {
    const std::vector<std::pair<uint8_t, std::vector<std::string>>> seeds = {
        {0, {"-m", "0", "0", "90"}},
        {0, {"0 0 2", "90"}},
        {0, {"2", "x", "3"}},
        {0, {"-v"}},
        {1, {"dra", "", "r", "all/", "/x", "sph.s/x", "all/r1/q"}},
        {2, {"(null) (null) ed", "term (null) ed -x", "term -e ed -x", "\\\\ed\\"}},
        {3, {"sph.s", "x;y", "p\nq", "all/r1", "t\x7f"}},
        {3, {}},
    };
    int i = 0;
    for (const auto &seed : seeds) {
        Bytes b = {seed.first};
        for (size_t k = 0; k < seed.second.size(); ++k) {
            if (k) b.push_back(0);
            b.insert(b.end(), seed.second[k].begin(), seed.second[k].end());
        }
        write_bytes(dir + "/gen_" + std::to_string(i++), b);
    }
}

// The ray-query target's inputs, after its mode byte: command lines (0) and difference files (1).
// The difference files are shots of the target's boxes as the engine itself prints them, through
// formats that write the file's RAY, HIT and OVERLAP lines: with C drawn beside A and B, what
// the target shoots again (A and B only) differs from what was stored.
void vedu_seeds(const std::string &dir) {
    static const char *const kCommands[] = {
        "debug -V rt 0x10\ndebug nmg verify\ndebug -l\ndebug analyze vedu_hits\n"
        "draw A; backout 0; xyz 1.5 .5 .5; s\n",
        ("attr -f; attr region_id aa; attr -p; state model_bounds; erase B; draw B; s; "
         "diff settings; diff -h load\n"),
        ("fmt p \"%s %.3f|\" reg_name los\nfmt g \"%g\\n\" gap_los\n"
         "fmt o \"%s %s\" ov_reg1_name ov_reg2_name\ndraw A B; xyz 5 0.5 0.5; s\nfmt p\n"),
        "draw A B\nxyz 5 0.5 0.5\nae 0 0\ns\nprint reg_name d_in gap_los vedu_cmd\nxyz\nstate -d\n",
        ("units in; hv 1 2 3; dir 0 0 -5; useair 1; draw A B; s; overlap_claims 2; s; "
         "color odd 1/2/3\nplotfile p.out\nq\n"),
        ("draw A B C\nxyz 5 0.5 0.5\ns\noverlap_claims 1\ns\noverlap_claims 3\ns\n"
         "fmt o \"%s %s %d %d %g\\n\" ov_reg1_name ov_reg2_name ov_reg1_id ov_reg2_id ov_los\n"
         "s\nerase C\ns\n"),
    };
    int n = 0;
    for (const char *text : kCommands) {
        Bytes b(1, 0);
        b.insert(b.end(), text, text + strlen(text));
        write_bytes(dir + "/gen_cmd_" + std::to_string(n++), b);
    }

    const char *old_root = getenv("ZARVIK_ROOT");
    const std::string keep_root = old_root ? old_root : "";
    const fuzz_vedu::Setting set = fuzz_vedu::make_setting("seedgen_vedu", VEDU_DEFAULT_NRT);
    vedu_state ns{};
    std::string through;
    if (!set.dbip || vedu_init(&ns) != 0 || vedu_init_dbip(&ns, set.dbip) != 0) {
        fail("cannot start the ray-query engine on the seed boxes");
    } else {
        static const char *const kFormats[] = {
            "fmt r \"RAY,1,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g\\n\" x_orig y_orig z_orig x_dir y_dir z_dir",
            "fmt h \"\"",
            ("fmt p \"HIT,1,%s,%s,%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,"
             "%.17g\\n\" reg_name path_name reg_id x_in y_in z_in d_in x_out y_out z_out d_out los "
             "scaled_los obliq_in obliq_out"),
            "fmt f \"\"",
            "fmt m \"\"",
            ("fmt o \"OVERLAP,1,%s,%s,%d,%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g\\n\" ov_reg1_name "
             "ov_reg2_name ov_reg1_id ov_reg2_id ov_x_in ov_y_in ov_z_in ov_x_out ov_y_out ov_z_out "
             "ov_los"),
            "fmt g \"\"",
            "draw A B C",
        };
        fuzz_vedu::Channels ch;
        fuzz_vedu::listen(&ns, &ch);
        const auto run = [&ns, &ch](const char *line) {
            ch.err.clear();
            if (vedu_exec(&ns, line) != 0)
                fail(std::string("the engine refuses \"") + line + "\": " + ch.err);
        };
        for (const char *f : kFormats) run(f);
        // Along x through all three boxes (an overlap of A and C, a gap before B), down through A
        // alone and through C alone, and a miss.
        const struct {
            const char *name, *shots;
        } files[] = {
            {"gen_diff_through", "dir -1 0 0; xyz 2.5 0.5 0.5; s"},
            {"gen_diff_shots",
             "dir -1 0 0; xyz 2.5 0.5 0.5; s; dir 0 0 -1; xyz 0.25 0.5 0.5; s; xyz 1.25 0.5 0.5; s; "
             "xyz 9 9 0.5; s"},
        };
        for (const auto &f : files) {
            ch.out.clear();
            run(f.shots);
            if (ch.out.find("RAY,1,") == std::string::npos || ch.out.find("HIT,1,") == std::string::npos)
                fail(std::string("the engine wrote no shots for ") + f.name);
            Bytes b(1, 1);
            b.insert(b.end(), ch.out.begin(), ch.out.end());
            write_bytes(dir + "/" + f.name, b);
            if (&f == &files[0]) through = ch.out;
        }
    }
    // The shots through the boxes as a person edits the file: comments, quoted names with an
    // escaped '#', and a line of a version that the reader refuses.
    const std::string edited = "# stored shots\n" + through +
                               "HIT,1,\"A\\#1\",\"/A\",1,1,0.5,0.5,1,0,0.5,0.5,0,1,1,0,0  # again\n"
                               "RAY,2,0,0,0,1,0,0\n";
    Bytes b(1, 1);
    b.insert(b.end(), edited.begin(), edited.end());
    write_bytes(dir + "/gen_diff_edited", b);
    vedu_destroy(&ns);
    if (set.dbip) db_close(set.dbip);
    std::error_code ec;
    if (!set.dir.empty()) std::filesystem::remove_all(set.dir, ec);
    if (old_root)
        setenv("ZARVIK_ROOT", keep_root.c_str(), 1);
    else
        unsetenv("ZARVIK_ROOT");
}

// A small picture in every format the library writes, after the header of the image-reading
// targets. Formats whose codec is not built are left out.
void image_seeds(const std::string &dir) {
    icv_image *img = icv_create(5, 3, ICV_COLOR_SPACE_RGB);
    for (size_t i = 0; i < 5 * 3 * 3; i++) img->data[i] = static_cast<double>((i * 29) % 256) / 255.0;
    icv_image *grey = icv_create(4, 2, ICV_COLOR_SPACE_GRAY);
    for (size_t i = 0; i < 8; i++) grey->data[i] = static_cast<double>(i) / 7.0;
    const struct {
        const char *name;
        const icv_image *img;
        int format;
    } seeds[] = {{"pix", img, ZU_MIME_IMAGE_PIX},   {"bw", grey, ZU_MIME_IMAGE_BW},
                 {"dpix", img, ZU_MIME_IMAGE_DPIX}, {"ppm", img, ZU_MIME_IMAGE_PPM},
                 {"png", img, ZU_MIME_IMAGE_PNG},   {"png_grey", grey, ZU_MIME_IMAGE_PNG},
                 {"jpeg", img, ZU_MIME_IMAGE_JPEG}, {"rle", img, ZU_MIME_IMAGE_RLE}};
    for (const auto &seed : seeds) {
        uint8_t *data = nullptr;
        size_t size = 0;
        if (icv_write_mem(seed.img, &data, &size, seed.format) != 0) continue;
        Bytes b = fuzz_icv::header(seed.format, seed.img->width, seed.img->height);
        b.insert(b.end(), data, data + size);
        zu_free(data, "seed");
        if (seed.format == ZU_MIME_IMAGE_RLE)
            write_bytes_keeping(dir + "/gen_" + seed.name, b);
        else
            write_bytes(dir + "/gen_" + seed.name, b);
    }
    icv_destroy(img);
    icv_destroy(grey);
}

// Animated PNG and AVI files of a few small frames for the animation targets, and raw pictures
// with their option bytes for the rotation target.
void anim_seeds(const std::string &corpus) {
    icv_image *a = icv_create(4, 3, ICV_COLOR_SPACE_RGB);
    icv_image *b = icv_create(4, 3, ICV_COLOR_SPACE_RGB);
    for (size_t i = 0; i < 4 * 3 * 3; i++) {
        a->data[i] = static_cast<double>(i % 7) / 7.0;
        b->data[i] = i < 6 ? 1.0 : a->data[i];
    }
    for (int format : {ICV_ANIM_APNG, ICV_ANIM_AVI}) {
        icv_anim *anim = icv_anim_create(format, 0, 0, 12);
        icv_anim_add_frame(anim, a);
        icv_anim_add_frame(anim, b);
        const std::string name = format == ICV_ANIM_APNG ? "gen_apng" : "gen_avi";
        const std::string tmp = corpus + "/icv_anim_read/" + name;
        if (icv_anim_write(anim, tmp.c_str()) != 0) fail("cannot write the animation seeds");
        icv_anim_destroy(anim);
    }
    apngmini::Animation small;
    small.width = 4;
    small.height = 4;
    apngmini::Frame f;
    f.width = 2;
    f.height = 2;
    f.x_offset = 1;
    f.y_offset = 1;
    f.pixels.assign(2 * 2 * 4, 128);
    f.dispose_op = 1;
    f.delay_num = 1;
    f.delay_den = 10;
    small.frames = {f, f};
    small.frames[1].blend_op = 1;
    small.frames[1].dispose_op = 2;
    const std::vector<uint8_t> apng = apngmini::encode(small);
    write_bytes(corpus + "/apngmini/gen_offsets", Bytes(apng.begin(), apng.end()));
    const std::string first = corpus + "/icv_anim_read/gen_apng";
    FILE *fp = fopen(first.c_str(), "rb");
    if (fp) {
        Bytes bytes;
        for (int c; (c = fgetc(fp)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
        fclose(fp);
        write_bytes(corpus + "/apngmini/gen_full", bytes);
    }
    icv_destroy(a);
    icv_destroy(b);

    // icv_rot: mode bits, width, height, bytes per pixel (all offset by their minimum), angle.
    const struct {
        const char *name;
        uint8_t mode, width, height, bytes, angle;
    } rot[] = {{"gen_flip", 0x01, 4, 5, 2, 0},  {"gen_back", 0x02, 5, 4, 3, 0},
               {"gen_mirror", 0x0C, 6, 3, 2, 0}, {"gen_angle", 0x10, 6, 6, 2, 64}};
    for (const auto &r : rot) {
        Bytes b = {r.mode, r.width, r.height, r.bytes, r.angle};
        const size_t n = size_t(r.width - 2) * size_t(r.height - 2) * size_t(r.bytes - 1);
        for (size_t i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(i * 7));
        write_bytes(corpus + "/icv_rot/" + r.name, b);
    }
}

// Databases to merge: the file after a two-byte length and the command lines that db runs.
// Both formats, with names that clash with the destination's (a, b, sk, heights) and with
// their own affixed and numbered forms, references, an extrusion, a displacement map over a
// binary object, a colour table and a cycle.
void geocmd_concat_seeds(const std::string &dir) {
    struct Seed {
        const char *name;
        int version;
        const char *lines;
    };
    static const Seed seeds[] = {
        {"gen_v5_refs", 5, "find a\nversion\nls\ntitle merged x\nunits in\ntops\nkill a\nfind -a b\n"},
        {"gen_v4_refs", 4, "version\nfind a\nunits -s\nls -a\n"},
        {"gen_v5_cycle", 5, "help ls\n-h find\nfind loop1\nkilltree loop1\nversion x\n"},
    };
    for (const Seed &sd : seeds) {
        const std::string tmp = dir + "/.tmp_" + sd.name;
        remove(tmp.c_str());
        struct rt_wdb *w = wdb_fopen_v(tmp.c_str(), sd.version);
        if (!w) return fail("cannot create " + tmp);
        const point_t lo = {0, 0, 0}, hi = {2, 2, 2};
        for (const char *n : {"a", "pa", "1_a", "a_x", "box"}) mk_rpp(w, n, lo, hi);
        auto comb = [&](const char *name, std::vector<const char *> members) {
            struct zu_list head;
            ZU_LIST_INIT(&head);
            for (const char *m : members) mk_addmember(m, &head, nullptr, 'u');
            mk_comb(w, name, &head, 1, nullptr, nullptr, nullptr, 1000, 0, 0, 0, 0, 0, 0);
        };
        comb("b", {"a", "pa", "missing"});
        if (sd.version == 5) {
            struct rt_sketch_internal skt = {};
            skt.magic = RT_SKETCH_INTERNAL_MAGIC;
            VSET(skt.u_vec, 1, 0, 0);
            VSET(skt.v_vec, 0, 1, 0);
            mk_sketch(w, "sk", &skt);
            const point_t V = {0, 0, 0};
            const vect_t h = {0, 0, 1}, u = {1, 0, 0}, v = {0, 1, 0};
            mk_extrusion(w, "e", "sk", V, h, u, v, 0);
            const unsigned short heights[4] = {1, 2, 3, 4};
            mk_binunif(w, "heights", heights, 5, 4);
            mat_t m;
            MAT_IDN(m);
            mk_dsp_obj(w, "d", "heights", 2, 2, m);
            db5_update_attribute("_GLOBAL", "regionid_colortable", "{1 10 255 0 0} {11 20 0 0 255}",
                                 w->wdb_dbip);
            comb("g", {"b", "e", "d"});
        }
        if (std::string(sd.name).find("cycle") != std::string::npos) {
            comb("loop1", {"box", "loop2"});
            comb("loop2", {"loop1"});
        }
        db_update_ident(w->wdb_dbip, "seed", 1.0);
        wdb_close(w);
        std::ifstream in(tmp, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        remove(tmp.c_str());
        const size_t n = strlen(sd.lines);
        Bytes out = {static_cast<uint8_t>(n & 0xff), static_cast<uint8_t>(n >> 8)};
        out.insert(out.end(), sd.lines, sd.lines + n);
        out.insert(out.end(), file.begin(), file.end());
        write_bytes(dir + "/" + sd.name, out);
    }
}


// Pictures for the framebuffer file readers, after their header (fuzz_fb.h): a PNG in colour
// and in grey, pix files and streams with offsets, and a disk framebuffer's file with every
// operation.
void fb_seeds(const std::string &dir) {
    icv_image *img = icv_create(6, 4, ICV_COLOR_SPACE_RGB);
    for (size_t i = 0; i < 6 * 4 * 3; i++) img->data[i] = static_cast<double>((i * 37) % 256) / 255.0;
    icv_image *grey = icv_create(3, 5, ICV_COLOR_SPACE_GRAY);
    for (size_t i = 0; i < 15; i++) grey->data[i] = static_cast<double>(i) / 14.0;
    struct Png {
        const char *name;
        const icv_image *img;
        fuzz_fb::Header h;
    };
    fuzz_fb::Header plain;
    fuzz_fb::Header shifted;
    shifted.file_xoff = 1;
    shifted.file_yoff = 1;
    shifted.scr_xoff = -2;
    shifted.scr_yoff = 3;
    shifted.flags = 1 | 4 | 32;
    shifted.gamma = 2;
    fuzz_fb::Header blocks;
    blocks.lines = 3;
    blocks.flags = 2;
    const Png pngs[] = {{"gen_png", img, plain}, {"gen_png_shifted", img, shifted},
                        {"gen_png_grey_blocks", grey, blocks}};
    for (const Png &p : pngs) {
        uint8_t *data = nullptr;
        size_t size = 0;
        if (icv_write_mem(p.img, &data, &size, ZU_MIME_IMAGE_PNG) != 0) {
            fail("cannot write the framebuffer PNG seeds");
            continue;
        }
        Bytes b = fuzz_fb::encode(p.h);
        b.insert(b.end(), data, data + size);
        zu_free(data, "seed");
        write_bytes(dir + "/" + p.name, b);
    }
    Bytes pix;
    for (int k = 0; k < 6 * 4 * 3; k++) pix.push_back(static_cast<uint8_t>(k * 11));
    struct Pix {
        const char *name;
        fuzz_fb::Header h;
    };
    Pix pixes[4];
    pixes[0] = {"gen_pix_file", {}};
    pixes[0].h.kind = fuzz_fb::kPixFile;
    pixes[0].h.file_width = 6;
    pixes[0].h.file_height = 4;
    pixes[0].h.lines = 2;
    pixes[1] = {"gen_pix_file_offsets", pixes[0].h};
    pixes[1].h.lines = 0;
    pixes[1].h.file_xoff = 2;
    pixes[1].h.file_yoff = 1;
    pixes[1].h.scr_xoff = -3;
    pixes[1].h.flags = 4 | 2;
    pixes[2] = {"gen_pix_stream", pixes[1].h};
    pixes[2].h.kind = fuzz_fb::kPixStream;
    pixes[2].h.flags = 8;
    pixes[3] = {"gen_disk", {}};
    pixes[3].h.kind = fuzz_fb::kDisk;
    pixes[3].h.file_width = 5;  // a 6 x 4 image
    pixes[3].h.file_height = 3;
    const uint8_t ops[9] = {0 | (4 << 3), 1 | (9 << 3), 2, 3, 0 | (30 << 3),
                            5 | (3 << 3), 6 | (11 << 3), 7 | (9 << 3), 4};
    for (Pix &p : pixes) {
        Bytes b = fuzz_fb::encode(p.h);
        if (p.h.kind == fuzz_fb::kDisk)
            for (int k = 0; k < 9; k++) b[5 + k] = ops[k];
        b.insert(b.end(), pix.begin(), pix.end());
        write_bytes(dir + "/" + p.name, b);
    }
    icv_destroy(img);
    icv_destroy(grey);
}

// Renderer pipe messages: a header (magic, version, code, argument, payload length) and the
// payload, one to three messages per seed.
void osp_ipc_seeds(const std::string &dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto message = [](Bytes &out, uint32_t version, uint32_t code, uint64_t argument, const std::string &payload) {
        const uint8_t magic[4] = {'O', 'N', 'D', 'L'};
        out.insert(out.end(), magic, magic + 4);
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(version >> (8 * i)));
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(code >> (8 * i)));
        for (int i = 0; i < 4; i++) out.push_back(0);
        for (int i = 0; i < 8; i++) out.push_back(uint8_t(argument >> (8 * i)));
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(payload.size()) >> (8 * i)));
        for (int i = 0; i < 4; i++) out.push_back(0);
        out.insert(out.end(), payload.begin(), payload.end());
    };
    Bytes empty, text, several, zeros, version2;
    message(empty, 1, 0, 0, "");
    message(text, 1, 3, 42, "render all 1200 900");
    message(several, 1, 1, 7, "camera");
    message(several, 1, 2, 0xFFFFFFFFFFull, "");
    message(several, 1, 9, 1, std::string("\0\1\0", 3));
    message(zeros, 1, 4, 0, std::string(64, '\0'));
    message(version2, 2, 1, 1, "x");
    write_bytes(dir + "/gen_empty", empty);
    write_bytes(dir + "/gen_text", text);
    write_bytes(dir + "/gen_several", several);
    write_bytes(dir + "/gen_zeros", zeros);
    write_bytes(dir + "/gen_version2", version2);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::string corpus = argv[1];
    internal5_seeds(corpus + "/rt_internal5");
    reader_seeds(corpus + "/g_reader");
    reader_seeds(corpus + "/conv_asc_v4_write");
    sketch_seeds(corpus + "/g_reader");
    grid_seeds(corpus + "/g_reader");
    nmg_seeds(corpus + "/nmg_import");
    search_seeds(corpus + "/rt_search");
    tree_cache_seeds(corpus + "/nurbsolid_tree_cache");
    cache_entry_seeds(corpus + "/rt_cache_entry");
    cdtmesh_seeds(corpus + "/nurbsolid_cdtmesh");
    cdt_bmesh_seeds(corpus + "/nurbsolid_cdt_bmesh");
    brep_to_csg_seeds(corpus + "/nurbsolid_brep_to_csg");
    bk_3dm_model_seeds(corpus + "/bk_3dm");
    bk_3dm_model_seeds(corpus + "/conv_rhino");
    edit_param_seeds(corpus + "/rt_edit_params");
    if (!fuzz_edit::write_seeds(corpus + "/rt_edit_params")) fail("cannot write the edit seeds");
    edit_command_seeds(corpus + "/rt_edit_params");
    dbi_state_seeds(corpus + "/dbi_state");
    draw_cache_seeds(corpus + "/draw_cache");
    view_select_seeds(corpus + "/view_select");
    geocmd_args_seeds(corpus + "/geocmd_args");
    geocmd_concat_seeds(corpus + "/geocmd_concat");
    vedu_seeds(corpus + "/vedu_exec");
    image_seeds(corpus + "/icv_read_mem");
    image_seeds(corpus + "/icv_read");
    anim_seeds(corpus);
    fb_seeds(corpus + "/fb_files");
    osp_ipc_seeds(corpus + "/osp_ipc");
    jt_seeds(corpus + "/conv_jt");
    jt_topology_seeds(corpus + "/jt_topology");
    gltf_seeds(corpus + "/conv_gltf");
    return g_failed ? 1 : 0;
}
