// Object I/O: bytes between the database (file, mapped image or memory) and external buffers.

#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <zu/bomb.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>

#include "v4_private.h"
#include "dir_private.h"
#include "io_private.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

struct db_io_lock {
    std::shared_mutex m;
};

void db_io_lock_make(struct db_i_internal *ip) {
    ip->dbi_io_lock = new db_io_lock;
}

void db_io_lock_free(struct db_i_internal *ip) {
    delete ip->dbi_io_lock;
    ip->dbi_io_lock = nullptr;
}

namespace {

// A thread inside a read-ahead scope reads the file a window at a time and serves the reads
// that fall inside the window from it: a walk reads its objects one after another from
// neighbouring places in the file, and one system call then covers dozens of them. The window
// lives only while its scope is open, and any write through any database handle, or a close,
// makes every window stale, so a read never sees bytes older than the last write it could know
// of.
constexpr size_t kWindowBytes = 16384;

std::atomic<uint64_t> g_write_generation{0};

struct read_window {
    int depth = 0;
    const struct db_i *dbip = nullptr;
    uint64_t generation = 0;
    b_off_t start = 0;
    size_t len = 0;
    std::unique_ptr<unsigned char[]> buf;
};

thread_local read_window t_window;

// A read of the file takes the lock shared, a write alone: a write may take several system
// calls (and a large one is copied into the file page by page), so a read beside it could see
// an object half written.
std::shared_mutex &io_lock(const struct db_i *dbip) {
    return dbip->i->dbi_io_lock->m;
}

// Reads count bytes at offset into addr, repeating short reads; the bytes read (fewer only at
// the end of the file or on an error).
size_t pread_full(int fd, unsigned char *addr, size_t count, b_off_t offset) {
    size_t got = 0;
    while (got < count) {
        const ssize_t n = pread(fd, addr + got, count - got, (off_t)offset + (off_t)got);
        if (n > 0) {
            got += (size_t)n;
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return got;
}

// Serves a read from the thread's window, refilling it at the offset when the range lies
// outside; false when the window cannot serve it (the read then goes straight to the file).
bool read_through_window(const struct db_i *dbip, int fd, void *addr, size_t count,
                         b_off_t offset) {
    read_window &w = t_window;
    if (w.depth <= 0 || count > kWindowBytes) return false;
    // A window was filled whole under the shared lock, so a hit gives the bytes of one moment
    // between writes; a write ends by making it stale.
    uint64_t gen = g_write_generation.load(std::memory_order_acquire);
    if (w.dbip == dbip && w.generation == gen && offset >= w.start &&
        (uint64_t)(offset - w.start) + count <= w.len) {
        memcpy(addr, w.buf.get() + (offset - w.start), count);
        return true;
    }
    std::shared_lock<std::shared_mutex> reading(io_lock(dbip));
    // No write runs while the lock is held: the generation read now is that of the bytes read.
    gen = g_write_generation.load(std::memory_order_acquire);
    if (!w.buf) w.buf.reset(new unsigned char[kWindowBytes]);
    size_t want = kWindowBytes;
    const b_off_t eof = dbip->i->dbi_eof;
    if (eof >= 0 && (uint64_t)offset + want > (uint64_t)eof) want = (size_t)(eof - offset);
    w.dbip = nullptr;
    const size_t got = pread_full(fd, w.buf.get(), want, offset);
    if (got < count) return false;
    w.dbip = dbip;
    w.generation = gen;
    w.start = offset;
    w.len = got;
    memcpy(addr, w.buf.get(), count);
    return true;
}

}  // namespace

extern "C" {

void db_read_ahead_begin(const struct db_i *dbip) {
    RT_CK_DBI(dbip);
    read_window &w = t_window;
    if (w.depth++ == 0) {
        w.dbip = nullptr;
        w.len = 0;
    }
}

void db_read_ahead_end(const struct db_i *dbip) {
    RT_CK_DBI(dbip);
    read_window &w = t_window;
    if (w.depth > 0 && --w.depth == 0) {
        w.dbip = nullptr;
        w.len = 0;
    }
}

void db_read_ahead_invalidate(void) {
    g_write_generation.fetch_add(1, std::memory_order_acq_rel);
}

void db_prefetch_object(const struct db_i *dbip, const struct directory *dp) {
    if (!dp) return;
    const char *bytes = nullptr;
    if (dp->d_flags & RT_DIR_INMEM) {
        bytes = static_cast<const char *>(dp->d_un.ptr);
    } else if (dbip && dbip->i && dbip->i->dbi_map_buf && dp->d_addr >= 0 &&
               dp->d_addr < dbip->i->dbi_eof) {
        bytes = static_cast<const char *>(dbip->i->dbi_map_buf) + dp->d_addr;
    }
    if (!bytes) return;
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
}

int db_read(const struct db_i *dbip, void *addr, size_t count, b_off_t offset) {
    RT_CK_DBI(dbip);
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db_read(dbip=%p, addr=%p, count=%zu., offset=%jd)\n", (const void *)dbip, addr,
               count, (intmax_t)offset);
    }
    if (count == 0) return -1;
    // Compared unsigned: while dbi_eof is still -1 every range passes.
    if ((uint64_t)offset + (uint64_t)count > (uint64_t)dbip->i->dbi_eof) {
        zu_log("db_read(%s) ERROR offset=%jd, count=%zu, dbi_eof=%jd\n",
               dbip->dbi_filename ? dbip->dbi_filename : "(null)", (intmax_t)offset, count,
               (intmax_t)dbip->i->dbi_eof);
        return -1;
    }
    if (dbip->i->dbi_map_buf) {
        memcpy(addr, (const unsigned char *)dbip->i->dbi_map_buf + offset, count);
        return 0;
    }
    if (!dbip->i->dbi_fp || offset < 0) return -1;

    // Read at the offset through the stream's descriptor, leaving the stream's position alone:
    // readers on several threads share the lock and do not wait on one another, only on a
    // write. Every write through the stream is flushed before it returns, so the descriptor
    // sees it.
    const int fd = fileno(dbip->i->dbi_fp);
    if (fd < 0) zu_bomb("db_read: fseek error\n");
    if (read_through_window(dbip, fd, addr, count, offset)) return 0;
    size_t got;
    {
        std::shared_lock<std::shared_mutex> reading(io_lock(dbip));
        got = pread_full(fd, (unsigned char *)addr, count, offset);
    }
    if (got != count) {
        perror(dbip->dbi_filename ? dbip->dbi_filename : "db_read");
        zu_log("db_read(%s):  read error.  Wanted %zu, got %zu bytes\n",
               dbip->dbi_filename ? dbip->dbi_filename : "(null)", count, got);
        return -1;
    }
    return 0;
}

int db_write(struct db_i *dbip, const void *addr, size_t count, b_off_t offset) {
    RT_CK_DBI(dbip);
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db_write(dbip=%p, addr=%p, count=%zu., offset=%jd)\n", (void *)dbip, addr, count,
               (intmax_t)offset);
    }
    if (dbip->dbi_read_only) {
        zu_log("db_write(%s):  READ-ONLY file\n",
               dbip->dbi_filename ? dbip->dbi_filename : "(null)");
        return -1;
    }
    if (count == 0) return -1;
    if (dbip->i->dbi_map_buf) {
        zu_log("db_write() in memory?\n");
        return -1;
    }
    if (!dbip->i->dbi_fp || offset < 0) return -1;

    size_t got = 0;
    {
        // Alone on this database's file: no read sees the object half written.
        std::unique_lock<std::shared_mutex> writing(io_lock(dbip));
        zu_semaphore_acquire(ZU_SEM_SYSCALL);
        zu_interrupt_suspend();
        if (fseeko(dbip->i->dbi_fp, (off_t)offset, SEEK_SET) == 0) {
            got = fwrite(addr, 1, count, dbip->i->dbi_fp);
            if (fflush(dbip->i->dbi_fp) != 0) got = 0;
        }
        // After the bytes reached the file and before any read: a window filled before this
        // is stale from now on.
        db_read_ahead_invalidate();
        zu_interrupt_restore();
        zu_semaphore_release(ZU_SEM_SYSCALL);
    }
    if (got != count) {
        perror("db_write");
        zu_log("db_write(%s):  write error.  Wanted %zu, got %zu bytes.\nFile forced read-only.\n",
               dbip->dbi_filename ? dbip->dbi_filename : "(null)", count, got);
        dbip->dbi_read_only = 1;
        return -1;
    }
    return 0;
}

int db_get_external(struct zu_external *ep, const struct directory *dp, const struct db_i *dbip) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db_get_external(%s) ep=%p, dbip=%p, dp=%p\n", dp->d_namep, (void *)ep,
               (const void *)dbip, (const void *)dp);
    }
    bool inmem = (dp->d_flags & RT_DIR_INMEM) != 0;
    if (!inmem && dp->d_addr == RT_DIR_PHONY_ADDR) return -1;
    if (inmem && !dp->d_un.ptr) return -1;

    size_t nbytes = db_version((struct db_i *)dbip) >= 5 ? dp->d_len : dp->d_len * 128;
    ep->ext_magic = ZU_EXTERNAL_MAGIC;
    ep->ext_nbytes = 0;
    ep->ext_buf = NULL;
    if (nbytes == 0) return -1;
    unsigned char *buf = (unsigned char *)zu_malloc(nbytes, "db_get_ext ext_buf");
    if (inmem) {
        memcpy(buf, dp->d_un.ptr, nbytes);
    } else if (db_read(dbip, buf, nbytes, dp->d_addr) < 0) {
        zu_free(buf, "db_get_ext ext_buf");
        return -1;
    }
    ep->ext_buf = buf;
    ep->ext_nbytes = nbytes;
    return 0;
}

int db_wrap_v5_external(struct zu_external *ep, const char *name) {
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    struct db5_raw_internal raw;
    memset(&raw, 0, sizeof(raw));
    raw.magic = DB5_RAW_INTERNAL_MAGIC;
    if (!ep->ext_buf || db5_get_raw_internal_ptr_len(&raw, ep->ext_buf, ep->ext_nbytes) == NULL) {
        zu_log("db_put_external5(%s) failure in db5_get_raw_internal_ptr()\n",
               name ? name : "(null)");
        return -1;
    }
    // A header or free-storage object can come from a damaged file: refuse it, as a write of
    // it would corrupt the database, rather than end the process.
    if (raw.h_dli != DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT) {
        zu_log("db_put_external5(%s) failure: not an application data object\n",
               name ? name : "(null)");
        return -1;
    }

    if (raw.name.ext_nbytes > 0 && name &&
        strncmp((const char *)raw.name.ext_buf, name, raw.name.ext_nbytes) == 0 &&
        strlen(name) + 1 == raw.name.ext_nbytes) {
        return 0;
    }

    // A damaged file's object may claim compressed parts or carry an attribute block too short
    // to hold one attribute: neither can be rebuilt, so it is refused here, not at the fatal
    // checks of the rebuild.
    if (raw.a_zzz || raw.b_zzz) {
        zu_log("db_put_external5(%s) failure: compressed objects are not supported\n",
               name ? name : "(null)");
        return -1;
    }
    if (raw.attributes.ext_nbytes > 0 && raw.attributes.ext_nbytes < 4) {
        zu_log("db_put_external5(%s) failure: attribute block of %zu bytes is too short\n",
               name ? name : "(null)", (size_t)raw.attributes.ext_nbytes);
        return -1;
    }

    // Rebuild under the new name; the views still point into the old buffer until it is freed.
    struct zu_external out;
    db5_export_object3(&out, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, name, raw.h_name_hidden,
                       &raw.attributes, &raw.body, raw.major_type, raw.minor_type, raw.a_zzz,
                       raw.b_zzz);
    zu_free_external(ep);
    ep->ext_buf = out.ext_buf;
    ep->ext_nbytes = out.ext_nbytes;
    return 0;
}

int db_put_external5(struct zu_external *ep, struct directory *dp, struct db_i *dbip) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db_put_external5(%s) ep=%p, dbip=%p, dp=%p\n", dp->d_namep, (void *)ep,
               (void *)dbip, (void *)dp);
    }
    if (dbip->dbi_read_only) {
        zu_log("db_put_external5(%s):  READ-ONLY file\n", dp->d_namep);
        return -1;
    }
    ZU_ASSERT(dbip->i->dbi_version == 5);

    if (db_wrap_v5_external(ep, dp->d_namep) < 0) {
        zu_log("db_put_external5(%s) failure in db_wrap_v5_external()\n", dp->d_namep);
        return -1;
    }

    if (db5_adopt_inmem(dbip, dp)) {
        if (ep->ext_nbytes != dp->d_len || !dp->d_un.ptr) {
            if (db5_realloc(dbip, dp, ep) < 0) {
                zu_log("db_put_external(%s) db_realloc5() failed\n", dp->d_namep);
                return -5;
            }
        }
        ZU_ASSERT(ep->ext_nbytes == dp->d_len);
        memcpy(dp->d_un.ptr, ep->ext_buf, ep->ext_nbytes);
        return 0;
    }

    // The old bytes stay where they are until the new copy is safely written: the place is
    // reserved first and the old block given up only after the write succeeded.
    struct db5_placement pl;
    if (db5_reserve(dbip, dp, ep, &pl) < 0) {
        zu_log("db_put_external(%s) db_realloc5() failed\n", dp->d_namep);
        return -5;
    }
    ZU_ASSERT(ep->ext_nbytes == pl.len);
    if (db_write(dbip, ep->ext_buf, ep->ext_nbytes, pl.addr) < 0) {
        db5_abandon(dbip, &pl);
        return -1;
    }
    if (db5_commit(dbip, dp, &pl) < 0) return -1;
    db_run_changed_clbks(dbip, dp, DB_CHANGED_MODIFIED);
    return 0;
}

int db_put_external(struct zu_external *ep, struct directory *dp, struct db_i *dbip) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db_put_external(%s) ep=%p, dbip=%p, dp=%p\n", dp->d_namep, (void *)ep,
               (void *)dbip, (void *)dp);
    }
    if (dbip->dbi_read_only) {
        zu_log("db_put_external(%s):  READ-ONLY file\n", dp->d_namep);
        return -1;
    }
    int version = db_version(dbip);
    if (version == 5) return db_put_external5(ep, dp, dbip);
    if (version <= 4) return rt_v4_put_external(ep, dp, dbip);
    zu_bomb("db_put_external(): unknown database version\n");
}

}  // extern "C"
