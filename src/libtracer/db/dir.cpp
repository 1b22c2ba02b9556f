// The directory of a database: name hash, collision handling, lookup, adding, deleting and
// renaming entries, the entry pool and the directory dump.

#include <inttypes.h>
#include <string.h>
#include <sys/mman.h>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "dir_private.h"

namespace {

const char kDirBlockLabel[] = "dbi_directory_blocks from db_alloc_dir_block()";
const char kDirNameLabel[] = "directory name";
const char kChunkLabel[] = "directory entry reservation";
const char kChunkListLabel[] = "directory entry reservations";

// Reservations smaller than this many blocks are not worth making: single blocks serve.
constexpr size_t kMinChunkBlocks = 16;
// Allocations from this size on are always mapped afresh by the C library (its largest
// threshold for recycling is 32 MiB), so calloc leaves their clearing to the system.
constexpr size_t kFreshReservationBytes = (size_t)64 << 20;

// Stores a name of `len` bytes inline when it fits, else in an allocation.
void set_name_len(struct directory *dp, const char *name, size_t len) {
    if (len < RT_NAMESIZE) {
        memcpy(dp->d_namebuf, name, len + 1);
        dp->d_namep = dp->d_namebuf;
    } else {
        dp->d_namep = (char *)zu_malloc(len + 1, kDirNameLabel);
        memcpy(dp->d_namep, name, len + 1);
    }
}

// Fills the common fields of a fresh entry and puts it at the head of its chain.
void fill_entry(struct directory **headp, struct directory *dp, const char *name, size_t len,
                b_off_t laddr, size_t object_len, int flags) {
    set_name_len(dp, name, len);
    dp->d_addr = laddr;
    dp->d_flags = flags & ~RT_DIR_INMEM;
    dp->d_len = object_len;
    dp->d_uses = 0;
    dp->d_nref = 0;
    dp->d_anim = NULL;
    dp->d_user_data = NULL;
    ZU_LIST_INIT(&dp->d_use_list);
    dp->d_next = *headp;
    *headp = dp;
}

// The block at `block` lies inside one of the reservations.
bool in_reservation(const rt_dir_name_index *st, const void *block) {
    if (!st) return false;
    const uintptr_t at = (uintptr_t)block;
    for (size_t c = 0; c < st->nchunks; c++) {
        const struct rt_dir_entry_chunk *ch = &st->chunks[c];
        const uintptr_t lo = (uintptr_t)ch->first;
        if (at >= lo && at < lo + ch->nblocks * kDirBlockEntries * sizeof(struct directory))
            return true;
    }
    return false;
}

// The reservation that entries are handed out from.
struct rt_dir_entry_chunk *last_chunk(struct db_i *dbip) {
    rt_dir_name_index *st = dbip->i->dbi_name_index;
    return &st->chunks[st->nchunks - 1];
}

}  // namespace

void rt_dir_map_ahead(void *ptr, size_t bytes, bool populate) {
    zu_advise_huge_pages(ptr, bytes);
#ifdef MADV_POPULATE_WRITE
    // Every byte is about to be written: one call maps the whole range, where touching it would
    // take a fault per page (costly on virtual machines). Systems without it fault as usual.
    const uintptr_t plo = ((uintptr_t)ptr + 4095) & ~(uintptr_t)4095;
    const uintptr_t phi = ((uintptr_t)ptr + bytes) & ~(uintptr_t)4095;
    if (populate && phi > plo) madvise((void *)plo, phi - plo, MADV_POPULATE_WRITE);
#endif
    (void)ptr;
    (void)bytes;
    (void)populate;
}

void rt_dir_set_name(struct directory *dp, const char *name) {
    set_name_len(dp, name, strlen(name));
}

void rt_dir_set_name_len(struct directory *dp, const char *name, size_t len) {
    set_name_len(dp, name, len);
}

int rt_dir_chain_of(const char *name, size_t len) {
    const unsigned char *s = (const unsigned char *)name;
    uint64_t sum = 0;
    for (size_t k = 0; k < len; k++) sum += (uint64_t)(k + 1) * s[k];
    return (int)RT_DBHASH(sum);
}

void rt_dir_reserve_entries(struct db_i *dbip, size_t extra, bool populate) {
    const size_t nblocks = (extra + kDirBlockEntries - 1) / kDirBlockEntries;
    if (nblocks < kMinChunkBlocks) return;
    rt_dir_name_index *st = rt_dir_state(dbip);
    const size_t bytes = nblocks * kDirBlockEntries * sizeof(struct directory);
    // The blocks start on a huge-page boundary. A reservation this large comes straight from
    // the system, already cleared (and untouched until used); smaller ones may be recycled
    // memory, whose blocks are cleared one by one as they are handed out, while the next
    // entries are about to be written, rather than all here.
    const bool fresh = bytes >= kFreshReservationBytes;
    void *mem = fresh ? zu_calloc(1, bytes + ZU_HUGE_PAGE, kChunkLabel)
                      : zu_malloc(bytes + ZU_HUGE_PAGE, kChunkLabel);
    uintptr_t first = ((uintptr_t)mem + ZU_HUGE_PAGE - 1) & ~(ZU_HUGE_PAGE - 1);
    rt_dir_map_ahead((void *)first, bytes, populate);
    st->chunks = (struct rt_dir_entry_chunk *)zu_realloc(
        st->chunks, (st->nchunks + 1) * sizeof(struct rt_dir_entry_chunk), kChunkListLabel);
    st->chunks[st->nchunks++] = {mem, (struct directory *)first, nblocks, 0, fresh};
}

struct directory *rt_dir_bulk_begin(struct db_i *dbip, size_t *capacity, bool *zeroed) {
    rt_dir_name_index *st = dbip->i->dbi_name_index;
    if (!st || st->nchunks == 0 || dbip->i->dbi_directory_blocks.count != 0 ||
        dbip->i->dbi_directory_hd)
        return NULL;
    const struct rt_dir_entry_chunk *ch = &st->chunks[st->nchunks - 1];
    if (ch->used != 0) return NULL;
    *capacity = ch->nblocks * kDirBlockEntries;
    *zeroed = ch->zeroed;
    return ch->first;
}

void rt_dir_bulk_open_block(struct db_i *dbip) {
    struct rt_dir_entry_chunk *ch = last_chunk(dbip);
    ZU_ASSERT(ch->used < ch->nblocks);
    zu_ptbl_ins(&dbip->i->dbi_directory_blocks, ch->first + kDirBlockEntries * ch->used++);
}

void rt_dir_bulk_finish(struct db_i *dbip, size_t used) {
    const struct rt_dir_entry_chunk *ch = last_chunk(dbip);
    // The entries of the open blocks not written: as a fresh block would have them, the lowest
    // at the head of the free list.
    const size_t end = ch->used * kDirBlockEntries;
    if (end > used && !ch->zeroed)
        memset((void *)(ch->first + used), 0, (end - used) * sizeof(struct directory));
    for (size_t k = end; k-- > used;) {
        struct directory *dp = ch->first + k;
        dp->magic = RT_DIR_MAGIC;
        dp->d_next = dbip->i->dbi_directory_hd;
        dbip->i->dbi_directory_hd = dp;
    }
}

void rt_dir_bulk_undo(struct db_i *dbip, size_t used) {
    struct rt_dir_entry_chunk *ch = last_chunk(dbip);
    for (size_t k = 0; k < used; k++) rt_dir_free_name(ch->first + k);
    // A cleared reservation is handed out without clearing again, so it is cleared here.
    if (ch->zeroed)
        memset((void *)ch->first, 0, ch->used * kDirBlockEntries * sizeof(struct directory));
    ch->used = 0;
    zu_ptbl_reset(&dbip->i->dbi_directory_blocks);
    dbip->i->dbi_directory_hd = NULL;
    for (int h = 0; h < RT_DBNHASH; h++) dbip->i->dbi_hash[h] = NULL;
}

void rt_dir_free_entry_storage(struct db_i *dbip) {
    rt_dir_name_index *st = dbip->i->dbi_name_index;
    struct zu_ptbl *blocks = &dbip->i->dbi_directory_blocks;
    for (int64_t k = 0; k < blocks->count; k++) {
        void *block = ZU_PTBL_GET(blocks, k);
        if (!in_reservation(st, block)) zu_free(block, "dbi_directory_blocks");
    }
    zu_ptbl_free(blocks);
    if (!st) return;
    for (size_t c = 0; c < st->nchunks; c++) zu_free(st->chunks[c].mem, kChunkLabel);
    zu_free(st->chunks, kChunkListLabel);
    st->chunks = NULL;
    st->nchunks = 0;
}

void rt_dir_free_name(struct directory *dp) {
    if (dp->d_namep && dp->d_namep != dp->d_namebuf) zu_free(dp->d_namep, kDirNameLabel);
    dp->d_namep = NULL;
}

struct directory *rt_dir_take_entry(struct db_i *dbip) {
    if (!dbip->i->dbi_directory_hd) db_alloc_dir_block(dbip);
    struct directory *dp = dbip->i->dbi_directory_hd;
    dbip->i->dbi_directory_hd = dp->d_next;
    dp->d_next = NULL;
    return dp;
}

void rt_dir_release_entry(struct db_i *dbip, struct directory *dp) {
    dp->d_next = dbip->i->dbi_directory_hd;
    dbip->i->dbi_directory_hd = dp;
}

// Fills the common fields of a fresh entry, puts it at the head of its chain and tells the
// changed callbacks.
void rt_dir_link_new(struct db_i *dbip, struct directory **headp, struct directory *dp,
                     const char *name, b_off_t laddr, size_t len, int flags) {
    fill_entry(headp, dp, name, strlen(name), laddr, len, flags);
    rt_dir_index_insert(dbip, dp);
    db_run_changed_clbks(dbip, dp, DB_CHANGED_ADDED);
}

extern "C" {

int db_dirhash(const char *str) {
    if (!str) return 0;
    return rt_dir_chain_of(str, strlen(str));
}

int db_dircheck(struct db_i *dbip, struct zu_vls *ret_name, int noisy, struct directory ***headp) {
    RT_CK_DBI(dbip);
    const char *name = zu_vls_cstr(ret_name);
    struct directory **head = &dbip->i->dbi_hash[db_dirhash(name)];
    *headp = head;

    if (name[0] == '\0' || !rt_dir_index_find(dbip, name)) return 0;

    struct zu_vls trial;
    zu_vls_init(&trial);
    for (char c = 'A'; c <= 'Z'; c++) {
        zu_vls_sprintf(&trial, "%c_%s", c, zu_vls_cstr(ret_name));
        if (db_lookup(dbip, zu_vls_cstr(&trial), noisy) == NULL) {
            zu_log("db_dircheck: Duplicate of '%s', given temporary name '%s'\n",
                   zu_vls_cstr(ret_name), zu_vls_cstr(&trial));
            zu_vls_strcpy(ret_name, zu_vls_cstr(&trial));
            *headp = &dbip->i->dbi_hash[db_dirhash(zu_vls_cstr(ret_name))];
            zu_vls_free(&trial);
            return 0;
        }
    }
    zu_log("db_dircheck: Duplicate of name '%s', ignored\n", zu_vls_cstr(&trial));
    zu_vls_free(&trial);
    return -1;
}

struct directory *db_lookup(const struct db_i *dbip, const char *name, int noisy) {
    RT_CK_DBI(dbip);
    if (!name || name[0] == '\0') {
        if (noisy || (rt_debug & RT_DEBUG_DB)) zu_log("db_lookup received NULL or empty name\n");
        return NULL;
    }
    // The name index answers what a walk of the name's chain would find.
    struct directory *dp = rt_dir_index_find(dbip, name);
    if (dp) {
        if (rt_debug & RT_DEBUG_DB) zu_log("db_lookup(%s) %p\n", name, (void *)dp);
        return dp;
    }

    // A name with a slash that names no object is read as a path; its last element is the
    // answer.
    if (strchr(name, '/')) {
        struct db_full_path path;
        if (db_string_to_path(&path, dbip, name) == 0 && path.fp_len > 0)
            dp = DB_FULL_PATH_CUR_DIR(&path);
        db_free_full_path(&path);
        if (dp) return dp;
    }
    if (noisy || (rt_debug & RT_DEBUG_DB))
        zu_log("db_lookup(%s) failed: %s does not exist\n", name, name);
    return NULL;
}

struct directory *db_diradd(struct db_i *dbip, const char *name, b_off_t laddr, size_t len,
                            int flags, void *ptr) {
    RT_CK_DBI(dbip);
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db_diradd(dbip=%p, name='%s', addr=%jd, len=%zu, flags=0x%x, ptr=%p)\n",
               (void *)dbip, name ? name : "", (intmax_t)laddr, len, flags, ptr);
    }
    if (!name || name[0] == '\0') {
        zu_log("db_diradd() object with empty name is illegal, ignored\n");
        return NULL;
    }
    int version = db_version(dbip);
    if (version < 5) {
        const char *slash = strchr(name, '/');
        if (slash && slash - name < RT_NAMESIZE) {
            zu_log("db_diradd() object named '%s' is illegal, ignored\n", name);
            return NULL;
        }
    }

    struct zu_vls local;
    zu_vls_init(&local);
    if (version < 5) {
        zu_vls_strncpy(&local, name, RT_NAMESIZE);
    } else {
        if (!ptr) {
            zu_log("WARNING: db_diradd() called with a null minor type pointer for object %s\n"
                   "Ignoring %s\n",
                   name, name);
            zu_vls_free(&local);
            return NULL;
        }
        zu_vls_strcpy(&local, name);
    }

    struct directory **headp = NULL;
    if (db_dircheck(dbip, &local, 0, &headp) < 0) {
        zu_vls_free(&local);
        return NULL;
    }
    struct directory *dp = rt_dir_take_entry(dbip);
    if (version < 5) {
        dp->d_major_type = 0;
        dp->d_minor_type = 0;
    } else {
        dp->d_major_type = DB5_MAJORTYPE_ZARVIK;
        dp->d_minor_type = *(const unsigned char *)ptr;
    }
    rt_dir_link_new(dbip, headp, dp, zu_vls_cstr(&local), laddr, len, flags);
    zu_vls_free(&local);
    return dp;
}

}  // extern "C"

struct directory *rt_dir_add_typed(struct db_i *dbip, const char *name, b_off_t laddr,
                                   unsigned char major, unsigned char minor, int flags,
                                   size_t object_length) {
    if (name[0] != '\0' && !rt_dir_index_find(dbip, name)) {
        // The usual case: the name is free, so no renaming copy is needed.
        struct directory *dp = rt_dir_take_entry(dbip);
        dp->d_major_type = major;
        dp->d_minor_type = minor;
        rt_dir_link_new(dbip, &dbip->i->dbi_hash[db_dirhash(name)], dp, name, laddr,
                        object_length, flags);
        return dp;
    }
    struct zu_vls local;
    zu_vls_init(&local);
    zu_vls_strcpy(&local, name);
    struct directory **headp = NULL;
    if (db_dircheck(dbip, &local, 0, &headp) < 0) {
        zu_vls_free(&local);
        return NULL;
    }
    struct directory *dp = rt_dir_take_entry(dbip);
    dp->d_major_type = major;
    dp->d_minor_type = minor;
    rt_dir_link_new(dbip, headp, dp, zu_vls_cstr(&local), laddr, object_length, flags);
    zu_vls_free(&local);
    return dp;
}

struct directory *rt_dir_add_scanned(struct db_i *dbip, const char *name, size_t len, uint32_t tag,
                                     int chain, b_off_t laddr, unsigned char major,
                                     unsigned char minor, int flags, size_t object_length) {
    if (rt_dir_index_find_for_insert(dbip, name, tag))
        return rt_dir_add_typed(dbip, name, laddr, major, minor, flags, object_length);
    // Taking an entry leaves the index alone, so the slot found above is still free.
    struct directory *dp = rt_dir_take_entry(dbip);
    dp->d_major_type = major;
    dp->d_minor_type = minor;
    fill_entry(&dbip->i->dbi_hash[chain], dp, name, len, laddr, object_length, flags);
    rt_dir_index_insert_found(dbip, dp, tag);
    db_run_changed_clbks(dbip, dp, DB_CHANGED_ADDED);
    return dp;
}

extern "C" {

struct directory *db_diradd5(struct db_i *dbip, const char *name, b_off_t laddr,
                             unsigned char major_type, unsigned char minor_type,
                             unsigned char name_hidden, size_t object_length,
                             struct zu_attribute_value_set *avs) {
    RT_CK_DBI(dbip);
    if (!name || name[0] == '\0') {
        zu_log("db_diradd() object with empty name is illegal, ignored\n");
        return NULL;
    }
    int is_region = 0;
    if (avs && avs->magic == ZU_AVS_MAGIC && avs->count > 0 && zu_avs_get(avs, "region"))
        is_region = 1;
    int flags = rt_dir_flags_from_types(major_type, minor_type, is_region);
    if (name_hidden) flags |= RT_DIR_HIDDEN;
    return rt_dir_add_typed(dbip, name, laddr, major_type, minor_type, flags, object_length);
}

int db_dirdelete(struct db_i *dbip, struct directory *dp) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    struct directory **headp = &dbip->i->dbi_hash[db_dirhash(dp->d_namep)];

    if (dp->d_flags & RT_DIR_INMEM) {
        zu_free(dp->d_un.ptr, "db_dirdelete() inmem ptr");
        dp->d_un.ptr = NULL;
        dp->d_len = 0;
    }
    struct directory **link = headp;
    while (*link && *link != dp) link = &(*link)->d_next;
    if (!*link) return -1;

    db_run_changed_clbks(dbip, dp, DB_CHANGED_REMOVED);
    rt_dir_index_remove(dbip, dp);
    rt_dir_free_name(dp);
    *link = dp->d_next;
    rt_dir_release_entry(dbip, dp);
    return 0;
}

int db_rename(struct db_i *dbip, struct directory *dp, const char *newname) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    if (!newname) return -1;
    struct directory **link = &dbip->i->dbi_hash[db_dirhash(dp->d_namep)];
    while (*link && *link != dp) link = &(*link)->d_next;
    if (!*link) return -1;
    *link = dp->d_next;

    rt_dir_index_remove(dbip, dp);
    rt_dir_free_name(dp);
    rt_dir_set_name(dp, newname);
    struct directory **headp = &dbip->i->dbi_hash[db_dirhash(newname)];
    dp->d_next = *headp;
    *headp = dp;
    rt_dir_index_insert(dbip, dp);
    return 0;
}

struct directory *db_dirptr(const struct db_i *dbip, int idx) {
    RT_CK_DBI(dbip);
    if (idx < 0 || idx >= RT_DBNHASH) return NULL;
    return dbip->i->dbi_hash[idx];
}

size_t db_directory_size(const struct db_i *dbip) {
    RT_CK_DBI(dbip);
    // The name index records exactly the entries of the chains.
    return rt_dir_index_count(dbip);
}

int db_is_directory_non_empty(const struct db_i *dbip) {
    RT_CK_DBI(dbip);
    for (int i = 0; i < RT_DBNHASH; i++)
        if (dbip->i->dbi_hash[i]) return 1;
    return 0;
}

int db_ck_directory(const struct db_i *dbip) {
    RT_CK_DBI(dbip);
    for (int i = 0; i < RT_DBNHASH; i++)
        for (struct directory *dp = dbip->i->dbi_hash[i]; dp; dp = dp->d_next) RT_CK_DIR(dp);
    return 0;
}

void db_pr_dir(const struct db_i *dbip) {
    RT_CK_DBI(dbip);
    zu_log("db_pr_dir(%p):  Dump of directory for file %s [%s]\n", (const void *)dbip,
           dbip->dbi_filename ? dbip->dbi_filename : "(null)",
           dbip->dbi_read_only ? "READ-ONLY" : "Read/Write");
    zu_log("Title = %s\n", dbip->dbi_title ? dbip->dbi_title : "(null)");
    for (int i = RT_DBNHASH - 1; i >= 0; i--) {
        for (struct directory *dp = dbip->i->dbi_hash[i]; dp; dp = dp->d_next) {
            const char *kind;
            if (dp->d_flags & RT_DIR_SOLID)
                kind = "SOL";
            else if ((dp->d_flags & (RT_DIR_COMB | RT_DIR_REGION)) == (RT_DIR_COMB | RT_DIR_REGION))
                kind = "REG";
            else if ((dp->d_flags & (RT_DIR_COMB | RT_DIR_REGION)) == RT_DIR_COMB)
                kind = "COM";
            else
                kind = "Bad";
            bool inmem = (dp->d_flags & RT_DIR_INMEM) != 0;
            intmax_t where = inmem ? (intmax_t)(uintptr_t)dp->d_un.ptr : (intmax_t)dp->d_addr;
            zu_log("%p %s %s=%jd len=%.5zu use=%.2ld nref=%.2ld %s", (void *)dp, kind,
                   inmem ? "  ptr " : "d_addr", where, dp->d_len, (long)dp->d_uses,
                   (long)dp->d_nref, dp->d_namep ? dp->d_namep : "");
            if (dp->d_anim)
                zu_log(" anim=%p\n", (void *)dp->d_anim);
            else
                zu_log("\n");
        }
    }
}

struct zu_ptbl *db_lookup_by_attr(struct db_i *dbip, int dir_flags,
                                  const struct zu_attribute_value_set *avs, int op) {
    RT_CK_DBI(dbip);
    if (avs) ZU_CK_MAGIC(avs, ZU_AVS_MAGIC, "zu_attribute_value_set");
    const bool match_all = !avs || avs->count == 0;

    struct zu_ptbl *tbl = (struct zu_ptbl *)zu_calloc(1, sizeof(struct zu_ptbl), "wdb_get_by_attr ptbl");
    zu_ptbl_init(tbl, 128, "wdb_get_by_attr ptbl_init");

    struct zu_attribute_value_set obj_avs;
    for (int i = RT_DBNHASH - 1; i >= 0; i--) {
        for (struct directory *dp = dbip->i->dbi_hash[i]; dp; dp = dp->d_next) {
            if (!(dp->d_flags & dir_flags)) continue;
            if (!(dp->d_flags & RT_DIR_INMEM) && dp->d_addr == RT_DIR_PHONY_ADDR) continue;
            if (match_all) {
                zu_ptbl_ins(tbl, dp);
                continue;
            }
            zu_avs_init_empty(&obj_avs);
            if (db5_get_attributes(dbip, &obj_avs, dp) < 0) {
                zu_log("ERROR: failed to get attributes for %s\n", dp->d_namep);
                zu_avs_free(&obj_avs);
                zu_ptbl_free(tbl);
                zu_free(tbl, "wdb_get_by_attr ptbl");
                return NULL;
            }
            size_t agreements = 0;
            for (size_t q = 0; q < avs->count; q++) {
                const struct zu_attribute_value_pair *qp = &avs->avp[q];
                for (size_t k = 0; k < obj_avs.count; k++) {
                    const struct zu_attribute_value_pair *op_ = &obj_avs.avp[k];
                    if (qp->name && op_->name && strcmp(qp->name, op_->name) == 0 &&
                        strcmp(qp->value ? qp->value : "", op_->value ? op_->value : "") == 0)
                        agreements++;
                }
            }
            zu_avs_free(&obj_avs);
            const bool hit = (op == 2) ? agreements > 0 : agreements == avs->count;
            if (hit) zu_ptbl_ins(tbl, dp);
        }
    }
    return tbl;
}

void db_alloc_dir_block(struct db_i *dbip) {
    RT_CK_DBI(dbip);
    ZU_ASSERT(dbip->i->dbi_directory_hd == NULL);
    // The next block of a reservation when one has room, else a block of its own.
    struct directory *block = NULL;
    rt_dir_name_index *st = dbip->i->dbi_name_index;
    if (st && st->nchunks > 0) {
        struct rt_dir_entry_chunk *ch = &st->chunks[st->nchunks - 1];
        if (ch->used < ch->nblocks) {
            block = ch->first + kDirBlockEntries * ch->used++;
            if (!ch->zeroed) memset((void *)block, 0, kDirBlockEntries * sizeof(struct directory));
        }
    }
    if (!block)
        block = (struct directory *)zu_calloc(kDirBlockEntries, sizeof(struct directory),
                                              kDirBlockLabel);
    zu_ptbl_ins(&dbip->i->dbi_directory_blocks, block);
    for (size_t k = kDirBlockEntries; k-- > 0;) {
        struct directory *dp = &block[k];
        dp->magic = RT_DIR_MAGIC;
        dp->d_next = dbip->i->dbi_directory_hd;
        dbip->i->dbi_directory_hd = dp;
    }
}

void db_alloc_directory_block(void *) {}

}  // extern "C"
