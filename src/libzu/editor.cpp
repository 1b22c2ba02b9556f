// Choice of a text editor from the environment, the caller's candidates and built-in lists.

#include <stdlib.h>
#include <string.h>

#include <string>

#include <zu/dir.h>
#include <zu/env.h>
#include <zu/file.h>
#include <zu/path.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>

namespace {

constexpr size_t kPathMax = 1024;

// The path of the last chosen editor; overwritten by every successful choice.
char editor_buf[kPathMax];

const char kNotepadPlusPlus[] = "C:/Program Files/Notepad++/notepad++.exe";

const char *const kGuiEditors[] = {
    kNotepadPlusPlus,
    "C:/Program Files/Windows NT/Accessories/wordpad.exe",
    "/Applications/TextEdit.app/Contents/MacOS/TextEdit",
    "gedit",
    "kate",
    "emacs-gtk",
    "gvim",
    nullptr,
};

const char *const kConsoleEditors[] = {"micro", "nano", "emacs", "vim", "vi", "zvkedit", nullptr};

std::string component(const char *path, int kind) {
    zu_vls v = ZU_VLS_EMPTY;
    std::string out;
    if (zu_path_component(&v, path, kind)) out = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return out;
}

bool excluded(const char *candidate, const char *const *exclude) {
    if (!exclude) return false;
    const std::string ext = zu_dir(nullptr, 0, ZU_DIR_EXT, nullptr);
    const std::string forms[] = {
        candidate,
        std::string(candidate) + ext,
        component(candidate, ZU_PATH_COMPONENT_CORE),
        component(candidate, ZU_PATH_COMPONENT_NOEXT),
    };
    for (const char *const *e = exclude; *e; ++e) {
        for (const std::string &form : forms) {
            if (form == *e) return true;
        }
    }
    return false;
}

bool take_if_exists(const std::string &path) {
    if (path.empty() || !zu_file_exists(path.c_str(), nullptr)) return false;
    zu_strlcpym(editor_buf, path.c_str(), sizeof(editor_buf), "zu_editor");
    return true;
}

// The candidate test: not excluded, and found where code may be taken from.
bool candidate_passes(const char *candidate, const char *const *exclude) {
    if (!candidate || !*candidate || excluded(candidate, exclude)) return false;
    const std::string ext = zu_dir(nullptr, 0, ZU_DIR_EXT, nullptr);

    // Code is never chosen from the current directory: a bare name is looked up only in the
    // installation's bin directory and on PATH, never as a file relative to ".".
    const bool bare = strchr(candidate, '/') == nullptr;
    if (!bare) {
        if (take_if_exists(candidate)) return true;
        if (take_if_exists(std::string(candidate) + ext)) return true;
    }
    // Without an installation bin directory the joined path would be the bare name itself.
    char bin[kPathMax];
    if (zu_dir(bin, sizeof(bin), ZU_DIR_BIN, nullptr)[0] != '\0') {
        if (take_if_exists(zu_dir(bin, sizeof(bin), ZU_DIR_BIN, candidate, nullptr))) return true;
        if (take_if_exists(zu_dir(bin, sizeof(bin), ZU_DIR_BIN, candidate, ZU_DIR_EXT, nullptr)))
            return true;
    }
    const char *found = zu_which(candidate);
    // A relative answer comes from a relative search-path entry such as "." and is refused.
    return found && found[0] == '/' && take_if_exists(found);
}

}  // namespace

const char *zu_editor(zu_ptbl *options, int mode, int check_for_cnt,
                      const char **check_for_editors) {
    const char *const *exclude = nullptr;
    if (mode == ZU_EDITOR_CONSOLE) exclude = kGuiEditors;
    if (mode == ZU_EDITOR_GUI) exclude = kConsoleEditors;
    const bool gui_ok = mode == ZU_EDITOR_ANY || mode == ZU_EDITOR_GUI;
    const bool console_ok = mode == ZU_EDITOR_ANY || mode == ZU_EDITOR_CONSOLE;

    if (options) zu_ptbl_reset(options);

    bool found = false;
    const char *env_names[] = {
        gui_ok ? "ZARVIK_EDITOR_GUI" : nullptr,
        console_ok ? "ZARVIK_EDITOR_CONSOLE" : nullptr,
        "VISUAL",
        "EDITOR",
    };
    for (const char *name : env_names) {
        if (found || !name) continue;
        const char *v = getenv(name);
        if (v && *v) found = candidate_passes(v, exclude);
    }
    if (!found && check_for_cnt >= 1 && check_for_editors) {
        for (int n = 0; n < check_for_cnt && !found; ++n) {
            // A null entry ends the whole search.
            if (!check_for_editors[n]) return nullptr;
            found = candidate_passes(check_for_editors[n], exclude);
        }
    }
    for (const char *const *e = kGuiEditors; gui_ok && !found && *e; ++e)
        found = candidate_passes(*e, exclude);
    for (const char *const *e = kConsoleEditors; console_ok && !found && *e; ++e)
        found = candidate_passes(*e, exclude);
    if (!found) return nullptr;

    if (options) {
        if (mode == ZU_EDITOR_CONSOLE && component(editor_buf, ZU_PATH_COMPONENT_CORE) == "emacs")
            zu_ptbl_ins(options, const_cast<char *>("-nw"));
        if (strcmp(editor_buf, kNotepadPlusPlus) == 0) {
            zu_ptbl_ins(options, const_cast<char *>("-multiInst"));
            zu_ptbl_ins(options, const_cast<char *>("-nosession"));
        }
    }
    return editor_buf;
}
