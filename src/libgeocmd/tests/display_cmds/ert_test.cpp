// ert: the command line handed to the ray tracer, the view script it is fed, and the pixels it
// writes arriving in the display's framebuffer through the framebuffer server over an IPC pair
// that the test's poll loop serves.

#include <display/fb_server.h>
#include <netpkt/pkg_transport.h>
#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "../install_tree.h"
#include "display_cmds_fixture.h"

namespace display_cmds_test {
namespace {

class ErtTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        tree_.install("stub_ert", "rt");
        tree_.save("PKG_ADDR", nullptr);
    }
    void TearDown() override {
        if (ctx_) {
            ged_subprocesses_terminate(gedp());
            fbs_close(gedp()->ged_zurodo);
        }
        DisplayTest::TearDown();
    }
    // The host side of the server: the IPC client slot is watched by the poll loop.
    void host_ipc() {
        gedp()->ged_zurodo->fbs_open_ipc_client_handler = [](struct zurodo_obj *, int, void *) {};
    }
    // The host side of a TCP listener: the poll loop accepts its clients.
    void host_tcp() {
        struct zurodo_obj *fbs = gedp()->ged_zurodo;
        fbs->fbs_is_listening = [](struct zurodo_obj *s) {
            return s->fbs_listener.fbsl_pkg_listener ? 1 : 0;
        };
        fbs->fbs_listen_on_port = [](struct zurodo_obj *s, int port) {
            pkg_listener *l = pkg_listen(std::to_string(port).c_str(), nullptr, 8, nullptr);
            if (!l) return 0;
            s->fbs_listener.fbsl_pkg_listener = l;
            s->fbs_listener.fbsl_fd = pkg_get_listener_fd(l);
            return 1;
        };
    }
    // Serves the client slots until the stand-in's record is complete and its connection
    // closed, or five seconds passed; the recorded words.
    std::vector<std::string> serve() {
        struct zurodo_obj *fbs = gedp()->ged_zurodo;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const auto kNever = std::chrono::steady_clock::time_point::max();
        auto grace = kNever;
        while (std::chrono::steady_clock::now() < until) {
            std::vector<pollfd> fds;
            std::vector<int> slots;
            if (fbs->fbs_listener.fbsl_pkg_listener) {
                fds.push_back({fbs->fbs_listener.fbsl_fd, POLLIN, 0});
                slots.push_back(-1);
            }
            for (int k = 0; k < MAX_CLIENTS; k++) {
                if (fbs->fbs_clients[k].fbsc_fd == 0) continue;
                fds.push_back({fbs->fbs_clients[k].fbsc_fd, POLLIN, 0});
                slots.push_back(k);
            }
            // The stand-in writes its record after closing the framebuffer: what it sent is
            // served within a short grace after that.
            const std::vector<std::string> words = tree_.recorded();
            const bool done = !words.empty() && words.back() == "--";
            const bool only_listener = fds.size() == 1 && slots[0] < 0;
            if (done && (fds.empty() || only_listener || std::chrono::steady_clock::now() > grace))
                return words;
            if (done && grace == kNever)
                grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            if (fds.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (size_t k = 0; k < fds.size(); k++) {
                if (!fds[k].revents) continue;
                if (slots[k] < 0) {
                    pkg_conn *pc = pkg_accept(fbs->fbs_listener.fbsl_pkg_listener, fbs_pkg_switch(),
                                              nullptr, 0);
                    if (pc && pc != PKC_ERROR) fbs_new_client(fbs, pc, nullptr);
                } else if (fbs->fbs_clients[slots[k]].fbsc_fd > 0) {
                    fbs_existing_client_handler(&fbs->fbs_clients[slots[k]]);
                }
            }
        }
        return tree_.recorded();
    }
    // The words up to "stdin:", and the input after it.
    static std::vector<std::string> argv_of(const std::vector<std::string> &words) {
        std::vector<std::string> out;
        for (const std::string &w : words) {
            if (w == "stdin:") break;
            out.push_back(w);
        }
        return out;
    }
    static std::string input_of(const std::vector<std::string> &words) {
        std::string out;
        bool in = false;
        for (const std::string &w : words) {
            if (w == "--") break;
            if (in) out += w + "\n";
            if (w == "stdin:") in = true;
        }
        return out;
    }

    geocmd_test::InstallTree tree_;
};

TEST_F(ErtTest, TracesIntoTheServedFramebufferOverAnIpcPair) {
    struct dm *dmp = rec(512, 512);
    ASSERT_NE(dmp, nullptr);
    host_ipc();
    ASSERT_EQ(run({"draw", "a.r"}), GED_OK) << result();
    ASSERT_EQ(run({"ert", "-s256", "--", "a.r"}), GED_OK) << result();
    EXPECT_STREQ(std::getenv("PKG_ADDR"), "");
    EXPECT_EQ(view()->gv_settings->fb_mode, 2);

    const std::vector<std::string> words = serve();
    const std::vector<std::string> expected = {
        tree_.bin("rt"),        "-F",    "0",  "-M",    "-w",      "512", "-n", "512", "-V",
        "1.00000000000000e+00", "-s256", "-u", "model", db_.path()};
    EXPECT_EQ(argv_of(words), expected);
    const std::string input = input_of(words);
    EXPECT_NE(input.find("draw a.r;"), std::string::npos) << input;
    EXPECT_NE(input.find("viewsize "), std::string::npos) << input;

    struct fb *fbp = dm_get_fb(dmp);
    EXPECT_EQ(pixel(fbp, 0, 0), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(pixel(fbp, 511, 1), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(pixel(fbp, 5, 7), (std::vector<int>{200, 100, 50}));
}

TEST_F(ErtTest, CommandLineFollowsTheDisplayAndTheView) {
    ASSERT_NE(rec(800, 600), nullptr);
    host_ipc();
    ASSERT_EQ(run({"draw", "a.r"}), GED_OK) << result();
    view()->gv_perspective = 35;
    ASSERT_EQ(run({"ert", "-u", "inches"}), GED_OK) << result();
    const std::vector<std::string> words = serve();
    const std::vector<std::string> expected = {tree_.bin("rt"),
                                               "-F",
                                               "0",
                                               "-M",
                                               "-w",
                                               "800",
                                               "-n",
                                               "600",
                                               "-V",
                                               "1.33333333333333e+00",
                                               "-p",
                                               "3.50000000000000e+01",
                                               "-u",
                                               "inches",
                                               db_.path()};
    EXPECT_EQ(argv_of(words), expected);
    // Without objects after "--" the child draws what the view shows.
    EXPECT_NE(input_of(words).find("draw a.r;"), std::string::npos);
}

TEST_F(ErtTest, TcpListenerHandsTheChildTheSessionTokenWhileItStarts) {
    struct dm *dmp = rec(64, 64);
    ASSERT_NE(dmp, nullptr);
    host_tcp();
    tree_.save("ZURODO_TOKEN", nullptr);
    ASSERT_EQ(run({"draw", "a.r"}), GED_OK) << result();
    ASSERT_EQ(run({"ert"}), GED_OK) << result();
    EXPECT_EQ(std::getenv("ZURODO_TOKEN"), nullptr);
    struct zurodo_obj *fbs = gedp()->ged_zurodo;
    ASSERT_GT(fbs->fbs_listener.fbsl_port, 0);
    EXPECT_EQ(fbs->fbs_require_auth, 1);

    const std::vector<std::string> words = serve();
    const std::vector<std::string> argv = argv_of(words);
    ASSERT_GE(argv.size(), 3u);
    EXPECT_EQ(argv[1], "-F");
    EXPECT_EQ(argv[2], std::to_string(fbs->fbs_listener.fbsl_port));
    EXPECT_NE(input_of(words).find(std::string("token:") + fbs->fbs_token + "\n"),
              std::string::npos);
    // The child was let in with the token and wrote its pattern.
    EXPECT_EQ(pixel(dm_get_fb(dmp), 5, 7), (std::vector<int>{200, 100, 50}));
}

TEST_F(ErtTest, Refusals) {
    EXPECT_EQ(run({"ert"}), GED_ERROR);
    EXPECT_EQ(result(), "no current display manager set\n");
    ASSERT_NE(rec(), nullptr);
    EXPECT_EQ(run({"ert"}), GED_ERROR);
    EXPECT_EQ(result(), "no objects displayed\n");
    ASSERT_EQ(run({"draw", "a.r"}), GED_OK);
    // A host that can neither watch an IPC pair nor listen.
    EXPECT_EQ(run({"ert"}), GED_ERROR);
    EXPECT_EQ(result(), "could not open fb server\n");
    EXPECT_TRUE(tree_.recorded().empty());
}

}  // namespace
}  // namespace display_cmds_test
