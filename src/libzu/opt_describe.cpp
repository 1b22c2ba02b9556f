// Help text for option tables: plain text for terminals and DocBook arg markup for manual pages.

#include <zu/argv.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <cstring>
#include <string>
#include <vector>

#include "opt_private.h"

namespace {

using zu_opt_detail::has_text;
using zu_opt_detail::is_end_entry;

// Lets callers test *arg without a separate null check.
const char *text_or_empty(const char *s) {
    return s ? s : "";
}

// Counts entries up to the one whose fields are all null. The table must end with such an entry,
// or the loop reads past it. An entry with just one field set, such as a help text, still counts.
size_t table_length(const struct zu_opt_desc *desc) {
    size_t n = 0;
    while (!is_end_entry(desc[n])) ++n;
    return n;
}

// At least one space is written, so neighbouring columns never touch. Taking a signed n lets
// callers pass a difference of widths that may be zero or negative, which is clamped before the
// conversion to size_t.
void add_spaces(struct zu_vls *out, long n) {
    zu_vls_spaces(out, n < 1 ? 1 : static_cast<size_t>(n));
}

// The words of a text, split as an argument vector is.
std::vector<std::string> words_of(const char *text) {
    std::vector<std::string> out;
    if (!text) return out;
    char *copy = zu_strdupm(text, "zu_opt_describe text");
    // Words need a blank between them, so a text of n characters holds at most (n + 1) / 2. "a b
    // c" has 5 characters and 3 words, and the limit is 5 / 2 + 2 = 4. The allocation adds one
    // more slot.
    size_t max_words = strlen(copy) / 2 + 2;
    char **words =
        static_cast<char **>(zu_calloc(max_words + 1, sizeof(char *), "zu_opt_describe words"));
    size_t n = zu_argv_from_string(words, max_words, copy);
    // Each word is copied into a std::string, so the result does not depend on the two buffers
    // freed next.
    for (size_t i = 0; i < n; ++i) out.emplace_back(words[i]);
    zu_free(words, "zu_opt_describe words");
    zu_free(copy, "zu_opt_describe text");
    return out;
}

// Names are compared whole and as the table stores them, with no dashes added: the help forms put
// those in front later. Either name of an option is enough to match.
bool is_listed(const struct zu_opt_desc &d, const std::vector<std::string> &names) {
    for (const std::string &n : names) {
        if ((has_text(d.short_opt) && n == d.short_opt) ||
            (has_text(d.long_opt) && n == d.long_opt))
            return true;
    }
    return false;
}

// The description of a paragraph, rewrapped to help_width when it is longer.
void append_description(struct zu_vls *out, const char *help, int indent, int option_width,
                        int help_width) {
    // Help that fits is copied as it stands, with its own spacing. Longer help is split into
    // words, so its original blanks and line breaks are lost.
    if (strlen(help) <= static_cast<size_t>(help_width < 0 ? 0 : help_width)) {
        zu_vls_strcat(out, help);
        return;
    }
    size_t line = 0;
    for (const std::string &word : words_of(help)) {
        size_t len = word.size();
        if (line > 0 && len + line + 1 > static_cast<size_t>(help_width)) {
            zu_vls_putc(out, '\n');
            // Continuation lines start where the description column does: with the default widths,
            // 28 + 2 * 2 = 32 spaces.
            add_spaces(out, option_width + 2L * indent);
            line = 0;
        }
        zu_vls_strcat(out, word.c_str());
        zu_vls_putc(out, ' ');
        line += len + 1;
    }
}

// Builds one paragraph for each group of entries that share a target and a converter: names on the
// left, description on the right. Returns null when both filter lists are given.
char *describe_text(const struct zu_opt_desc *desc, size_t count,
                    const struct zu_opt_help_settings *s) {
    // Null settings or a negative width select the default; a zero is kept as given.
    int indent = (s && s->indent >= 0) ? s->indent : 2;
    int option_width = (s && s->option_width >= 0) ? s->option_width : 28;
    int help_width = (s && s->help_width >= 0) ? s->help_width : 50;
    const char *accept = s ? s->accept : nullptr;
    const char *reject = s ? s->reject : nullptr;
    if (accept && reject) {
        zu_log(
            "Error - opt_describe_internal_ascii passed both an accept and a reject list for "
            "option filtering\n");
        return nullptr;
    }
    // At most one of the two lists is set here. With neither, words_of gets null and returns no
    // names, and the filter below then lets every entry through, as it also does for a list with
    // no words.
    std::vector<std::string> names = words_of(accept ? accept : reject);
    auto filtered = [&](const struct zu_opt_desc &d) {
        if (names.empty()) return false;
        return accept ? !is_listed(d, names) : is_listed(d, names);
    };

    struct zu_vls out = ZU_VLS_EMPTY;
    std::vector<bool> described(count, false);
    for (size_t i = 0; i < count; ++i) {
        const struct zu_opt_desc &first = desc[i];
        if (described[i] || filtered(first)) continue;

        // Gather the paragraph: later entries with the same target and converter
        std::vector<size_t> members{i};
        // Entries are marked as they join a paragraph, so an alias further down the table is not
        // described again when the outer loop reaches it.
        described[i] = true;
        // Entries with a null target are never merged, since sharing null does not make them the
        // same option. Members need not be adjacent, and a filtered alias is left out even if its
        // partner is shown.
        for (size_t j = i + 1; j < count && first.target; ++j) {
            const struct zu_opt_desc &d = desc[j];
            if (!described[j] && !filtered(d) && d.target == first.target &&
                d.converter == first.converter) {
                members.push_back(j);
                described[j] = true;
            }
        }

        // The names: short forms, then long forms, cut into lines that fit
        std::vector<std::pair<std::string, size_t>> forms;
        for (size_t m : members) {
            const struct zu_opt_desc &d = desc[m];
            if (!has_text(d.short_opt)) continue;
            const char *arg = text_or_empty(d.arg_help);
            if (*arg)
                forms.emplace_back(std::string("-") + d.short_opt + " " + arg, 4 + strlen(arg));
            else
                forms.emplace_back(std::string("-") + d.short_opt, 2);
        }
        // A second pass over the members puts all long forms after all short ones, as in "-a, -b,
        // --all, --both".
        for (size_t m : members) {
            const struct zu_opt_desc &d = desc[m];
            if (!has_text(d.long_opt)) continue;
            const char *arg = text_or_empty(d.arg_help);
            size_t long_len = strlen(d.long_opt);
            if (*arg)
                forms.emplace_back(std::string("--") + d.long_opt + " " + arg,
                                   long_len + 3 + strlen(arg));
            else
                forms.emplace_back(std::string("--") + d.long_opt, long_len + 2);
        }
        std::string gathered;
        for (const auto &[form, width] : forms) {
            // The 2 is room for the ", " after the form. With the default widths the limit is 28 +
            // 50 = 78: 60 characters gathered, a form of 15 and an indent of 2 make 60 + 15 + 2 +
            // 2 = 79, so the gathered names are written out first.
            if (gathered.size() + width + indent + 2 >
                static_cast<size_t>(option_width) + static_cast<size_t>(help_width)) {
                add_spaces(&out, indent);
                zu_vls_strcat(&out, gathered.c_str());
                zu_vls_putc(&out, '\n');
                gathered.clear();
            }
            gathered += form;
            gathered += ", ";
        }
        // Removes the last ", ". The size test covers entries with no names, where the subtraction
        // would wrap around.
        if (gathered.size() >= 2) gathered.resize(gathered.size() - 2);

        const char *help = "";
        for (size_t m : members) {
            // The last member with a help text supplies the description, so a later alias
            // overrides the text of an earlier one.
            if (has_text(desc[m].help)) help = desc[m].help;
        }

        add_spaces(&out, indent);
        zu_vls_strcat(&out, gathered.c_str());
        // Names too wide for their column get a line of their own, and the description starts on
        // the next. Otherwise padding fills the column: "-v, --verbose" has 13 characters, so 15
        // spaces follow, and with an indent of 2 on each side the description begins after 32
        // characters.
        if (gathered.size() > static_cast<size_t>(option_width)) {
            zu_vls_putc(&out, '\n');
            add_spaces(&out, static_cast<long>(option_width) + indent);
        } else {
            add_spaces(&out, option_width - static_cast<long>(gathered.size()));
        }
        add_spaces(&out, indent);
        append_description(&out, help, indent, option_width, help_width);
        zu_vls_putc(&out, '\n');
    }
    // The finished text is handed to the caller, so out is not freed here.
    return zu_vls_strgrab(&out);
}

// Unlike the plain text form, this reads s without a null check, so zu_opt_describe must send null
// settings elsewhere. The filter lists, widths and help texts are not used.
char *describe_docbook(const struct zu_opt_desc *desc, size_t count,
                       const struct zu_opt_help_settings *s) {
    std::string attrs;
    // required takes precedence when optional is set too.
    if (s->required)
        attrs = " choice='req'";
    else if (s->optional)
        attrs = " choice='opt'";
    else
        attrs = " choice='plain'";
    if (s->repeated) attrs += " rep='repeat'";

    struct zu_vls out = ZU_VLS_EMPTY;
    auto write_short = [&](const struct zu_opt_desc &d) {
        // Only the first character of the short name is written, whereas the plain text form
        // writes the whole string.
        zu_vls_printf(&out, " <arg%s>-%c", attrs.c_str(), d.short_opt[0]);
        if (has_text(d.arg_help)) zu_vls_printf(&out, " <replaceable>%s</replaceable>", d.arg_help);
        zu_vls_strcat(&out, "</arg>\n");
    };
    auto write_long = [&](const struct zu_opt_desc &d) {
        zu_vls_printf(&out, " <arg%s>--%s", attrs.c_str(), d.long_opt);
        if (has_text(d.arg_help)) zu_vls_printf(&out, " <replaceable>%s</replaceable>", d.arg_help);
        zu_vls_strcat(&out, "</arg>\n");
    };

    std::vector<bool> described(count, false);
    for (size_t i = 0; i < count; ++i) {
        if (!described[i]) {
            const struct zu_opt_desc &first = desc[i];
            std::vector<size_t> members{i};
            described[i] = true;
            for (size_t j = i + 1; j < count && first.target; ++j) {
                // Grouping goes by target alone here, without comparing converters, so entries
                // that the plain text form keeps apart can share one group.
                if (!described[j] && desc[j].target == first.target) {
                    members.push_back(j);
                    described[j] = true;
                }
            }
            bool several = members.size() > 1;
            // A lone option needs the group element only when both its names will be written;
            // several members always get one.
            bool group =
                several || (s->both_names && has_text(first.short_opt) && has_text(first.long_opt));
            if (group) zu_vls_strcat(&out, "<group>\n");
            for (size_t k = 0; k < members.size(); ++k) {
                const struct zu_opt_desc &d = desc[members[k]];
                bool wrote_short = false;
                if (has_text(d.short_opt)) {
                    write_short(d);
                    wrote_short = true;
                }
                if (!has_text(d.long_opt)) continue;
                // The long name shows beside a written short one only for a lone option whose
                // two names were asked for; a later member without a short name shows its long
                // name only when both names were asked for.
                if (wrote_short) {
                    // Two entries "-o/--output" and "-O/--out" with one target therefore show just
                    // -o and -O, even when both names are asked for.
                    if (!several && s->both_names) write_long(d);
                } else if (k == 0 || s->both_names) {
                    write_long(d);
                }
            }
            if (group) zu_vls_strcat(&out, "</group>\n");
        }
        // Counts table positions, not written options, and so stands outside the described test:
        // entries already merged into an earlier group count too. A table of 12 entries gets
        // breaks after the 5th and the 10th.
        if ((i + 1) % 5 == 0) zu_vls_strcat(&out, "<sbr/>\n");
    }
    return zu_vls_strgrab(&out);
}

}  // namespace

extern "C" {

// Returns null for a null table, an empty one or an unknown form, so callers must check the result
// before using it.
ZU_EXPORT char *zu_opt_describe(const struct zu_opt_desc *desc,
                                const struct zu_opt_help_settings *settings) {
    if (!desc) return nullptr;
    size_t count = table_length(desc);
    if (count == 0) return nullptr;
    // The null test comes first because the form can be read only from real settings; without
    // settings the result is plain text with the default widths.
    if (!settings || settings->form == ZU_OPT_HELP_TEXT)
        return describe_text(desc, count, settings);
    if (settings->form == ZU_OPT_HELP_DOCBOOK) return describe_docbook(desc, count, settings);
    return nullptr;
}

}  // extern "C"
