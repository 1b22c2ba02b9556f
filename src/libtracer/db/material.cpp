// Material objects: a named material with physical, mechanical, optical and thermal property sets.

#include <string.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

// Bytes of each property block's big-endian length.
constexpr size_t kBlockLengthSize = 4;

// The block comes from zu_malloc rather than zu_calloc, so every field needs its own
// initialisation here; free_material and the readers count on texts and sets that are valid even
// if never filled.
rt_material_internal *new_material() {
    auto *mp =
        (rt_material_internal *)zu_malloc(sizeof(rt_material_internal), "rt_material_internal");
    mp->magic = RT_MATERIAL_MAGIC;
    zu_vls_init(&mp->name);
    zu_vls_init(&mp->parent);
    zu_vls_init(&mp->source);
    zu_avs_init_empty(&mp->physical);
    zu_avs_init_empty(&mp->mechanical);
    zu_avs_init_empty(&mp->optical);
    zu_avs_init_empty(&mp->thermal);
    return mp;
}

// Undoes new_material field by field, so it also works on a material that an import filled only in
// part. A field added to one function must be added to the other.
void free_material(rt_material_internal *mp, const char *label) {
    mp->magic = 0;
    zu_vls_free(&mp->name);
    zu_vls_free(&mp->parent);
    zu_vls_free(&mp->source);
    zu_avs_free(&mp->physical);
    zu_avs_free(&mp->mechanical);
    zu_avs_free(&mp->optical);
    zu_avs_free(&mp->thermal);
    zu_free(mp, label);
}

// A reader over the body that never steps past its end.
struct BodyReader {
    const uint8_t *p;
    // Bytes from p to the end of the body. A read moves both by the same amount, which keeps the
    // bounds tests true.
    size_t left;

    // Reads a NUL-terminated text into `out`; false when no NUL lies within the body.
    bool text(zu_vls *out) {
        // Also covers a body without a buffer, for which rt_material_import5 sets left to 0, so
        // memchr never gets that null pointer.
        if (left == 0) return false;
        const void *nul = memchr(p, '\0', left);
        if (!nul) return false;
        size_t n = (size_t)((const uint8_t *)nul - p);
        zu_vls_strncpy(out, (const char *)p, n);
        // The NUL is stepped over too: for the text ab, n is 2 and p moves by 3.
        p += n + 1;
        left -= n + 1;
        return true;
    }

    // Reads one length-prefixed property block into `set`; false when the length runs past the
    // body or the block does not decode.
    bool block(zu_attribute_value_set *set) {
        if (left < kBlockLengthSize) return false;
        size_t n = zu_glong(p);
        p += kBlockLengthSize;
        left -= kBlockLengthSize;
        // Comparing n with what is left, instead of adding it to p first, keeps a huge stored
        // length from forming a pointer outside the body. With 10 bytes left, a length of 10
        // passes and 11 fails.
        if (n > left) return false;
        // An empty block is valid and leaves the set as new_material made it.
        if (n > 0) {
            // The wrapper points into the body itself; it owns nothing and must not be freed.
            zu_external ext = {ZU_EXTERNAL_MAGIC, n, const_cast<uint8_t *>(p)};
            if (db5_import_attributes(set, &ext) < 0) return false;
        }
        p += n;
        left -= n;
        return true;
    }
};

void append_set(zu_vls *str, const char *title, const zu_attribute_value_set *set) {
    zu_vls_printf(str, "    %s properties\n", title);
    for (size_t i = 0; i < set->count; i++) {
        const char *name = set->avp[i].name;
        const char *value = set->avp[i].value;
        zu_vls_printf(str, "        %s:%s\n", name ? name : "NULL", value ? value : "NULL");
    }
}

zu_attribute_value_set *group_of(rt_material_internal *mp, const char *group) {
    if (strcmp(group, "physical") == 0) return &mp->physical;
    if (strcmp(group, "mechanical") == 0) return &mp->mechanical;
    if (strcmp(group, "optical") == 0) return &mp->optical;
    if (strcmp(group, "thermal") == 0) return &mp->thermal;
    return nullptr;
}

}  // namespace

// On success ip holds the new material until rt_material_ifree; on failure idb_ptr is null again
// and the answer is -1. Bytes after the last block are not looked at.
extern "C" int rt_material_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                   const mat_t mat, const struct db_i *dbip) {
    (void)mat;
    (void)dbip;
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");

    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_MATERIAL;
    ip->idb_functab = &OBJ[ID_MATERIAL];
    rt_material_internal *mp = new_material();
    ip->idb_ptr = mp;

    // Every text must end and every block must lie within the stored body.
    BodyReader in = {ep->ext_buf, ep->ext_buf ? ep->ext_nbytes : 0};
    // The order must mirror rt_material_export: three texts, then four blocks. Nothing in the body
    // names the fields, so a swap on one side would load values into the wrong place. The chain
    // stops at the first failure.
    if (!in.text(&mp->name) || !in.text(&mp->parent) || !in.text(&mp->source) ||
        !in.block(&mp->physical) || !in.block(&mp->mechanical) || !in.block(&mp->optical) ||
        !in.block(&mp->thermal)) {
        zu_log("rt_material_import5(): malformed material body\n");
        free_material(mp, "material ifree");
        ip->idb_ptr = nullptr;
        return -1;
    }
    return 0;
}

// Measures first and writes second, so one allocation of the exact size holds the body. With the
// name steel, no parent or source and four blocks of 0 bytes, the texts take 6 + 1 + 1 and the
// lengths 4 * 4, 24 bytes in all.
extern "C" int rt_material_export(struct zu_external *ep, const struct rt_db_internal *ip,
                                  double local2mm, const struct db_i *dbip) {
    (void)local2mm;
    (void)dbip;
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_MATERIAL) zu_bomb("rt_material_export() type not ID_MATERIAL");
    auto *mp = static_cast<const rt_material_internal *>(ip->idb_ptr);
    RT_CK_MATERIAL(mp);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");

    const zu_vls *texts[3] = {&mp->name, &mp->parent, &mp->source};
    const zu_attribute_value_set *sets[4] = {&mp->physical, &mp->mechanical, &mp->optical,
                                             &mp->thermal};
    zu_external blocks[4];
    size_t total = 0;
    for (const zu_vls *t : texts) total += zu_vls_strlen(t) + 1;
    for (int i = 0; i < 4; i++) {
        blocks[i] = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        db5_export_attributes(&blocks[i], sets[i]);
        total += kBlockLengthSize + blocks[i].ext_nbytes;
    }

    ep->ext_nbytes = total;
    ep->ext_buf = (uint8_t *)zu_malloc(total, "material external");
    uint8_t *cp = ep->ext_buf;
    for (const zu_vls *t : texts) {
        size_t n = zu_vls_strlen(t);
        memcpy(cp, zu_vls_cstr(t), n);
        cp[n] = '\0';
        cp += n + 1;
    }
    for (zu_external &b : blocks) {
        // The length is written even for an empty block, since the reader expects four of them.
        cp = zu_plong(cp, (uint32_t)b.ext_nbytes);
        if (b.ext_nbytes > 0) memcpy(cp, b.ext_buf, b.ext_nbytes);
        cp += b.ext_nbytes;
        zu_free_external(&b);
    }
    return 0;
}

extern "C" void rt_material_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *mp = static_cast<rt_material_internal *>(ip->idb_ptr);
    RT_CK_MATERIAL(mp);
    free_material(mp, "material ifree");
    ip->idb_ptr = nullptr;
}

// Appends to str without clearing it; the property sets appear only when verbose is nonzero.
extern "C" int rt_material_describe(struct zu_vls *str, const struct rt_db_internal *ip,
                                    int verbose, double mm2local) {
    (void)mm2local;
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *mp = static_cast<const rt_material_internal *>(ip->idb_ptr);
    RT_CK_MATERIAL(mp);

    zu_vls_strcat(str, "material (MATERIAL)\n");
    zu_vls_printf(str, "    name: %s\n", zu_vls_cstr(&mp->name));
    zu_vls_printf(str, "    parent: %s\n", zu_vls_cstr(&mp->parent));
    zu_vls_printf(str, "    source: %s\n", zu_vls_cstr(&mp->source));
    if (verbose) {
        append_set(str, "physical", &mp->physical);
        append_set(str, "mechanical", &mp->mechanical);
        append_set(str, "optical", &mp->optical);
        append_set(str, "thermal", &mp->thermal);
    }
    return 0;
}

// Takes the arguments in groups: two for name, parent or source, three for a property. For name
// steel physical density 7.8 the first round uses two and the second the other three. Changes made
// before an error stay in place, and the answer is then 1 with the reason in logstr.
extern "C" int rt_material_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                                  const char **argv) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *mp = static_cast<rt_material_internal *>(ip->idb_ptr);
    RT_CK_MATERIAL(mp);

    while (argc >= 2) {
        const char *group = argv[0];
        zu_vls *text = strcmp(group, "name") == 0     ? &mp->name
                       : strcmp(group, "parent") == 0 ? &mp->parent
                       : strcmp(group, "source") == 0 ? &mp->source
                                                      : nullptr;
        if (text) {
            zu_vls_strcpy(text, argv[1]);
            argc -= 2;
            argv += 2;
            continue;
        }
        zu_attribute_value_set *set = group_of(mp, group);
        if (!set) {
            zu_vls_printf(logstr, "an error occurred finding the material property group: (%s)",
                          group);
            return 1;
        }
        if (argc < 3) {
            zu_vls_printf(logstr, "Error: (%s) requires sub_property / value pair", group);
            return 1;
        }
        // Any old value goes first, so the property is set afresh.
        zu_avs_remove(set, argv[1]);
        zu_avs_add(set, argv[1], argv[2]);
        argc -= 3;
        argv += 3;
    }
    return 0;
}

// Makes a material with empty texts and sets; the diameter is ignored. ftp must be the table entry
// for ID_MATERIAL.
extern "C" void rt_material_make(const struct rt_functab *ftp, struct rt_db_internal *intern,
                                 double diameter) {
    (void)diameter;
    RT_CK_DB_INTERNAL(intern);
    intern->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern->idb_type = ID_MATERIAL;
    ZU_ASSERT(&OBJ[intern->idb_type] == ftp);
    intern->idb_functab = ftp;
    intern->idb_ptr = new_material();
}
