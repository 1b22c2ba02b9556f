// Structure descriptions: listings for people, name=value text, single items and the terse form.

#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include <cstring>
#include <string>

#include "struct_private.h"

namespace {

using zu_struct_detail::chained_table;
using zu_struct_detail::format_text;
using zu_struct_detail::kDeprecation;

// The text holds no percent sign, so it comes out the same whether it is passed to zu_log as the
// format itself or sent through Listing::text as plain data. Keep it that way when rewording it.
constexpr const char *kNullTable = "NULL \"struct zu_structparse\" pointer\n";

// Once-only flags of the deprecation notice for "i" entries, one per function.
int print_notice_done = 0;
int print2_notice_done = 0;
int vls_print_notice_done = 0;

// An alias repeats the previous entry's offset and is shown only once.
bool is_alias(const zu_structparse *table, const zu_structparse *sdp) {
    // Only the entry directly before is compared, so a run of equal offsets shows its first entry:
    // offsets 0, 8, 8, 16 list the first, second and fourth. The test against table comes first
    // because the first entry has no predecessor to read.
    return sdp != table && sdp[-1].offset == sdp->offset;
}

// The text of a character member, which is not terminated when it fills the member.
std::string member_text(const char *loc, size_t n) {
    // strnlen never looks past n bytes: a 4-byte member filled with "abcd" gives all four
    // characters, while one holding "ab" and a zero byte gives "ab".
    return std::string(loc, strnlen(loc, n));
}

// Copies the value out with memcpy, so loc need not be aligned for T. The index counts elements,
// not bytes: for an 8-byte double, index 2 reads bytes 16 to 23.
template <typename T>
T element(const char *loc, size_t i) {
    T v;
    memcpy(&v, loc + i * sizeof(T), sizeof(T));
    return v;
}

// Where the listing goes: the log (zu_struct_print) or a zu_vls (zu_vls_struct_print2).
struct Listing {
    zu_vls *out;  // null for the log

    // The text goes to zu_log as an argument of "%s", so a percent sign in a title or a member
    // value is not taken for a conversion.
    void text(const char *s) const {
        if (out)
            zu_vls_strcat(out, s);
        else
            zu_log("%s", s);
    }
    // Adds the newline itself, so callers build v without one; callers of text() supply their own.
    void line(const zu_vls *v) const {
        if (out) {
            zu_vls_vlscat(out, v);
            zu_vls_putc(out, '\n');
        } else {
            zu_log("%s\n", zu_vls_cstr(v));
        }
    }
};

// A list of more than three floating-point values, one per line, the continuation lines
// indented past the name.
void list_long_floats(const Listing &to, const char *name, const char *loc, size_t n) {
    // The two extra columns stand for the tab and the equals sign around the name, so "coef" gives
    // 6.
    const int extra = static_cast<int>(strlen(name)) + 2;
    if (to.out) {
        zu_vls_printf(to.out, "\t%s=%.25G\n", name, element<double>(loc, 0));
        for (size_t i = 1; i < n; ++i) {
            zu_log_indent_vls(to.out);
            zu_vls_spaces(to.out, static_cast<size_t>(extra));
            zu_vls_printf(to.out, "%.25G\n", element<double>(loc, i));
        }
        return;
    }
    // The two indent changes must cancel out, or later log output would stay shifted. The indent
    // goes back before the last value is printed, which is why the loop stops one short: with n =
    // 5 it prints elements 1 to 3, and element 4 follows on its own. list_entry calls this only
    // with n of at least 4.
    zu_log_indent_delta(extra);
    zu_log("\t%s=%.25G\n", name, element<double>(loc, 0));
    for (size_t i = 1; i + 1 < n; ++i) zu_log("%.25G\n", element<double>(loc, i));
    zu_log_indent_delta(-extra);
    zu_log("%.25G\n", element<double>(loc, n - 1));
}

// Prints sixteen doubles as four rows of four, row r starting at element 4 * r, so row 2 reads
// elements 8 to 11. The whole block is built in a temporary string and handed over in one call.
void list_matrix(const Listing &to, const char *name, const char *loc) {
    zu_vls m = ZU_VLS_EMPTY;
    const auto row = [&](size_t r) {
        // The width 12 just fits a non-negative value such as 1.000000E+00; a minus sign takes a
        // 13th column and pushes the rest of the row along.
        zu_vls_printf(&m, "%12E %12E %12E %12E\n", element<double>(loc, 4 * r),
                      element<double>(loc, 4 * r + 1), element<double>(loc, 4 * r + 2),
                      element<double>(loc, 4 * r + 3));
    };
    zu_vls_printf(&m, " %s=", name);
    row(0);
    for (size_t r = 1; r < 4; ++r) {
        zu_log_indent_vls(&m);
        zu_vls_spaces(&m, strlen(name) + 2);
        row(r);
    }
    to.text(zu_vls_cstr(&m));
    zu_vls_free(&m);
}

// Declared ahead because list_entry and list_table call each other for chained tables.
void list_table(const Listing &to, const char *title, const zu_structparse *table,
                const char *base);

void list_entry(const Listing &to, const zu_structparse *sdp, const char *base) {
    const char *name = sdp->name;
    // Meaningful for data entries only. For "i" and "%p" entries the offset holds a table address,
    // and those branches never read through loc.
    const char *loc = base + sdp->offset;
    const size_t n = sdp->sp_count;
    const std::string fmt = format_text(sdp);

    // A bare "i" chains to another table, whereas "%i" is an array of shorts, so the first
    // character has to be tested before the letter after the percent sign.
    if (sdp->format[0] == 'i') {
        int &done = to.out ? print2_notice_done : print_notice_done;
        // The post-increment lets only the first call through. The notice goes to the log even
        // when the listing itself goes to a zu_vls.
        if (!done++) zu_log(kDeprecation);
        // The same base is passed on, so offsets in the chained table count from the start of the
        // same structure.
        list_table(to, name, chained_table(sdp), base);
        return;
    }
    // An entry without a percent sign yields one message and the listing carries on with the next
    // entry, whereas print_items stops there.
    if (sdp->format[0] != '%') {
        zu_vls t = ZU_VLS_EMPTY;
        zu_vls_printf(&t,
                      to.out ? "zu_vls_struct_print:  %s: unknown format '%s'\n"
                             : "zu_struct_print:  %s: unknown format '%s'\n",
                      name, fmt.c_str());
        to.text(zu_vls_cstr(&t));
        zu_vls_free(&t);
        return;
    }

    // Scratch text for the cases below. They leave the switch with break, not return, so that the
    // zu_vls_free after it is reached.
    zu_vls t = ZU_VLS_EMPTY;
    switch (sdp->format[1]) {
        case 'V': {
            // The member is the zu_vls itself, embedded in the structure, not a pointer to one.
            const auto *v = reinterpret_cast<const zu_vls *>(loc);
            zu_vls_printf(&t, "\t%s=\"%s\"\n", name, zu_vls_cstr(v));
            zu_vls_printf(&t,
                          to.out
                              ? "\t\t(vls_magic)%ld (vls_offset)%zu (vls_len)%zu (vls_max)%zu\n"
                              : "\t\t(vls_magic)0x%lx (vls_offset)%zu (vls_len)%zu (vls_max)%zu\n",
                          static_cast<long>(v->vls_magic), v->vls_offset, v->vls_len, v->vls_max);
            to.text(zu_vls_cstr(&t));
            break;
        }
        case 'c':
        case 's':
            if (n == 0) break;
            if (n == 1) {
                // A zero byte is shown as empty quotes; written with %c it would end the C string
                // passed to text() and cut off the closing quote and newline.
                if (loc[0])
                    zu_vls_printf(&t, "\t%s='%c'\n", name, loc[0]);
                else
                    zu_vls_printf(&t, "\t%s=''\n", name);
            } else {
                zu_vls_printf(&t, "\t%s=\"%s\"\n", name, member_text(loc, n).c_str());
            }
            to.text(zu_vls_cstr(&t));
            break;
        case 'd':
        case 'i':
        case 'x': {
            const char letter = sdp->format[1];
            // The letter 'i' means the member holds shorts, while 'd' and 'x' read ints; the wrong
            // width would pick up neighbouring bytes.
            const auto value = [&](size_t i) {
                return letter == 'i' ? static_cast<int>(element<short>(loc, i))
                                     : element<int>(loc, i);
            };
            zu_vls_printf(&t, "\t%s=", name);
            for (size_t i = 0; i < n; ++i) {
                if (i) zu_vls_putc(&t, ',');
                // Hexadecimal values are padded to eight digits, so 255 prints as 000000ff.
                if (letter == 'x')
                    zu_vls_printf(&t, "%08x", static_cast<unsigned>(value(i)));
                else
                    zu_vls_printf(&t, "%d", value(i));
            }
            to.line(&t);
            break;
        }
        case 'f':
        case 'g':
            // The count of 16 has to be tested first, since the last branch would also accept it.
            // Any 16 doubles are therefore laid out as a matrix. A count of 0 falls in the middle
            // branch and prints the name and equals sign alone.
            if (n == 16) {
                list_matrix(to, name, loc);
            } else if (n <= 3) {
                zu_vls_printf(&t, "\t%s=", name);
                for (size_t i = 0; i < n; ++i) {
                    if (i) zu_vls_putc(&t, ',');
                    zu_vls_printf(&t, "%.25G", element<double>(loc, i));
                }
                to.line(&t);
            } else {
                list_long_floats(to, name, loc, n);
            }
            break;
        case 'p':
            // A chain entry refers to one table, and the count is not used to repeat it.
            ZU_ASSERT(sdp->sp_count == 1);
            list_table(to, name, chained_table(sdp), base);
            break;
        default:
            zu_vls_printf(&t,
                          to.out ? " zu_vls_struct_print2: Unknown format: %s=%s ??\n"
                                 : "zu_struct_print: Unknown format: %s=%s ??\n",
                          name, fmt.c_str());
            to.text(zu_vls_cstr(&t));
            break;
    }
    zu_vls_free(&t);
}

void list_table(const Listing &to, const char *title, const zu_structparse *table,
                const char *base) {
    if (title) {
        std::string t = title;
        t += '\n';
        to.text(t.c_str());
    }
    // Checked after the title is written, so a null table still shows its title above the message.
    // A null base, tested next, leaves the title alone.
    if (!table) {
        to.text(kNullTable);
        return;
    }
    if (!base) return;
    // The table must end with an entry whose name is null; nothing else stops the walk.
    for (const zu_structparse *sdp = table; sdp->name; ++sdp) {
        if (is_alias(table, sdp)) continue;
        list_entry(to, sdp, base);
    }
}

// Appends the name=value items of one table; false once an entry of unknown form stopped it.
bool print_items(zu_vls *vls, const zu_structparse *table, const char *base) {
    for (const zu_structparse *sdp = table; sdp->name; ++sdp) {
        if (is_alias(table, sdp)) continue;
        const char *name = sdp->name;
        const char *loc = base + sdp->offset;
        const size_t n = sdp->sp_count;

        if (sdp->format[0] == 'i') {
            if (!vls_print_notice_done++) zu_log(kDeprecation);
            // A false result from a chained table is passed up, so the outer tables stop as well.
            // Items already appended stay in vls.
            if (!print_items(vls, chained_table(sdp), base)) return false;
            continue;
        }
        if (sdp->format[0] != '%') {
            zu_log("zu_struct_print:  %s: unknown format '%s'\n", name, format_text(sdp).c_str());
            return false;
        }
        // Worked out afresh for each entry from what vls holds, so text the caller left there is
        // also followed by a space. Chained tables need no separator of their own, as the nested
        // call does the same: an empty vls becomes "a=1", then "a=1 b=2".
        const char *sep = zu_vls_strlen(vls) > 0 ? " " : "";
        switch (sdp->format[1]) {
            case 'V':
                zu_vls_printf(vls, "%s%s=\"%s\"", sep, name,
                              zu_vls_cstr(reinterpret_cast<const zu_vls *>(loc)));
                break;
            case 'c':
            case 's':
                // An empty character member appends nothing, not even its name, while a numeric
                // one with count 0 still appends the name and equals sign.
                if (n == 0) break;
                if (n == 1) {
                    if (!loc[0])
                        zu_vls_printf(vls, "%s%s=\"\"", sep, name);
                    else if (loc[0] == '"')
                        zu_vls_printf(vls, "%s%s=\"%s\"", sep, name, "\\\"");
                    else
                        zu_vls_printf(vls, "%s%s=\"%c\"", sep, name, loc[0]);
                } else {
                    std::string escaped;
                    // Quotes inside the value get a backslash so they can be told from the closing
                    // one: a"b is written as a\"b.
                    for (char c : member_text(loc, n)) {
                        if (c == '"') escaped += '\\';
                        escaped += c;
                    }
                    zu_vls_printf(vls, "%s%s=\"%s\"", sep, name, escaped.c_str());
                }
                break;
            case 'd':
            case 'i':
                zu_vls_printf(vls, "%s%s=", sep, name);
                for (size_t i = 0; i < n; ++i) {
                    const int v =
                        sdp->format[1] == 'i' ? element<short>(loc, i) : element<int>(loc, i);
                    zu_vls_printf(vls, i ? ",%d" : "%d", v);
                }
                break;
            case 'f':
            case 'g':
                zu_vls_printf(vls, "%s%s=", sep, name);
                // Items carry 27 significant digits here, against 25 in the listings and in
                // zu_vls_struct_item.
                for (size_t i = 0; i < n; ++i)
                    zu_vls_printf(vls, i ? ",%.27G" : "%.27G", element<double>(loc, i));
                break;
            case 'p':
                ZU_ASSERT(sdp->sp_count == 1);
                if (!print_items(vls, chained_table(sdp), base)) return false;
                break;
            default:
                // Unlike an entry without a percent sign, which ends the walk with false, an
                // unhandled letter is logged and then handed to zu_bomb.
                zu_log("\t%s=%s ??\n", name, format_text(sdp).c_str());
                zu_bomb("unexpected case encountered in zu_vls_struct_print\n");
        }
    }
    return true;
}

}  // namespace

extern "C" {

ZU_EXPORT void zu_struct_print(const char *title, const struct zu_structparse *parsetab,
                               const void *base) {
    list_table(Listing{nullptr}, title, parsetab, static_cast<const char *>(base));
}

ZU_EXPORT void zu_vls_struct_print2(struct zu_vls *vls, const char *title,
                                    const struct zu_structparse *parsetab, const void *base) {
    // A null base returns before the title is written, whereas zu_struct_print still logs the
    // title in that case.
    if (!vls || !base) return;
    list_table(Listing{vls}, title, parsetab, static_cast<const char *>(base));
}

ZU_EXPORT void zu_vls_struct_print(struct zu_vls *vls, const struct zu_structparse *sdp,
                                   const void *base) {
    // The magic number is checked before anything else, so vls must already be initialised, even
    // when the table is null.
    ZU_CK_MAGIC(vls, ZU_VLS_MAGIC, "zu_vls");
    if (!sdp) {
        zu_log(kNullTable);
        return;
    }
    if (!base) return;
    // The result is dropped, so a caller is not told when an unknown entry cut the output short.
    print_items(vls, sdp, static_cast<const char *>(base));
}

// Appends the bare value of one entry, without name, quotes or escapes. Only the entry sdp points
// at is used, so it may be any element of a table.
ZU_EXPORT void zu_vls_struct_item(struct zu_vls *vp, const struct zu_structparse *sdp,
                                  const void *base, int sep_char) {
    if (!vp || !base) return;
    if (!sdp) {
        zu_log(kNullTable);
        return;
    }
    const char *loc = static_cast<const char *>(base) + sdp->offset;
    const size_t n = sdp->sp_count;
    if (sdp->format[0] != '%') {
        // The entry was not reached through a walk that tests names, so its name may be null here.
        zu_log("zu_vls_struct_item:  %s: unknown format '%s'\n", sdp->name ? sdp->name : "",
               format_text(sdp).c_str());
        return;
    }
    switch (sdp->format[1]) {
        case 'V':
            zu_vls_strcat(vp, zu_vls_cstr(reinterpret_cast<const zu_vls *>(loc)));
            break;
        case 'c':
        case 's':
            if (n == 1) {
                // A zero byte appends nothing.
                if (loc[0]) zu_vls_putc(vp, loc[0]);
            } else if (n > 1) {
                zu_vls_strcat(vp, member_text(loc, n).c_str());
            }
            break;
        case 'd':
        case 'i':
            for (size_t i = 0; i < n; ++i) {
                // The separator goes between elements only: 1, 2, 3 with ',' gives "1,2,3", and a
                // single value gets none.
                if (i) zu_vls_putc(vp, sep_char);
                zu_vls_printf(
                    vp, "%d",
                    sdp->format[1] == 'i' ? element<short>(loc, i) : element<int>(loc, i));
            }
            break;
        case 'f':
        case 'g':
            for (size_t i = 0; i < n; ++i) {
                if (i) zu_vls_putc(vp, sep_char);
                zu_vls_printf(vp, "%.25G", element<double>(loc, i));
            }
            break;
        case 'x':
            for (size_t i = 0; i < n; ++i) {
                if (i) zu_vls_putc(vp, sep_char);
                zu_vls_printf(vp, "%08x", static_cast<unsigned>(element<int>(loc, i)));
            }
            break;
        case 'p':
            ZU_ASSERT(sdp->sp_count == 1);
            // The doubled percent sign prints as one. The chained table is not followed, and vp is
            // left as it was.
            zu_log("INTERNAL ERROR: Cannot print type '%%p' yet!\n");
            break;
        default:
            break;
    }
}

// Returns 0 once the name is found, even if the item appended nothing, for instance because base
// is null; -1 means no match or a null vp or sdp. Chained tables are not searched.
ZU_EXPORT int zu_vls_struct_item_named(struct zu_vls *vp, const struct zu_structparse *sdp,
                                       const char *name, const void *base, int sep_char) {
    if (!vp || !sdp) return -1;
    if (!name) name = "";
    // Aliases are not skipped, so a name that the listings leave out can still be looked up. The
    // first match wins.
    for (; sdp->name; ++sdp) {
        if (strcmp(sdp->name, name) == 0) {
            zu_vls_struct_item(vp, sdp, base, sep_char);
            return 0;
        }
    }
    return -1;
}

// Writes name and format pairs, each followed by a space. Chained tables are not expanded: a "%p"
// entry shows only its own name and format.
ZU_EXPORT void zu_structparse_get_terse_form(struct zu_vls *logstr,
                                             const struct zu_structparse *sp) {
    if (!logstr || !sp) return;
    for (; sp->name; ++sp) {
        const std::string fmt = format_text(sp);
        zu_vls_printf(logstr, "%s ", sp->name);
        if (fmt == "%c" || fmt == "%s" || fmt == "%V") {
            // Character and zu_vls entries share one form, chosen by count: below 2 gives "%c",
            // while 10 gives "%10s".
            if (sp->sp_count < 2)
                zu_vls_strcat(logstr, "%c ");
            else
                zu_vls_printf(logstr, "%%%zus ", sp->sp_count);
        } else if (sp->sp_count > 1) {
            // Repeats the format once per element, so "v" with "%f" and count 3 becomes "v {%f %f
            // %f} ".
            zu_vls_putc(logstr, '{');
            for (size_t i = 0; i < sp->sp_count; ++i) {
                if (i) zu_vls_putc(logstr, ' ');
                zu_vls_strcat(logstr, fmt.c_str());
            }
            zu_vls_strcat(logstr, "} ");
        } else {
            zu_vls_strcat(logstr, fmt.c_str());
            zu_vls_putc(logstr, ' ');
        }
    }
}

}  // extern "C"
