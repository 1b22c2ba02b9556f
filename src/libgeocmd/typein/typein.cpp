// in: creates one object from typed values, asking for each missing value in turn. Each call
// gets every answer given so far as its arguments; a missing value gives its prompt and the
// "more input" result.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <geocmd/pnts_util.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/prim/annot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/ars.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/datum.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/ebm.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/grip.h>
#include <tracer/prim/hf.h>
#include <tracer/prim/hrt.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/joint.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/part.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/pnts.h>
#include <tracer/prim/revolve.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/script.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/sketch_seg.h>
#include <tracer/prim/submodel.h>
#include <tracer/prim/superell.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>
#include <tracer/prim/vol.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zu/avs.h>
#include <zu/bitv.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

namespace {

using Prompts = std::vector<const char *>;

// The arguments of one call and what the builders share.
struct Input {
    // Prompts go to its ged_result, as do the messages sent through fail.
    struct ged *gedp;
    int argc;
    // argv[0] is the command, argv[1] the object name and argv[2] the type, so the values of an
    // object start at argv[3].
    const char **argv;
    // Takes the record under construction. A builder that has hung its record here need not free
    // it on failure: the caller either writes it or frees it.
    struct rt_db_internal *ip;
    const char *name;
    // Factor from the units the user types in to the base units that are stored; 25.4 when typing
    // inches over a millimetre base.
    double l2b;

    // Text that is not a number reads as 0, which is then left to the size checks of the builder.
    double num(int i) const { return std::atof(argv[i]); }
    int integer(int i) const { return std::atoi(argv[i]); }
    // For lengths and positions; counts, ratios, angles and powers go through num or integer,
    // since a unit factor would change their meaning.
    double len(int i) const { return num(i) * l2b; }
    // Reads argv[i] to argv[i + 2]. Pass false for a pure direction, where the unit factor has no
    // place.
    void vec(int i, fastf_t *out, bool scaled = true) const {
        for (int k = 0; k < 3; ++k) out[k] = scaled ? len(i + k) : num(i + k);
    }
    // Returns 1, the failure status of builders and handlers, so that a check can report and leave
    // in one statement.
    int fail(const char *msg) const {
        zu_vls_printf(gedp->ged_result, "%s", msg);
        return 1;
    }
};

double mag(const fastf_t *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double dot(const fastf_t *a, const fastf_t *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(fastf_t *out, const fastf_t *a, const fastf_t *b) {
    // All three components are computed before the first is stored, so out may be the same vector
    // as a or b.
    const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
void scale(fastf_t *out, const fastf_t *v, double s) {
    for (int k = 0; k < 3; ++k) out[k] = v[k] * s;
}
void copy3(fastf_t *out, const fastf_t *v) {
    for (int k = 0; k < 3; ++k) out[k] = v[k];
}
// v divided by its length; kept when already of unit length, zero when vanishingly short.
void unit(fastf_t *out, const fastf_t *v) {
    // (3, 4, 0) has the square 25 and the length 5, and becomes (0.6, 0.8, 0). Callers also pass
    // the same vector as out and v, which works because each component depends on itself alone.
    const double sq = dot(v, v);
    if (std::fabs(sq - 1.0) < 1.1920928955078125e-7) {
        copy3(out, v);
        return;
    }
    const double l = std::sqrt(sq);
    if (l < 2.220446049250313e-16) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    scale(out, v, 1.0 / l);
}

// Allocates a record of type T and fills in the header that names its type. T has to begin with
// its 32-bit magic number, because the magic is written through a pointer to the start of the
// record; id selects both the minor type and the OBJ table entry.
template <typename T>
T *new_record(struct rt_db_internal *ip, int id, uint32_t magic) {
    ip->idb_major_type = 1;
    ip->idb_minor_type = id;
    ip->idb_functab = &OBJ[id];
    // Zeroed memory matters: several builders set just some of the fields and rely on the others
    // being 0 or null, also when they stop halfway.
    T *rec = static_cast<T *>(zu_calloc(1, sizeof(T), "in record"));
    *reinterpret_cast<uint32_t *>(rec) = magic;
    // Hung on ip at once, so a builder that fails later still leaves the record where run_fixed or
    // ged_in_core can free it.
    ip->idb_ptr = rec;
    return rec;
}

// Copies text into a fixed field, cut to fit.
void copy_field(char *field, size_t size, const char *text) {
    // snprintf keeps the ending zero inside size, so at most size - 1 characters of the text
    // survive.
    std::snprintf(field, size, "%s", text);
}

void identity(mat_t m) {
    // Multiples of 5 (0, 5, 10 and 15) are the diagonal of a 4 by 4 matrix stored in a row.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// ---- Fixed-parameter builders ----

// The data source named by the first character of an answer: a file (f) or a database binary
// object (o); 1 for anything else.
int data_source(const char *answer, char *src) {
    // Just the first letter counts, so "file" and "F" both give 'f'. An unknown or empty answer
    // returns 1 without a message of its own; run_fixed then reports that the object was not made.
    switch (answer[0]) {
        case 'f':
        case 'F': *src = 'f'; return 0;
        case 'o':
        case 'O': *src = 'o'; return 0;
        default: return 1;
    }
}

// The width and height are cell counts and stay unscaled; the extrusion distance is a length. The
// source letter is checked last, when the record is already filled, so a bad letter leaves a whole
// record to free.
int build_ebm(const Input &in) {
    auto *ebm = new_record<rt_ebm_internal>(in.ip, ID_EBM, RT_EBM_INTERNAL_MAGIC);
    copy_field(ebm->file, sizeof(ebm->file), in.argv[4]);
    ebm->w = static_cast<uint32_t>(in.integer(5));
    ebm->n = static_cast<uint32_t>(in.integer(6));
    ebm->d = in.len(7);
    identity(ebm->mat);
    return data_source(in.argv[3], &ebm->src);
}

int build_submodel(const Input &in) {
    auto *sm = new_record<rt_submodel_internal>(in.ip, ID_SUBMODEL, RT_SUBMODEL_INTERNAL_MAGIC);
    // Both strings are initialised before either is filled, so that the record is in a consistent
    // state from here on.
    zu_vls_init(&sm->file);
    zu_vls_init(&sm->treetop);
    zu_vls_strcpy(&sm->treetop, in.argv[3]);
    sm->meth = in.integer(4);
    zu_vls_strcpy(&sm->file, in.argv[5]);
    identity(sm->subm2m);
    return 0;
}

// Reads ten values, argv[3] to argv[12]. The three cell counts and the two thresholds are plain
// numbers; the three cell sizes are lengths and get converted.
int build_vol(const Input &in) {
    auto *vol = new_record<rt_vol_internal>(in.ip, ID_VOL, RT_VOL_INTERNAL_MAGIC);
    copy_field(vol->file, sizeof(vol->file), in.argv[4]);
    vol->w = static_cast<uint32_t>(in.integer(5));
    vol->n = static_cast<uint32_t>(in.integer(6));
    vol->d = static_cast<uint32_t>(in.integer(7));
    vol->lo = static_cast<uint32_t>(in.integer(8));
    vol->hi = static_cast<uint32_t>(in.integer(9));
    for (int k = 0; k < 3; ++k) vol->size[k] = in.len(10 + k);
    identity(vol->mat);
    return data_source(in.argv[3], &vol->src);
}

// Fills the whole record from argv[3] to argv[21] before it checks anything. The position is
// scaled; the two direction vectors are not, as their lengths are asked for separately as xlen and
// ylen.
int build_hf(const Input &in) {
    auto *hf = new_record<rt_hf_internal>(in.ip, ID_HF, RT_HF_INTERNAL_MAGIC);
    copy_field(hf->cfile, sizeof(hf->cfile), in.argv[3]);
    copy_field(hf->dfile, sizeof(hf->dfile), in.argv[4]);
    copy_field(hf->fmt, sizeof(hf->fmt), in.argv[5]);
    hf->w = in.integer(6);
    hf->n = in.integer(7);
    hf->shorts = in.integer(8);
    hf->file2mm = in.num(9);
    in.vec(10, hf->v);
    in.vec(13, hf->x, false);
    in.vec(16, hf->y, false);
    hf->xlen = in.len(19);
    hf->ylen = in.len(20);
    hf->zscale = in.num(21);
    // A grid with fewer than two values in a direction has no cell to build a surface from.
    if (hf->w < 2 || hf->n < 2) return in.fail("ERROR: length or width of fta file is too small\n");
    if (hf->xlen <= 0 || hf->ylen <= 0)
        return in.fail("ERROR: length and width of HF solid must be greater than 0\n");
    // Opened after the size checks, so refused dimensions never touch the data file. The mapping
    // is kept in the record as hf->mp.
    hf->mp = zu_open_mapped_file(hf->dfile, "hf");
    if (!hf->mp) return in.fail("ERROR: cannot open data file\n");
    return 0;
}

// The solid-to-model matrix of a displacement map scales x and y by the cell size and z by the
// unit elevation; a zero of either has no inverse and is refused.
int dsp_matrices(const Input &in, rt_dsp_internal *dsp, double cell, double elev) {
    // Tested before the inversion below, which would otherwise divide by zero.
    if (std::fabs(cell) < 1e-77 || std::fabs(elev) < 1e-77)
        return in.fail("ERROR, cell size and unit elevation must not be zero!\n");
    identity(dsp->dsp_stom);
    // With a cell of 10 and an elevation of 2, the diagonal of dsp_stom starts 10, 10, 2 and that
    // of its inverse dsp_mtos starts 0.1, 0.1, 0.5.
    dsp->dsp_stom[0] = dsp->dsp_stom[5] = cell;
    dsp->dsp_stom[10] = elev;
    zn_mat_inv(dsp->dsp_mtos, dsp->dsp_stom);
    return 0;
}

rt_dsp_internal *new_dsp(const Input &in) {
    auto *dsp = new_record<rt_dsp_internal>(in.ip, ID_DSP, RT_DSP_INTERNAL_MAGIC);
    // The one string of the record is set up here for both builders, before either can fail.
    zu_vls_init(&dsp->dsp_name);
    return dsp;
}

// The short form for databases up to version 4: the source and the cut direction are not asked for
// but fixed as 'f' and 'L', so each value sits one or two places earlier than in build_dsp_v5.
int build_dsp_v4(const Input &in) {
    auto *dsp = new_dsp(in);
    zu_vls_strcpy(&dsp->dsp_name, in.argv[3]);
    dsp->dsp_xcnt = static_cast<uint32_t>(in.integer(4));
    dsp->dsp_ycnt = static_cast<uint32_t>(in.integer(5));
    dsp->dsp_smooth = static_cast<uint16_t>(in.integer(6));
    dsp->dsp_cuttype = 'L';
    dsp->dsp_datasrc = 'f';
    return dsp_matrices(in, dsp, in.len(7), in.len(8));
}

// Takes eight values, argv[3] to argv[10]. The source letter comes first on the command line but
// is checked last, after the cut direction and the matrices.
int build_dsp_v5(const Input &in) {
    auto *dsp = new_dsp(in);
    zu_vls_strcpy(&dsp->dsp_name, in.argv[4]);
    dsp->dsp_xcnt = static_cast<uint32_t>(in.integer(5));
    dsp->dsp_ycnt = static_cast<uint32_t>(in.integer(6));
    dsp->dsp_smooth = static_cast<uint16_t>(in.integer(7));
    // The case of the letter l matters, as "lR" and "Lr" name the two different cuts; for a it
    // does not. Characters after the first are ignored.
    switch (in.argv[8][0]) {
        case 'a':
        case 'A': dsp->dsp_cuttype = 'a'; break;
        case 'l': dsp->dsp_cuttype = 'l'; break;
        case 'L': dsp->dsp_cuttype = 'L'; break;
        default: zu_log("Error: dsp_cuttype:\"%s\"\n", in.argv[8]); return 1;
    }
    if (dsp_matrices(in, dsp, in.len(9), in.len(10))) return 1;
    return data_source(in.argv[3], &dsp->dsp_datasrc);
}

// Creates no record: rt_mk_binunif writes the object into the database itself, so ip->idb_ptr
// stays null and the table row is flagged writes_itself.
int build_binunif(const Input &in) {
    const char *type = in.argv[3];
    // Exactly one letter is accepted, so "float" is refused rather than read as 'f'.
    if (std::strlen(type) != 1) {
        zu_vls_printf(in.gedp->ged_result, "Unrecognized minor type (%s)\n", type);
        return 1;
    }
    unsigned int minor;
    // Upper and lower case are different types here: 'c' gives 12 and 'C' gives 4.
    switch (type[0]) {
        case 'f': minor = 2; break;
        case 'd': minor = 3; break;
        case 'C': minor = 4; break;
        case 'S': minor = 5; break;
        case 'I': minor = 6; break;
        case 'L': minor = 7; break;
        case 'c': minor = 12; break;
        case 's': minor = 13; break;
        case 'i': minor = 14; break;
        case 'l': minor = 15; break;
        default: zu_log("Unrecognized minor type (%c)\n", type[0]); return 1;
    }
    // A negative count reads the whole file.
    const long count = std::atol(in.argv[5]);
    // The size passed on is never negative: -1 becomes 0, and so a typed 0 has the same effect as
    // -1.
    if (rt_mk_binunif(wdb_dbopen(in.gedp->dbip, 0), in.name, in.argv[4], minor,
                      count < 0 ? 0 : static_cast<size_t>(count))) {
        zu_vls_printf(in.gedp->ged_result, "Failed to create binary object %s from file %s\n", in.name,
                      in.argv[4]);
        return 1;
    }
    return 0;
}

int build_script(const Input &in) {
    auto *sc = new_record<rt_script_internal>(in.ip, ID_SCRIPT, RT_SCRIPT_INTERNAL_MAGIC);
    zu_vls_init(&sc->s_type);
    zu_vls_strcpy(&sc->s_type, in.argv[3]);
    return 0;
}

// Takes three names and then four property lists, each closed by a lone dot. The words ". . . ."
// give four empty lists, and "density 7.8 . . . ." puts one pair into the physical list.
int build_material(const Input &in) {
    auto *mat = new_record<rt_material_internal>(in.ip, ID_MATERIAL, RT_MATERIAL_MAGIC);
    zu_vls_init(&mat->name);
    zu_vls_init(&mat->parent);
    zu_vls_init(&mat->source);
    zu_vls_strcpy(&mat->name, in.argv[3]);
    zu_vls_strcpy(&mat->parent, in.argv[4]);
    zu_vls_strcpy(&mat->source, in.argv[5]);
    struct zu_attribute_value_set *sets[4] = {&mat->physical, &mat->mechanical, &mat->optical,
                                              &mat->thermal};
    // All four sets are initialised before the first check that can fail, so the record can be
    // freed from any exit below.
    for (auto *s : sets) zu_avs_init_empty(s);
    // Six leading words, four dots and any number of pairs add up to an even count, so an odd one
    // means that a key or a value is missing.
    if (in.argc % 2 != 0) return in.fail("ERROR, key value pairs entered incorrectly!\n");
    int set = 0;
    int i = 6;
    while (set < 4) {
        if (i >= in.argc) return in.fail("ERROR, not enough arguments!\n");
        // The dot is recognised where a key is expected. Words after the fourth dot are not read,
        // because set has reached 4 and the loop ends.
        if (std::strcmp(in.argv[i], ".") == 0) {
            ++set;
            ++i;
            continue;
        }
        // A key takes the next word as its value whatever it is, even a dot. A list left open is
        // an error at this point, not a reason for another prompt.
        if (i + 1 >= in.argc) return in.fail("ERROR, not enough arguments!\n");
        zu_avs_add(sets[set], in.argv[i], in.argv[i + 1]);
        i += 2;
    }
    return 0;
}

// The normal is a direction and stays unscaled; the distance is a length. Typing the normal (0, 0,
// 2) with distance 5 gives (0, 0, 1) and 5: the distance is not divided by the length of the
// normal.
int build_half(const Input &in) {
    vect_t n;
    in.vec(3, n, false);
    const double d = in.len(6);
    // Tested before unit, since so short a vector gives no dependable direction.
    if (mag(n) < 1e-8) return in.fail("ERROR, normal vector is too small!\n");
    unit(n, n);
    return mk_half(wdb_dbopen(in.gedp->dbip, 0), in.name, n, d) < 0 ? 1 : 0;
}

// Every arb is stored with eight vertices; the smaller ones repeat points. nverts has to be 4 to
// 8, as it sizes the reads into p and picks the row of the table; ged_in_core checks it before the
// prompts start.
int build_arb(const Input &in, int nverts) {
    auto *arb = new_record<rt_arb_internal>(in.ip, ID_ARB8, RT_ARB_INTERNAL_MAGIC);
    fastf_t p[8][3];
    for (int i = 0; i < nverts; ++i) in.vec(3 + 3 * i, p[i]);
    // The typed points that fill vertices 1 to 8, by vertex count.
    static const int order[5][8] = {{0, 1, 2, 0, 3, 3, 3, 3}, {0, 1, 2, 3, 4, 4, 4, 4},
                                    {0, 1, 2, 3, 4, 4, 5, 5}, {0, 1, 2, 3, 4, 5, 6, 4},
                                    {0, 1, 2, 3, 4, 5, 6, 7}};
    // For arb4, vertex 4 repeats point 1 and vertices 5 to 8 are all point 4. For arb6, vertices 5
    // and 6 share point 5, and 7 and 8 share point 6.
    for (int i = 0; i < 8; ++i) copy3(arb->pt[i], p[order[nverts - 4][i]]);
    return 0;
}

// Reads its four values with zu_opt_fastf_t instead of num, so text that is not a number is
// refused with a message and not taken as 0. mk_sph writes the object itself, and no record is
// left in ip.
int build_sph(const Input &in) {
    double v[4];
    struct zu_vls msg = ZU_VLS_EMPTY;
    for (int i = 0; i < 4; ++i) {
        const char *word[] = {in.argv[3 + i]};
        if (zu_opt_fastf_t(&msg, 1, word, &v[i]) < 0) {
            zu_vls_printf(in.gedp->ged_result, "Value read error: %s\n", zu_vls_cstr(&msg));
            zu_vls_free(&msg);
            return 1;
        }
        // Converted only after a successful read; v[0] to v[2] are the centre and v[3] is the
        // radius.
        v[i] *= in.l2b;
    }
    zu_vls_free(&msg);
    if (v[3] < 1e-8) return in.fail("ERROR, radius must be greater than zero!\n");
    const point_t center = {v[0], v[1], v[2]};
    return mk_sph(wdb_dbopen(in.gedp->dbip, 0), in.name, center, v[3]) < 0 ? 1 : 0;
}

// Takes the centre and three axis vectors as typed, argv[3] to argv[14]; their angles and lengths
// are not checked here.
int build_ell(const Input &in) {
    auto *ell = new_record<rt_ell_internal>(in.ip, ID_ELL, RT_ELL_INTERNAL_MAGIC);
    in.vec(3, ell->V);
    in.vec(6, ell->A);
    in.vec(9, ell->B);
    in.vec(12, ell->C);
    return 0;
}

// B and C of a body of revolution about A with radius r.
void revolution_axes(rt_ell_internal *ell, double r) {
    // A has to be set first, because B and C are derived from it. B is some perpendicular of A
    // with length r, and C is perpendicular to both; for A = (0, 0, 5) and r = 2, both lie in the
    // x-y plane with length 2.
    vect_t o, b, c;
    zn_vec_ortho(o, ell->A);
    unit(b, o);
    scale(ell->B, b, r);
    cross(c, ell->A, ell->B);
    // The length of the cross product depends on A and B, so it is normalised before the radius is
    // applied.
    unit(c, c);
    scale(ell->C, c, r);
}

int build_ell1(const Input &in) {
    auto *ell = new_record<rt_ell_internal>(in.ip, ID_ELL, RT_ELL_INTERNAL_MAGIC);
    in.vec(3, ell->V);
    in.vec(6, ell->A);
    revolution_axes(ell, in.len(9));
    return 0;
}

// Builds the ellipsoid from its two foci and the full length of its long axis. With foci (0, 0, 0)
// and (0, 0, 6) and length 10, d is 6, the centre is (0, 0, 3), A is (0, 0, 5) and the other two
// semi-axes are sqrt(25 - 9) = 4.
int build_ellg(const Input &in) {
    auto *ell = new_record<rt_ell_internal>(in.ip, ID_ELL, RT_ELL_INTERNAL_MAGIC);
    fastf_t f1[3], f2[3], d12[3];
    in.vec(3, f1);
    in.vec(6, f2);
    const double l = in.len(9);
    for (int k = 0; k < 3; ++k) d12[k] = f2[k] - f1[k];
    const double d = mag(d12);
    // d is a divisor further down, so coincident foci have to be refused here.
    if (d < 1e-8) return in.fail("ERROR, foci are coincident!\n");
    // Guarantees that a is greater than d / 2, which keeps the value under the square root
    // positive.
    if (l <= d) return in.fail("ERROR, axis length must be greater than the distance between the foci!\n");
    for (int k = 0; k < 3; ++k) ell->V[k] = (f1[k] + f2[k]) / 2;
    // Dividing by d makes d12 a unit vector, and l / 2 is the semi-axis, so the scaling does both
    // at once.
    scale(ell->A, d12, (l / 2) / d);
    const double a = mag(ell->A);
    revolution_axes(ell, std::sqrt(a * a - (d / 2) * (d / 2)));
    return 0;
}

// Radius 1 goes to r_a and radius 2 to r_h. r_a must be strictly the larger one, so equal radii
// are refused; the normal is stored as typed, not normalised.
int build_tor(const Input &in) {
    auto *tor = new_record<rt_tor_internal>(in.ip, ID_TOR, RT_TOR_INTERNAL_MAGIC);
    in.vec(3, tor->v);
    in.vec(6, tor->h);
    tor->r_a = in.len(9);
    tor->r_h = in.len(10);
    if (tor->r_a <= tor->r_h) return in.fail("ERROR, radius 2 >= radius 1 ....\n");
    if (mag(tor->h) < 1e-8) return in.fail("ERROR, normal must be greater than zero!\n");
    return 0;
}

const char all_dims[] = "ERROR, all dimensions must be greater than zero!\n";

// The common start of tgc, tec and rec: it takes argv[3] to argv[14] and leaves the top vectors C
// and D at zero for the caller to fill.
rt_tgc_internal *tgc_vhab(const Input &in) {
    auto *tgc = new_record<rt_tgc_internal>(in.ip, ID_TGC, RT_TGC_INTERNAL_MAGIC);
    in.vec(3, tgc->V);
    in.vec(6, tgc->H);
    in.vec(9, tgc->A);
    in.vec(12, tgc->B);
    return tgc;
}

// The vectors are already in base units, so the limit of 1e-8 does not depend on the units typed.
bool small_hab(const rt_tgc_internal *t) {
    return mag(t->H) < 1e-8 || mag(t->A) < 1e-8 || mag(t->B) < 1e-8;
}

// The top vectors keep the directions of A and B and take the lengths c and d: with A = (3, 0, 0)
// and c = 1, C is (1, 0, 0).
int build_tgc(const Input &in) {
    auto *tgc = tgc_vhab(in);
    const double c = in.len(15), d = in.len(16);
    // The checks come before unit divides by the lengths of A and B.
    if (small_hab(tgc) || c < 1e-8 || d < 1e-8) return in.fail(all_dims);
    fastf_t u[3];
    unit(u, tgc->A);
    scale(tgc->C, u, c);
    unit(u, tgc->B);
    scale(tgc->D, u, d);
    return 0;
}

// The ratio is base to top: 2 makes the top half as large as the base. It is a plain number
// without units, and the check keeps it away from zero before it is used as a divisor.
int build_tec(const Input &in) {
    auto *tgc = tgc_vhab(in);
    const double ratio = in.num(15);
    if (small_hab(tgc) || ratio < 1e-8) return in.fail(all_dims);
    scale(tgc->C, tgc->A, 1.0 / ratio);
    scale(tgc->D, tgc->B, 1.0 / ratio);
    return 0;
}

// The top is a copy of the base, which makes a cylinder with an elliptical section.
int build_rec(const Input &in) {
    auto *tgc = tgc_vhab(in);
    if (small_hab(tgc)) return in.fail(all_dims);
    copy3(tgc->C, tgc->A);
    copy3(tgc->D, tgc->B);
    return 0;
}

// Two unit vectors perpendicular to H and to each other.
void cone_axes(const fastf_t *h, fastf_t *a, fastf_t *b) {
    // h has to have a length for a direction to exist; both callers refuse a short height first. b
    // needs normalising as well, since the cross product carries the length of h.
    vect_t o;
    zn_vec_ortho(o, h);
    unit(a, o);
    cross(b, h, a);
    unit(b, b);
}

// The base and the top use the same pair of directions with different radii, so A stays parallel
// to C and B to D along the whole cone.
int build_trc(const Input &in) {
    auto *tgc = new_record<rt_tgc_internal>(in.ip, ID_TGC, RT_TGC_INTERNAL_MAGIC);
    in.vec(3, tgc->V);
    in.vec(6, tgc->H);
    const double r1 = in.len(9), r2 = in.len(10);
    if (mag(tgc->H) < 1e-8 || r1 < 1e-8 || r2 < 1e-8) return in.fail(all_dims);
    fastf_t a[3], b[3];
    cone_axes(tgc->H, a, b);
    scale(tgc->A, a, r1);
    scale(tgc->B, b, r1);
    scale(tgc->C, a, r2);
    scale(tgc->D, b, r2);
    return 0;
}

// The one-radius form of build_trc: the base vectors are made once and copied to the top.
int build_rcc(const Input &in) {
    auto *tgc = new_record<rt_tgc_internal>(in.ip, ID_TGC, RT_TGC_INTERNAL_MAGIC);
    in.vec(3, tgc->V);
    in.vec(6, tgc->H);
    const double r = in.len(9);
    if (mag(tgc->H) < 1e-8 || r < 1e-8) return in.fail(all_dims);
    fastf_t a[3], b[3];
    cone_axes(tgc->H, a, b);
    scale(tgc->A, a, r);
    scale(tgc->B, b, r);
    copy3(tgc->C, tgc->A);
    copy3(tgc->D, tgc->B);
    return 0;
}

// Serves both box and raw, which ask for the same four vectors and differ just in the table that
// places the eight vertices. The typed order is V, H, W, D, while the bits of the table run W, H,
// D.
int build_box_raw(const Input &in, bool raw) {
    auto *arb = new_record<rt_arb_internal>(in.ip, ID_ARB8, RT_ARB_INTERNAL_MAGIC);
    fastf_t v[3], h[3], w[3], d[3];
    in.vec(3, v);
    in.vec(6, h);
    in.vec(9, w);
    in.vec(12, d);
    if (mag(d) < 1e-8 || mag(h) < 1e-8 || mag(w) < 1e-8) return in.fail(all_dims);
    // Each vertex is V plus the chosen edges (bit 0 W, bit 1 H, bit 2 D).
    static const int box[8] = {0, 1, 3, 2, 4, 5, 7, 6};
    // The wedge has six distinct corners: vertices 1 to 4 are V+W, V+H, V+H+D and V+W+D, vertices
    // 5 and 6 are both V, and 7 and 8 are both V+D.
    static const int rawv[8] = {1, 2, 6, 5, 0, 0, 4, 4};
    for (int i = 0; i < 8; ++i) {
        // For the box, vertex 3 has the value 3, which is 1 + 2, and so becomes V + W + H; vertex
        // 7 has the value 7 and adds D as well.
        const int m = raw ? rawv[i] : box[i];
        for (int k = 0; k < 3; ++k)
            arb->pt[i][k] = v[k] + ((m & 1) ? w[k] : 0) + ((m & 2) ? h[k] : 0) + ((m & 4) ? d[k] : 0);
    }
    return 0;
}

// The values come as pairs, XMIN XMAX YMIN YMAX ZMIN ZMAX, so the lower corner takes argv[3], [5]
// and [7] and the upper one argv[4], [6] and [8].
int build_rpp(const Input &in) {
    const point_t lo = {in.len(3), in.len(5), in.len(7)};
    const point_t hi = {in.len(4), in.len(6), in.len(8)};
    // Equal limits are refused too, because the box would have no thickness. The numbers in the
    // message are already in base units.
    if (lo[0] >= hi[0]) {
        zu_vls_printf(in.gedp->ged_result, "ERROR, XMIN:(%lg) greater than XMAX:(%lg) !\n", lo[0], hi[0]);
        return 1;
    }
    if (lo[1] >= hi[1]) {
        zu_vls_printf(in.gedp->ged_result, "ERROR, YMIN:(%lg) greater than YMAX:(%lg) !\n", lo[1], hi[1]);
        return 1;
    }
    if (lo[2] >= hi[2]) {
        zu_vls_printf(in.gedp->ged_result, "ERROR, ZMIN:(%lg) greater than ZMAX:(%lg)!\n", lo[2], hi[2]);
        return 1;
    }
    return mk_rpp(wdb_dbopen(in.gedp->dbip, 0), in.name, lo, hi) < 0 ? 1 : 0;
}

// The short form of build_rpp with one corner at the origin, so each of the three typed lengths
// has to be positive.
int build_orpp(const Input &in) {
    const point_t lo = {0, 0, 0};
    const point_t hi = {in.len(3), in.len(4), in.len(5)};
    if (hi[0] <= 0) return in.fail("ERROR, XMIN greater than XMAX!\n");
    if (hi[1] <= 0) return in.fail("ERROR, YMIN greater than YMAX!\n");
    if (hi[2] <= 0) return in.fail("ERROR, ZMIN greater than ZMAX!\n");
    return mk_rpp(wdb_dbopen(in.gedp->dbip, 0), in.name, lo, hi) < 0 ? 1 : 0;
}

const char hbw[] = "ERROR, height, breadth, and width must be greater than zero!\n";

// Stores H and B as typed and checks lengths alone, not the angle between the two vectors.
int build_rpc(const Input &in) {
    auto *rpc = new_record<rt_rpc_internal>(in.ip, ID_RPC, RT_RPC_INTERNAL_MAGIC);
    in.vec(3, rpc->V);
    in.vec(6, rpc->H);
    in.vec(9, rpc->B);
    rpc->r = in.len(12);
    if (mag(rpc->H) < 1e-8 || mag(rpc->B) < 1e-8 || rpc->r <= 1e-8) return in.fail(hbw);
    return 0;
}

// The same values as build_rpc plus c, the distance from apex to asymptotes, in argv[13].
int build_rhc(const Input &in) {
    auto *rhc = new_record<rt_rhc_internal>(in.ip, ID_RHC, RT_RHC_INTERNAL_MAGIC);
    in.vec(3, rhc->V);
    in.vec(6, rhc->H);
    in.vec(9, rhc->B);
    rhc->r = in.len(12);
    rhc->c = in.len(13);
    if (mag(rhc->H) < 1e-8 || mag(rhc->B) < 1e-8 || rhc->r <= 1e-8 || rhc->c <= 1e-8) return in.fail(hbw);
    return 0;
}

// V, H, the unit direction of A with r_1 = |A|, and r_2, of an epa or ehy record.
template <typename T>
void epa_like(const Input &in, T *rec) {
    // T needs the fields V, H, A, r_1 and r_2. A typed vector (0, 3, 0) is split into r_1 = 3 and
    // A = (0, 1, 0); a zero vector leaves r_1 at 0, which both builders refuse.
    in.vec(3, rec->V);
    in.vec(6, rec->H);
    fastf_t a[3];
    in.vec(9, a);
    rec->r_1 = mag(a);
    unit(rec->A, a);
    rec->r_2 = in.len(12);
}

const char a_gt_b[] = "ERROR, |A| must be greater than |B|!\n";
const char perpendicular[] = "ERROR, major axis must be perpendicular to height vector!\n";

int build_epa(const Input &in) {
    auto *epa = new_record<rt_epa_internal>(in.ip, ID_EPA, RT_EPA_INTERNAL_MAGIC);
    epa_like(in, epa);
    if (mag(epa->H) < 1e-8 || epa->r_1 <= 1e-8 || epa->r_2 <= 1e-8)
        return in.fail("ERROR, height and axes must be greater than zero!\n");
    // Equal axes pass, which gives a round section.
    if (epa->r_1 < epa->r_2) return in.fail(a_gt_b);
    return 0;
}

const char hac[] = "ERROR, height, axes, and distance to asymptotes must be greater than zero!\n";

int build_ehy(const Input &in) {
    auto *ehy = new_record<rt_ehy_internal>(in.ip, ID_EHY, RT_EHY_INTERNAL_MAGIC);
    epa_like(in, ehy);
    // The one value that epa_like does not read, as the other type has no such field.
    ehy->c = in.len(13);
    if (mag(ehy->H) < 1e-8 || ehy->r_1 <= 1e-8 || ehy->r_2 <= 1e-8 || ehy->c <= 1e-8) return in.fail(hac);
    // A has unit length here, so the product is the part of H that lies along A, in base units; it
    // has to stay below 0.001 however long H is.
    if (std::fabs(dot(ehy->H, ehy->A)) >= 0.001) return in.fail(perpendicular);
    if (ehy->r_1 < ehy->r_2) return in.fail(a_gt_b);
    return 0;
}

int build_hyp(const Input &in) {
    auto *hyp = new_record<rt_hyp_internal>(in.ip, ID_HYP, RT_HYP_INTERNAL_MAGIC);
    in.vec(3, hyp->V);
    in.vec(6, hyp->H);
    in.vec(9, hyp->A);
    hyp->b = in.len(12);
    // A ratio of two sizes, read without unit conversion.
    hyp->bnr = in.num(13);
    // A minor semi-axis longer than A swaps the roles of the two axes.
    if (hyp->b > mag(hyp->A)) {
        const double old_a = mag(hyp->A);
        fastf_t n[3];
        cross(n, hyp->H, hyp->A);
        scale(hyp->A, n, hyp->b);
        hyp->b = old_a;
    }
    if (mag(hyp->H) / 2 < 1e-8) return in.fail(hac);
    if (hyp->bnr * mag(hyp->A) <= 1e-8 || hyp->b <= 1e-8) return in.fail(hac);
    if (std::fabs(dot(hyp->H, hyp->A)) >= 0.001) return in.fail(perpendicular);
    if (hyp->bnr >= 1 || hyp->bnr <= 0) return in.fail("ERROR, neck to base ratio must be between 0 and 1!\n");
    return 0;
}

// The radius sits between two vectors on the command line, so C starts at argv[10] and r_d is
// argv[13]; the prompt row keeps the same order.
int build_eto(const Input &in) {
    auto *eto = new_record<rt_eto_internal>(in.ip, ID_ETO, RT_ETO_INTERNAL_MAGIC);
    in.vec(3, eto->V);
    in.vec(6, eto->N);
    eto->r = in.len(9);
    in.vec(10, eto->C);
    eto->r_d = in.len(13);
    if (mag(eto->N) < 1e-8 || mag(eto->C) < 1e-8 || eto->r <= 1e-8 || eto->r_d <= 1e-8)
        return in.fail("ERROR, normal, axes, and radii must be greater than zero!\n");
    // Compares r_d with the length of C; equal lengths are accepted.
    if (eto->r_d > mag(eto->C)) return in.fail("ERROR, |C| must be greater than |D|!\n");
    return 0;
}

// The two end radii may differ, and both have to be above 1e-8, as does the length of H.
int build_part(const Input &in) {
    auto *part = new_record<rt_part_internal>(in.ip, ID_PARTICLE, RT_PART_INTERNAL_MAGIC);
    in.vec(3, part->part_V);
    in.vec(6, part->part_H);
    part->part_vrad = in.len(9);
    part->part_hrad = in.len(10);
    if (mag(part->part_H) < 1e-8 || part->part_vrad <= 1e-8 || part->part_hrad <= 1e-8)
        return in.fail("ERROR, height, v radius and h radius must be greater than zero!\n");
    return 0;
}

int build_grip(const Input &in) {
    auto *grip = new_record<rt_grip_internal>(in.ip, ID_GRIP, RT_GRIP_INTERNAL_MAGIC);
    in.vec(3, grip->V);
    in.vec(6, grip->N);
    grip->L = in.num(9);
    return 0;
}

int build_superell(const Input &in) {
    auto *se = new_record<rt_superell_internal>(in.ip, ID_SUPERELL, RT_SUPERELL_INTERNAL_MAGIC);
    in.vec(3, se->V);
    in.vec(6, se->A);
    in.vec(9, se->B);
    in.vec(12, se->C);
    // The two powers have no unit, so they are read as plain numbers.
    se->n = in.num(15);
    se->e = in.num(16);
    return 0;
}

int build_hrt(const Input &in) {
    auto *hrt = new_record<rt_hrt_internal>(in.ip, ID_HRT, RT_HRT_INTERNAL_MAGIC);
    in.vec(3, hrt->V);
    in.vec(6, hrt->X);
    in.vec(9, hrt->Y);
    in.vec(12, hrt->Z);
    hrt->d = in.num(15);
    return 0;
}

int build_joint(const Input &in) {
    auto *jt = new_record<rt_joint_internal>(in.ip, ID_JOINT, RT_JOINT_INTERNAL_MAGIC);
    // Both path strings are set up before anything is copied into them. The position and the two
    // vectors are lengths; the joint value is a plain number.
    zu_vls_init(&jt->RP1);
    zu_vls_init(&jt->RP2);
    in.vec(3, jt->V);
    in.vec(6, jt->V1);
    in.vec(9, jt->V2);
    jt->A = in.num(12);
    zu_vls_strcpy(&jt->RP1, in.argv[13]);
    zu_vls_strcpy(&jt->RP2, in.argv[14]);
    return 0;
}

// Reads the named sketch for an extrusion or a revolution; null after a message.
rt_sketch_internal *find_sketch(const Input &in, const char *sketch, const char *kind) {
    struct directory *dp = db_lookup(in.gedp->dbip, sketch, 1);
    if (!dp) {
        zu_vls_printf(in.gedp->ged_result, "Cannot find sketch (%s) for %s (%s)\n", sketch, kind, in.name);
        return nullptr;
    }
    mat_t ident;
    identity(ident);
    struct rt_db_internal tmp;
    // The return value is compared with the expected type, so an object that reads well but is no
    // sketch is refused like a failed read.
    if (rt_db_get_internal(&tmp, dp, in.gedp->dbip, ident) != ID_SKETCH) {
        if (tmp.idb_ptr) rt_db_free_internal(&tmp);
        zu_vls_printf(in.gedp->ged_result, "Cannot import sketch (%s) for %s (%s)\n", sketch, kind, in.name);
        return nullptr;
    }
    // On this path tmp is not freed: its pointer passes to the caller, so the sketch now belongs
    // to the extrusion or revolution that stores it.
    return static_cast<rt_sketch_internal *>(tmp.idb_ptr);
}

// Besides the sketch itself, the record keeps its own copy of the sketch name. If the sketch
// cannot be loaded, the record is left partly filled and run_fixed frees it.
int build_extrude(const Input &in) {
    auto *ex = new_record<rt_extrude_internal>(in.ip, ID_EXTRUDE, RT_EXTRUDE_INTERNAL_MAGIC);
    in.vec(3, ex->V);
    in.vec(6, ex->H);
    in.vec(9, ex->u_vec);
    in.vec(12, ex->v_vec);
    ex->sketch_name = zu_strdup(in.argv[15]);
    ex->keypoint = 0;
    ex->sketch = find_sketch(in, in.argv[15], "extrusion");
    return ex->sketch ? 0 : 1;
}

int build_revolve(const Input &in) {
    auto *rev = new_record<rt_revolve_internal>(in.ip, ID_REVOLVE, RT_REVOLVE_INTERNAL_MAGIC);
    zu_vls_init(&rev->sk_name);
    in.vec(3, rev->V);
    in.vec(6, rev->axis);
    // The axis and the start direction are made unit vectors, which also cancels the unit factor
    // that vec applied.
    unit(rev->axis, rev->axis);
    in.vec(9, rev->R);
    unit(rev->R, rev->R);
    // Converts degrees to radians: 90 becomes about 1.5708.
    rev->ang = in.num(12) * 0.017453292519943295;
    zu_vls_strcpy(&rev->sk_name, in.argv[13]);
    rev->sketch = find_sketch(in, in.argv[13], "revolve");
    return rev->sketch ? 0 : 1;
}

// Builds a label with a leader out of two segments over two points. The first point is the typed
// text position; the second stays at (0, 0) from the zeroed allocation.
int build_annot(const Input &in) {
    auto *an = new_record<rt_annot_internal>(in.ip, ID_ANNOT, RT_ANNOT_INTERNAL_MAGIC);
    in.vec(3, an->V);
    an->vert_count = 2;
    an->verts = static_cast<point2d_t *>(zu_calloc(2, sizeof(point2d_t), "annot vertices"));
    an->verts[0][0] = in.len(7);
    an->verts[0][1] = in.len(8);
    an->ant.count = 2;
    an->ant.reverse = static_cast<int *>(zu_calloc(2, sizeof(int), "annot reverse"));
    an->ant.segments = static_cast<void **>(zu_calloc(2, sizeof(void *), "annot segments"));
    // The leader runs from point 0, the text position, to point 1. The indexes refer to verts.
    auto *line = static_cast<line_seg *>(zu_calloc(1, sizeof(line_seg), "annot line"));
    line->magic = CURVE_LSEG_MAGIC;
    line->start = 0;
    line->end = 1;
    an->ant.segments[0] = line;
    auto *txt = static_cast<txt_seg *>(zu_calloc(1, sizeof(txt_seg), "annot text"));
    txt->magic = ANN_TSEG_MAGIC;
    // The text hangs on point 0, the same end where the leader starts.
    txt->ref_pt = 0;
    zu_vls_init(&txt->label);
    zu_vls_strcpy(&txt->label, in.argv[6]);
    txt->txt_size = in.num(11);
    txt->txt_rot_angle = in.num(12);
    // Combines the horizontal and the vertical choice, each typed as 1 to 3, into the single
    // rel_pos field.
    rt_txt_pos_flag(&txt->rel_pos, in.integer(9), in.integer(10));
    an->ant.segments[1] = txt;
    return 0;
}

// ---- Variable-length handlers: 4 with a prompt, 1 after a message, 0 built ----

int more(const Input &in, const char *text) {
    zu_vls_printf(in.gedp->ged_result, "%s", text);
    return GED_MORE;
}

// fmt must hold one %s for the label followed by one %d for the number.
int more_fmt(const Input &in, const char *fmt, const char *label, int a) {
    zu_vls_printf(in.gedp->ged_result, fmt, label, a);
    return GED_MORE;
}

// The first value is the number of planes, and each plane takes four more, so n planes need 4n + 4
// arguments. The record is made after the last prompt, so a call that asks for more has allocated
// nothing.
int handle_arbn(const Input &in) {
    const int c = in.argc;
    if (c <= 3) return more(in, "Enter number of planes: ");
    const int n = in.integer(3);
    if (n <= 0) return in.fail("Invalid number of planes (must be at least 1)\n");
    static const char *const labels[] = {"Enter coefficients", "Enter Y-coordinate of normal",
                                         "Enter Z-coordinate of normal",
                                         "Enter distance of plane along normal from origin"};
    // With n = 2 and nine arguments, (9 - 4) % 4 = 1 picks the Y label and (9 - 4) / 4 + 1 = 2 the
    // plane. The long long product keeps a huge typed count from overflowing; once past this line,
    // n is bounded by argc.
    if (c < 4LL * n + 4) return more_fmt(in, "%s for plane %d : ", labels[(c - 4) % 4], (c - 4) / 4 + 1);
    auto *arbn = new_record<rt_arbn_internal>(in.ip, ID_ARBN, RT_ARBN_INTERNAL_MAGIC);
    arbn->neqn = static_cast<size_t>(n);
    arbn->eqn = static_cast<plane_t *>(zu_calloc(arbn->neqn, sizeof(plane_t), "arbn planes"));
    for (int i = 0; i < n; ++i) {
        // The normal is a direction and is not scaled; the fourth coefficient is a distance and
        // is.
        in.vec(4 + 4 * i, arbn->eqn[i], false);
        arbn->eqn[i][3] = in.len(7 + 4 * i);
    }
    return 0;
}

// Layout of the arguments: four header values from argv[3], three coordinates per vertex, three
// vertex numbers per triangle and, in mode 3 alone, a face mode and a thickness per triangle. Four
// vertices and two triangles in mode 3 need 7 + 12 + 6 + 4 = 29 arguments.
int handle_bot(const Input &in) {
    const int c = in.argc;
    static const char *const first[] = {"Enter number of vertices: ", "Enter number of triangles: ",
                                        "Enter mode (1->surface, 2->solid, 3->plate): ",
                                        "Enter triangle orientation (1->unoriented, 2->counter-clockwise, 3->clockwise): "};
    // ged_in_core gets here with at least three arguments, so the index starts at 0.
    if (c <= 6) return more(in, first[c - 3]);
    const int nv = in.integer(3), nt = in.integer(4), mode = in.integer(5), orient = in.integer(6);
    if (nv <= 2) return in.fail("Invalid number of vertices (must be at least 3)\n");
    if (nt < 1) return in.fail("Invalid number of triangles (must be at least 1)\n");
    if (mode < 1 || mode > 3) return in.fail("Invalid mode (must be 1, 2, or 3)\n");
    if (orient < 1 || orient > 3) return in.fail("Invalid orientation (must be 1, 2, or 3)\n");
    // i counts the values typed after the header; j and k below count those after the vertices and
    // after the triangles.
    const int i = c - 7;
    static const char *const vlabels[] = {"Enter X, Y, Z", "Enter Y", "Enter Z"};
    // Vertices are numbered from 0 in the prompts, as in the triangles that refer to them. Three
    // vertices and argc = 11 give i = 4, which asks for Y of vertex 1.
    if (i < 3LL * nv) return more_fmt(in, "%s for vertex %d : ", vlabels[i % 3], i / 3);
    // From here on every count is bounded by the argument count.
    const int j = i - 3 * nv;
    static const char *const tlabels[] = {"Enter three vertex numbers", "Enter second vertex number",
                                          "Enter third vertex number"};
    if (j < 3LL * nt) return more_fmt(in, "%s for triangle %d : ", tlabels[j % 3], j / 3);
    const int k = j - 3 * nt;
    static const char *const flabels[] = {"Enter face_mode (0->centered, 1->appended) and thickness",
                                          "Enter thickness"};
    if (mode == 3 && k < 2LL * nt) return more_fmt(in, "%s for face %d : ", flabels[k % 2], k / 2);

    auto *bot = new_record<rt_bot_internal>(in.ip, ID_BOT, RT_BOT_INTERNAL_MAGIC);
    bot->bot_mode = static_cast<unsigned char>(mode);
    bot->orientation = static_cast<unsigned char>(orient);
    bot->num_vertices = static_cast<size_t>(nv);
    bot->num_faces = static_cast<size_t>(nt);
    bot->vertices = static_cast<fastf_t *>(zu_calloc(3 * bot->num_vertices, sizeof(fastf_t), "bot vertices"));
    bot->faces = static_cast<int *>(zu_calloc(3 * bot->num_faces, sizeof(int), "bot faces"));
    for (int v = 0; v < 3 * nv; ++v) bot->vertices[v] = in.len(7 + v);
    const int fbase = 7 + 3 * nv;
    for (int f = 0; f < 3 * nt; ++f) {
        const int vi = in.integer(fbase + f);
        // Valid numbers are 0 to nv - 1; anything else would make the face point past the vertex
        // array. The record exists already, and the caller frees it after the error.
        if (vi < 0 || vi >= nv) {
            zu_vls_printf(in.gedp->ged_result, "Invalid vertex number %d in triangle %d\n", vi, f / 3);
            return 1;
        }
        bot->faces[f] = vi;
    }
    // Only plates carry a thickness and a face mode; in the other modes both pointers stay null
    // from the zeroed record.
    if (mode == 3) {
        const int pbase = fbase + 3 * nt;
        bot->thickness = static_cast<fastf_t *>(zu_calloc(bot->num_faces, sizeof(fastf_t), "bot thickness"));
        bot->face_mode = zu_bitv_new(bot->num_faces);
        for (int f = 0; f < nt; ++f) {
            // The values come in pairs, the mode at an even offset from pbase and the thickness
            // right after it. Mode 1 sets the bit of the face, 0 sets nothing, and other numbers
            // are refused.
            const int fm = in.integer(pbase + 2 * f);
            if (fm == 1)
                zu_bitv_set(bot->face_mode, static_cast<size_t>(f));
            else if (fm != 0)
                return in.fail("Invalid face mode (must be 0 or 1)\n");
            bot->thickness[f] = in.len(pbase + 2 * f + 1);
        }
    }
    return 0;
}

// Six values per point after the count: three coordinates, two diameters and a bend radius. At
// least two points are needed, which makes 16 arguments the minimum.
int handle_pipe(const Input &in) {
    const int c = in.argc;
    if (c <= 3) return more(in, "Enter number of points: ");
    const int n = in.integer(3);
    if (n <= 1) return in.fail("Invalid number of points (must be at least 2)\n");
    static const char *const first[] = {
        "Enter number of points: ",
        "Enter X, Y, Z, inner diameter, outer diameter, and bend radius for first point: ",
        "Enter Y: ", "Enter Z: ", "Enter inner diameter: ", "Enter outer diameter: ", "Enter bend radius: "};
    // The first point has its own prompts without a number; from ten arguments on, the labels
    // below name the point.
    if (c <= 9) return more(in, first[c - 3]);
    static const char *const labels[] = {"Enter X, Y, Z, inner diameter, outer diameter, and bend radius",
                                         "Enter Y", "Enter Z", "Enter inner diameter",
                                         "Enter outer diameter", "Enter bend radius"};
    // With ten arguments, (10 - 10) % 6 = 0 and (10 - 4) / 6 + 1 = 2, so the next prompt is the
    // full one for point 2.
    if (c < 6LL * n + 4) return more_fmt(in, "%s for point %d : ", labels[(c - 10) % 6], (c - 4) / 6 + 1);
    auto *pipe = new_record<rt_pipe_internal>(in.ip, ID_PIPE, RT_PIPE_INTERNAL_MAGIC);
    // The list head has to be initialised before the first insertion and before any exit that
    // leaves the record to be freed.
    ZU_LIST_INIT(&pipe->points);
    for (int k = 0; k < n; ++k) {
        auto *pp = static_cast<wdb_pipe_pnt *>(zu_calloc(1, sizeof(wdb_pipe_pnt), "pipe point"));
        pp->l.magic = WDB_PIPESEG_MAGIC;
        const int b = 4 + 6 * k;
        in.vec(b, pp->coord);
        pp->id = in.len(b + 3);
        pp->od = in.len(b + 4);
        pp->bend_radius = in.len(b + 5);
        zu_list_insert(&pipe->points, &pp->l);
    }
    // Checks the pipe as a whole, so it has to wait until every point is on the list; the points
    // are freed with the record if it fails.
    if (rt_pipe_ck(&pipe->points)) return in.fail("Illegal pipe, solid not made!!\n");
    return 0;
}

// Asks for the method, the threshold and the number of points, then four values per point, so a
// single point is complete with ten arguments.
int handle_metaball(const Input &in) {
    const int c = in.argc;
    if (c <= 3) return more(in, "Enter render method: ");
    const int method = static_cast<int>(in.num(3));
    // Has to come before argv[4] is read, since with four arguments that value does not exist yet.
    if (c == 4) return more(in, "Enter threshold: ");
    const double threshold = in.num(4);
    if (threshold < 0) return in.fail("Threshold may not be negative.\n");
    if (c <= 5) return more(in, "Enter number of points: ");
    const int n = in.integer(5);
    if (n <= 0) return in.fail("Invalid number of points (must be at least 1)\n");
    static const char *const first[] = {"Enter X, Y, Z, field strength: ", "Enter Y: ", "Enter Z: ",
                                        "Enter field strength: "};
    // Covers six to nine arguments, the values of the first point, whose prompts carry no number.
    if (c <= 9) return more(in, first[c - 6]);
    static const char *const labels[] = {"Enter X, Y, Z, field strength", "Enter Y", "Enter Z",
                                         "Enter field strength"};
    if (c < 4LL * n + 6) return more_fmt(in, "%s for point %d : ", labels[(c - 10) % 4], (c - 5) / 4 + 1);
    auto *mb = new_record<rt_metaball_internal>(in.ip, ID_METABALL, RT_METABALL_INTERNAL_MAGIC);
    mb->method = method;
    mb->threshold = threshold;
    ZU_LIST_INIT(&mb->points);
    for (int b = 6; b + 3 < c; b += 4) {
        const point_t loc = {in.len(b), in.len(b + 1), in.len(b + 2)};
        rt_metaball_add_point(mb, &loc, in.len(b + 3), 1.0);
    }
    return 0;
}

// The first and the last waterline are a single point each, typed once; the w - 2 waterlines
// between them have p points each. That makes 5 header words, 3 coordinates, 3p(w - 2) coordinates
// and 3 more.
int handle_ars(const Input &in) {
    const int c = in.argc;
    if (c <= 3) return more(in, "Enter number of points per waterline, and number of waterlines: ");
    const int p = in.integer(3);
    if (p <= 2) return in.fail("points per waterline must be >= 3\n");
    if (c == 4) return more(in, "Enter number of waterlines: ");
    const int w = in.integer(4);
    if (w <= 2) return in.fail("number of waterlines must be >= 3\n");
    static const char *const first[] = {"Enter X, Y, Z for First row point: ", "Enter Y for First row point: ",
                                        "Enter Z for First row point: "};
    if (c <= 7) return more(in, first[c - 5]);
    // Number of coordinates on the inner waterlines. For p = 3 and w = 3 it is 9, so they fill
    // argv[8] to argv[16], the last point starts at argv[17], and 20 arguments are needed.
    const long long m = 3LL * p * (w - 2);
    static const char *const labels[] = {"Enter X  Y  Z", "Enter Y", "Enter Z"};
    // Points finished after the first one. With p = 3 and argc = 12, q is 1, and the prompt asks
    // for Y of waterline 1, point 1.
    const int q = (c - 8) / 3;
    if (c < m + 8) {
        zu_vls_printf(in.gedp->ged_result, "%s for Waterline %d, Point %d : ", labels[(c - 5) % 3],
                      q / p + 1, q % p);
        return GED_MORE;
    }
    if (c < m + 11) {
        zu_vls_printf(in.gedp->ged_result, "%s for pt of last Waterline : %d, %d", labels[(c - 5) % 3],
                      q / p + 1, q % p);
        return GED_MORE;
    }
    auto *ars = new_record<rt_ars_internal>(in.ip, ID_ARS, RT_ARS_INTERNAL_MAGIC);
    ars->ncurves = static_cast<size_t>(w);
    ars->pts_per_curve = static_cast<size_t>(p);
    // One pointer more than there are curves; the extra one stays null.
    ars->curves = static_cast<fastf_t **>(zu_calloc(ars->ncurves + 1, sizeof(fastf_t *), "ars curves"));
    const int last = static_cast<int>(8 + m);
    for (int i = 0; i < w; ++i) {
        // Room for one point more than was typed for each curve; the loop below fills the first p
        // and leaves the extra one at zero.
        fastf_t *curve = static_cast<fastf_t *>(zu_calloc(3 * (p + 1), sizeof(fastf_t), "ars curve"));
        ars->curves[i] = curve;
        for (int k = 0; k < p; ++k) {
            // For the first and the last curve the index does not depend on k, so their one typed
            // point is repeated p times and every curve has the same number of points.
            const int at = (i == 0) ? 5 : (i == w - 1) ? last : 8 + 3 * ((i - 1) * p + k);
            in.vec(at, curve + 3 * k);
        }
    }
    return 0;
}

// A yes/no answer: no when missing, blank, or "0", "n", "no", "false" in any letter case.
bool yes(const char *answer) {
    if (!answer) return false;
    const char *s = answer;
    while (*s == ' ' || *s == '\t') ++s;
    if (!*s) return false;
    for (const char *no : {"0", "n", "no", "false"})
        if (strcasecmp(answer, no) == 0) return false;
    // Everything else counts as yes, so "maybe" does too.
    return true;
}

// Six answers in argv[3] to argv[8] settle how the data is laid out, and the values of the points
// start at argv[9]. Later answers cannot be understood without the earlier ones, so the prompts
// come strictly one by one.
int handle_pnts(const Input &in) {
    const int c = in.argc;
    if (c <= 3) return more(in, "Are points in a file (yes/no)? ");
    if (zu_str_true(in.argv[3])) {
        zu_log("The ability to create a pnts primitive from a data file is not yet implemented.\n");
        return 1;
    }
    if (c == 4) return more(in, "Enter number of points (-1 for auto): ");
    long count = std::atol(in.argv[4]);
    if (c <= 5) return more(in, "Are the points orientated (yes/no)? ");
    if (c == 6) return more(in, "Do the points have color values (yes/no)? ");
    if (c <= 7) return more(in, "Do the points differ in size (yes/no)? ");
    if (c == 8) return more(in, "Enter default point size (>= 0.0): ");
    const bool oriented = yes(in.argv[5]), colored = yes(in.argv[6]), sized = yes(in.argv[7]);
    double defsize = in.num(8);
    if (defsize < 0) {
        zu_log("WARNING: default point size must be non-negative, using zero\n");
        defsize = 0;
    }
    // The type is a sum of flags: 1 for colour, 2 for size and 4 for orientation. Oriented points
    // with colour give 5.
    const auto type = static_cast<rt_pnt_type>((colored ? 1 : 0) + (sized ? 2 : 0) + (oriented ? 4 : 0));
    // Values per point, from 3 for bare positions up to 10 with everything switched on.
    const int v = 3 + (oriented ? 3 : 0) + (colored ? 3 : 0) + (sized ? 1 : 0);
    const int g = c - 9;
    const int h = g / v;
    // In automatic mode the count is the number of complete points typed, and leftover values are
    // reported and dropped. It therefore never asks for more points: seven values at three per
    // point make two points and one extra value.
    if (count < 0) {
        count = h;
        if (g % v != 0)
            zu_log("WARNING: Data mismatch.\n\tFound %d extra values after reading %d points.\n"
                   "\tExpecting %d values per point.\n\tOnly using %d points.\n",
                   g % v, h, v, h);
    }
    // The labels are put together in the same order in which the values are read further down:
    // position, orientation, colour, size. Changing one order without the other would prompt for
    // the wrong value.
    if (count > g / v) {
        // The labels of one point's values in their order.
        std::vector<const char *> labels = {"Enter X, Y, Z position", "Enter Y position component",
                                            "Enter Z position component"};
        if (oriented)
            labels.insert(labels.end(), {"Enter X, Y, Z orientation vector", "Enter Y orientation vector component",
                                         "Enter Z orientation vector component"});
        if (colored)
            labels.insert(labels.end(), {"Enter R, G, B color values (0 to 255)", "Enter G component color value",
                                         "Enter B component color value"});
        if (sized) labels.push_back("Enter point size (>= 0.0, -1 for default)");
        struct zu_vls text = ZU_VLS_EMPTY;
        // With orientation and colour there are nine values per point. After 13 of them h is 1 and
        // 13 % 9 is 4, which asks for the Y orientation component of point 2.
        zu_vls_printf(&text, "%s for point %d: ", labels[g % v], h + 1);
        zu_vls_printf(in.gedp->ged_result, "%s", zu_vls_cstr(&text));
        zu_vls_free(&text);
        return GED_MORE;
    }
    auto *pn = new_record<rt_pnts_internal>(in.ip, ID_PNTS, RT_PNTS_INTERNAL_MAGIC);
    pn->scale = defsize;
    pn->type = type;
    pn->count = static_cast<uint64_t>(count);
    // A head record of the same kind as the points; it holds the list and is not counted in count.
    pn->point = _ged_pnts_new_pnt(type);
    _ged_pnts_init_head_pnt(pn);
    for (long i = 0; i < count; ++i) {
        void *pt = _ged_pnts_new_pnt(type);
        // at moves on by one with each value read, and the optional groups are skipped as a whole,
        // so the steps through one point add up to v.
        int at = 9 + static_cast<int>(i) * v;
        for (char k : {'x', 'y', 'z'}) _ged_pnt_v_set(pt, type, k, in.len(at++));
        if (oriented)
            for (char k : {'i', 'j', 'k'}) _ged_pnt_n_set(pt, type, k, in.len(at++));
        // Colours are typed as 0 to 255 and kept as fractions of 1; anything outside that range
        // would make a point the database cannot store.
        if (colored) {
            for (char k : {'r', 'g', 'b'}) {
                const double value = in.num(at++);
                // Written as a negated range test so that "nan", which atof accepts, is refused as
                // well. A typed 51 is stored as 0.2.
                if (!(value >= 0 && value <= 255)) {
                    // This point is not yet on the list, so it has to be freed here; the earlier
                    // ones go with the record.
                    zu_free(pt, "point record");
                    return in.fail("Invalid color value (must be 0 to 255)\n");
                }
                _ged_pnt_c_set(pt, type, k, value / 255.0);
            }
        }
        if (sized) _ged_pnt_s_set(pt, type, 's', in.len(at++));
        _ged_pnts_add(pn, pt);
    }
    return 0;
}

// Takes any number of datums in a row, each a type word followed by its numbers. There is no count
// and no end mark: the object is made as soon as the arguments end with a complete datum.
int handle_datum(const Input &in) {
    const int c = in.argc;
    if (c == 3) return more(in, "Enter a datum type ([point|line|plane]): ");
    struct Kind {
        const char *word;
        int count;
        const char *bad;
        const char *prompts[6];
    };
    // One entry per type word, in the order of the kind numbers 0, 1 and 2 that the list building
    // below tests. count is the number of values, and bad is a format that takes the refused word.
    static const Kind kinds[] = {
        {"point", 3, "ERROR: Unknown datum point value (%s) encountered, expecting a number\n",
         {"Enter X, Y, Z for the datum point: ", "Enter Y: ", "Enter Z: "}},
        {"line", 6, "ERROR: Unknown datum line value (%s) encountered, expecting a number\n",
         {"Enter X, Y, Z for a point on the datum line: ", "Enter Y: ", "Enter Z: ",
          "Enter X, Y, Z of the datum line direction vector: ", "Enter Y: ", "Enter Z: "}},
        {"plane", 6, "ERROR: Unknown datum plane value (%s) encountered, expecting a number\n",
         {"Enter X, Y, Z for a point on the datum plane: ", "Enter Y: ", "Enter Z: ",
          "Enter X, Y, Z for the datum plane direction vector: ", "Enter Y: ", "Enter Z: "}},
    };
    struct Element {
        int kind;
        double v[6];
    };
    // Everything is parsed into this vector before any datum is allocated, so a prompt or an error
    // in the loop has nothing to free.
    std::vector<Element> elements;
    int i = 3;
    while (i < c) {
        int kind = -1;
        for (int k = 0; k < 3; ++k)
            if (strcasecmp(in.argv[i], kinds[k].word) == 0) kind = k;
        if (kind < 0) {
            zu_vls_printf(in.gedp->ged_result,
                          "ERROR: Unknown datum type (%s) encountered, expecting 'point', 'line', or 'plane'\n",
                          in.argv[i]);
            return 1;
        }
        ++i;
        Element e{kind, {0, 0, 0, 0, 0, 0}};
        for (int k = 0; k < kinds[kind].count; ++k, ++i) {
            // The elements parsed so far are dropped with the prompt; the next call gets all words
            // again and parses them from the start.
            if (i >= c) return more(in, kinds[kind].prompts[k]);
            char *end = nullptr;
            e.v[k] = std::strtod(in.argv[i], &end);
            // strtod leaves end at the start when it finds no number, which is refused; text after
            // a leading number is let through, so "3x" reads as 3.
            if (end == in.argv[i]) {
                zu_vls_printf(in.gedp->ged_result, kinds[kind].bad, in.argv[i]);
                return 1;
            }
        }
        elements.push_back(e);
    }
    struct rt_datum_internal *first = nullptr, *last = nullptr;
    // Chains the datums in typed order. There is at least one, because argc is above 3 here and
    // the loop above ends only after whole elements.
    for (const Element &e : elements) {
        auto *d = static_cast<rt_datum_internal *>(zu_calloc(1, sizeof(rt_datum_internal), "datum"));
        d->magic = RT_DATUM_INTERNAL_MAGIC;
        for (int k = 0; k < 3; ++k) d->V[k] = e.v[k] * in.l2b;
        // Lines and planes have a direction; for a point it stays zero. W is 1 for a plane alone,
        // which is what tells it apart from a line.
        if (e.kind > 0)
            for (int k = 0; k < 3; ++k) d->DIR[k] = e.v[3 + k] * in.l2b;
        d->W = e.kind == 2 ? 1.0 : 0.0;
        if (last)
            last->next = d;
        else
            first = d;
        last = d;
    }
    // The header is filled by hand because the record is the head of a chain made in the loop, not
    // a single allocation from new_record.
    in.ip->idb_major_type = 1;
    in.ip->idb_minor_type = ID_DATUM;
    in.ip->idb_functab = &OBJ[ID_DATUM];
    in.ip->idb_ptr = first;
    zu_avs_add(&in.ip->idb_attrs, "color", "255/255/0");
    return 0;
}

// ---- The dispatch table ----

// The three prompts of a point or vector: the text, then "Enter Y: " and "Enter Z: ".
void triple(Prompts &p, const char *text) {
    p.insert(p.end(), {text, "Enter Y: ", "Enter Z: "});
}

// All triples come first and all singles after them. A type that asks for a vector after a single
// value, such as eto, has to assemble its list by hand.
Prompts prompts_of(std::initializer_list<const char *> triples, std::initializer_list<const char *> singles) {
    Prompts p;
    for (const char *t : triples) triple(p, t);
    p.insert(p.end(), singles);
    return p;
}

using Builder = int (*)(const Input &);

// The number of prompts is also the number of values: the builder runs once argc reaches
// prompts.size() + 3, so it may read argv[3] up to argv[prompts.size() + 2] and nothing beyond
// without testing argc.
struct Row {
    const char *word;
    Prompts prompts;
    Builder build;
    // True when the builder puts the object into the database itself; ged_in_core then has no
    // record to write.
    bool writes_itself;
};

const char *const tgc_triples[] = {"Enter X, Y, Z of vertex: ", "Enter X, Y, Z of height (H) vector: ",
                                   "Enter X, Y, Z of vector A: ", "Enter X, Y, Z of vector B: "};

const std::vector<Row> &fixed_rows() {
    // Built once, on the first call, and shared by all later ones. Each list of prompts has to
    // follow the argv order its builder reads: a prompt added in the middle shifts the index of
    // every value after it.
    static const std::vector<Row> rows5 = [] {
        const char *vtx = "Enter X, Y, Z of vertex: ";
        // The twelve values that tgc_vhab reads; tec and tgc append their own singles, and rec
        // uses the list as it is.
        Prompts tgc4 = prompts_of({tgc_triples[0], tgc_triples[1], tgc_triples[2], tgc_triples[3]}, {});
        Prompts epa = prompts_of({vtx, "Enter X, Y, Z, of vector H: ", "Enter X, Y, Z, of vector A: "},
                                 {"Enter magnitude of vector B: "});
        Prompts rpc = prompts_of({vtx, "Enter X, Y, Z, of vector H: ", "Enter X, Y, Z, of vector B: "},
                                 {"Enter rectangular half-width, r: "});
        // Takes the list by value, so tgc4, epa and rpc stay unchanged and can serve several rows.
        auto plus = [](Prompts p, const char *last) {
            p.push_back(last);
            return p;
        };
        std::vector<Row> r = {
            {"ebm",
             {"Take data from file or database binary object [f|o]: ", "Enter name of file/object: ",
              "Enter width of bit-map (number of cells): ", "Enter height of bit-map (number of cells): ",
              "Enter extrusion distance: "},
             build_ebm, false},
            {"submodel",
             {"Enter name of treetop: ", "Enter space partitioning method: ",
              "Enter name of .g file (or \"\" for none): "},
             build_submodel, false},
            {"vol",
             {"Take data from file or database binary object [f|o]: ", "Enter name of file/object: ",
              "Enter X, Y, Z dimensions of file (number of cells): ",
              "Enter Y dimension of file (number of cells): ", "Enter Z dimension of file (number of cells): ",
              "Enter lower threshold value: ", "Enter upper threshold value: ",
              "Enter X, Y, Z dimensions of a cell: ", "Enter Y dimension of a cell: ",
              "Enter Z dimension of a cell: "},
             build_vol, false},
            {"half", prompts_of({"Enter X, Y, Z of outward pointing normal vector: "}, {"Enter the distance from the origin: "}),
             build_half, true},
            {"sph", prompts_of({vtx}, {"Enter radius: "}), build_sph, true},
            {"ellg", prompts_of({"Enter X, Y, Z of focus point 1: ", "Enter X, Y, Z of focus point 2: "},
                                {"Enter axis length L: "}),
             build_ellg, false},
            {"ell", prompts_of({vtx, "Enter X, Y, Z of vector A: ", "Enter X, Y, Z of vector B: ",
                                "Enter X, Y, Z of vector C: "}, {}),
             build_ell, false},
            {"ell1", prompts_of({vtx, "Enter X, Y, Z of vector A: "}, {"Enter radius of revolution: "}), build_ell1,
             false},
            {"tor", prompts_of({vtx, "Enter X, Y, Z of normal vector: "}, {"Enter radius 1: ", "Enter radius 2: "}),
             build_tor, false},
            {"tgc", plus(plus(tgc4, "Enter scalar c: "), "Enter scalar d: "), build_tgc, false},
            {"tec", plus(tgc4, "Enter ratio: "), build_tec, false},
            {"rec", tgc4, build_rec, false},
            {"trc", prompts_of({vtx, tgc_triples[1]}, {"Enter radius of base: ", "Enter radius of top: "}),
             build_trc, false},
            {"rcc", prompts_of({vtx, tgc_triples[1]}, {"Enter radius: "}), build_rcc, false},
            {"box", prompts_of({vtx, "Enter X, Y, Z of vector H: ", "Enter X, Y, Z of vector W: ",
                                "Enter X, Y, Z of vector D: "}, {}),
             [](const Input &in) { return build_box_raw(in, false); }, false},
            {"raw", prompts_of({vtx, "Enter X, Y, Z of vector H: ", "Enter X, Y, Z of vector W: ",
                                "Enter X, Y, Z of vector D: "}, {}),
             [](const Input &in) { return build_box_raw(in, true); }, false},
            {"rpp",
             {"Enter XMIN, XMAX, YMIN, YMAX, ZMIN, ZMAX: ", "Enter XMAX: ", "Enter YMIN, YMAX, ZMIN, ZMAX: ",
              "Enter YMAX: ", "Enter ZMIN, ZMAX: ", "Enter ZMAX: "},
             build_rpp, true},
            {"orpp", {"Enter XMAX, YMAX, ZMAX: ", "Enter YMAX, ZMAX: ", "Enter ZMAX: "}, build_orpp, true},
            {"rpc", rpc, build_rpc, false},
            {"rhc", plus(rpc, "Enter apex-to-asymptotes distance, c: "), build_rhc, false},
            {"epa", epa, build_epa, false},
            {"ehy", plus(epa, "Enter apex-to-asymptotes distance, c: "), build_ehy, false},
            {"hyp", plus(epa, "Enter neck to base ratio, c (0, 1): "), build_hyp, false},
            {"eto", [vtx] {
                 // Puts the radius between the normal and vector C, as build_eto expects it in
                 // argv[9].
                 Prompts p = prompts_of({vtx, "Enter X, Y, Z, of normal vector: "}, {"Enter radius of revolution, r: "});
                 triple(p, "Enter X, Y, Z, of vector C: ");
                 p.push_back("Enter magnitude of elliptical semi-minor axis, d: ");
                 return p;
             }(),
             build_eto, false},
            {"part", prompts_of({vtx, "Enter X, Y, Z, of vector H: "}, {"Enter v end radius: ", "Enter h end radius: "}),
             build_part, false},
            {"binunif",
             {"Enter minor type (f, d, c, s, i, L, C, S, I, or L): ", "Enter name of file containing the data: ",
              "Enter number of values to read (-1 for entire file): "},
             build_binunif, true},
            {"extrude", prompts_of({vtx, "Enter X, Y, Z of H: ", "Enter X, Y, Z of A: ", "Enter X, Y, Z of B: "},
                                   {"Enter name of sketch: "}),
             build_extrude, false},
            {"revolve", prompts_of({vtx, "Enter X, Y, Z of revolve axis: ", "Enter X, Y, Z of vector in start plane: "},
                                   {"Enter angle: ", "Enter name of sketch: "}),
             build_revolve, false},
            {"grip", prompts_of({"Enter X, Y, Z of center: ", "Enter X, Y, Z of normal: "}, {"Enter Magnitude: "}),
             build_grip, false},
            {"superell", prompts_of({"Enter X, Y, Z of superellipse vertex: ", "Enter X, Y, Z of vector A: ",
                                     "Enter X, Y, Z of vector B: ", "Enter X, Y, Z of vector C: "},
                                    {"Enter n, e of north-south and east-west power: ", "Enter e: "}),
             build_superell, false},
            {"hrt", prompts_of({"Enter X, Y, Z of the heart vertex: ", "Enter X, Y, Z of vector xdir: ",
                                "Enter X, Y, Z of vector ydir: ", "Enter X, Y, Z of vector zdir: "},
                               {"Enter distance to cusps: "}),
             build_hrt, false},
            {"joint", prompts_of({"Enter X, Y, Z of the joint location: ", "Enter X, Y, Z of vector1: ",
                                  "Enter X, Y, Z of vector2: "},
                                 {"Enter joint value: ", "Reference Path 1: ", "Reference Path 2: "}),
             build_joint, false},
            {"annot", prompts_of({"Enter the point to be annotated: "},
                                 {"Enter the text label: ", "Enter X, Y for the text placement: ", "Enter Y: ",
                                  "Enter relative horizontal position (1->left, 2->center, 3->right): ",
                                  "Enter relative vertical position (1->bottom, 2->middle, 3->top): ",
                                  "Enter text size: ", "Enter text angle: "}),
             build_annot, false},
            {"script", {"Enter the script type: "}, build_script, false},
        };
        return r;
    }();
    return rows5;
}

const char material_kv[] =
    "Enter key value pairs for the following properties as follows:\n"
    "     \tPhysical properties (end or skip with .)\n"
    "    \tMechanical properties (end or skip with .)\n"
    "    \tOptical properties (end or skip with .)\n"
    "    \tThermal properties (end or skip with .)\n"
    "Example: key val key val . key val . . key val .\n";

const Prompts hf_prompts = {
    "Enter name of control file (or \"\" for none): ", "Enter name of data file (containing heights): ",
    "Enter 'cv' style format of data [h|n][s|u]c|s|i|l|d|8|16|32|64: ", "Enter number of values in 'x' direction: ",
    "Enter number of values in 'y' direction: ", "Enter '1' if data can be stored as 'short' in memory, or 0: ",
    "Enter factor to convert file data to mm: ", "Enter coordinates to position HF solid: ", "Enter Y coordinate: ",
    "Enter Z coordinate: ", "Enter direction vector for 'x' direction: ", "Enter Y coordinate: ",
    "Enter Z coordinate: ", "Enter direction vector for 'y' direction: ", "Enter Y coordinate: ",
    "Enter Z coordinate: ", "Enter length of HF in 'x' direction: ", "Enter width of HF in 'y' direction: ",
    "Enter scale factor for height (after conversion to mm): "};
const Prompts dsp4_prompts = {"Enter name of displacement-map file: ",
                              "Enter width of displacement-map (number of values): ",
                              "Enter length of displacement-map (number of values): ",
                              "Normal Interpolation? 0=no 1=yes: ", "Cell size: ", "Unit elevation: "};
const Prompts dsp5_prompts = {"Take data from file or database binary object [f|o]:", "Enter name of file/object: ",
                              "Enter width of displacement-map (number of values): ",
                              "Enter length of displacement-map (number of values): ",
                              "Normal Interpolation? 0=no 1=yes: ", "Cut direction [ad|lR|Lr] ", "Cell size: ",
                              "Unit elevation: "};

// The arb prompts: three per point, for the first n points.
Prompts arb_prompts(int n) {
    static const char *const pts[] = {"Enter X, Y, Z for point 1: ", "Enter X, Y, Z for point 2: ",
                                      "Enter X, Y, Z for point 3: ", "Enter X, Y, Z for point 4: ",
                                      "Enter X, Y, Z for point 5: ", "Enter X, Y, Z for point 6: ",
                                      "Enter X, Y, Z for point 7: ", "Enter X, Y, Z for point 8: "};
    Prompts p;
    // Gives 3n prompts, 12 for arb4 and 24 for arb8. n may not exceed 8, the number of texts.
    for (int i = 0; i < n; ++i) triple(p, pts[i]);
    return p;
}

// Types whose number of values depends on earlier answers. The handler does its own prompting and
// returns GED_MORE, 1 after an error, or 0 when the record is ready.
struct Variable {
    const char *word;
    int (*handle)(const Input &);
};
const Variable variable_types[] = {{"arbn", handle_arbn},         {"bot", handle_bot},   {"pipe", handle_pipe},
                                   {"metaball", handle_metaball}, {"ars", handle_ars},   {"pnts", handle_pnts},
                                   {"datum", handle_datum}};

// Runs a fixed-sequence row: the next prompt while values are missing, else the builder.
int run_fixed(const Input &in, const Prompts &prompts, Builder build, const char *type, bool *done) {
    *done = false;
    // The index is the number of values given so far. A sphere has four prompts: with argc = 5 it
    // asks for prompts[2], the Z of the centre, and with argc = 7 it is built. argc must be at
    // least 3, which ged_in_core ensures.
    if (in.argc < static_cast<int>(prompts.size()) + 3) {
        zu_vls_printf(in.gedp->ged_result, "%s", prompts[static_cast<size_t>(in.argc - 3)]);
        return GED_MORE;
    }
    // The general line is added after whatever the builder has already reported, and done stays
    // false, so the caller returns the error as it stands.
    if (build(in) != 0) {
        zu_vls_printf(in.gedp->ged_result, "%s: ERROR %s not made!\n", in.argv[0], type);
        // A builder that writes its own object leaves this null, and then there is nothing to
        // free.
        if (in.ip->idb_ptr) rt_db_free_internal(in.ip);
        return GED_ERROR;
    }
    *done = true;
    return GED_OK;
}

}  // namespace

// Keeps nothing between calls: each one starts from the full list of words and repeats the checks,
// until either a prompt or an object comes out. The type word then selects one of three routes: a
// special case below, a handler from variable_types, or a row from fixed_rows.
int ged_in_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    const char *cmd = argv[0];
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Enter name of object: ");
        return GED_MORE;
    }
    const char *name = argv[1];
    // Checked as soon as the name is there, so the user learns of a clash before typing any
    // values.
    if (db_lookup(gedp->dbip, name, 0)) {
        zu_vls_printf(gedp->ged_result, "%s: %s already exists", cmd, name);
        return GED_ERROR;
    }
    // The sign is dropped, so the comparisons below hold for a negative version number as well.
    const int version = std::abs(db_version(gedp->dbip));
    if (version <= 4 && std::strlen(name) > 16) {
        zu_vls_printf(gedp->ged_result, "%s: ERROR, v4 names are limited to %d characters\n", cmd, 16);
        return GED_ERROR;
    }
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "Enter object type: ");
        return GED_MORE;
    }
    const char *type = argv[2];

    // Initialised before anything can fail, because the code below takes a null idb_ptr as the
    // sign that no record was made.
    struct rt_db_internal internal;
    RT_DB_INTERNAL_INIT(&internal);
    Input in{gedp, argc, argv, &internal, name, gedp->dbip->dbi_local2base};
    auto is = [type](const char *w) { return std::strcmp(type, w) == 0; };

    bool done = false;
    bool self_written = false;
    // Stays negative until some branch has recognised the type; the two lookups at the end rely on
    // that.
    int ret = -1;

    // Refused words first, in the order the table compares them.
    if (is("hf")) {
        zu_vls_printf(gedp->ged_result, "%s: the height field is deprecated. Use the dsp primitive.\n", cmd);
        // Refused from version 5 on. Older databases still get the object, with the notice
        // standing in front of each prompt.
        if (version >= 5) return GED_ERROR;
        ret = run_fixed(in, hf_prompts, build_hf, type, &done);
    } else if (is("poly") || is("pg")) {
        zu_vls_printf(gedp->ged_result,
                      "%s: the polysolid is deprecated and not supported by this command.\nUse the bot primitive.\n",
                      cmd);
        return GED_ERROR;
    } else if (is("dsp")) {
        // The two forms have different prompts and argument positions, so the list and the builder
        // have to be chosen together.
        ret = version <= 4 ? run_fixed(in, dsp4_prompts, build_dsp_v4, type, &done)
                           : run_fixed(in, dsp5_prompts, build_dsp_v5, type, &done);
    } else if (is("binunif") && version <= 4) {
        zu_vls_printf(gedp->ged_result,
                      "%s: the binunif primitive is not supported by this command when using an old style database",
                      cmd);
        return GED_ERROR;
    } else if (std::strncmp(type, "arb", 3) == 0 && !is("arbn")) {
        // "arb8" gives 8; "arb" alone gives 0 and is refused. "arbn" is kept out of this branch
        // because it has its own handler.
        const int n = std::atoi(type + 3);
        if (n < 4 || n > 8) {
            zu_vls_printf(gedp->ged_result,
                          "%s: ERROR: %s not supported!\nsupported arbs: arb4 arb5 arb6 arb7 arb8\n", cmd, type);
            return GED_ERROR;
        }
        // Builder is a plain function pointer, so the lambda cannot capture n and reads it from
        // the type word again.
        ret = run_fixed(in, arb_prompts(n), [](const Input &i) { return build_arb(i, std::atoi(i.argv[2] + 3)); },
                        type, &done);
    } else if (is("cline") || is("nmg") || is("nurb") || is("sketch") || is("spline")) {
        zu_vls_printf(gedp->ged_result, "%s: the %s primitive is not supported by this command", cmd, type);
        return GED_ERROR;
    } else if (is("material")) {
        // Three names, then the key/value words: their prompt stands until the builder has the
        // four words it needs at the least.
        static const Prompts names = {"Enter the material name: ", "Enter the parent material name: ",
                                      "Enter the material source: "};
        if (argc < 6) {
            zu_vls_printf(gedp->ged_result, "%s", names[static_cast<size_t>(argc - 3)]);
            return GED_MORE;
        }
        // Ten arguments are the six leading words and the four dots that close empty lists.
        if (argc < 10) {
            zu_vls_printf(gedp->ged_result, "%s", material_kv);
            return GED_MORE;
        }
        // Seven entries make run_fixed require 7 + 3 = 10 arguments, which is already met, so this
        // call goes straight to the builder.
        ret = run_fixed(in, Prompts(7, material_kv), build_material, type, &done);
    } else {
        for (const Variable &v : variable_types) {
            if (!is(v.word)) continue;
            const int r = v.handle(in);
            if (r == GED_MORE) {
                if (internal.idb_ptr) rt_db_free_internal(&internal);
                return GED_MORE;
            }
            // Handlers may fail after making their record, for example on a bad vertex number, so
            // it has to be released here.
            if (r != 0) {
                zu_vls_printf(gedp->ged_result, "%s: ERROR, %s not made!\n", cmd, v.word);
                if (internal.idb_ptr) rt_db_free_internal(&internal);
                return GED_ERROR;
            }
            ret = GED_OK;
            done = true;
            break;
        }
        // Reached with ret still negative when no handler took the word.
        if (ret < 0) {
            for (const Row &row : fixed_rows()) {
                if (!is(row.word)) continue;
                ret = run_fixed(in, row.prompts, row.build, type, &done);
                // Set even when the row has just prompted or failed; that does no harm, as it is
                // looked at only after done.
                self_written = row.writes_itself;
                break;
            }
        }
        if (ret < 0) {
            zu_vls_printf(gedp->ged_result, "%s: %s is not a known primitive\n", cmd, type);
            return GED_ERROR;
        }
    }
    // A prompt or an error leaves here with its text still in ged_result.
    if (!done) return ret;

    if (self_written || !internal.idb_ptr) {
        // Clears what the builder may have left in the result, so success returns the object name
        // and nothing else.
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "%s", name);
        return GED_OK;
    }
    // An object its reader would refuse (a terrain or bitmap whose binary object is missing, a
    // bitmap whose file is) would be lost on the next read: it is not made.
    if (!_ged_reads_back(&internal, gedp->dbip)) {
        rt_db_free_internal(&internal);
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "%s: ERROR %s not made!\n", cmd, type);
        return GED_ERROR;
    }
    unsigned char minor = static_cast<unsigned char>(internal.idb_minor_type);
    // The entry gets a placeholder address and length 0; the data follows with rt_db_put_internal,
    // which needs the entry to write to.
    struct directory *dp = db_diradd(gedp->dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    if (!dp) {
        rt_db_free_internal(&internal);
        zu_vls_printf(gedp->ged_result, "%s: Cannot add '%s' to directory\n", cmd, name);
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, gedp->dbip, &internal, nullptr) < 0) {
        rt_db_free_internal(&internal);
        zu_vls_printf(gedp->ged_result, "%s: Database write error, aborting\n", cmd);
        return GED_ERROR;
    }
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result, "%s", name);
    return GED_OK;
}
