// The displacement-map and extruded-bitmap editors: file names through the application's
// callback with their size checks, sample and cell counts, smoothing, data source, the cell
// scaling and the extrusion depth.

#include <stdio.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/dsp_ebm_edit.h>
#include <tracer/prim/ebm.h>
#include <unistd.h>
#include <zn/mat.h>
#include <zu/malloc.h>

#include "bound_fixture.h"

namespace {

rt_dsp_internal *new_dsp(uint32_t x, uint32_t y) {
    auto *d = static_cast<rt_dsp_internal *>(zu_calloc(1, sizeof(rt_dsp_internal), "test dsp"));
    d->magic = RT_DSP_INTERNAL_MAGIC;
    zu_vls_init(&d->dsp_name);
    zu_vls_strcpy(&d->dsp_name, "old");
    d->dsp_xcnt = x;
    d->dsp_ycnt = y;
    d->dsp_datasrc = 'f';
    MAT_IDN(d->dsp_stom);
    MAT_IDN(d->dsp_mtos);
    return d;
}

rt_ebm_internal *new_ebm(const char *file, uint32_t w, uint32_t n) {
    auto *e = static_cast<rt_ebm_internal *>(zu_calloc(1, sizeof(rt_ebm_internal), "test ebm"));
    e->magic = RT_EBM_INTERNAL_MAGIC;
    snprintf(e->file, sizeof(e->file), "%s", file);
    e->w = w;
    e->n = n;
    e->d = 1.0;
    e->src = 'f';
    MAT_IDN(e->mat);
    return e;
}

// A file of `bytes` bytes under a name of its own, removed with the object.
struct TempFile {
    std::string path;
    explicit TempFile(size_t bytes) {
        char name[] = "/tmp/zarvik_editXXXXXX";
        const int fd = mkstemp(name);
        path = name;
        std::string zeros(bytes, '\0');
        if (bytes) EXPECT_EQ(write(fd, zeros.data(), bytes), static_cast<ssize_t>(bytes));
        close(fd);
    }
    ~TempFile() { unlink(path.c_str()); }
};

// Key 80: answers with `path` (null: no answer).
struct FileAnswer {
    const char *path = nullptr;
    std::string asked_with;
    static int on_key(int argc, const char **argv, void *data, void *extra) {
        auto *self = static_cast<FileAnswer *>(data);
        if (argc == 1) self->asked_with = argv[0];
        *static_cast<const char **>(extra) = self->path;
        return 0;
    }
    void attach(rt_edit *s) { rt_edit_map_clbk_set(s->callbacks, RT_EDIT_KEY_FILE_NAME, 0, on_key, this); }
};

}  // namespace

class DspEbmEdit : public BoundEdit {};

TEST_F(DspEbmEdit, ToggleSmoothFromTheMenuFlipsAtOnce) {
    rt_edit *s = bind(ID_DSP, new_dsp(2, 2));
    auto *d = static_cast<rt_dsp_internal *>(s->internal.idb_ptr);
    KeyLog log;
    log.attach(s);
    edit_menu_row *menu = EDOBJ[ID_DSP].ft_menu_item(&tol_);
    EXPECT_STREQ(menu[5].menu_string, "Toggle Smooth");
    menu[5].menu_func(s, menu[5].menu_arg);
    EXPECT_EQ(d->dsp_smooth, 1);
    EXPECT_EQ(log.messages, "ECMD_DSP_SET_SMOOTH: smooth=1\n");
    EXPECT_EQ(log.state_extra.back(), 1);
    EXPECT_EQ(edit(s, ECMD_DSP_SET_SMOOTH, {0}), 0);
    EXPECT_EQ(d->dsp_smooth, 0);
}

TEST_F(DspEbmEdit, DataSourceCodes) {
    rt_edit *s = bind(ID_DSP, new_dsp(2, 2));
    auto *d = static_cast<rt_dsp_internal *>(s->internal.idb_ptr);
    const std::pair<double, char> good[] = {{1, 'o'}, {111, 'o'}, {0, 'f'}, {102, 'f'}};
    for (const auto &[value, src] : good) {
        EXPECT_EQ(edit(s, ECMD_DSP_SET_DATASRC, {value}), 0);
        EXPECT_EQ(d->dsp_datasrc, src);
        EXPECT_EQ(msgs(s), std::string("ECMD_DSP_SET_DATASRC: datasrc='") + src + "'\n");
    }
    EXPECT_EQ(edit(s, ECMD_DSP_SET_DATASRC, {2}), 1);
    EXPECT_EQ(msgs(s), "ERROR: ECMD_DSP_SET_DATASRC: invalid type 2 (use 0/'f'=file or 1/'o'=object)\n");
    EXPECT_EQ(edit(s, ECMD_DSP_SET_DATASRC, {}), 1);
    EXPECT_EQ(msgs(s), "ERROR: ECMD_DSP_SET_DATASRC: data source type required (0 or 'f'=file, 1 or "
                       "'o'=object)\n");
    EXPECT_EQ(d->dsp_datasrc, 'f');
}

TEST_F(DspEbmEdit, DspFileSize) {
    rt_edit *s = bind(ID_DSP, new_dsp(2, 2));
    auto *d = static_cast<rt_dsp_internal *>(s->internal.idb_ptr);
    EXPECT_EQ(edit(s, ECMD_DSP_SET_FILE_SIZE, {3.7, 2}), 0);
    EXPECT_EQ(d->dsp_xcnt, 3u);
    EXPECT_EQ(d->dsp_ycnt, 2u);
    EXPECT_EQ(edit(s, ECMD_DSP_SET_FILE_SIZE, {0.5, 10}), 1);
    EXPECT_EQ(msgs(s), "ERROR: width and height must be >= 1\n");
    EXPECT_EQ(edit(s, ECMD_DSP_SET_FILE_SIZE, {5}), 1);
    EXPECT_EQ(msgs(s), "ERROR: two arguments needed (width height)\n");
    EXPECT_EQ(d->dsp_xcnt, 3u);
}

TEST_F(DspEbmEdit, DspNameChecksTheFileAgainstTheCounts) {
    rt_edit *s = bind(ID_DSP, new_dsp(3, 2));
    auto *d = static_cast<rt_dsp_internal *>(s->internal.idb_ptr);
    EXPECT_EQ(edit(s, ECMD_DSP_SET_NAME, {}), 0);  // no callback: nothing happens
    FileAnswer answer;
    answer.attach(s);
    TempFile shorter(11), exact(12);
    answer.path = shorter.path.c_str();
    EXPECT_EQ(edit(s, ECMD_DSP_SET_NAME, {}), -1);
    EXPECT_EQ(msgs(s), "File (" + shorter.path + ") is too small, adjust the file size parameters first");
    EXPECT_STREQ(zu_vls_cstr(&d->dsp_name), "old");
    EXPECT_EQ(answer.asked_with, "old");
    answer.path = "/nonexistent/zarvik";
    EXPECT_EQ(edit(s, ECMD_DSP_SET_NAME, {}), -1);
    EXPECT_EQ(msgs(s), "Cannot get status of file /nonexistent/zarvik\n");
    answer.path = exact.path.c_str();
    EXPECT_EQ(edit(s, ECMD_DSP_SET_NAME, {}), 0);
    EXPECT_EQ(zu_vls_cstr(&d->dsp_name), exact.path);
}

TEST_F(DspEbmEdit, CellScalingKeepsTheMatricesInverse) {
    rt_edit *s = bind(ID_DSP, new_dsp(2, 2));
    auto *d = static_cast<rt_dsp_internal *>(s->internal.idb_ptr);
    VSET(s->keypoint_pos, 1, 1, 0);
    s->local2base = 10.0;  // a ratio: the unit does not change it
    EXPECT_EQ(edit(s, ECMD_DSP_SET_X, {2}), 0);
    EXPECT_DOUBLE_EQ(d->dsp_stom[0], 2.0);
    mat_t prod;
    zn_mat_mul(prod, d->dsp_mtos, d->dsp_stom);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(prod[i], (i % 5 == 0) ? 1.0 : 0.0, 1e-12) << i;

    // No value and no pending factor: nothing changes.
    s->es_scale = 0.0;
    EXPECT_EQ(edit(s, ECMD_DSP_SET_Y, {}), 0);
    EXPECT_DOUBLE_EQ(d->dsp_stom[5], 1.0);
    EXPECT_EQ(edit(s, ECMD_DSP_SET_ALT, {0}), 1);
    EXPECT_EQ(msgs(s), "ERROR: SCALE FACTOR <= 0\n");
}

TEST_F(DspEbmEdit, EbmDepthIsTakenInLocalUnits) {
    rt_edit *s = bind(ID_EBM, new_ebm("none", 1, 1));
    auto *e = static_cast<rt_ebm_internal *>(s->internal.idb_ptr);
    s->local2base = 10.0;  // centimetres
    EXPECT_EQ(edit(s, ECMD_EBM_SET_DEPTH, {5}), 0);
    EXPECT_DOUBLE_EQ(e->d, 50.0);
    EXPECT_EQ(edit(s, ECMD_EBM_SET_DEPTH, {-1}), -1);
    EXPECT_EQ(msgs(s), "ERROR: SCALE FACTOR <= 0\n");
    s->es_scale = 0.5;
    EXPECT_EQ(edit(s, ECMD_EBM_SET_DEPTH, {}), 0);
    EXPECT_DOUBLE_EQ(e->d, 25.0);
}

TEST_F(DspEbmEdit, EbmFileSizeIsCheckedAgainstTheCurrentFile) {
    TempFile eleven(11), twelve(12);
    rt_edit *s = bind(ID_EBM, new_ebm(eleven.path.c_str(), 1, 1));
    auto *e = static_cast<rt_ebm_internal *>(s->internal.idb_ptr);
    KeyLog log;
    log.attach(s);
    EXPECT_EQ(edit(s, ECMD_EBM_SET_FILE_SIZE, {4, 3}), -1);
    EXPECT_EQ(msgs(s), "File (" + eleven.path + ") is too small, set data source name first");
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));
    EXPECT_EQ(s->e_inpara, 2);
    EXPECT_EQ(e->w, 1u);

    snprintf(e->file, sizeof(e->file), "%s", twelve.path.c_str());
    EXPECT_EQ(edit(s, ECMD_EBM_SET_FILE_SIZE, {4, 3}), 0);
    EXPECT_EQ(e->w, 4u);
    EXPECT_EQ(e->n, 3u);

    EXPECT_EQ(edit(s, ECMD_EBM_SET_FILE_SIZE, {0, 3}), -1);
    EXPECT_EQ(msgs(s), "ERROR: X SIZE <= 0\n");
    EXPECT_EQ(edit(s, ECMD_EBM_SET_FILE_SIZE, {3, 0}), -1);
    EXPECT_EQ(msgs(s), "ERROR: Y SIZE <= 0\n");

    // A file name that the counts cannot hold is refused.
    FileAnswer answer;
    answer.attach(s);
    answer.path = eleven.path.c_str();
    EXPECT_EQ(edit(s, ECMD_EBM_SET_FILE_NAME, {}), -1);
    EXPECT_STREQ(e->file, twelve.path.c_str());
}

TEST_F(DspEbmEdit, CorruptRecordsAreFatal) {
    rt_edit *s = bind(ID_DSP, new_dsp(2, 2));
    auto *d = static_cast<rt_dsp_internal *>(s->internal.idb_ptr);
    d->magic = 0x12345678u;
    // The scaling checks the record after its arguments: a refused argument comes first.
    EXPECT_EQ(edit(s, ECMD_DSP_SET_X, {1, 2}), 1);
    EXPECT_DEATH(edit(s, ECMD_DSP_SET_X, {2}), "s/b rt_dsp_internal");
    d->magic = RT_DSP_INTERNAL_MAGIC;

    rt_edit *t = bind(ID_EBM, new_ebm("none", 1, 1));
    auto *e = static_cast<rt_ebm_internal *>(t->internal.idb_ptr);
    e->magic = 0x12345678u;
    EXPECT_DEATH(edit(t, ECMD_EBM_SET_DEPTH, {2}), "s/b rt_ebm_internal");
    e->magic = RT_EBM_INTERNAL_MAGIC;
}
