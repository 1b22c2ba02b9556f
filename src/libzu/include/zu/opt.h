#pragma once
// Option parsing: tables of option descriptions, the parser, help text and the value converters.

#include <stddef.h>
#include <zu/export.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

// Reads an option's value from the first of argc elements into target; the number of elements
// used, or -1 when the value is missing or invalid (a message goes to msgs when it is not null).
typedef int (*zu_opt_converter)(struct zu_vls *msgs, size_t argc, const char **argv, void *target);

// One option of a table; a table ends with an entry whose six fields are all null.
struct zu_opt_desc {
    const char *short_opt;       // the option letter as its first character ("h"), or null/empty
    const char *long_opt;        // the long name without dashes ("help"), or null/empty
    const char *arg_help;        // a word for the value in help text; empty when there is none
    zu_opt_converter converter;  // reads the value into target; null for a plain int flag
    void *target;                // the caller's variable of the converter's type
    const char *help;            // a one-line description for help text
};
typedef struct zu_opt_desc zu_opt_desc;

// The two forms of help text.
enum zu_opt_help_form
#ifdef __cplusplus
    : int  // any int may be passed; unknown values are refused at run time
#endif
{
    ZU_OPT_HELP_TEXT = 0,    // plain text for terminals
    ZU_OPT_HELP_DOCBOOK = 1  // DocBook arg markup for manual pages
};

// Optional settings of zu_opt_describe.
struct zu_opt_help_settings {
    enum zu_opt_help_form form;  // which form of help text
    int indent;                  // plain text: spaces before names and descriptions (negative: 2)
    int option_width;            // plain text: width of the option-name column (negative: 28)
    int help_width;              // plain text: width of the description column (negative: 50)
    void *required;              // DocBook: non-null marks every option choice='req'
    void *repeated;              // DocBook: non-null marks every option rep='repeat'
    void *optional;              // DocBook: non-null (with required null) marks choice='opt'
    int both_names;              // DocBook: non-zero shows both names of an option
    const char *accept;          // plain text: only the options named here (space-separated)
    const char *reject;          // plain text: the options named here are left out
};
typedef struct zu_opt_help_settings zu_opt_help_settings;

// Parses the first argc elements against desc, moving the unused elements to the front of argv;
// returns their count, or -1 for a null argument or when a converter rejects a value.
ZU_EXPORT int zu_opt_parse(struct zu_vls *msgs, size_t argc, const char **argv,
                           const struct zu_opt_desc *desc);

// Help text for desc as a new string freed with zu_free, or null (see the settings).
ZU_EXPORT char *zu_opt_describe(const struct zu_opt_desc *desc,
                                const struct zu_opt_help_settings *settings);

// Converter of an int read with strtol in base 0 (-2147483647..2147483647).
ZU_EXPORT int zu_opt_int(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter of a long read with strtol in base 0.
ZU_EXPORT int zu_opt_long(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter of a long read with strtol in base 16.
ZU_EXPORT int zu_opt_long_hex(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter of a fastf_t (double) read with strtod.
ZU_EXPORT int zu_opt_fastf_t(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter that stores the first character of a non-empty element into a char.
ZU_EXPORT int zu_opt_char(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter that stores the element pointer itself into a const char * (no copy).
ZU_EXPORT int zu_opt_str(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter that appends the element to a zu_vls, after a space when it already holds text.
ZU_EXPORT int zu_opt_vls(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter of a boolean word (as zu_str_true reads it) into an int 0 or 1.
ZU_EXPORT int zu_opt_bool(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter of a colour text, or of three elements joined with '/', into a zu_color; 1 or 3.
ZU_EXPORT int zu_opt_color(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter of three numbers in one element or in three elements into a vect_t; 1 or 3.
ZU_EXPORT int zu_opt_vect_t(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter that takes no value and adds 1 to a long each time the option is applied.
ZU_EXPORT int zu_opt_incr_long(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter of a two-letter ISO 639-1 language code appended to a zu_vls.
ZU_EXPORT int zu_opt_lang(struct zu_vls *msgs, size_t argc, const char **argv, void *target);
// Converter of a manual section ("1", "3", "5" or "n") into a char.
ZU_EXPORT int zu_opt_man_section(struct zu_vls *msgs, size_t argc, const char **argv,
                                 void *target);

ZU_EXTERN_C_END
