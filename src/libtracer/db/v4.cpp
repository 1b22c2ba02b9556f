// The v4 database format: scanning files of 128-byte records into objects, the identification
// record and its units codes, and detection of files written in the other byte order.

#include <errno.h>
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/mem.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/units.h>

#include <string>

#include "v4_private.h"

namespace {

// The same label goes to zu_strdupm and to zu_free, so a title is released under the name it was
// allocated with.
const char kTitleLabel[] = "dbi_title";

struct UnitsName {
    const char *name;
    int code;
};

// Several spellings share one code, and the code is an index into kCodeMillimetres: "ft", "feet"
// and "foot" all give 5, which is 304.8 there. The comparison is exact, so "MM" is not found.
const UnitsName kUnitsNames[] = {
    {"mm", 1},          {"millimeters", 1}, {"um", 6},     {"micrometers", 6}, {"cm", 2},
    {"centimeters", 2}, {"m", 3},           {"meters", 3}, {"km", 7},          {"kilometers", 7},
    {"in", 4},          {"inches", 4},      {"inch", 4},   {"ft", 5},          {"feet", 5},
    {"foot", 5},        {"yd", 8},          {"yards", 8},  {"yard", 8},        {"mi", 9},
    {"miles", 9},       {"mile", 9},
};

// Millimetres of units codes 0..9 (codes 0 and 1 are millimetres).
const double kCodeMillimetres[] = {1.0,   1.0,   10.0,      1000.0, 25.4,
                                   304.8, 0.001, 1000000.0, 914.4,  1609344.0};

// Works on the unsigned value so that the right shift brings in no sign bits; the cast drops what
// the left shift pushed above the low 16. For example 0x80ff becomes 0xff80.
int16_t swap16(int16_t v) {
    uint16_t u = (uint16_t)v;
    return (int16_t)(uint16_t)((u >> 8) | (u << 8));
}

// Copies the bytes instead of casting the pointer, since a field inside a record need not be
// aligned for int16_t. The result is in the machine's own byte order.
int16_t get16(const unsigned char *p) {
    int16_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// Reads one whole record at the stream's position; false at the end or on a short read.
bool read_record(FILE *fp, union v4_record *rec) {
    return fread(rec, V4_RECORD_SIZE, 1, fp) == 1;
}

// The name field of a head record as a C string.
void record_name(const union v4_record *rec, char out[V4_NAMESIZ + 1]) {
    memcpy(out, rec->u_bytes + 2, V4_NAMESIZ);
    out[V4_NAMESIZ] = '\0';
}

// Reads the continuation records of kind `cont` that follow; the first other record is sought
// back to. Returns how many were read.
size_t read_continuations(FILE *fp, char cont, bool ars) {
    size_t n = 0;
    union v4_record rec;
    for (;;) {
        // The position is taken before each read because it is the place to return to when the
        // record turns out to be of another kind.
        b_off_t here = (b_off_t)ftello(fp);
        if (here < 0) {
            if (ars)
                zu_log("zu_ftell error %d - db_scan:%d\n", errno, __LINE__);
            else
                zu_log("zu_ftell error - db_scan:%d\n", __LINE__);
            return n;
        }
        if (!read_record(fp, &rec)) return n;
        if (rec.u_id != cont) {
            if (fseeko(fp, (off_t)here, SEEK_SET) != 0)
                zu_log("zu_fseek error - db_scan:%d\n", __LINE__);
            return n;
        }
        n++;
    }
}

// Reads up to `count` further records whatever they hold; returns how many were present. A
// count that runs past the end of the file ends the object with the records that are there.
size_t read_counted(FILE *fp, uint64_t count) {
    size_t n = 0;
    union v4_record rec;
    while (n < count && read_record(fp, &rec)) n++;
    return n;
}

// Records of the data that follow a B-spline surface record (a negative sum has none).
uint64_t bsurf_data_count(const union v4_record *rec) {
    // Both counts are widened to int before the addition, so two large 16-bit values cannot
    // overflow: 32767 + 32767 gives 65534.
    int sum = (int)get16(rec->u_bytes + 16) + (int)get16(rec->u_bytes + 18);
    return sum > 0 ? (uint64_t)sum : 0;
}

// Tallies of the byte-order check.
struct FlipCount {
    // Combinations with at least one unusable member matrix. flip_handler stops at the first one,
    // so this counts objects, not matrices.
    size_t damaged;
    // Those among the damaged whose first unusable matrix passes matrix_ok once its bytes are
    // reversed; never more than damaged.
    size_t fixed;
};

// 1 when the 16 floats are a usable placement matrix.
bool matrix_ok(const float f[16]) {
    mat_t m;
    for (int i = 0; i < 16; i++) m[i] = f[i];
    if (zn_mat_ck(NULL, m) != 0) return false;
    // Only the upper 3 by 3 block is bounded, since no entry of a rotation exceeds 1 in size.
    // Entries 3, 7, 11 and 12 to 15 are left to zn_mat_ck alone.
    static const int kRotation[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i : kRotation) {
        // Written as a negated comparison so that a NaN, for which the comparison is false, is
        // rejected too.
        if (!(fabs(m[i]) <= 1.0)) return false;
    }
    return true;
}

// The db_scan handler of the byte-order check: it reads a combination again as a whole and tallies
// in client_data whether its matrices make sense as stored or only with their bytes reversed. It
// moves the stream that db_scan is reading, which works because db_scan seeks to an absolute
// address before each object. A failed read is logged and leaves the tallies as they were.
int flip_handler(struct db_i *dbip, const char *name, b_off_t addr, size_t nrec, int flags,
                 void *client_data) {
    if (!(flags & RT_DIR_COMB) || nrec == 0) return 0;
    FlipCount *fc = (FlipCount *)client_data;
    FILE *fp = dbip->i->dbi_fp;
    union v4_record *recs =
        (union v4_record *)zu_malloc(nrec * sizeof(union v4_record), "db_corrupt");
    // The seek and the read share one hold of the semaphore, because another user of the stream
    // between them would move the position.
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    bool sought = fseeko(fp, (off_t)addr, SEEK_SET) == 0;
    bool got = sought && fread(recs, sizeof(union v4_record), nrec, fp) == nrec;
    zu_semaphore_release(ZU_SEM_SYSCALL);
    if (!sought) {
        zu_log("Database seek failure, unable to seek [%s]\n", name);
        zu_free(recs, "db_corrupt");
        return 0;
    }
    if (!got) {
        zu_log("Database read failure, unable to read [%s]\n", name);
        zu_free(recs, "db_corrupt");
        return 0;
    }
    // Record 0 is the head of the combination; the matrices sit in the member records after it.
    for (size_t j = 1; j < nrec; j++) {
        float m[16];
        memcpy(m, recs[j].u_bytes + 36, sizeof(m));
        if (matrix_ok(m)) continue;
        fc->damaged++;
        unsigned char raw[64];
        memcpy(raw, recs[j].u_bytes + 36, sizeof(raw));
        // Reverses the bytes within each float and keeps the order of the floats: for k = 1, bytes
        // 4, 5, 6, 7 end up as 7, 6, 5, 4.
        for (int k = 0; k < 16; k++) {
            unsigned char *p = raw + 4 * k;
            unsigned char t0 = p[0], t1 = p[1];
            p[0] = p[3];
            p[1] = p[2];
            p[2] = t1;
            p[3] = t0;
        }
        memcpy(m, raw, sizeof(m));
        if (matrix_ok(m))
            fc->fixed++;
        else
            zu_log("WARNING: Invalid matrix detected within %s\n", name);
        // One damaged matrix decides for the whole object, so a combination with many members
        // weighs no more than a small one.
        break;
    }
    zu_free(recs, "db_corrupt");
    return 0;
}

int diradd_handler(struct db_i *dbip, const char *name, b_off_t addr, size_t nrec, int flags,
                   void *) {
    db_diradd(dbip, name, addr, nrec, flags, NULL);
    return 0;
}

}  // namespace

// Fills the directory by one scan that also collects the colour table. The directory is marked as
// built only after the scan has succeeded, and db_update_nref runs last, when every object found
// has gone through diradd_handler.
int rt_v4_dirbuild(struct db_i *dbip) {
    if (db_scan(dbip, diradd_handler, 1, NULL) < 0) return -1;
    dbip->i->dbi_dirbuilt = 1;
    db_update_nref(dbip);
    return 0;
}

// Records a flipped file as version -4; the sign is what db_scan tests before it swaps colour
// table entries. The database also becomes read-only, so db_put refuses to mix records of this
// machine's byte order into the file. Since only version 4 is examined, a second call does
// nothing.
void rt_v4_check_flipped(struct db_i *dbip) {
    if (dbip->i->dbi_version != 4 || !rt_db_flip_endian(dbip)) return;
    dbip->i->dbi_version = -4;
    dbip->dbi_read_only = 1;
    zu_log("WARNING: Binary-incompatible v4 geometry database detected.\n");
    zu_log(" Endianness flipped.  Converting to READ ONLY.\n");
}

extern "C" {

// A null string gives 0, which db_conversions treats as millimetres, while an unknown name gives
// -1 so that callers can tell the two apart.
int db_v4_get_units_code(const char *str) {
    if (!str) return 0;
    for (const UnitsName &u : kUnitsNames) {
        if (strcmp(str, u.name) == 0) return u.code;
    }
    return -1;
}

void db_conversions(struct db_i *dbip, int units) {
    RT_CK_DBI(dbip);
    // Codes outside 2 to 9, including 0, 1 and negative ones, fall back to a factor of 1. Code 4
    // gives 25.4 for local to base and 1/25.4 for the way back.
    double mm = (units >= 2 && units <= 9) ? kCodeMillimetres[units] : 1.0;
    dbip->dbi_local2base = mm;
    dbip->dbi_base2local = 1.0 / mm;
}

// Here count is a number of triples: a count of 2 reads 24 bytes and writes 6 values. The input
// may have any alignment because each float is copied out bytewise, and flip reverses its four
// bytes before they are read as a float.
void db_v4_float_to_fastf(fastf_t *out, const void *in, size_t count, int flip) {
    const unsigned char *src = (const unsigned char *)in;
    for (size_t i = 0; i < count * 3; i++) {
        unsigned char b[4];
        memcpy(b, src + 4 * i, 4);
        if (flip) {
            unsigned char t0 = b[0], t1 = b[1];
            b[0] = b[3];
            b[1] = b[2];
            b[2] = t1;
            b[3] = t0;
        }
        float f;
        memcpy(&f, b, sizeof(f));
        out[i] = f;
    }
}

// Walks the file object by object: each turn reads a head record, works out in j how many records
// belong to it, reports objects to the handler and moves on by j records. Returns 0 at the end of
// the data, or -1 for a missing stream, a first record that is no identification, or a failed
// seek. The handler's return value is not used.
int db_scan(struct db_i *dbip, db_scan_handler_t handler, int do_old_matter, void *client_data) {
    RT_CK_DBI(dbip);
    if (rt_debug & RT_DEBUG_DB)
        zu_log("db_scan(%p, %llx)\n", (void *)dbip, (unsigned long long)(uintptr_t)handler);
    FILE *fp = dbip->i->dbi_fp;
    union v4_record rec;
    if (!fp) {
        zu_log("db_scan ERROR:  File is lacking a proper KEDRA database header\n");
        return -1;
    }
    rewind(fp);
    // Tested ahead of the loop so that a file of another kind is turned away before the handler,
    // the free map or the title is touched.
    if (!read_record(fp, &rec) || rec.u_id != ID_IDENT) {
        zu_log("db_scan ERROR:  File is lacking a proper KEDRA database header\n");
        return -1;
    }

    b_off_t addr = 0;
    size_t nrec = 0;
    for (;;) {
        // An absolute seek on each turn makes the walk independent of where the continuation reads
        // or the handler left the stream.
        if (fseeko(fp, (off_t)addr, SEEK_SET) != 0) {
            zu_log("db_scan:  zu_fseek(offset=%jd) failure\n", (intmax_t)addr);
            return -1;
        }
        if (!read_record(fp, &rec)) {
            // The end of the data is the end of the last whole record, so that records added
            // later stay on record boundaries even after a torn tail.
            dbip->i->dbi_nrec = nrec;
            // With 1000 bytes in the file, seven whole records fit and the end is put at 896;
            // db_alloc appends from there.
            dbip->i->dbi_eof = addr;
            rewind(fp);
            return 0;
        }
        if (rt_debug & RT_DEBUG_DB)
            zu_log("db_scan %jd %c (0%o)\n", (intmax_t)addr, rec.u_id,
                   (unsigned)(unsigned char)rec.u_id);

        size_t j = 1;    // records of this object
        // Stays -1 for records that are not objects, and the handler is then skipped although
        // their j records are still stepped over.
        int flags = -1;  // -1: not an object
        switch (rec.u_id) {
            case ID_IDENT:
                if (strncmp(rec.i.i_version, "v4", sizeof(rec.i.i_version)) != 0) {
                    char ver[sizeof(rec.i.i_version) + 1];
                    memcpy(ver, rec.i.i_version, sizeof(rec.i.i_version));
                    ver[sizeof(rec.i.i_version)] = '\0';
                    zu_log("db_scan WARNING: File is Version %s, Program is version %s\n", ver,
                           "v4");
                }
                // The first identification record to be scanned sets title and units together;
                // later ones, and later scans, leave both alone.
                if (!dbip->dbi_title) {
                    char title[sizeof(rec.i.i_title) + 1];
                    memcpy(title, rec.i.i_title, sizeof(rec.i.i_title));
                    title[sizeof(rec.i.i_title)] = '\0';
                    dbip->dbi_title = zu_strdupm(title, kTitleLabel);
                    db_conversions(dbip, rec.i.i_units);
                }
                break;
            case ID_FREE:
                // The map counts in records, so the byte address is divided down: address 640 is
                // record 5. Free records are entered one at a time.
                rt_memfree(&dbip->i->dbi_free_map, 1, addr / V4_RECORD_SIZE);
                break;
            case ID_SOLID:
            case ID_CLINE_REC:
            case ID_PARTICLE_REC:
                flags = RT_DIR_SOLID;
                break;
            case ID_ARS_A:
                // The continuations are read into a record of their own, so rec still holds the
                // head when its name is taken below.
                j += read_continuations(fp, ID_ARS_B, true);
                flags = RT_DIR_SOLID;
                break;
            case ID_COMB:
                j += read_continuations(fp, ID_MEMB, false);
                flags = RT_DIR_COMB;
                if (rec.c.c_flags == 'P' || rec.c.c_flags == 'R' || rec.c.c_flags == 'V')
                    flags |= RT_DIR_REGION;
                break;
            case ID_P_HEAD:
                j += read_continuations(fp, ID_P_DATA, false);
                flags = RT_DIR_SOLID;
                break;
            case ID_BSOLID: {
                union v4_record next;
                // A B-spline solid is a head followed by any number of surfaces, each with its own
                // run of data records. The loop takes surface after surface until a record of
                // another kind or the end of the file.
                for (;;) {
                    b_off_t here = (b_off_t)ftello(fp);
                    if (here < 0) {
                        zu_log("zu_ftell error - db_scan:%d\n", __LINE__);
                        break;
                    }
                    if (!read_record(fp, &next)) break;
                    if (next.u_id != ID_BSURF) {
                        if (fseeko(fp, (off_t)here, SEEK_SET) != 0)
                            zu_log("zu_fseek error - db_scan:%d\n", __LINE__);
                        break;
                    }
                    // One for the surface record itself plus its data: with counts of 12 and 30 in
                    // it, j grows by 43.
                    j += 1 + read_counted(fp, bsurf_data_count(&next));
                }
                flags = RT_DIR_SOLID;
                break;
            }
            case ID_NMG_REC:
                // The data records carry no type of their own that is checked here, so the count
                // in the head alone tells where the next object begins.
                j += read_counted(fp, zu_glong(rec.u_bytes + 20));
                flags = RT_DIR_SOLID;
                break;
            case ID_BOT_REC:
                j += read_counted(fp, zu_glong(rec.u_bytes + 18));
                flags = RT_DIR_SOLID;
                break;
            case ID_ARBN_REC:
            case ID_PIPE_REC:
                j += read_counted(fp, zu_glong(rec.u_bytes + 22));
                flags = RT_DIR_SOLID;
                break;
            case ID_SKETCH_REC:
                j += read_counted(fp, zu_glong(rec.u_bytes + 98));
                flags = RT_DIR_SOLID;
                break;
            case ID_EXTR_REC:
                j += read_counted(fp, zu_glong(rec.u_bytes + 118));
                flags = RT_DIR_SOLID;
                break;
            case ID_STRSOL:
                j += read_counted(fp, 7);
                flags = RT_DIR_SOLID;
                break;
            case ID_COLOUR_REC:
                if (do_old_matter) {
                    int16_t low = get16(rec.u_bytes + 2);
                    int16_t high = get16(rec.u_bytes + 4);
                    // A negative version marks a flipped file, whose 16-bit range limits have to
                    // be swapped before they are usable.
                    if (dbip->i->dbi_version < 0) {
                        low = swap16(low);
                        high = swap16(high);
                    }
                    db_mater_add(dbip, low, high, rec.md.md_r, rec.md.md_g, rec.md.md_b, addr);
                }
                break;
            case ID_ARS_B:
                zu_log("db_scan ERROR: Unattached ARS 'B' record\n");
                break;
            case ID_MEMB:
                zu_log("db_scan ERROR: Unattached combination MEMBER record\n");
                break;
            case ID_P_DATA:
                zu_log("db_scan ERROR: Unattached P_DATA record\n");
                break;
            case ID_BSURF:
                zu_log("db_scan ERROR: Unattached B-spline surface record\n");
                // The data records are stepped over with their surface; otherwise their raw
                // contents would be taken for head records.
                j += read_counted(fp, bsurf_data_count(&rec));
                break;
            default:
                // An unknown record counts as a single one, so the scan goes on at the next
                // 128-byte boundary.
                zu_log("db_scan ERROR:  bad record %c (0%o), addr=%jd\n", rec.u_id,
                       (unsigned)(unsigned char)rec.u_id, (intmax_t)addr);
                break;
        }
        nrec += j;
        // A head at address 256 with three continuations has j = 4, so the next object is looked
        // for at 256 + 512 = 768.
        b_off_t next_addr = addr + (b_off_t)j * V4_RECORD_SIZE;
        if (flags >= 0 && handler) {
            char name[V4_NAMESIZ + 1];
            record_name(&rec, name);
            handler(dbip, name, addr, j, flags, client_data);
        }
        addr = next_addr;
    }
}

// Returns 1 when the combinations' matrices make sense only with their bytes reversed. The check
// runs unless LIBTRACER_V4FLIP is set to something zu_str_true does not accept. Without damaged
// matrices there is no evidence and the answer is 0.
int rt_db_flip_endian(struct db_i *dbip) {
    RT_CK_DBI(dbip);
    if (db_version(dbip) > 4) return 0;
    const char *env = getenv("LIBTRACER_V4FLIP");
    if (env && !zu_str_true(env)) return 0;

    // The scan records free records in the map; this look must not add them a second time.
    struct mem_map *saved_map = dbip->i->dbi_free_map;
    dbip->i->dbi_free_map = NULL;
    FlipCount fc = {0, 0};
    // Passing 0 keeps the colour table out of this scan; the directory scan would add the same
    // entries again.
    db_scan(dbip, flip_handler, 0, &fc);
    // Only the map built by this scan is purged; the saved one goes back untouched.
    rt_mempurge(&dbip->i->dbi_free_map);
    dbip->i->dbi_free_map = saved_map;

    if (fc.damaged == 0) return 0;
    // More than half of the damaged objects must be mended by the flip: 2 of 4 is not enough, 2 of
    // 3 is, with a warning about the third.
    if (fc.fixed * 2 <= fc.damaged) return 0;
    if (fc.damaged > fc.fixed) {
        zu_log(
            "%zu of %zu objects were NOT fixed by flipping endian interpretation.  Manual "
            "inspection and repair required.\n",
            fc.damaged - fc.fixed, fc.damaged);
    }
    return 1;
}

// Writes a fresh identification record at the stream's current position. A scale without a listed
// unit name yields code -1, which db_conversions reads back as millimetres.
int db_fwrite_ident(FILE *fp, const char *title, double local2mm) {
    if (!title) title = "";
    const char *name = zu_units_string(local2mm);
    int code = name ? db_v4_get_units_code(name) : -1;
    if (rt_debug & RT_DEBUG_DB)
        zu_log("db_fwrite_ident(%p, '%s', %g) code=%d\n", (void *)fp, title, local2mm, code);
    if (!fp) return -1;
    union v4_record rec;
    // Clearing the record first pads the title with zeros and, as at most one byte less than the
    // field is copied, leaves it terminated.
    memset(&rec, 0, sizeof(rec));
    rec.i.i_id = ID_IDENT;
    rec.i.i_units = (char)code;
    // Three bytes, so that the terminating zero is copied as well.
    memcpy(rec.i.i_version, "v4", 3);
    strncpy(rec.i.i_title, title, sizeof(rec.i.i_title) - 1);
    return fwrite(&rec, sizeof(rec), 1, fp) == 1 ? 0 : -1;
}

// Replaces title and units in the stored identification and the title in memory. Version 5 is
// passed on to db5_update_ident; for v4 the record is read, changed and written back.
int db_update_ident(struct db_i *dbip, const char *title_in, double local2mm) {
    RT_CK_DBI(dbip);
    // Callers may pass the database's own title, which is replaced below.
    const std::string title_copy = title_in ? title_in : "";
    const char *title = title_copy.c_str();
    if (rt_debug & RT_DEBUG_DB)
        zu_log("db_update_ident(%p, '%s', %g)\n", (void *)dbip, title, local2mm);
    int version = db_version(dbip);
    if (version < 1) {
        zu_log(
            "Invalid geometry database write request encountered.\nConverting to READ-ONLY "
            "mode.\n");
        dbip->dbi_read_only = 1;
        return -1;
    }
    if (version == 5) return db5_update_ident(dbip, title, local2mm);

    // A directory entry made up on the stack for record 0, with length 1, lets db_get and db_put
    // reach the identification, which the scan never reports as an object.
    struct directory dir;
    memset(&dir, 0, sizeof(dir));
    dir.magic = RT_DIR_MAGIC;
    dir.d_namep = dir.d_namebuf;
    strcpy(dir.d_namebuf, "ident");
    dir.d_addr = 0;
    dir.d_len = 1;
    union v4_record rec;
    // Reading the old record first keeps the fields that are not changed here and confirms that
    // record 0 really is an identification before it is overwritten.
    if (db_get(dbip, &dir, &rec, 0, 1) < 0 || rec.u_id != ID_IDENT) {
        zu_log("db_update_ident() corrupted database header!\n");
        dbip->dbi_read_only = 1;
        return -1;
    }
    // The whole field is cleared so that nothing of a longer old title remains behind a shorter
    // new one.
    memset(rec.i.i_title, 0, sizeof(rec.i.i_title));
    strncpy(rec.i.i_title, title, sizeof(rec.i.i_title) - 1);
    zu_free(dbip->dbi_title, kTitleLabel);
    dbip->dbi_title = zu_strdupm(title, kTitleLabel);

    const char *name = zu_units_string(local2mm);
    int code = name ? db_v4_get_units_code(name) : -1;
    // Units the format has no code for are stored as millimetres, code 1, after telling the user.
    if (code < 1) {
        zu_log(
            "db_update_ident(): Due to a restriction in previous versions of the Zarvik "
            "database format, your\nediting units %g will not be remembered on your next "
            "editing session.\nThis will not harm the integrity of your database.\nYou may "
            "wish to consider upgrading your database using \"viruredov\".\n",
            local2mm);
        code = 1;
    }
    rec.i.i_units = (char)code;
    return db_put(dbip, &dir, &rec, 0, 1);
}

}  // extern "C"
