// The log sink: the console copy (cut to 255 16-bit characters), the file copy
// (whole), and SDK log lines routed through it.
#include "tarnwick_test.h"

#include <filesystem>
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

    // Long messages are cut on the console only, and whole in the file.
    // "[EGS] [300] [LogEOS] " is 21 characters: a line of 300, one past the 4095 characters the
    // console buffer holds, and one whose 255th unit would be the first half of a pair (233 + 21 = 254).
    const std::pair<std::string, size_t> cases[] = {{std::string(300 - 21, 'x'), 255u},
                                                    {std::string(5000, 'y'), 255u},
                                                    {std::string(233, 'z') + "\xF0\x9F\x98\x80" + "tail", 254u}};
    for (const auto &[text, units] : cases) {
        warn(text);
        std::u16string console = console_of(text.substr(0, 4));
        EXPECT_EQ(console.size(), units);
        EXPECT_EQ(console.back(), static_cast<char16_t>(text[0]));
        EXPECT_EQ(log_lines().back(), "[EGS] [300] [LogEOS] " + text);
    }
    // Text is converted to 16-bit characters without splitting a pair.
    warn("caf\xC3\xA9 \xF0\x9F\x98\x80 \xFF!");
    std::u16string line = console_of("caf");
    EXPECT_EQ(line, u"[EGS] [300] [LogEOS] caf\u00e9 \U0001F600 \uFFFD!\n");

    // Lines from another thread never interleave with the game's lines.
    race(300, std::string(180, 's'), 300, "lobby-that-is-not-there", false);
    // Past 4095 characters a message is formatted into the file a second
    // time; it must still reach it as one piece. One failed leave a tick.
    race(1000, std::string(6000, 'u'), 200, std::string(6000, 'g'), true);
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
