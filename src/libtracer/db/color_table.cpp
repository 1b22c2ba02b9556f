// Region-id colour tables: each database's own table, the process-wide fallback table, the
// insertion that keeps a table ordered and free of overlaps, and the table's text form in _GLOBAL.

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/mem.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

// The process-wide table; unguarded, used by one thread at a time.
struct mater *process_table = nullptr;

// Both bounds belong to the range. A file_addr of 0 marks an entry without a v4 record of its own.
struct mater *new_mater(int64_t low, int64_t high, int r, int g, int b, int64_t file_addr) {
    struct mater *mp = (struct mater *)zu_calloc(1, sizeof(struct mater), "getstruct mater");
    mp->low = low;
    mp->high = high;
    mp->r = (unsigned char)r;
    mp->g = (unsigned char)g;
    mp->b = (unsigned char)b;
    mp->file_addr = file_addr;
    return mp;
}

void free_list(struct mater **headp) {
    struct mater *mp = *headp;
    while (mp) {
        // The link is read before the entry is freed, as it cannot be read afterwards.
        struct mater *next = mp->next;
        zu_free(mp, "getstruct mater");
        mp = next;
    }
    *headp = nullptr;
}

// Copies the list in order; tailp points at the link to fill next, so the first entry needs no
// special case. file_addr is copied too, so both lists then name the same v4 records.
struct mater *dup_list(const struct mater *mp) {
    struct mater *head = nullptr, **tailp = &head;
    for (; mp; mp = mp->next) {
        struct mater *copy = new_mater(mp->low, mp->high, mp->r, mp->g, mp->b, mp->file_addr);
        *tailp = copy;
        tailp = &copy->next;
    }
    return head;
}

void log_entry(const struct mater *mp) {
    zu_log("%5ld..%ld\t", (long)mp->low, (long)mp->high);
    zu_log("%d, %d, %d\t", mp->r, mp->g, mp->b);
}

// Makes the entries after newp start above newp's range: shortens the first that reaches past it
// and drops those that lie inside it.
void resolve_overlaps_after(struct mater *newp) {
    struct mater *f;
    // The list is ascending, so the loop can stop at the first entry that starts above newp. With
    // newp 100..200 followed by 120..150 and 180..300, the first is dropped and the second becomes
    // 201..300.
    while ((f = newp->next) != nullptr && f->low <= newp->high) {
        if (newp->high < f->high) {
            zu_log("Shortening region-id based material property entry rhs range, from:\n");
            log_entry(f);
            zu_log("to:\n");
            f->low = newp->high + 1;
            log_entry(f);
            // Nothing further can overlap, since later entries start above the end of f, which
            // lies beyond newp->high.
            break;
        }
        newp->next = f->next;
        zu_log("dropping overlapping region-id based material property entry:\n");
        log_entry(f);
        zu_free(f, "getstruct mater");
    }
}

// Takes ownership of newp and expects low <= high. The list stays ascending and free of overlaps,
// and the new range wins wherever it meets an old one. newp may be freed on the way, so callers
// must not use it afterwards.
void insert_color(struct mater **headp, struct mater *newp) {
    struct mater *head = *headp;
    // With an empty table, or a range wholly below the first entry, nothing can overlap and newp
    // simply becomes the head.
    if (!head || newp->high < head->low) {
        newp->next = head;
        *headp = newp;
        return;
    }
    // newp starts before the head but reaches into it, so it goes in front and the entries behind
    // it are cut back.
    if (newp->low < head->low) {
        newp->next = head;
        *headp = newp;
        resolve_overlaps_after(newp);
        return;
    }

    struct mater *prev = nullptr;  // entry before e
    struct mater *e = head;
    struct mater *last = nullptr;  // last entry visited
    // The two tests above guarantee that newp->low is at least head->low, so this loop runs at
    // least once and last is set when it ends.
    while (e && newp->low >= e->low) {
        // Same start, and the new range covers the old one: the existing entry takes over the new
        // values and newp is freed. Keeping e in place saves relinking; its larger range may now
        // reach later entries, hence the final call.
        if (e->low == newp->low && e->high <= newp->high) {
            zu_log("dropping overwritten region-id based material property entry:\n");
            log_entry(e);
            e->high = newp->high;
            e->r = newp->r;
            e->g = newp->g;
            e->b = newp->b;
            e->file_addr = newp->file_addr;
            zu_free(newp, "getstruct mater");
            resolve_overlaps_after(e);
            return;
        }
        // Same start, but the old range is longer: 100..200 with a new 100..150 becomes 100..150
        // and 151..200. newp goes in before e, and resolve_overlaps_after then moves the start of
        // e.
        if (e->low == newp->low && e->high > newp->high) {
            newp->next = e;
            if (prev)
                prev->next = newp;
            else
                *headp = newp;
            resolve_overlaps_after(newp);
            return;
        }
        if (e->low < newp->low && e->high > newp->high) {
            zu_log("Splitting region-id based material property entry into 3 ranges\n");
            // rest must be made before e->high is changed, since it takes the old end. Splitting
            // 100..300 by 150..200 gives 100..149, 150..200 and 201..300. rest gets file_addr 0
            // because e keeps the existing record.
            struct mater *rest = new_mater(newp->high + 1, e->high, e->r, e->g, e->b, 0);
            e->high = newp->low - 1;
            rest->next = e->next;
            newp->next = rest;
            e->next = newp;
            log_entry(e);
            log_entry(newp);
            log_entry(rest);
            return;
        }
        // An entry that ends on the new range's first id overlaps it as well, so it is shortened
        // too; otherwise two ranges would claim that id.
        if (e->high >= newp->low) {
            zu_log("Shortening region-id based material property entry lhs range, from:\n");
            log_entry(e);
            zu_log("to:\n");
            e->high = newp->low - 1;
            log_entry(e);
            newp->next = e->next;
            e->next = newp;
            resolve_overlaps_after(newp);
            return;
        }
        last = e;
        prev = e;
        e = e->next;
    }
    // No visited entry reaches newp->low, so newp follows the last one that starts at or below it.
    newp->next = last->next;
    last->next = newp;
    resolve_overlaps_after(newp);
}

// Writes rows such as "{100 199 255 0 0} ", the form that db5_import_color_table reads back. An
// empty table adds nothing.
void list_to_vls(struct zu_vls *str, const struct mater *mp) {
    for (; mp; mp = mp->next)
        zu_vls_printf(str, "{%ld %ld %d %d %d} ", (long)mp->low, (long)mp->high, mp->r, mp->g,
                      mp->b);
}

}  // namespace

extern "C" {

// newp must come from zu_calloc or the like, because the table takes it over and may release it
// with zu_free.
void db_mater_insert(struct db_i *dbip, struct mater *newp) {
    RT_CK_DBI(dbip);
    insert_color(&dbip->i->dbi_materials, newp);
}

void db_mater_add(struct db_i *dbip, int64_t low, int64_t high, int r, int g, int b,
                  int64_t file_addr) {
    RT_CK_DBI(dbip);
    insert_color(&dbip->i->dbi_materials, new_mater(low, high, r, g, b, file_addr));
}

void db_mater_to_vls(struct zu_vls *str, const struct db_i *dbip) {
    RT_CK_DBI(dbip);
    list_to_vls(str, dbip->i->dbi_materials);
}

// The process-wide table is used only when the database has no entries at all; the two are never
// merged. db_mater_to_vls and db_mater_dup look at the database's own table alone.
struct mater *db_mater_head(const struct db_i *dbip) {
    RT_CK_DBI(dbip);
    return dbip->i->dbi_materials ? dbip->i->dbi_materials : process_table;
}

// Replaces the pointer without freeing the former list. Release it with db_mater_free first unless
// it is still held elsewhere.
void db_mater_set_head(struct db_i *dbip, struct mater *mp) {
    RT_CK_DBI(dbip);
    dbip->i->dbi_materials = mp;
}

struct mater *db_mater_dup(const struct db_i *dbip) {
    RT_CK_DBI(dbip);
    return dup_list(dbip->i->dbi_materials);
}

void db_mater_free(struct db_i *dbip) {
    RT_CK_DBI(dbip);
    free_list(&dbip->i->dbi_materials);
}

struct mater *rt_material_head(void) { return process_table; }

// As with db_mater_set_head, the former process-wide list is not freed here.
void rt_new_material_head(struct mater *mp) { process_table = mp; }

struct mater *rt_dup_material_head(void) { return dup_list(process_table); }

void rt_color_free(void) { free_list(&process_table); }

void rt_insert_color(struct mater *newp) { insert_color(&process_table, newp); }

void rt_color_addrec(int64_t low, int64_t high, int r, int g, int b, int64_t file_addr) {
    insert_color(&process_table, new_mater(low, high, r, g, b, file_addr));
}

void rt_vls_color_map(struct zu_vls *str) { list_to_vls(str, process_table); }

// Adds the rows to the table already present, in text order, so a later row wins where two
// overlap. Null text counts as an empty table.
int db5_import_color_table(struct db_i *dbip, const char *cp) {
    RT_CK_DBI(dbip);
    if (!cp) return 0;
    const char *sp = cp;
    while ((sp = strchr(sp, '{')) != nullptr) {
        // Stepping past the brace keeps strchr from finding the same one again.
        sp++;
        int low = 0, high = 0, r = 0, g = 0, b = 0;
        const int n = sscanf(sp, "%d %d %d %d %d", &low, &high, &r, &g, &b);
        // A row without five numbers stops the import and the count of numbers read is returned,
        // for example 3 for "{100 199 255}". Rows added before it stay in the table.
        if (n != 5) return n < 0 ? 0 : n;
        db_mater_add(dbip, low, high, r, g, b, 0);
    }
    return 0;
}

// Stores the database's own table, not the process-wide fallback. The version must be exactly 5,
// or the assertion fails.
int db5_put_color_table(struct db_i *dbip) {
    RT_CK_DBI(dbip);
    ZU_ASSERT(dbip->i->dbi_version == 5);
    struct zu_vls str;
    zu_vls_init(&str);
    db_mater_to_vls(&str, dbip);
    const int ret =
        db5_update_attribute(DB5_GLOBAL_OBJECT_NAME, "regionid_colortable", zu_vls_cstr(&str), dbip);
    zu_vls_free(&str);
    return ret;
}

}  // extern "C"
