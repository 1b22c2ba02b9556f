// The attribute block of v5 objects: conversion from and to attribute sets, rewriting the
// attributes of a stored object, and the database identification kept in _GLOBAL.

#include <stdio.h>
#include <string.h>

#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "dir_private.h"

namespace {

// Stands in an empty string for a null one, so that the strlen, memcpy and printf calls below can
// take titles, names and values unchecked.
const char *or_empty(const char *s) { return s ? s : ""; }

const char *filename_of(const struct db_i *dbip) {
    return dbip->dbi_filename ? dbip->dbi_filename : "(in memory)";
}

// Counts the pairs of a block; -1 when the block is malformed (reported unless `quiet`).
long count_pairs(const unsigned char *buf, size_t nbytes, bool quiet = false) {
    // The smallest block that holds a pair has four bytes: a one-letter name, its NUL, the NUL of
    // an empty value and the closing NUL. A shorter one is turned down here without a log line,
    // whatever `quiet` says.
    if (nbytes < 4 || !buf) return -1;
    const unsigned char *cp = buf;
    const unsigned char *end = buf + nbytes;
    long count = 0;
    for (;;) {
        if (cp >= end) {
            if (!quiet)
                zu_log("db5_import_attributes() ran off end of buffer, database is probably "
                       "corrupted\n");
            return -1;
        }
        // A NUL where a name would start ends the pairs. In the five bytes a NUL b NUL NUL, cp
        // stands on index 4 after one pair, which is end - 1, so the result is 1. Four NULs stop
        // at index 0 instead of 3 and give -1.
        if (*cp == '\0') break;
        // The name, then the value, each up to its NUL, which must lie inside the block.
        for (int part = 0; part < 2; part++) {
            // A name whose NUL is the last byte leaves cp at end, with no bytes left for the
            // value; the test turns that into a failure before memchr is reached.
            const void *nul = cp < end ? memchr(cp, 0, (size_t)(end - cp)) : nullptr;
            if (!nul) {
                if (!quiet)
                    zu_log("db5_import_attributes() ran off end of buffer, database is probably "
                           "corrupted\n");
                return -1;
            }
            cp = (const unsigned char *)nul + 1;
        }
        count++;
    }
    // The NUL that ended the pairs must close the block.
    if (cp != end - 1) return -1;
    return count;
}

// When the new values name a material object, its physical "id" goes along as material_id.
void add_material_id(struct db_i *dbip, struct zu_attribute_value_set *avs) {
    // The words "(null)" and "del" count as naming no material, like a missing name. In these
    // cases, and when the material has no id, nothing is added here, so a material_id already
    // stored outlives the merge unless avs brings its own.
    const char *mname = zu_avs_get(avs, "material_name");
    if (!mname || strcmp(mname, "(null)") == 0 || strcmp(mname, "del") == 0) return;
    struct directory *mdp = db_lookup(dbip, mname, 0);
    // The entry's types tell a material without reading (and complaining about) other objects.
    if (!mdp || mdp->d_major_type != DB5_MAJORTYPE_ZARVIK || mdp->d_minor_type != ID_MATERIAL)
        return;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, mdp, dbip, nullptr) < 0) return;
    if (intern.idb_minor_type == ID_MATERIAL && intern.idb_ptr) {
        const struct rt_material_internal *mat =
            static_cast<const struct rt_material_internal *>(intern.idb_ptr);
        const char *id = zu_avs_get(&mat->physical, "id");
        // id points into the material held by intern, so it has to go into avs before intern is
        // freed.
        if (id) zu_avs_add(avs, "material_id", id);
    }
    rt_db_free_internal(&intern);
}

// kReplace leaves the stored attributes undecoded, so a block that makes kUpdate fail with -8 does
// not stop it. kUpdate merges, which can add or change a pair but not drop one.
enum class AttrOp { kReplace, kUpdate };

// Reads the object of dp, gives it the new attributes (exactly avs, or avs merged into the stored
// ones) and writes it back.
int rewrite_attributes(struct directory *dp, struct zu_attribute_value_set *avs, struct db_i *dbip,
                       AttrOp op) {
    // Failures before the write return -1 for a read-only database, -2 when the object cannot be
    // read, -3 when it cannot be decoded and -8 for malformed stored attributes, and they leave
    // avs to the caller. Once the write has been tried, avs is freed whether or not it succeeded,
    // so callers cannot count on its pairs afterwards.
    const char *who = op == AttrOp::kReplace ? "db5_replace_attributes" : "db5_update_attributes";
    RT_CK_DIR(dp);
    ZU_CK_MAGIC(avs, ZU_AVS_MAGIC, "zu_attribute_value_set");
    RT_CK_DBI(dbip);

    if (rt_debug & RT_DEBUG_DB) {
        zu_log("%s(%s) dbip=%p\n", who, dp->d_namep, (const void *)dbip);
        zu_avs_print(avs, "new attributes");
    }
    if (dbip->dbi_read_only) {
        zu_log("%s(%s):  READ-ONLY file\n", who, filename_of(dbip));
        return -1;
    }

    struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (db_get_external(&ext, dp, dbip) < 0) return -2;

    struct db5_raw_internal raw;
    // Rebuilding keeps the stored compression codes, and only uncompressed parts can be built:
    // an object that claims compression cannot be rewritten, so it is refused like damage.
    if (db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes) == nullptr ||
        raw.a_zzz != DB5_ZZZ_UNCOMPRESSED || raw.b_zzz != DB5_ZZZ_UNCOMPRESSED) {
        zu_log("%s(%s):  import failure\n", who, dp->d_namep);
        zu_free_external(&ext);
        return -3;
    }

    struct zu_attribute_value_set merged;
    // Initialised for both operations, so that the one zu_avs_free at the end also serves
    // kReplace, where merged stays empty.
    zu_avs_init_empty(&merged);
    const struct zu_attribute_value_set *newset = avs;
    if (op == AttrOp::kUpdate) {
        if (raw.a_present && db5_import_attributes(&merged, &raw.attributes) < 0) {
            zu_log("db5_update_attributes(%s):  mal-formed attributes in database\n", dp->d_namep);
            zu_avs_free(&merged);
            zu_free_external(&ext);
            return -8;
        }
        // This extends the caller's own set, and has to come before the merge or material_id would
        // not reach newset.
        add_material_id(dbip, avs);
        zu_avs_merge(&merged, avs);
        newset = &merged;
    }

    struct zu_external attr_ext;
    db5_export_attributes(&attr_ext, newset);

    struct zu_external out;
    // Flags, name hiding, types and body are carried over from the stored object, while the name
    // comes from the directory entry. What changes is the attribute block.
    db5_export_object3(&out, raw.h_dli, dp->d_namep, raw.h_name_hidden, &attr_ext, &raw.body,
                       raw.major_type, raw.minor_type, raw.a_zzz, raw.b_zzz);

    const int ret = db_put_external5(&out, dp, dbip);
    if (ret < 0) zu_log("%s(%s):  db_put_external5() failure\n", who, dp->d_namep);

    zu_free_external(&attr_ext);
    zu_free_external(&out);
    // raw was decoded out of ext, so ext is kept until the new object has been built and written.
    zu_free_external(&ext);
    zu_avs_free(&merged);
    zu_avs_free(avs);
    return ret;
}

void add_ident_pairs(struct zu_attribute_value_set *avs, const char *title, double local2mm) {
    char units[64];
    // Twenty-five digits after the point are more than a double needs to read back unchanged: 1.0
    // becomes a 1, the point, 25 zeros and e+00. The longest result, with a sign and a three-digit
    // exponent, has 33 characters and fits the buffer.
    snprintf(units, sizeof(units), "%.25e", local2mm);
    zu_avs_add(avs, "title", or_empty(title));
    zu_avs_add(avs, "units", units);
}

}  // namespace

int rt_db5_import_attributes_quiet(struct zu_attribute_value_set *avs,
                                   const struct zu_external *ap) {
    // Counting first means that a malformed block returns before avs is touched. A repeated name
    // is found later, and avs is then freed. After success the caller has to free it.
    const long count = count_pairs(ap->ext_buf, ap->ext_nbytes, true);
    if (count < 0) return -1;

    zu_avs_init(avs, (size_t)count, "db5_import_attributes");
    const char *cp = (const char *)ap->ext_buf;
    // The bare strlen calls rely on count_pairs having found both NULs of these count pairs inside
    // the block.
    for (long i = 0; i < count; i++) {
        const char *name = cp;
        const char *value = name + strlen(name) + 1;
        cp = value + strlen(value) + 1;
        zu_avs_add(avs, name, value);
    }
    // A name that occurs twice leaves fewer pairs than were read.
    if (avs->count != (size_t)count) {
        zu_avs_free(avs);
        return -1;
    }
    return (int)count;
}

extern "C" {

// The quiet decoder does the work and its pair count is passed on; 0 cannot come from an empty
// block, which is refused as too short.
int db5_import_attributes(struct zu_attribute_value_set *avs, const struct zu_external *ap) {
    ZU_CK_MAGIC(ap, ZU_EXTERNAL_MAGIC, "zu_external");
    const int ret = rt_db5_import_attributes_quiet(avs, ap);
    if (ret < 0) {
        // Decoded again to report what is wrong.
        count_pairs(ap->ext_buf, ap->ext_nbytes);
        return -1;
    }
    if (zu_debug & ZU_DEBUG_AVS) zu_avs_print(avs, "db5_import_attributes");
    return ret;
}

void db5_export_attributes(struct zu_external *ext, const struct zu_attribute_value_set *avs) {
    ZU_CK_MAGIC(avs, ZU_AVS_MAGIC, "zu_attribute_value_set");
    // ext is filled in whole, so it may come in uninitialised. With no pair to write it ends as a
    // null buffer of zero bytes; otherwise the caller owns the buffer and releases it with
    // zu_free_external.
    ext->ext_magic = ZU_EXTERNAL_MAGIC;
    ext->ext_nbytes = 0;
    ext->ext_buf = nullptr;
    if (avs->count == 0) return;

    if (zu_debug & ZU_DEBUG_AVS) zu_avs_print(avs, "db5_export_attributes");

    // A pair without a name cannot be written (it would read as the closing NUL): it is left out.
    size_t need = 0;
    for (size_t i = 0; i < avs->count; i++) {
        const char *name = or_empty(avs->avp[i].name);
        if (!name[0]) continue;
        // The 2 stands for the NULs after name and value. The pair units and mm needs 5 + 2 + 2 =
        // 9 bytes, and the closing NUL added after the loop makes the block 10.
        need += strlen(name) + strlen(or_empty(avs->avp[i].value)) + 2;
    }
    if (need == 0) return;
    need += 1;

    unsigned char *buf = (unsigned char *)zu_calloc(1, need, "external attributes");
    unsigned char *cp = buf;
    for (size_t i = 0; i < avs->count; i++) {
        const char *name = or_empty(avs->avp[i].name);
        // Both loops have to skip the same pairs, or the copy would not match the size computed
        // above.
        if (!name[0]) continue;
        const char *value = or_empty(avs->avp[i].value);
        const size_t nlen = strlen(name) + 1, vlen = strlen(value) + 1;
        memcpy(cp, name, nlen);
        cp += nlen;
        memcpy(cp, value, vlen);
        cp += vlen;
    }
    *cp++ = '\0';
    ZU_ASSERT((size_t)(cp - buf) == need);
    ext->ext_buf = buf;
    ext->ext_nbytes = need;
}

int db5_replace_attributes(struct directory *dp, struct zu_attribute_value_set *avs,
                           struct db_i *dbip) {
    return rewrite_attributes(dp, avs, dbip, AttrOp::kReplace);
}

int db5_update_attributes(struct directory *dp, struct zu_attribute_value_set *avs,
                          struct db_i *dbip) {
    return rewrite_attributes(dp, avs, dbip, AttrOp::kUpdate);
}

int db5_update_attribute(const char *obj_name, const char *aname, const char *value,
                         struct db_i *dbip) {
    RT_CK_DBI(dbip);
    struct directory *dp = db_lookup(dbip, obj_name, 1);
    if (!dp) return -1;
    struct zu_attribute_value_set avs;
    zu_avs_init(&avs, 2, "db5_update_attribute");
    zu_avs_add(&avs, aname, value);
    const int ret = db5_update_attributes(dp, &avs, dbip);
    // Needed for the early returns of rewrite_attributes, which leave the pair in avs.
    zu_avs_free(&avs);
    return ret;
}

int db5_update_ident(struct db_i *dbip, const char *title, double local2mm) {
    RT_CK_DBI(dbip);

    struct directory *dp = db_lookup(dbip, DB5_GLOBAL_OBJECT_NAME, 0);
    if (!dp) {
        zu_log("db5_update_ident() WARNING: %s object is missing, creating new one.\nYou may have "
               "lost important global state when you deleted this object.\n",
               DB5_GLOBAL_OBJECT_NAME);
        struct zu_external global;
        // The replacement starts with a hidden name and neither attributes nor body; the update
        // further down gives it title and units, just as for an existing object.
        db5_export_object3(&global, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT,
                           DB5_GLOBAL_OBJECT_NAME, 1, nullptr, nullptr,
                           DB5_MAJORTYPE_ATTRIBUTE_ONLY, 0, DB5_ZZZ_UNCOMPRESSED,
                           DB5_ZZZ_UNCOMPRESSED);
        unsigned char minor = 0;
        // Nothing is stored yet, so the entry gets a phony address and length 0 until the write
        // below.
        dp = db_diradd(dbip, DB5_GLOBAL_OBJECT_NAME, RT_DIR_PHONY_ADDR, 0, 0, &minor);
        if (dp) dp->d_major_type = DB5_MAJORTYPE_ATTRIBUTE_ONLY;
        if (!dp || db_put_external(&global, dp, dbip) < 0) {
            zu_log("db5_update_ident() unable to create replacement %s object!\n",
                   DB5_GLOBAL_OBJECT_NAME);
            // The entry has no object behind it: leaving it would make later opens and lookups
            // believe that _GLOBAL exists.
            if (dp) db_dirdelete(dbip, dp);
            zu_free_external(&global);
            return -1;
        }
        zu_free_external(&global);
    }

    struct zu_attribute_value_set avs;
    zu_avs_init(&avs, 4, "db5_update_ident");
    add_ident_pairs(&avs, title, local2mm);
    // Merging instead of replacing keeps the other attributes held in _GLOBAL.
    const int ret = db5_update_attributes(dp, &avs, dbip);
    zu_avs_free(&avs);

    // Copy before freeing: callers may pass the database's own title.
    char *new_title = zu_strdup(or_empty(title));
    zu_free(dbip->dbi_title, "replaced dbi_title with new");
    dbip->dbi_title = new_title;
    return ret;
}

int db5_fwrite_ident(FILE *fp, const char *title, double local2mm) {
    // Checked before the first write, so a refused scale leaves fp untouched.
    if (local2mm <= 0) {
        zu_log("db5_fwrite_ident(%s, %g) local2mm <= 0\n", or_empty(title), local2mm);
        return -1;
    }

    struct zu_external out;
    // The stream gets two objects in a fixed order: a header with no name, attributes or body,
    // then _GLOBAL with title and units. No db_i is involved, so this works before a database is
    // open.
    db5_export_object3(&out, DB5HDR_HFLAGS_DLI_HEADER_OBJECT, nullptr, 0, nullptr, nullptr,
                       DB5_MAJORTYPE_RESERVED, 0, DB5_ZZZ_UNCOMPRESSED, DB5_ZZZ_UNCOMPRESSED);
    const int hdr_ret = zu_fwrite_external(fp, &out);
    zu_free_external(&out);
    if (hdr_ret < 0) return -1;

    struct zu_attribute_value_set avs;
    zu_avs_init(&avs, 4, "db5_fwrite_ident");
    add_ident_pairs(&avs, title, local2mm);
    struct zu_external attr;
    db5_export_attributes(&attr, &avs);
    db5_export_object3(&out, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, DB5_GLOBAL_OBJECT_NAME, 1,
                       &attr, nullptr, DB5_MAJORTYPE_ATTRIBUTE_ONLY, 0, DB5_ZZZ_UNCOMPRESSED,
                       DB5_ZZZ_UNCOMPRESSED);
    const int ret = zu_fwrite_external(fp, &out);
    zu_free_external(&out);
    zu_free_external(&attr);
    zu_avs_free(&avs);
    return ret < 0 ? -1 : 0;
}

}  // extern "C"
