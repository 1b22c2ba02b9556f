// The attr command over the attributes of database objects.

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/attr.h>
#include <tracer/attr_cmd.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <zu/avs.h>
#include <zu/getopt.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/sort.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <set>
#include <string>
#include <utility>

namespace {

// The values index kSubNames, so both lists must keep the same order: "get" is entry 5 and kGet is
// 5. kUnknown stays last because it also serves as the number of names, 9, in the lookup loop.
enum Sub { kShow, kSet, kSort, kRm, kAppend, kGet, kList, kCopy, kStandardize, kUnknown };

const char *const kSubNames[] = {"show", "set",  "sort", "rm",         "append",
                                 "get",  "list", "copy", "standardize"};

constexpr int kMajorBinaryMime = 10;

// A null result drops the text, which lets the subcommands report without testing it first. The
// attribute has the compiler check the arguments from the third on against the format in the
// second.
__attribute__((format(printf, 2, 3))) void out(struct zu_vls *result, const char *fmt, ...) {
    if (!result) return;
    va_list ap;
    va_start(ap, fmt);
    zu_vls_vprintf(result, fmt, ap);
    va_end(ap);
}

const char *val(const char *v) {
    return v ? v : "";
}

// Comparisons of attribute pairs for zu_sort; the context picks the key and the case rule.
enum SortKey { kByName, kByNameNocase, kByValue, kByValueNocase };

int compare_pairs(const void *a, const void *b, void *ctx) {
    const auto *pa = static_cast<const zu_attribute_value_pair *>(a);
    const auto *pb = static_cast<const zu_attribute_value_pair *>(b);
    // ctx must point to a SortKey that outlives the sort. A value outside the enum falls back to
    // the name.
    switch (*static_cast<const SortKey *>(ctx)) {
        case kByNameNocase:
            return zu_strcasecmp(pa->name, pb->name);
        case kByValue:
            return zu_strcmp(pa->value, pb->value);
        case kByValueNocase:
            return zu_strcasecmp(pa->value, pb->value);
        case kByName:
        default:
            return zu_strcmp(pa->name, pb->name);
    }
}

// Reorders the pairs inside the set itself, so a set that is written back afterwards goes out in
// this order. Passing the address of the parameter works because zu_sort is done with it before
// the return.
void sort_pairs(zu_attribute_value_set *avs, SortKey key) {
    if (avs->count > 1)
        zu_sort(avs->avp, avs->count, sizeof(zu_attribute_value_pair), compare_pairs, &key);
}

// The attributes of one object, owned for the life of the record.
struct ObjAttrs {
    zu_attribute_value_set avs;
    ObjAttrs() { zu_avs_init_empty(&avs); }
    // Runs on every way out of a loop pass, also after write_back, where db5_replace_attributes or
    // db5_update_attributes may have freed the pairs already. It therefore relies on zu_avs_free
    // accepting a set that has been freed before.
    ~ObjAttrs() { zu_avs_free(&avs); }
    // A copy would share the pairs, and both destructors would free them.
    ObjAttrs(const ObjAttrs &) = delete;
    ObjAttrs &operator=(const ObjAttrs &) = delete;
};

// On false the message is already in result, so callers just return 1. A format passed in has to
// take exactly one string, the object's name.
bool read_attrs(struct zu_vls *result, const struct db_i *dbip, const struct directory *dp,
                ObjAttrs *oa,
                const char *fmt = "rt_cmd_attr: cannot get attributes for object %s\n") {
    if (db5_get_attributes(dbip, &oa->avs, dp) != 0) {
        out(result, fmt, dp->d_namep);
        return false;
    }
    return true;
}

// Maps the minor type of a uniform binary object to its label. Codes without one, such as 8 to 11,
// give null, which pretty_header prints as "(null)".
const char *binunif_name(int minor) {
    switch (minor) {
        case 2:
            return "binary(float)";
        case 3:
            return "binary(double)";
        case 4:
            return "binary(u_8bit_int)";
        case 5:
            return "binary(u_16bit_int)";
        case 6:
            return "binary(u_32bit_int)";
        case 7:
            return "binary(u_64bit_int)";
        case 12:
            return "binary(8bit_int)";
        case 13:
            return "binary(16bit_int)";
        case 14:
            return "binary(32bit_int)";
        case 15:
            return "binary(64bit_int)";
        default:
            return nullptr;
    }
}

// The header line naming the object and its kind; false when the object cannot be read.
bool pretty_header(struct zu_vls *result, const struct db_i *dbip, const struct directory *dp) {
    // Without a result there is nothing to print, so the object is not read and the caller carries
    // on as after success.
    if (!result) return true;
    const char *name = dp->d_namep;
    // The order of the tests decides the label: the combination flag goes before the solid flag,
    // and the major types count only when none of the flags is set. An object that fits no branch
    // gets no header, which is not an error.
    if (dp->d_flags & RT_DIR_COMB) {
        out(result, (dp->d_flags & RT_DIR_REGION) ? "%s region:\n" : "%s combination:\n", name);
    } else if (dp->d_flags & RT_DIR_REGION) {
        out(result, "%s region:\n", name);
    } else if (dp->d_flags & RT_DIR_SOLID) {
        struct rt_db_internal intern;
        // Initialised before the read so that the failure branch can free intern whatever the read
        // left in it.
        RT_DB_INTERNAL_INIT(&intern);
        // Solids are the one kind that has to be read from the database, because their label comes
        // from the function table of the decoded object.
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0 || !intern.idb_functab) {
            rt_db_free_internal(&intern);
            out(result, "attr_pretty_print: database read failure.");
            return false;
        }
        out(result, "%s %s:\n", name, intern.idb_functab->ft_label);
        rt_db_free_internal(&intern);
    } else if (dp->d_major_type == kMajorBinaryMime) {
        out(result, "%s binary(mime):\n", name);
    } else if (dp->d_major_type == DB5_MAJORTYPE_BINARY_UNIF) {
        const char *t = binunif_name(dp->d_minor_type);
        out(result, "%s %s:\n", name, t ? t : "(null)");
    } else if (dp->d_major_type == DB5_MAJORTYPE_ATTRIBUTE_ONLY) {
        out(result, "%s global:\n", name);
    }
    return true;
}

void list_line(struct zu_vls *result, size_t width, const char *name, const char *value) {
    out(result, "\t%s", name);
    // Pads the name to width + 1 characters, so the longest name is followed by one space. With
    // width 5 the name id gets four spaces (i from 2 to 5), and the value starts in the same
    // column on each line.
    for (size_t i = strlen(name); i < width + 1; i++) out(result, " ");
    out(result, "%s\n", val(value));
}

void list_all(struct zu_vls *result, const zu_attribute_value_set *avs) {
    if (!result) return;
    size_t width = 0;
    // The width has to be known before the first line goes out, hence the two passes.
    for (size_t i = 0; i < avs->count; i++) width = std::max(width, strlen(avs->avp[i].name));
    for (size_t i = 0; i < avs->count; i++)
        list_line(result, width, avs->avp[i].name, avs->avp[i].value);
}

// Pairs of the list subcommand: by name, then by value (numerically when both are integers).
struct ListEntry {
    std::string name, value;
};

bool whole_number(const std::string &s, long *out_value) {
    if (s.empty()) return false;
    char *end = nullptr;
    // Base 0 lets strtol follow the prefix: 0x1f reads as 31 and 010 as 8. Text left over, as in
    // 12mm, makes it no number, and *out_value is then not written.
    long v = strtol(s.c_str(), &end, 0);
    if (*end != '\0') return false;
    *out_value = v;
    return true;
}

struct ListOrder {
    bool operator()(const ListEntry &a, const ListEntry &b) const {
        int c = a.name.compare(b.name);
        if (c != 0) return c < 0;
        long va, vb;
        // As numbers 9 comes before 10, where a comparison of the text would put 10 first. If one
        // of the values is not a whole number, both are compared as text.
        if (whole_number(a.value, &va) && whole_number(b.value, &vb)) return va < vb;
        return a.value.compare(b.value) < 0;
    }
};

// Filled once by rt_cmd_attr and passed read-only to the subcommands. The strings belong to argv
// and dpv is freed by rt_cmd_attr after the subcommand returns, so none of it may be kept.
struct Cmd {
    struct zu_vls *result;
    struct db_i *dbip;
    char sep;  // 0 without -c
    const char *subword;
    const char *pattern;
    const char **words;  // the words after the pattern
    int nwords;
    struct directory **dpv;
    size_t ndp;
};

void get_all_pairs(const Cmd &c, struct zu_vls *text, const zu_attribute_value_set *avs) {
    for (size_t i = 0; i < avs->count; i++) {
        const zu_attribute_value_pair &p = avs->avp[i];
        // Pairs a=1 and b=2 come out as "a {1} b {2} " without a separator, trailing space
        // included, and as "a,1,b,2" with a comma. The test on i keeps the separator from leading
        // the text.
        if (!c.sep)
            zu_vls_printf(text, "%s {%s} ", p.name, val(p.value));
        else if (i == 0)
            zu_vls_printf(text, "%s%c%s", p.name, c.sep, val(p.value));
        else
            zu_vls_printf(text, "%c%s%c%s", c.sep, p.name, c.sep, val(p.value));
    }
}

int do_get(const Cmd &c) {
    // One object and several follow different rules: with one, a missing attribute is an error and
    // the values stand alone; with several, it is passed over and each text is prefixed with the
    // object's name.
    if (c.ndp == 1) {
        struct directory *dp = c.dpv[0];
        ObjAttrs oa;
        if (!read_attrs(c.result, c.dbip, dp, &oa)) return 1;
        // Sorting makes the full listing independent of the order in which the pairs are stored.
        sort_pairs(&oa.avs, kByName);
        if (c.nwords == 0) {
            if (c.result) get_all_pairs(c, c.result, &oa.avs);
            return 0;
        }
        for (int i = 0; i < c.nwords; i++) {
            const char *v = zu_avs_get(&oa.avs, c.words[i]);
            // Values found for earlier words are already in result at this point and stay there
            // ahead of the message.
            if (!v) {
                out(c.result, "rt_cmd_attr: object %s does not have a %s attribute\n", dp->d_namep,
                    c.words[i]);
                return 1;
            }
            // A single value is given bare, with no braces or trailing space, so the caller can
            // use the result as it is.
            if (c.nwords == 1)
                out(c.result, "%s", v);
            else if (!c.sep)
                out(c.result, "{%s} ", v);
            else if (i == 0)
                out(c.result, "%s", v);
            else
                out(c.result, "%c%s", c.sep, v);
        }
        return 0;
    }

    for (size_t k = 0; k < c.ndp; k++) {
        struct directory *dp = c.dpv[k];
        ObjAttrs oa;
        if (!read_attrs(c.result, c.dbip, dp, &oa)) return 1;
        sort_pairs(&oa.avs, kByName);
        // The text is collected apart from result because the name prefix is due only if something
        // was found.
        struct zu_vls text;
        zu_vls_init(&text);
        if (c.nwords == 0) {
            get_all_pairs(c, &text, &oa.avs);
        } else {
            for (int i = 0; i < c.nwords; i++) {
                const char *v = zu_avs_get(&oa.avs, c.words[i]);
                if (!v) continue;
                if (c.nwords == 1)
                    zu_vls_printf(&text, "%s", v);
                else if (!c.sep)
                    zu_vls_printf(&text, "{%s} ", v);
                else
                    zu_vls_printf(&text, "%c%s", c.sep, v);
            }
        }
        if (zu_vls_strlen(&text) > 0) {
            out(c.result, "%s: %s", dp->d_namep, zu_vls_cstr(&text));
            // The newline separates objects and is left out after the last one in the list, not
            // after the last one printed.
            if (k + 1 < c.ndp) out(c.result, "\n");
        }
        zu_vls_free(&text);
    }
    return 0;
}

int do_show(const Cmd &c) {
    for (size_t k = 0; k < c.ndp; k++) {
        struct directory *dp = c.dpv[k];
        ObjAttrs oa;
        if (!read_attrs(c.result, c.dbip, dp, &oa)) return 1;
        if (!pretty_header(c.result, c.dbip, dp)) return 1;
        if (c.nwords == 0) {
            list_all(c.result, &oa.avs);
            continue;
        }
        // The column is sized by the words asked for, not by the other attributes of the object.
        size_t width = 0;
        for (int i = 0; i < c.nwords; i++) width = std::max(width, strlen(c.words[i]));
        for (int i = 0; i < c.nwords; i++) {
            const char *v = zu_avs_get(&oa.avs, c.words[i]);
            // A missing attribute ends the lines of this object; the loop goes on to the next one.
            if (!v) {
                if (c.result)
                    zu_vls_sprintf(c.result, "attr_print: error - attribute %s not found\n",
                                   c.words[i]);
                break;
            }
            if (c.result) list_line(c.result, width, c.words[i], v);
        }
    }
    return 0;
}

int do_sort(const Cmd &c) {
    // An unrecognised keyword keeps the sort by name, and words after the first are ignored.
    // Keywords are matched without regard to case.
    SortKey key = kByName;
    if (c.nwords > 0) {
        const char *kw = c.words[0];
        if (zu_strcasecmp(kw, "nocase") == 0)
            key = kByNameNocase;
        else if (zu_strcasecmp(kw, "value") == 0)
            key = kByValue;
        else if (zu_strcasecmp(kw, "value-nocase") == 0)
            key = kByValueNocase;
    }
    for (size_t k = 0; k < c.ndp; k++) {
        struct directory *dp = c.dpv[k];
        ObjAttrs oa;
        if (!read_attrs(c.result, c.dbip, dp, &oa)) return 1;
        // Sorting by name first gives the later sort a fixed starting order, whatever the order in
        // the database. Just the copy in oa is sorted; nothing is written back.
        sort_pairs(&oa.avs, kByName);
        if (!pretty_header(c.result, c.dbip, dp)) return 1;
        if (key != kByName) sort_pairs(&oa.avs, key);
        list_all(c.result, &oa.avs);
    }
    return 0;
}

int do_list(const Cmd &c) {
    if (c.nwords >= 3) {
        out(c.result, "Usage: attr list obj_pattern [key_pattern [value_pattern]]");
        return 1;
    }
    // Listing has no effect besides its text, so without a result there is nothing to do.
    if (!c.result) return 1;
    // The set sorts and removes duplicates across all matching objects: two objects with region=R
    // give one line.
    std::set<ListEntry, ListOrder> entries;
    for (size_t k = 0; k < c.ndp; k++) {
        ObjAttrs oa;
        if (!read_attrs(c.result, c.dbip, c.dpv[k], &oa,
                        "attr_list: cannot get attributes for object %s\n"))
            return 1;
        for (size_t i = 0; i < oa.avs.count; i++) {
            const zu_attribute_value_pair &p = oa.avs.avp[i];
            // zu_path_match returns 0 for a match, so a nonzero result skips the pair.
            if (c.nwords >= 1 && zu_path_match(c.words[0], p.name, 0) != 0) continue;
            if (c.nwords == 2) {
                if (zu_path_match(c.words[1], val(p.value), 0) != 0) continue;
                entries.insert({p.name, val(p.value)});
            } else {
                // The value is left empty when no value pattern is given, so a name that has
                // different values on several objects still collapses to one entry.
                entries.insert({p.name, ""});
            }
        }
    }
    for (const ListEntry &e : entries) {
        if (c.nwords == 2)
            out(c.result, "%s=%s\n", e.name.c_str(), e.value.c_str());
        else
            out(c.result, "%s\n", e.name.c_str());
    }
    return 0;
}

// Writes the changed set back; false (with the message) when the write fails.
bool write_back(const Cmd &c, struct directory *dp, ObjAttrs *oa, bool replace) {
    int ret = replace ? db5_replace_attributes(dp, &oa->avs, c.dbip)
                      : db5_update_attributes(dp, &oa->avs, c.dbip);
    if (ret != 0) {
        out(c.result, "rt_cmd_attr: failed to update attributes\n");
        return false;
    }
    return true;
}

int do_set_or_append(const Cmd &c, bool append) {
    if (c.dbip->dbi_read_only) {
        out(c.result, append ? "rt_cmd_attr: attribute append operation attempted on read-only "
                               "database\n"
                             : "rt_cmd_attr: attribute set operation attempted on read-only "
                               "database\n");
        return 1;
    }
    // Checked before the first object is touched, since the loop below reads words[i + 1] without
    // a bound test.
    if (c.nwords % 2) {
        out(c.result, "rt_cmd_attr: attribute names and values must be in pairs!!!\n");
        return 1;
    }
    for (size_t k = 0; k < c.ndp; k++) {
        struct directory *dp = c.dpv[k];
        ObjAttrs oa;
        if (!read_attrs(c.result, c.dbip, dp, &oa)) return 1;
        sort_pairs(&oa.avs, kByName);
        // Pairs are applied in order to the same set, so a name given twice in one append builds
        // up: x a x b on an empty x gives ab.
        for (int i = 0; i < c.nwords; i += 2) {
            const char *name = c.words[i], *value = c.words[i + 1];
            // The directory entry keeps its own region flag, which has to follow the attribute, or
            // the header lines of pretty_header would name the wrong kind. Both name and value
            // must match exactly.
            if (strcmp(name, "region") == 0 && strcmp(value, "R") == 0)
                dp->d_flags |= RT_DIR_REGION;
            const char *old = append ? zu_avs_get(&oa.avs, name) : nullptr;
            if (old) {
                // old points into the set about to be changed, so the joined text is built before
                // zu_avs_add. An old value of "steel" with "-a" gives "steel-a"; without an old
                // value the new one is simply set.
                std::string joined = std::string(old) + value;
                zu_avs_add(&oa.avs, name, joined.c_str());
            } else {
                zu_avs_add(&oa.avs, name, value);
            }
        }
        // Appending writes with replace and setting with a merge. As oa started from the stored
        // pairs, both keep the untouched attributes, but just the merge goes through
        // add_material_id.
        if (!write_back(c, dp, &oa, append)) return 1;
    }
    return 0;
}

int do_rm(const Cmd &c) {
    if (c.dbip->dbi_read_only) {
        out(c.result, "rt_cmd_attr: database is read-only\n");
        return 1;
    }
    for (size_t k = 0; k < c.ndp; k++) {
        struct directory *dp = c.dpv[k];
        ObjAttrs oa;
        if (!read_attrs(c.result, c.dbip, dp, &oa)) return 1;
        sort_pairs(&oa.avs, kByName);
        for (int i = 0; i < c.nwords; i++) {
            // Keeps the entry's region flag in step with the attribute, as setting region to R
            // does in the other direction.
            if (strcmp(c.words[i], "region") == 0) dp->d_flags &= ~RT_DIR_REGION;
            zu_avs_remove(&oa.avs, c.words[i]);
        }
        // This must be a replace: a merge would read the removed pairs back from the stored
        // object.
        if (!write_back(c, dp, &oa, true)) return 1;
    }
    return 0;
}

int do_copy(const Cmd &c) {
    // Takes exactly a source and a target name; another number of words fails without a message.
    if (c.nwords != 2) return 1;
    for (size_t k = 0; k < c.ndp; k++) {
        struct directory *dp = c.dpv[k];
        ObjAttrs oa;
        if (!read_attrs(c.result, c.dbip, dp, &oa)) return 1;
        const char *v = zu_avs_get(&oa.avs, c.words[0]);
        // Objects lacking the source attribute are left unwritten, and this does not count as a
        // failure.
        if (!v) continue;
        std::string value = v;  // the source pair may be the one replaced
        zu_avs_add(&oa.avs, c.words[1], value.c_str());
        // There is no read-only test of its own here: rewrite_attributes returns -1 for such a
        // database, and write_back reports it.
        if (!write_back(c, dp, &oa, false)) return 1;
    }
    return 0;
}

int do_standardize(const Cmd &c) {
    int ret = 0;
    for (size_t k = 0; k < c.ndp; k++) {
        struct directory *dp = c.dpv[k];
        ObjAttrs oa;
        if (!read_attrs(c.result, c.dbip, dp, &oa)) return 1;
        db5_standardize_avs(&oa.avs);
        // A failed write is remembered in ret while the remaining objects are still processed; a
        // failed read, in contrast, stops the command at once.
        if (!write_back(c, dp, &oa, false)) ret = 1;
    }
    return ret;
}

}  // namespace

extern "C" int rt_cmd_attr(struct zu_vls *result, struct db_i *dbip, int argc, const char **argv) {
    // Needs at least the command name, a subcommand and an object pattern. These first failures
    // return 1 without a message.
    if (!dbip || argc < 3 || !argv) return 1;
    RT_CK_DBI(dbip);
    if (!argv[0] || strcmp(argv[0], "attr") != 0) {
        out(result, "rt_cmd_attr: incorrect command found: %s\n", val(argv[0]));
        return 1;
    }
    // Checked before parsing, because the subcommands work on the attribute blocks of v5 objects.
    if (db_version(dbip) <= 4) {
        out(result,
            "Attributes are not available for this database format.\nPlease upgrade "
            "your database format using \"viruredov\" to enable attributes.");
        return 1;
    }

    Cmd c = {};
    c.result = result;
    c.dbip = dbip;
    // zu_getopt keeps its position in this global, so it is reset for each command; otherwise
    // parsing would go on from where the previous one stopped.
    zu_optind = 1;
    int opt;
    while ((opt = zu_getopt(argc, const_cast<char *const *>(argv), "c:")) != -1) {
        if (opt != 'c') {
            out(result, "rt_cmd_attr: unrecognized option - %c", opt);
            return 1;
        }
        // Just the first character of the option's argument is used, and an empty argument is the
        // same as no -c.
        c.sep = zu_optarg ? zu_optarg[0] : 0;
    }
    if (argc - zu_optind < 2) return 1;
    c.subword = argv[zu_optind];
    c.pattern = argv[zu_optind + 1];
    // For attr set box color red, zu_optind is 1, so the words start at argv[3] and nwords is 5 -
    // 1 - 2 = 2. Options in front move zu_optind and shift all of this along.
    c.words = argv + zu_optind + 2;
    c.nwords = argc - zu_optind - 2;

    Sub sub = kUnknown;
    for (int i = 0; i < kUnknown; i++) {
        if (zu_strcasecmp(c.subword, kSubNames[i]) == 0) {
            sub = (Sub)i;
            break;
        }
    }

    // Looked up before the subcommand is judged, so an unknown subcommand with a pattern that
    // matches nothing gets the message about the objects.
    c.ndp = db_ls(dbip, LS_SEL_HIDDEN, c.pattern, &c.dpv);
    if (c.ndp == 0) {
        out(result, "rt_cmd_attr: cannot locate objects matching %s\n", c.pattern);
        return 1;
    }

    int ret = 1;
    switch (sub) {
        case kGet:
            ret = do_get(c);
            break;
        case kShow:
            ret = do_show(c);
            break;
        case kSort:
            ret = do_sort(c);
            break;
        case kList:
            ret = do_list(c);
            break;
        case kSet:
            ret = do_set_or_append(c, false);
            break;
        case kAppend:
            ret = do_set_or_append(c, true);
            break;
        case kRm:
            ret = do_rm(c);
            break;
        case kCopy:
            ret = do_copy(c);
            break;
        case kStandardize:
            ret = do_standardize(c);
            break;
        case kUnknown:
            out(result, "rt_cmd_attr: unrecognized attr subcommand %s\n", c.subword);
            ret = 1;
            break;
    }
    // The subcommands return to this point instead of leaving the command themselves, so the array
    // is released for failures too. The directory entries it points to are not freed.
    zu_free(c.dpv, "db_ls paths");
    return ret;
}
