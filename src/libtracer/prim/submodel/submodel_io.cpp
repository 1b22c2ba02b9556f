// Submodel storage (the text of its keys as a v5 body or a v4 string solid), release,
// description, the made record, the matrix slot and the resolution of the sub-database path.

#include <ctype.h>
#include <stddef.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/submodel.h>
#include <zn/mat.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include <string>

#include "../cell_grid_private.h"
#include "../marker_private.h"

// Moves a submodel record between memory and its stored text, and supplies the other operations on
// that record. This one table names the stored keys and serves both directions: import_text parses
// through it and export_text prints through it, while the v4 and v5 entry points differ only in
// how the text is unwrapped or wrapped. The matrix and the database pointer have no row here, so
// they never reach the text; an import takes them from its arguments. A record made by an import
// or by rt_submodel_make is given back through rt_submodel_ifree.
extern "C" const struct zu_structparse rt_submodel_parse[] = {
    {"%V", 1, "file", offsetof(rt_submodel_internal, file), nullptr, nullptr, nullptr},
    {"%V", 1, "treetop", offsetof(rt_submodel_internal, treetop), nullptr, nullptr, nullptr},
    {"%d", 1, "meth", offsetof(rt_submodel_internal, meth), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

// Does not look at idb_type, so export_text tests the type before it calls this. The record stays
// owned by ip.
const rt_submodel_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<const rt_submodel_internal *>(ip->idb_ptr);
    RT_SUBMODEL_CK_MAGIC(sip);
    return sip;
}

// The strings live inside the record and must go before it. dbip is only forgotten, not closed,
// because the record borrows it. The caller has to clear its own idb_ptr afterwards.
void free_record(rt_submodel_internal *sip) {
    zu_vls_free(&sip->file);
    zu_vls_free(&sip->treetop);
    sip->magic = 0;
    sip->dbip = nullptr;
    zu_free(sip, "submodel ifree");
}

// Reads the stored text into a new record of ip; 0, or -2 (the record dropped).
int import_text(rt_db_internal *ip, const char *text, size_t len, const mat_t mat,
                const db_i *dbip) {
    auto *sip = special::new_record<rt_submodel_internal>(ip, ID_SUBMODEL,
                                                          RT_SUBMODEL_INTERNAL_MAGIC,
                                                          "rt_submodel_internal");
    // Both strings must be initialised before the parse, since the parser fills them and
    // free_record releases them even when the parse fails.
    zu_vls_init(&sip->file);
    zu_vls_init(&sip->treetop);
    // Stands when the text has no meth key. A text that gives only treetop is accepted, with an
    // empty file and meth 0.
    sip->meth = 0;
    MAT_COPY(sip->subm2m, mat ? mat : zn_mat_identity);
    sip->dbip = dbip;

    // The text arrives as a pointer and a length, so it is copied into a string of its own for the
    // parser.
    zu_vls str;
    zu_vls_init(&str);
    zu_vls_strncpy(&str, text, len);
    const int parsed = zu_struct_parse(&str, rt_submodel_parse, sip, nullptr);
    zu_vls_free(&str);
    int ret = 0;
    if (parsed < 0) {
        ret = -2;
    } else if (zu_vls_strlen(&sip->treetop) == 0) {
        zu_log("rt_submodel_import4() treetop= must be specified\n");
        ret = -2;
    }
    // Without this reset ip would keep pointing at the freed record.
    if (ret != 0) {
        free_record(sip);
        ip->idb_ptr = nullptr;
        ip->idb_type = 0;
    }
    return ret;
}

// Returns -1 for a foreign type or an empty tree top, in both cases before anything is written to
// ep. Here dbip may be null, whereas the imports check it unconditionally.
int export_text(zu_external *ep, const rt_db_internal *ip, const db_i *dbip, bool v4) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
    if (ip->idb_type != ID_SUBMODEL) return -1;
    const rt_submodel_internal *sip = record_of(ip);
    // The import takes no submodel without a tree top: write none either.
    if (zu_vls_strlen(&sip->treetop) == 0) {
        zu_log("rt_submodel_export4() treetop= must be specified\n");
        return -1;
    }
    zu_vls text;
    zu_vls_init(&text);
    zu_vls_struct_print(&text, rt_submodel_parse, sip);
    if (v4)
        cell_grid::export_v4(ep, "submodel", &text);
    else
        cell_grid::export_v5(ep, "submodel", &text);
    zu_vls_free(&text);
    return 0;
}

}  // namespace

extern "C" {

// With ref "/db/top.g", the file "parts/a.g" is joined as "/db/parts/a.g". A null or empty file
// leaves out empty. Since out is cleared before file is read, file must not point into out's own
// text.
void rt_submodel_resolve_path(struct zu_vls *out, const char *file, const char *ref) {
    zu_vls_trunc(out, 0);
    if (!file || !*file) return;
    // "C:/a.g" counts as absolute, but "C:a.g" is taken as relative. The tests run left to right,
    // so a one-letter name stops at its terminator and file[2] is not read. The cast keeps isalpha
    // defined for bytes above 127.
    const bool absolute = file[0] == '/' || (isalpha((unsigned char)file[0]) && file[1] == ':' &&
                                             file[2] == '/');
    if (absolute || !ref || !*ref) {
        zu_vls_strcpy(out, file);
        return;
    }
    // The directory string is owned here and can be released once joined holds its copy.
    char *dir = zu_path_dirname(ref);
    const std::string joined = std::string(dir ? dir : ".") + "/" + file;
    if (dir) zu_free(dir, "dirname");
    const char *norm = zu_path_normalize(joined.c_str());
    zu_vls_strcpy(out, norm ? norm : joined.c_str());
}

int rt_submodel_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                        const struct db_i *dbip) {
    special::check_io(ip, ep, nullptr);
    RT_CK_DBI(dbip);
    const char *text;
    size_t len;
    cell_grid::v5_text(ep, &text, &len);
    return import_text(ip, text, len, mat, dbip);
}

// The unnamed factor is unused because none of the stored keys is a length.
int rt_submodel_export5(struct zu_external *ep, const struct rt_db_internal *ip, double,
                        const struct db_i *dbip) {
    return export_text(ep, ip, dbip, false);
}

// Gives -1 when no text can be taken from the solid, before a record is created, and -2 when the
// text itself is rejected.
int rt_submodel_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                        const struct db_i *dbip) {
    special::check_io(ip, ep, nullptr);
    RT_CK_DBI(dbip);
    const char *text;
    size_t len;
    if (!cell_grid::v4_text(ep, "rt_submodel_import4", &text, &len)) return -1;
    return import_text(ip, text, len, mat, dbip);
}

int rt_submodel_export4(struct zu_external *ep, const struct rt_db_internal *ip, double,
                        const struct db_i *dbip) {
    return export_text(ep, ip, dbip, true);
}

void rt_submodel_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<rt_submodel_internal *>(ip->idb_ptr);
    RT_SUBMODEL_CK_MAGIC(sip);
    free_record(sip);
    ip->idb_ptr = nullptr;
}

int rt_submodel_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                         double) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_submodel_internal *sip = record_of(ip);
    zu_vls_strcat(str, "instanced submodel (SUBMODEL)\n");
    if (verbose)
        zu_vls_printf(str, "\tfile='%s', treetop='%s', meth=%d\n", zu_vls_addr(&sip->file),
                      zu_vls_addr(&sip->treetop), sip->meth);
    return 0;
}

// The tree top starts empty, so export_text refuses the new record until one has been set.
void rt_submodel_make(const struct rt_functab *ftp, struct rt_db_internal *ip, double) {
    RT_CK_FUNCTAB(ftp);
    RT_CK_DB_INTERNAL(ip);
    auto *sip = special::new_record<rt_submodel_internal>(ip, ID_SUBMODEL,
                                                          RT_SUBMODEL_INTERNAL_MAGIC,
                                                          "rt_submodel_internal");
    zu_vls_init(&sip->file);
    zu_vls_init(&sip->treetop);
}

int rt_submodel_params(struct rt_parameter_set *, const struct rt_db_internal *) {
    return 0;
}

// Replaces the stored matrix instead of multiplying onto it, so applying two matrices in turn
// keeps only the second. A null op or mat changes nothing and still returns 0.
int rt_submodel_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *) {
    if (!op || !mat) return 0;
    RT_CK_DB_INTERNAL(op);
    auto *sip = static_cast<rt_submodel_internal *>(op->idb_ptr);
    RT_SUBMODEL_CK_MAGIC(sip);
    MAT_COPY(sip->subm2m, mat);
    return 0;
}

}  // extern "C"
