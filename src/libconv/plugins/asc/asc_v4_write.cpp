// Writing the v4 text form: the 128-byte records of an old-format database file, read one after
// the other from the database's own file handle, one text line (or group of lines) each.
//
// The fixed fields of a file written on a machine of the other byte order are swapped to host
// order before printing (the counts the format keeps in network order are read as such). A
// combination whose flag byte is none of the known ones is written with the flag "N". A record
// that cannot be read or imported writes its message on the standard error stream and ends the
// write; the lines before it stay in the file.

#include "asc_v4.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <conv/gcv.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/part.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/sketch.h>
#include <tracer/v4.h>
#include <zu/bitv.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

// Reads the database from its start and hands each record, by its first byte, to the code that
// prints its kind. The writers share one ascv4_wstate: the current record, both streams and the
// byte-order flag. A writer whose object spans several records reads the rest itself, so it must
// leave the input just past its last one; the combination writer can only find its end by reading
// one record too far, and passes that one back to the loop. Kinds that need a library structure
// get it from import_ext, print it and free it. A thrown Stop ends the loop from any depth, after
// its message has been written.
struct Stop {};

// One member record of the combination being written.
struct mchain {
    unsigned char rec[V4_RECORD_SIZE];
};

// The writer's state.
struct ascv4_wstate {
    // Identity matrix, handed to the v4 imports so that coordinates are printed as stored, with no
    // transformation applied.
    mat_t id_mat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The current record. wr_ars and wr_comb read further records into it, so a value needed after
    // such a read must be taken out first.
    unsigned char rec[V4_RECORD_SIZE];
    FILE *ifp = nullptr;
    FILE *ofp = nullptr;
    bool flip = false;       // the file comes from a machine of the other byte order
    long records_left = 0;   // whole records after the current one
};

// ---- Fields of a record ----

int get16(const ascv4_wstate &ws, const unsigned char *r, int off) {
    // The two bytes are copied out, swapped if need be, and taken as signed: FF FF gives -1. On a
    // little-endian host with flip set, the bytes 00 05 become 05 00 and read as 5.
    unsigned char b[2] = {r[off], r[off + 1]};
    if (ws.flip) std::swap(b[0], b[1]);
    int16_t v;
    memcpy(&v, b, 2);
    return v;
}

// Reads a four-byte float, reversing all its bytes when flip is set, and widens it to double for
// printing. The memcpy calls avoid any demand on the alignment of r + off.
double getf(const ascv4_wstate &ws, const unsigned char *r, int off) {
    unsigned char b[4];
    memcpy(b, r + off, 4);
    if (ws.flip) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
    float v;
    memcpy(&v, b, 4);
    return v;
}

// Takes no writer state because flip has no bearing on these counts. The result is unsigned, so a
// caller that wants a signed number must narrow it itself, as wr_nmg does.
unsigned long get_be32(const unsigned char *r, int off) { return zu_glong(r + off); }

// The characters of a fixed field up to its first NUL.
std::string field(const unsigned char *r, int off, size_t width) {
    // strnlen stops at the width, so a field filled to its last byte without a NUL is kept whole
    // and the next field is not read.
    const char *s = reinterpret_cast<const char *>(r + off);
    return std::string(s, strnlen(s, width));
}

// An object name for the "A", "C", "M", "P", "S", "b", "d" and "e" lines: characters that are
// not printable, or white space, become '@'; an empty name becomes "-=NULL=-".
std::string encode_name(const std::string &in) {
    // Replacing white space keeps the name one word on a line whose items are separated by spaces:
    // "a b" is printed as "a@b".
    std::string out = in;
    bool changed = false;
    for (char &c : out) {
        // The casts matter where char is signed: a byte above 127 would reach isprint and isspace
        // as a negative number, for which they are undefined.
        if (!isprint(static_cast<unsigned char>(c)) || isspace(static_cast<unsigned char>(c))) {
            c = '@';
            changed = true;
        }
    }
    if (changed) fprintf(stderr, "ascv4 write: Illegal char(s) in object name, converted to '%s'\n", out.c_str());
    if (out.empty()) {
        out = "-=NULL=-";
        fprintf(stderr, "ascv4 write: NULL object name converted to -=NULL=-\n");
    }
    return out;
}

std::string encode_name(const unsigned char *r, int off) { return encode_name(field(r, off, V4_NAMESIZ)); }

// A text field cleaned for printing, in the writer's one buffer: characters that are neither
// printable nor white space become '@'; an empty text becomes "-=STRING=-".
const char *clean_string(const unsigned char *r, int off, size_t width) {
    // Each call overwrites the result of the one before, so the text must be printed before the
    // next call and two calls cannot share one fprintf. A width up to 256 fits, closing NUL
    // included.
    static char buf[256];
    // The last byte of the field is left out, so a width of 6 yields at most 5 characters. The
    // width must be at least 1, or the subtraction wraps round.
    const std::string s = field(r, off, width - 1);
    bool changed = false;
    size_t i = 0;
    for (; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (isprint(c) || isspace(c)) {
            buf[i] = static_cast<char>(c);
        } else {
            buf[i] = '@';
            changed = true;
        }
    }
    buf[i] = '\0';
    if (changed) fprintf(stderr, "velkord: Illegal char in string, converted to '%s'\n", buf);
    // The replacement is still subject to the caller's precision: under "%.6s" it comes out as
    // "-=STRI".
    if (i == 0) {
        fprintf(stderr, "velkord:  NULL string converted to -=STRING=-\n");
        strcpy(buf, "-=STRING=-");
    }
    return buf;
}

// For use where no imported structure is held: unwinding releases vectors and strings, but an
// rt_db_internal has to be freed by hand before the throw.
[[noreturn]] void fail(const char *msg) {
    fputs(msg, stderr);
    throw Stop{};
}

// Returns false for a partial record as well as at the end of the file, so a tail shorter than 128
// bytes ends the reading quietly. The buffer may then hold part of that tail and must not be used.
bool read_record(ascv4_wstate &ws, unsigned char *into) {
    if (fread(into, V4_RECORD_SIZE, 1, ws.ifp) != 1 || feof(ws.ifp)) return false;
    return true;
}

// The current record and `count` further ones, imported through the kind's v4 import.
void import_ext(ascv4_wstate &ws, unsigned long count, int id, rt_db_internal *ip, const char *what) {
    // Nothing is allocated for more records than the file holds.
    const long pos = ftell(ws.ifp);
    // The size is found by seeking to the end; the position has to be put back before the records
    // are read further down.
    fseek(ws.ifp, 0, SEEK_END);
    const long end = ftell(ws.ifp);
    fseek(ws.ifp, pos, SEEK_SET);
    // The current record is already behind pos and is not counted. With 1280 bytes in the file and
    // pos at 512, (1280 - 512) / 128 gives 6 further records. If ftell fails the result is 0,
    // which only a count of 0 passes.
    const unsigned long avail = pos >= 0 && end >= pos ? static_cast<unsigned long>(end - pos) / V4_RECORD_SIZE : 0;
    if (count > avail) {
        fprintf(stderr, "velkord: get_ext:  wanted to read %lu granules, got %lu\n", count, avail);
        fseek(ws.ifp, 0, SEEK_END);
        throw Stop{};
    }
    zu_external ext;
    ext.ext_magic = ZU_EXTERNAL_MAGIC;
    // The extra one is the current record: a count of 2 makes 384 bytes. As count has been checked
    // against the file, a damaged count cannot make this product overflow.
    ext.ext_nbytes = (count + 1) * V4_RECORD_SIZE;
    ext.ext_buf = static_cast<uint8_t *>(zu_malloc(ext.ext_nbytes, "get_ext ext_buf"));
    memcpy(ext.ext_buf, ws.rec, V4_RECORD_SIZE);
    // A count of 0 is normal for kinds held in a single record, and then nothing is read.
    const size_t got = count ? fread(ext.ext_buf + V4_RECORD_SIZE, V4_RECORD_SIZE, count, ws.ifp) : 0;
    if (got != count) {
        fprintf(stderr, "velkord: get_ext:  wanted to read %lu granules, got %lu\n", count,
                static_cast<unsigned long>(got));
        zu_free_external(&ext);
        throw Stop{};
    }
    // Must come before the import, since the failure path tests idb_ptr even when the import has
    // not set it.
    RT_DB_INTERNAL_INIT(ip);
    // The table entry for id chooses the import. The raw bytes are freed straight afterwards,
    // whatever the outcome; from then on only ip matters, and on success the caller has to free
    // it.
    const int ret = OBJ[id].ft_import4(ip, &ext, ws.id_mat, nullptr);
    zu_free_external(&ext);
    if (ret < 0) {
        // An import may fail after it has attached a structure, which is then released here
        // because the caller never gets to its own free.
        if (ip->idb_ptr) rt_db_free_internal(ip);
        fprintf(stderr, "velkord: %s import failure\n", what);
        throw Stop{};
    }
    // Callers cast idb_ptr to the structure of their kind without a further test, so the magic
    // number at its start is compared with the table's first.
    if (!ip->idb_ptr || *static_cast<const uint32_t *>(ip->idb_ptr) != OBJ[id].ft_internal_magic) {
        fprintf(stderr, "ERROR: bad pointer %p: %s, imported %s record\n", ip->idb_ptr, what, OBJ[id].ft_name);
        if (ip->idb_ptr) rt_db_free_internal(ip);
        throw Stop{};
    }
}

// ---- Records ----

void wr_ident(ascv4_wstate &ws) {
    const unsigned char *r = ws.rec;
    // Taken from the record directly, so that the version test sees the stored bytes and not the
    // text clean_string may have altered. A mismatch only gives a message; the write goes on.
    const std::string stored = field(r, 2, 6);
    fprintf(ws.ofp, "%c %d %.6s\n", 'I', r[1], clean_string(r, 2, 6));
    fprintf(ws.ofp, "%.72s\n", clean_string(r, 8, 72));
    if (stored != "v4")
        fprintf(stderr, "velkord: File is version (%s), Program is version (%s)\n", stored.c_str(), "v4");
}

void wr_solid(ascv4_wstate &ws) {
    const unsigned char *r = ws.rec;
    fprintf(ws.ofp, "S %d ", r[1]);
    fprintf(ws.ofp, "%.16s ", encode_name(r, 2).c_str());
    fprintf(ws.ofp, "%d", get16(ws, r, 18));
    // Twenty-four floats from byte 20 to byte 115, all on the solid's one line.
    for (int k = 0; k < 24; ++k) fprintf(ws.ofp, " %.12e", getf(ws, r, 20 + 4 * k));
    fputc('\n', ws.ofp);
}

void wr_ars(ascv4_wstate &ws) {
    // r points into ws.rec, so after each read in the loop below the same pointer shows the new
    // record.
    const unsigned char *r = ws.rec;
    fprintf(ws.ofp, "A %d ", r[1]);
    fprintf(ws.ofp, "%.16s ", encode_name(r, 2).c_str());
    for (int off = 18; off <= 24; off += 2) fprintf(ws.ofp, "%d ", get16(ws, r, off));
    for (int k = 0; k < 5; ++k) fprintf(ws.ofp, "%.12e ", getf(ws, r, 28 + 4 * k));
    fprintf(ws.ofp, "%.12e\n", getf(ws, r, 48));
    // Must be fetched before the loop, whose first read overwrites the head record. A count of
    // zero or less prints the head line alone.
    const int granules = get16(ws, r, 24);
    for (int g = 0; g < granules; ++g) {
        if (fread(ws.rec, V4_RECORD_SIZE, 1, ws.ifp) != 1) perror("fread");
        fprintf(ws.ofp, "%c ", r[0]);
        fprintf(ws.ofp, "%d ", r[1]);
        fprintf(ws.ofp, "%d ", get16(ws, r, 2));
        fprintf(ws.ofp, "%d", get16(ws, r, 4));
        for (int k = 0; k < 24; ++k) fprintf(ws.ofp, " %.12e", getf(ws, r, 8 + 4 * k));
        fputc('\n', ws.ofp);
    }
}

// Returns true when the record after the member list waits in ws.rec.
bool wr_comb(ascv4_wstate &ws) {
    unsigned char head[V4_RECORD_SIZE];
    // The member loop reads into ws.rec, so the head is kept apart to be printed afterwards.
    memcpy(head, ws.rec, V4_RECORD_SIZE);
    // Members are collected before anything is printed because their number stands on the head
    // line, ahead of them.
    std::vector<mchain> members;
    bool pending = false;
    // Ends at the first record that is not a member, which stays in ws.rec with pending set, or at
    // the end of the file with pending still false.
    while (read_record(ws, ws.rec)) {
        if (ws.rec[0] != ID_MEMB) {
            pending = true;
            break;
        }
        mchain m;
        memcpy(m.rec, ws.rec, V4_RECORD_SIZE);
        members.push_back(m);
    }
    const unsigned char *r = head;
    const char *flag = "N ";
    if (r[1] == 'P')
        flag = "P ";
    else if (r[1] == 'R')
        flag = "Y ";
    else if (r[1] == 'V')
        flag = "V ";
    fprintf(ws.ofp, "C %s", flag);
    fprintf(ws.ofp, "%.16s ", encode_name(r, 2).c_str());
    fprintf(ws.ofp, "%d ", get16(ws, r, 18));
    fprintf(ws.ofp, "%d ", get16(ws, r, 20));
    // The number of members actually found, so it agrees with the member lines that follow.
    fprintf(ws.ofp, "%d ", static_cast<int>(members.size()));
    fprintf(ws.ofp, "%d ", 0);
    fprintf(ws.ofp, "%d ", get16(ws, r, 26));
    fprintf(ws.ofp, "%d ", get16(ws, r, 28));
    fprintf(ws.ofp, "%d %d %d %d ", r[30] ? 1 : 0, r[31], r[32], r[33]);
    // These two flags announce the text lines after the head line. A shader text with an empty
    // parameter text gives "1 0" and one line; parameters without a printable first shader byte
    // are not written at all.
    const int has_shader = isprint(r[34]) ? 1 : 0;
    const int has_params = has_shader && r[66] ? 1 : 0;
    fprintf(ws.ofp, "%d %d", has_shader, has_params);
    fprintf(ws.ofp, " %d", r[126] == 1 ? 1 : 0);
    fputc('\n', ws.ofp);
    if (has_shader) fprintf(ws.ofp, "%.32s\n", clean_string(r, 34, 32));
    if (has_params) fprintf(ws.ofp, "%.60s\n", clean_string(r, 66, 60));
    for (const mchain &m : members) {
        fprintf(ws.ofp, "%c ", m.rec[0]);
        fprintf(ws.ofp, "%c ", m.rec[1]);
        fprintf(ws.ofp, "%.16s ", encode_name(m.rec, 18).c_str());
        // Sixteen floats from byte 36 to byte 99, followed by a constant 0 that closes the line.
        for (int k = 0; k < 16; ++k) fprintf(ws.ofp, "%.12e ", getf(ws, m.rec, 36 + 4 * k));
        fprintf(ws.ofp, "%d\n", 0);
    }
    return pending;
}

void wr_spline(ascv4_wstate &ws) {
    const unsigned char *r = ws.rec;
    // The index is half the byte offset, so v[8] is the short at byte 16 and v[9] the one at byte
    // 18; v[0] is not set.
    int v[10];
    for (int k = 1; k <= 9; ++k) v[k] = get16(ws, r, 2 * k);
    fprintf(ws.ofp, "%c %d %d %d %d %d %d %d %d %d\n", 'D', v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    // Knots (record count at 16), then the control mesh (record count at 18); never more
    // numbers than the records read hold.
    struct Part {
        int records;
        long numbers;
        const char *failure;
    } parts[2] = {{v[8], static_cast<long>(v[3]) + v[4], "velkord: spline knot read failure\n"},
                  {v[9], static_cast<long>(v[5]) * v[6] * v[7], "velkord: control mesh read failure\n"}};
    for (const Part &p : parts) {
        // The stored counts are signed, and a negative one is taken as no records.
        const int n = p.records > 0 ? p.records : 0;
        // The extra byte keeps the buffer from being empty when n is 0.
        std::vector<unsigned char> buf(static_cast<size_t>(n) * V4_RECORD_SIZE + 1);
        if (n && fread(buf.data(), V4_RECORD_SIZE, n, ws.ifp) != static_cast<size_t>(n)) fail(p.failure);
        // A record holds 128 / 4 = 32 floats. If the head claims 40 knots but names one knot
        // record, 32 lines are printed.
        const long room = static_cast<long>(n) * V4_RECORD_SIZE / 4;
        for (long i = 0; i < p.numbers && i < room; ++i) fprintf(ws.ofp, "%.12e\n", getf(ws, buf.data(), 4 * i));
    }
}

void wr_nmg(ascv4_wstate &ws) {
    const unsigned char *r = ws.rec;
    const unsigned long granules = get_be32(r, 20);
    fprintf(ws.ofp, "%c %d %.16s %lu\n", 'N', r[1], field(r, 2, V4_NAMESIZ).c_str(), granules);
    // The 26 words fill bytes 24 to 127. Going through int32_t restores the sign: FFFFFFFF is
    // printed as -1, not 4294967295.
    for (int k = 0; k < 26; ++k)
        fprintf(ws.ofp, " %ld", static_cast<long>(static_cast<int32_t>(get_be32(r, 24 + 4 * k))));
    fputc('\n', ws.ofp);
    unsigned char g[V4_RECORD_SIZE];
    // The count needs no check beforehand: nothing is allocated from it, and one that is too large
    // stops at the first granule that cannot be read.
    for (unsigned long i = 0; i < granules; ++i) {
        if (fread(g, V4_RECORD_SIZE, 1, ws.ifp) != 1) fail("Error reading nmg granules\n");
        // Four lines of 32 bytes, 64 hex digits each, make up one granule. Bytes are dumped in
        // file order, whatever the byte order of the machine.
        for (int line = 0; line < 4; ++line) {
            for (int b = 0; b < 32; ++b) fprintf(ws.ofp, "%02x", g[32 * line + b]);
            fputc('\n', ws.ofp);
        }
    }
}

void wr_cline(ascv4_wstate &ws) {
    rt_db_internal ip;
    import_ext(ws, 0, ID_CLINE, &ip, "cline");
    auto *c = static_cast<rt_cline_internal *>(ip.idb_ptr);
    // import_ext copies from ws.rec without changing it, so the name can still be read here. It is
    // printed as stored, without the replacements of encode_name.
    fprintf(ws.ofp, "c %.16s ", field(ws.rec, 2, V4_NAMESIZ).c_str());
    for (int k = 0; k < 3; ++k) fprintf(ws.ofp, "%26.20e ", c->V[k]);
    for (int k = 0; k < 3; ++k) fprintf(ws.ofp, "%26.20e ", c->H[k]);
    fprintf(ws.ofp, "%26.20e %26.20e\n", c->r, c->t);
    rt_db_free_internal(&ip);
}

void wr_sketch(ascv4_wstate &ws) {
    const std::string name = encode_name(ws.rec, 2);
    rt_db_internal ip;
    import_ext(ws, get_be32(ws.rec, 98), ID_SKETCH, &ip, "sketch");
    auto *s = static_cast<rt_sketch_internal *>(ip.idb_ptr);
    fprintf(ws.ofp, "d %.16s ", name.c_str());
    for (int k = 0; k < 3; ++k) fprintf(ws.ofp, "%.12e ", s->V[k]);
    for (int k = 0; k < 3; ++k) fprintf(ws.ofp, "%.12e ", s->u_vec[k]);
    for (int k = 0; k < 3; ++k) fprintf(ws.ofp, "%.12e ", s->v_vec[k]);
    fprintf(ws.ofp, "%lu %lu\n", static_cast<unsigned long>(s->vert_count),
            static_cast<unsigned long>(s->curve.count));
    // All vertices share one line, which is left blank when there are none.
    for (size_t i = 0; i < s->vert_count; ++i) fprintf(ws.ofp, " %.12e %.12e", s->verts[i][0], s->verts[i][1]);
    fputc('\n', ws.ofp);
    for (size_t i = 0; i < s->curve.count; ++i) {
        const void *seg = s->curve.segment[i];
        // The reverse array may be absent, in which case a segment counts as not reversed.
        const int rev = s->curve.reverse ? s->curve.reverse[i] : 0;
        // Every segment structure begins with its magic number, which tells what to cast the
        // untyped pointer to.
        switch (*static_cast<const uint32_t *>(seg)) {
        case CURVE_LSEG_MAGIC: {
            auto *l = static_cast<const line_seg *>(seg);
            fprintf(ws.ofp, "  L %d %d %d\n", rev, l->start, l->end);
            break;
        }
        case CURVE_CARC_MAGIC: {
            auto *a = static_cast<const carc_seg *>(seg);
            fprintf(ws.ofp, "  A %d %d %d %.12e %d %d\n", rev, a->start, a->end, a->radius, a->center_is_left,
                    a->orientation);
            break;
        }
        case CURVE_NURB_MAGIC: {
            auto *n = static_cast<const nurb_seg *>(seg);
            // A NURB segment takes three lines: this one with the sizes, then k_size knots, then
            // c_size control point indices.
            fprintf(ws.ofp, "  N %d %d %d %d %d\n   ", rev, n->order, n->pt_type, n->k.k_size, n->c_size);
            for (int k = 0; k < n->k.k_size; ++k) fprintf(ws.ofp, " %.12e", n->k.knots[k]);
            fprintf(ws.ofp, "\n   ");
            for (int k = 0; k < n->c_size; ++k) fprintf(ws.ofp, " %d", n->ctl_points[k]);
            fputc('\n', ws.ofp);
            break;
        }
        default:
            break;
        }
    }
    rt_db_free_internal(&ip);
}

void wr_extr(ascv4_wstate &ws) {
    const std::string name = encode_name(ws.rec, 2);
    rt_db_internal ip;
    import_ext(ws, get_be32(ws.rec, 118), ID_EXTRUDE, &ip, "extrusion");
    auto *e = static_cast<rt_extrude_internal *>(ip.idb_ptr);
    fprintf(ws.ofp, "e %.16s ", name.c_str());
    // A missing sketch name is passed on as an empty string, so it is printed as "-=NULL=-" and
    // the line keeps its number of items.
    fprintf(ws.ofp, "%.16s ", encode_name(e->sketch_name ? e->sketch_name : "").c_str());
    fprintf(ws.ofp, "%d ", e->keypoint);
    for (int k = 0; k < 3; ++k) fprintf(ws.ofp, "%.12e ", e->V[k]);
    for (int k = 0; k < 3; ++k) fprintf(ws.ofp, "%.12e ", e->H[k]);
    for (int k = 0; k < 3; ++k) fprintf(ws.ofp, "%.12e ", e->u_vec[k]);
    fprintf(ws.ofp, "%.12e %.12e %.12e\n", e->v_vec[0], e->v_vec[1], e->v_vec[2]);
    rt_db_free_internal(&ip);
}

void wr_arbn(ascv4_wstate &ws) {
    rt_db_internal ip;
    import_ext(ws, get_be32(ws.rec, 22), ID_ARBN, &ip, "arbn");
    auto *a = static_cast<rt_arbn_internal *>(ip.idb_ptr);
    fprintf(ws.ofp, "%c %.16s %lu\n", 'n', field(ws.rec, 2, V4_NAMESIZ).c_str(), static_cast<unsigned long>(a->neqn));
    // One line of four coefficients per plane; neqn on the line above tells how many follow.
    for (size_t i = 0; i < a->neqn; ++i)
        fprintf(ws.ofp, "n %26.20e %26.20e %26.20e %26.20e\n", a->eqn[i][0], a->eqn[i][1], a->eqn[i][2],
                a->eqn[i][3]);
    rt_db_free_internal(&ip);
}

void wr_particle(ascv4_wstate &ws) {
    rt_db_internal ip;
    import_ext(ws, 0, ID_PARTICLE, &ip, "particle");
    auto *p = static_cast<rt_part_internal *>(ip.idb_ptr);
    // Checked before anything is printed, so a particle of another type leaves no partial line.
    // The imported structure is freed by hand because throwing Stop does not do it.
    if (p->part_type < 1 || p->part_type > 3) {
        fprintf(stderr, "velkord: no particle type %d\n", p->part_type);
        rt_db_free_internal(&ip);
        throw Stop{};
    }
    fprintf(ws.ofp, "%c %.16s %26.20e %26.20e %26.20e %26.20e %26.20e %26.20e %26.20e %26.20e\n", 'p',
            field(ws.rec, 2, V4_NAMESIZ).c_str(), p->part_V[0], p->part_V[1], p->part_V[2], p->part_H[0],
            p->part_H[1], p->part_H[2], p->part_vrad, p->part_hrad);
    rt_db_free_internal(&ip);
}

void wr_strsol(ascv4_wstate &ws) {
    // The object takes eight records, 1024 bytes: the current one and seven more. The buffer
    // starts as zeros, so if fewer than seven can be read the text simply ends earlier.
    std::vector<unsigned char> buf(8 * V4_RECORD_SIZE, 0);
    memcpy(buf.data(), ws.rec, V4_RECORD_SIZE);
    if (fread(buf.data() + V4_RECORD_SIZE, V4_RECORD_SIZE, 7, ws.ifp) == 0) fail("Error reading strsol granules\n");
    // The text from byte 34 is printed with a plain %s; this NUL bounds it even when the records
    // are filled to the end.
    buf.back() = '\0';
    // The name at byte 18 is printed ahead of the one at byte 2, the reverse of their order in the
    // record.
    fprintf(ws.ofp, "%c %.16s %.16s %s\n", 's', field(buf.data(), 18, V4_NAMESIZ).c_str(),
            field(buf.data(), 2, V4_NAMESIZ).c_str(), reinterpret_cast<const char *>(buf.data() + 34));
}

void wr_bot(ascv4_wstate &ws) {
    const std::string name = field(ws.rec, 2, V4_NAMESIZ);
    rt_db_internal ip;
    import_ext(ws, get_be32(ws.rec, 18), ID_BOT, &ip, "bot");
    auto *b = static_cast<rt_bot_internal *>(ip.idb_ptr);
    fprintf(ws.ofp, "t %.16s ", name.c_str());
    fprintf(ws.ofp, "%d %d %d ", b->bot_mode, b->orientation, 0);
    fprintf(ws.ofp, "%lu %lu\n", static_cast<unsigned long>(b->num_vertices), static_cast<unsigned long>(b->num_faces));
    // Vertices lie in one flat array, three numbers each: vertex 2 is at indices 6, 7 and 8. Faces
    // use the same layout.
    for (size_t i = 0; i < b->num_vertices; ++i)
        fprintf(ws.ofp, "\t%lu: %26.20e %26.20e %26.20e\n", static_cast<unsigned long>(i), b->vertices[3 * i],
                b->vertices[3 * i + 1], b->vertices[3 * i + 2]);
    // In this mode alone each face line carries a thickness and a closing line gives the face_mode
    // bits.
    const bool plate = b->bot_mode == 3;
    for (size_t i = 0; i < b->num_faces; ++i) {
        const int *f = b->faces + 3 * i;
        if (plate)
            fprintf(ws.ofp, "\t%lu: %d %d %d %26.20e\n", static_cast<unsigned long>(i), f[0], f[1], f[2],
                    b->thickness ? b->thickness[i] : 0.0);
        else
            fprintf(ws.ofp, "\t%lu: %d %d %d\n", static_cast<unsigned long>(i), f[0], f[1], f[2]);
    }
    if (plate) {
        zu_vls hex;
        zu_vls_init(&hex);
        // Without face_mode the string stays empty, but its line is written all the same, so a
        // mode 3 object always ends with one.
        if (b->face_mode) zu_bitv_to_hex(&hex, b->face_mode);
        fprintf(ws.ofp, "\t%s\n", zu_vls_addr(&hex));
        zu_vls_free(&hex);
    }
    rt_db_free_internal(&ip);
}

void wr_pipe(ascv4_wstate &ws) {
    // The name as stored up to its first NUL, which may lie past the name field.
    const std::string full = field(ws.rec, 2, V4_RECORD_SIZE - 2);
    rt_db_internal ip;
    import_ext(ws, get_be32(ws.rec, 22), ID_PIPE, &ip, "pipe");
    auto *p = static_cast<rt_pipe_internal *>(ip.idb_ptr);
    // Cut to 16 characters here but not on the END_PIPE line: a stored run of 20 characters is
    // printed as 16 here and as 20 there.
    fprintf(ws.ofp, "%c %.16s\n", 'w', full.c_str());
    // The list is circular with its head inside the pipe structure, so the walk ends on returning
    // to the head, and an empty list prints no points. The cast relies on the link being the first
    // member of a point.
    for (zu_list *l = p->points.forw; l != &p->points; l = l->forw) {
        auto *pt = reinterpret_cast<const wdb_pipe_pnt *>(l);
        fprintf(ws.ofp, "%26.20e %26.20e %26.20e %26.20e %26.20e %26.20e\n", pt->coord[0], pt->coord[1],
                pt->coord[2], pt->od, pt->id, pt->bend_radius);
    }
    fprintf(ws.ofp, "END_PIPE %s\n", full.c_str());
    rt_db_free_internal(&ip);
}

}  // namespace

// Borrows the database's handle, which is neither closed nor put back to its earlier position;
// only the output file is closed here. Returns -1 only when a Stop ended the loop.
int asc_v4_write(gcv_context *context, const char *path) {
    db_i *dbip = context->dbip;
    ascv4_wstate ws;
    ws.ifp = dbip->i ? dbip->i->dbi_fp : nullptr;
    if (!ws.ifp) {
        zu_log("Could not open %s for reading.\n", dbip->dbi_filename ? dbip->dbi_filename : "(null)");
        return 0;
    }
    ws.ofp = fopen(path, "wb");
    if (!ws.ofp) {
        zu_log("Could not open %s for writing.\n", path);
        return 0;
    }
    ws.flip = dbip->i->dbi_version < 0;  // marked by the open
    // The handle is shared with the rest of the library and may stand anywhere.
    rewind(ws.ifp);
    int ret = 0;
    try {
        bool pending = false;
        // While pending is set, the read is skipped, as it would overwrite the record waiting in
        // ws.rec. For a combination, two members and a solid, wr_comb returns with the solid
        // loaded and the next pass goes straight to wr_solid.
        while (pending || read_record(ws, ws.rec)) {
            pending = false;
            switch (ws.rec[0]) {
            case ID_IDENT: wr_ident(ws); break;
            case ID_SOLID: wr_solid(ws); break;
            case ID_ARS_A: wr_ars(ws); break;
            case ID_COMB: pending = wr_comb(ws); break;
            // wr_comb consumes the members that follow a combination, so only one without a
            // combination before it gets here.
            case ID_MEMB: fprintf(stderr, "velkord: stray MEMB record, skipped\n"); break;
            case ID_P_HEAD: fprintf(ws.ofp, "P %.16s\n", encode_name(ws.rec, 2).c_str()); break;
            case ID_P_DATA:
                // Printed as signed, unlike the second byte of the other kinds: 255 comes out as
                // -1.
                fprintf(ws.ofp, "Q %d", static_cast<signed char>(ws.rec[1]));
                for (int k = 0; k < 30; ++k) fprintf(ws.ofp, " %.12e", getf(ws, ws.rec, 4 + 4 * k));
                fputc('\n', ws.ofp);
                break;
            case ID_BSURF: wr_spline(ws); break;
            case ID_BSOLID:
                fprintf(ws.ofp, "%c %.16s %d\n", 'b', encode_name(ws.rec, 2).c_str(), get16(ws, ws.rec, 18));
                break;
            case ID_FREE: break;
            case ID_NMG_REC: wr_nmg(ws); break;
            case ID_CLINE_REC: wr_cline(ws); break;
            case ID_SKETCH_REC: wr_sketch(ws); break;
            case ID_EXTR_REC: wr_extr(ws); break;
            case ID_COLOUR_REC:
                fprintf(ws.ofp, "%c %d %d %d %d %d %d\n", 'm', ws.rec[1], get16(ws, ws.rec, 2), get16(ws, ws.rec, 4),
                        ws.rec[6], ws.rec[7], ws.rec[8]);
                break;
            case ID_ARBN_REC: wr_arbn(ws); break;
            case ID_PARTICLE_REC: wr_particle(ws); break;
            case ID_STRSOL: wr_strsol(ws); break;
            case ID_BOT_REC: wr_bot(ws); break;
            case ID_PIPE_REC: wr_pipe(ws); break;
            default:
                // Only this one record is passed over; the next is again judged by its own first
                // byte.
                fprintf(stderr, "velkord: unable to convert record type '%c' (0%o), skipping\n", ws.rec[0],
                        ws.rec[0]);
                break;
            }
        }
    } catch (const Stop &) {
        ret = -1;
    }
    // Reached after a Stop too, since the catch above does not leave the function; closing flushes
    // the lines already written.
    fclose(ws.ofp);
    return ret;
}
