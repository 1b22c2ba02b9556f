// Region data in object attributes: the table of standard attributes and their aliases, the
// standardisation of attribute sets, and the two synchronisations with combination records.

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>

#include "region_attr_private.h"

extern "C" {

const struct db5_attr_ctype db5_attr_std[ATTR_NULL + 1] = {
    {ATTR_REGION, 0, 0, "region", "boolean", "Yes, R, 1, 0", "", "Region Flag",
     "The Region Flag identifies a particular geometric combination as being a solid material; in "
     "other words, any geometry below this combination in the tree can overlap without the overlap "
     "being regarded as a non-physical description, since it is the combination of all "
     "descriptions "
     "in the region object that defines the physical volume in space."},
    {ATTR_REGION_ID, 0, 0, "region_id", "an integer", "0, -1, and positive integers", "id",
     "Region Identifier Number",
     "The Region Identifier Number identifies a particular region with a unique number. This "
     "allows "
     "multiple region objects to be regarded as being the same type of region, without requiring "
     "that "
     "they be included in the same combination object."},
    {ATTR_MATERIAL_ID, 0, 0, "material_id", "zero or positive integer (user-defined)", "",
     "duvomater, mat", "Material Identifier Number",
     "The Material ID Number corresponds to an entry in a DENSITIES table, usually contained in a "
     "text "
     "file.  This table associates numbers with material names and density information used by "
     "analytical programs such as 'reduzeda'."},
    {ATTR_MATERIAL_NAME, 0, 0, "material_name", "empty or content-filled string (user-defined)", "",
     "material", "Material Name",
     "The Material Name corresponds to an entry in a DENSITIES table or material objects, usually "
     "contained in a text file that are imported through the material command.  This table "
     "associates "
     "numbers with material names and density information used by analytical programs such as "
     "'reduzeda'."},
    {ATTR_AIR, 0, 0, "aircode", "an integer (application defined)", "'0', '1', or '-2'", "air",
     "Air Code",
     "Any non-zero Air Code alerts the raytracer that the region in question is modeling air which "
     "is "
     "handled by specialized rules in LIBTRACER."},
    {ATTR_LOS, 0, 0, "los", "an integer in the inclusive range: 0 to 100", "'24' or '100'", "",
     "Line of Sight Thickness Equivalence", ""},
    {ATTR_COLOR, 0, 0, "color", "a 3-tuple of RGB values", "\"0 255 255\"", "rgb", "Color", ""},
    {ATTR_SHADER, 0, 0, "shader", "a string of shader characteristics in a standard format", "",
     "oshader", "Shader Name",
     "LIBTRACER can use a variety of shaders when rendering.  This attribute holds a text string "
     "which "
     "corresponds to the name and other details of the shader to be used."},
    {ATTR_INHERIT, 0, 0, "inherit", "boolean", "Yes, 1, 0", "", "Inherit Properties",
     "The Inherit Properties value, if true, indicates all child objects inherit the attributes of "
     "this "
     "parent object."},
    {ATTR_TIMESTAMP, 1, 0, "mtime",
     "a binary time stamp for an object's last mod time (the time is displayed in human-readable "
     "form "
     "with the 'attr' command)",
     "", "timestamp, time_stamp, modtime, mod_time, mtime", "Time Stamp", ""},
    {ATTR_NULL, 0, 0, "", "", "", "", "", ""},
};

}  // extern "C"

namespace {

std::string trimmed(const char *s) {
    const char *b = s;
    const char *e = s + strlen(s);
    while (b < e && isspace(static_cast<unsigned char>(*b))) b++;
    while (e > b && isspace(static_cast<unsigned char>(e[-1]))) e--;
    return std::string(b, static_cast<size_t>(e - b));
}

// True when attrname is one of the comma-separated aliases.
bool is_alias(const char *aliases, const char *attrname) {
    const char *p = aliases;
    while (*p) {
        const char *comma = strchr(p, ',');
        const size_t len = comma ? static_cast<size_t>(comma - p) : strlen(p);
        const std::string alias = trimmed(std::string(p, len).c_str());
        if (!alias.empty() && zu_strcasecmp(alias.c_str(), attrname) == 0) return true;
        if (!comma) break;
        p = comma + 1;
    }
    return false;
}

// Adds name=value to the set, normalising the two flag attributes: a false flag removes the name.
void add_normalised(struct zu_attribute_value_set *avs, int idx, const char *name,
                    const char *value) {
    if (idx == ATTR_REGION || idx == ATTR_INHERIT) {
        if (!zu_str_true(value)) {
            zu_avs_remove(avs, name);
            return;
        }
        if (idx == ATTR_INHERIT) {
            zu_avs_add(avs, name, "1");
        } else if (value[0] == 'P' || value[0] == 'V') {
            zu_avs_add(avs, name, value);  // FASTGEN plate and volume regions keep their letter
        } else {
            zu_avs_add(avs, name, "R");
        }
        return;
    }
    zu_avs_add(avs, name, value);
}

// The index of the standard name `name` is (compared exactly, as zu_avs_get compares),
// ATTR_NULL for any other name; only the rows whose name starts with its first letter are tried.
int standard_index(const char *name) {
    if (!name) return ATTR_NULL;
    static const int kRows[][4] = {
        {'r', ATTR_REGION, ATTR_REGION_ID, ATTR_NULL},
        {'m', ATTR_MATERIAL_ID, ATTR_MATERIAL_NAME, ATTR_TIMESTAMP},
        {'a', ATTR_AIR, ATTR_NULL, ATTR_NULL},
        {'l', ATTR_LOS, ATTR_NULL, ATTR_NULL},
        {'c', ATTR_COLOR, ATTR_NULL, ATTR_NULL},
        {'s', ATTR_SHADER, ATTR_NULL, ATTR_NULL},
        {'i', ATTR_INHERIT, ATTR_NULL, ATTR_NULL},
    };
    for (const auto &row : kRows) {
        if (row[0] != name[0]) continue;
        for (int k = 1; k < 4 && row[k] != ATTR_NULL; k++)
            if (strcmp(name, db5_attr_std[row[k]].name) == 0) return row[k];
        return ATTR_NULL;
    }
    return ATTR_NULL;
}

// Index of the standard attribute named exactly `name`, ATTR_NULL for a name that is neither a
// standard name nor an alias of one, or -1 for an alias or a standard name in other case.
int exact_standard_index(const char *name) {
    const int idx = standard_index(name);
    if (idx != ATTR_NULL) return idx;
    return db5_standardize_attribute(name) == ATTR_NULL ? ATTR_NULL : -1;
}

// Standardises a set that is already standard, as the general rebuild below would: pairs under
// standard names first, then the others, each group from the last pair to the first, with the
// very strings of the set. False, with the set unchanged, unless every name is a standard name
// or none at all (no alias, no other case, no repeat), every value is present, the two flags
// already read as their normal form, and the set owns its strings.
bool reorder_standard_set(struct zu_attribute_value_set *avs) {
    const size_t n = avs->count;
    if (!avs->avp || avs->readonly_min || avs->readonly_max) return false;
    size_t standard = 0;
    for (size_t i = 0; i < n; i++) {
        const zu_attribute_value_pair &pair = avs->avp[i];
        if (!pair.name || pair.name[0] == '\0' || !pair.value) return false;
        for (size_t j = 0; j < i; j++)
            if (strcmp(avs->avp[j].name, pair.name) == 0) return false;
        const int idx = exact_standard_index(pair.name);
        if (idx < 0) return false;
        if (idx == ATTR_NULL) continue;
        standard++;
        if (idx == ATTR_INHERIT && (strcmp(pair.value, "1") != 0 || !db5_text_true(pair.value)))
            return false;
        if (idx == ATTR_REGION) {
            const char c = pair.value[0];
            const bool letter = strcmp(pair.value, "R") == 0 || c == 'P' || c == 'V';
            if (!letter || !db5_text_true(pair.value)) return false;
        }
    }
    // A set without spare room (as read from a file) is reordered where it is.
    constexpr size_t kInPlace = 16;
    zu_attribute_value_pair here[kInPlace];
    const bool in_place = avs->max == n && n <= kInPlace;
    auto *avp = in_place ? here
                         : static_cast<zu_attribute_value_pair *>(zu_calloc(
                               n, sizeof(zu_attribute_value_pair), "db5_standardize_avs"));
    size_t front = 0, back = standard;
    for (size_t i = n; i-- > 0;) {
        const bool is_std = standard_index(avs->avp[i].name) != ATTR_NULL;
        avp[is_std ? front++ : back++] = avs->avp[i];
    }
    if (in_place) {
        memcpy(avs->avp, here, n * sizeof(zu_attribute_value_pair));
        return true;
    }
    zu_free(avs->avp, "zu_avs_free avsp->avp");
    avs->avp = avp;
    avs->max = n;
    return true;
}

// The value of an attribute as region data reads it: "(null)" when missing, blanks trimmed. The
// text stays where it is unless it needs an end of its own.
class attr_value {
  public:
    explicit attr_value(const char *raw) : raw_(raw) {
        if (!raw) {
            begin_ = "(null)";
            len_ = 6;
            return;
        }
        const char *b = raw;
        while (isspace(static_cast<unsigned char>(*b))) b++;
        const char *e = b + strlen(b);
        while (e > b && isspace(static_cast<unsigned char>(e[-1]))) e--;
        begin_ = b;
        len_ = static_cast<size_t>(e - b);
    }
    // The value as set, null when missing.
    const char *raw() const { return raw_; }
    const char *c_str() {
        if (begin_[len_] == '\0') return begin_;
        if (own_.empty()) own_.assign(begin_, len_);
        return own_.c_str();
    }
    template <size_t N>
    bool is(const char (&text)[N]) const {
        return len_ == N - 1 && memcmp(begin_, text, N - 1) == 0;
    }
    bool present() const { return raw_ && len_ > 0 && !is("(null)") && !is("del"); }
    // What zu_str_true says of it (it trims the same blanks): a missing value reads "(null)",
    // which is false, and a single character is false only as n, N or 0; anything longer is
    // asked.
    bool truth() const {
        if (!raw_ || len_ == 0) return false;
        if (len_ == 1) return single_true(begin_[0]);
        return zu_str_true(raw_) != 0;
    }
    // What zu_str_true says of a text of the one character c.
    static bool single_true(char c) { return !(c == 'n' || c == 'N' || c == '0'); }

  private:
    const char *raw_;
    const char *begin_;
    size_t len_;
    std::string own_;
};

void sync_number(int64_t *field, attr_value value, const char *objname, const char *what) {
    if (!value.present()) {
        *field = 0;
        return;
    }
    const char *text = value.c_str();
    char *end = nullptr;
    const long long parsed = strtoll(text, &end, 0);
    if (end && *end == '\0') {
        *field = parsed;
        return;
    }
    if (strcmp(what, "los") == 0) {
        zu_log("WARNING: [%s] has invalid los value %s\nlos remains at %ld\n", objname, text,
               static_cast<long>(*field));
    } else {
        zu_log("WARNING: [%s] has invalid %s value [%s]\n%s remains at %ld\n", objname, what,
               text, what, static_cast<long>(*field));
    }
}

}  // namespace

db5_standard_values::db5_standard_values(const struct zu_attribute_value_set *avs) {
    bool seen[ATTR_NULL] = {};
    int left = ATTR_NULL;
    for (size_t i = avs->count; i-- > 0 && left > 0;) {
        const int idx = standard_index(avs->avp[i].name);
        if (idx == ATTR_NULL || seen[idx]) continue;
        seen[idx] = true;
        value[idx] = avs->avp[i].value;
        left--;
    }
}

int db5_exact_standard_index(const char *name) {
    return standard_index(name);
}

bool db5_text_true(const char *text) {
    if (!text) return false;
    const attr_value v(text);
    return v.truth();
}

extern "C" {

const char *db5_standard_attribute(int idx) {
    if (idx < 0 || idx >= ATTR_NULL) return nullptr;
    return db5_attr_std[idx].name;
}

int db5_is_standard_attribute(const char *attrname) {
    if (!attrname) return 0;
    for (int i = 0; i < ATTR_NULL; i++) {
        if (zu_strcasecmp(attrname, db5_attr_std[i].name) == 0) return 1;
    }
    return 0;
}

int db5_standardize_attribute(const char *attrname) {
    if (!attrname) return ATTR_NULL;
    for (int i = 0; i < ATTR_NULL; i++) {
        if (zu_strcasecmp(attrname, db5_attr_std[i].name) == 0) return i;
        if (is_alias(db5_attr_std[i].aliases, attrname)) return i;
    }
    return ATTR_NULL;
}

size_t db5_standardize_avs(struct zu_attribute_value_set *avs) {
    ZU_CK_MAGIC(avs, ZU_AVS_MAGIC, "zu_attribute_value_set");
    if (avs->count == 0) return 0;
    if (reorder_standard_set(avs)) return 0;

    struct zu_attribute_value_set std_avs;
    zu_avs_init(&std_avs, avs->count, "db5_standardize_avs");

    // Pairs already under a standard name come first.
    for (size_t i = avs->count; i-- > 0;) {
        const zu_attribute_value_pair &pair = avs->avp[i];
        for (int idx = 0; idx < ATTR_NULL; idx++) {
            if (pair.name && strcmp(pair.name, db5_attr_std[idx].name) == 0) {
                add_normalised(&std_avs, idx, pair.name, pair.value ? pair.value : "");
                break;
            }
        }
    }

    // Then aliases and everything else; a second, different value keeps its own name.
    size_t conflicts = 0;
    for (size_t i = avs->count; i-- > 0;) {
        const zu_attribute_value_pair &pair = avs->avp[i];
        if (!pair.name) continue;
        const char *value = pair.value ? pair.value : "";
        const int idx = db5_standardize_attribute(pair.name);
        if (idx == ATTR_NULL) {
            zu_avs_add(&std_avs, pair.name, value);
            continue;
        }
        const char *std_name = db5_attr_std[idx].name;
        const char *existing = zu_avs_get(&std_avs, std_name);
        if (!existing) {
            add_normalised(&std_avs, idx, std_name, value);
        } else if (strcmp(existing, value) != 0) {
            add_normalised(&std_avs, idx, pair.name, value);
            conflicts++;
        }
    }

    zu_avs_free(avs);
    *avs = std_avs;
    return conflicts;
}

void db5_sync_attr_to_comb(struct rt_comb_internal *comb, const struct zu_attribute_value_set *avs,
                           struct directory *dp) {
    RT_CK_COMB(comb);
    ZU_CK_MAGIC(avs, ZU_AVS_MAGIC, "zu_attribute_value_set");
    if (dp) RT_CK_DIR(dp);
    const char *objname = dp && dp->d_namep ? dp->d_namep : "(null)";

    const db5_standard_values attrs(avs);
    const auto text = [&attrs](int idx) { return attr_value(attrs.get(idx)); };

    comb->region_flag = text(ATTR_REGION).truth() ? 1 : 0;
    if (dp) {
        if (comb->region_flag) {
            dp->d_flags |= RT_DIR_REGION;
        } else {
            dp->d_flags &= ~RT_DIR_REGION;
        }
    }

    sync_number(&comb->region_id, text(ATTR_REGION_ID), objname, "region_id");
    sync_number(&comb->DUVOmater, text(ATTR_MATERIAL_ID), objname, "material_id");
    sync_number(&comb->aircode, text(ATTR_AIR), objname, "aircode");
    sync_number(&comb->los, text(ATTR_LOS), objname, "los");

    attr_value material = text(ATTR_MATERIAL_NAME);
    zu_vls_trunc(&comb->material, 0);
    if (material.present()) zu_vls_strcat(&comb->material, material.c_str());

    attr_value color = text(ATTR_COLOR);
    if (!color.present()) {
        comb->rgb_set = 0;
    } else {
        int rgb[3] = {0, 0, 0};
        const int n = sscanf(color.c_str(), "%3i%*c%3i%*c%3i", &rgb[0], &rgb[1], &rgb[2]);
        if (n == 3) {
            if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0) {
                comb->rgb_set = 0;
            } else {
                for (int i = 0; i < 3; i++)
                    comb->rgb[i] = static_cast<unsigned char>(rgb[i] > 255 ? 255 : rgb[i]);
                comb->rgb_set = 1;
            }
        } else if (n == 1 && rgb[0] < 0) {
            comb->rgb_set = 0;
        } else if (comb->rgb_set) {
            zu_log(
                "WARNING: [%s] color does not match an R/G/B pattern\nColor remains unchanged at "
                "%d/%d/%d\n",
                objname, comb->rgb[0], comb->rgb[1], comb->rgb[2]);
        }
    }

    const attr_value shader = text(ATTR_SHADER);
    zu_vls_trunc(&comb->shader, 0);
    if (shader.present()) zu_vls_strcat(&comb->shader, shader.raw());

    comb->inherit = text(ATTR_INHERIT).truth() ? 1 : 0;
}

void db5_sync_comb_to_attr(struct zu_attribute_value_set *avs,
                           const struct rt_comb_internal *comb) {
    RT_CK_COMB(comb);
    ZU_CK_MAGIC(avs, ZU_AVS_MAGIC, "zu_attribute_value_set");
    char buf[64];

    if (comb->region_flag) {
        zu_avs_add(avs, "region", "R");
        snprintf(buf, sizeof(buf), "%ld", static_cast<long>(comb->region_id));
        zu_avs_add(avs, "region_id", buf);
    } else {
        zu_avs_remove(avs, "region");
        zu_avs_remove(avs, "region_id");
    }

    struct {
        const char *name;
        int64_t value;
    } numbers[] = {
        {"material_id", comb->DUVOmater}, {"aircode", comb->aircode}, {"los", comb->los}};
    for (const auto &n : numbers) {
        if (n.value != 0) {
            snprintf(buf, sizeof(buf), "%ld", static_cast<long>(n.value));
            zu_avs_add(avs, n.name, buf);
        } else {
            zu_avs_remove(avs, n.name);
        }
    }

    if (zu_vls_strlen(&comb->material) > 0) {
        zu_avs_add(avs, "material_name", zu_vls_cstr(&comb->material));
    } else {
        zu_avs_remove(avs, "material_name");
    }

    if (comb->rgb_set) {
        snprintf(buf, sizeof(buf), "%d/%d/%d", comb->rgb[0], comb->rgb[1], comb->rgb[2]);
        zu_avs_add(avs, "color", buf);
    } else {
        zu_avs_remove(avs, "color");
    }

    const char *shader = zu_vls_cstr(&comb->shader);
    if (*shader && strcmp(shader, "(null)") != 0) {
        zu_avs_add(avs, "shader", shader);
    } else {
        zu_avs_remove(avs, "shader");
    }

    if (comb->inherit) {
        snprintf(buf, sizeof(buf), "%d", 1);
        zu_avs_add(avs, "inherit", buf);
    } else {
        zu_avs_remove(avs, "inherit");
    }
}

}  // extern "C"
