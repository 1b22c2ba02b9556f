// The query-ray settings of a context's drawing record: their defaults and the output formats
// read from the installation's format file.

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <geocmd/ged.h>
#include <zu/dir.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

const ged_qray_color kOddColor = {0, 255, 255};
const ged_qray_color kEvenColor = {255, 255, 0};
const ged_qray_color kVoidColor = {255, 0, 255};
const ged_qray_color kOverlapColor = {255, 255, 255};

// Reads "fmt <type> <text>" lines; empty lines and '#' comments are skipped.
std::vector<std::pair<char, std::string>> read_formats() {
    std::vector<std::pair<char, std::string>> fmts;
    char dir[1024];
    if (!zu_dir(dir, sizeof(dir), ZU_DIR_DATA, "vedu", nullptr)) return fmts;
    std::string path = std::string(dir) + "/ged.nrt";
    FILE *fp = std::fopen(path.c_str(), "r");
    if (!fp) return fmts;
    struct zu_vls line = ZU_VLS_EMPTY;
    while (zu_vls_gets(&line, fp) >= 0) {
        const char *s = zu_vls_cstr(&line);
        size_t len = zu_vls_strlen(&line);
        if (len > 0 && s[0] != '#' && len >= 5) {
            // "fmt " is dropped, then the type, then its blank.
            fmts.emplace_back(s[4], len > 6 ? std::string(s + 6) : std::string());
        }
        zu_vls_trunc(&line, 0);
    }
    zu_vls_free(&line);
    std::fclose(fp);
    return fmts;
}

}  // namespace

extern "C" void qray_init(struct ged_drawable *gdp) {
    if (!gdp) return;
    zu_vls_init(&gdp->gd_qray_basename);
    zu_vls_strcpy(&gdp->gd_qray_basename, "query_ray");
    zu_vls_init(&gdp->gd_qray_script);
    gdp->gd_qray_effects = 'b';
    gdp->gd_qray_cmd_echo = 0;
    gdp->gd_qray_odd_color = kOddColor;
    gdp->gd_qray_even_color = kEvenColor;
    gdp->gd_qray_void_color = kVoidColor;
    gdp->gd_qray_overlap_color = kOverlapColor;

    auto fmts = read_formats();
    gdp->gd_qray_fmts = static_cast<ged_qray_fmt *>(
        zu_calloc(fmts.size() + 1, sizeof(ged_qray_fmt), "qray_fmts"));
    for (size_t k = 0; k < fmts.size(); k++) {
        gdp->gd_qray_fmts[k].type = fmts[k].first;
        zu_vls_init(&gdp->gd_qray_fmts[k].fmt);
        zu_vls_strcpy(&gdp->gd_qray_fmts[k].fmt, fmts[k].second.c_str());
    }
    gdp->gd_qray_fmts[fmts.size()].type = '\0';
    zu_vls_init(&gdp->gd_qray_fmts[fmts.size()].fmt);
}

extern "C" void qray_free(struct ged_drawable *gdp) {
    if (!gdp) return;
    zu_vls_free(&gdp->gd_qray_basename);
    zu_vls_free(&gdp->gd_qray_script);
    if (gdp->gd_qray_fmts) {
        for (ged_qray_fmt *f = gdp->gd_qray_fmts; f->type != '\0'; f++) zu_vls_free(&f->fmt);
        zu_free(gdp->gd_qray_fmts, "qray_fmts");
        gdp->gd_qray_fmts = nullptr;
    }
}
