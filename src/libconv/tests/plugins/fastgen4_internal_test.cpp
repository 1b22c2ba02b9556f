// The FASTGEN4 reader's fatal paths: an inconsistent or damaged name tree, and an input whose
// position cannot be taken while a section is skipped.

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <dbwrite/wdb.h>
#include <zu/malloc.h>

#include "fastgen4_read.h"

namespace {

using fastgen4_read::State;

// Drives the reader's internal functions on a state filled in by hand, because the failures
// checked here end the process. EXPECT_DEATH runs its statement in a child process, so the state
// in the test itself stays as it was and later checks can go on using it. SetUp supplies the
// options, the mode and an initialised colour list; TearDown frees the name tree, so a test has to
// leave that tree intact.
class Fastgen4Internal : public ::testing::Test {
  protected:
    void SetUp() override {
        gcv_opts_default(&opts_);
        s_.options = &opts_;
        s_.mode = 2;
        ZU_LIST_INIT(&s_.colors);
    }
    void TearDown() override { fastgen4_read::free_tree(s_); }
    gcv_opts opts_;
    State s_{};
};

TEST_F(Fastgen4Internal, NameTreeHoldingOnlyTheNameOrTheIdentifierEndsTheProcess) {
    fastgen4_read::Insert_region_name(s_, "wing", 2015);
    fastgen4_read::Insert_region_name(s_, "wing", 2015);  // both known: nothing happens
    EXPECT_EQ(s_.region_id_max, 2015);
    EXPECT_DEATH(fastgen4_read::Insert_region_name(s_, "wing", 2016), "Cannot insert new node");
    EXPECT_DEATH(fastgen4_read::Insert_region_name(s_, "tail", 2015), "Cannot insert new node");
}

TEST_F(Fastgen4Internal, DamagedNameTreeNodeEndsTheProcess) {
    fastgen4_read::Insert_region_name(s_, "wing", 2015);
    fastgen4_read::Insert_region_name(s_, "tail", 3001);
    fastgen4_read::check_tree(s_);
    s_.root->nleft->magic = 0;
    EXPECT_DEATH(fastgen4_read::check_tree(s_), "bad magic");
    // TearDown still has to free this tree, so the magic number is restored from the undamaged
    // root.
    s_.root->nleft->magic = s_.root->magic;
}

TEST_F(Fastgen4Internal, SkippedSectionOnAnInputWithoutPositionEndsTheProcess) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char text[] = "GRID    1               0.0     0.0     0.0\nENDDATA\n";
    ASSERT_EQ(write(fds[1], text, strlen(text)), static_cast<ssize_t>(strlen(text)));
    close(fds[1]);
    // A pipe cannot report a file position, which is the failure wanted here.
    s_.input = fdopen(fds[0], "rb");
    ASSERT_NE(s_.input, nullptr);
    // The list holds 5000 alone, so section 1001 of the card below is one to skip.
    s_.region_list.emplace_back(5000, 5000);
    s_.pass = 1;
    snprintf(s_.line, sizeof(s_.line), "SECTION 1       1       2");
    EXPECT_DEATH(fastgen4_read::f4_do_section(s_, 0), "couldn't get input file's current file position");
    fclose(s_.input);
}

}  // namespace
