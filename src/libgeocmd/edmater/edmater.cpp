// edmater: the shader, colour and inheritance settings of combinations edited as text in an
// editor (wmater, the editor, then rmater).

#include <string>

#include <zu/getopt.h>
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
    return _ged_edit_through_file(gedp, "wmater", "rmater", editor, argc - zu_optind,
                                  argv + zu_optind, nullptr);
}
