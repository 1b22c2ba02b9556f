// Command-history objects: the lines a console has entered, with a cursor to step through them.

#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tclbind_private.h"
#include <zu/cmd.h>
#include <zu/log.h>
#include <zu/malloc.h>

extern "C" {
// Keeps named command histories, each driven by its own Tcl command. cho_open_tcl creates an
// object, links it into the process-wide list below and binds its name to hist_dispatch, which
// looks up the subcommand and runs its handler. Handlers change only the object's ring of entries
// and its cursor; the dispatcher then returns the text under the cursor. Deleting the Tcl command
// runs hist_destroy, which unlinks and frees the object. Cho_Init has to prepare the list before
// the first object is opened.
struct riravu_cmdhist_obj riravu_cmdhist_obj_list;
}

namespace {

using Hist = riravu_cmdhist_obj;
using Entry = riravu_cmdhist;

// The casts work because the list link is the first member of an entry. On an empty ring this
// returns the head itself, so callers must compare with the head before using the result as an
// entry.
Entry *first_entry(Hist *h) { return reinterpret_cast<Entry *>(h->head.l.forw); }
Entry *next_of(Entry *e) { return reinterpret_cast<Entry *>(e->l.forw); }
Entry *prev_of(Entry *e) { return reinterpret_cast<Entry *>(e->l.back); }

int hist_add(void *data, int argc, const char **argv) {
    auto *h = static_cast<Hist *>(data);
    if (argc != 3) {
        zu_log("ERROR: expecting only three arguments\n");
        return TCL_ERROR;
    }
    const char *text = argv[2];
    // Blank lines are accepted but not stored, and they leave the cursor where it is.
    if (text[0] == '\0' || text[0] == '\n') return TCL_OK;
    // Zero-filled memory leaves the times and the status at 0, which hist_history reads as unknown
    // times and a command that did not fail.
    auto *e = static_cast<Entry *>(zu_calloc(1, sizeof(Entry), "riravu_cmdhist"));
    zu_vls_init(&e->text);
    zu_vls_strcpy(&e->text, text);
    if (text[std::strlen(text) - 1] != '\n') zu_vls_putc(&e->text, '\n');
    // Inserting before the head of a circular list puts the entry at the tail, which keeps the
    // oldest entry first. The cursor then returns to the head, so the next "prev" yields this new
    // entry.
    zu_list_insert(&h->head.l, &e->l);
    h->current = &h->head;
    return TCL_OK;
}

int two_words(int argc) {
    if (argc == 2) return 1;
    zu_log("ERROR: expecting only two arguments\n");
    return 0;
}

int hist_curr(void *data, int argc, const char **) {
    auto *h = static_cast<Hist *>(data);
    if (!two_words(argc)) return TCL_ERROR;
    return h->current == &h->head ? TCL_ERROR : TCL_OK;
}

// Stepping past the newest entry parks the cursor on the head and reports an error, so the caller
// learns that there is no later line. A further "next" fails without moving.
int hist_next(void *data, int argc, const char **) {
    auto *h = static_cast<Hist *>(data);
    if (!two_words(argc)) return TCL_ERROR;
    if (h->current == &h->head) return TCL_ERROR;
    h->current = next_of(h->current);
    return h->current == &h->head ? TCL_ERROR : TCL_OK;
}

int hist_prev(void *data, int argc, const char **) {
    auto *h = static_cast<Hist *>(data);
    if (!two_words(argc)) return TCL_ERROR;
    Entry *p = prev_of(h->current);
    // At the oldest entry the cursor stays put, so repeated "prev" calls return that entry again.
    // On an empty history the call succeeds with no text.
    if (p != &h->head) h->current = p;
    return TCL_OK;
}

int hist_history(void *data, int argc, const char **argv) {
    auto *h = static_cast<Hist *>(data);
    const char *name = zu_vls_addr(&h->name);
    // The longest accepted form has five words: name, history, -delays, -outfile and the file
    // name.
    if (argc < 2 || argc > 5) {
        zu_log("Usage: %s -delays\nList command history.\n", name);
        return TCL_ERROR;
    }
    bool delays = false;
    FILE *fp = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-delays") == 0) {
            delays = true;
        } else if (std::strcmp(argv[i], "-outfile") == 0) {
            if (fp) {
                std::fclose(fp);
                zu_log("%s: -outfile option given more than once\n", name);
                return TCL_ERROR;
            }
            // A following -delays is taken as the next option, not as a file name.
            if (i + 1 >= argc || std::strcmp(argv[i + 1], "-delays") == 0) {
                zu_log("%s: I need a file name\n", name);
                return TCL_ERROR;
            }
            // Append mode keeps what the file already holds, so repeated exports accumulate.
            fp = std::fopen(argv[++i], "ab+");
            if (!fp) {
                zu_log("%s: error opening file", name);
                return TCL_ERROR;
            }
        } else {
            zu_log("Invalid option %s\n", argv[i]);
        }
    }
    Entry *prev = nullptr;
    for (Entry *e = first_entry(h); e != &h->head; e = next_of(e)) {
        std::string line;
        // A delay needs a start time here and a finish time on the entry before, so the first
        // entry never gets one.
        if (delays && prev && (e->start_sec || e->start_usec) &&
            (prev->finish_sec || prev->finish_usec)) {
            long sec = static_cast<long>(e->start_sec - prev->finish_sec);
            long usec = e->start_usec - prev->finish_usec;
            // Borrows one second when the microseconds go negative: a finish at 10 s 900000 and a
            // start at 12 s 200000 give 2 and -700000, which becomes "delay 1 300000".
            if (usec < 0) {
                usec += 1000000;
                sec -= 1;
            }
            char buf[64];
            std::snprintf(buf, sizeof buf, "delay %ld %ld\n", sec, usec % 1000000);
            line += buf;
        }
        // The prefix turns a failed command into a Tcl comment.
        if (e->status == 1) line += "# ";
        line += zu_vls_addr(&e->text);
        if (fp)
            std::fputs(line.c_str(), fp);
        else
            zu_log("%s\n", line.c_str());
        prev = e;
    }
    if (fp) std::fclose(fp);
    return TCL_OK;
}

zu_cmdtab kHistCmds[] = {
    {"add", hist_add},         {"curr", hist_curr}, {"history", hist_history},
    {"next", hist_next},       {"prev", hist_prev}, {nullptr, nullptr},
};

int hist_dispatch(ClientData cd, Tcl_Interp *interp, int argc, const char **argv) {
    auto *h = static_cast<Hist *>(cd);
    int result = TCL_ERROR;
    if (argc < 2 || zu_cmd(kHistCmds, argc, argv, 1, h, &result) != 0) {
        zu_log("ERROR: '%s' command not found\n", argc > 1 ? argv[1] : "");
        return TCL_ERROR;
    }
    // The single place where text is returned, after any successful subcommand and not just "prev"
    // and "next". With the cursor on the head there is nothing to return.
    if (result == TCL_OK && h->current != &h->head)
        Tcl_AppendResult(interp, zu_vls_addr(&h->current->text), static_cast<char *>(nullptr));
    return result;
}

// Called by Tcl when the object's command is deleted. The entries go first, because the head of
// their ring is embedded in the object freed at the end.
void hist_destroy(ClientData cd) {
    auto *h = static_cast<Hist *>(cd);
    while (!ZU_LIST_IS_EMPTY(&h->head.l)) {
        Entry *e = first_entry(h);
        zu_list_dequeue(&e->l);
        zu_vls_free(&e->text);
        zu_free(e, "riravu_cmdhist");
    }
    zu_vls_free(&h->name);
    zu_vls_free(&h->head.text);
    zu_list_dequeue(&h->l);
    h->l.magic = 0;
    zu_free(h, "riravu_cmdhist_obj");
}

}  // namespace

extern "C" {

int cho_open_tcl(void *, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc == 1) {
        Hist *h;
        ZU_LIST_FOR(h, riravu_cmdhist_obj, &riravu_cmdhist_obj_list.l)
        Tcl_AppendResult(interp, zu_vls_addr(&h->name), " ", static_cast<char *>(nullptr));
        return TCL_OK;
    }
    if (argc != 2) {
        riravu::help_lib(interp, "ch_open");
        return TCL_ERROR;
    }
    Hist *h;
    ZU_LIST_FOR(h, riravu_cmdhist_obj, &riravu_cmdhist_obj_list.l) {
        if (std::strcmp(zu_vls_addr(&h->name), argv[1]) == 0) {
            Tcl_AppendResult(interp, "ch_open: ", argv[1], " exists.\n",
                             static_cast<char *>(nullptr));
            return TCL_ERROR;
        }
    }
    // Zero-filled, then each embedded list and string is initialised before the object is linked,
    // so that a walk of the list finds a complete name.
    h = static_cast<Hist *>(zu_calloc(1, sizeof(Hist), "riravu_cmdhist_obj"));
    zu_vls_init(&h->name);
    zu_vls_strcpy(&h->name, argv[1]);
    ZU_LIST_INIT(&h->head.l);
    zu_vls_init(&h->head.text);
    h->current = &h->head;
    zu_list_append(&riravu_cmdhist_obj_list.l, &h->l);
    Tcl_CreateCommand(interp, argv[1], hist_dispatch, h, hist_destroy);
    Tcl_ResetResult(interp);
    // TCL_VOLATILE makes Tcl copy the name, since argv does not outlive the call.
    Tcl_SetResult(interp, const_cast<char *>(argv[1]), TCL_VOLATILE);
    return TCL_OK;
}

int Cho_Init(Tcl_Interp *interp) {
    // Empties the list without freeing anything, so it must run before any object exists.
    std::memset(&riravu_cmdhist_obj_list, 0, sizeof riravu_cmdhist_obj_list);
    ZU_LIST_INIT(&riravu_cmdhist_obj_list.l);
    zu_vls_init(&riravu_cmdhist_obj_list.name);
    Tcl_CreateCommand(interp, "ch_open", reinterpret_cast<Tcl_CmdProc *>(cho_open_tcl), nullptr,
                      nullptr);
    return TCL_OK;
}

}  // extern "C"
