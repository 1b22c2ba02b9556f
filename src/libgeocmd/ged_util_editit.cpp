// The editor round trip: the choice of an editor and terminal for a context, and running the
// editor on a file while the caller waits for it.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <geocmd/editit.h>
#include <geocmd/ged.h>
#include <zu/argv.h>
#include <zu/dir.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_launch_private.h"

namespace {

// The argument vector of an editor run holds at most this many entries with its final null.
constexpr size_t kMaxArgs = 1024;

// Asks zu_editor for an editor named by the environment only: the candidate search ends at
// the null entry.
const char *kNullEditor[] = {"KEDRA_NULL_EDITOR", nullptr};

// Finds uxterm or xterm for a console editor: ged_terminal and the "-e" option; 1 when found.
int find_terminal(struct ged *gedp) {
    zu_ptbl_reset(&gedp->ged_terminal_args);
    for (const char *name : {"uxterm", "xterm"}) {
        for (const char *form : {"%s", "/usr/X11R6/bin/%s", "/usr/X11/bin/%s"}) {
            char candidate[64];
            snprintf(candidate, sizeof(candidate), form, name);
            const char *found = zu_which(candidate);
            if (!found) continue;
            snprintf(gedp->ged_terminal, sizeof(gedp->ged_terminal), "%s", found);
            zu_ptbl_ins(&gedp->ged_terminal_args, const_cast<char *>("-e"));
            return 1;
        }
    }
    return 0;
}

int choose(struct ged *gedp, const char *editor) {
    snprintf(gedp->ged_editor, sizeof(gedp->ged_editor), "%s", editor);
    return 1;
}

std::string base_name(const char *path) {
    char *b = zu_path_basename(path, nullptr);
    std::string out(b);
    zu_free(b, "zu_path_basename");
    return out;
}

// Fork, exec and wait. The program starts with execvp, never through a shell, so no word of
// the command line is read as shell text. The child reports a failed exec through a
// close-on-exec pipe: the pipe closes without data when the program starts, and carries the
// error when it does not; only that counts as a failure. The editor's own exit status is not
// judged: an editor may well end with a status of its own after a good edit.
int default_launch(const char *const *argv, int close_output) {
    struct sigaction ignore = {}, old_int = {}, old_quit = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;

    const pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        if (report[0] >= 0) close(report[0]);
        if (report[1] >= 0) close(report[1]);
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        return 0;
    }
    if (pid == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        if (report[0] >= 0) close(report[0]);
        if (close_output) {
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
        }
        execvp(argv[0], const_cast<char *const *>(argv));
        const int err = errno;
        if (report[1] >= 0 && write(report[1], &err, sizeof(err)) < 0) {
            // Nothing more can be told; the exit status still says it.
        }
        perror(argv[0]);
        // _exit, not exit: the exit handlers belong to the parent (they remove its temporary
        // files, among them the very file being edited).
        _exit(1);
    }

    bool exec_failed = false;
    if (report[1] >= 0) close(report[1]);
    if (report[0] >= 0) {
        int err = 0;
        ssize_t got;
        do {
            got = read(report[0], &err, sizeof(err));
        } while (got < 0 && errno == EINTR);
        exec_failed = got > 0;
        close(report[0]);
    }
    // Only this child is waited for: a plain wait could collect a ray-trace child of the
    // context, whose record then could no longer learn how it ended.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return exec_failed ? 0 : 1;
}

std::atomic<ged_editit_launch_func> launcher{default_launch};

// Logs what is run: the command line and the note that the host waits for the editor.
void announce(const char *editor, const std::vector<const char *> &options, const char *file,
              const char *terminal) {
    struct zu_vls line = ZU_VLS_EMPTY;
    if (!options.empty()) {
        zu_vls_printf(&line, "Invoking [%s ", editor);
        for (const char *opt : options) zu_vls_printf(&line, "%s ", opt);
        if (terminal)
            zu_vls_printf(&line, "%s] via %s\n\n", file, terminal);
        else
            zu_vls_printf(&line, "%s]\n\n", file);
    } else if (terminal) {
        zu_vls_printf(&line, "Invoking [%s %s] via %s\n\n", editor, file, terminal);
    } else {
        zu_vls_printf(&line, "Invoking [%s %s]\n\n", editor, file);
    }
    zu_log("%s", zu_vls_cstr(&line));

    zu_vls_sprintf(&line, "\nNOTE: You must QUIT %s before %s will respond and continue.\n",
                   base_name(editor).c_str(), zu_getprogname());
    const std::string stars(zu_vls_strlen(&line) > 2 ? zu_vls_strlen(&line) - 2 : 0, '*');
    zu_log("%s%s%s\n\n", stars.c_str(), zu_vls_cstr(&line), stars.c_str());
    zu_vls_free(&line);
}

// A word of the edit string; a missing word, the word "(null)" and an empty word (a pair of
// quotes) stand for none, so that no program word of the command line is ever empty.
const char *word_or_null(char *word) {
    return (word && word[0] && std::strcmp(word, "(null)") != 0) ? word : nullptr;
}

}  // namespace

extern "C" ged_editit_launch_func _ged_editit_set_launcher(ged_editit_launch_func f) {
    return launcher.exchange(f ? f : default_launch);
}

extern "C" int ged_set_editor(struct ged *gedp, int non_gui) {
    if (!gedp) return 0;
    struct zu_ptbl *args = &gedp->ged_editor_args;
    const int count = gedp->ged_editor_opt_count;
    const char **opts = gedp->ged_editor_opts;

    if (non_gui) {
        const char *e = zu_editor(args, ZU_EDITOR_CONSOLE, count, opts);
        return e ? choose(gedp, e) : 0;
    }

    // A graphical editor named by the environment.
    const char *e = zu_editor(args, ZU_EDITOR_GUI, 2, kNullEditor);
    if (e) return choose(gedp, e);

    // A console editor named by the environment, in a terminal.
    e = zu_editor(args, ZU_EDITOR_CONSOLE, 2, kNullEditor);
    const bool env_console = e != nullptr;
    if (e && find_terminal(gedp)) return choose(gedp, e);

    // A graphical editor of the host's candidates or the built-in lists.
    e = zu_editor(args, ZU_EDITOR_GUI, count, opts);
    if (e) {
        if (!env_console) return choose(gedp, e);
        std::string gui(e);
        if (find_terminal(gedp)) return choose(gedp, gui.c_str());
    }

    // A console editor of the host's candidates or the built-in lists, in a terminal.
    e = zu_editor(args, ZU_EDITOR_CONSOLE, count, opts);
    if (!e && !env_console) return 0;
    std::string console(e ? e : "");
    if (find_terminal(gedp) && e) return choose(gedp, console.c_str());
    return 0;
}

extern "C" void ged_clear_editor(struct ged *gedp) {
    if (!gedp) return;
    gedp->ged_editor[0] = '\0';
    gedp->ged_terminal[0] = '\0';
    zu_ptbl_reset(&gedp->ged_editor_args);
    zu_ptbl_reset(&gedp->ged_terminal_args);
}

extern "C" int _ged_editit(struct ged *gedp, const char *editstring, const char *file) {
    if (!gedp) return 0;
    if (!file) {
        zu_log("INTERNAL ERROR: editit filename missing\n");
        return 0;
    }

    std::vector<const char *> words;    // the command line run
    std::vector<const char *> shown;    // the editor options the announcement shows
    const char *editor = nullptr;
    const char *terminal = nullptr;     // the terminal the announcement shows
    char *escaped = nullptr;
    struct zu_ptbl found_opts;
    zu_ptbl_init(&found_opts, 8, "editit options");

    if (editstring && editstring[0]) {
        // Each backslash may double: 2n characters and the terminating zero.
        const size_t n = std::strlen(editstring);
        escaped = static_cast<char *>(zu_malloc(2 * n + 1, "editit edit string"));
        zu_str_escape(editstring, "\\", escaped, 2 * n + 1);
        char *av[5] = {};
        zu_argv_from_string(av, 4, escaped);
        const char *term = word_or_null(av[0]);
        const char *term_opt = term ? word_or_null(av[1]) : nullptr;
        editor = word_or_null(av[2]);
        const char *editor_opt = word_or_null(av[3]);
        if (editor) {
            if (term) words.push_back(term);
            if (term && term_opt) words.push_back(term_opt);
            words.push_back(editor);
            // A terminal given without its option runs the editor with the file only.
            if (editor_opt && (!term || term_opt)) words.push_back(editor_opt);
            words.push_back(file);
            if (editor_opt) shown.push_back(editor_opt);
            terminal = term;
        }
    } else if (gedp->ged_editor[0]) {
        editor = gedp->ged_editor;
        if (gedp->ged_terminal[0]) {
            terminal = gedp->ged_terminal;
            words.push_back(gedp->ged_terminal);
            for (int64_t k = 0; k < gedp->ged_terminal_args.count; ++k)
                words.push_back(static_cast<const char *>(ZU_PTBL_GET(&gedp->ged_terminal_args, k)));
        }
        words.push_back(editor);
        for (int64_t k = 0; k < gedp->ged_editor_args.count; ++k) {
            auto *opt = static_cast<const char *>(ZU_PTBL_GET(&gedp->ged_editor_args, k));
            words.push_back(opt);
            shown.push_back(opt);
        }
        words.push_back(file);
    } else {
        editor = zu_editor(&found_opts, ZU_EDITOR_ANY, 0, nullptr);
        if (editor) {
            words.push_back(editor);
            for (int64_t k = 0; k < found_opts.count; ++k) {
                auto *opt = static_cast<const char *>(ZU_PTBL_GET(&found_opts, k));
                words.push_back(opt);
                shown.push_back(opt);
            }
            words.push_back(file);
        }
    }

    int ran = 0;
    if (!editor) {
        zu_log("INTERNAL ERROR: editit editor missing\n");
    } else if (words.size() > kMaxArgs - 1) {
        // The vector holds 1023 words and its null; a longer line is refused, not cut.
        zu_log("INTERNAL ERROR: editit too many arguments\n");
    } else {
        announce(editor, shown, file, terminal);
        const std::string editor_base = base_name(editor);
        words.push_back(nullptr);
        ran = launcher.load()(words.data(), editor_base == "TextEdit" ? 1 : 0);
    }

    zu_ptbl_free(&found_opts);
    if (escaped) zu_free(escaped, "editit edit string");
    return ran;
}
