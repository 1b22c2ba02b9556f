// A stand-in for the family's ray-query program, built on the library's ray-query engine: it
// reads the program's options (the last word left over is the database), appends its argument
// vector and everything it reads on standard input to the STUB_RECORD file (as stub_child
// does), runs each input line through the engine until a quit, and writes the engine's output
// channel on standard output and its message and error channels on standard error. The
// segment plot goes where --plotfile says. -L and -h print one line and end.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <measure/vedu.h>
#include <tracer/db.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/vls.h>

namespace {

void to_stream(vedu_state *ns, int type, FILE *fp) {
    struct zu_vls text = ZU_VLS_EMPTY;
    vedu_log(&text, ns, type);
    fputs(zu_vls_cstr(&text), fp);
    zu_vls_free(&text);
}
void hook_out(vedu_state *ns, void *) { to_stream(ns, VEDU_OUT, stdout); }
void hook_msg(vedu_state *ns, void *) { to_stream(ns, VEDU_MSG, stderr); }
void hook_err(vedu_state *ns, void *) { to_stream(ns, VEDU_ERR, stderr); }

void record(int argc, char **argv, const std::string &input) {
    std::string rec;
    for (int k = 0; k < argc; ++k) rec += std::string(argv[k]) + "\n";
    rec += "stdin:\n" + input + "--\n";
    const char *path = getenv("STUB_RECORD");
    if (!path) return;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0) return;
    if (write(fd, rec.data(), rec.size()) < 0) perror("stub_vedu");
    close(fd);
}

}  // namespace

int main(int argc, char **argv) {
    std::stringstream in;
    in << std::cin.rdbuf();
    const std::string input = in.str();
    record(argc, argv, input);

    vedu_opt_vals vals;
    vedu_opt_vals_init(&vals);
    zu_opt_desc *desc = vedu_opt_desc(&vals);
    std::vector<const char *> rest(argv + 1, argv + argc);
    struct zu_vls msg = ZU_VLS_EMPTY;
    const int left = zu_opt_parse(&msg, rest.size(), rest.data(), desc);
    zu_free(desc, "opt array");
    if (left < 0) {
        fprintf(stderr, "stub_vedu: %s\n", zu_vls_cstr(&msg));
        return 1;
    }
    zu_vls_free(&msg);
    if (vals.list_formats || vals.print_help) {
        printf("stub_vedu: %s\n", vals.list_formats ? "formats" : "help");
        vedu_opt_vals_free(&vals);
        return 0;
    }
    if (left < 1) {
        fprintf(stderr, "stub_vedu: no database\n");
        return 1;
    }
    db_i *dbip = db_open(rest[left - 1], "r");
    if (!dbip || db_dirbuild(dbip) < 0) {
        fprintf(stderr, "stub_vedu: cannot open %s\n", rest[left - 1]);
        return 1;
    }

    vedu_state ns{};
    vedu_init(&ns);
    vedu_hook(&ns, hook_out, VEDU_OUT);
    vedu_hook(&ns, hook_msg, VEDU_MSG);
    vedu_hook(&ns, hook_err, VEDU_ERR);
    vedu_init_dbip(&ns, dbip);
    zu_vls_strcpy(&ns.plot_file, zu_vls_cstr(&vals.plotfile));
    ns.hit_odd_color = vals.color_odd;
    ns.hit_even_color = vals.color_even;
    ns.void_color = vals.color_gap;
    ns.overlap_color = vals.color_ovlp;

    std::istringstream lines(input);
    for (std::string line; std::getline(lines, line);) {
        if (vedu_exec(&ns, line.c_str()) > 0) break;
    }
    vedu_destroy(&ns);
    db_close(dbip);
    vedu_opt_vals_free(&vals);
    return 0;
}
