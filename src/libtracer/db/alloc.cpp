// File space of objects: taking space from the free-space map or the end of the file, and
// marking what an object gives up as free storage.

#include <inttypes.h>
#include <string.h>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/mem.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "dir_private.h"
#include "v4_private.h"

namespace {

// Free objects up to this length are written whole; longer ones only by their header and end.
constexpr size_t kWholeFreeObjectMax = 8192;

// Marks len bytes at a file address as a free-storage object; 0 or -1.
int write_free_at(struct db_i *dbip, b_off_t addr, size_t len) {
    struct zu_external ext;
    int ret;
    if (len <= kWholeFreeObjectMax) {
        db5_make_free_object(&ext, len);
        ret = db_write(dbip, ext.ext_buf, ext.ext_nbytes, addr);
    } else {
        db5_make_free_object_hdr(&ext, len);
        ret = db_write(dbip, ext.ext_buf, ext.ext_nbytes, addr);
        if (ret == 0) {
            const unsigned char magic2 = DB5HDR_MAGIC2;
            ret = db_write(dbip, &magic2, 1, addr + (b_off_t)len - 1);
        }
    }
    zu_free_external(&ext);
    return ret < 0 ? -1 : 0;
}

bool has_file_storage(const struct directory *dp) {
    return !(dp->d_flags & RT_DIR_INMEM) && dp->d_addr != RT_DIR_PHONY_ADDR;
}

// Resizes the bytes of an in-memory entry.
void realloc_inmem(struct directory *dp, size_t nbytes) {
    if (!dp->d_un.ptr) {
        if (rt_debug & RT_DEBUG_DB)
            zu_log("db5_realloc(%s) zu_malloc()ing memory resident object\n", dp->d_namep);
        dp->d_un.ptr = zu_malloc(nbytes ? nbytes : 1, "db5_realloc() d_un.ptr");
    } else {
        if (rt_debug & RT_DEBUG_DB)
            zu_log("db5_realloc(%s) zu_realloc()ing memory resident object\n", dp->d_namep);
        dp->d_un.ptr = zu_realloc(dp->d_un.ptr, nbytes ? nbytes : 1, "db5_realloc() d_un.ptr");
    }
    dp->d_len = nbytes;
}

// Checks shared by db5_realloc and db5_reserve for file entries: 0 when space may be taken.
int prepare_file_space(struct db_i *dbip, struct directory *dp) {
    if (dbip->i->dbi_eof == -1) {
        if (db_dirbuild(dbip) < 0) return -1;
    }
    if (dbip->dbi_read_only) {
        zu_log("db5_realloc(%s) on READ-ONLY file\n", dp->d_namep);
        return -1;
    }
    return 0;
}

}  // namespace

bool db5_adopt_inmem(struct db_i *dbip, struct directory *dp) {
    if (dp->d_flags & RT_DIR_INMEM) return true;
    if (dbip->i->dbi_fp || dbip->dbi_filename) return false;
    if (dp->d_addr != RT_DIR_PHONY_ADDR || dp->d_len != 0) return false;
    dp->d_un.ptr = nullptr;
    dp->d_flags |= RT_DIR_INMEM;
    return true;
}

extern "C" {

int db5_write_free(struct db_i *dbip, struct directory *dp, size_t length) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (length < 8 || (length & 7) != 0) return -1;
    if (!(dp->d_flags & RT_DIR_INMEM)) return write_free_at(dbip, dp->d_addr, length);

    if (!dp->d_un.ptr || length > dp->d_len) return -1;
    unsigned char *bytes = (unsigned char *)dp->d_un.ptr;
    struct zu_external ext;
    if (length <= kWholeFreeObjectMax) {
        db5_make_free_object(&ext, length);
        memcpy(bytes, ext.ext_buf, ext.ext_nbytes);
    } else {
        db5_make_free_object_hdr(&ext, length);
        memcpy(bytes, ext.ext_buf, ext.ext_nbytes);
        bytes[length - 1] = DB5HDR_MAGIC2;
    }
    zu_free_external(&ext);
    return 0;
}

int db5_realloc(struct db_i *dbip, struct directory *dp, struct zu_external *ep) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ZU_ASSERT((ep->ext_nbytes & 7) == 0);
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db5_realloc(%s) dbip=%p, dp=%p, ext_nbytes=%zu\n", dp->d_namep, (void *)dbip,
               (void *)dp, ep->ext_nbytes);
    }
    bool inmem = db5_adopt_inmem(dbip, dp);
    if (!inmem && dp->d_addr == RT_DIR_PHONY_ADDR) ZU_ASSERT(dp->d_len == 0);

    bool has_storage = inmem ? dp->d_un.ptr != NULL : dp->d_addr != RT_DIR_PHONY_ADDR;
    if (has_storage && dp->d_len == ep->ext_nbytes) {
        if (rt_debug & RT_DEBUG_DB)
            zu_log("db5_realloc(%s) current allocation is exactly right.\n", dp->d_namep);
        return 0;
    }
    if (inmem) {
        realloc_inmem(dp, ep->ext_nbytes);
        return 0;
    }
    if (prepare_file_space(dbip, dp) < 0) return -1;

    // Shrinking in place.
    if (has_storage && ep->ext_nbytes < dp->d_len) {
        if (rt_debug & RT_DEBUG_DB) zu_log("db5_realloc(%s) object is getting smaller\n", dp->d_namep);
        size_t surplus = dp->d_len - ep->ext_nbytes;
        b_off_t surplus_addr = dp->d_addr + (b_off_t)ep->ext_nbytes;
        if (write_free_at(dbip, dp->d_addr, ep->ext_nbytes) < 0) return -1;
        if (write_free_at(dbip, surplus_addr, surplus) < 0) return -1;
        rt_memfree(&dbip->i->dbi_free_map, surplus, surplus_addr);
        dp->d_len = ep->ext_nbytes;
        return 0;
    }

    // Growing: the old block is given up first.
    if (has_storage) {
        if (rt_debug & RT_DEBUG_DB) {
            zu_log("db5_realloc(%s) releasing storage at %jd, len=%zu\n", dp->d_namep,
                   (intmax_t)dp->d_addr, dp->d_len);
        }
        rt_memfree(&dbip->i->dbi_free_map, dp->d_len, dp->d_addr);
        if (write_free_at(dbip, dp->d_addr, dp->d_len) < 0) return -1;
        dp->d_addr = RT_DIR_PHONY_ADDR;
        dp->d_len = 0;
    }

    struct mem_map *mmp = NULL;
    if (ep->ext_nbytes > 0 && dbip->i->dbi_free_map)
        mmp = rt_memalloc_nosplit(&dbip->i->dbi_free_map, ep->ext_nbytes);
    if (!mmp) {
        dp->d_addr = dbip->i->dbi_eof;
        dbip->i->dbi_eof += (b_off_t)ep->ext_nbytes;
        dp->d_len = ep->ext_nbytes;
        if (rt_debug & RT_DEBUG_DB) {
            zu_log("db5_realloc(%s) extending database addr=%jd, len=%zu\n", dp->d_namep,
                   (intmax_t)dp->d_addr, dp->d_len);
        }
        return 0;
    }
    b_off_t block_addr = mmp->m_addr;
    size_t block_size = mmp->m_size;
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db5_realloc(%s) obtained free block at %jd, len=%zu\n", dp->d_namep,
               (intmax_t)block_addr, block_size);
    }
    ZU_ASSERT((size_t)block_size >= (size_t)ep->ext_nbytes);
    if (block_size == ep->ext_nbytes) {
        dp->d_addr = block_addr;
        dp->d_len = ep->ext_nbytes;
        return 0;
    }
    b_off_t tail_addr = block_addr + (b_off_t)ep->ext_nbytes;
    size_t tail_size = block_size - ep->ext_nbytes;
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db5_realloc(%s) returning surplus at %jd, len=%zu\n", dp->d_namep,
               (intmax_t)tail_addr, tail_size);
    }
    if (write_free_at(dbip, tail_addr, tail_size) < 0) return -1;
    rt_memfree(&dbip->i->dbi_free_map, tail_size, tail_addr);
    dp->d_addr = block_addr;
    dp->d_len = ep->ext_nbytes;
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db5_realloc(%s) utilizing free block at addr=%jd, len=%zu\n", dp->d_namep,
               (intmax_t)dp->d_addr, dp->d_len);
    }
    return write_free_at(dbip, dp->d_addr, ep->ext_nbytes);
}

int db5_reserve(struct db_i *dbip, struct directory *dp, const struct zu_external *ep,
                struct db5_placement *pl) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    ZU_ASSERT((ep->ext_nbytes & 7) == 0);
    ZU_ASSERT(!(dp->d_flags & RT_DIR_INMEM));
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db5_realloc(%s) dbip=%p, dp=%p, ext_nbytes=%zu\n", dp->d_namep, (void *)dbip,
               (void *)dp, ep->ext_nbytes);
    }
    if (dp->d_addr == RT_DIR_PHONY_ADDR) ZU_ASSERT(dp->d_len == 0);
    memset(pl, 0, sizeof(*pl));
    pl->len = ep->ext_nbytes;
    pl->old_eof = dbip->i->dbi_eof;

    if (has_file_storage(dp) && dp->d_len == ep->ext_nbytes) {
        pl->addr = dp->d_addr;
        pl->in_place = 1;
        return 0;
    }
    if (prepare_file_space(dbip, dp) < 0) return -1;
    pl->old_eof = dbip->i->dbi_eof;

    // A smaller object is written over the front of its old place; the surplus is freed later.
    if (has_file_storage(dp) && ep->ext_nbytes < dp->d_len) {
        pl->addr = dp->d_addr;
        pl->in_place = 1;
        return 0;
    }

    // A larger or new object goes elsewhere; its old bytes stay untouched until the commit.
    struct mem_map *mmp = NULL;
    if (ep->ext_nbytes > 0 && dbip->i->dbi_free_map)
        mmp = rt_memalloc_nosplit(&dbip->i->dbi_free_map, ep->ext_nbytes);
    if (!mmp) {
        pl->addr = dbip->i->dbi_eof;
        pl->from_end = 1;
        dbip->i->dbi_eof += (b_off_t)ep->ext_nbytes;
        if (rt_debug & RT_DEBUG_DB) {
            zu_log("db5_realloc(%s) extending database addr=%jd, len=%zu\n", dp->d_namep,
                   (intmax_t)pl->addr, pl->len);
        }
        return 0;
    }
    b_off_t block_addr = mmp->m_addr;
    size_t block_size = mmp->m_size;
    ZU_ASSERT((size_t)block_size >= (size_t)ep->ext_nbytes);
    pl->addr = block_addr;
    pl->from_map = 1;
    if (block_size > ep->ext_nbytes) {
        b_off_t tail_addr = block_addr + (b_off_t)ep->ext_nbytes;
        size_t tail_size = block_size - ep->ext_nbytes;
        if (write_free_at(dbip, tail_addr, tail_size) < 0) {
            rt_memfree(&dbip->i->dbi_free_map, block_size, block_addr);
            return -1;
        }
        rt_memfree(&dbip->i->dbi_free_map, tail_size, tail_addr);
    }
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db5_realloc(%s) utilizing free block at addr=%jd, len=%zu\n", dp->d_namep,
               (intmax_t)pl->addr, pl->len);
    }
    return 0;
}

int db5_commit(struct db_i *dbip, struct directory *dp, const struct db5_placement *pl) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (pl->in_place) {
        if (pl->len >= dp->d_len) return 0;
        size_t surplus = dp->d_len - pl->len;
        b_off_t surplus_addr = dp->d_addr + (b_off_t)pl->len;
        dp->d_len = pl->len;
        if (write_free_at(dbip, surplus_addr, surplus) < 0) return -1;
        rt_memfree(&dbip->i->dbi_free_map, surplus, surplus_addr);
        return 0;
    }
    b_off_t old_addr = dp->d_addr;
    size_t old_len = dp->d_len;
    dp->d_addr = pl->addr;
    dp->d_len = pl->len;
    if (old_addr == RT_DIR_PHONY_ADDR || old_len == 0) return 0;
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db5_realloc(%s) releasing storage at %jd, len=%zu\n", dp->d_namep,
               (intmax_t)old_addr, old_len);
    }
    if (write_free_at(dbip, old_addr, old_len) < 0) return -1;
    rt_memfree(&dbip->i->dbi_free_map, old_len, old_addr);
    return 0;
}

void db5_abandon(struct db_i *dbip, const struct db5_placement *pl) {
    RT_CK_DBI(dbip);
    if (pl->from_end) {
        if (dbip->i->dbi_eof == pl->addr + (b_off_t)pl->len) dbip->i->dbi_eof = pl->old_eof;
    } else if (pl->from_map) {
        rt_memfree(&dbip->i->dbi_free_map, pl->len, pl->addr);
    }
}

int db_delete(struct db_i *dbip, struct directory *dp) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (rt_debug & RT_DEBUG_DB) zu_log("db_delete(%s) %p, %p\n", dp->d_namep, (void *)dbip, (void *)dp);

    if (dp->d_flags & RT_DIR_INMEM) {
        zu_free(dp->d_un.ptr, "db_delete d_un.ptr");
        dp->d_un.ptr = NULL;
        dp->d_len = 0;
        return 0;
    }
    int version = db_version(dbip);
    if (version == 4) return rt_v4_delete(dbip, dp);
    if (version != 5) zu_bomb("db_delete() unsupported database version\n");

    if (dp->d_addr == RT_DIR_PHONY_ADDR || dp->d_len == 0) {
        dp->d_len = 0;
        dp->d_addr = RT_DIR_PHONY_ADDR;
        return 0;
    }
    int ret = write_free_at(dbip, dp->d_addr, dp->d_len);
    rt_memfree(&dbip->i->dbi_free_map, dp->d_len, dp->d_addr);
    dp->d_len = 0;
    dp->d_addr = RT_DIR_PHONY_ADDR;
    return ret;
}

int db_delrec(struct db_i *, struct directory *, int) {
    zu_log("ERROR db_delrec() is no longer supported.  Use combination import/export routines.\n");
    return -1;
}

}  // extern "C"
