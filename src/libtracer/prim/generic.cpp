// Generic slots of the primitive function table: they know a type only through its row (its
// storage slots, parse table, internal size and magic).

#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

namespace {

// The row of `ip`: its function-table pointer, which must carry the row magic.
const rt_functab *row_of(const rt_db_internal *ip) {
    // Checked first because the row pointer is read out of this structure.
    RT_CK_DB_INTERNAL(ip);
    RT_CK_FUNCTAB(ip->idb_functab);
    return ip->idb_functab;
}

// The magic tells whether the set was ever initialised; callers look at count only after this.
bool avs_is_set(const zu_attribute_value_set *avs) {
    return avs->magic == ZU_AVS_MAGIC;
}

// Index of `ftp` in OBJ, or 0 when it is not one of its rows.
int index_of_row(const rt_functab *ftp) {
    // The bound is inclusive, so OBJ must have an entry at ID_MAXIMUM. Rows are matched by
    // address; a copy of a row is not found.
    for (int i = 0; i <= ID_MAXIMUM; i++) {
        if (&OBJ[i] == ftp) return i;
    }
    return 0;
}

}  // namespace

// Transforms by writing the object out and reading it back with mat, so the importer does the
// actual matrix work. Returns 0, or -1 after logging. Failures up to the export leave ip
// unreleased; if the import fails after a release, the input is gone.
extern "C" int rt_generic_xform(struct rt_db_internal *op, const mat_t mat,
                                struct rt_db_internal *ip, int release, struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    RT_CK_DBI(dbip);
    const rt_functab *ft = row_of(ip);
    int version = db_version(dbip);

    // Only the two storage formats can carry an object through export and import.
    if (version != 5 && version != 4) {
        zu_log("ERROR:  %s cannot be transformed in a database of version %d\n", ft->ft_name,
               version);
        return -1;
    }
    // Both functions come from the same format and are fetched while ip still holds its row.
    auto exporter = version == 5 ? ft->ft_export5 : ft->ft_export4;
    auto importer = version == 5 ? ft->ft_import5 : ft->ft_import4;

    // Refuse a type that cannot come back in before the input is released.
    if (!exporter) {
        zu_log("ERROR:  %s export failure\n", ft->ft_name);
        return -1;
    }
    if (!importer) {
        zu_log("ERROR:  solid import failure\n");
        return -1;
    }

    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    // The factor 1.0 leaves lengths unscaled, so the matrix is the only change on the way through.
    if (exporter(&ext, ip, 1.0, dbip) < 0) {
        zu_log("ERROR:  %s export failure\n", ft->ft_name);
        zu_free_external(&ext);
        return -1;
    }

    // With op == ip the old record must be released even if release is 0, since initialising op
    // would overwrite the only pointer to it.
    bool consumed = release || op == ip;
    if (version == 5) {
        // Keep a copy of the attributes while the input is released.
        zu_attribute_value_set saved;
        zu_avs_init_empty(&saved);
        if (consumed) {
            if (avs_is_set(&ip->idb_attrs)) {
                zu_avs_init(&saved, ip->idb_attrs.count, "rt_generic_xform saved attributes");
                zu_avs_merge(&saved, &ip->idb_attrs);
            }
            // Has to follow both the export, which reads the record, and the copy of the
            // attributes.
            rt_db_free_internal(ip);
        }
        RT_DB_INTERNAL_INIT(op);
        if (consumed) {
            // An empty set is not copied; op then keeps what RT_DB_INTERNAL_INIT gave it.
            if (saved.count > 0) {
                zu_avs_init(&op->idb_attrs, saved.count, "rt_generic_xform attributes");
                zu_avs_merge(&op->idb_attrs, &saved);
            }
            zu_avs_free(&saved);
        } else if (avs_is_set(&ip->idb_attrs)) {
            zu_avs_init(&op->idb_attrs, ip->idb_attrs.count, "rt_generic_xform attributes");
            zu_avs_merge(&op->idb_attrs, &ip->idb_attrs);
        }
    } else {
        // Nothing is saved in this branch, so op receives no attributes from ip.
        if (consumed) rt_db_free_internal(ip);
        RT_DB_INTERNAL_INIT(op);
    }

    if (importer(op, &ext, mat, dbip) < 0) {
        zu_log("ERROR:  solid import failure\n");
        zu_free_external(&ext);
        return -1;
    }
    zu_free_external(&ext);
    return 0;
}

// Sets only type, row and record pointer; the other fields of intern, its magic included, stay as
// the caller left them.
extern "C" void rt_generic_make(const struct rt_functab *ftp, struct rt_db_internal *intern) {
    intern->idb_major_type = 1;
    intern->idb_type = index_of_row(ftp);
    // index_of_row answers 0 both for row 0 and for an unknown row; this comparison tells them
    // apart.
    ZU_ASSERT(&OBJ[intern->idb_type] == ftp);
    intern->idb_functab = ftp;

    // A row whose record is too small to hold its magic makes no record.
    if (ftp->ft_internal_size < sizeof(uint32_t)) {
        intern->idb_ptr = nullptr;
        return;
    }
    // Zero-filled, so every field after the magic starts at zero. The magic goes into the first
    // four bytes, which requires the record type to begin with it.
    void *rec = zu_calloc(1, ftp->ft_internal_size, "rt_generic_make");
    *(uint32_t *)rec = ftp->ft_internal_magic;
    intern->idb_ptr = rec;
}

// Writes one attribute's bare value, or the label followed by all name and value pairs. Returns 0,
// or 1 with the reason in logstr.
extern "C" int rt_generic_get(struct zu_vls *logstr, const struct rt_db_internal *intern,
                              const char *attr) {
    const rt_functab *ft = row_of(intern);
    const zu_structparse *sp = ft->ft_parsetab;
    if (!sp) {
        zu_vls_printf(logstr,
                      "%s {a Tcl output routine for this type of object has not yet been "
                      "implemented}",
                      ft->ft_label);
        return 1;
    }
    if (attr) {
        if (zu_vls_struct_item_named(logstr, sp, attr, intern->idb_ptr, ' ') < 0) {
            zu_vls_printf(logstr, "Objects of type %s do not have a %s attribute.", ft->ft_label,
                          attr);
            return 1;
        }
        return 0;
    }
    zu_vls_strcat(logstr, ft->ft_label);
    // The table ends at the entry without a name.
    for (; sp->name; sp++) {
        zu_vls_printf(logstr, " %s", sp->name);
        // Multi-valued fields are braced: a table like rt_grip_parse gives the label, then V
        // {...}, N {...} and a bare L value.
        if (sp->sp_count > 1) {
            zu_vls_strcat(logstr, " {");
            zu_vls_struct_item(logstr, sp, intern->idb_ptr, ' ');
            zu_vls_strcat(logstr, "} ");
        } else {
            zu_vls_strcat(logstr, " ");
            zu_vls_struct_item(logstr, sp, intern->idb_ptr, ' ');
        }
    }
    return 0;
}

// Parsed values go straight into the record at idb_ptr, and the parser's status is returned
// unchanged.
extern "C" int rt_generic_adjust(struct zu_vls *logstr, struct rt_db_internal *intern, int argc,
                                 const char **argv) {
    const rt_functab *ft = row_of(intern);
    if (!ft->ft_parsetab) {
        zu_vls_printf(logstr, "%s type objects do not yet have a 'db put' (adjust) handler.",
                      ft->ft_label);
        return 1;
    }
    return zu_structparse_argv(logstr, argc, argv, ft->ft_parsetab, intern->idb_ptr, nullptr);
}

// Needs only the row, not an object, so the form can be asked for before any record exists.
extern "C" int rt_generic_form(struct zu_vls *logstr, const struct rt_functab *ftp) {
    RT_CK_FUNCTAB(ftp);
    if (!ftp->ft_parsetab) {
        zu_vls_printf(logstr,
                      "%s is a valid object type, but a 'form' routine has not yet been "
                      "implemented.",
                      ftp->ft_label);
        return 1;
    }
    zu_structparse_get_terse_form(logstr, ftp->ft_parsetab);
    return 0;
}
