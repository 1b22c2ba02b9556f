#pragma once
// Helpers for the NMG drawing tests: a fresh working directory per test, a vlist free list,
// command counts of vlblock chains, plot3 text capture and a recording display hook.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <topomesh/nmg.h>
#include <unistd.h>
#include <zu/list.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace plottest {

// Commands in the chain of colour (r, g, b) of the block, 0 when the block has no such chain.
inline size_t chain_cmds(const struct zv_vlblock *vbp, int r, int g, int b) {
    const long key = (long)(r & 255) << 16 | (long)(g & 255) << 8 | (long)(b & 255);
    for (size_t i = 0; i < vbp->nused; i++) {
        if (vbp->rgb[i] == key) return zv_vlist_cmd_cnt(&vbp->head[i]);
    }
    return 0;
}

// Commands in every chain of the block.
inline size_t block_cmds(const struct zv_vlblock *vbp) {
    size_t n = 0;
    for (size_t i = 0; i < vbp->nused; i++) n += zv_vlist_cmd_cnt(&vbp->head[i]);
    return n;
}

// The k-th command of the chain of colour (r, g, b) (its code and point); false when absent.
inline bool chain_cmd(const struct zv_vlblock *vbp, int r, int g, int b, size_t k, int *cmd,
                      point_t pt) {
    const long key = (long)(r & 255) << 16 | (long)(g & 255) << 8 | (long)(b & 255);
    for (size_t i = 0; i < vbp->nused; i++) {
        if (vbp->rgb[i] != key) continue;
        const struct zu_list *hd = &vbp->head[i];
        for (const struct zu_list *l = hd->forw; l != hd; l = l->forw) {
            const struct zv_vlist *vp = reinterpret_cast<const struct zv_vlist *>(l);
            if (k < vp->nused) {
                *cmd = vp->cmd[k];
                for (int j = 0; j < 3; j++) pt[j] = vp->pt[k][j];
                return true;
            }
            k -= vp->nused;
        }
    }
    return false;
}

// A vlist free list emptied at the end of the test.
struct FreeList {
    struct zu_list hd;
    FreeList() { ZU_LIST_INIT(&hd); }
    ~FreeList() { zv_vlist_cleanup(&hd); }
    FreeList(const FreeList &) = delete;
    FreeList &operator=(const FreeList &) = delete;
    struct zu_list *get() {
        return &hd;
    }
};

// Everything a writer put on a plot3 stream in text form, one command per line.
class TextPlot {
  public:
    TextPlot() : saved_mode_(plot3_pl_getOutputMode()), fp_(tmpfile()) {
        plot3_pl_setOutputMode(PLOT3_OUTPUT_TEXT);
    }
    ~TextPlot() {
        plot3_pl_setOutputMode(saved_mode_);
        if (fp_) fclose(fp_);
    }
    TextPlot(const TextPlot &) = delete;
    TextPlot &operator=(const TextPlot &) = delete;
    FILE *fp() { return fp_; }
    std::vector<std::string> lines() {
        fflush(fp_);
        rewind(fp_);
        std::vector<std::string> out;
        char buf[512];
        while (fgets(buf, sizeof buf, fp_)) {
            std::string l(buf);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            out.push_back(l);
        }
        return out;
    }

  private:
    int saved_mode_;
    FILE *fp_;
};

// Calls received by the display hook while a Recorder lives (the hook is restored after).
struct Upcall {
    int delay;
    int flag;
    size_t cmds;  // commands the drawing held
};
class Recorder {
  public:
    Recorder() : saved_(nmg_vlblock_anim_upcall) {
        calls().clear();
        nmg_vlblock_anim_upcall = hook;
    }
    ~Recorder() { nmg_vlblock_anim_upcall = saved_; }
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;
    static std::vector<Upcall> &calls() {
        static std::vector<Upcall> c;
        return c;
    }

  private:
    static void hook(struct zv_vlblock *vbp, int delay, int flag) {
        calls().push_back({delay, flag, block_cmds(vbp)});
    }
    void (*saved_)(struct zv_vlblock *, int, int);
};

// Runs each test in a new empty working directory, removed afterwards.
class PlotDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        std::string tmpl = (std::filesystem::temp_directory_path() / "nmg_plot_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Names of the entries of the working directory, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // True when `name` holds something and all of it is well-formed binary plot3.
    static bool valid_plot(const std::string &name) {
        FILE *fp = fopen(name.c_str(), "rb");
        if (!fp) return false;
        fseek(fp, 0, SEEK_END);
        const long size = ftell(fp);
        rewind(fp);
        const int bad = plot3_plot3_invalid(fp, 0);
        fclose(fp);
        return size > 0 && bad == 0;
    }

    // Runs body in a newly started copy of the test program, in which no debug plot file has
    // been numbered yet. body returns "" when all went as expected, else what went wrong.
    template <typename Body>
    void in_fresh_process(Body body) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                const std::string err = body();
                if (!err.empty()) fprintf(stderr, "%s\n", err.c_str());
                fflush(stderr);
                TearDown();
                _exit(err.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }

    std::filesystem::path old_cwd_;
    std::filesystem::path dir_;
};

}  // namespace plottest
