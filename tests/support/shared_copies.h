// Multi-process tests of the shared world: a hub (tarnwick-world) and copies of a game
// (tests/shared_copy) started as programs, driven a line at a time, their output read with
// deadlines. POSIX only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace shared_copies {

using namespace std::chrono_literals;

// A program started with its stdin and one of its outputs (stdout, or stderr for the hub) on pipes.
class Process {
public:
    Process(std::vector<std::string> argv, std::vector<std::string> env, bool read_stderr)
    {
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
    }
    ~Process()
    {
        kill();
        if (in_ >= 0)
            close(in_);
        if (out_ >= 0)
            close(out_);
    }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    bool started() const { return pid_ > 0; }

    void send(const std::string &line)
    {
        const std::string l = line + "\n";
        if (in_ >= 0 && write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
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

    void kill(int signal = SIGKILL)
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        wait();
    }
    // Waits for the program to end; its exit status, or -1.
    int wait()
    {
        if (pid_ <= 0)
            return status_;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    bool read_some(std::chrono::milliseconds timeout)
    {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        partial_.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            unread_.push_back(partial_.substr(0, end));
            read_.push_back(unread_.back());
            partial_.erase(0, end + 1);
        }
        return true;
    }

    pid_t pid_ = -1;
    int status_ = -1;
    int in_ = -1, out_ = -1;
    std::string partial_;
    std::vector<std::string> unread_, read_;
};

// A port no one listens on now.
inline uint16_t free_port()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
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
                                           const std::string &world)
{
    return std::make_unique<Process>(
        std::vector<std::string>{program, account},
        std::vector<std::string>{"TARNWICK_WORLD=" + std::to_string(port), "EOS_SIM_WORLD=" + world}, false);
}

}  // namespace shared_copies
