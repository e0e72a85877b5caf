// Multi-process tests of the shared world: a hub (tarnwick-world) and copies of a game
// (tests/shared_copy) started as programs, driven a line at a time, their output read with
// deadlines.
#pragma once

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace shared_copies {

using namespace std::chrono_literals;

// A program started with its stdin and one of its outputs (stdout, or stderr for the hub) on pipes.
class Process {
public:
    Process(std::vector<std::string> argv, std::vector<std::string> env, bool read_stderr)
    {
#ifdef _WIN32
        // The child inherits this process's environment, with `env` set in it first.
        for (const auto &e : env) {
            const size_t eq = e.find('=');
            SetEnvironmentVariableA(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str());
        }
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
        if (!CreatePipe(&in_read, &in_write, &inherit, 0) || !CreatePipe(&out_read, &out_write, &inherit, 0))
            return;
        SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in_read;
        si.hStdOutput = read_stderr ? GetStdHandle(STD_OUTPUT_HANDLE) : out_write;
        si.hStdError = read_stderr ? out_write : GetStdHandle(STD_ERROR_HANDLE);
        std::string line;
        for (const auto &a : argv)
            line += (line.empty() ? "\"" : " \"") + a + "\"";
        PROCESS_INFORMATION pi{};
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hThread);
            process_ = pi.hProcess;
        }
        CloseHandle(in_read);
        CloseHandle(out_write);
        in_ = in_write;
        out_ = out_read;
#else
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], read_stderr ? 2 : 1);
        std::vector<char *> args, envp;
        for (auto &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        for (auto &e : env)  // ahead of the test's own: the first of a name counts
            envp.push_back(e.data());
        for (char **e = environ; *e != nullptr; ++e)
            envp.push_back(*e);
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
#endif
    }
    ~Process()
    {
        kill();
#ifdef _WIN32
        for (HANDLE h : {in_, out_})
            if (h != nullptr)
                CloseHandle(h);
#else
        if (in_ >= 0)
            close(in_);
        if (out_ >= 0)
            close(out_);
#endif
    }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

#ifdef _WIN32
    bool started() const { return process_ != nullptr; }
#else
    bool started() const { return pid_ > 0; }
#endif

    void send(const std::string &line)
    {
        const std::string l = line + "\n";
#ifdef _WIN32
        DWORD n = 0;
        const bool ok =
            in_ != nullptr && WriteFile(in_, l.data(), static_cast<DWORD>(l.size()), &n, nullptr) && n == l.size();
#else
        const bool ok = in_ >= 0 && write(in_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
#endif
        if (!ok)
            ADD_FAILURE() << "could not send: " << line;
    }

    // The first line not yet taken that starts with `prefix`, waiting for it until `timeout`;
    // nullopt (and every line read, in the failure) when none comes.
    std::optional<std::string> expect(const std::string &prefix, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (size_t i = 0; i < unread_.size(); ++i)
                if (unread_[i].rfind(prefix, 0) == 0) {
                    std::string line = unread_[i];
                    unread_.erase(unread_.begin() + static_cast<long>(i));
                    return line;
                }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(left)) {
                std::string all;
                for (const auto &l : read_)
                    all += "  " + l + "\n";
                ADD_FAILURE() << "no line \"" << prefix << "...\" came; read:\n" << all;
                return std::nullopt;
            }
        }
    }

    // Sends a command and waits for its line.
    std::optional<std::string> ask(const std::string &line, const std::string &answer_prefix,
                                   std::chrono::milliseconds timeout = 10s)
    {
        send(line);
        return expect(answer_prefix, timeout);
    }

    // Ends the program at once (SIGKILL; on Windows TerminateProcess) and waits for it.
    void kill()
    {
#ifdef _WIN32
        if (process_ == nullptr)
            return;
        TerminateProcess(process_, 137);
#else
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
#endif
        wait();
    }
    // Waits for the program to end; its exit status, or -1.
    int wait()
    {
#ifdef _WIN32
        if (process_ == nullptr)
            return status_;
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        process_ = nullptr;
        status_ = static_cast<int>(code);
#else
        if (pid_ <= 0)
            return status_;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        return status_;
    }

private:
    bool read_some(std::chrono::milliseconds timeout)
    {
        char buffer[4096];
#ifdef _WIN32
        // Anonymous pipes have no wait with a timeout: look, then sleep a little.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        DWORD available = 0;
        while (PeekNamedPipe(out_, nullptr, 0, nullptr, &available, nullptr) && available == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        DWORD n = 0;
        if (available == 0 ||
            !ReadFile(out_, buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) || n == 0)
            return false;
#else
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
            return false;
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
#endif
        partial_.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            unread_.push_back(partial_.substr(0, end > 0 && partial_[end - 1] == '\r' ? end - 1 : end));
            read_.push_back(unread_.back());
            partial_.erase(0, end + 1);
        }
        return true;
    }

    int status_ = -1;
#ifdef _WIN32
    HANDLE process_ = nullptr;
    HANDLE in_ = nullptr, out_ = nullptr;
#else
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
#endif
    std::string partial_;
    std::vector<std::string> unread_, read_;
};

// A port no one listens on now.
inline uint16_t free_port()
{
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return probe.local_endpoint().port();
}

// tarnwick-world with `args` (--port 0 unless a port is given), once it listens.
struct Hub {
    explicit Hub(const std::string &program, std::vector<std::string> args)
    {
        bool has_port = false;
        for (const auto &a : args)
            has_port = has_port || a == "--port";
        if (!has_port)
            args.insert(args.end(), {"--port", "0"});
        args.insert(args.begin(), program);
        process = std::make_unique<Process>(args, std::vector<std::string>{}, true);
        const auto line = process->expect("[tarnwick-world] listening on 127.0.0.1:");
        if (line)
            port = static_cast<uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
    }
    std::unique_ptr<Process> process;
    uint16_t port = 0;
};

// A copy of the game signed in as nobody yet, sharing the world on `port` (world file `world`).
inline std::unique_ptr<Process> start_copy(const std::string &program, const std::string &account, uint16_t port,
                                           const std::string &world, std::vector<std::string> env = {})
{
    env.insert(env.begin(), {"TARNWICK_WORLD=" + std::to_string(port), "EOS_SIM_WORLD=" + world});
    return std::make_unique<Process>(std::vector<std::string>{program, account}, env, false);
}

}  // namespace shared_copies
