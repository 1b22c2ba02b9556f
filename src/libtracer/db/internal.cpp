// Internal forms of database objects: reading objects into rt_db_internal records through the
// primitive function table, converting them back to stored objects, and releasing them.

#include <string.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "../prim/bot/bot_io_private.h"
#include "binunif_private.h"
#include "db5_frame_private.h"

namespace {

// Moves objects between their stored bytes and rt_db_internal records. Reading starts at
// rt_db_get_internal, which branches on the database version; for version 5 the bytes are used in
// place, read into a per-thread buffer or fetched separately, and then decoded by
// rt_db_external5_to_internal5 through the importer that the object's type selects. Writing runs
// the other way, from an exporter to framed bytes to storage, and the put functions release the
// caller's record on success and on failure alike. The last functions read attributes and derive
// directory flags without importing a body.
bool avs_is_set(const zu_attribute_value_set *avs) {
    return avs->magic == ZU_AVS_MAGIC;
}

// The row that exports `ip`: its function-table pointer, else the row of its id; null when
// neither names a row.
const rt_functab *export_row(const rt_db_internal *ip) {
    // The pointer wins over the id, so a record whose id was never set can still be exported.
    if (ip->idb_functab) {
        RT_CK_FUNCTAB(ip->idb_functab);
        return ip->idb_functab;
    }
    if (ip->idb_type < 0 || ip->idb_type > ID_MAXIMUM) return nullptr;
    return &OBJ[ip->idb_type];
}

// Decodes the object in `ep` within its length; false when it does not decode.
bool decode_raw(db5_raw_internal *raw, const zu_external *ep) {
    if (!ep->ext_buf) return false;
    return db5_get_raw_internal_ptr_len(raw, ep->ext_buf, ep->ext_nbytes) != nullptr;
}

// Points `ep` at the stored bytes of `dp` when a v5 database holds them in memory or in a mapped
// image and reading them needs no message; false otherwise (the caller reads them the usual way,
// which reports what goes wrong).
bool stored_bytes_in_place(zu_external *ep, const directory *dp, const db_i *dbip) {
    // With database debugging on, reads take the usual route.
    if (rt_debug & RT_DEBUG_DB) return false;
    const size_t nbytes = dp->d_len;
    if (nbytes == 0) return false;
    const uint8_t *bytes = nullptr;
    if (dp->d_flags & RT_DIR_INMEM) {
        bytes = static_cast<const uint8_t *>(dp->d_un.ptr);
    } else if (dbip->i->dbi_map_buf && dp->d_addr != RT_DIR_PHONY_ADDR && dp->d_addr >= 0 &&
               dbip->i->dbi_eof >= 0 &&
               (uint64_t)dp->d_addr + (uint64_t)nbytes <= (uint64_t)dbip->i->dbi_eof) {
        // The record must end within the database's data, and the sum is formed in unsigned 64
        // bits so that adding the length cannot overflow. With address 900, length 200 and an end
        // at 1000, 1100 is past the end and the bytes are not used.
        bytes = static_cast<const uint8_t *>(dbip->i->dbi_map_buf) + dp->d_addr;
    }
    if (!bytes) return false;
    ep->ext_magic = ZU_EXTERNAL_MAGIC;
    ep->ext_nbytes = nbytes;
    // ep only borrows these bytes: they must not be written through it or released with
    // zu_free_external. The cast is there because the field is not const.
    ep->ext_buf = const_cast<uint8_t *>(bytes);
    return true;
}

// The calling thread's buffer for a record read from a file, reused from read to read: the
// importers only read the record's bytes, so it is needed only while one is decoded. A read
// made while decoding (an importer reading another object) finds it taken and gets a buffer of
// its own.
struct record_buffer {
    unsigned char *buf = nullptr;
    size_t cap = 0;
    // Set while a record in buf is being decoded, so that a nested read on the same thread does
    // not overwrite it.
    bool taken = false;
    ~record_buffer() { zu_free(buf, "record buffer"); }
};

// One buffer per thread means that concurrent reads need no lock for it; it is released when the
// thread ends.
thread_local record_buffer t_record;

// Records up to this size are read into the thread's buffer; larger ones into one of their own.
constexpr size_t kRecordBufferMax = 1u << 20;

}  // namespace

// Releases the object through its own type's free routine, then the attributes, and leaves the
// record initialised for another use. The order matters: the final initialisation wipes the
// pointers that the earlier steps need.
extern "C" void rt_db_free_internal(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    const rt_functab *ft = ip->idb_functab;
    if (ft) RT_CK_FUNCTAB(ft);
    if (ft && ip->idb_ptr && ft->ft_ifree) ft->ft_ifree(ip);
    ip->idb_ptr = nullptr;
    // The magic number shows whether the attribute set was ever started; only then is there
    // something to free.
    if (avs_is_set(&ip->idb_attrs)) zu_avs_free(&ip->idb_attrs);
    RT_DB_INTERNAL_INIT(ip);
}

// Turns stored bytes into a record and returns the object's table id, which is also the success
// value. Failures are -3 for bytes that do not decode, -1 for an unsupported major type or a
// failed import, -8 for bad attributes and -4 for an object without a body. ip must be initialised
// beforehand, and ep stays with the caller.
extern "C" int rt_db_external5_to_internal5(struct rt_db_internal *ip, const struct zu_external *ep,
                                            const char *name, const struct db_i *dbip,
                                            const fastf_t *mat) {
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
    RT_CK_DBI(dbip);
    ZU_ASSERT(dbip->i->dbi_version == 5);

    db5_raw_internal raw;
    if (!decode_raw(&raw, ep)) {
        zu_log("rt_db_external5_to_internal5(%s):  import failure\n", name);
        return -3;
    }
    if (raw.major_type != DB5_MAJORTYPE_ZARVIK && raw.major_type != DB5_MAJORTYPE_BINARY_UNIF) {
        zu_log(
            "rt_db_external5_to_internal5(%s):  unable to import non-Zarvik object, major=%d "
            "minor=%d\n",
            name, raw.major_type, raw.minor_type);
        return -1;
    }

    // Attributes are handled before the body, so the importer is given a record that already has
    // them.
    if (!avs_is_set(&ip->idb_attrs)) zu_avs_init_empty(&ip->idb_attrs);
    if (raw.attributes.ext_nbytes > 0 && raw.attributes.ext_buf) {
        // The decoder starts the set afresh; release what it held so nothing leaks.
        zu_avs_free(&ip->idb_attrs);
        if (db5_import_attributes(&ip->idb_attrs, &raw.attributes) < 0) {
            zu_log("rt_db_external5_to_internal5(%s):  mal-formed attributes in database\n", name);
            rt_db_free_internal(ip);
            return -8;
        }
        db5_standardize_avs(&ip->idb_attrs);
    }

    if (!raw.body.ext_buf || raw.body.ext_nbytes == 0) {
        zu_log("rt_db_external5_to_internal5(%s):  object has no body\n", name);
        // This -4 is the code that wdb_import_from_path2 words as not found.
        rt_db_free_internal(ip);
        return -4;
    }

    int kind;
    // Binary data arrives here either under its own major type or as minor type ID_BINUNIF; both
    // go to the second branch. There kind becomes ID_BINUNIF, while the stored minor type is still
    // what the record keeps below.
    if (raw.major_type == DB5_MAJORTYPE_ZARVIK && raw.minor_type != ID_BINUNIF) {
        kind = raw.minor_type;
        // A stored minor type past the table names no row.
        const rt_functab *ft = kind <= ID_MAXIMUM ? &OBJ[kind] : nullptr;
        // A null mat stands for no transformation, so the importer receives the identity in its
        // place.
        if (!ft || !ft->ft_import5 ||
            ft->ft_import5(ip, &raw.body, mat ? mat : zn_mat_identity, dbip) < 0) {
            zu_log("rt_db_external5_to_internal5(%s):  import failure\n", name);
            rt_db_free_internal(ip);
            return -1;
        }
    } else {
        kind = ID_BINUNIF;
        if (rt_binunif_import5_minor_type(ip, &raw.body, raw.minor_type) < 0) {
            zu_log("rt_db_external5_to_internal5(%s):  import failure\n", name);
            rt_db_free_internal(ip);
            return -1;
        }
    }

    ip->idb_major_type = raw.major_type;
    ip->idb_minor_type = raw.minor_type;
    ip->idb_functab = &OBJ[kind];
    if (kind == ID_COMBINATION && ip->idb_ptr) {
        auto *comb = static_cast<rt_comb_internal *>(ip->idb_ptr);
        // Frees the name the importer may have set before storing a copy of the one the object was
        // read under; the combination owns that copy.
        zu_free(comb->src_objname, "src_objname");
        comb->src_objname = zu_strdupm(name, "src_objname");
    }
    return kind;
}

// Finds the bytes by the cheapest route that applies: in place, then the thread's buffer, then an
// allocation for this read alone. Returns the table id or a negative code, where -2 means the
// bytes could not be read.
extern "C" int rt_db_get_internal5(struct rt_db_internal *ip, const struct directory *dp,
                                   const struct db_i *dbip, const fastf_t *mat) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    ZU_ASSERT(dbip->i->dbi_version == 5);
    RT_DB_INTERNAL_INIT(ip);

    // Bytes the database holds in memory or in a mapped image are decoded where they lie; the
    // importers only read them. Anything else is read into a buffer of its own.
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (stored_bytes_in_place(&ext, dp, dbip))
        return rt_db_external5_to_internal5(ip, &ext, dp->d_namep, dbip, mat);
    record_buffer &rb = t_record;
    const size_t nbytes = dp->d_len;
    // The thread's buffer serves only ordinary records in the file. In-memory objects, entries
    // without an address, empty or large records, debugging runs and nested reads fall through to
    // db_get_external.
    if (!rb.taken && !(rt_debug & RT_DEBUG_DB) && !(dp->d_flags & RT_DIR_INMEM) &&
        dp->d_addr != RT_DIR_PHONY_ADDR && nbytes > 0 && nbytes <= kRecordBufferMax) {
        if (rb.cap < nbytes) {
            // The size doubles from 4096 until the record fits: 10000 bytes lead to 16384. As 4096
            // doubled eight times is exactly kRecordBufferMax, the buffer does not grow past that
            // limit.
            size_t cap = rb.cap ? rb.cap : 4096;
            while (cap < nbytes) cap *= 2;
            // The old content is not needed, so the buffer is freed and allocated anew instead of
            // being reallocated with a copy.
            zu_free(rb.buf, "record buffer");
            rb.buf = static_cast<unsigned char *>(zu_malloc(cap, "record buffer"));
            rb.cap = cap;
        }
        // A failed read returns before taken is set, which leaves the buffer free for the next
        // read.
        if (db_read(dbip, rb.buf, nbytes, dp->d_addr) < 0) return -2;
        ext.ext_buf = rb.buf;
        ext.ext_nbytes = nbytes;
        // The flag must cover the whole decode and be cleared on its way out; left set, it would
        // send all later reads of this thread to separate allocations.
        rb.taken = true;
        const int ret = rt_db_external5_to_internal5(ip, &ext, dp->d_namep, dbip, mat);
        rb.taken = false;
        return ret;
    }
    if (db_get_external(&ext, dp, dbip) < 0) return -2;
    int ret = rt_db_external5_to_internal5(ip, &ext, dp->d_namep, dbip, mat);
    zu_free_external(&ext);
    return ret;
}

// Loads dp into ip and returns its table id, or a negative code on failure. ip is initialised here
// without being freed, so it must not hold an object at the time. After success the caller
// releases it with rt_db_free_internal.
extern "C" int rt_db_get_internal(struct rt_db_internal *ip, const struct directory *dp,
                                  const struct db_i *dbip, const fastf_t *mat) {
    RT_DB_INTERNAL_INIT(ip);
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (dbip->i->dbi_version > 4) return rt_db_get_internal5(ip, dp, dbip, mat);

    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (db_get_external(&ext, dp, dbip) < 0) return -2;

    int id;
    // In the older format the directory flag marks combinations, while other objects are told
    // apart by their bytes. Only those get the identity for a null mat; a combination's importer
    // receives the null itself.
    if (dp->d_flags & RT_DIR_COMB) {
        id = ID_COMBINATION;
    } else {
        id = rt_id_solid(&ext);
        if (!mat) mat = zn_mat_identity;
    }
    const rt_functab *ft = &OBJ[id];
    if (!ft->ft_import4 || ft->ft_import4(ip, &ext, mat, dbip) < 0) {
        zu_log("rt_db_get_internal(%s):  import failure\n", dp->d_namep);
        rt_db_free_internal(ip);
        zu_free_external(&ext);
        return -1;
    }
    zu_free_external(&ext);
    ip->idb_functab = ft;
    // Starts from an empty attribute set and, for combinations, fills it from the combination's
    // own fields, so callers can look up attributes whatever the database version.
    if (avs_is_set(&ip->idb_attrs)) zu_avs_free(&ip->idb_attrs);
    zu_avs_init_empty(&ip->idb_attrs);
    if (id == ID_COMBINATION && ip->idb_ptr) {
        db5_sync_comb_to_attr(&ip->idb_attrs, static_cast<rt_comb_internal *>(ip->idb_ptr));
    }
    return id;
}

namespace {

// A BoT's object: a mesh's body is its bulk, so it is measured first and written straight into
// the object that frames it, the bytes those of its export framed by db5_export_object3.
int bot_to_ext5(zu_external *ep, const char *name, const rt_db_internal *ip, db_i *dbip,
                int major, double conv2mm) {
    // Measuring comes first because the frame is sized from body.len. The frame then yields the
    // address for the body, the mesh is written there, and the frame is closed last, which avoids
    // a separate body buffer and a copy.
    bot_body5 body;
    if (!bot_body5_measure(&body, ip, dbip)) {
        zu_log("rt_db_cvt_to_external5(%s):  ft_export5 failure\n", name);
        return -1;
    }
    zu_external attrs = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (avs_is_set(&ip->idb_attrs)) db5_export_attributes(&attrs, &ip->idb_attrs);
    db5_frame frame;
    unsigned char *at = db5_frame_object(&frame, ep, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT,
                                         name, 0, &attrs, body.len, major, ip->idb_minor_type,
                                         DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
    bot_body5_write(body, at, conv2mm);
    db5_frame_close(&frame, ep);
    zu_free_external(&attrs);
    return 0;
}

}  // namespace

// Builds the complete stored object in ep and leaves ip unchanged. ep is reset without being
// freed, so it must not own a buffer on entry; after a failure it is still empty. dbip may be
// null.
extern "C" int rt_db_cvt_to_ext5(struct zu_external *ep, const char *name,
                                 const struct rt_db_internal *ip, struct db_i *dbip, int major,
                                 double conv2mm) {
    if (!name) {
        zu_log("rt_db_cvt_to_external5 expecting non-NULL name parameter\n");
        return -1;
    }
    RT_CK_DB_INTERNAL(ip);
    if (dbip) RT_CK_DBI(dbip);
    ep->ext_magic = ZU_EXTERNAL_MAGIC;
    ep->ext_nbytes = 0;
    ep->ext_buf = nullptr;

    const rt_functab *ft = export_row(ip);
    // Meshes are recognised by their export routine, not by id, so a table row with another
    // exporter takes the general route.
    if (ft && ft->ft_export5 == rt_bot_export5) return bot_to_ext5(ep, name, ip, dbip, major, conv2mm);

    zu_external body = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (!ft || !ft->ft_export5 || ft->ft_export5(&body, ip, conv2mm, dbip) < 0) {
        zu_log("rt_db_cvt_to_external5(%s):  ft_export5 failure\n", name);
        // The exporter may have allocated a body before failing, so it is released here too.
        zu_free_external(&body);
        return -1;
    }

    zu_external attrs = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (avs_is_set(&ip->idb_attrs)) db5_export_attributes(&attrs, &ip->idb_attrs);

    db5_export_object3(ep, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, name, 0, &attrs, &body, major,
                       ip->idb_minor_type, DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
    zu_free_external(&body);
    zu_free_external(&attrs);
    return 0;
}

extern "C" int rt_db_cvt_to_external5(struct zu_external *ep, const char *name,
                                      const struct rt_db_internal *ip, double conv2mm,
                                      struct db_i *dbip, struct resource *resp, int major) {
    (void)resp;
    return rt_db_cvt_to_ext5(ep, name, ip, dbip, major, conv2mm);
}

// Exports ip and stores it under dp. The record is released on each return, so the caller must not
// use its content afterwards, even after the failure code -2.
extern "C" int rt_db_put_internal_v5(struct directory *dp, struct db_i *dbip,
                                     struct rt_db_internal *ip, int major) {
    RT_CK_DIR(dp);
    RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    ZU_ASSERT(dbip->i->dbi_version == 5);

    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (rt_db_cvt_to_ext5(&ext, dp->d_namep, ip, dbip, major, 1.0) < 0) {
        zu_log("rt_db_put_internal5(%s):  export failure\n", dp->d_namep);
        zu_free_external(&ext);
        rt_db_free_internal(ip);
        return -2;
    }

    bool inmem = (dp->d_flags & RT_DIR_INMEM) != 0;
    bool has_storage = inmem ? dp->d_un.ptr != nullptr : dp->d_addr != RT_DIR_PHONY_ADDR;
    // Storage is kept when the new bytes have exactly the old length and a place already exists;
    // otherwise new room is requested first, and the assertion below confirms that dp's length was
    // updated to match.
    if (ext.ext_nbytes != dp->d_len || !has_storage) {
        if (db5_realloc(dbip, dp, &ext) < 0) {
            zu_log("rt_db_put_internal5(%s) db_realloc5() failed\n", dp->d_namep);
            zu_free_external(&ext);
            rt_db_free_internal(ip);
            return -2;
        }
    }
    ZU_ASSERT(ext.ext_nbytes == dp->d_len);

    // The flag is read again instead of using inmem, so a change made by db5_realloc counts here.
    if (dp->d_flags & RT_DIR_INMEM) {
        memcpy(dp->d_un.ptr, ext.ext_buf, ext.ext_nbytes);
    } else {
        if (db_write(dbip, ext.ext_buf, ext.ext_nbytes, dp->d_addr) < 0) {
            zu_free_external(&ext);
            rt_db_free_internal(ip);
            return -2;
        }
        // Change callbacks run from here only after a successful write to the file; the in-memory
        // branch makes no such call.
        db_run_changed_clbks(dbip, dp, DB_CHANGED_MODIFIED);
    }
    zu_free_external(&ext);
    rt_db_free_internal(ip);
    return 0;
}

extern "C" int rt_db_put_internal5(struct directory *dp, struct db_i *dbip,
                                   struct rt_db_internal *ip, struct resource *resp, int major) {
    (void)resp;
    return rt_db_put_internal_v5(dp, dbip, ip, major);
}

// Picks the format by database version and passes on the record's own major type for version 5. ip
// is consumed in both cases. In the older format -2 means a failed export and -1 a failed write.
extern "C" int rt_db_put_internal(struct directory *dp, struct db_i *dbip,
                                  struct rt_db_internal *ip, struct resource *resp) {
    (void)resp;
    RT_CK_DB_INTERNAL(ip);
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (dbip->i->dbi_version > 4) return rt_db_put_internal_v5(dp, dbip, ip, ip->idb_major_type);

    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    const rt_functab *ft = export_row(ip);
    if (!ft || !ft->ft_export4 || ft->ft_export4(&ext, ip, 1.0, dbip) < 0) {
        zu_log("rt_db_put_internal(%s):  solid export failure\n", dp->d_namep);
        rt_db_free_internal(ip);
        zu_free_external(&ext);
        return -2;
    }
    // The exported bytes no longer need the record, so it is released before the write and the
    // write's outcome cannot leak it.
    rt_db_free_internal(ip);
    int ret = db_put_external(&ext, dp, dbip) < 0 ? -1 : 0;
    zu_free_external(&ext);
    return ret;
}

// Writes one object to an open file in the older format, with no database involved. Unlike the put
// functions it leaves ip to the caller, and it needs the function table pointer to be set, as the
// type id is not tried instead. Returns -2 for a failed export and -3 for a failed write.
extern "C" int rt_fwrite_internal(FILE *fp, const char *name, const struct rt_db_internal *ip,
                                  double conv2mm) {
    RT_CK_DB_INTERNAL(ip);
    RT_CK_FUNCTAB(ip->idb_functab);
    const rt_functab *ft = ip->idb_functab;

    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (!ft->ft_export4 || ft->ft_export4(&ext, ip, conv2mm, nullptr) < 0) {
        zu_log("rt_file_put_internal(%s): solid export failure\n", name);
        zu_free_external(&ext);
        return -2;
    }
    if (db_fwrite_external(fp, name, &ext) < 0) {
        zu_log("rt_fwrite_internal(%s): db_fwrite_external() error\n", name);
        zu_free_external(&ext);
        return -3;
    }
    zu_free_external(&ext);
    return 0;
}

// Combines lookup and load. Failures come back as ID_NULL instead of a negative code, and dpp is
// written only on success. The caller then owns what ip holds.
extern "C" int rt_db_lookup_internal(const struct db_i *dbip, const char *name,
                                     struct directory **dpp, struct rt_db_internal *ip, int noisy) {
    if (!name) {
        if (noisy == 1) zu_log("rt_db_lookup_internal() No object specified\n");
        return ID_NULL;
    }
    directory *dp = db_lookup(dbip, name, noisy);
    if (!dp) return ID_NULL;
    int id = rt_db_get_internal(ip, dp, dbip, nullptr);
    if (id < 0) {
        if (noisy == 1)
            zu_log("rt_db_lookup_internal() Failed to get internal form of object '%s'\n", name);
        return ID_NULL;
    }
    if (dpp) *dpp = dp;
    return id;
}

extern "C" int db5_get_attributes(const struct db_i *dbip, struct zu_attribute_value_set *avs,
                                  const struct directory *dp) {
    RT_CK_DBI(dbip);
    if (dbip->i->dbi_version < 5) return 0;
    RT_CK_DIR(dp);
    // Initialises the set without freeing it, so avs must not own entries on entry. For databases
    // before version 5 the function has already returned 0 and left avs alone, so callers
    // initialise it themselves.
    zu_avs_init_empty(avs);

    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (db_get_external(&ext, dp, dbip) < 0) return -1;
    db5_raw_internal raw;
    if (!decode_raw(&raw, &ext)) {
        zu_free_external(&ext);
        return -2;
    }
    // An object without attributes is no error: the set stays empty and the result is 0. The bytes
    // are kept until the import is finished.
    if (raw.attributes.ext_nbytes > 0 && raw.attributes.ext_buf &&
        db5_import_attributes(avs, &raw.attributes) < 0) {
        zu_free_external(&ext);
        return -3;
    }
    zu_free_external(&ext);
    return 0;
}

// Gives the directory flags for a loaded object: anything that is not a combination is a solid,
// and a region carries both the combination and the region flag.
extern "C" int db_flags_internal(const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_COMBINATION) return RT_DIR_SOLID;
    auto *comb = static_cast<const rt_comb_internal *>(ip->idb_ptr);
    if (comb && comb->region_flag) return RT_DIR_COMB | RT_DIR_REGION;
    return RT_DIR_COMB;
}

// Works out the same kind of flags from a decoded but not imported object, so directory entries
// can be classified without reading bodies.
extern "C" int db_flags_raw_internal(const struct db5_raw_internal *raw) {
    if (raw->major_type != DB5_MAJORTYPE_ZARVIK) return RT_DIR_NON_GEOM;
    if (raw->minor_type != ID_COMBINATION) return RT_DIR_SOLID;
    if (raw->attributes.ext_nbytes == 0 || !raw->attributes.ext_buf) return RT_DIR_COMB;

    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    int flags = RT_DIR_COMB;
    // The presence of the region attribute is enough, whatever its value. Attributes that fail to
    // import leave a plain combination.
    if (db5_import_attributes(&avs, &raw->attributes) > 0 && zu_avs_get(&avs, "region"))
        flags = RT_DIR_COMB | RT_DIR_REGION;
    zu_avs_free(&avs);
    return flags;
}
