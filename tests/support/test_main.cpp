// The test programs' main. The library keeps process-wide state and the SDK
// starts once per process, so when more than one test is selected each runs in
// a process of its own: this program again, filtered to that one test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// gtest's filter patterns: '*' and '?' wildcards.
bool glob(const char *pattern, const char *text)
{
    if (!*pattern)
        return !*text;
    if (*pattern == '*')
        return glob(pattern + 1, text) || (*text && glob(pattern, text + 1));
    return *text && (*pattern == '?' || *pattern == *text) && glob(pattern + 1, text + 1);
}

bool any_matches(const std::string &patterns, const std::string &name)
{
    size_t from = 0;
    for (size_t to; from <= patterns.size(); from = to + 1) {
        to = patterns.find(':', from);
        if (to == std::string::npos)
            to = patterns.size();
        if (glob(patterns.substr(from, to - from).c_str(), name.c_str()))
            return true;
    }
    return false;
}

// The tests the filter selects: positive patterns, then '-' and negative ones.
std::vector<std::string> selected_tests()
{
    std::string filter = GTEST_FLAG_GET(filter);
    size_t dash = filter.find('-');
    std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
    if (positive.empty())
        positive = "*";
    std::vector<std::string> out;
    const ::testing::UnitTest &all = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < all.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *all.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(t)->name();
            bool disabled = name.find("DISABLED_") != std::string::npos;
            if ((!disabled || GTEST_FLAG_GET(also_run_disabled_tests)) && any_matches(positive, name) &&
                !any_matches(negative, name))
                out.push_back(name);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::vector<std::string> tests = selected_tests();
    if (GTEST_FLAG_GET(list_tests) || tests.size() <= 1)
        return RUN_ALL_TESTS();

    std::vector<std::string> failed;
    for (const std::string &test : tests) {
        std::string command = "\"" + std::string(argv[0]) + "\" --gtest_filter=" + test;
#ifdef _WIN32
        command = "\"" + command + "\"";  // cmd /c strips the outer pair
#endif
        std::fflush(nullptr);
        int status = std::system(command.c_str());
        std::printf("[ %-8s ] %s\n", status == 0 ? "OK" : "FAILED", test.c_str());
        if (status != 0)
            failed.push_back(test);
    }
    std::printf("[==========] %zu tests, each in a process of its own: %zu passed, %zu failed\n", tests.size(),
                tests.size() - failed.size(), failed.size());
    for (const std::string &test : failed)
        std::printf("[  FAILED  ] %s\n", test.c_str());
    return failed.empty() ? 0 : 1;
}
