// Moving a BoT in and out of database objects (v4 records, v5 body), its matrix and transform
// slots and the release of its storage.

#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>

#include "bot_io_private.h"

namespace {

// Converts a BoT record between its in-memory form and two stored forms, a v4 record padded to
// whole 128-byte units and a tightly packed v5 body, and transforms, copies and frees such
// records. Imports go through Reader: they bound the counts against the bytes left, fill a zeroed
// record and install it in the database object only once it has been read completely. Exports work
// out the exact length first, then let Writer fill a buffer of that size. The v5 export is split
// into a measuring and a writing step, which must see the same unchanged record. Vertices and
// vectors are moved by one shared routine, xform_arrays, which can work in place.
const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Only these two modes store a thickness per face and a face-mode string, so each reader and
// writer asks here whether those two blocks are present in the layout.
bool plate_mode(int mode) {
    return mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS;
}

// Whether the imports take back a mesh of this mode: they know modes 1 to 4 only (logged as
// theirs, in `who`'s name).
bool known_mode(int mode, const char *who) {
    if (mode >= 1 && mode <= 4) return true;
    zu_log("%s: unrecognized mode %d\n", who, mode);
    return false;
}

// The database instance is optional to the callers: a null one is accepted, and one that is given
// is only verified, not used for the conversion.
void ck_dbi(const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
}

// Bounded big-endian reader over a body; every take checks the bytes left first.
struct Reader {
    const unsigned char *p;
    size_t left;

    // The caller asks this before a fixed-size take. u32, u8, doubles and ints subtract from left
    // without looking, so a take larger than left would wrap the unsigned count and make later
    // checks pass.
    bool need(size_t n) const { return n <= left; }
    // Room for count items of size bytes each, without overflowing the product.
    bool need_items(size_t count, size_t size) const { return count <= left / size; }
    uint32_t u32() {
        uint32_t v = zu_glong(p);
        p += 4;
        left -= 4;
        return v;
    }
    unsigned char u8() {
        left -= 1;
        return *p++;
    }
    void doubles(double *out, size_t n) {
        zu_cv_ntohd(out, p, n);
        p += 8 * n;
        left -= 8 * n;
    }
    // Each value goes through an unsigned 32-bit word and is cast back to int, so a stored ff ff
    // ff ff comes back as -1. Index values are not range-checked here; code that follows them into
    // the vertex array has to do that.
    void ints(int *out, size_t n) {
        for (size_t i = 0; i < n; i++) out[i] = (int)zu_glong(p + 4 * i);
        p += 4 * n;
        left -= 4 * n;
    }
    // The NUL-terminated string at p, consumed with its NUL; false when no NUL is left.
    bool cstring(std::string *out) {
        // The search is limited to the bytes left, so an unterminated string is reported instead
        // of being followed past the body. On failure neither p nor left moves.
        const void *nul = memchr(p, 0, left);
        if (!nul) return false;
        size_t n = (size_t)((const unsigned char *)nul - p);
        out->assign((const char *)p, n);
        p += n + 1;
        left -= n + 1;
        return true;
    }
};

// Writes the external form: big-endian 32-bit integers and IEEE doubles. A mesh's arrays are
// millions of numbers long: the doubles are scaled a block at a time and converted in bulk, the
// integers stored with their shifts inline.
struct Writer {
    // The write position is the only state and there is no end to compare it with, so the caller
    // must have sized the buffer for everything it writes. Setting p directly skips bytes, as the
    // v4 export does for its header.
    unsigned char *p;
    void u32(size_t v) { p = zu_plong(p, (uint32_t)v); }
    void u8(unsigned v) { *p++ = (unsigned char)v; }
    // A null array writes n zeros, which lets a missing array keep its place in the layout. With
    // an array and a scale of exactly 1.0 the doubles are converted straight from the source,
    // without the scaling copy.
    void scaled(const double *in, size_t n, double scale) {
        if (in && scale == 1.0) {
            zu_cv_htond(p, in, n);
            p += 8 * n;
            return;
        }
        double block[512];
        for (size_t done = 0; done < n;) {
            // The last block is whatever remains: 1200 doubles go out as 512, 512 and 176.
            const size_t m = n - done < 512 ? n - done : 512;
            for (size_t i = 0; i < m; i++) block[i] = in ? in[done + i] * scale : 0.0;
            zu_cv_htond(p, block, m);
            p += 8 * m;
            done += m;
        }
    }
    void ints(const int *in, size_t n) {
        for (size_t i = 0; i < n; i++) {
            // The unsigned copy keeps the shifts free of sign: -1 is written as ff ff ff ff, which
            // the reader turns back into -1.
            const uint32_t v = (uint32_t)in[i];
            p[0] = (unsigned char)(v >> 24);
            p[1] = (unsigned char)(v >> 16);
            p[2] = (unsigned char)(v >> 8);
            p[3] = (unsigned char)v;
            p += 4;
        }
    }
    void bytes(const char *s, size_t n) {
        memcpy(p, s, n);
        p += n;
    }
};

// A missing vector gives an empty string, which the writers still store as a lone NUL. The text is
// copied out before the zu_vls is freed, so the result does not depend on it.
std::string face_mode_hex(const struct zu_bitv *fm) {
    if (!fm) return std::string();
    struct zu_vls v;
    zu_vls_init(&v);
    zu_bitv_to_hex(&v, fm);
    std::string s(zu_vls_cstr(&v));
    zu_vls_free(&v);
    return s;
}

// A stored face-mode string may hold fewer bits than there are faces; the vector is widened
// (missing faces "center") so that every face has its bit.
void fit_face_mode(struct rt_bot_internal *bot) {
    if (!bot->face_mode || zu_bitv_length(bot->face_mode) >= bot->num_faces) return;
    struct zu_bitv *nv = zu_bitv_new(bot->num_faces);
    // Only bits inside the old vector are tested; the remaining ones stay clear from the new
    // vector's creation. A vector that is already long enough, even longer than the face count,
    // was left as it is above.
    for (size_t i = 0; i < zu_bitv_length(bot->face_mode); i++)
        if (zu_bitv_test(bot->face_mode, i)) zu_bitv_set(nv, i);
    zu_bitv_free(bot->face_mode);
    bot->face_mode = nv;
}

// The zeroed allocation matters: every array pointer starts out null and every count zero, so a
// record abandoned halfway can be handed to discard at any point of an import.
struct rt_bot_internal *new_bot_record() {
    auto *bot =
        static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "rt_bot_internal"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    return bot;
}

// Makes ip a BoT object holding bot.
void install(struct rt_db_internal *ip, struct rt_bot_internal *bot) {
    // The object takes over bot and will free it through its function table. Whatever idb_ptr held
    // before is overwritten, not freed, so the imports call this only with a finished record and
    // as their last step before any transform.
    ip->idb_major_type = 1;
    ip->idb_type = ID_BOT;
    ip->idb_functab = &OBJ[ID_BOT];
    ip->idb_ptr = bot;
}

// Drops a half-read record.
void discard(struct rt_bot_internal *bot) {
    // Two steps are needed because rt_bot_internal_free releases the arrays but leaves the record
    // itself to its owner.
    rt_bot_internal_free(bot);
    zu_free(bot, "rt_bot_internal");
}

// The arrays of out must already have room for the counts of in; nothing is allocated or checked
// here. Vertices are moved as points, so translation applies to them, while normals and texture
// coordinates are moved as vectors, which leaves translation out. The flags of in decide whether
// those last two are touched.
void xform_arrays(struct rt_bot_internal *out, const mat_t mat, const struct rt_bot_internal *in) {
    for (size_t i = 0; i < in->num_vertices; i++) {
        // The local copy makes it possible for out and in to be the same record. The macro writes
        // x before it has read the input for y and z, so without the copy an in-place transform
        // would mix old and new coordinates.
        point_t p;
        VMOVE(p, &in->vertices[3 * i]);
        MAT4X3PNT(&out->vertices[3 * i], mat, p);
    }
    if (in->bot_flags & RT_BOT_HAS_SURFACE_NORMALS) {
        for (size_t i = 0; i < in->num_normals; i++) {
            vect_t v;
            VMOVE(v, &in->normals[3 * i]);
            MAT4X3VEC(&out->normals[3 * i], mat, v);
        }
    }
    if (in->bot_flags & RT_BOT_HAS_TEXTURE_UVS) {
        for (size_t i = 0; i < in->num_uvs; i++) {
            vect_t v;
            VMOVE(v, &in->uvs[3 * i]);
            MAT4X3VEC(&out->uvs[3 * i], mat, v);
        }
    }
}

template <typename T>
T *dup_array(const T *src, size_t n, const char *label) {
    // An absent or empty source gives null, not a zero-length block, which matches how the imports
    // leave arrays that have no elements.
    if (!src || n == 0) return nullptr;
    T *out = static_cast<T *>(zu_malloc(n * sizeof(T), label));
    memcpy(out, src, n * sizeof(T));
    return out;
}

}  // namespace

extern "C" {

// Frees what the record owns but not the record, which may be embedded or separately allocated.
// Pointers and counts are reset, so a second call finds nothing left to free, and the cleared
// magic makes a later RT_BOT_CK_MAGIC on the emptied record fail.
void rt_bot_internal_free(struct rt_bot_internal *bot) {
    if (!bot) return;
    bot->magic = 0;
    bot->bot_mode = 0;
    bot->orientation = 0;
    bot->bot_flags = 0;
    if (bot->faces) zu_free(bot->faces, "BOT faces");
    if (bot->vertices) zu_free(bot->vertices, "BOT vertices");
    if (bot->thickness) zu_free(bot->thickness, "BOT thickness");
    if (bot->face_mode) zu_bitv_free(bot->face_mode);
    if (bot->normals) zu_free(bot->normals, "BOT normals");
    if (bot->face_normals) zu_free(bot->face_normals, "BOT face normals");
    if (bot->uvs) zu_free(bot->uvs, "BOT uvs");
    if (bot->face_uvs) zu_free(bot->face_uvs, "BOT face uvs");
    bot->faces = nullptr;
    bot->vertices = nullptr;
    bot->thickness = nullptr;
    bot->face_mode = nullptr;
    bot->normals = nullptr;
    bot->face_normals = nullptr;
    bot->uvs = nullptr;
    bot->face_uvs = nullptr;
    bot->num_faces = bot->num_vertices = bot->num_normals = bot->num_face_normals = 0;
    bot->num_uvs = bot->num_face_uvs = 0;
}

void rt_bot_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *bot = static_cast<rt_bot_internal *>(ip->idb_ptr);
    // The magic is checked before anything is freed, so a pointer to some other kind of record is
    // caught here and not taken apart as a BoT.
    RT_BOT_CK_MAGIC(bot);
    rt_bot_internal_free(bot);
    zu_free(bot, "bot ifree");
    ip->idb_ptr = nullptr;
}

// Returns 0 on success and -1 on a refused record; ip is filled in only by install at the end, so
// a failed import leaves it as it was. Vertices are transformed by mat while they are read, and a
// null mat means identity.
int rt_bot_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ck_dbi(dbip);
    if (ep->ext_nbytes < 1 || ep->ext_buf[0] != 't') {
        zu_log("rt_bot_import4: defective record\n");
        return -1;
    }
    if (!mat) mat = kIdentity;
    // Counts are checked against the record's length before anything is read.
    if (ep->ext_nbytes < 33) {
        zu_log("rt_bot_import4: record too short\n");
        return -1;
    }
    // Fixed header offsets, mirrored by rt_bot_export4: orientation at 22, mode at 23, vertex
    // count at 25, face count at 29, and the arrays from 33 on. Byte 24 is not used.
    const unsigned char *b = ep->ext_buf;
    int orientation = b[22];
    int mode = b[23];
    if (mode < 1 || mode > 4) {
        zu_log("rt_bot_import4: unrecognized mode %d\n", mode);
        return -1;
    }
    size_t nv = zu_glong(b + 25);
    size_t nf = zu_glong(b + 29);
    Reader r{b + 33, ep->ext_nbytes - 33};
    // The two need_items calls bound each product on its own before the sum is formed. A vertex
    // takes 24 bytes (three doubles) and a face 12 (three integers); a plate face takes 20, since
    // its thickness adds a double. For 8 vertices and 12 plate faces that is 192 + 240 = 432
    // bytes. The face-mode string has no known length yet and is checked when it is taken.
    if (!r.need_items(nv, 24) || !r.need_items(nf, 12) || !r.need(24 * nv + 12 * nf) ||
        (plate_mode(mode) && !r.need(24 * nv + 20 * nf))) {
        zu_log("rt_bot_import4: record too short for %zu vertices, %zu faces\n", nv, nf);
        return -1;
    }
    rt_bot_internal *bot = new_bot_record();
    bot->orientation = (unsigned char)orientation;
    bot->bot_mode = (unsigned char)mode;
    bot->num_vertices = nv;
    bot->num_faces = nf;
    if (nv)
        bot->vertices = static_cast<fastf_t *>(zu_calloc(3 * nv, sizeof(fastf_t), "Bot vertices"));
    if (nf) bot->faces = static_cast<int *>(zu_calloc(3 * nf, sizeof(int), "Bot faces"));
    for (size_t i = 0; i < nv; i++) {
        point_t p;
        r.doubles(p, 3);
        MAT4X3PNT(&bot->vertices[3 * i], mat, p);
    }
    r.ints(bot->faces, 3 * nf);
    // Nothing follows the plate blocks in a v4 record, so a plate without faces can leave its
    // string unread.
    if (plate_mode(mode) && nf) {
        bot->thickness = static_cast<fastf_t *>(zu_calloc(nf, sizeof(fastf_t), "BOT thickness"));
        r.doubles(bot->thickness, nf);
        std::string hex;
        // The thickness array already belongs to the record at this point, so the failure path has
        // to go through discard and not simply return.
        if (!r.cstring(&hex)) {
            zu_log("rt_bot_import4: face mode string not terminated\n");
            discard(bot);
            return -1;
        }
        bot->face_mode = zu_hex_to_bitv(hex.c_str());
        fit_face_mode(bot);
    }
    install(ip, bot);
    return 0;
}

// On success ep holds a newly allocated buffer that passes to the caller. Vertices and thicknesses
// are multiplied by local2mm, which puts the stored lengths in millimetres. ip is const, but the
// BoT record it points to may gain plate arrays.
int rt_bot_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ck_dbi(dbip);
    if (ip->idb_type != ID_BOT) return -1;
    auto *bot = static_cast<rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    if (!known_mode(bot->bot_mode, "rt_bot_export4")) return -1;
    // The v4 layout has no place for normals, so they are dropped with a message and the export
    // goes on.
    if (bot->num_normals) {
        zu_log("BOT surface normals not supported in older database formats, normals not saved\n");
        zu_log("\tPlease update to current database format using \"viruredov\"\n");
    }
    size_t len = 33 + 24 * bot->num_vertices + 12 * bot->num_faces;
    std::string hex;
    bool plate = plate_mode(bot->bot_mode);
    if (plate) {
        // The plate arrays are created on the record itself when missing.
        if (!bot->face_mode) bot->face_mode = zu_bitv_new(bot->num_faces);
        if (!bot->thickness && bot->num_faces)
            bot->thickness =
                static_cast<fastf_t *>(zu_calloc(bot->num_faces, sizeof(fastf_t), "BOT thickness"));
        // The string is built before the buffer is allocated because its length is part of the
        // total; the extra byte is its NUL.
        hex = face_mode_hex(bot->face_mode);
        len += 8 * bot->num_faces + hex.size() + 1;
    }
    // Rounds up to whole 128-byte units. A solid with 8 vertices and 12 faces needs 33 + 192 + 144
    // = 369 bytes, so (369 + 127) / 128 = 3 units, 384 bytes.
    len = (len + 127) / 128 * 128;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ep->ext_nbytes = len;
    // Zeroed memory is required, because header bytes 1 to 17 and the padding after the last block
    // are never written.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, len, "bot external"));
    Writer w{ep->ext_buf};
    w.u8('t');
    w.p = ep->ext_buf + 18;
    // Stores the number of units beyond the first: 2 for the 384-byte example. The length is at
    // least one unit, so this cannot go below zero.
    w.u32(len / 128 - 1);
    w.u8(bot->orientation);
    w.u8(bot->bot_mode);
    w.u8(0);
    w.u32(bot->num_vertices);
    w.u32(bot->num_faces);
    w.scaled(bot->vertices, 3 * bot->num_vertices, local2mm);
    w.ints(bot->faces, 3 * bot->num_faces);
    if (plate) {
        w.scaled(bot->thickness, bot->num_faces, local2mm);
        w.bytes(hex.c_str(), hex.size() + 1);
    }
    return 0;
}

// Reads header, vertices, faces, plate blocks, then the normals and texture sections that the
// flags announce, in exactly the order bot_body5_write emits them. Errors after the record exists
// are collected in fail, so that a single exit discards it. ip is not changed unless the whole
// body was read.
int rt_bot_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ck_dbi(dbip);
    // Every count is checked against the body's length before it is read; a short body or an
    // unknown mode is refused rather than read past its end.
    Reader r{ep->ext_buf, ep->ext_buf ? ep->ext_nbytes : 0};
    // The header is two 4-byte counts and three single bytes, 11 in all; after this check the five
    // takes below need none of their own.
    if (!r.need(11)) {
        zu_log("rt_bot_import5: body too short (%zu bytes)\n", r.left);
        return -1;
    }
    size_t nv = r.u32();
    size_t nf = r.u32();
    unsigned char orientation = r.u8();
    unsigned char mode = r.u8();
    unsigned char flags = r.u8();
    if (mode < 1 || mode > 4) {
        zu_log("rt_bot_import5: unrecognized mode %d\n", mode);
        return -1;
    }
    bool plate = plate_mode(mode);
    // The products are bounded singly before they are added, as in the v4 import. Passing here
    // covers the vertices, faces and thicknesses, so the takes of those blocks run without further
    // checks.
    if (!r.need_items(nv, 24) || !r.need(24 * nv) || !r.need_items(nf, 12) ||
        !r.need(24 * nv + 12 * nf + (plate && nf ? 8 * nf : 0))) {
        zu_log("rt_bot_import5: body too short for %zu vertices, %zu faces\n", nv, nf);
        return -1;
    }
    rt_bot_internal *bot = new_bot_record();
    bot->orientation = orientation;
    bot->bot_mode = mode;
    bot->bot_flags = flags;
    bot->num_vertices = nv;
    bot->num_faces = nf;
    if (nv)
        bot->vertices = static_cast<fastf_t *>(zu_calloc(3 * nv, sizeof(fastf_t), "BOT vertices"));
    if (nf) bot->faces = static_cast<int *>(zu_calloc(3 * nf, sizeof(int), "BOT faces"));
    // An empty mesh is only reported: it is still imported, with null arrays for whatever is
    // missing.
    if (!nv || !nf) zu_log("WARNING: BoT contains %zu vertices, %zu faces\n", nv, nf);
    r.doubles(bot->vertices, 3 * nv);
    r.ints(bot->faces, 3 * nf);
    const char *fail = nullptr;
    if (plate) {
        if (nf) {
            bot->thickness =
                static_cast<fastf_t *>(zu_calloc(nf, sizeof(fastf_t), "BOT thickness"));
            r.doubles(bot->thickness, nf);
        }
        std::string hex;
        // The string is consumed even when there are no faces, because the export writes at least
        // its NUL and the optional sections come after it. Leaving it unread would shift the
        // counts of those sections by its length.
        if (!r.cstring(&hex))
            fail = "face mode string not terminated";
        else if (nf) {
            bot->face_mode = zu_hex_to_bitv(hex.c_str());
            fit_face_mode(bot);
        }
    }
    // The flag alone tells whether the section is there; with the flag set the two counts are
    // stored even if both are zero. Once fail is set the remaining sections are skipped, since the
    // read position can no longer be relied on.
    if (!fail && (flags & RT_BOT_HAS_SURFACE_NORMALS)) {
        if (!r.need(8)) {
            fail = "body too short for normals";
        } else {
            size_t nn = r.u32();
            size_t nfn = r.u32();
            if (!r.need_items(nn, 24) || !r.need_items(nfn, 12) || !r.need(24 * nn + 12 * nfn)) {
                fail = "body too short for normals";
            } else {
                // The counts go into the record only after they fit the body, so a record never
                // claims more normals than were actually there to read.
                bot->num_normals = nn;
                bot->num_face_normals = nfn;
                if (nn) {
                    bot->normals =
                        static_cast<fastf_t *>(zu_calloc(3 * nn, sizeof(fastf_t), "BOT normals"));
                    r.doubles(bot->normals, 3 * nn);
                }
                if (nfn) {
                    bot->face_normals =
                        static_cast<int *>(zu_calloc(3 * nfn, sizeof(int), "BOT face normals"));
                    r.ints(bot->face_normals, 3 * nfn);
                }
            }
        }
    }
    if (!fail && (flags & RT_BOT_HAS_TEXTURE_UVS)) {
        if (!r.need(8)) {
            fail = "body too short for texture coordinates";
        } else {
            size_t nu = r.u32();
            size_t nfu = r.u32();
            if (!r.need_items(nu, 24) || !r.need_items(nfu, 12) || !r.need(24 * nu + 12 * nfu)) {
                fail = "body too short for texture coordinates";
            } else {
                bot->num_uvs = nu;
                bot->num_face_uvs = nfu;
                if (nu) {
                    bot->uvs = static_cast<fastf_t *>(
                        zu_calloc(3 * nu, sizeof(fastf_t), "BOT texture UVs"));
                    r.doubles(bot->uvs, 3 * nu);
                }
                if (nfu) {
                    bot->face_uvs =
                        static_cast<int *>(zu_calloc(3 * nfu, sizeof(int), "BOT face UVs"));
                    r.ints(bot->face_uvs, 3 * nfu);
                }
            }
        }
    }
    if (fail) {
        zu_log("rt_bot_import5: %s\n", fail);
        discard(bot);
        return -1;
    }
    install(ip, bot);
    // The vertices were read untransformed, so the matrix is applied here, with ip as both source
    // and target. The counts then match by definition and the result is 0.
    return rt_bot_mat(ip, mat ? mat : kIdentity, ip);
}

int rt_bot_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                   const struct db_i *dbip) {
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    bot_body5 body;
    // Measuring comes first, so a refused record leaves ep untouched and nothing has to be freed.
    if (!bot_body5_measure(&body, ip, dbip)) return -1;
    ep->ext_nbytes = body.len;
    // Every byte of the buffer is written by bot_body5_write.
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(body.len, "BOT external"));
    bot_body5_write(body, ep->ext_buf, local2mm);
    return 0;
}

}  // extern "C"

// Computes the exact body length and keeps what the write needs. body holds a pointer to the
// record, not a copy, so the record must outlive body and stay unchanged until bot_body5_write has
// run.
bool bot_body5_measure(bot_body5 *body, const struct rt_db_internal *ip, const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ck_dbi(dbip);
    if (ip->idb_type != ID_BOT) return false;
    auto *bot = static_cast<const rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    if (!known_mode(bot->bot_mode, "rt_bot_export5")) return false;
    body->bot = bot;
    const bool plate = plate_mode(bot->bot_mode);
    // The string is kept in body so that the bytes written later are the same ones that were
    // counted.
    body->hex = plate ? face_mode_hex(bot->face_mode) : std::string();
    // For a solid with 8 vertices and 12 faces this gives 11 + 192 + 144 = 347 bytes. There is no
    // padding, unlike in v4. Each term here has its counterpart in bot_body5_write, and a block
    // added to one must be added to the other.
    size_t len = 11 + 24 * bot->num_vertices + 12 * bot->num_faces;
    if (plate) len += 8 * bot->num_faces + body->hex.size() + 1;
    // The 8 bytes are the section's two counts, stored even when the section is empty.
    if (bot->bot_flags & RT_BOT_HAS_SURFACE_NORMALS)
        len += 8 + 24 * bot->num_normals + 12 * bot->num_face_normals;
    if (bot->bot_flags & RT_BOT_HAS_TEXTURE_UVS)
        len += 8 + 24 * bot->num_uvs + 12 * bot->num_face_uvs;
    body->len = len;
    return true;
}

// dst must have room for body.len bytes; nothing is checked while writing. The conditions for each
// block are the same as those used for measuring, so the write ends exactly at dst + body.len.
void bot_body5_write(const bot_body5 &body, unsigned char *dst, double local2mm) {
    const rt_bot_internal *bot = body.bot;
    const bool plate = plate_mode(bot->bot_mode);
    Writer w{dst};
    w.u32(bot->num_vertices);
    w.u32(bot->num_faces);
    w.u8(bot->orientation);
    w.u8(bot->bot_mode);
    w.u8(bot->bot_flags);
    w.scaled(bot->vertices, 3 * bot->num_vertices, local2mm);
    w.ints(bot->faces, 3 * bot->num_faces);
    if (plate) {
        // A plate record without its thickness array writes zero thicknesses.
        w.scaled(bot->thickness, bot->num_faces, local2mm);
        w.bytes(body.hex.c_str(), body.hex.size() + 1);
    }
    if (bot->bot_flags & RT_BOT_HAS_SURFACE_NORMALS) {
        w.u32(bot->num_normals);
        w.u32(bot->num_face_normals);
        // Normals are directions and texture coordinates are not lengths, so neither takes the
        // unit scale; 1.0 also selects the direct conversion.
        w.scaled(bot->normals, 3 * bot->num_normals, 1.0);
        w.ints(bot->face_normals, 3 * bot->num_face_normals);
    }
    if (bot->bot_flags & RT_BOT_HAS_TEXTURE_UVS) {
        w.u32(bot->num_uvs);
        w.u32(bot->num_face_uvs);
        w.scaled(bot->uvs, 3 * bot->num_uvs, 1.0);
        w.ints(bot->face_uvs, 3 * bot->num_face_uvs);
    }
}

extern "C" {

// Transforms into arrays that op already owns and allocates nothing. Returns 1, before anything is
// written, when op has no matching room for what ip holds, and 0 otherwise, including when an
// argument is null and nothing is done. op and ip may be the same object.
int rt_bot_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    RT_CK_DB_INTERNAL(ip);
    auto *in = static_cast<const rt_bot_internal *>(ip->idb_ptr);
    auto *out = static_cast<rt_bot_internal *>(op->idb_ptr);
    RT_BOT_CK_MAGIC(in);
    RT_BOT_CK_MAGIC(out);
    if (out->num_vertices != in->num_vertices) return 1;
    // This is checked in one direction only: normals that op has and ip lacks are no obstacle and
    // stay as they are.
    if ((in->bot_flags & RT_BOT_HAS_SURFACE_NORMALS) &&
        (!(out->bot_flags & RT_BOT_HAS_SURFACE_NORMALS) || out->num_normals != in->num_normals))
        return 1;
    if ((in->bot_flags & RT_BOT_HAS_TEXTURE_UVS) &&
        (!(out->bot_flags & RT_BOT_HAS_TEXTURE_UVS) || out->num_uvs != in->num_uvs))
        return 1;
    xform_arrays(out, mat, in);
    return 0;
}

// Works in one of three ways: in place when op is ip, by handing the record over when release is
// set, or by building a separate copy. mat must not be null here, since it goes straight to
// xform_arrays.
int rt_bot_xform(struct rt_db_internal *op, const mat_t mat, struct rt_db_internal *ip, int release,
                 struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ck_dbi(dbip);
    auto *in = static_cast<rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(in);
    rt_bot_internal *out = in;
    if (op != ip) {
        RT_DB_INTERNAL_INIT(op);
        if (!release) {
            out = new_bot_record();
            out->bot_mode = in->bot_mode;
            out->orientation = in->orientation;
            out->bot_flags = in->bot_flags;
            out->num_vertices = in->num_vertices;
            out->num_faces = in->num_faces;
            if (in->num_vertices)
                out->vertices = static_cast<fastf_t *>(
                    zu_calloc(3 * in->num_vertices, sizeof(fastf_t), "botop->vertices"));
            out->faces = dup_array(in->faces, 3 * in->num_faces, "botop->faces");
            out->thickness = dup_array(in->thickness, in->num_faces, "botop->thickness");
            if (in->face_mode) out->face_mode = zu_bitv_dup(in->face_mode);
            if (in->bot_flags & RT_BOT_HAS_SURFACE_NORMALS) {
                out->num_normals = in->num_normals;
                if (in->num_normals)
                    out->normals = static_cast<fastf_t *>(
                        zu_calloc(3 * in->num_normals, sizeof(fastf_t), "BOT normals"));
                out->num_face_normals = in->num_face_normals;
                out->face_normals =
                    dup_array(in->face_normals, 3 * in->num_face_normals, "BOT face normals");
            }
        } else {
            // The record now has a single owner, op. in still points to it, so the transform below
            // works on it in place.
            ip->idb_ptr = nullptr;
        }
        install(op, out);
        // Attributes are merged only when the source list has been initialised, which its magic
        // shows.
        if (ip->idb_attrs.magic == ZU_AVS_MAGIC) {
            zu_avs_init(&op->idb_attrs, ip->idb_attrs.count, "attributes");
            zu_avs_merge(&op->idb_attrs, &ip->idb_attrs);
        }
    }
    // Texture coordinates are not carried into a copy, so only what the output holds moves.
    rt_bot_internal view = *in;
    if (out != in && !(out->uvs)) view.bot_flags &= (unsigned char)~RT_BOT_HAS_TEXTURE_UVS;
    xform_arrays(out, mat, &view);
    return 0;
}

}  // extern "C"
