// The log sink: the console copy (cut to 255 16-bit characters, its line end
// kept), the file copy (whole), the escaping of control characters in the
// text of a message's arguments, and SDK log lines routed through it.
#include "tarnwick_test.h"

#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <thread>

using namespace tw;

class Log : public TarnwickTest {
protected:
    std::string file() const { return read_file(dir_ + "/egs.log"); }
    void start() { ASSERT_TRUE(init(config(), nullptr)); }
    static void warn(const std::string &text)
    {
        eos_sim::emit_log(EOS_ELogCategory::EOS_LC_Core, EOS_ELogLevel::EOS_LOG_Warning, text);
    }

    // The SDK's thread logs `count` lines of `text` while the game's thread
    // logs `leaves` failed leaves of `lobby`: every line of both arrives whole.
    void race(int count, const std::string &text, int leaves, const std::string &lobby, bool tick_each)
    {
        std::thread sdk([&] {
            eos_sim::emit_log_from_thread(count, EOS_ELogCategory::EOS_LC_Core, EOS_ELogLevel::EOS_LOG_Warning, text);
        });
        for (int i = 0; i < leaves; ++i) {
            p.leave_lobby(host::bytes(lobby), nullptr);
            if (tick_each)
                tick(1);
        }
        tick(5);
        sdk.join();
        int sdk_lines = 0, game_lines = 0;
        for (const std::string &line : log_lines()) {
            if (line.find(text.substr(0, 3)) != std::string::npos) {
                EXPECT_EQ(line, "[EGS] [300] [LogEOS] " + text);
                ++sdk_lines;
            } else if (line.rfind("[EGS] Can't leave lobby " + lobby.substr(0, 3), 0) == 0) {
                EXPECT_EQ(line.substr(0, 24 + lobby.size()), "[EGS] Can't leave lobby " + lobby);
                ++game_lines;
            }
        }
        EXPECT_EQ(sdk_lines, count);
        EXPECT_EQ(game_lines, leaves);
    }
    // The console line printed for an SDK message.
    std::u16string console_of(const std::string &needle)
    {
        for (const hlrt::ConsoleLine &line : hlrt::console())
            if (line.utf8.find(needle) != std::string::npos)
                return line.utf16;
        ADD_FAILURE() << "no console line with " << needle;
        return {};
    }
};

TEST_F(Log, TheFirstLineIsAppendedAndEveryLineFollowsWholeVerbatimAndCutOnTheConsoleOnly)
{
    std::ofstream(dir_ + "/egs.log", std::ios::binary) << "earlier content" << kLineEnd;
    start();
    std::string text = file();
    EXPECT_EQ(text.rfind("earlier content" + std::string(kLineEnd) + "[EGS] DEBUG BUILD" + kLineEnd, 0), 0u) << text;
    warn("Hi");
    eos_sim::emit_log(EOS_ELogCategory::EOS_LC_Core, EOS_ELogLevel::EOS_LOG_Error, "There");
    auto lines = log_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "[EGS] [300] [LogEOS] Hi");
    EXPECT_EQ(lines.back(), "[EGS] [200] [LogEOS] There");
    EXPECT_EQ(hlrt::console_utf8().back(), "[EGS] [200] [LogEOS] There\n");

    // SDK text is never a format, and levels beyond Info are not asked for.
    eos_sim::emit_log(EOS_ELogCategory::EOS_LC_Lobby, EOS_ELogLevel::EOS_LOG_Info, "100%s done %d %n");
    eos_sim::emit_log(EOS_ELogCategory::EOS_LC_Lobby, EOS_ELogLevel::EOS_LOG_Verbose, "chatter");
    EXPECT_EQ(log_lines().back(), "[EGS] [400] [LogEOSLobby] 100%s done %d %n");
    EXPECT_TRUE(log_lines_with("chatter").empty());

    // Text is converted to 16-bit characters without splitting a pair.
    warn("caf\xC3\xA9 \xF0\x9F\x98\x80 \xFF!");
    std::u16string line = console_of("caf");
    EXPECT_EQ(line, u"[EGS] [300] [LogEOS] caf\u00e9 \U0001F600 \uFFFD!\n");

    // Lines from another thread never interleave with the game's lines.
    race(300, std::string(180, 's'), 300, "lobby-that-is-not-there", false);
    // Past 4095 characters a message is formatted on the heap; it must still
    // reach the file as one piece. One failed leave a tick.
    race(1000, std::string(6000, 'u'), 200, std::string(6000, 'g'), true);
}

// A message of 255 characters or more is cut on the console to what fits in 254
// units, never inside a pair, and keeps its line end: the next message starts a
// line of its own. The file has it whole. "[EGS] [300] [LogEOS] " is 21 characters.
TEST_F(Log, ACutConsoleLineKeepsItsLineEnd)
{
    start();
    const std::string prefix = "[EGS] [300] [LogEOS] ";
    const std::string four = "\xF0\x9F\x98\x80";  // U+1F600, two units
    const int lengths[] = {254, 255, 256, 257, 258, 300, 5000};
    struct Kind {
        const char *what;
        std::string (*line_of)(int units, const std::string &four);  // the text after the prefix, about that long
        int units[7];                                                // printed before the line end
    };
    const Kind kinds[] = {
        {"ASCII",
         [](int n, const std::string &) { return std::string(static_cast<size_t>(n - 21), 'a'); },
         {254, 254, 254, 254, 254, 254, 254}},
        {"a four-byte character last",
         [](int n, const std::string &f) { return std::string(static_cast<size_t>(n - 23), 'b') + f; },
         {254, 253, 254, 254, 254, 254, 254}},
        {"four-byte characters only",
         [](int n, const std::string &f) {
             std::string text;
             for (int i = 21; i < n; i += 2)
                 text += f;
             return text;
         },
         {253, 253, 253, 253, 253, 253, 253}},
    };
    for (const Kind &kind : kinds) {
        for (size_t i = 0; i < std::size(lengths); ++i) {
            SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(lengths[i]) + " units");
            const std::string text = kind.line_of(lengths[i], four);
            hlrt::clear_console();
            warn(text);
            auto console = hlrt::console();
            ASSERT_EQ(console.size(), 1u);
            EXPECT_EQ(console[0].utf16.size(), static_cast<size_t>(kind.units[i]) + 1);
            EXPECT_EQ(console[0].utf16.back(), u'\n');
            const std::string shown = console[0].utf8.substr(0, console[0].utf8.size() - 1);
            EXPECT_EQ((prefix + text).rfind(shown, 0), 0u) << "not a prefix of the message: " << shown;
            EXPECT_EQ(log_lines().back(), prefix + text);
        }
    }
}

// Control characters in what a message quotes, from the game or the SDK, are
// written escaped: each message stays one line of egs.log and of the console,
// and no text can start a line of its own. The format's own line end is real.
TEST_F(Log, ControlCharactersInAMessagesTextAreEscapedSoEveryLineIsOneMessage)
{
    sign_in();
    const struct {
        const char *what;
        std::string text;
        std::string written;
    } cases[] = {
        {"a forged line", "done\n[EGS] EGS Connect Login success", "done\\n[EGS] EGS Connect Login success"},
        {"line ends of every kind", "a\r\nb\rc\n", "a\\r\\nb\\rc\\n"},
        {"C0 controls and DEL", std::string("\x01\x1b[31mred\t\x7f\x1f", 12), "\\x01\\x1b[31mred\\t\\x7f\\x1f"},
        {"C1 controls (NEL, CSI)",
         "x\xC2\x85y\xC2\x9B"
         "2J",
         "x\\u0085y\\u009b2J"},
        {"text that only looks like one", "caf\xC3\xA9 \xC2\xA0 100% \\n", "caf\xC3\xA9 \xC2\xA0 100% \\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> written = {
            "[EGS] [300] [LogEOS] " + c.written,
            with_code("[EGS] Can't leave lobby " + c.written + " : ", EOS_EResult::EOS_NotFound)};
        const size_t before = log_lines().size();
        hlrt::clear_console();
        // From the SDK, in the message's text; from the game, in a lobby id
        // the SDK's answer quotes back.
        warn(c.text);
        p.leave_lobby(host::bytes(c.text), nullptr);
        tick(3);
        const std::vector<std::string> lines = log_lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()), written);
        EXPECT_EQ(hlrt::console_utf8(), (std::vector<std::string>{written[0] + "\n", written[1] + "\n"}));
    }
}

TEST_F(Log, AnUnwritableLogFileLeavesTheConsoleAndTheLibraryWorking)
{
    std::filesystem::create_directory(dir_ + "/egs.log");
    host::ClosureRef onLogin = host::make_closure("PiBBB_v");
    ASSERT_TRUE(init(config(), onLogin));
    ASSERT_TRUE(tick_until([&] { return onLogin->count() > 0; }));
    EXPECT_EQ(arg_i32(onLogin->last(), 0), 0);
    auto console = hlrt::console_utf8();
    EXPECT_NE(std::find(console.begin(), console.end(), "[EGS] DEBUG BUILD\n"), console.end());
    EXPECT_NE(std::find(console.begin(), console.end(), "[EGS] EGS Connect Login success\n"), console.end());

    // The next message tries the file again.
    std::filesystem::remove(dir_ + "/egs.log");
    warn("back");
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[EGS] [300] [LogEOS] back"});
}

TEST_F(Log, TheFileLandsInACurrentFolderWhoseNameIsNotAscii)
{
    // The narrow file functions of Windows would read such a name in the ANSI code page.
    const std::filesystem::path here =
        std::filesystem::u8path(dir_) / std::filesystem::u8path(u8"j\u00e9u-\u65e5\u672c");
    std::filesystem::create_directory(here);
    std::filesystem::current_path(here);
    start();
    EXPECT_TRUE(std::filesystem::exists(here / "egs.log"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(dir_) / "egs.log"));
}
