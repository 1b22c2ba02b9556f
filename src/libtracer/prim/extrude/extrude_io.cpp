// Moving an extrusion in and out of database objects (v4 record, v5 body) with the sketch it
// names, its matrix and transform slots, creation, release and description.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/extrude.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>

#include "../swept_private.h"
#include "extrude_private.h"

namespace {

// The v4 record holds its tag at byte 0, the solid's name in bytes 2 to 17, twelve 8-byte numbers
// from 18 to 113, the key point at 114 and the sketch's name from 122.
constexpr size_t kV4Bytes = 256;
constexpr size_t kV4NameAt = 122;
// Twelve 8-byte numbers take 96 bytes and the key point 4 more, so the name starts at 100.
constexpr size_t kV5NameAt = 100;

// Sets ip up as an ID_EXTRUDE object with a new zero-filled record.
rt_extrude_internal *new_extrude(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_EXTRUDE;
    ip->idb_functab = &OBJ[ID_EXTRUDE];
    auto *eip = static_cast<rt_extrude_internal *>(
        zu_calloc(1, sizeof(rt_extrude_internal), "rt_extrude_internal"));
    // The rest of the record stays zero, so sketch and sketch_name are null and a record given up
    // early can be released without special cases.
    eip->magic = RT_EXTRUDE_INTERNAL_MAGIC;
    ip->idb_ptr = eip;
    return eip;
}

// For imports that fail at the sketch. It does not release eip->sketch, which is still null then,
// because find_sketch sets its result when it succeeds and at no other time.
void drop_new_record(rt_db_internal *ip) {
    auto *eip = static_cast<rt_extrude_internal *>(ip->idb_ptr);
    if (eip->sketch_name) zu_free(eip->sketch_name, "rt_extrude_internal sketch_name");
    eip->magic = 0;
    zu_free(eip, "rt_extrude_internal");
    ip->idb_ptr = nullptr;
}

void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
}

// Null for an object of another type, which both exporters turn into -1 before they allocate
// anything.
const rt_extrude_internal *exportable(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_EXTRUDE) return nullptr;
    return extrude::record_of(ip);
}

// Writes 24 bytes in network order and returns the position after them, so calls can be chained.
uint8_t *put_scaled(uint8_t *cp, const fastf_t *v, double local2mm) {
    double vals[3] = {v[0] * local2mm, v[1] * local2mm, v[2] * local2mm};
    zu_cv_htond(cp, vals, 3);
    return cp + 24;
}

}  // namespace

namespace extrude {

bool no_sketch(const rt_extrude_internal *eip, const char *func) {
    if (eip->sketch) {
        RT_SKETCH_CK_MAGIC(eip->sketch);
        return false;
    }
    zu_log("%s: ERROR: no sketch for extrusion!\n", func);
    return true;
}

}  // namespace extrude

namespace swept {

// On success the caller owns the sketch and releases it with free_sketch; for the other results
// *out is null.
SketchLookup find_sketch(const db_i *dbip, const char *name, rt_sketch_internal **out) {
    // Reading a sketch never looks another sketch up: a lookup while one is under way comes
    // from a swept solid named in place of a sketch, and swept solids naming each other
    // would otherwise read each other without end.
    static thread_local bool reading = false;
    *out = nullptr;
    // The flag is per thread, so a sketch being read on one thread does not block lookups on
    // another.
    if (reading) return SketchLookup::wrong_type;
    const directory *dp = db_lookup(dbip, name, 1);
    if (!dp) return SketchLookup::missing;
    rt_db_internal tmp;
    RT_DB_INTERNAL_INIT(&tmp);
    reading = true;
    // Read with the identity matrix so that the sketch keeps its own coordinates; the solid's
    // matrix acts on V, H, A and B instead.
    int id = rt_db_get_internal(&tmp, dp, dbip, zn_mat_identity);
    reading = false;
    if (id != ID_SKETCH) {
        // A negative id means that nothing was read. An object of another type was read in full
        // and has to be released here.
        if (id >= 0) rt_db_free_internal(&tmp);
        return SketchLookup::wrong_type;
    }
    *out = static_cast<rt_sketch_internal *>(tmp.idb_ptr);
    RT_SKETCH_CK_MAGIC(*out);
    // Just the attributes are released, since the sketch record inside tmp has passed to the
    // caller.
    zu_avs_free(&tmp.idb_attrs);
    return SketchLookup::found;
}

// A missing sketch is logged but still counts as success, with *out null, so the solid can be
// loaded and keeps the name. An object that cannot be read as a sketch makes the import fail.
bool attach_sketch(const db_i *dbip, const char *name, rt_sketch_internal **out,
                   const char *missing, const char *wrong) {
    switch (find_sketch(dbip, name, out)) {
        case SketchLookup::found:
            return true;
        case SketchLookup::missing:
            // Printed through %s because the text contains a name from the database, which could
            // include percent signs.
            zu_log("%s", missing);
            return true;
        case SketchLookup::wrong_type:
            break;
    }
    zu_log("%s", wrong);
    return false;
}

void copy_attributes(rt_db_internal *op, const rt_db_internal *ip, const char *label) {
    // A source whose attribute list was never set up has nothing to copy, and the target's list is
    // then left alone.
    if (ip->idb_attrs.magic != ZU_AVS_MAGIC) return;
    zu_avs_init(&op->idb_attrs, ip->idb_attrs.count, label);
    zu_avs_merge(&op->idb_attrs, &ip->idb_attrs);
}

// With release the sketch moves and ip is freed; without it the target gets its own copy. After a
// release, ip's record and whatever points into it are gone, so the caller must have finished
// reading it.
rt_sketch_internal *carry_sketch(rt_db_internal *ip, rt_sketch_internal **from, int release) {
    if (!release) return *from ? rt_copy_sketch(*from) : nullptr;
    rt_sketch_internal *sk = *from;
    *from = nullptr;
    rt_db_free_internal(ip);
    return sk;
}

// Wraps the bare sketch in a temporary object so that the sketch's own release routine frees it
// with its vertices and curves. Null is accepted, which lets rt_extrude_ifree call it for a solid
// without a sketch.
void free_sketch(rt_sketch_internal *sk) {
    if (!sk) return;
    rt_db_internal tmp;
    RT_DB_INTERNAL_INIT(&tmp);
    tmp.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    tmp.idb_type = ID_SKETCH;
    tmp.idb_functab = &OBJ[ID_SKETCH];
    tmp.idb_ptr = sk;
    rt_sketch_ifree(&tmp);
}

}  // namespace swept

extern "C" {

int rt_extrude_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                       const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const uint8_t *rp = ep->ext_buf;
    // A record shorter than its 256 bytes is refused before anything is read.
    if (!rp || ep->ext_nbytes < kV4Bytes || rp[0] != 'e') {
        zu_log("rt_extrude_import4: defective record\n");
        return -1;
    }
    rt_extrude_internal *eip = new_extrude(ip);

    // A name of 16 characters fills its field without a terminator, so the zeroed seventeenth byte
    // ends the string.
    char sketch_name[17] = {0};
    memcpy(sketch_name, rp + kV4NameAt, 16);
    char own_name[17] = {0};
    memcpy(own_name, rp + 2, 16);
    // Without a database the name is still kept, but no sketch is loaded.
    if (dbip) {
        char missing[160], wrong[160];
        snprintf(missing, sizeof(missing),
                 "rt_extrude_import4: ERROR: Cannot find sketch (%.16s) for extrusion (%.16s)\n",
                 sketch_name, own_name);
        snprintf(wrong, sizeof(wrong),
                 "rt_extrude_import4: ERROR: Cannot import sketch (%.16s) for extrusion "
                 "(%.16s)\n",
                 sketch_name, own_name);
        if (!swept::attach_sketch(dbip, sketch_name, &eip->sketch, missing, wrong)) {
            drop_new_record(ip);
            return -1;
        }
    }

    if (!mat) mat = zn_mat_identity;
    double vals[12];
    zu_cv_ntohd(vals, rp + 18, 12);
    // V is a point and takes the matrix's translation; the other three are directions and do not.
    MAT4X3PNT(eip->V, mat, &vals[0]);
    MAT4X3VEC(eip->H, mat, &vals[3]);
    MAT4X3VEC(eip->u_vec, mat, &vals[6]);
    MAT4X3VEC(eip->v_vec, mat, &vals[9]);
    eip->keypoint = (int)zu_glong(rp + 114);
    eip->sketch_name = static_cast<char *>(zu_calloc(1, 17, "rt_extrude_internal sketch_name"));
    memcpy(eip->sketch_name, sketch_name, 17);
    return 0;
}

int rt_extrude_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                       const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    const rt_extrude_internal *eip = exportable(ip);
    if (!eip) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ep->ext_nbytes = kV4Bytes;
    // Zero filled, so the bytes not written below, among them the name's terminator, are zero. The
    // buffer passes to the caller through ep.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "extrusion external"));
    uint8_t *rp = ep->ext_buf;
    rp[0] = 'e';
    uint8_t *cp = rp + 18;
    cp = put_scaled(cp, eip->V, local2mm);
    cp = put_scaled(cp, eip->H, local2mm);
    cp = put_scaled(cp, eip->u_vec, local2mm);
    cp = put_scaled(cp, eip->v_vec, local2mm);
    zu_plong(rp + 114, (uint32_t)eip->keypoint);
    zu_plong(rp + 118, 1);
    // The name runs to the record's end, its last byte staying the terminating zero.
    if (eip->sketch_name) {
        size_t n = strlen(eip->sketch_name);
        if (n > kV4Bytes - kV4NameAt - 1) n = kV4Bytes - kV4NameAt - 1;
        memcpy(rp + kV4NameAt, eip->sketch_name, n);
    }
    return 0;
}

int rt_extrude_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                       const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const uint8_t *bp = ep->ext_buf;
    // The body must hold the twelve numbers, the key point and a terminated name.
    if (!bp || ep->ext_nbytes < kV5NameAt + 1 ||
        !memchr(bp + kV5NameAt, 0, ep->ext_nbytes - kV5NameAt)) {
        zu_log("rt_extrude_import5: defective body of %zu bytes\n", ep->ext_nbytes);
        return -1;
    }
    rt_extrude_internal *eip = new_extrude(ip);
    const char *name = reinterpret_cast<const char *>(bp + kV5NameAt);
    if (dbip) {
        // The name has no fixed length here, unlike in the v4 record, so the messages are built as
        // strings and not in fixed buffers.
        const std::string missing =
            std::string("rt_extrude_import4: ERROR: Cannot find sketch (") + name +
            ") for extrusion\n";
        const std::string wrong = std::string("rt_extrude_import4: ERROR: Cannot import sketch (") +
                                  name + ") for extrusion\n";
        if (!swept::attach_sketch(dbip, name, &eip->sketch, missing.c_str(), wrong.c_str())) {
            drop_new_record(ip);
            return -1;
        }
    }
    double vals[12];
    zu_cv_ntohd(vals, bp, 12);
    VMOVE(eip->V, &vals[0]);
    VMOVE(eip->H, &vals[3]);
    VMOVE(eip->u_vec, &vals[6]);
    VMOVE(eip->v_vec, &vals[9]);
    eip->keypoint = (int)zu_glong(bp + 96);
    eip->sketch_name = zu_strdup(name);
    // The stored values go in first and are then transformed in place, which works because
    // rt_extrude_mat copies its input before writing.
    rt_extrude_mat(ip, mat ? mat : zn_mat_identity, ip);
    return 0;
}

int rt_extrude_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                       const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    const rt_extrude_internal *eip = exportable(ip);
    if (!eip) return -1;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    const char *name = eip->sketch_name ? eip->sketch_name : "";
    const size_t n = strlen(name);
    // The fixed part, the name and its terminator: the name abc gives 104 bytes, and an empty name
    // gives 101, the least that rt_extrude_import5 accepts.
    ep->ext_nbytes = kV5NameAt + 1 + n;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, ep->ext_nbytes, "extrusion external"));
    uint8_t *cp = ep->ext_buf;
    cp = put_scaled(cp, eip->V, local2mm);
    cp = put_scaled(cp, eip->H, local2mm);
    cp = put_scaled(cp, eip->u_vec, local2mm);
    cp = put_scaled(cp, eip->v_vec, local2mm);
    // Four vectors of 24 bytes have brought cp to byte 96, where the import reads the key point.
    zu_plong(cp, (uint32_t)eip->keypoint);
    memcpy(ep->ext_buf + kV5NameAt, name, n + 1);
    return 0;
}

// Transforms the four vectors and nothing else; rop must already hold an extrusion record. A null
// argument makes it return 0 without doing anything.
int rt_extrude_mat(struct rt_db_internal *rop, const mat_t mat, const struct rt_db_internal *ip) {
    if (!rop || !mat || !ip) return 0;
    const rt_extrude_internal *in = extrude::record_of(ip);
    rt_extrude_internal *out = extrude::record_of(rop);
    point_t V;
    vect_t H, u, v;
    // Copied first because rop and ip can be the same object, as in rt_extrude_import5.
    VMOVE(V, in->V);
    VMOVE(H, in->H);
    VMOVE(u, in->u_vec);
    VMOVE(v, in->v_vec);
    MAT4X3PNT(out->V, mat, V);
    MAT4X3VEC(out->H, mat, H);
    MAT4X3VEC(out->u_vec, mat, u);
    MAT4X3VEC(out->v_vec, mat, v);
    return 0;
}

int rt_extrude_xform(struct rt_db_internal *op, const mat_t mat, struct rt_db_internal *ip,
                     int release, struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(op);
    rt_extrude_internal *in = extrude::record_of(ip);
    rt_extrude_internal *out = in;
    // A separate target gets a fresh record with its own name and attributes. When op is ip, the
    // record is changed in place, its sketch stays where it is and release has no effect.
    if (op != ip) {
        RT_DB_INTERNAL_INIT(op);
        out = new_extrude(op);
        out->sketch_name = zu_strdup(in->sketch_name ? in->sketch_name : "");
        swept::copy_attributes(op, ip, "rt_extrude_xform attrs");
    }
    point_t V;
    vect_t H, u, v;
    VMOVE(V, in->V);
    VMOVE(H, in->H);
    VMOVE(u, in->u_vec);
    VMOVE(v, in->v_vec);
    MAT4X3PNT(out->V, mat, V);
    MAT4X3VEC(out->H, mat, H);
    MAT4X3VEC(out->u_vec, mat, u);
    MAT4X3VEC(out->v_vec, mat, v);
    out->keypoint = in->keypoint;
    // This has to come last: with release set, carry_sketch frees ip, and in with it.
    if (op != ip) out->sketch = swept::carry_sketch(ip, &in->sketch, release);
    return 0;
}

void rt_extrude_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<rt_extrude_internal *>(ip->idb_ptr);
    RT_EXTRUDE_CK_MAGIC(eip);
    swept::free_sketch(eip->sketch);
    eip->sketch = nullptr;
    // Cleared before the memory is freed, so that a stale pointer is likely to fail the magic
    // check.
    eip->magic = 0;
    if (eip->sketch_name) zu_free(eip->sketch_name, "rt_extrude_internal sketch_name");
    zu_free(eip, "rt_extrude_internal");
    ip->idb_ptr = nullptr;
}

void rt_extrude_make(const struct rt_functab *ftp, struct rt_db_internal *ip, double diameter) {
    (void)diameter;
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_EXTRUDE;
    // The caller's table entry must be the one for extrusions.
    ZU_ASSERT(&OBJ[ip->idb_type] == ftp);
    rt_extrude_internal *eip = new_extrude(ip);
    // An empty name and not a null one, so rt_extrude_tcladjust does not report failure on a new
    // solid. The vectors are zero whatever the diameter, and there is no sketch yet.
    eip->sketch_name = zu_strdup("");
}

int rt_extrude_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                        double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_extrude_internal *eip = extrude::record_of(ip);
    using swept::snap;
    char buf[256];
    zu_vls_strcat(str, "2D extrude (EXTRUDE)\n");
    // Converts each component to the caller's units before snap sees it, so the snapping works on
    // the number that is printed.
    auto v3 = [&](const fastf_t *v, int i) { return snap(v[i] * mm2local); };
    snprintf(buf, sizeof(buf),
             "\tV = (%g %g %g)\n\tH = (%g %g %g)\n\tu_dir = (%g %g %g)\n\tv_dir = (%g %g %g)\n",
             v3(eip->V, 0), v3(eip->V, 1), v3(eip->V, 2), v3(eip->H, 0), v3(eip->H, 1),
             v3(eip->H, 2), v3(eip->u_vec, 0), v3(eip->u_vec, 1), v3(eip->u_vec, 2),
             v3(eip->v_vec, 0), v3(eip->v_vec, 1), v3(eip->v_vec, 2));
    zu_vls_strcat(str, buf);
    if (verbose) {
        // A name too long for buf is cut off here, not written past its end.
        snprintf(buf, sizeof(buf), "\tsketch name: %s\n",
                 eip->sketch_name ? eip->sketch_name : "");
        zu_vls_strcat(str, buf);
    }
    return 0;
}

}  // extern "C"
