// Records of v4 objects: reading and writing them by record, file space in records, and the v4
// cases of writing and deleting whole objects.

#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/mem.h>
#include <tracer/v4.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "v4_private.h"

namespace {

// RT_DIR_INMEM decides which field counts: the memory pointer for objects in memory, the file
// address for the others. The other field is not looked at.
bool has_storage(const struct directory *dp) {
    if (dp->d_flags & RT_DIR_INMEM) return dp->d_un.ptr != NULL;
    return dp->d_addr != RT_DIR_PHONY_ADDR;
}

// True when records offset..offset+len-1 lie inside an object of dlen records.
bool in_object(b_off_t offset, size_t len, size_t dlen) {
    // The sign is tested before the cast, and len is compared with what is left after offset, so
    // no sum can overflow. In an object of 5 records, offset 3 allows a len of 2 but not 3, and
    // offset 5 allows only 0.
    return offset >= 0 && (uint64_t)offset <= dlen && len <= dlen - (size_t)offset;
}

}  // namespace

// Gives an object's records back to the free map and leaves the entry with no length and no
// address, the state that has_storage reports as empty for file objects. An entry already in that
// state succeeds at once.
int rt_v4_delete(struct db_i *dbip, struct directory *dp) {
    if (dp->d_addr == RT_DIR_PHONY_ADDR || dp->d_len == 0) {
        dp->d_len = 0;
        dp->d_addr = RT_DIR_PHONY_ADDR;
        return 0;
    }
    // The records are marked on file before they enter the map, because db_alloc accepts a block
    // only if its first record reads as ID_FREE.
    int ret = db_zapper(dbip, dp, 0);
    // Both values are still needed here, so the entry is reset only afterwards.
    rt_memfree(&dbip->i->dbi_free_map, dp->d_len, dp->d_addr / V4_RECORD_SIZE);
    dp->d_len = 0;
    dp->d_addr = RT_DIR_PHONY_ADDR;
    return ret;
}

// Stores an external as the object's new contents, moving the object if its size in records
// changes. Returns -2 when the old space cannot be deleted, -3 when no new space is found and -1
// when the write fails. The name is written into the caller's buffer on the way.
int rt_v4_put_external(struct zu_external *ep, struct directory *dp, struct db_i *dbip) {
    db_run_changed_clbks(dbip, dp, DB_CHANGED_MODIFIED);
    // Rounds up to whole records: 300 bytes need (300 + 127) / 128 = 3.
    size_t ngran = (ep->ext_nbytes + V4_RECORD_SIZE - 1) / V4_RECORD_SIZE;
    // An object that keeps its record count is overwritten in place.
    if (ngran != dp->d_len) {
        if (has_storage(dp) && db_delete(dbip, dp) != 0) return -2;
        if (db_alloc(dbip, dp, ngran) != 0) return -3;
    }
    if (ngran != dp->d_len) {
        zu_log("db_put_external(%s) ngran=%zu != dp->d_len %zu\n", dp->d_namep, ngran, dp->d_len);
        zu_bomb("db_io: db_put_external()");
    }
    db_wrap_v4_external(ep, dp->d_namep);
    if (dp->d_flags & RT_DIR_INMEM) {
        unsigned char *dst = (unsigned char *)dp->d_un.ptr;
        memcpy(dst, ep->ext_buf, ep->ext_nbytes);
        // Clears the rest of the last record, 84 bytes for an external of 300, since memory from
        // db_alloc is not initialised.
        memset(dst + ep->ext_nbytes, 0, ngran * V4_RECORD_SIZE - ep->ext_nbytes);
        return 0;
    }
    return db_write(dbip, ep->ext_buf, ep->ext_nbytes, dp->d_addr) < 0 ? -1 : 0;
}

extern "C" {

// Copies len records, starting at record offset of the object, into where, which must have room
// for them. On failure the first record's type is set to zero, so a caller that looks only at u_id
// does not mistake old contents for a record.
int db_get(const struct db_i *dbip, const struct directory *dp, union v4_record *where,
           b_off_t offset, size_t len) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db_get(%s) %p, %p %p off=%jd len=%zu\n", dp->d_namep, (const void *)dbip,
               (const void *)dp, (void *)where, (intmax_t)offset, len);
    }
    bool inmem = (dp->d_flags & RT_DIR_INMEM) != 0;
    if ((!inmem && dp->d_addr == RT_DIR_PHONY_ADDR) || (inmem && !dp->d_un.ptr)) {
        where->u_id = '\0';
        return -1;
    }
    if (!in_object(offset, len, dp->d_len)) {
        zu_log("db_get(%s):  xfer %jd..%jd exceeds 0..%zu\n", dp->d_namep, (intmax_t)offset,
               (intmax_t)(offset + (b_off_t)len - 1), dp->d_len);
        where->u_id = '\0';
        return -1;
    }
    // Offsets count records, so both the memory and the file case scale them by V4_RECORD_SIZE.
    if (inmem) {
        memcpy(where, (const unsigned char *)dp->d_un.ptr + offset * V4_RECORD_SIZE,
               len * V4_RECORD_SIZE);
        return 0;
    }
    if (db_read(dbip, where, len * V4_RECORD_SIZE, dp->d_addr + offset * V4_RECORD_SIZE) < 0) {
        where->u_id = '\0';
        return -1;
    }
    return 0;
}

// The counterpart of db_get. It writes only inside the space the entry already has; growing an
// object is the work of db_alloc.
int db_put(struct db_i *dbip, const struct directory *dp, const union v4_record *where,
           b_off_t offset, size_t len) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db_put(%s) %p, %p %p off=%jd len=%zu\n", dp->d_namep, (void *)dbip,
               (const void *)dp, (const void *)where, (intmax_t)offset, len);
    }
    if (!in_object(offset, len, dp->d_len)) {
        zu_log("db_put(%s):  xfer %jd..%jd exceeds 0..%zu\n", dp->d_namep, (intmax_t)offset,
               (intmax_t)(offset + (b_off_t)len - 1), dp->d_len);
        return -1;
    }
    if (dp->d_flags & RT_DIR_INMEM) {
        if (!dp->d_un.ptr) return -1;
        memcpy((unsigned char *)dp->d_un.ptr + offset * V4_RECORD_SIZE, where,
               len * V4_RECORD_SIZE);
        return 0;
    }
    // Tested after the memory case, so objects held in memory can be changed even when the
    // database file is read-only.
    if (dbip->dbi_read_only) {
        zu_log("db_put(%s):  READ-ONLY file\n", dp->d_namep);
        return -1;
    }
    return db_write(dbip, where, len * V4_RECORD_SIZE, dp->d_addr + offset * V4_RECORD_SIZE);
}

// Reads a whole object into a new buffer of d_len records, which the caller must release with
// zu_free. NULL means a newer format, an object without storage or a failed read.
union v4_record *db_getmrec(const struct db_i *dbip, const struct directory *dp) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (db_version((struct db_i *)dbip) > 4) return NULL;
    if (!has_storage(dp) || dp->d_len == 0) return NULL;
    if (rt_debug & RT_DEBUG_DB)
        zu_log("db_getmrec(%s) %p, %p\n", dp->d_namep, (const void *)dbip, (const void *)dp);
    size_t nbytes = dp->d_len * V4_RECORD_SIZE;
    union v4_record *buf = (union v4_record *)zu_malloc(nbytes, "db_getmrec record[]");
    if (dp->d_flags & RT_DIR_INMEM) {
        memcpy(buf, dp->d_un.ptr, nbytes);
    } else if (db_read(dbip, buf, nbytes, dp->d_addr) < 0) {
        zu_free(buf, "db_getmrec record[]");
        return NULL;
    }
    return buf;
}

// Puts the name into the name field of the head record, in the buffer itself. Names longer than
// V4_NAMESIZ - 1 characters are cut, and a null name leaves the field all zeros.
void db_wrap_v4_external(struct zu_external *op, const char *name) {
    ZU_CK_MAGIC(op, ZU_EXTERNAL_MAGIC, "zu_external");
    // The name field ends at byte 17; a shorter buffer has no room for it.
    if (!op->ext_buf || op->ext_nbytes < 2 + V4_NAMESIZ) {
        zu_log("db_wrap_v4_external(%s): buffer too short for a record\n", name ? name : "(null)");
        return;
    }
    char *field = (char *)op->ext_buf + 2;
    memset(field, 0, V4_NAMESIZ);
    if (name) strncpy(field, name, V4_NAMESIZ - 1);
    field[V4_NAMESIZ - 1] = '\0';
}

// The external must hold at least one whole record, and its buffer is changed: the name is stored
// in it before it is written.
int db_fwrite_external(FILE *fp, const char *name, struct zu_external *ep) {
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (rt_debug & RT_DEBUG_DB)
        zu_log("db_fwrite_external(%s) ep=%p\n", name ? name : "(null)", (void *)ep);
    if (!ep->ext_buf || ep->ext_nbytes < V4_RECORD_SIZE) {
        zu_log("db_fwrite_external(%s): the external holds no whole record\n",
               name ? name : "(null)");
        return -1;
    }
    db_wrap_v4_external(ep, name);
    return zu_fwrite_external(fp, ep);
}

// Overwrites the records from start to the end of the object with empty ones of type ID_FREE, so
// that a later scan enters them in the free map. A start equal to the length has nothing to do and
// succeeds.
int db_zapper(struct db_i *dbip, struct directory *dp, size_t start) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (rt_debug & RT_DEBUG_DB)
        zu_log("db_zapper(%s) %p, %p, start=%zu\n", dp->d_namep, (void *)dbip, (void *)dp, start);
    if (dp->d_flags & RT_DIR_INMEM) zu_bomb("db_zapper() called on RT_DIR_INMEM object\n");
    ZU_ASSERT(db_version(dbip) == 4);
    if (dbip->dbi_read_only) return -1;
    if (start > dp->d_len) return -1;
    if (start == dp->d_len) return 0;
    size_t todo = dp->d_len - start;
    // The buffer comes zeroed, so apart from the type byte nothing of the old contents stays in
    // the file.
    union v4_record *buf =
        (union v4_record *)zu_calloc(todo, sizeof(union v4_record), "db_zapper buf");
    for (size_t i = 0; i < todo; i++) buf[i].u_id = ID_FREE;
    int ret = db_put(dbip, dp, buf, (b_off_t)start, todo);
    zu_free(buf, "db_zapper buf");
    return ret;
}

// Finds room for count records and sets the entry's address and length. Memory objects are
// resized; file objects take a block from the free map or, if none fits, space at the end of the
// file.
int db_alloc(struct db_i *dbip, struct directory *dp, size_t count) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (rt_debug & RT_DEBUG_DB)
        zu_log("db_alloc(%s) %p, %p, count=%zu\n", dp->d_namep, (void *)dbip, (void *)dp, count);
    if (count == 0) {
        zu_log("db_alloc(0)\n");
        return -1;
    }
    if (dp->d_flags & RT_DIR_INMEM) {
        size_t nbytes = count * V4_RECORD_SIZE;
        if (dp->d_un.ptr)
            dp->d_un.ptr = zu_realloc(dp->d_un.ptr, nbytes, "db_alloc() d_un.ptr");
        else
            dp->d_un.ptr = zu_malloc(nbytes, "db_alloc() d_un.ptr");
        dp->d_len = count;
        return 0;
    }
    if (dbip->dbi_read_only) {
        zu_log("db_alloc on READ-ONLY file\n");
        return -1;
    }
    // A block whose first record is in use after all is not returned to the map, so each turn
    // tries a different one and the loop ends at the latest by appending.
    for (;;) {
        size_t rec_addr = rt_memalloc(&dbip->i->dbi_free_map, count);
        if (rec_addr == 0) {
            // No block fits (record 0 holds the identification and is never handed out).
            if (dbip->i->dbi_eof == -1) {
                zu_log("db_alloc: bad EOF\n");
                return -1;
            }
            dp->d_addr = dbip->i->dbi_eof;
            dp->d_len = count;
            // With the end at 1280 and a count of 3, the object starts at 1280 and the new end is
            // 1664.
            dbip->i->dbi_eof += (b_off_t)(count * V4_RECORD_SIZE);
            dbip->i->dbi_nrec += count;
            break;
        }
        dp->d_addr = (b_off_t)rec_addr * V4_RECORD_SIZE;
        // Address and length must be set before the db_get below, which checks its range against
        // them.
        dp->d_len = count;
        union v4_record rec;
        if (db_get(dbip, dp, &rec, 0, 1) < 0) return -1;
        if (rec.u_id == ID_FREE) break;
        zu_log("db_alloc():  len %zu non-FREE (id %d), skipping\n", rec_addr, rec.u_id);
    }
    // Writes free records over the whole block, so that an appended one really exists in the file
    // and stays free to a scan until the caller stores its data.
    return db_zapper(dbip, dp, 0);
}

}  // extern "C"
