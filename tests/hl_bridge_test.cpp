// tests/hl_bridge, the pipe a Haxe game outside the VM talks to the hdll through: what it answers,
// and that a line it cannot take is named in an error line and ends it with status 2, never a
// crash or a call made with a wrong value. (tests/haxe_fixtures/TwoPlayerTransport.hx plays a
// whole game through it: haxe_two_players.)
#include <tarnwick_test.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct BridgeRun {
    int status = -1;
    std::vector<std::string> lines;
};

BridgeRun bridge(const std::string &input)
{
    tw::TempDir dir("tarnwick-bridge-test-");
    std::ofstream(dir.path + "/in.txt") << input;
    const std::string cmd = std::string("'") + TW_HL_BRIDGE + "' '" + TARNWICK_HDLL_PATH + "' 2 <'" + dir.path +
                            "/in.txt' >'" + dir.path + "/out.txt' 2>/dev/null";
    const int raw = std::system(cmd.c_str());
    BridgeRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream out(dir.path + "/out.txt");
    for (std::string line; std::getline(out, line);)
        r.lines.push_back(line);
    return r;
}

TEST(HlBridge, AnswersEachPlayersCopyOfTheLibrary)
{
    BridgeRun r = bridge("call 0 get_nat_type\ncall 1 set_relay_control i2\ncall 1 library_version\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], "ret i-14") << "no platform yet";
    EXPECT_EQ(r.lines[1], "ret i14");
    EXPECT_EQ(r.lines[2].rfind("ret x", 0), 0u) << r.lines[2];
}

TEST(HlBridge, ALineItCannotTakeEndsItWithAnErrorLine)
{
    const struct {
        const char *line;
        const char *error;
    } cases[] = {
        {"hello", "error expected a call, got: hello"},
        {"call 0", "error a call names a player and a primitive: call 0"},
        {"call 2 update", "error no player 2"},
        {"call x update", "error not an integer: x"},
        {"call 0 no_such_primitive", "error no primitive no_such_primitive"},
        {"call 0 set_relay_control", "error set_relay_control takes 1 arguments, got 0"},
        {"call 0 set_relay_control i1 i2", "error set_relay_control takes 1 arguments, got 2"},
        {"call 0 set_relay_control b1", "error argument 0 wants i32, got b1"},
        {"call 0 set_relay_control i1x", "error not an integer: i1x"},
        {"call 0 close_socket i1", "error argument 0 wants bytes, got i1"},
        {"call 0 close_socket x6", "error odd hex: x6"},
        {"call 0 close_socket xzz", "error not hex: xzz"},
        {"call 0 notify_peer_closed x00", "error argument 0 wants function, got x00"},
        {"call 0 query_ownership - -", "error arguments of kind array are not bridged"},
        {"call 0 init o-,- -", "error an InitConfig has 13 fields: o-,-"},
    };
    for (const auto &c : cases) {
        // A good call first: what came before the bad line was answered.
        BridgeRun r = bridge(std::string("call 0 get_relay_control\n") + c.line + "\ncall 0 get_relay_control\n");
        EXPECT_EQ(r.status, 2) << c.line;
        ASSERT_EQ(r.lines.size(), 2u) << c.line;
        EXPECT_EQ(r.lines[0], "ret i-14") << c.line;
        EXPECT_EQ(r.lines[1], c.error) << c.line;
    }
}

}  // namespace
