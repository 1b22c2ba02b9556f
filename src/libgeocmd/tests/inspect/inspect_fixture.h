#pragma once
// A context over a database written with the writing library, for the listing, search, path
// and report command tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../drawing_fixture.h"

class InspectTest : public ::testing::Test {
  protected:
    // Runs a command given as words; the flags it returns.
    int run(std::vector<const char *> words) { return geocmd_test::run(ctx_.get(), words); }
    std::string result() const { return ctx_.result(); }
    // A region with a region id (and air code, material, line-of-sight).
    void region(const std::string &name, std::initializer_list<Member> members, int id, int air = 0,
                int mat = 0, int los = 0) {
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (const Member &m : members) mk_addmember(m.name.c_str(), &head, m.mat, m.op);
        ASSERT_EQ(mk_comb(db_.wdbp(), name.c_str(), &head, 1, nullptr, nullptr, nullptr, id, air,
                          mat, los, 0, 0, 0),
                  0);
    }

    TestDb db_;
    Context ctx_{db_.dbip()};
    LogCapture log_;
};
