#pragma once
// Structure descriptions: tables of zu_structparse entries that set, print and serialise records.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <zu/export.h>

struct zu_external;
struct zu_vls;
struct zu_structparse;

ZU_EXTERN_C_BEGIN

// Called after a member was set: the entry, its name, the record's base, the value text (null
// after an import) and the caller's data pointer.
typedef void (*zu_structparse_hook_t)(const struct zu_structparse *sdp, const char *name,
                                      void *base, const char *value, void *data);

// One member of a described record; a table ends with an empty `format` and a null `name`.
struct zu_structparse {
    char format[4];              // "%" and a format letter ("%c %s %V %d %i %x %f %g %p"), or "i"
    size_t sp_count;             // number of elements (characters for "%c" and "%s")
    const char *name;            // the member's name in text
    size_t offset;               // byte offset from the base; for "%p" the chained table's address
    zu_structparse_hook_t hook;  // called after the member was set, or null
    const char *description;     // a description for people
    void *default_value;         // a default for callers
};
typedef struct zu_structparse zu_structparse;

// Serialises the record at `base` into `ext` (a new buffer it then owns); 1 on success, else 0.
ZU_EXPORT int zu_struct_export(struct zu_external *ext, const void *base,
                               const struct zu_structparse *imp);

// Sets the record at `base` from the serialised `ext`; the member bytes read, 0 for an empty
// table, -1 for null arguments, an unknown format or members reaching past the buffer.
ZU_EXPORT int zu_struct_import(void *base, const struct zu_structparse *imp,
                               const struct zu_external *ext, void *data);

// Checks `ext` as a serialised buffer and writes its bytes to `fp`; the count fwrite reports.
ZU_EXPORT size_t zu_struct_put(FILE *fp, const struct zu_external *ext);

// Reads one serialised buffer from `fp` into `ext`; its length N, or 0 at the end or on failure.
ZU_EXPORT size_t zu_struct_get(struct zu_external *ext, FILE *fp);

// Makes `ext` describe the serialised bytes at `buf` without copying them.
ZU_EXPORT void zu_struct_wrap_buf(struct zu_external *ext, void *buf);

// Sets members from name=value text; 0, or -1 (null table), -2 (bad syntax or integer),
// -3 (unclosed quote).
ZU_EXPORT int zu_struct_parse(const struct zu_vls *in, const struct zu_structparse *desc,
                              void *base, void *data);

// Sets members from name/value argument pairs, echoing them into `str`; 0, or 1 with the
// message in `str`.
ZU_EXPORT int zu_structparse_argv(struct zu_vls *str, int argc, const char **argv,
                                  const struct zu_structparse *desc, void *base, void *data);

// Logs every member of the record, one per line, under `title`.
ZU_EXPORT void zu_struct_print(const char *title, const struct zu_structparse *parsetab,
                               const void *base);

// Appends the layout of zu_struct_print to `vls`.
ZU_EXPORT void zu_vls_struct_print2(struct zu_vls *vls, const char *title,
                                    const struct zu_structparse *parsetab, const void *base);

// Appends every member as name=value items on one line, the form zu_struct_parse reads back.
ZU_EXPORT void zu_vls_struct_print(struct zu_vls *vls, const struct zu_structparse *sdp,
                                   const void *base);

// Appends the value of the member of entry `sdp`, its elements separated by `sep_char`.
ZU_EXPORT void zu_vls_struct_item(struct zu_vls *vp, const struct zu_structparse *sdp,
                                  const void *base, int sep_char);

// Appends the value of the member called `name`; 0, or -1 when there is none.
ZU_EXPORT int zu_vls_struct_item_named(struct zu_vls *vp, const struct zu_structparse *sdp,
                                       const char *name, const void *base, int sep_char);

// Appends a terse Tcl list of the members' names and formats.
ZU_EXPORT void zu_structparse_get_terse_form(struct zu_vls *logstr,
                                             const struct zu_structparse *sp);

// Rewrites key=value text as a Tcl list into `vp`; `*next` is set past a ";"; 0, or -1 for a
// null `next`.
ZU_EXPORT int zu_key_eq_to_key_val(const char *in, const char **next, struct zu_vls *vp);

// The start of the next white-space-separated token after the one at `str`, or its NUL.
ZU_EXPORT char *zu_next_token(char *str);

ZU_EXTERN_C_END
