// Reading text commands from a stream and dispatching command lines through a table.

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <tracer/cmd.h>
#include <zu/argv.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/tcl_list.h>

namespace {

constexpr size_t kFirstBuffer = 400;
constexpr size_t kMaxWords = 4096;

// A growing byte buffer for one command. It has no destructor: rt_read_cmd either frees buf or
// hands it to its caller.
struct CmdBuffer {
    char *buf = nullptr;
    size_t size = 0;
    size_t len = 0;
    void put(char c) {
        // Doubling, 400 to 800 to 1600, needs a nonzero starting size, which rt_read_cmd sets
        // before the first put.
        if (len >= size) {
            size *= 2;
            buf = (char *)zu_realloc(buf, size, "rt_read_cmd command buffer");
        }
        buf[len++] = c;
    }
};

}  // namespace

extern "C" {

// Collects one command up to ';', a NUL byte or end of input. A newline doesn't end it but becomes
// a space, so a command may span lines. The caller owns the returned buffer.
char *rt_read_cmd(FILE *fp) {
    CmdBuffer cb;
    cb.size = kFirstBuffer;
    cb.buf = (char *)zu_malloc(cb.size, "rt_read_cmd command buffer");

    for (;;) {
        int c = fgetc(fp);
        if (c == '#') {
            // A comment runs to the end of the line, its newline included.
            while ((c = fgetc(fp)) != EOF && c != '\n') {
            }
            continue;
        }
        if (c == EOF || c == ';' || c == '\0') break;
        // The character after a backslash skips the tests above, so "\;" stores a plain ';'
        // instead of ending the command.
        if (c == '\\') {
            c = fgetc(fp);
            if (c == EOF) break;
        } else if (c == '\n') {
            c = ' ';
        }
        if (cb.len == 0 && isspace(c)) continue;
        cb.put((char)c);
    }
    cb.put('\0');
    // Length 1 means just the terminator was stored. A lone ';' therefore gives nullptr, the same
    // as end of input.
    if (cb.len == 1) {
        zu_free(cb.buf, "rt_read_cmd command buffer (EOF)");
        return nullptr;
    }
    return cb.buf;
}

int rt_do_cmd(struct rt_i *rtip, const char *ilp, const struct rt_cmdtab *tbl) {
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    if (!ilp || !tbl) return -1;

    char *lp = nullptr;
    // A braced line must be a list of exactly one element, which becomes the command line: "{draw
    // a b}" runs as "draw a b".
    if (ilp[0] == '{') {
        int lc = 0;
        char **lv = nullptr;
        if (zu_argv_from_tcl_list(ilp, &lc, &lv) != 0 || lc != 1) {
            zu_log("rt_do_cmd:  invalid input %s\n", ilp);
            if (lv) zu_free(lv, "rt_do_cmd tcl list");
            return -1;
        }
        lp = zu_strdupm(lv[0], "rt_do_cmd lp");
        zu_free(lv, "rt_do_cmd tcl list");
    } else {
        lp = zu_strdupm(ilp, "rt_do_cmd lp");
    }

    // The words point into lp, so lp must outlive the call of tp->func and is freed only after it.
    char *cmd_args[kMaxWords + 1];
    size_t nwords = zu_argv_from_string(cmd_args, kMaxWords, lp);
    if (nwords == 0) {
        zu_free(lp, "rt_do_cmd lp");
        return 0;
    }

    const struct rt_cmdtab *tp = tbl;
    for (; tp->name; tp++) {
        // Comparing the first characters is a cheap filter before the full comparison. The table
        // ends at a row with a null name.
        if (tp->name[0] == cmd_args[0][0] && zu_strncmp(tp->name, cmd_args[0], kMaxWords) == 0)
            break;
    }
    if (!tp->name) {
        zu_log("rt_do_cmd(%s):  command not found\n", cmd_args[0]);
        zu_free(lp, "rt_do_cmd lp");
        return -1;
    }
    // Both limits count the command name itself. A max_args of -1 turns into 4294967295 through
    // the cast and so sets no practical upper limit.
    if ((int64_t)nwords < tp->min_args || nwords > (size_t)(unsigned int)tp->max_args) {
        zu_log("rt_do_cmd Usage: %s %s\n\t%s\n", tp->name, tp->usage, tp->help);
        zu_free(lp, "rt_do_cmd lp");
        return -1;
    }
    int ret = tp->func((int)nwords, (const char **)cmd_args);
    zu_free(lp, "rt_do_cmd lp");
    return ret;
}

}  // extern "C"
