// red: one combination edited as text in an editor, its attributes, its member list and the
// members' matrices, parsed back (build_comb) into a copy that then takes the combination's
// place, or a new name's.

#include <regex.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <geocmd/editit.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <zu/avs.h>
#include <zu/file.h>
#include <zu/getopt.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/temp_file.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_combtext_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

namespace {

// Writes a combination out as an attribute block, a header line and its member lines, lets an
// editor change that text, and reads it back into the database. ged_red_core drives it: write_text
// makes the text, build_comb parses it into a temporary copy, and place_copy moves that copy to
// the name given in the text. The original is not touched until the text has been parsed and
// stored, so an error in it costs only the copy. Writer and parser share one layout, so a change
// to the header or the padding needs both sides changed.
const char *const kHeader = "---------- Combination Tree ----------";
// Takes forms such as 12, -.5, 3.25 and 1e-05. A digit must stand last before the exponent, so
// "2." is not matched as a whole.
#define RED_NUMBER "[+-]?[0-9]*[.]?[0-9]+([eE][+-]?[0-9]+)?"
// Accepts two or more dashes on each side, since "---*" is two dashes and then any number more.
// The line end belongs to the match, so the match ends at the start of the next line.
const char *const kHeaderPattern = "(---*[[:space:]]*Combination Tree[[:space:]]*---*\r?\n)";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The compiled patterns of the parser, freed with it.
struct Patterns {
    regex_t nonblank, attr, header, op, number, matrix;
    // How many patterns, in table order, regcomp has accepted; the destructor frees just that
    // many.
    int compiled = 0;
    bool ok = false;
    Patterns() {
        // attr is the one pattern with REG_NEWLINE: there "." must stop at a line end, or the
        // first match would run on through the later entries. op asks for blanks on both sides, so
        // the dash in "a-b" or the sign of "-1.5" is not taken for an operator.
        const struct {
            regex_t *re;
            const char *pattern;
            int flags;
        } all[] = {
            {&nonblank, "([^[:space:]])", REG_EXTENDED},
            {&attr, "(.+[[:space:]]+=.*)", REG_EXTENDED | REG_NEWLINE},
            {&header, kHeaderPattern, REG_EXTENDED},
            {&op, "([[:blank:]]+[[.-.][.+.]u][[:blank:]]+)", REG_EXTENDED},
            {&number, "(" RED_NUMBER "[[:space:]]+)", REG_EXTENDED},
            {&matrix, "[[:space:]]+(" RED_NUMBER "[[:space:]]+){15}(" RED_NUMBER ")", REG_EXTENDED},
        };
        for (const auto &p : all) {
            // The early return leaves ok false, which build_comb checks before it uses a pattern.
            if (regcomp(p.re, p.pattern, p.flags) != 0) return;
            ++compiled;
        }
        ok = true;
    }
    ~Patterns() {
        // Same order as the table in the constructor; otherwise, after a failed regcomp, regfree
        // would run on a regex_t that was never compiled.
        regex_t *res[] = {&nonblank, &attr, &header, &op, &number, &matrix};
        for (int i = 0; i < compiled; ++i) regfree(res[i]);
    }
};

// The first match of re in text from offset from: its start and end in text, or false.
bool find(const regex_t &re, const std::string &text, size_t from, size_t &so, size_t &eo) {
    if (from > text.size()) return false;
    regmatch_t m[1];
    if (regexec(&re, text.c_str() + from, 1, m, from ? REG_NOTBOL : 0) != 0) return false;
    // regexec counts from the pointer it was given: with from at 20, an rm_so of 3 means offset 23
    // in text.
    so = from + (size_t)m[0].rm_so;
    eo = from + (size_t)m[0].rm_eo;
    return true;
}

// Adds one "key = value" entry of the attribute part to avs; the key "name" gives the target.
void take_entry(const std::string &entry, struct zu_attribute_value_set *avs,
                struct zu_vls *target_name) {
    // The first "=" splits, so a value may hold more of them: "comment = a=b" gives the key
    // "comment" and the value "a=b".
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) return;
    const std::string key = trimmed(entry.substr(0, eq));
    const std::string value = trimmed(entry.substr(eq + 1));
    if (key.empty()) return;
    // The object's name travels in the same list but is no attribute, so it stays out of avs. An
    // empty name is passed on too, and place_copy refuses it.
    if (key == "name") {
        zu_vls_strcpy(target_name, value.c_str());
    } else if (!value.empty()) {
        // Blank entries are dropped: write_attributes prints the standard attributes even when
        // unset, and those lines must not come back as attributes with empty values.
        zu_avs_add(avs, key.c_str(), value.c_str());
    }
}

// The attribute part (text before the header): entries from one attribute-line match to the
// next, so that a value may run over lines that do not look like attribute lines.
bool read_attributes(struct ged *gedp, const Patterns &p, const std::string &part,
                     struct zu_attribute_value_set *avs, struct zu_vls *target_name) {
    size_t so, eo;
    if (!find(p.attr, part, 0, so, eo)) {
        zu_vls_printf(gedp->ged_result, "invalid attribute line\n");
        return false;
    }
    for (;;) {
        size_t next_so, next_eo;
        const bool more = find(p.attr, part, eo, next_so, next_eo);
        // An entry ends where the next match begins. With the lines "comment = first", "second
        // line" and "region = 1", the first entry covers two lines. A continuation line that
        // itself has a word, a blank and "=" would start an entry of its own.
        take_entry(part.substr(so, (more ? next_so : part.size()) - so), avs, target_name);
        if (!more) break;
        so = next_so;
        eo = next_eo;
    }
    db5_standardize_avs(avs);
    return true;
}

// One member's text after its operator: the name, and the matrix when 16 numbers follow it.
bool parse_member(struct ged *gedp, const Patterns &p, const std::string &text, std::string &name,
                  std::vector<double> &mat) {
    // Counts up to 16 numbers, each followed by whitespace. The search is not tied to the start of
    // a word, so digits that end a name count as well: "arm.s12 " scores one. A few hits are
    // therefore no sign of a matrix.
    int numbers = 0;
    size_t from = 0, so, eo;
    while (numbers < 16 && find(p.number, text, from, so, eo) && eo > from) {
        ++numbers;
        from = eo;
    }
    // Up to four hits make the whole text the name and leave mat empty; 5 to 15 are refused as a
    // damaged matrix.
    if (numbers <= 4) {
        name = trimmed(text);
        return true;
    }
    if (numbers < 16) {
        zu_vls_printf(gedp->ged_result,
                      "More than 4 floats found without a matrix present - possible invalid "
                      "matrix?\n");
        zu_vls_printf(gedp->ged_result, "Problem parsing Matrix\n");
        return false;
    }
    // The count alone proves no matrix, since the hits may be spread among other words; here 16
    // numbers must stand in one unbroken run after whitespace.
    if (!find(p.matrix, text, 0, so, eo)) {
        zu_vls_printf(gedp->ged_result,
                      "Yikes!  Found 16 or more float matches in a comb string but no valid "
                      "matrix!!\n");
        zu_vls_printf(gedp->ged_result, "Problem parsing Matrix\n");
        return false;
    }
    // The match covers 16 numbers, so a 17th shows up here and fails the member.
    for (size_t k = eo; k < text.size(); ++k) {
        if (!is_space(text[k])) {
            zu_vls_printf(gedp->ged_result,
                          "Saw something other than whitespace after matrix - error!\n");
            zu_vls_printf(gedp->ged_result, "Problem parsing Matrix\n");
            return false;
        }
    }
    const std::string numbers_text = text.substr(so, eo - so);
    const char *s = numbers_text.c_str();
    mat.clear();
    for (int k = 0; k < 16; ++k) {
        char *end = nullptr;
        // strtod skips the blanks in front and leaves end just behind the number, which is where
        // the next round starts. The matrix pattern has already established that 16 numbers are
        // there.
        mat.push_back(std::strtod(s, &end));
        s = end;
    }
    name = trimmed(text.substr(0, so));
    return true;
}

// The op pattern lets only "-", "+" and "u" through. Text that db_str2op does not place is
// reported but still yields OP_UNION, so this step never fails a parse.
int op_of(struct ged *gedp, const std::string &op_text) {
    switch (db_str2op(op_text.c_str())) {
        case DB_OP_INTERSECT: return OP_INTERSECT;
        case DB_OP_UNION: return OP_UNION;
        case DB_OP_SUBTRACT: return OP_SUBTRACT;
        default:
            zu_vls_printf(gedp->ged_result, "build_comb: unrecognized relation %c (assume UNION)\n",
                          op_text.empty() ? ' ' : op_text[0]);
            return OP_UNION;
    }
}

// The members of the member text (after the header's empty line), or false with the reason.
bool read_members(struct ged *gedp, const Patterns &p, const std::string &text,
                  std::vector<struct rt_tree_array> &members) {
    const char *wrong = "Saw something other than comb tree entries after comb tree tag - error!\n";
    // All operators are located first, since a member's text ends only where the next operator's
    // match begins.
    std::vector<std::pair<size_t, size_t>> ops;
    size_t so, eo, from = 0;
    while (find(p.op, text, from, so, eo)) {
        ops.emplace_back(so, eo);
        // Blanks already used by one match cannot open the next, so in " u u" the second u is left
        // as a member's name.
        from = eo;
    }
    // Nothing but whitespace is a valid, empty member list; build_comb then stores a null tree.
    if (ops.empty()) {
        if (find(p.nonblank, text, 0, so, eo)) {
            zu_vls_printf(gedp->ged_result, "%s", wrong);
            return false;
        }
        return true;
    }
    if (find(p.nonblank, text.substr(0, ops[0].first), 0, so, eo)) {
        zu_vls_printf(gedp->ged_result, "%s", wrong);
        return false;
    }
    // At least one member must not be subtracted: "- a - b" is refused, while "- a u b" passes.
    bool non_subtracting = false;
    for (size_t i = 0; i < ops.size(); ++i) {
        const std::string op_text = trimmed(text.substr(ops[i].first, ops[i].second - ops[i].first));
        const size_t end = i + 1 < ops.size() ? ops[i + 1].first : text.size();
        const std::string member = text.substr(ops[i].second, end - ops[i].second);
        // An operator match takes all blanks after it and the next one needs blanks of its own, so
        // only an operator at the very end of the text leaves nothing here.
        if (member.empty()) {
            zu_vls_printf(gedp->ged_result, "Zero length substring\n");
            return false;
        }
        std::string name;
        std::vector<double> mat;
        if (!parse_member(gedp, p, member, name, mat)) return false;
        if (op_text.empty() || op_text[0] != '-') non_subtracting = true;
        const int op = op_of(gedp, op_text);
        members.push_back({_ged_member_leaf(name.c_str(), mat.empty() ? nullptr : mat.data()), op});
    }
    if (!non_subtracting) {
        zu_vls_printf(gedp->ged_result,
                      "Cannot create a combination with all subtraction operators\n");
        return false;
    }
    return true;
}

// The text of a mapped file, up to its first NUL (the patterns read C strings).
std::string file_text(const struct zu_mapped_file *mp) {
    // Built with the explicit length, so no closing NUL is needed in the mapping. The string is a
    // copy, which lets build_comb close the mapping at once.
    std::string text(static_cast<const char *>(mp->buf), mp->buflen);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

}  // namespace

// Replaces the tree and attributes of dp, which ged_red_core makes the temporary copy and not the
// combination being edited. Returns 0, or -1 with the reason in ged_result. target_name receives
// the name entry and is left as it came when the text has none.
int build_comb(struct ged *gedp, struct directory *dp, const char *file,
               struct zu_vls *target_name) {
    struct db_i *dbip = gedp->dbip;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) != ID_COMBINATION) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return -1;
    }
    struct zu_mapped_file *mp = zu_open_mapped_file(file, nullptr);
    if (!mp) {
        zu_vls_printf(gedp->ged_result, "Cannot open temporary file %s\n", file);
        rt_db_free_internal(&intern);
        return -1;
    }
    const std::string text = file_text(mp);
    zu_close_mapped_file(mp);
    Patterns p;
    if (!p.ok) {
        zu_vls_printf(gedp->ged_result, "Unable to compile regular expression.\n");
        rt_db_free_internal(&intern);
        return -1;
    }
    size_t hs, he, so, eo;
    const bool header = find(p.header, text, 0, hs, he);
    // Just one header may be present, because it alone marks where attributes end and members
    // begin.
    if (!header || find(p.header, text, he, so, eo)) {
        if (header)
            zu_vls_printf(gedp->ged_result,
                          "ERROR - multiple instances of comb tree header \"%s\" in temp file!",
                          kHeaderPattern);
        zu_vls_printf(gedp->ged_result, "cannot locate comb tree, aborting\n");
        rt_db_free_internal(&intern);
        return -1;
    }
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    std::vector<struct rt_tree_array> members;
    // Fewer than two characters before the header count as no attribute part. The target name then
    // stays empty, and place_copy turns the edit down.
    bool ok = hs < 2 || read_attributes(gedp, p, text.substr(0, hs), &avs, target_name);
    // The members start after the empty line that follows the header.
    ok = ok && read_members(gedp, p, text.substr(std::min(he + 1, text.size())), members);
    // Nothing has been written yet, so releasing memory is enough. read_members may have gathered
    // some members before it failed, and they are freed here.
    if (!ok) {
        _ged_free_members(members);
        zu_avs_free(&avs);
        rt_db_free_internal(&intern);
        return -1;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    // The old tree has to go before its pointer is overwritten. The new tree is built from the
    // leaves in members, which is why this path does not call _ged_free_members.
    db_free_tree(comb->tree);
    comb->tree = members.empty() ? nullptr : db_mkduvo_tree(members.data(), members.size());
    db5_standardize_avs(&avs);
    // Order matters: the edited attributes go into the comb fields first, then the fields go back
    // into avs so that both agree. The other way round, the old field values would overwrite the
    // edit.
    db5_sync_attr_to_comb(comb, &avs, dp);
    db5_sync_comb_to_attr(&avs, comb);
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "build_comb %s: Cannot apply tree\n", dp->d_namep);
        zu_avs_free(&avs);
        return -1;
    }
    // The tree is already stored by now, so a failure here is reported but the function still
    // returns 0. avs was built from the text, so an attribute whose line was deleted is not among
    // the replacements.
    if (db5_replace_attributes(dp, &avs, dbip) != 0)
        zu_vls_printf(gedp->ged_result, "build_comb %s: Failed to update attributes\n",
                      dp->d_namep);
    zu_avs_free(&avs);
    return 0;
}

namespace {

// The attribute part of the text: "name", the standard attributes in their order, then the
// others, every "=" in one column.
void write_attributes(FILE *fp, struct zu_attribute_value_set *avs,
                      const struct rt_comb_internal *comb, const char *name) {
    db5_standardize_avs(avs);
    db5_sync_comb_to_attr(avs, comb);
    // The longest name of both lists sets the column. With a width of 9, "region" gets four blanks
    // and "name" six, and both "=" signs stand at offset 10.
    size_t width = 0;
    for (int i = 0; db5_standard_attribute(i); ++i)
        width = std::max(width, std::strlen(db5_standard_attribute(i)));
    for (size_t i = 0; i < avs->count; ++i) width = std::max(width, std::strlen(avs->avp[i].name));
    // The extra 1 keeps a blank before "=" even after the longest name; the attr pattern needs it
    // to recognise the line.
    auto line = [&](const char *key, const char *value) {
        std::fprintf(fp, "%s%s= %s\n", key, std::string(width - std::strlen(key) + 1, ' ').c_str(),
                     value ? value : "");
    };
    std::fprintf(fp, "name%s= %s\n", std::string(width - 3, ' ').c_str(), name);
    for (int i = 0; db5_standard_attribute(i); ++i)
        line(db5_standard_attribute(i), zu_avs_get(avs, db5_standard_attribute(i)));
    // Standard names were printed above; a second line for one would give the parser the same key
    // twice.
    for (size_t i = 0; i < avs->count; ++i)
        if (!db5_is_standard_attribute(avs->avp[i].name)) line(avs->avp[i].name, avs->avp[i].value);
}

// Writes the text of the combination into path: true, or false with the reason.
bool write_text(struct ged *gedp, struct directory *dp, const struct rt_comb_internal *comb,
                const char *name, const char *path) {
    FILE *fp = std::fopen(path, "w");
    if (!fp) {
        std::perror("fopen");
        zu_vls_printf(gedp->ged_result, "ERROR: Cannot open temporary file [%s] for writing\n",
                      path);
        return false;
    }
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(gedp->dbip, &avs, dp) == 0) write_attributes(fp, &avs, comb, name);
    zu_avs_free(&avs);
    // The second line end makes the empty line that build_comb steps over before it reads the
    // members.
    std::fprintf(fp, "%s\n\n", kHeader);
    std::vector<struct rt_tree_array> members;
    if (!_ged_comb_members(comb, members)) {
        zu_vls_printf(gedp->ged_result, "ERROR: Cannot prepare tree for editing\n");
        std::fclose(fp);
        return false;
    }
    bool ok = true;
    for (const struct rt_tree_array &m : members) {
        struct zu_vls line = ZU_VLS_EMPTY;
        if (!_ged_member_line(&line, m, "", true)) {
            zu_vls_printf(gedp->ged_result, "ERROR: Encountered illegal op code in tree\n");
            ok = false;
        } else if (std::fputs(zu_vls_cstr(&line), fp) < 0) {
            zu_vls_printf(gedp->ged_result,
                          "ERROR: Cannot write to temporary file [%s].\nAborting edit.\n", path);
            ok = false;
        }
        // Freed ahead of the break, so a failed line does not leave its buffer behind.
        zu_vls_free(&line);
        if (!ok) break;
    }
    _ged_free_members(members);
    // Buffered output may fail only when it is flushed, so fclose is checked too. It runs whatever
    // ok says; the test of ok just prevents a second message.
    if (std::fclose(fp) != 0 && ok) {
        zu_vls_printf(gedp->ged_result,
                      "ERROR: Cannot write to temporary file [%s].\nAborting edit.\n", path);
        ok = false;
    }
    return ok;
}

// Puts the parsed copy in place under the target name. A refusal or a failed nested kill
// removes the copy; after a failed mv the copy keeps its temporary name.
int place_copy(struct ged *gedp, const std::string &source, const std::string &copy,
               const std::string &target, bool force) {
    auto refuse = [&]() {
        _ged_run_kept(gedp, {"kill", copy});
        return GED_ERROR;
    };
    if (target.empty()) {
        zu_vls_printf(gedp->ged_result, "Problem reading target name\n");
        return refuse();
    }
    // A different name that is taken needs -f, and its holder is then killed. If the name is free,
    // the copy becomes a second combination: editing arm with the name changed to arm2 leaves arm
    // as it was.
    if (target != source && db_lookup(gedp->dbip, target.c_str(), 0)) {
        if (!force) {
            zu_vls_printf(gedp->ged_result, "%s already exists\n", target.c_str());
            return refuse();
        }
        if (_ged_run_kept(gedp, {"kill", target}) & GED_ERROR) return refuse();
    }
    // Here the original goes, so this comes after the other checks. The kill precedes the mv
    // because the copy is to take over the same name.
    if (target == source && (_ged_run_kept(gedp, {"kill", source}) & GED_ERROR)) return refuse();
    if (_ged_run_kept(gedp, {"mv", copy, target}) & GED_ERROR) return GED_ERROR;
    return GED_OK;
}

}  // namespace

int ged_red_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "{combination}";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1 || argc > 4) return _ged_edit_usage(gedp, "red", usage, argc == 1 ? GED_HELP : GED_ERROR);
    std::string editor;
    bool force = false;
    // The option scanner keeps its position in a global, so it is reset for each command.
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "E:f")) != -1) {
        if (c == 'E') editor = zu_optarg;
        if (c == 'f') force = true;
    }
    // A name must follow the options.
    if (zu_optind >= argc) return _ged_edit_usage(gedp, "red", usage, GED_ERROR);
    const char *name = argv[zu_optind];
    struct db_i *dbip = gedp->dbip;
    struct directory *dp = db_lookup(dbip, name, 0);
    std::string copy;
    // Filled only when dp is found, which is why the free after a failed zu_temp_file depends on
    // dp.
    struct rt_db_internal intern;
    if (dp) {
        // Tries arm_red0, arm_red1 and so on until a name is not in use, so the copy does not land
        // on an existing object.
        for (int k = 0;; ++k) {
            copy = std::string(dp->d_namep) + "_red" + std::to_string(k);
            if (!db_lookup(dbip, copy.c_str(), 0)) break;
        }
        if (!(dp->d_flags & RT_DIR_COMB)) {
            zu_vls_printf(gedp->ged_result, "%s must be a combination\n", name);
            return GED_ERROR;
        }
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) != ID_COMBINATION) {
            zu_vls_printf(gedp->ged_result, "Database read failure.");
            return GED_ERROR;
        }
    }
    char path[1024] = {0};
    FILE *tmp = zu_temp_file(path, sizeof(path));
    if (!tmp) {
        zu_vls_printf(gedp->ged_result, "Unable to edit %s\n", name);
        zu_vls_printf(gedp->ged_result, "Unable to create %s\n", path);
        if (dp) rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    // Only the path is wanted from here on; write_text opens it again for writing.
    std::fclose(tmp);
    // An unknown name is turned away only after the temporary file exists, so the file has to be
    // deleted here.
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to edit %s\n", name);
        zu_file_delete(path);
        return GED_ERROR;
    }
    const bool written =
        write_text(gedp, dp, static_cast<struct rt_comb_internal *>(intern.idb_ptr), name, path);
    rt_db_free_internal(&intern);
    // Starts as an error, so the branches that only print a message need not set it.
    int ret = GED_ERROR;
    if (!written) {
        zu_vls_printf(gedp->ged_result, "Unable to edit %s\n", name);
    } else if (!_ged_editit(gedp, editor.empty() ? nullptr : editor.c_str(), path)) {
        // A false return from _ged_editit ends the command with GED_OK and the database unchanged.
        ret = GED_OK;
    } else if (dbip->dbi_read_only) {
        zu_vls_printf(gedp->ged_result, "Database is READ-ONLY.\nNo changes were made.\n");
    } else {
        // Held as its own string, so that place_copy does not lean on dp, whose entry it may kill.
        const std::string source = dp->d_namep;
        bool read_failed = false;
        struct directory *copy_dp = _ged_comb_copy(gedp, dp, copy.c_str(), &read_failed);
        struct zu_vls target = ZU_VLS_EMPTY;
        if (!copy_dp) {
            if (read_failed)
                zu_vls_printf(gedp->ged_result, "Database read error, aborting\n");
            else
                zu_vls_printf(gedp->ged_result, "Cannot save copy of %s, no changed made\n",
                              copy.c_str());
        } else if (build_comb(gedp, copy_dp, path, &target) != 0) {
            zu_vls_printf(gedp->ged_result, "Problem in edited region, no changes made\n");
            // build_comb leaves the copy in the database when it fails, so it is removed here.
            _ged_run_kept(gedp, {"kill", copy});
        } else {
            ret = place_copy(gedp, source, copy, zu_vls_cstr(&target), force);
        }
        zu_vls_free(&target);
    }
    zu_file_delete(path);
    return ret;
}
