/*
 * Runs test bodies in processes of their own and records, as text, what the game's closures are
 * told. On POSIX, run_forked forks; the child enters a fresh temporary directory, writes the
 * body's returned text to a file and exits with 3 when its failure count grew, and the parent
 * waits, reads that file and removes the directory. On Windows this test program is started again
 * with a gtest filter and two environment variables naming the run index and a shared folder, and
 * earlier runs are replayed from the files left there. FailureCounter, installed by
 * ReliabilityTest::SetUp, keeps the count that both paths compare.
 */
#ifdef _WIN32
#include <windows.h>
#endif

#include "reliability.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tw {

namespace {

// Failed test parts seen in this process; a child compares it before and after its body to choose
// its exit status.
int g_failures = 0;

// Appended to gtest's listener list, which takes ownership of it.
class FailureCounter : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        if (result.failed())
            ++g_failures;
    }
};

std::string quoted(const std::optional<std::string> &s) { return s ? "'" + *s + "'" : "null"; }

std::string render_array(varray *a)
{
    if (!a)
        return "null";
    std::string out = "[";
    // A bytes array renders each element quoted or null, each followed by a space: ["x", null]
    // gives ['x' null ].
    if (a->at->kind == HBYTES) {
        for (const auto &item : host::array_bytes(a))
            out += quoted(item) + " ";
        return out + "]";
    }
    // Other arrays are read as dynamic object records; only the names in the fixed lists below
    // appear, in list order rather than the record's own.
    for (void *slot : host::array_slots(a)) {
        const vdynobj *o = static_cast<const vdynobj *>(slot);
        if (!o) {
            out += "null ";
            continue;
        }
        out += "{";
        for (const char *field : {"epicId", "name", "productId", "id", "owner", "key", "value"})
            if (host::has_field(o, field))
                out += std::string(field) + "=" + quoted(host::field_bytes(o, field)) + " ";
        for (const char *field : {"kind", "members", "maxMembers", "permission"})
            if (host::has_field(o, field))
                out += std::string(field) + "=" + std::to_string(host::field_i32(o, field).value_or(-1)) + " ";
        for (const char *field : {"online", "unlock", "isPublic", "isOwner"})
            if (host::has_field(o, field)) {
                std::optional<bool> b = host::field_bool(o, field);
                // "?" marks a field that exists but gives no bool.
                out += std::string(field) + "=" + (b ? (*b ? "true" : "false") : "?") + " ";
            }
        // A lobby's or a member's attributes: records of their own.
        if (host::has_field(o, "attributes")) {
            // The attributes field is fetched by hashed name as an array through the HashLink
            // dynamic accessor and rendered by the same function.
            vdynamic *inner = reinterpret_cast<vdynamic *>(const_cast<vdynobj *>(o));
            void *list = hl_dyn_getp(inner, hl_hash_utf8("attributes"), &hlt_array);
            out += "attributes=" + render_array(static_cast<varray *>(list)) + " ";
        }
        out += "} ";
    }
    return out + "]";
}

// The arguments of one closure call as text: i32 in decimal, bytes quoted or
// null, arrays with their records' fields. Arrays must be read during the call.
std::string render_call(const host::Call &call)
{
    std::string text = "(";
    for (const host::Arg &a : call.args) {
        // The text starts as "(" of size 1, so a separator is added only from the second argument
        // on.
        text += text.size() > 1 ? ", " : "";
        // For example i32 3 and bytes "x" give "(3, 'x')"; any kind other than i32, bytes or array
        // shows as "?".
        text += a.kind == HI32     ? std::to_string(a.i)
                : a.kind == HBYTES ? quoted(a.bytes)
                : a.kind == HARRAY ? render_array(a.array())
                                   : "?";
    }
    return text + ")";
}

}  // namespace

void ReliabilityTest::SetUp()
{
    // gtest keeps appended listeners across tests, so appending in every SetUp would count each
    // failure once per listener.
    static bool listening = false;
    if (!listening) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new FailureCounter);
        listening = true;
    }
    TarnwickTest::SetUp();
}

void ReliabilityTest::settle()
{
    // Two ticks, then up to 30 more while the SDK still has something pending, then one last; the
    // bound of 30 keeps a queue that never empties from hanging the test.
    tick(2);
    for (int i = 0; i < 30 && !eos_sim::pending().empty(); ++i)
        tick(1);
    tick(1);
}

ChildRun ReliabilityTest::in_child(const std::function<std::string()> &body)
{
    // Capturing by reference works because run_forked calls the lambda before it returns; dir_
    // then points the log helpers at the child's own directory.
    return run_forked([&](const std::string &dir) {
        dir_ = dir;
        return body();
    });
}

#ifdef _WIN32

// Windows has no fork. Run k of a test is played by a new process of this test
// program that runs only the current test (the environment names k and a
// folder shared with it). That process replays runs 0..k-1 from the output and
// status they left in the folder, so it reaches run k in the state the parent
// had, plays it in a temporary folder of its own and exits.

namespace {

// The parent removes the runs folder when the static holder is destroyed at exit; a child, with
// TW_CHILD_RUN set, leaves it for the parent.
struct RunFolder {
    std::string path;
    ~RunFolder()
    {
        if (!path.empty() && !std::getenv("TW_CHILD_RUN"))
            remove_temp_dir(path);
    }
};

// ("F", 2, "out") gives "F/2.out".
std::string run_file(const std::string &folder, int index, const char *what)
{
    return folder + "/" + std::to_string(index) + "." + what;
}

std::string this_program()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW returns the buffer size when it had to truncate the path, so a
        // smaller count means the path is complete; otherwise the buffer doubles and the call is
        // repeated.
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return std::filesystem::path(path).string();
        }
        path.resize(path.size() * 2);
    }
}

unsigned long spawn_and_wait(const std::string &command_line, const std::string &output)
{
    // The output handle is made inheritable so the child can write its stdout and stderr to it.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    std::string line = command_line;
    // Stays 0xFFFFFFFF when the process could not be created.
    DWORD code = 0xFFFFFFFF;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
    }
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    return code;
}

}  // namespace

bool ChildRun::clean() const { return status == 0; }

std::string ChildRun::describe() const
{
    // NTSTATUS values at 0xC0000000 and above have error severity, so they are shown in hex, e.g.
    // "ended by exception 0xC0000005".
    if (static_cast<unsigned>(status) >= 0xC0000000u) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
        return std::string("ended by exception ") + code;
    }
    return "exit status " + std::to_string(status);
}

ChildRun run_forked(const std::function<std::string(const std::string &dir)> &body)
{
    // Each call takes the next index, so parent and child number the runs alike as long as the
    // test calls run_forked in the same order.
    static RunFolder folder;
    static int next_run = 0;
    const int index = next_run++;
    const char *child_run = std::getenv("TW_CHILD_RUN");
    ChildRun run;

    // In a child started for run k (TW_CHILD_RUN=k), runs below k return their saved output and
    // status without running the body; run k runs. With k=2, runs 0 and 1 replay and run 2 plays.
    if (child_run) {
        folder.path = std::getenv("TW_CHILD_RUNS");
        if (index < std::atoi(child_run)) {
            run.output = read_file(run_file(folder.path, index, "out"));
            run.status = std::atoi(read_file(run_file(folder.path, index, "status")).c_str());
            return run;
        }
        int failures_before = g_failures;
        std::string dir = make_temp_dir("tarnwick-run-");
        std::filesystem::current_path(dir);
        std::string out = body(dir);
        std::ofstream(run_file(folder.path, index, "out"), std::ios::binary) << out;
        remove_temp_dir(dir);
        std::fflush(nullptr);
        // The child ends here, so it never reaches the runs after its own; exit runs the static
        // destructors, and RunFolder keeps the shared folder.
        std::exit(g_failures > failures_before ? 3 : 0);
    }

    if (folder.path.empty())
        folder.path = make_temp_dir("tarnwick-runs-");
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    set_env("TW_CHILD_RUN", std::to_string(index).c_str());
    set_env("TW_CHILD_RUNS", folder.path.c_str());
    std::fflush(nullptr);
    const std::string console = run_file(folder.path, index, "console");
    // The child's console goes to "<index>.console", and the test filter limits it to the current
    // test.
    run.status = static_cast<int>(spawn_and_wait("\"" + this_program() + "\" --gtest_filter=" + filter, console));
    set_env("TW_CHILD_RUN", nullptr);
    set_env("TW_CHILD_RUNS", nullptr);
    run.output = read_file(run_file(folder.path, index, "out"));
    // Saved so that later children can replay this run with its status.
    std::ofstream(run_file(folder.path, index, "status")) << run.status;
    // The child's console is printed only for a run that did not end cleanly.
    if (!run.clean())
        std::fputs(read_file(console).c_str(), stdout);
    return run;
}

#else

// status holds the raw value from waitpid.
bool ChildRun::clean() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string ChildRun::describe() const
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

ChildRun run_forked(const std::function<std::string(const std::string &dir)> &body)
{
    ChildRun run;
    const std::string dir = make_temp_dir("tarnwick-run-");
    const std::string output = dir + "/child-output";
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int failures_before = g_failures;
        std::error_code ec;
        std::filesystem::current_path(dir, ec);
        // _Exit skips destructors and atexit handlers; status 4 marks a directory the child could
        // not enter.
        if (ec)
            std::_Exit(4);
        std::ofstream(output, std::ios::binary) << body(dir);
        std::fflush(nullptr);
        std::exit(g_failures > failures_before ? 3 : 0);
    }
    waitpid(pid, &run.status, 0);
    run.output = read_file(output);
    remove_temp_dir(dir);
    return run;
}

#endif

// Each call becomes a line of two spaces, the closure's name and its rendered arguments, e.g. "
// onLogin(0, 'me')".
std::string show(const Told &told)
{
    std::string out;
    for (const auto &[closure, calls] : told)
        for (const std::string &c : calls)
            out += "  " + closure + c + "\n";
    return out;
}

host::ClosureRef Recorder::closure(const std::string &name, const std::string &signature)
{
    host::ClosureBehaviour b;
    // The lambda captures this, so the Recorder must outlive every call of the closure.
    b.on_call = [this, name](const host::Call &call) {
        told[name].push_back(render_call(call));
        // Bytes from every closure land in one set, so repeated values are kept once.
        for (const host::Arg &a : call.args)
            if (a.bytes)
                heard.insert(*a.bytes);
    };
    return host::make_closure(signature, b);
}

std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    // An empty `from` would match at every position, so the text is returned unchanged.
    if (from.empty())
        return text;
    // The search resumes after the inserted text, so `to` is never rescanned: replacing "a" with
    // "aa" in "aa" gives "aaaa".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace tw
