// Joint files: the reader of joint and constraint statements, with its error report and group
// skipping, and the writer of the joints.

#include <cmath>
#include <cstring>

#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <zn/vmath.h>
#include <zu/lex.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_joint_private.h"

namespace {

// Reads joint files by recursive descent and writes the loaded joints back in the same syntax.
// joint_load_file runs the top loop, where a keyword leads to parse_units, parse_joint or
// parse_hold; these take tokens through next and call smaller parsers for slots, points, names and
// numbers. A Reader carries the position in the file through all of them. joint_file_factor, set
// by joint_load_begin before the first file, scales joint locations and translation limits. A
// joint or constraint is linked into its list only when complete; after an error inside its group
// the rest of the group is skipped and reading goes on.
enum {
    SYM_OPEN_GROUP = 1, SYM_CLOSE_GROUP, SYM_OPEN_PAREN, SYM_CLOSE_PAREN, SYM_EQ, SYM_SLASH,
    SYM_END, SYM_COMMA, SYM_MINUS, SYM_PLUS
};
// Must stay in the order of the symbol codes without gaps: trace_token and expect find a symbol's
// text at index code - 1, such as 7 - 1 = 6 for the semicolon. The zero entry ends the table.
const zu_lex_key joint_symbols[] = {{SYM_OPEN_GROUP, "{"}, {SYM_CLOSE_GROUP, "}"},
                                    {SYM_OPEN_PAREN, "("}, {SYM_CLOSE_PAREN, ")"},
                                    {SYM_EQ, "="},         {SYM_SLASH, "/"},
                                    {SYM_END, ";"},        {SYM_COMMA, ","},
                                    {SYM_MINUS, "-"},      {SYM_PLUS, "+"},
                                    {0, nullptr}};

// Codes start at 1, because 0 ends a key table and also stands for no keyword in the parsers that
// reduce a token to its key.
enum {
    KEY_JOINT = 1, KEY_CONSTRAINT, KEY_ARC, KEY_LOCATION, KEY_TRANSLATE, KEY_ROTATE, KEY_LIMITS,
    KEY_UPPER, KEY_LOWER, KEY_CURRENT, KEY_ACCEPTED, KEY_DIRECTION, KEY_UNITS, KEY_JOINTS,
    KEY_START, KEY_PATH, KEY_WEIGHT, KEY_PRIORITY, KEY_EFFECTOR, KEY_POINT, KEY_EXCEPT, KEY_INF,
    KEY_VERTEX
};
// The order is free here, as a word is found by its code. The words are keywords only while this
// table is passed to next; where a name is read with null keys, a part may itself be called arc or
// path.
const zu_lex_key joint_keywords[] = {
    {KEY_JOINT, "joint"},       {KEY_CONSTRAINT, "constraint"}, {KEY_ARC, "arc"},
    {KEY_LOCATION, "location"}, {KEY_TRANSLATE, "translate"},   {KEY_ROTATE, "rotate"},
    {KEY_LIMITS, "limits"},     {KEY_UPPER, "upper"},           {KEY_LOWER, "lower"},
    {KEY_CURRENT, "current"},   {KEY_ACCEPTED, "accepted"},     {KEY_DIRECTION, "direction"},
    {KEY_UNITS, "units"},       {KEY_JOINTS, "joints"},         {KEY_START, "start"},
    {KEY_PATH, "path"},         {KEY_WEIGHT, "weight"},         {KEY_PRIORITY, "priority"},
    {KEY_EFFECTOR, "effector"}, {KEY_POINT, "point"},           {KEY_EXCEPT, "except"},
    {KEY_INF, "INF"},           {KEY_VERTEX, "vertex"},         {0, nullptr}};

const zu_lex_key unit_keywords[] = {{1, "inches"}, {1, "in"}, {2, "m"},  {2, "meters"}, {3, "ft"},
                                    {3, "feet"},   {4, "cm"}, {5, "mm"}, {0, nullptr}};
// Millimetres per unit, indexed by the codes of unit_keywords: ft has code 3 and so 304.8. Index 0
// is a filler, since no unit has that code.
const double unit_factors[] = {0.0, 25.4, 1000.0, 304.8, 10.0, 1.0};

const zu_lex_key point_keywords[] = {{1, "fixed"}, {2, "grip"}, {3, "sphere"}, {4, "joint"},
                                     {0, nullptr}};
// Indexed by the codes of point_keywords, so the two tables must change together.
const int point_kinds[] = {0, HOLD_PT_FIXED, HOLD_PT_GRIP, HOLD_PT_SPHERE, HOLD_PT_JOINT};

struct Reader {
    struct ged *gedp;
    FILE *fp;
    const char *name;
    // Starts at 0 and rises with each line read, so messages count lines from 1.
    int line;
    struct zu_vls text;  // the line last read
    // Has to remain a tail of text, because report finds the place reached from the difference of
    // the two lengths.
    struct zu_vls rest;  // its unread rest
    // Nonzero when joints are to be linked into the list without a call of joint_adjust.
    int no_apply;
};

bool parse(const Reader &) { return (J_DEBUG & DEBUG_J_PARSE) != 0; }

void trace(Reader &r, const char *msg) {
    if (parse(r)) zu_vls_strcat(r.gedp->ged_result, msg);
}

// Reports msg with the file name, the line number and, when the line has an unread rest, the
// rest and a marker under the place reached.
void report(Reader &r, const char *msg) {
    struct zu_vls *out = r.gedp->ged_result;
    if (zu_vls_strlen(&r.rest) == 0) {
        zu_vls_printf(out, "%s:%d %s\n", r.name, r.line, msg);
        return;
    }
    zu_vls_printf(out, "%s:%d %s\n%s\n", r.name, r.line, msg, zu_vls_cstr(&r.rest));
    const char *line = zu_vls_cstr(&r.text);
    size_t used = zu_vls_strlen(&r.text) - zu_vls_strlen(&r.rest);
    for (size_t i = 0; i < used; i++) zu_vls_putc(out, line[i] == '\t' ? '\t' : '-');
    zu_vls_strcat(out, "^\n");
}

// Frees text for name tokens only and then resets the token, so a second drop does nothing. A
// token must be tested before it is dropped, as its type is gone afterwards.
void drop(zu_lex_token &tok) {
    if (tok.type == ZU_LEX_NAME && tok.text) zu_free(tok.text, "joint");
    tok.type = 0;
    tok.text = nullptr;
}

void trace_token(Reader &r, const zu_lex_token &tok, const zu_lex_key *keys) {
    struct zu_vls *out = r.gedp->ged_result;
    switch (tok.type) {
    case ZU_LEX_INTEGER: zu_vls_printf(out, "lex: int(%d)\n", tok.value); break;
    case ZU_LEX_REAL: zu_vls_printf(out, "lex: double(%g)\n", tok.real); break;
    case ZU_LEX_SYMBOL:
        zu_vls_printf(out, "lex: symbol(%d)='%c'\n", tok.value,
                      joint_symbols[tok.value - 1].text[0]);
        break;
    case ZU_LEX_KEYWORD: {
        const char *word = "";
        // The search uses the table the token was read with, since one code means different words
        // in different tables: 1 is joint, inches or fixed. The first entry with the code wins, so
        // in is traced as inches.
        for (const zu_lex_key *k = keys; k && k->value; k++)
            if (k->value == tok.value) {
                word = k->text;
                break;
            }
        zu_vls_printf(out, "lex: key(%d)='%s'\n", tok.value, word);
        break;
    }
    case ZU_LEX_NAME: zu_vls_printf(out, "lex: id(%s)\n", tok.text); break;
    }
}

// The next token, reading further lines as needed; false at end of file. keys null is the raw
// lexer, which does not trace.
bool next(Reader &r, zu_lex_token &tok, const zu_lex_key *keys) {
    // Reset first, so that a caller who gets false holds no name left over from an earlier token.
    tok.type = 0;
    tok.text = nullptr;
    for (;;) {
        // A count of 0 or less means that the rest holds no further token, so another line is
        // read; a blank line just repeats the loop.
        int used = zu_lex(&tok, &r.rest, keys, joint_symbols);
        if (used > 0) {
            zu_vls_nibble(&r.rest, used);
            if (keys && (J_DEBUG & DEBUG_J_LEX)) trace_token(r, tok, keys);
            return true;
        }
        zu_vls_trunc(&r.text, 0);
        if (zu_vls_gets(&r.text, r.fp) < 0) {
            // With an empty rest, report prints only the file name, line number and message at end
            // of file.
            zu_vls_trunc(&r.rest, 0);
            return false;
        }
        r.line++;
        // The rest begins as a copy of the whole line and is then cut from the front, token by
        // token.
        zu_vls_strcpy(&r.rest, zu_vls_cstr(&r.text));
    }
}

bool next_main(Reader &r, zu_lex_token &tok) { return next(r, tok, joint_keywords); }

bool is_sym(const zu_lex_token &tok, int code) {
    return tok.type == ZU_LEX_SYMBOL && tok.value == code;
}

// Expects the opening brace to be read already, hence the depth of 1. Nested groups are counted:
// in a { b } c } the first closing brace takes the depth from 2 back to 1, and the second ends the
// skip. Call it once per open group, or it runs on to the end of the enclosing group as well.
bool skip_group(Reader &r) {
    trace(r, "skip_group: Skipping....\n");
    int depth = 1;
    zu_lex_token tok;
    while (depth > 0) {
        if (!next_main(r, tok)) {
            report(r, "skip_group: Unexpected EOF while searching for group end.");
            return false;
        }
        if (is_sym(tok, SYM_OPEN_GROUP)) depth++;
        if (is_sym(tok, SYM_CLOSE_GROUP)) depth--;
        drop(tok);
    }
    trace(r, "skip_group: Done....\n");
    return true;
}

// Reads a symbol that must come next.
bool expect(Reader &r, int code) {
    zu_lex_token tok;
    if (!next_main(r, tok)) {
        report(r, "parse: Unexpected EOF while getting symbol");
        return false;
    }
    bool ok = is_sym(tok, code);
    // The token is used up even when it does not match, so a caller cannot try it as something
    // else.
    drop(tok);
    if (!ok) {
        char msg[64];
        snprintf(msg, sizeof msg, "parse: syntax error, expecting '%c'.",
                 joint_symbols[code - 1].text[0]);
        report(r, msg);
    }
    return ok;
}

// Reads an optional minus and a number. The sign is a symbol token of its own, so -5 takes two
// tokens.
bool parse_double(Reader &r, double *out) {
    trace(r, "parse_double: open\n");
    zu_lex_token tok;
    double sign = 1.0;
    if (!next_main(r, tok)) {
        report(r, "parse_double: Unexpected EOF while getting number.");
        return false;
    }
    if (is_sym(tok, SYM_MINUS)) {
        sign = -1.0;
        if (!next_main(r, tok)) {
            report(r, "parse_double: Unexpected EOF while getting number.");
            return false;
        }
    }
    double value;
    if (tok.type == ZU_LEX_INTEGER) {
        value = tok.value;
    } else if (tok.type == ZU_LEX_REAL) {
        value = tok.real;
    } else if (tok.type == ZU_LEX_KEYWORD && tok.value == KEY_INF) {
        // INF becomes a very large finite number, so multiplying by a unit factor and comparing
        // with limits work as for other values; -INF gives -1e73.
        value = 1e73;
    } else {
        drop(tok);
        report(r, "parse_double: syntax error.  Expecting number.");
        return false;
    }
    *out = sign * value;
    if (parse(r)) zu_vls_printf(r.gedp->ged_result, "parse_double: %lf\n", *out);
    return true;
}

// "=" NUMBER ";"
bool parse_assign(Reader &r, double *out) {
    // Read into a local first, so the caller's value changes only when the number and the closing
    // semicolon were both found. A failed statement leaves the old value.
    double d;
    if (!expect(r, SYM_EQ) || !parse_double(r, &d) || !expect(r, SYM_END)) return false;
    *out = d;
    return true;
}

// Reads three numbers in parentheses, separated by commas. They are stored together after the
// closing parenthesis, so a failed read leaves v untouched.
bool parse_vect(Reader &r, double *v) {
    trace(r, "parse_vect: open.\n");
    double a[3];
    if (!expect(r, SYM_OPEN_PAREN)) return false;
    for (int i = 0; i < 3; i++) {
        if (!parse_double(r, &a[i])) return false;
        if (!expect(r, i < 2 ? SYM_COMMA : SYM_CLOSE_PAREN)) return false;
    }
    VMOVE(v, a);
    return true;
}

// "=" VECTOR ";"
bool parse_assign_vect(Reader &r, double *v) {
    // The extra copy delays the store until the semicolon has been read too.
    vect_t a;
    if (!expect(r, SYM_EQ) || !parse_vect(r, a) || !expect(r, SYM_END)) return false;
    VMOVE(v, a);
    return true;
}

// Shared error exit of the name list parsers: it frees the names gathered so far, so a failed list
// leaves no partial path behind.
bool fail_arc(Reader &r, struct arc *ap, const char *msg) {
    report(r, msg);
    arc_free(ap);
    return false;
}

// Reads one name of a name list with the raw lexer and appends it.
bool read_name(Reader &r, struct arc *ap, const char *eof_msg, const char *syntax_msg) {
    zu_lex_token tok;
    if (!next(r, tok, nullptr)) return fail_arc(r, ap, eof_msg);
    // A token of another kind owns no text, so it needs no drop before the error return.
    if (tok.type != ZU_LEX_NAME) return fail_arc(r, ap, syntax_msg);
    // The text is handed to the arc, which is why the token is not dropped here.
    arc_add(ap, tok.text);
    return true;
}

// NAME ("/" NAME)... ";"
bool parse_arc(Reader &r, struct arc *ap) {
    trace(r, "parse_ARC: open.\n");
    // An earlier arc is freed first, because a joint may give its path more than once and the last
    // one counts.
    arc_free(ap);
    ap->kind = ARC_ARC;
    zu_lex_token tok;
    for (;;) {
        if (!read_name(r, ap, "parse_ARC: Unexpected EOF while getting arc.",
                       "parse_ARC: syntax error. Missing identifier."))
            return false;
        if (!next(r, tok, nullptr))
            return fail_arc(r, ap, "parse_ARC: Unexpected EOF while getting '/' or ';'.");
        // Two names in a row: the second has text of its own, which must be freed before the error
        // exit.
        if (tok.type == ZU_LEX_NAME) {
            drop(tok);
            return fail_arc(r, ap, "parse_ARC: syntax error.  Expected '/' or ';'");
        }
        if (is_sym(tok, SYM_END)) break;
        if (!is_sym(tok, SYM_SLASH))
            return fail_arc(r, ap, "parse_ARC: Syntax error.  Expecting ';' or '/'");
    }
    trace(r, "parse_ARC: close.\n");
    return true;
}

// NAME ("/" NAME)... "-" NAME ";"
bool parse_path(Reader &r, struct arc *ap) {
    trace(r, "parse_path: open.\n");
    arc_free(ap);
    // The kind is the only record of where the minus stood: a/b-c is stored as the names a, b and
    // c with last = 2, and save_names puts the minus back before the last one.
    ap->kind = ARC_PATH;
    zu_lex_token tok;
    for (;;) {
        if (!read_name(r, ap, "parse_path: Unexpected EOF.",
                       "parse_path: syntax error. Missing identifier."))
            return false;
        if (!next(r, tok, nullptr))
            return fail_arc(r, ap, "parse_path: Unexpected EOF while getting '/' or '-'");
        // The minus ends the slash list; exactly one destination name follows it.
        if (is_sym(tok, SYM_MINUS)) break;
        if (!is_sym(tok, SYM_SLASH)) {
            drop(tok);
            return fail_arc(r, ap, "parse_path: syntax error.");
        }
    }
    if (!read_name(r, ap, "parse_path: Unexpected EOF while getting destination.",
                   "parse_path: syntax error, expecting destination."))
        return false;
    // expect has already reported the error, so the arc is freed directly; fail_arc would add a
    // second message.
    if (!expect(r, SYM_END)) {
        arc_free(ap);
        return false;
    }
    return true;
}

// NAME ("," NAME)... ";"
bool parse_list(Reader &r, struct arc *ap) {
    trace(r, "parse_path: open.\n");
    arc_free(ap);
    // Marks a set of separate joint names and not a route through the tree; parse_jset uses it for
    // its joints and except items.
    ap->kind = ARC_LIST;
    zu_lex_token tok;
    for (;;) {
        if (!read_name(r, ap, "parse_path: Unexpected EOF.",
                       "parse_path: syntax error. Missing identifier."))
            return false;
        if (!next(r, tok, nullptr))
            return fail_arc(r, ap, "parse_path: Unexpected EOF while getting ', ' or ';'");
        if (is_sym(tok, SYM_END)) return true;
        if (!is_sym(tok, SYM_COMMA)) {
            drop(tok);
            return fail_arc(r, ap, "parse_path: syntax error.");
        }
    }
}

// Sets the factor for the statements that follow, while joints read before keep their scaling.
// After units in; a joint location of 2 is stored as 50.8. On an unknown unit the factor stays as
// it was.
void parse_units(Reader &r) {
    zu_lex_token tok;
    if (!next(r, tok, unit_keywords)) {
        report(r, "parse_units: Unexpected EOF reading units.");
        return;
    }
    if (tok.type != ZU_LEX_KEYWORD) {
        drop(tok);
        report(r, "parse_units: syntax error getting unit type.");
        return;
    }
    joint_file_factor = unit_factors[tok.value];
    // Takes the semicolon, so that the top loop continues with the next statement.
    if (next_main(r, tok)) drop(tok);
}

// Expects lo not to be above hi; parse_slot ensures this by exchanging its limits first.
double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// "{" slot-item ... "}"; false after an error, with the slot's group skipped when still open.
bool parse_slot(Reader &r, struct joint_slot *sp, bool rot) {
    const char *who = rot ? "parse_rots" : "parse_trans";
    char msg[96];
    // open says whether the slot's closing brace is still to come. Only then may the group be
    // skipped; after the brace, a skip here would run to the end of the whole joint.
    auto fail = [&](const char *what, bool open) {
        snprintf(msg, sizeof msg, "%s%s", who, what);
        report(r, msg);
        if (open) skip_group(r);
        return false;
    };
    // Without an opening brace there is no slot group to skip; parse_joint then skips the rest of
    // the joint.
    if (!expect(r, SYM_OPEN_GROUP)) return false;
    trace(r, rot ? "parse_rots: open\n" : "parse_trans: open\n");
    bool have_dir = false, have_lower = false, have_upper = false;
    // The current value is kept apart until the group ends, since the file may give it before the
    // limits that bound it.
    double current = 0.0, d[3];
    zu_lex_token tok;
    for (;;) {
        if (!next_main(r, tok)) return fail(":Unexpected EOF.", false);
        if (is_sym(tok, SYM_CLOSE_GROUP)) break;
        if (tok.type != ZU_LEX_KEYWORD) {
            drop(tok);
            return fail(": Syntax error.", true);
        }
        bool ok = true;
        switch (tok.value) {
        case KEY_DIRECTION:
            ok = parse_assign_vect(r, sp->direction);
            have_dir = have_dir || ok;
            break;
        case KEY_LIMITS:
            // The order is lower, upper, current, the same as save_slots writes. The chain stops
            // at the first error, so d is used only when all three numbers were read.
            ok = expect(r, SYM_EQ) && parse_double(r, &d[0]) && expect(r, SYM_COMMA) &&
                 parse_double(r, &d[1]) && expect(r, SYM_COMMA) && parse_double(r, &d[2]);
            if (ok) {
                sp->lower = d[0];
                sp->upper = d[1];
                current = d[2];
                have_lower = have_upper = true;
                // These numbers were read without parse_assign, so their semicolon has to be taken
                // here.
                if (next_main(r, tok)) drop(tok);
            }
            break;
        case KEY_LOWER:
            ok = parse_assign(r, &sp->lower);
            have_lower = have_lower || ok;
            break;
        case KEY_UPPER:
            ok = parse_assign(r, &sp->upper);
            have_upper = have_upper || ok;
            break;
        case KEY_CURRENT: ok = parse_assign(r, &current); break;
        case KEY_ACCEPTED: ok = parse_assign(r, &sp->accepted); break;
        default: return fail(": syntax error.", true);
        }
        // The failed item has been reported where it was read, so only the rest of the group
        // remains to be skipped.
        if (!ok) {
            skip_group(r);
            return false;
        }
    }
    trace(r, rot ? "parse_rots: closing.\n" : "parse_trans: closing.\n");
    // A direction and both limits are required. The group is closed by now, so nothing is skipped
    // on these errors.
    if (!have_dir) return fail(": Direction vector not given.", false);
    if (!have_lower) return fail(": lower bound not given.", false);
    if (!have_upper) return fail(": upper bound not given.", false);
    // Brings the direction to unit length unless it is close to it already: (0, 0, 2) has the
    // square 4 and the length 2, and becomes (0, 0, 1). A length of almost zero gives the zero
    // vector, which avoids a division by zero.
    double len_sq = MAGSQ(sp->direction);
    if (std::fabs(len_sq - 1.0) >= VUNITIZE_TOL) {
        double len = sqrt(len_sq);
        if (len < 2.220446049250313e-16) {
            VSETALL(sp->direction, 0.0);
        } else {
            VSCALE(sp->direction, sp->direction, 1.0 / len);
        }
    }
    // Limits in the wrong order are reported but repaired, so the result of fail is ignored. The
    // exchange also keeps the slot in use, because the loops over slots take an upper limit below
    // the lower one as the mark of an unused slot.
    if (sp->lower > sp->upper) {
        fail(": lower > upper, exchanging.", false);
        double t = sp->lower;
        sp->lower = sp->upper;
        sp->upper = t;
    }
    sp->current = current;
    // Only translations are lengths; rotations stay in degrees. With inches, limits = 2, 1, 3 are
    // first exchanged to 1 and 2, then scaled to 25.4 and 50.8 with a current value of 76.2, which
    // the clamp below lowers to 50.8. Clamping must therefore come last.
    if (!rot) {
        sp->lower *= joint_file_factor;
        sp->upper *= joint_file_factor;
        sp->current *= joint_file_factor;
    }
    sp->accepted = clamp(0.0, sp->lower, sp->upper);
    sp->current = clamp(sp->current, sp->lower, sp->upper);
    return true;
}

// Reads the token after a statement's closing "}" (normally ";").
void skip_statement_end(Reader &r) {
    // End of file is no error here, so the last statement of a file may lack its semicolon.
    zu_lex_token tok;
    if (next_main(r, tok)) drop(tok);
}

// Reads one joint into a new object that belongs to this function until it is linked into
// joint_head, so each return between the two has to free it. The items in the group may come in
// any order.
void parse_joint(Reader &r) {
    trace(r, "parse_joint: reading joint.\n");
    zu_lex_token tok;
    if (!next(r, tok, nullptr)) {
        report(r, "parse_joint: Unexpected EOF getting name.");
        return;
    }
    if (tok.type != ZU_LEX_NAME) {
        report(r, "parse_joint: syntax error getting name.");
        // Without a name the statement can still be passed over if this token opens its group;
        // reading then resumes at the next statement.
        if (is_sym(tok, SYM_OPEN_GROUP) && skip_group(r)) skip_statement_end(r);
        return;
    }
    struct joint *jp = joint_new();
    // The joint takes over the token's text, so the token must not be dropped afterwards.
    jp->name = tok.text;
    if (!next_main(r, tok)) {
        report(r, "parse: Unexpected EOF while getting symbol");
        joint_free(jp);
        return;
    }
    if (!is_sym(tok, SYM_OPEN_GROUP)) {
        drop(tok);
        joint_free(jp);
        return;
    }
    bool have_path = false, have_loc = false, ok = true;
    int nrot = 0, ntrans = 0;
    for (;;) {
        if (!next_main(r, tok)) {
            report(r, "parse_joint: Unexpected EOF getting joint contents.");
            joint_free(jp);
            return;
        }
        if (is_sym(tok, SYM_CLOSE_GROUP)) break;
        // The key is saved before the drop. A token that is no keyword becomes 0 and ends in the
        // default case.
        int key = tok.type == ZU_LEX_KEYWORD ? tok.value : 0;
        drop(tok);
        switch (key) {
        case KEY_ARC:
        case KEY_PATH:
            // A second path is reported but read all the same, and it replaces the first.
            if (have_path)
                report(r, key == KEY_ARC ? "parse_joint: more than one arc or path given"
                                         : "parse_joint: more than one arc or path given.");
            ok = expect(r, SYM_EQ) &&
                 (key == KEY_ARC ? parse_arc(r, &jp->path) : parse_path(r, &jp->path));
            have_path = ok;
            break;
        case KEY_LOCATION:
            if (have_loc) report(r, "parse_joint: more than one location given.");
            ok = parse_assign_vect(r, jp->location);
            have_loc = have_loc || ok;
            break;
        case KEY_ROTATE:
            // A fourth rotation is refused before its brace is read. The skip further down counts
            // that brace as a nested group, so it still stops at the end of this joint.
            if (nrot >= 3) {
                report(r, "parse_rot: To many rotations for this joint.");
                ok = false;
            } else {
                // Slots fill up from index 0 without gaps; the loops that stop at the first unused
                // slot rely on this.
                ok = parse_slot(r, &jp->rots[nrot++], true);
            }
            break;
        case KEY_TRANSLATE:
            if (ntrans >= 3) {
                report(r, "parse_trans: Too many translations for this joint.");
                ok = false;
            } else {
                ok = parse_slot(r, &jp->dirs[ntrans++], false);
            }
            break;
        default:
            report(r, "parse_joint: syntax error.");
            ok = false;
        }
        // Inner parsers have already closed their own groups after an error, so one skip reaches
        // the end of this joint, and the semicolon behind it is taken as well.
        if (!ok) {
            skip_group(r);
            skip_statement_end(r);
            joint_free(jp);
            return;
        }
    }
    trace(r, "parse_joint: closing.\n");
    // Only the first missing part is reported: the path, then the location, then at least one
    // rotation or translation.
    const char *msg = nullptr;
    if (!have_path) msg = "parse_joint: Arc not defined.";
    else if (!have_loc) msg = "parse_joint: location not defined.";
    else if (nrot == 0 && ntrans == 0) msg = "parse_joint: no translations or rotations defined.";
    // Read before the checks take effect, so that a rejected joint also leaves the reader at the
    // next statement.
    skip_statement_end(r);
    if (msg) {
        report(r, msg);
        joint_free(jp);
        return;
    }
    // The location is scaled here, once, at the end; parse_slot has scaled the translation limits
    // itself.
    VSCALE(jp->location, jp->location, joint_file_factor);
    zu_list_insert(&joint_head, &jp->l);
    // The joint is linked first and adjusted second; with no_apply set it is listed but not
    // adjusted.
    if (!r.no_apply) joint_adjust(r.gedp, jp);
}

// "{" point-item ... "}" of a grip, joint or sphere point; false after an error, with the
// point's group skipped when still open.
bool parse_solid(Reader &r, struct hold_point *pp) {
    trace(r, "parse_solid: open\n");
    zu_lex_token tok;
    for (;;) {
        if (!next_main(r, tok)) {
            report(r, "parse_solid: Unexpected EOF.");
            return false;
        }
        if (is_sym(tok, SYM_CLOSE_GROUP)) break;
        if (tok.type != ZU_LEX_KEYWORD) {
            drop(tok);
            report(r, "parse_solid: syntax error getting solid information.");
            skip_group(r);
            return false;
        }
        bool ok = true;
        double d = 0.0;
        switch (tok.value) {
        case KEY_ARC: ok = expect(r, SYM_EQ) && parse_arc(r, &pp->arc); break;
        case KEY_PATH: ok = expect(r, SYM_EQ) && parse_path(r, &pp->arc); break;
        case KEY_VERTEX:
            ok = parse_assign(r, &d);
            // Clamped before the cast, because converting a double outside the range of int is
            // undefined; INF gives 2147483647.
            if (ok) pp->vertex = static_cast<int>(clamp(d, -2147483647.0, 2147483647.0));
            break;
        default: report(r, "parse_solid: syntax error."); break;
        }
        if (!ok) {
            skip_group(r);
            return false;
        }
    }
    trace(r, "parse_solid: close\n");
    // The index is below 0 as long as no name was read. parse_point empties the arc beforehand, so
    // this finds a group without arc or path.
    if (pp->arc.last < 0) {
        report(r, "parse_solid: path/arc missing.");
        return false;
    }
    return true;
}

// "=" POINT
bool parse_point(Reader &r, struct hold_point *pp) {
    if (!expect(r, SYM_EQ)) return false;
    // The point is reset in full, so a repeated effector or point item replaces the former one,
    // and the empty path lets build_path fill it anew.
    arc_free(&pp->arc);
    db_free_full_path(&pp->path);
    db_full_path_init(&pp->path);
    pp->flags = 0;
    // Holds when the group has no vertex item.
    pp->vertex = 1;
    VSETALL(pp->point, 0.0);
    zu_lex_token tok;
    if (!next(r, tok, point_keywords)) {
        report(r, "parse_point: Unexpected EOF getting solid type.");
        return false;
    }
    if (tok.type != ZU_LEX_KEYWORD) {
        drop(tok);
        report(r, "parse_point: syntax error getting solid type.");
        return false;
    }
    pp->kind = point_kinds[tok.value];
    // A fixed point is just coordinates and a semicolon; the other kinds go on with a group in
    // braces.
    if (pp->kind == HOLD_PT_FIXED) return parse_vect(r, pp->point) && expect(r, SYM_END);
    if (!next_main(r, tok)) {
        report(r, "parse: Unexpected EOF while getting symbol");
        return false;
    }
    bool open = is_sym(tok, SYM_OPEN_GROUP);
    drop(tok);
    if (!open) {
        report(r, "parse_point: Syntax error-XXX.");
        return false;
    }
    if (!parse_solid(r, pp)) return false;
    trace(r, "parse_point: close.\n");
    return true;
}

// "{" set-item ... "}"; false after an error, with the set's group skipped when still open.
bool parse_jset(Reader &r, struct joint_set *js) {
    if (!expect(r, SYM_OPEN_GROUP)) return false;
    trace(r, "parse_jset: open\n");
    // Set by an arc, path or joints item, of which at least one is needed; except and start are
    // optional.
    bool have_path = false;
    zu_lex_token tok;
    for (;;) {
        if (!next_main(r, tok)) {
            report(r, "parse_jset: Unexpected EOF getting contents of joint set");
            return false;
        }
        if (is_sym(tok, SYM_CLOSE_GROUP)) break;
        int key = tok.type == ZU_LEX_KEYWORD ? tok.value : 0;
        drop(tok);
        if (key != KEY_ARC && key != KEY_PATH && key != KEY_JOINTS && key != KEY_EXCEPT &&
            key != KEY_START) {
            report(r, "parse_jset: syntax error.");
            skip_group(r);
            return false;
        }
        if (!next_main(r, tok)) {
            report(r, "parse_jset: Unexpected EOF getting '='");
            return false;
        }
        bool eq = is_sym(tok, SYM_EQ);
        drop(tok);
        bool ok = eq;
        if (!eq) {
            report(r, "parse_jset: syntax error.");
        } else if (key == KEY_ARC) {
            // Each list parser begins by freeing the old names, so a later arc, path or joints
            // item replaces an earlier one.
            ok = have_path = parse_arc(r, &js->path);
        } else if (key == KEY_PATH) {
            ok = have_path = parse_path(r, &js->path);
        } else if (key == KEY_JOINTS) {
            ok = have_path = parse_list(r, &js->path);
        } else if (key == KEY_EXCEPT) {
            ok = parse_list(r, &js->exclude);
        } else {
            if (!next_main(r, tok)) {
                report(r, "parse: Unexpected EOF while getting symbol");
                return false;
            }
            if (tok.type != ZU_LEX_NAME) {
                drop(tok);
                report(r, "parse_jset: syntax error, expecting joint name.");
                ok = false;
            } else {
                // A repeated start item replaces the name, so the old text is freed before the
                // token's text is taken over.
                if (js->start) zu_free(js->start, "joint");
                js->start = tok.text;
                ok = expect(r, SYM_END);
            }
        }
        if (!ok) {
            skip_group(r);
            return false;
        }
    }
    if (!have_path) {
        report(r, "parse_jset: no list/arc/path given.");
        return false;
    }
    trace(r, "parse_jset: close\n");
    return true;
}

// Turns the names of a point's arc into a database path. A path already filled is left alone,
// without an open database it stays empty, and a name that the database does not find adds no
// node. A fixed point has no names and so gets no path.
void build_path(struct ged *gedp, struct hold_point *pp) {
    if (pp->path.fp_len != 0 || !gedp->dbip) return;
    for (int i = 0; i <= pp->arc.last; i++) {
        struct directory *dp = db_lookup(gedp->dbip, pp->arc.names[i], 1);
        if (dp) db_add_node_to_full_path(&pp->path, dp);
    }
}

// Reads one constraint into a new object that belongs to this function until it is linked into
// hold_head. The name is optional: if the first token is not a name, that token itself must be the
// opening brace.
void parse_hold(Reader &r) {
    trace(r, "parse_hold: reading constraint\n");
    zu_lex_token tok;
    if (!next(r, tok, nullptr)) {
        report(r, "parse_hold: Unexpected EOF getting name.");
        return;
    }
    struct hold *hp = hold_new();
    if (tok.type == ZU_LEX_NAME) {
        hp->name = tok.text;
        if (!next(r, tok, nullptr)) {
            report(r, "parse_hold: Unexpected EOF getting open group.");
            hold_free(hp);
            return;
        }
    }
    if (!is_sym(tok, SYM_OPEN_GROUP)) {
        drop(tok);
        report(r, "parse_hold: syntax error, expecting open group.");
        hold_free(hp);
        return;
    }
    bool have_set = false, have_eff = false, have_goal = false;
    for (;;) {
        if (!next_main(r, tok)) {
            report(r, "parse_hold: Unexpected EOF getting constraint contents.");
            hold_free(hp);
            return;
        }
        if (is_sym(tok, SYM_CLOSE_GROUP)) break;
        if (tok.type != ZU_LEX_KEYWORD) {
            drop(tok);
            report(r, "parse_hold: syntax error");
            skip_group(r);
            skip_statement_end(r);
            hold_free(hp);
            return;
        }
        bool ok = true;
        double d = 0.0;
        switch (tok.value) {
        case KEY_JOINTS:
            // The joint set may be given only once, unlike the other items; a second one ends the
            // statement with an error.
            if (have_set) {
                report(r, "parse_hold: joint set redefined.");
                ok = false;
            } else {
                ok = have_set = parse_jset(r, &hp->j_set);
            }
            break;
        case KEY_WEIGHT: ok = parse_assign(r, &hp->weight); break;
        case KEY_PRIORITY:
            ok = parse_assign(r, &d);
            if (ok) {
                // The system solver keeps one sum per priority, 0 to 100.
                if (d < 0.0 || d > 100.0) {
                    report(r, "parse_hold: priority outside 0 to 100, clamped.");
                    d = clamp(d, 0.0, 100.0);
                }
                // The fraction is cut off, so 2.7 becomes 2, and 250 has been clamped to 100
                // above. The value lies within the range of int by now.
                hp->priority = static_cast<int>(d);
            }
            break;
        case KEY_EFFECTOR: ok = have_eff = parse_point(r, &hp->effector); break;
        case KEY_POINT: ok = have_goal = parse_point(r, &hp->objective); break;
        default: report(r, "parse_hold: syntax error."); break;
        }
        // As in parse_joint, one skip reaches the end of the constraint, since inner groups were
        // closed by their own parsers.
        if (!ok) {
            skip_group(r);
            skip_statement_end(r);
            hold_free(hp);
            return;
        }
    }
    trace(r, "parse_hold: closing.\n");
    // Done after the group is read, when both arcs have their final names.
    build_path(r.gedp, &hp->effector);
    build_path(r.gedp, &hp->objective);
    const char *msg = nullptr;
    // Joint set, effector and goal are all required, so only complete constraints reach the solver
    // from here.
    if (!have_set) msg = "parse_hold: no joint set given.";
    else if (!have_eff) msg = "parse_hold: no effector given.";
    else if (!have_goal) msg = "parse_hold: no goal given.";
    skip_statement_end(r);
    if (msg) {
        report(r, msg);
        hold_free(hp);
        return;
    }
    zu_list_insert(&hold_head, &hp->l);
}

}  // namespace

// Called once per load command, before its first file and not again between files; without an open
// database the factor is 1.0.
void joint_load_begin(struct ged *gedp) {
    // Lengths of a file without a units statement are in the database's local units.
    joint_file_factor = (gedp && gedp->dbip) ? gedp->dbip->dbi_local2base : 1.0;
}

// Returns 1 only when the file cannot be opened. Syntax errors go into the result text, reading
// continues behind them, and the return value is still 0.
int joint_load_file(struct ged *gedp, const char *file_name, int no_apply) {
    FILE *fp = fopen(file_name, "rb");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "joint load: unable to open '%s'.\n", file_name);
        return 1;
    }
    if (J_DEBUG & DEBUG_J_LOAD)
        zu_vls_printf(gedp->ged_result, "joint load: loading from '%s'", file_name);
    Reader r{gedp, fp, file_name, 0, {}, {}, no_apply};
    zu_vls_init(&r.text);
    zu_vls_init(&r.rest);
    // End any comment a former file left open.
    zu_vls_strcpy(&r.rest, "*/");
    (void)zu_lex(nullptr, &r.rest, nullptr, nullptr);
    // What the comment end left over is thrown away, so the first call of next starts with the
    // first line of the file.
    zu_vls_trunc(&r.rest, 0);
    zu_lex_token tok;
    // The parsers take the semicolon that ends their statement, so a keyword is due here. A token
    // that starts no known statement is reported and passed over, one at a time.
    while (next_main(r, tok)) {
        int key = tok.type == ZU_LEX_KEYWORD ? tok.value : 0;
        drop(tok);
        if (key == KEY_UNITS) parse_units(r);
        else if (key == KEY_JOINT) parse_joint(r);
        else if (key == KEY_CONSTRAINT) parse_hold(r);
        else report(r, "joint load: syntax error.");
    }
    zu_vls_free(&r.text);
    zu_vls_free(&r.rest);
    fclose(fp);
    return 0;
}

// Writes what parse_arc and parse_path read. The names a, b, c, d give a/b/c/d as an arc and
// a/b/c-d as a path. An empty arc writes no line, and a single name gets no separator.
static void save_names(FILE *fp, const struct arc *ap) {
    if (ap->last < 0) return;
    fprintf(fp, "\t%s = %s", ap->kind == ARC_PATH ? "path" : "arc", ap->names[0]);
    for (int i = 1; i < ap->last; i++) fprintf(fp, "/%s", ap->names[i]);
    if (ap->last > 0) fprintf(fp, "%c%s", ap->kind == ARC_PATH ? '-' : '/', ap->names[ap->last]);
    fprintf(fp, ";\n");
}

// Stops at the first slot whose upper limit is below its lower one, the mark of an unused slot.
// The third number of limits is the current value, which parse_slot reads back as such.
static void save_slots(FILE *fp, const struct joint_slot *slots, const char *word) {
    for (int i = 0; i < 3 && !(slots[i].upper < slots[i].lower); i++) {
        const struct joint_slot *sp = &slots[i];
        fprintf(fp, "\t%s {\n\t\tdirection = (%.15e, %.15e, %.15e);\n", word, V3ARGS(sp->direction));
        fprintf(fp, "\t\tlimits = %.15e, %.15e, %.15e;\n\t}\n", sp->lower, sp->upper, sp->current);
    }
}

// The values are kept in base units, so the file declares mm, whose factor is 1, and is written
// without conversion whatever units the joints were loaded in.
int joint_save_file(struct ged *gedp, FILE *fp) {
    const char *title = (gedp && gedp->dbip && gedp->dbip->dbi_title) ? gedp->dbip->dbi_title : "";
    fprintf(fp, "# joints and constraints for '%s'\n", title);
    fprintf(fp, "units mm;\n");
    struct joint *jp;
    ZU_LIST_FOR(jp, joint, &joint_head) {
        fprintf(fp, "joint %s {\n", jp->name);
        save_names(fp, &jp->path);
        fprintf(fp, "\tlocation = (%.15e, %.15e, %.15e);\n", V3ARGS(jp->location));
        save_slots(fp, jp->rots, "rotate");
        save_slots(fp, jp->dirs, "translate");
        fprintf(fp, "};\n");
    }
    // The flush forces buffered output out, so that a failed write shows here; joint_save treats a
    // nonzero result as a file not saved.
    return (fflush(fp) != 0 || ferror(fp)) ? -1 : 0;
}
