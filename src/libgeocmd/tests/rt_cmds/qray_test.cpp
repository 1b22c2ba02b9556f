// qray: the query-ray settings shown and changed, the format file, and the hits of a query
// ray drawn as coloured segments.

#include <fstream>
#include <string>
#include <vector>

#include <tracer/plot.h>

#include "rt_cmds_fixture.h"

using namespace rt_cmds_test;

namespace {

// Runs the qray command on an open database and compares return codes and result text, then feeds
// hand-made hit lists to qray_data_to_vlist and reads the drawn points back by colour. QrayTest
// puts a format file in the installation tree, from which the context builds its format table. The
// drawing tests rely on the default colours: 0 255 255 for odd hits, 255 255 0 for even ones, 255
// 0 255 for voids and 255 255 255 for overlaps.
const char kHelpTail[] =
    " qray vars\t\t\tprint a list of all variables (i.e. var = val)\n"
    " qray basename [str]\t\tset or get basename for query ray primitives\n"
    " qray effects [t|g|b]\t\tset or get effects (i.e. text, graphical or both)\n"
    " qray echo [0|1]\t\tset or get command echo\n"
    " qray oddcolor [r g b]\t\tset or get color of odd partitions\n"
    " qray evencolor [r g b]\t\tset or get color of even partitions\n"
    " qray voidcolor [r g b]\t\tset or get color of void areas\n"
    " qray overlapcolor [r g b]\tset or get color of overlap areas\n"
    " qray fmt [r|h|p|f|m|o|g [str]]\tset or get format string(s)\n"
    " qray script [str]\t\tset or get the vedu script string\n"
    " qray [help]\t\t\tprint this help message\n";

// Also follows the error line for an unrecognized subcommand or format type, so those rows expect
// the message plus this text.
const std::string kHelp = std::string("Usage: qray\n") + kHelpTail;

// The format file is read when the context is made: it is written first.
class QrayTest : public RtCmdTest {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(tree_.file("share/vedu"));
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the context opens.
        std::ofstream(tree_.file("share/vedu/ged.nrt"))
            << "# formats\n\nfmt r \"ray %f\"\nfmt p part\nfmt\nfmt h head line\n";
        RtCmdTest::SetUp();
    }
    struct ged_drawable *gdp() { return gedp_->i->ged_gdp; }
};

TEST_F(QrayTest, FormatFileLinesBecomeEntries) {
    struct ged_qray_fmt *f = gdp()->gd_qray_fmts;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f[0].type, 'r');
    EXPECT_STREQ(zu_vls_cstr(&f[0].fmt), "\"ray %f\"");
    EXPECT_EQ(f[1].type, 'p');
    EXPECT_STREQ(zu_vls_cstr(&f[1].fmt), "part");
    // The three-character "fmt" line holds no type and is skipped.
    EXPECT_EQ(f[2].type, 'h');
    // A zero type marks the end of the table, here after three entries from four fmt lines.
    EXPECT_EQ(f[3].type, '\0');
}

// The rows run in order on one context and build on each other: vars at the end shows values set
// earlier, such as qr and 1 2 3, and none of the rejected ones. The effects word "text" is shown
// back as t, and echo turns 7 into 1 and 0x into 0. The saved-error check comes before the word
// count: "qray basename A database is not open!" has seven words, like the row that gets the help
// text, yet is reported as corrupt.
TEST_F(QrayTest, SubcommandsShowAndChangeTheSettings) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
        int ret;
        std::string text;
    } cases[] = {
        {"help alone", {}, GED_HELP, kHelp},
        {"help", {"help"}, GED_HELP, kHelp},
        {"basename", {"basename"}, GED_OK, "query_ray"},
        {"set basename", {"basename", "qr"}, GED_OK, ""},
        {"basename set", {"basename"}, GED_OK, "qr"},
        {"basename count", {"basename", "a", "b"}, GED_ERROR,
         "The 'qray basename' command accepts 0 or 1 argument\n"},
        {"script", {"script", "s; q"}, GED_OK, ""},
        {"script count", {"script", "a", "b"}, GED_ERROR,
         "The 'qray scripts' command accepts 0 or 1 argument\n"},
        {"effects", {"effects"}, GED_OK, "b"},
        {"effects t", {"effects", "text"}, GED_OK, ""},
        {"effects now", {"effects"}, GED_OK, "t"},
        {"effects bad", {"effects", "x"}, GED_ERROR, "qray effects: bad value - x"},
        {"effects both", {"effects", "both"}, GED_OK, ""},
        {"echo", {"echo"}, GED_OK, "0"},
        {"echo 7", {"echo", "7"}, GED_OK, ""},
        {"echo is 1", {"echo"}, GED_OK, "1"},
        {"echo 0x", {"echo", "0x"}, GED_OK, ""},
        {"echo is 0", {"echo"}, GED_OK, "0"},
        {"echo x", {"echo", "x"}, GED_ERROR, "qray echo: bad value - x"},
        {"echo count", {"echo", "1", "2"}, GED_ERROR,
         "The 'qray echo' command accepts 0 or 1 argument\n"},
        {"oddcolor", {"oddcolor"}, GED_OK, "0 255 255"},
        {"oddcolor 256", {"oddcolor", "0", "0", "256"}, GED_ERROR,
         "qray oddcolor 0 0 256 - bad value"},
        {"voidcolor -1", {"voidcolor", "-1", "0", "0"}, GED_ERROR,
         "qray voidcolor -1 0 0 - bad value"},
        {"evencolor count", {"evencolor", "1"}, GED_ERROR,
         "The 'qray evencolor' command accepts 0 or 3 arguments\n"},
        {"overlapcolor set", {"overlapcolor", "1", "2", "3"}, GED_OK, ""},
        {"overlapcolor", {"overlapcolor"}, GED_OK, "1 2 3"},
        {"fmt", {"fmt"}, GED_OK, "\"ray %f\"\npart\nhead line\n"},
        {"fmt r", {"fmt", "r"}, GED_OK, "\"ray %f\""},
        {"fmt p set", {"fmt", "p", "new part"}, GED_OK, ""},
        {"fmt p", {"fmt", "p"}, GED_OK, "new part"},
        {"fmt q", {"fmt", "q"}, GED_ERROR, "qray: unrecognized format type: 'q'\n" + kHelp},
        {"fmt q set", {"fmt", "q", "x"}, GED_ERROR, "qray: unrecognized format type: 'q'\n" + kHelp},
        {"fmt count", {"fmt", "r", "a", "b"}, GED_ERROR,
         "The 'qray fmt' command accepts 0, 1 or 2 arguments\n"},
        {"unknown", {"nope"}, GED_ERROR, "qray: unrecognized command: 'nope'\n" + kHelp},
        {"saved error text", {"echo", "x", "A database is not open!"}, GED_ERROR,
         "WARNING: Corrupt qray line encountered.\n"},
        {"saved error words", {"basename", "A", "database", "is", "not", "open!"}, GED_ERROR,
         "WARNING: Corrupt qray line encountered.\n"},
        {"seven words", {"basename", "a", "b", "c", "d", "e"}, GED_ERROR, kHelp},
        {"vars", {"vars"}, GED_OK,
         "basename = qr\nscript = s; q\neffects = b\necho = 0\noddcolor = 0 255 255\n"
         "evencolor = 255 255 0\nvoidcolor = 255 0 255\noverlapcolor = 1 2 3\n"
         "\"ray %f\"\nnew part\nhead line\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char *> words = {"qray"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(words), c.ret);
        EXPECT_EQ(result(), c.text);
    }
}

TEST_F(QrayTest, EmptyFormatTableListsNothing) {
    std::filesystem::remove(tree_.file("share/vedu/ged.nrt"));
    // Only a new context notices that the file is gone.
    reopen(false);
    EXPECT_EQ(run({"qray", "fmt"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"qray", "vars"}), GED_OK);
    const std::string tail = "\noverlapcolor = 255 255 255\n";
    // Guards the subtraction below, which would wrap round for a result shorter than the tail.
    ASSERT_GE(result().size(), tail.size());
    EXPECT_EQ(result().substr(result().size() - tail.size()), tail);
}

// The points of a chain, each with its command.
std::vector<std::pair<int, std::vector<double>>> points(struct zu_list *chain) {
    std::vector<std::pair<int, std::vector<double>>> out;
    // The list is circular: the walk ends when it returns to the head, which holds no points
    // itself.
    for (struct zu_list *l = chain->forw; l != chain; l = l->forw) {
        auto *vp = reinterpret_cast<struct zv_vlist *>(l);
        for (size_t k = 0; k < vp->nused; ++k)
            out.push_back({vp->cmd[k], {vp->pt[k][0], vp->pt[k][1], vp->pt[k][2]}});
    }
    return out;
}

class QrayVlistTest : public RtCmdTest {
  protected:
    void TearDown() override {
        while (!ZU_LIST_IS_EMPTY(&head_.l)) {
            auto *d = reinterpret_cast<struct qray_dataList *>(head_.l.forw);
            // Unlinked before it is deleted, because the loop takes the next record from the head.
            zu_list_dequeue(&d->l);
            delete d;
        }
        if (vbp_) zv_vlblock_free(vbp_);
        RtCmdTest::TearDown();
    }
    // Adds a hit that enters at height z and leaves at z + los along up_; the fields not set here
    // are zero. Calls go in ray order, since the first hit takes the odd colour. The record
    // belongs to head_ until TearDown deletes it.
    void hit(double z, double los) {
        auto *d = new qray_dataList{};
        d->z_in = z;
        d->los = los;
        zu_list_insert(&head_.l, &d->l);
    }
    std::vector<std::pair<int, std::vector<double>>> chain(int r, int g, int b) {
        return points(zv_vlblock_find(vbp_, r, g, b));
    }
    qray_dataList head_ = [] {
        qray_dataList h{};
        ZU_LIST_INIT(&h.l);
        return h;
    }();
    struct zv_vlblock *vbp_ = rt_vlblock_init();
    const fastf_t up_[3] = {0, 0, 1};
};

using Pts = std::vector<std::pair<int, std::vector<double>>>;

// The first hit runs from 0 to 1 in the odd colour, the second from 2 to 3 in the even colour, and
// the gap from 1 to 2 gets the void colour. A segment is two points: command 0 moves to its start
// and command 1 draws to its end.
TEST_F(QrayVlistTest, HitsAlternateColoursWithVoidsBetween) {
    hit(0, 1);
    hit(2, 1);
    qray_data_to_vlist(gedp_, vbp_, &head_, up_, 0);
    EXPECT_EQ(chain(0, 255, 255), (Pts{{0, {0, 0, 0}}, {1, {0, 0, 1}}}));
    EXPECT_EQ(chain(255, 255, 0), (Pts{{0, {0, 0, 2}}, {1, {0, 0, 3}}}));
    EXPECT_EQ(chain(255, 0, 255), (Pts{{0, {0, 0, 1}}, {1, {0, 0, 2}}}));
}

TEST_F(QrayVlistTest, TouchingHitsAndOverlapsHaveNoVoid) {
    hit(0, 1);
    hit(1, 1);
    qray_data_to_vlist(gedp_, vbp_, &head_, up_, 0);
    // The first hit leaves at 0 + 1 = 1, just where the second enters, so there is no gap to draw.
    EXPECT_TRUE(chain(255, 0, 255).empty());

    zv_vlblock_free(vbp_);
    vbp_ = rt_vlblock_init();
    hit(5, 1);
    qray_data_to_vlist(gedp_, vbp_, &head_, up_, 1);
    // The block is new but head_ still holds the two earlier hits, so three segments of two points
    // give 6. The gap from 2 to 5 stays undrawn because the last argument selects overlap drawing.
    EXPECT_EQ(chain(255, 255, 255).size(), 6u);
    EXPECT_TRUE(chain(255, 0, 255).empty());
    EXPECT_TRUE(chain(0, 255, 255).empty());
}

TEST_F(QrayVlistTest, PointsAreScaledToBaseUnits) {
    gedp_->dbip->dbi_local2base = 10.0;
    hit(1, 2);
    qray_data_to_vlist(gedp_, vbp_, &head_, up_, 0);
    // Entry and exit are both scaled: 1 * 10 = 10 and (1 + 2) * 10 = 30.
    EXPECT_EQ(chain(0, 255, 255), (Pts{{0, {0, 0, 10}}, {1, {0, 0, 30}}}));
    gedp_->dbip->dbi_local2base = 1.0;
}

}  // namespace
