// man: start the manual viewer of the family on a page; the command does not wait for it.

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <geocmd/ged.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/process.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

namespace {

// The viewers started and not yet collected. Each start collects those that have ended, so
// that neither their handles nor finished processes pile up while the host runs.
std::mutex viewers_lock;  // guards viewers()
// The list is created on first use and never destroyed, so no destructor touches it while the
// process exits. The reference is handed out without locking; a caller must hold viewers_lock for
// as long as it uses the list.
std::vector<struct zu_process *> &viewers() {
    static auto *v = new std::vector<struct zu_process *>;  // lives for the process
    return *v;
}

// Takes over p and holds it until a later start finds that viewer ended. The sweep comes before
// the push, so a viewer is first tested at the next start, and one that has ended stays in the
// list until then.
void keep_viewer(struct zu_process *p) {
    std::lock_guard<std::mutex> guard(viewers_lock);
    auto &v = viewers();
    for (auto it = v.begin(); it != v.end();) {
        if (!zu_process_alive(*it)) {
            zu_process_wait_n(&*it, 0);
            // erase returns the element after the removed one, so the iterator moves on by itself
            // here and is stepped only in the other branch.
            it = v.erase(it);
        } else {
            ++it;
        }
    }
    v.push_back(p);
}

// True for exactly one character, 'n' or a digit: "3" and "n" pass; "3n", "", and null do not.
bool is_section_word(const char *s) {
    return s && s[0] && !s[1] && (s[0] == 'n' || (s[0] >= '0' && s[0] <= '9'));
}

}  // namespace

int ged_man_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_trunc(gedp->ged_result, 0);

    // Without an installation folder the viewer is looked for by its bare name, never on the
    // search path: the family's own viewer is wanted, not a program of the same name.
    char viewer[1024] = "zvkman";
    zu_dir(viewer, sizeof(viewer), ZU_DIR_BIN, "zvkman", ZU_DIR_EXT, nullptr);
    // A bare "zvkman" has no '/', so it is refused even when a file of that name lies in the
    // current folder.
    if (!zu_file_exists(viewer, nullptr) || std::strchr(viewer, '/') == nullptr) {
        zu_vls_printf(gedp->ged_result, "ERROR: Unable to find 'zvkman' viewer: %s.\n", viewer);
        return GED_ERROR;
    }

    int print_help = 0, gui = 0, no_gui = 0;
    char section = 'n';
    struct zu_vls lang = ZU_VLS_EMPTY;
    struct zu_opt_desc d[6] = {
        {"h", "help", "", nullptr, &print_help, "Print help and exit"},
        {"g", "gui", "", nullptr, &gui, "Enable GUI"},
        {"", "no-gui", "", nullptr, &no_gui, "Disable GUI"},
        {"L", "language", "lg", zu_opt_lang, &lang, "Set language"},
        {"S", "section", "#", zu_opt_man_section, &section, "Set section"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };

    // Everything the code at done uses is initialized ahead of the first goto, since C++ forbids
    // jumping forward over an initialization into its scope.
    int ret = GED_OK;
    struct zu_vls msgs = ZU_VLS_EMPTY;
    std::vector<const char *> words(argv + 1, argv + argc);
    int left = zu_opt_parse(&msgs, words.size(), words.data(), d);
    const char *page = nullptr;
    if (left < 0) {
        zu_vls_printf(gedp->ged_result, "%s", zu_vls_cstr(&msgs));
        ret = GED_ERROR;
        goto done;
    }
    if (print_help) {
        zu_vls_printf(gedp->ged_result, "Usage: zvkman [options] [man_page]\n");
        if (char *option_help = zu_opt_describe(d, nullptr)) {
            zu_vls_printf(gedp->ged_result, "Options:\n%s\n", option_help);
            zu_free(option_help, "help str");
        }
        goto done;
    }
    // The first `left` entries are the words that were no options; the rest is cut off.
    words.resize(static_cast<size_t>(left));
    // With two or more words the first section word is taken out and overrides -S: "3 cube" gives
    // section 3 and page cube. A lone "3" stays the page name.
    if (words.size() > 1) {
        for (size_t k = 0; k < words.size(); ++k) {
            if (!is_section_word(words[k])) continue;
            section = words[k][0];
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
    }
    if (words.size() > 1) {
        zu_vls_printf(gedp->ged_result, "Error - need a single man page name");
        ret = GED_ERROR;
        goto done;
    }
    if (!words.empty()) page = words[0];

    // The environment decides only when neither switch was given, so gui and no_gui are both set
    // further down only if the caller asked for both.
    if (!gui && !no_gui) {
        const char *mode = std::getenv("GED_MAN_CMDLINE_MODE");
        if (mode && zu_str_true(mode)) no_gui = 1;
        else gui = 1;
    }
    // The language comes from -L, then GED_MAN_LANG_MODE, then "en". A variable that does not
    // parse fails the command rather than falling back to "en".
    if (!zu_vls_strlen(&lang)) {
        if (const char *env_lang = std::getenv("GED_MAN_LANG_MODE")) {
            zu_vls_trunc(&msgs, 0);
            if (zu_opt_lang(&msgs, 1, &env_lang, &lang) == -1) {
                zu_vls_printf(gedp->ged_result, "getenv(GED_MAN_LANG_MODE) failure: %s",
                              zu_vls_cstr(&msgs));
                ret = GED_ERROR;
                goto done;
            }
        } else {
            zu_vls_strcpy(&lang, "en");
        }
    }
    if (gui && no_gui) {
        zu_vls_printf(gedp->ged_result,
                      "Error - both GUI and command line man viewer modes specified.");
        ret = GED_ERROR;
        goto done;
    }

    {
        // The inner block keeps these variables out of scope at done; without it the gotos above
        // would jump over their initialization.
        char section_word[2] = {section, '\0'};
        // The vector borrows its strings from viewer, lang, section_word and words, so lang may be
        // freed only after the process has been created.
        std::vector<const char *> av = {viewer, "-L", zu_vls_cstr(&lang), "-S", section_word,
                                        no_gui ? "--no-gui" : "--gui"};
        if (page) av.push_back(page);
        av.push_back(nullptr);
        struct zu_process *p = nullptr;
        zu_process_create(&p, av.data(), 2);
        // A pid of -1 means the start failed; a handle that exists even so is collected at once.
        // Otherwise keep_viewer owns the handle.
        if (zu_process_pid(p) == -1) {
            zu_vls_printf(gedp->ged_result, "\nunable to successfully launch subprocess: ");
            if (p) zu_process_wait_n(&p, 0);
            ret = GED_ERROR;
        } else {
            keep_viewer(p);
        }
    }

done:
    zu_vls_free(&msgs);
    zu_vls_free(&lang);
    return ret;
}
