// edmater: the shader, colour and inheritance settings of combinations edited as text in an
// editor (wmater, the editor, then rmater).

#include <cstdio>
#include <string>
#include <vector>

#include <geocmd/editit.h>
#include <zu/file.h>
#include <zu/getopt.h>
#include <zu/temp_file.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_combtext_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

int ged_edmater_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "comb(s)";
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    std::string editor;
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "E:")) != -1)
        if (c == 'E') editor = zu_optarg;
    if (zu_optind >= argc) return _ged_edit_usage(gedp, argv[zu_optind - 1], usage, GED_HELP);
    char path[1024] = {0};
    FILE *fp = zu_temp_file(path, sizeof(path));
    if (!fp) return GED_ERROR;
    std::fclose(fp);
    std::vector<const char *> words = {"wmater", path};
    for (int i = zu_optind; i < argc; ++i) words.push_back(argv[i]);
    words.push_back(nullptr);
    if (vud_odov(gedp, (int)words.size() - 1, words.data()) & GED_ERROR) {
        zu_file_delete(path);
        return GED_ERROR;
    }
    int ret = GED_ERROR;
    if (_ged_editit(gedp, editor.empty() ? nullptr : editor.c_str(), path)) {
        const char *rm[] = {"rmater", path, nullptr};
        ret = vud_odov(gedp, 2, rm);
    }
    zu_file_delete(path);
    return ret;
}
