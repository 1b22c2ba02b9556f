// Intrusive rings: pop, length, reversal, release and the ring checks.

#include <gtest/gtest.h>
#include <zu/list.h>
#include <zu/malloc.h>

#include <vector>

namespace {

// Builds small rings of records that embed their own links and checks the list calls on them. The
// fixture appends three elements to a head, and ids() walks the ring to show its order. The death
// tests reuse that ring, damage one link or magic value, and expect the checking calls to exit
// with code 12 and a matching message.
constexpr uint32_t kItemMagic = 0x6974656d;  // an element record's own magic

struct Item {
    // The link is the first member, so its address is also that of the Item: ZU_LIST_FOR names no
    // member, and zu_list_free sees only link pointers.
    struct zu_list l;
    int id;
};

// A head with elements a, b, c (ids 1, 2, 3) appended in order.
class ListRing : public testing::Test {
  protected:
    void SetUp() override {
        ZU_LIST_INIT(&head_);
        for (int i = 0; i < 3; i++) {
            zu_list_init_magic(&items_[i].l, kItemMagic);
            items_[i].id = i + 1;
            // Inserting at the head puts the element last in the ring, so the ids read 1, 2, 3.
            zu_list_insert(&head_, &items_[i].l);
        }
    }

    std::vector<int> ids() const {
        std::vector<int> out;
        const Item *ip;
        ZU_LIST_FOR(ip, Item, &head_) out.push_back(ip->id);
        return out;
    }

    struct zu_list head_;
    Item items_[3];
};

TEST_F(ListRing, PopTakesTheFirstElementOut) {
    struct zu_list *p = zu_list_pop(&head_);
    ASSERT_EQ(p, &items_[0].l);
    // The popped element keeps no link into the ring it left.
    EXPECT_EQ(p->forw, nullptr);
    EXPECT_EQ(p->back, nullptr);
    EXPECT_EQ(ids(), (std::vector<int>{2, 3}));
    EXPECT_EQ(zu_list_len(&head_), 2);
    zu_ck_list_magic(&head_, "pop", kItemMagic);
}

TEST_F(ListRing, ReverseInvertsOrderAndKeepsRingSound) {
    zu_list_reverse(&head_);
    EXPECT_EQ(ids(), (std::vector<int>{3, 2, 1}));
    // Both ends are checked as well, since ids() follows the ring in one direction only.
    EXPECT_EQ(head_.forw, &items_[2].l);
    EXPECT_EQ(head_.back, &items_[0].l);
    zu_ck_list(&head_, "reverse");
    zu_ck_list_magic(&head_, "reverse", kItemMagic);
}

TEST(ListEmpty, PopLenReverseOnEmptyHead) {
    struct zu_list hd;
    ZU_LIST_INIT(&hd);
    EXPECT_EQ(zu_list_pop(&hd), nullptr);
    EXPECT_EQ(zu_list_len(&hd), 0);
    zu_list_reverse(&hd);
    // An empty ring is a head linked to itself, not one with null links.
    EXPECT_EQ(hd.forw, &hd);
    EXPECT_EQ(hd.back, &hd);
    zu_ck_list(&hd, "empty");
}

TEST(ListEmpty, FreeReleasesEveryElementAndEmptiesTheHead) {
    struct zu_list *hd = zu_list_new();
    ASSERT_EQ(hd->magic, ZU_LIST_HEAD_MAGIC);
    for (int i = 0; i < 4; i++) {
        // Allocated one by one because zu_list_free releases each element; the fixture's array
        // members could not go through it.
        Item *ip = (Item *)zu_calloc(1, sizeof(Item), "test item");
        zu_list_init_magic(&ip->l, kItemMagic);
        zu_list_insert(hd, &ip->l);
    }
    EXPECT_EQ(zu_list_len(hd), 4);
    // Only the elements are released: the head stays a usable empty ring and needs its own
    // zu_free.
    zu_list_free(hd);
    EXPECT_EQ(zu_list_len(hd), 0);
    EXPECT_EQ(hd->forw, hd);
    zu_free(hd, "test head");
}

class ListCheckDeath : public ListRing {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ListRing::SetUp();
    }
};

TEST_F(ListCheckDeath, SecondHeadIsHeadless) {
    // The second element now passes for a head, so the walk counts 2 where exactly 1 is allowed.
    items_[1].l.magic = ZU_LIST_HEAD_MAGIC;
    EXPECT_EXIT(zu_ck_list(&head_, "two"), testing::ExitedWithCode(12),
                "head_count = 2(.|\n)*zu_ck_list\\(\\) headless!");
}

TEST_F(ListCheckDeath, NoHeadIsHeadless) {
    // The links stay intact, so a walk from the first element still goes round but meets no head.
    head_.magic = kItemMagic;
    EXPECT_EXIT(zu_ck_list(&items_[0].l, "none"), testing::ExitedWithCode(12),
                "zu_ck_list\\(none\\) head_count = 0(.|\n)*headless!");
}

TEST_F(ListCheckDeath, BrokenBackLinkIsReported) {
    // The first element's forw is still items_[1], whose back now skips to the head, so forw->back
    // no longer leads to where the walk stands.
    items_[1].l.back = &head_;
    EXPECT_EXIT(zu_ck_list(&head_, "link"), testing::ExitedWithCode(12),
                "zu_ck_list\\(\\) forw->back");
}

TEST_F(ListCheckDeath, NullForwardLinkIsReported) {
    head_.forw = nullptr;
    EXPECT_EXIT(zu_ck_list_magic(&head_, "link", kItemMagic), testing::ExitedWithCode(12),
                "zu_ck_list_magic\\(\\) forw NULL");
}

TEST_F(ListCheckDeath, ForeignElementMagicIsReported) {
    // A registered magic is used so that the message can show the name zu_ptbl for it.
    items_[1].l.magic = ZU_PTBL_MAGIC;
    EXPECT_EXIT(zu_ck_list_magic(&head_, "mix", kItemMagic), testing::ExitedWithCode(12),
                "cur magic=\\(zu_ptbl\\)(.|\n)*item=2(.|\n)*zu_ck_list_magic\\(\\) cur->magic");
}

TEST_F(ListCheckDeath, ReverseOfNonHeadIsBadMagic) {
    // The ring is sound here; the call fails because it demands the head's magic.
    EXPECT_EXIT(zu_list_reverse(&items_[0].l), testing::ExitedWithCode(12), "zu_list");
}

TEST_F(ListCheckDeath, PopOverNullLinkAsserts) {
    head_.forw = nullptr;
    // The pattern is the text of the asserted expression itself, so rewording that condition in
    // the library breaks this test.
    EXPECT_EXIT(zu_list_pop(&head_), testing::ExitedWithCode(12),
                "\\(void \\*\\)\\(\\(struct zu_list \\*\\)\\(p\\)\\) != \\(void \\*\\)NULL");
}

}  // namespace
