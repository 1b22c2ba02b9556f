// The database text commands color, put, title and units.

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/attr.h>
#include <tracer/cmd.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zu/bomb.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/units.h>
#include <zu/vls.h>

#include <string>

namespace {

// A null msg drops the text, so the commands can report without testing msg first. arg fills the
// one %s of fmt; formats without a conversion leave it unused.
void say(struct zu_vls *msg, const char *fmt, const char *arg = nullptr) {
    if (msg) zu_vls_printf(msg, fmt, arg);
}

// A temporary directory entry for one v4 record.
void record_entry(struct directory *dp, const char *name, int64_t addr) {
    // Clearing first leaves the fields not set below at zero. The entry borrows name, and it lives
    // on the caller's stack just for one database call.
    memset(dp, 0, sizeof(*dp));
    dp->magic = RT_DIR_MAGIC;
    dp->d_namep = const_cast<char *>(name);
    dp->d_addr = addr;
    dp->d_len = 1;
    dp->d_flags = 0;
}

// Gives up the v4 record behind one table entry. On success file_addr becomes 0, which makes
// color_putrec allocate a new record; on failure the address stays, so color_putrec later writes
// over the same record.
void color_zaprec(struct zu_vls *msg, struct db_i *dbip, struct mater *mp) {
    struct directory dir;
    record_entry(&dir, "color_zaprec", mp->file_addr);
    if (db_delete(dbip, &dir) != 0) {
        say(msg, "_rt_color_zaprec: database delete error, aborting");
        return;
    }
    mp->file_addr = 0;
}

void color_putrec(struct zu_vls *msg, struct db_i *dbip, struct mater *mp) {
    union v4_record rec;
    memset(&rec, 0, sizeof(rec));
    // The record is filled by byte offset: the tag 'm' in byte 0, the 16-bit bounds in bytes 2-3
    // and 4-5, and the colour in bytes 6 to 8. memcpy puts the bounds there in the host's byte
    // order.
    rec.u_bytes[0] = 'm';
    rec.u_bytes[1] = 0;
    int16_t low = (int16_t)mp->low, high = (int16_t)mp->high;
    memcpy(rec.u_bytes + 2, &low, 2);
    memcpy(rec.u_bytes + 4, &high, 2);
    rec.u_bytes[6] = mp->r;
    rec.u_bytes[7] = mp->g;
    rec.u_bytes[8] = mp->b;

    struct directory dir;
    record_entry(&dir, "color_putrec", mp->file_addr);
    // A zero file_addr means the entry has no record yet, so one granule is allocated first.
    // Otherwise dir already carries the address to write over.
    if (mp->file_addr == 0) {
        if (db_alloc(dbip, &dir, 1) != 0) {
            say(msg, "_rt_color_putrec: database alloc error, aborting");
            return;
        }
        // The new address is kept in the table entry, so the next color command can find this
        // record and delete it.
        mp->file_addr = dir.d_addr;
    }
    if (db_put(dbip, &dir, &rec, 0, 1) != 0)
        say(msg, "_rt_color_putrec: database write error, aborting");
}

}  // namespace

extern "C" {

// Handles "color low high r g b", six words with the command name. Returns 0 when the table was
// updated and 1 when the request was refused before the table was touched.
int rt_cmd_color(struct zu_vls *msg, struct db_i *dbip, int argc, const char **argv) {
    if (!dbip || !argv) return 1;
    RT_CK_DBI(dbip);
    if (dbip->dbi_read_only) {
        say(msg, "rt_cmd_color: database is read-only\n");
        return 1;
    }
    if (argc != 2 && argc != 6) return 1;
    if (!argv[0] || strcmp(argv[0], "color") != 0) {
        say(msg, "rt_cmd_color: incorrect command found: %s\n", argv[0] ? argv[0] : "");
        return 1;
    }
    // The two-word form never changes the table; it just picks the message for an option and
    // fails.
    if (argc == 2) {
        if (argv[1] && strcmp(argv[1], "-e") == 0)
            say(msg, "rt_cmd_color: -e option is unsupported\n");
        else
            say(msg, "rt_cmd_color: unknown option: %s\n", argv[1] ? argv[1] : "");
        return 1;
    }

    struct mater *newp = (struct mater *)zu_calloc(1, sizeof(struct mater), "getstruct mater");
    newp->low = atoi(argv[1]);
    newp->high = atoi(argv[2]);
    // Only the low eight bits of each component are kept, so 255 stays 255 and 260 is stored as 4.
    newp->r = (unsigned char)(atoi(argv[3]) & 0xff);
    newp->g = (unsigned char)(atoi(argv[4]) & 0xff);
    newp->b = (unsigned char)(atoi(argv[5]) & 0xff);
    newp->file_addr = 0;

    if (db_version(dbip) > 4) {
        // From here newp belongs to the table and may already be freed, because insertion folds it
        // into an entry with the same low id. Don't use it after this call.
        db_mater_insert(dbip, newp);
        struct zu_vls colors;
        zu_vls_init(&colors);
        // The whole table is written as one text attribute on _GLOBAL, since insertion may have
        // shortened, split or dropped other entries too.
        db_mater_to_vls(&colors, dbip);
        (void)db5_update_attribute("_GLOBAL", "regionid_colortable", zu_vls_cstr(&colors), dbip);
        zu_vls_free(&colors);
        return 0;
    }

    // v4: the colour records are rewritten, the old ones given up first.
    for (struct mater *mp = dbip->i->dbi_materials; mp; mp = mp->next) {
        // This must run before the insertion: an entry that the new range swallows is freed there,
        // and its file_addr, the one link to its record, would go with it.
        if (mp->file_addr != 0) color_zaprec(msg, dbip, mp);
    }
    db_mater_insert(dbip, newp);
    // Every entry is written, not just the new one, because all the records with an address were
    // given up above and neighbours may have new bounds.
    for (struct mater *mp = dbip->i->dbi_materials; mp; mp = mp->next) color_putrec(msg, dbip, mp);
    return 0;
}

// Handles "put name type [attribute value ...]". A default object of the type is made in memory,
// adjusted by the remaining words and then written under name, so an error in an attribute leaves
// the database unchanged.
int rt_cmd_put(struct zu_vls *msg, struct rt_wdb *wdbp, int argc, const char **argv) {
    if (!wdbp || !argv || argc < 3 || !wdbp->wdb_dbip) return 1;
    RT_CK_WDB(wdbp);
    struct db_i *dbip = wdbp->wdb_dbip;
    RT_CK_DBI(dbip);
    if (dbip->dbi_read_only) {
        say(msg, "rt_cmd_put: database is read-only\n");
        return 1;
    }
    if (!argv[0] || strcmp(argv[0], "put") != 0) {
        say(msg, "rt_cmd_put: incorrect command found: %s\n", argv[0] ? argv[0] : "");
        return 1;
    }
    const char *name = argv[1];
    if (!name || db_lookup(dbip, name, 0)) {
        say(msg, "rt_cmd_put: %s already exists", name ? name : "");
        return 1;
    }

    char type[16];
    memset(type, 0, sizeof(type));
    const char *tw = argv[2] ? argv[2] : "";
    // At most 15 characters are copied into the zeroed 16-byte buffer, so type stays terminated.
    // Lower case lets "COMB" and "comb" find the same row.
    for (size_t i = 0; i < 15 && tw[i]; i++) type[i] = (char)tolower((unsigned char)tw[i]);

    const struct rt_functab *ftp = OBJ;
    // The table ends at a row whose ft_magic is 0; stopping there means that no label matched. The
    // comparison covers at most eight characters.
    for (; ftp->ft_magic != 0; ftp++) {
        if (zu_strncmp(type, ftp->ft_label, 8) == 0) break;
    }
    if (ftp->ft_magic == 0) {
        say(msg, "rt_cmd_put: %s is an unknown object type.", type);
        return 1;
    }
    RT_CK_FUNCTAB(ftp);

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (ftp->ft_make)
        ftp->ft_make(ftp, &intern, 0.0);
    else
        rt_generic_make(ftp, &intern);

    struct zu_vls scratch;
    zu_vls_init(&scratch);
    // ft_adjust may insist on a real string, as rt_comb_adjust does by checking its magic number,
    // so scratch stands in when the caller passes no msg.
    struct zu_vls *out = msg ? msg : &scratch;
    // A type without ft_adjust cannot be put at all, even with no attributes given. Otherwise the
    // lowest bit of the result marks an error, and the first three words are skipped because they
    // are command, name and type.
    if (!ftp->ft_adjust || (ftp->ft_adjust(out, &intern, argc - 3, argv + 3) & 1)) {
        say(msg, "rt_cmd_put: error calling ft_adjust");
        rt_db_free_internal(&intern);
        zu_vls_free(&scratch);
        return 1;
    }
    zu_vls_free(&scratch);

    if (wdb_put_internal(wdbp, name, &intern, 1.0) < 0) {
        say(msg, "rt_cmd_put: wdb_put_internal(%s)", name);
        rt_db_free_internal(&intern);
        return 1;
    }
    // The writer has taken the internal form; releasing the emptied record does nothing.
    rt_db_free_internal(&intern);
    return 0;
}

int rt_cmd_title(struct zu_vls *msg, struct db_i *dbip, int argc, const char **argv) {
    if (!dbip || argc < 1 || !argv) return 1;
    RT_CK_DBI(dbip);
    if (!argv[0] || strcmp(argv[0], "title") != 0) {
        say(msg, "rt_cmd_title: incorrect command found: %s\n", argv[0] ? argv[0] : "");
        return 1;
    }
    // The query comes before the read-only test, so the title of a read-only database can still be
    // shown.
    if (argc == 1) {
        say(msg, "%s", dbip->dbi_title ? dbip->dbi_title : "");
        return 0;
    }
    if (dbip->dbi_read_only) {
        say(msg, "rt_cmd_title: database is read-only\n");
        return 1;
    }
    struct zu_vls title;
    zu_vls_init(&title);
    zu_vls_from_argv(&title, argc - 1, argv + 1);
    // The title and the units are updated by the same call, so the present factor is passed along
    // to keep the units as they are.
    int ret = db_update_ident(dbip, zu_vls_cstr(&title), dbip->dbi_local2base);
    zu_vls_free(&title);
    if (ret < 0) {
        say(msg, "rt_cmd_title: unable to change database title");
        return 1;
    }
    return 0;
}

// Without an argument, or with -s or -t, this only reports and so also works on a read-only
// database. Other arguments are taken as a unit name to switch to.
int rt_cmd_units(struct zu_vls *msg, struct db_i *dbip, int argc, const char **argv) {
    if (!argv || !dbip || (argc != 1 && argc != 2)) return 1;
    RT_CK_DBI(dbip);
    if (!argv[0] || strcmp(argv[0], "units") != 0) {
        say(msg, "rt_cmd_units: incorrect command found: %s\n", argv[0] ? argv[0] : "");
        return 1;
    }
    const char *arg = argc == 2 ? argv[1] : nullptr;
    // No argument gives a full sentence, while -s gives the bare unit name.
    if (!arg || strcmp(arg, "-s") == 0) {
        const char *name = zu_units_string(dbip->dbi_local2base);
        if (!name) name = "Unknown_unit";
        if (arg) {
            say(msg, "%s", name);
        } else if (msg) {
            zu_vls_printf(msg, "You are editing in '%s'.  1 %s = %g mm \n", name, name,
                          dbip->dbi_local2base);
        }
        return 0;
    }
    if (strcmp(arg, "-t") == 0) {
        struct zu_vls *list = zu_units_strings_vls();
        say(msg, "%s", zu_vls_cstr(list));
        zu_vls_vlsfree(list);
        return 0;
    }
    if (dbip->dbi_read_only) {
        say(msg, "rt_cmd_units: database is read-only\n");
        return 1;
    }
    double loc2mm = zu_mm_value(arg);
    // Rejecting zero and negative values also protects the division that sets dbi_base2local
    // below.
    if (loc2mm <= 0) {
        say(msg, "%s: unrecognized unit\nvalid units: <um|mm|cm|m|km|in|ft|yd|mi>\n", arg);
        return 1;
    }
    // The identification call replaces dbi_title, so it is handed a copy of the present title.
    std::string title = dbip->dbi_title ? dbip->dbi_title : "";
    // A failed write is just a warning: the new units still take effect in memory, and the command
    // returns 0.
    if (db_update_ident(dbip, title.c_str(), loc2mm) < 0)
        say(msg, "rt_cmd_units:  warning - unable to stash working units into database\n");
    dbip->dbi_local2base = loc2mm;
    // The two factors must stay reciprocal, so change them together. For inches, dbi_local2base is
    // 25.4 and dbi_base2local about 0.03937.
    dbip->dbi_base2local = 1.0 / loc2mm;
    const char *name = zu_units_string(loc2mm);
    if (!name) name = "Unknown_unit";
    if (msg)
        zu_vls_printf(msg, "You are now editing in '%s'.  1 %s = %g mm \n", name, name, loc2mm);
    return 0;
}

}  // extern "C"
