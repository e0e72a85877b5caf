// The test programs' main. The library keeps process-wide state and the SDK
// starts once per process, so when more than one test is selected each runs in
// a process of its own: this program again, filtered to that one test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Once gtest has filtered the tests (and before it runs any), runs each
// selected one in a process of its own and exits with their verdict.
class ProcessPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit ProcessPerTest(const char *program) : program_(program) {}

    void OnTestProgramStart(const ::testing::UnitTest &all) override
    {
        for (int s = 0; s < all.total_test_suite_count(); ++s)
            for (int t = 0; t < all.GetTestSuite(s)->total_test_count(); ++t)
                if (all.GetTestSuite(s)->GetTestInfo(t)->should_run())
                    tests_.push_back(std::string(all.GetTestSuite(s)->name()) + "." +
                                     all.GetTestSuite(s)->GetTestInfo(t)->name());
        if (tests_.size() <= 1)
            return;
        for (const std::string &test : tests_) {
            std::string command = "\"" + program_ + "\" --gtest_filter=" + test;
#ifdef _WIN32
            command = "\"" + command + "\"";  // cmd /c strips the outer pair
#endif
            std::fflush(nullptr);
            int status = std::system(command.c_str());
            std::printf("[ %-8s ] %s\n", status == 0 ? "OK" : "FAILED", test.c_str());
            if (status != 0)
                failed_.push_back(test);
        }
        std::printf("[==========] %zu tests, each in a process of its own: %zu passed, %zu failed\n", tests_.size(),
                    tests_.size() - failed_.size(), failed_.size());
        for (const std::string &test : failed_)
            std::printf("[  FAILED  ] %s\n", test.c_str());
        std::fflush(nullptr);
        std::exit(failed_.empty() ? 0 : 1);
    }

private:
    std::string program_;
    std::vector<std::string> tests_, failed_;
};

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessPerTest(argv[0]));
    return RUN_ALL_TESTS();
}
