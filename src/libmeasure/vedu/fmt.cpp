// Output formats of the ray-query engine: the value-key table, and the fmt command that defines
// and lists the seven formats with every check that keeps user text safe as a printf format.

#include "vedu/vedu_private.h"

#include <string.h>

#include <zu/opt.h>

// Turns a user's format text and value keys into a list of printf fragments, each paired with the
// one key whose value it prints, or with an empty key for plain text. The fmt command cuts the
// text into fragments, checks the specifier of each and then compares it with the type found for
// its key in val_types. The new list is built aside and replaces the stored one only after every
// check has passed. Given a letter alone, the command joins the stored fragments back into text
// and prints them with their keys.
const char *vedu_value_keys =
    "x_orig, FLOAT, Ray origin X coordinate,"
    "y_orig, FLOAT, Ray origin Y coordinate,"
    "z_orig, FLOAT, Ray origin Z coordinate,"
    "h, FLOAT, ,"
    "v, FLOAT, ,"
    "d_orig, FLOAT, ,"
    "x_dir, FNOUNIT, Ray direction unit vector x component,"
    "y_dir, FNOUNIT, Ray direction unit vector y component,"
    "z_dir, FNOUNIT, Ray direction unit vector z component,"
    "a, FNOUNIT, Azimuth,"
    "e, FNOUNIT, Elevation,"
    "x_in, FLOAT, ,"
    "y_in, FLOAT, ,"
    "z_in, FLOAT, ,"
    "d_in, FLOAT, ,"
    "x_out, FLOAT, ,"
    "y_out, FLOAT, ,"
    "z_out, FLOAT, ,"
    "d_out, FLOAT, ,"
    "los, FLOAT, ,"
    "scaled_los, FLOAT, ,"
    "path_name, STRING, ,"
    "reg_name, STRING, ,"
    "reg_id, INT, ,"
    "obliq_in, FNOUNIT, ,"
    "obliq_out, FNOUNIT, ,"
    "nm_x_in, FNOUNIT, ,"
    "nm_y_in, FNOUNIT, ,"
    "nm_z_in, FNOUNIT, ,"
    "nm_d_in, FNOUNIT, ,"
    "nm_h_in, FNOUNIT, ,"
    "nm_v_in, FNOUNIT, ,"
    "nm_x_out, FNOUNIT, ,"
    "nm_y_out, FNOUNIT, ,"
    "nm_z_out, FNOUNIT, ,"
    "nm_d_out, FNOUNIT, ,"
    "nm_h_out, FNOUNIT, ,"
    "nm_v_out, FNOUNIT, ,"
    "ov_reg1_name, STRING, ,"
    "ov_reg1_id, INT, ,"
    "ov_reg2_name, STRING, ,"
    "ov_reg2_id, INT, ,"
    "ov_sol_in, STRING, ,"
    "ov_sol_out, STRING, ,"
    "ov_los, FLOAT, ,"
    "ov_x_in, FLOAT, ,"
    "ov_y_in, FLOAT, ,"
    "ov_z_in, FLOAT, ,"
    "ov_d_in, FLOAT, ,"
    "ov_x_out, FLOAT, ,"
    "ov_y_out, FLOAT, ,"
    "ov_z_out, FLOAT, ,"
    "ov_d_out, FLOAT, ,"
    "surf_num_in, INT, ,"
    "surf_num_out, INT, ,"
    "claimant_count, INT, ,"
    "claimant_list, STRING, ,"
    "claimant_listn, STRING, ,"
    "attributes, STRING, ,"
    "x_gap_in, FLOAT, ,"
    "y_gap_in, FLOAT, ,"
    "z_gap_in, FLOAT, ,"
    "gap_los, FLOAT, ,"
    "vedu_cmd, STRING, ";

namespace {

// Each letter here needs a case in vedu_fmt_of, because vedu_cmd_fmt uses the list it gets back
// without testing for null.
constexpr const char *kLetters = "rhpfmog";
// A specifier is taken to end at the first of these characters after its '%'.
constexpr const char *kTerminators = "difeEgGs";
constexpr int kMaxWidth = 1000;

// Splits a format text into fragments of at most one conversion each (see the fmt grammar).
bool split_format(const std::string &text, std::vector<std::string> *frags) {
    std::string t = text;
    // One quote is taken off each end, and each is optional on its own; a text that was nothing
    // but quotes is then empty and is refused.
    if (!t.empty() && t[0] == '"') t.erase(0, 1);
    if (!t.empty() && t.back() == '"') t.pop_back();
    if (t.empty()) return false;
    size_t start = 0;
    while (start < t.size()) {
        bool has = false;
        size_t p = start;
        while (p < t.size()) {
            if (t[p] == '%' && p + 1 < t.size() && t[p + 1] == '%') {
                p++;
                continue;
            }
            if (t[p] == '%') {
                // A second conversion ends the fragment, and its '%' becomes the start of the next
                // one. "x=%g y=%g" gives "x=%g y=" and "%g", so text before the first conversion
                // stays with it. The break cannot happen on a fragment's first character, so the
                // outer loop always moves forward.
                if (has) break;
                has = true;
            }
            p++;
        }
        std::string frag;
        for (size_t q = start; q < p; q++) {
            // Escapes are resolved after the cut: a backslash before a quote or another backslash
            // is dropped, and \n becomes a newline. Before any other character, or at the end of
            // the fragment, the backslash stays.
            if (t[q] == '\\' && q + 1 < p) {
                const char n = t[q + 1];
                if (n == '"' || n == '\'' || n == '\\') {
                    frag += n;
                    q++;
                    continue;
                }
                if (n == 'n') {
                    frag += '\n';
                    q++;
                    continue;
                }
            }
            frag += t[q];
        }
        frags->push_back(frag);
        start = p;
    }
    return true;
}

// The caller only asks whether the result is zero, which marks a fragment as plain text that takes
// no key.
int count_specifiers(const std::string &f) {
    int n = 0;
    for (size_t k = 0; k + 1 < f.size(); k++)
        if (f[k] == '%' && f[k + 1] != '%') n++;
    return n;
}

// Checks the first conversion of a fragment; on success returns its text and terminator.
bool check_specifier(vedu_state *ns, const std::string &frag, std::string *spec, char *term) {
    size_t at = std::string::npos;
    for (size_t k = 0; k + 1 < frag.size(); k++)
        if (frag[k] == '%' && frag[k + 1] != '%') {
            at = k;
            break;
        }
    // The search starts at the '%', so letters in the text before it do not count. In "%-8.3f mm"
    // it stops at the f, which gives the specifier "%-8.3f" and the terminator f.
    const size_t end = at == std::string::npos ? std::string::npos
                                               : frag.find_first_of(kTerminators, at);
    if (end == std::string::npos) {
        nerr(ns,
             "Error: could not find valid format specifier terminator in fmt substring \"%s\" - "
             "candidates are \"%s\"\n",
             frag.c_str(), kTerminators);
        return false;
    }
    *spec = frag.substr(at, end - at + 1);
    *term = frag[end];
    const std::string &s = *spec;
    // A '*' makes printf fetch an extra int argument, but each fragment is paired with a single
    // value.
    if (s.find('*') != std::string::npos) {
        nerr(ns,
             "Error: VEDU format specifiers do not support wildcard ('*') characters for width "
             "or precision: \"%s\"\n",
             s.c_str());
        return false;
    }
    // A length modifier changes the argument type that printf reads, while the value's type is
    // fixed by its key.
    if (s.find_first_of("hljztL") != std::string::npos) {
        nerr(ns, "Error: VEDU format specifiers do not support length sub-specifiers: \"%s\"\n",
             s.c_str());
        return false;
    }
    // Takes the span from the first to the last flag character, which may hold nothing but flags:
    // "%-8+d" gives "-8+" and is refused. A zero is not treated as a flag here; it counts as part
    // of the width below.
    const size_t f1 = s.find_first_of(" #+-"), f2 = s.find_last_of(" #+-");
    if (f1 != std::string::npos) {
        const std::string flags = s.substr(f1, f2 - f1 + 1);
        if (flags.find_first_not_of(" #+-") != std::string::npos) {
            nerr(ns, "Error: invalid characters in flags substring (\"%s\") of format specifier "
                     "\"%s\"\n",
                 flags.c_str(), s.c_str());
            return false;
        }
    }
    // The same span check for digits and the dot. "%-8.3f" gives "8.3", which is split into width
    // 8 and precision 3; without any digit or dot there is nothing more to check.
    const size_t w1 = s.find_first_of("0123456789."), w2 = s.find_last_of("0123456789.");
    if (w1 == std::string::npos) return true;
    const std::string wp = s.substr(w1, w2 - w1 + 1);
    if (wp.find_first_not_of("0123456789.") != std::string::npos) {
        nerr(ns, "Error: invalid characters in precision substring (\"%s\") of format specifier "
                 "\"%s\"\n",
             wp.c_str(), s.c_str());
        return false;
    }
    // Without a dot the whole span is the width, because substr accepts npos as a length. With a
    // leading dot, as in "%.3f", the width is empty and its check is skipped.
    const size_t dot = wp.find('.');
    const std::string width = wp.substr(0, dot);
    const std::string prec = dot == std::string::npos ? std::string() : wp.substr(dot + 1);
    zu_vls msg = ZU_VLS_EMPTY;
    bool ok = true;
    if (!width.empty()) {
        int w = 0;
        const char *arg = width.c_str();
        // Anything but 1 means the text was not read as one number, for instance because it is too
        // large for an int.
        if (zu_opt_int(&msg, 1, &arg, &w) != 1) {
            nerr(ns, "Error: zu_opt value read failure reading format specifier width from "
                     "substring \"%s\" of specifier \"%s\": %s\n",
                 width.c_str(), s.c_str(), zu_vls_cstr(&msg));
            ok = false;
        } else if (w > kMaxWidth) {
            nerr(ns, "Error: width specification in format specifier substring \"%s\" of "
                     "specifier \"%s\" exceeds allowed max width (%d)\n",
                 width.c_str(), s.c_str(), kMaxWidth);
            ok = false;
        }
    }
    if (ok && !prec.empty()) {
        int p = 0;
        const char *arg = prec.c_str();
        zu_vls_trunc(&msg, 0);
        // Floating conversions may ask for up to 17 digits and integer ones for up to 9. The value
        // -1 stands for no limit, which is the case for 's'.
        const int limit = strchr("eEfgG", *term) ? 17 : (*term == 'd' || *term == 'i') ? 9 : -1;
        if (zu_opt_int(&msg, 1, &arg, &p) != 1) {
            nerr(ns, "Error: zu_opt value read failure reading format specifier precision from "
                     "substring \"%s\" of specifier \"%s\": %s\n",
                 prec.c_str(), s.c_str(), zu_vls_cstr(&msg));
            ok = false;
        } else if (limit >= 0 && p > limit) {
            nerr(ns, "Error: precision specification in format specifier substring \"%s\" of "
                     "specifier \"%s\" exceeds allowed maximum (%d)\n",
                 prec.c_str(), s.c_str(), limit);
            ok = false;
        }
    }
    // Failures after msg was set up only clear ok instead of returning, so the buffer is released
    // on each of those paths.
    zu_vls_free(&msg);
    return ok;
}

// The character that printf takes as the conversion: the first after the '%', the flags, the
// width and the precision, in that order.
char real_conversion(const std::string &spec) {
    // Starts behind the '%'. The result can differ from the terminator found earlier: "%n d" has
    // the terminator d, but printf would act on the n, and that is what is returned so that
    // check_key can refuse it.
    size_t k = 1;
    while (k < spec.size() && strchr(" #+-0", spec[k])) k++;
    while (k < spec.size() && spec[k] >= '0' && spec[k] <= '9') k++;
    if (k < spec.size() && spec[k] == '.') {
        k++;
        while (k < spec.size() && spec[k] >= '0' && spec[k] <= '9') k++;
    }
    // Zero means the specifier ended before any conversion character; check_key treats that as a
    // mismatch.
    return k < spec.size() ? spec[k] : 0;
}

// Expects the specifier and terminator that check_specifier produced. It tests twice: the
// terminator must suit the key's type, and then the character printf will act on must suit it too.
bool check_key(vedu_state *ns, const std::string &spec, char term, const std::string &key) {
    vedu_state_impl *i = ns->i;
    if (!i->val_types) {
        nerr(ns, "Internal VEDU format processing error.\n");
        return false;
    }
    if (key.empty()) {
        nerr(ns, "Format specifier \"%s\" has no matching VEDU value key\n", spec.c_str());
        return false;
    }
    const char *type = zu_avs_get(i->val_types, key.c_str());
    if (!type) {
        nerr(ns, "Key \"%s\" supplied to format specifier \"%s\" is not a valid VEDU value key\n",
             key.c_str(), spec.c_str());
        return false;
    }
    const std::string t = type;
    // The two type names are treated alike here; both call for a floating conversion.
    const bool real = t == "FLOAT" || t == "FNOUNIT";
    bool fits = strchr("eEfgG", term) ? real : (term == 'd' || term == 'i') ? t == "INT"
                                                                             : t == "STRING";
    // The text becomes a printf format, so the conversion printf will actually apply must take
    // the type of the value handed to it: %n, %p and every conversion of another type are
    // refused here, while a conversion outside the terminator set that fits (such as %x with an
    // INT key) is accepted.
    if (fits) {
        const char c = real_conversion(spec);
        const char *accepted = real ? "eEfFgGaA" : t == "INT" ? "diouxXc" : "s";
        // The test for a non-zero c is needed because strchr also finds the terminating null of a
        // string and would report a match for 0.
        fits = c && strchr(accepted, c);
    }
    if (!fits) {
        nerr(ns,
             "Error: VEDU value key \"%s\" has type %s, which does not match the type expected "
             "by format specifier \"%s\" \n",
             key.c_str(), type, spec.c_str());
        return false;
    }
    return true;
}

void list_format(vedu_state *ns, const vedu_fmt_list &l) {
    std::string fmt, keys;
    vedu_fmt_texts(l, &fmt, &keys);
    zu_vls t = ZU_VLS_EMPTY;
    // No blank follows "Item(s):" because every key text already begins with one. The trim
    // afterwards removes the blanks that fragments without a key leave at the end.
    zu_vls_printf(&t, "Format: \"%s\"\nItem(s):%s", fmt.c_str(), keys.c_str());
    zu_vls_trimspace(&t);
    nout(ns, "%s\n", zu_vls_cstr(&t));
    zu_vls_free(&t);
}

}  // namespace

vedu_fmt_list *vedu_fmt_of(struct vedu_state_impl *i, char letter) {
    switch (letter) {
        case 'r': return &i->fmt_ray;
        case 'h': return &i->fmt_head;
        case 'p': return &i->fmt_part;
        case 'f': return &i->fmt_foot;
        case 'm': return &i->fmt_miss;
        case 'o': return &i->fmt_ovlp;
        case 'g': return &i->fmt_gap;
        default: return nullptr;
    }
}

void vedu_fmt_texts(const vedu_fmt_list &l, std::string *fmt, std::string *keys) {
    // Appends to both strings, so the caller passes them in empty. Newlines are written as \n
    // again to keep the listing on one line. "x=%g " with x_in and "%g" with y_in give the text
    // "x=%g %g" and the keys " x_in y_in"; a fragment without a key adds just a blank.
    for (const auto &pr : l) {
        for (char c : pr.first) {
            if (c == '\n')
                *fmt += "\\n";
            else
                *fmt += c;
        }
        *keys += " " + pr.second;
    }
}

// Two words list the format of that letter, and more words define it from a text and its keys,
// which are matched to the conversions in order of appearance.
int vedu_cmd_fmt(void *p, int argc, const char **argv) {
    auto *ns = static_cast<vedu_state *>(p);
    if (!ns) return -1;
    // "?" is a single character too, so it is tested separately to get the usage text instead of
    // the unknown type message.
    if (argc < 2 || strlen(argv[1]) != 1 || !strcmp(argv[1], "?")) {
        nerr(ns, "Usage:  fmt %s\n", vedu_cmd_usage("fmt"));
        return -1;
    }
    const char letter = argv[1][0];
    if (!strchr(kLetters, letter)) {
        nerr(ns, "Error: unknown fmt type %c\n", letter);
        return -1;
    }
    vedu_fmt_list *target = vedu_fmt_of(ns->i, letter);
    if (argc == 2) {
        list_format(ns, *target);
        return 0;
    }
    const std::string text = argv[2];
    // Collects the new format away from the stored one, so each error return below leaves the
    // current format in use.
    vedu_fmt_list fresh;
    // An empty text, or a bare pair of quotes, skips the parsing and stores an empty list, which
    // clears the format.
    if (!(text.empty() || text == "\"\"" || text == "''")) {
        std::vector<std::string> frags;
        if (!split_format(text, &frags)) {
            nerr(ns, "Error: failure parsing format string \"%s\"\n", text.c_str());
            return -1;
        }
        // The command name, the letter and the text take the first three words, so keys begin at
        // index 3.
        int next_key = 3;
        for (const std::string &f : frags) {
            if (!count_specifiers(f)) {
                // Plain text uses up no key, so next_key stays where it is for the next
                // conversion.
                fresh.emplace_back(f, "");
                continue;
            }
            if (next_key >= argc) {
                nerr(ns,
                     "Error: failure parsing format string \"%s\" - missing value for format "
                     "specifier in substring \"%s\"\n",
                     text.c_str(), f.c_str());
                return -1;
            }
            std::string spec;
            char term = 0;
            const std::string key = argv[next_key++];
            // The order is needed: check_specifier fills spec and term, which check_key then
            // reads, and the || skips the second check when the first one fails.
            if (!check_specifier(ns, f, &spec, &term) || !check_key(ns, spec, term, key))
                return -1;
            fresh.emplace_back(f, key);
        }
        // Empty words after the last key are passed over and not counted as surplus.
        int extra = next_key;
        while (extra < argc && !*argv[extra]) extra++;
        if (extra < argc) {
            const int used = next_key - 3;
            // Counts the keys used plus everything from the first non-empty surplus word on. With
            // one conversion and the keys x_in and y_in, argc is 5 and extra is 4, so used is 1
            // and given is 2.
            const int given = used + (argc - extra);
            nerr(ns, "Error: fmt string \"%s\" has %d format %s, but has %d %s specified\n",
                 text.c_str(), used, used == 1 ? "specifier" : "specifiers", given,
                 given == 1 ? "key" : "keys");
            return -1;
        }
    }
    *target = std::move(fresh);
    return 0;
}
