// glob (also db_glob): the glob patterns inside one command text expanded to object names,
// the rest of the text kept.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/ls.h>
#include <zu/path.h>
#include <zu/vls.h>

#include <cstring>
#include <string>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

int ged_glob_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (!gedp->dbip) return GED_OK;
    if (argc != 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argc > 0 ? argv[0] : "glob", "expression");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    const char *text = argv[1];
    const size_t n = std::strlen(text);
    bool first_word = true;
    size_t k = 0;
    while (k < n) {
        if (text[k] == ' ' || text[k] == '\t' || text[k] == '\n') {
            zu_vls_putc(gedp->ged_result, text[k++]);
            continue;
        }
        // A word runs to the next blank; a backslash keeps the next character from counting
        // as a wildcard but does not protect a blank.
        size_t end = k;
        while (end < n && text[end] != ' ' && text[end] != '\t' && text[end] != '\n') {
            if (text[end] == '\\' && end + 1 < n && text[end + 1] != ' ' && text[end + 1] != '\t' &&
                text[end + 1] != '\n')
                end++;
            end++;
        }
        const std::string word(text + k, end - k);
        const std::string plain = _ged_unescape(word.c_str(), word.size());
        if (first_word || !_ged_has_wildcard(word.c_str(), word.size())) {
            zu_vls_strcat(gedp->ged_result, plain.c_str());
        } else {
            struct zu_glob_context *gp = zu_glob_ctx_create();
            db_path_glob(gp, word.c_str(), ZU_GLOB_NOSORT, gedp->dbip);
            if (gp->path_count > 0) {
                for (int32_t m = 0; m < gp->path_count; m++)
                    zu_vls_printf(gedp->ged_result, m ? " %s" : "%s", zu_vls_cstr(gp->paths[m]));
            } else {
                for (char c : plain) {
                    if (c == '[' || c == ']') zu_vls_putc(gedp->ged_result, '\\');
                    zu_vls_putc(gedp->ged_result, c);
                }
            }
            zu_glob_ctx_destroy(gp);
        }
        first_word = false;
        k = end;
    }
    return GED_OK;
}
