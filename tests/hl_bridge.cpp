// hl_bridge HDLL [PLAYERS [LOG]]: tarnwick.hdll for a Haxe game run outside the VM (in Haxe's
// interpreter), over a pipe. Each player gets a copy of the hdll of its own, loaded and bound as
// the VM does, so each has the library's globals to itself, as a game's process would; all of them
// share the one simulator, whose world (EOS_SIM_WORLD) they play in together.
//
// One line per message, tokens separated by single spaces. The game writes
//   call <player> <primitive> <value>...   a primitive, its arguments in order
//   ret <value>                             what a closure of the game returned (read as the closure's
//                                           type says; ignored for a Void closure)
//   throw <hex>                             a closure of the game threw this message (UTF-8, hex)
//   end                                     the game is done: the bridge ends as at the end of its
//                                           input (a process it started may hold the pipe open)
// and the bridge writes
//   cb <closure> <value>...                 the library calls a closure of the game; the game runs it
//                                           and answers ret or throw (calling primitives meanwhile)
//   set <argument> <offset> <hex>           the library wrote into a bytes argument of the call in
//                                           progress: those bytes from that offset
//   ret <value>                             the call's answer
//   raise <hex>                             the call ended in this Haxe exception
//   error <text>                            a line the bridge cannot take; it then exits with status 2
// A value is "-" (null), i<decimal>, b0 or b1, x<hex> (bytes: from a game's block, its whole rest
// from where it points; from the library, the text before the NUL), f<id> (a game's closure: the
// same id is the same closure) or o<value>,<value>... (the game's InitConfig, its 13 fields).
// Arrays are not bridged. The library's console lines go to stderr, or to the file LOG (a game that
// reads only the bridge's stdout gives that, so that no unread pipe fills).
#include <eos_sim.h>
#include <hl_runtime_control.h>
#include <host.h>
#include <tarnwick_primitives.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

FILE *g_out = nullptr;  // the game's end of the pipe (the process's stdout at start)

[[noreturn]] void refuse(const std::string &why)
{
    std::fprintf(g_out, "error %s\n", why.c_str());
    std::fflush(g_out);
    std::fprintf(stderr, "hl_bridge: %s\n", why.c_str());
    std::exit(2);
}

void send(const std::string &line)
{
    std::fputs(line.c_str(), g_out);
    std::fputc('\n', g_out);
}

// The game's next line; the game's answers are awaited only after everything written reached it.
std::string next_line()
{
    std::fflush(g_out);
    std::string line;
    if (!std::getline(std::cin, line))
        refuse("the game closed the pipe in the middle of a call");
    return line;
}

std::vector<std::string> split(const std::string &line, char by = ' ')
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = line.find(by, start);
        parts.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::string hex(const unsigned char *data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
    return out;
}

std::string unhex(const std::string &text, size_t from = 0)
{
    auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        refuse("not hex: " + text);
    };
    if ((text.size() - from) % 2)
        refuse("odd hex: " + text);
    std::string out((text.size() - from) / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(digit(text[from + 2 * i]) * 16 + digit(text[from + 2 * i + 1]));
    return out;
}

int integer(const std::string &text, size_t from = 0)
{
    const char *start = text.c_str() + from;
    char *end = nullptr;
    long v = std::strtol(start, &end, 10);
    if (*start == '\0' || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        refuse("not an integer: " + text);
    return static_cast<int>(v);
}

// ---------------------------------------------------------------------------
// Calls in progress: the bytes blocks handed to the library, and what the game last saw of them.

struct Block {
    int argument;
    vbyte *vm;
    std::string seen;
};
struct Frame {
    std::vector<Block> blocks;
};
std::vector<Frame *> g_frames;

// What the library wrote into the innermost call's blocks since the game last saw them.
void send_changes()
{
    if (g_frames.empty())
        return;
    for (Block &b : g_frames.back()->blocks) {
        const char *now = reinterpret_cast<const char *>(b.vm);
        size_t first = 0, last = b.seen.size();
        while (first < last && now[first] == b.seen[first])
            ++first;
        while (last > first && now[last - 1] == b.seen[last - 1])
            --last;
        if (first == last)
            continue;
        b.seen.replace(first, last - first, now + first, last - first);
        send("set " + std::to_string(b.argument) + " " + std::to_string(first) + " " +
             hex(reinterpret_cast<const unsigned char *>(now + first), last - first));
    }
}

// ---------------------------------------------------------------------------
// The game's closures, made once per id and held for the bridge's life: the game may hand the same
// closure again at any time, as a VM game hands the same function value.

std::map<std::string, host::ClosureRef> g_closures;

void handle_call(const std::string &line);

std::string encode(const host::Arg &a)
{
    switch (a.kind) {
        case HI32: return "i" + std::to_string(a.i);
        case HBOOL: return a.b ? "b1" : "b0";
        case HBYTES:
            return a.bytes ? "x" + hex(reinterpret_cast<const unsigned char *>(a.bytes->data()), a.bytes->size()) : "-";
        default: refuse(std::string("a closure argument of kind ") + hlrt::kind_name(a.kind) + " is not bridged");
    }
}

// The game runs the closure; primitives it calls meanwhile are handled here, nested.
void run_in_game(host::Closure *self, const std::string &id, const hl_type *ret, const host::Call &call)
{
    self->calls.clear();  // the record of every call, which the host keeps, would only grow
    self->behaviour.throws = nullptr;
    self->behaviour.result = 0;
    send_changes();
    std::string line = "cb " + id;
    for (const host::Arg &a : call.args)
        line += " " + encode(a);
    send(line);
    for (;;) {
        line = next_line();
        if (line.rfind("call ", 0) == 0) {
            handle_call(line);
            continue;
        }
        if (line.rfind("throw ", 0) == 0) {
            self->behaviour.throws = host::exception(unhex(line, 6));
            return;
        }
        if (line.rfind("ret ", 0) != 0)
            refuse("expected the closure's ret, got: " + line);
        std::string v = line.substr(4);
        // The interpreter hands back the last expression of a Void closure too: it is ignored.
        if (ret->kind == HVOID)
            return;
        if (ret->kind == HBOOL && (v == "b0" || v == "b1"))
            self->behaviour.result = v == "b1";
        else if (ret->kind == HI32 && v.size() > 1 && v[0] == 'i')
            self->behaviour.result = integer(v, 1);
        else
            refuse("a closure returning " + std::string(hlrt::kind_name(ret->kind)) + " answered " + v);
        return;
    }
}

vclosure *closure_for(const std::string &id, const hl_type *type)
{
    const std::string signature = hlrt::signature(type);
    auto found = g_closures.find(id);
    if (found != g_closures.end()) {
        if (hlrt::signature(found->second->vm->t) != signature)
            refuse("closure " + id + " given as " + signature + ", made as " + hlrt::signature(found->second->vm->t));
        return found->second->vm;
    }
    host::ClosureRef ref = host::make_closure(signature);
    host::Closure *self = ref.get();
    const hl_type *ret = type->fun->ret;
    ref->behaviour.on_call = [self, id, ret](const host::Call &call) { run_in_game(self, id, ret, call); };
    hlrt::hold(ref->vm);
    g_closures[id] = ref;
    return ref->vm;
}

// ---------------------------------------------------------------------------
// Values of the game, made into what the primitive takes.

std::optional<std::string> text_field(const std::string &v)
{
    if (v == "-")
        return std::nullopt;
    if (v.empty() || v[0] != 'x')
        refuse("an InitConfig text field must be bytes: " + v);
    std::string bytes = unhex(v, 1);
    return bytes.substr(0, bytes.find('\0'));
}

void *init_config(const std::string &v)
{
    std::vector<std::string> f = split(v.substr(1), ',');
    if (f.size() != 13)
        refuse("an InitConfig has 13 fields: " + v);
    host::InitConfigValues c;
    std::optional<std::string> *texts[] = {&c.productName, &c.productVersion, &c.eosProductId, &c.spare,
                                           &c.sandboxId,   &c.deploymentId,   &c.clientId,     &c.clientSecret,
                                           &c.loginId,     &c.loginToken};
    for (int i = 0; i < 10; ++i)
        *texts[i] = text_field(f[static_cast<size_t>(i)]);
    auto number = [&](const std::string &t) {
        if (t.size() < 2 || t[0] != 'i')
            refuse("an InitConfig integer field must be i: " + t);
        return integer(t, 1);
    };
    c.loginType = number(f[10]);
    c.externalType = number(f[11]);
    if (f[12] != "b0" && f[12] != "b1")
        refuse("enableOverlay must be b0 or b1: " + f[12]);
    c.enableOverlay = f[12] == "b1";
    void *o = host::init_config(c);
    // The library may keep pointers into the configuration, as a game keeps the object alive.
    hlrt::hold(o);
    return o;
}

intptr_t decode(const std::string &v, const hl_type *t, int argument, Frame &frame)
{
    const char kind = v.empty() ? '?' : v[0];
    switch (t->kind) {
        case HI32:
            if (kind != 'i')
                break;
            return integer(v, 1);
        case HBOOL:
            if (v != "b0" && v != "b1")
                break;
            return v == "b1";
        case HBYTES: {
            if (v == "-")
                return 0;
            if (kind != 'x')
                break;
            std::string bytes = unhex(v, 1);
            vbyte *b = hl_alloc_bytes(bytes.empty() ? 1 : static_cast<int>(bytes.size()));
            std::memcpy(b, bytes.data(), bytes.size());
            hlrt::hold(b);  // for the call, as the game's frame holds its values
            frame.blocks.push_back({argument, b, bytes});
            return reinterpret_cast<intptr_t>(b);
        }
        case HFUN:
            if (v == "-")
                return 0;
            if (kind != 'f')
                break;
            return reinterpret_cast<intptr_t>(closure_for(v.substr(1), t));
        case HOBJ:
            if (kind != 'o' || hlrt::signature(t) != host::kInitConfigSignature)
                break;
            return reinterpret_cast<intptr_t>(init_config(v));
        default: refuse(std::string("arguments of kind ") + hlrt::kind_name(t->kind) + " are not bridged");
    }
    refuse("argument " + std::to_string(argument) + " wants " + hlrt::kind_name(t->kind) + ", got " + v);
}

template <typename T> T as(intptr_t raw)
{
    if constexpr (std::is_same_v<T, bool>)
        return raw != 0;
    else if constexpr (std::is_same_v<T, int>)
        return static_cast<int>(raw);
    else
        return reinterpret_cast<T>(raw);
}

template <typename R> std::string answer_of(R value)
{
    if constexpr (std::is_same_v<R, bool>)
        return value ? "b1" : "b0";
    else if constexpr (std::is_same_v<R, int>)
        return "i" + std::to_string(value);
    else {
        std::optional<std::string> text = host::read_bytes(value);
        return text ? "x" + hex(reinterpret_cast<const unsigned char *>(text->data()), text->size()) : "-";
    }
}

// The primitive's answer is kept in a plain slot: an exception leaves the call with longjmp.
template <typename R, typename... A, size_t... I>
void invoke(R (*fn)(A...), const std::vector<intptr_t> &raw, std::string *answer, std::index_sequence<I...>)
{
    if constexpr (std::is_void_v<R>) {
        fn(as<A>(raw[I])...);
        *answer = "-";
    } else {
        R value = fn(as<A>(raw[I])...);
        *answer = answer_of(value);
    }
}

struct Primitive {
    const hl_type *type;
    std::function<void(const tarnwick::Primitives &, const std::vector<intptr_t> &, std::string *)> call;
};

template <typename R, typename... A>
Primitive primitive(const char *signature, R (*tarnwick::Primitives::*member)(A...))
{
    return {host::type_of(signature),
            [member](const tarnwick::Primitives &p, const std::vector<intptr_t> &raw, std::string *answer) {
                invoke(p.*member, raw, answer, std::index_sequence_for<A...>{});
            }};
}

std::map<std::string, Primitive> g_table;
std::vector<tarnwick::Primitives> g_players;

void handle_call(const std::string &line)
{
    std::vector<std::string> t = split(line);
    if (t.size() < 3)
        refuse("a call names a player and a primitive: " + line);
    const int player = integer(t[1]);
    if (player < 0 || player >= static_cast<int>(g_players.size()))
        refuse("no player " + t[1]);
    auto found = g_table.find(t[2]);
    if (found == g_table.end())
        refuse("no primitive " + t[2]);
    const Primitive &p = found->second;
    const int nargs = p.type->fun->nargs;
    if (static_cast<int>(t.size()) - 3 != nargs)
        refuse(t[2] + " takes " + std::to_string(nargs) + " arguments, got " + std::to_string(t.size() - 3));
    Frame frame;
    std::vector<intptr_t> raw;
    for (int i = 0; i < nargs; ++i)
        raw.push_back(decode(t[static_cast<size_t>(3 + i)], p.type->fun->args[i], i, frame));
    // The VM collects while the game runs; here, before each frame's tick, what the game no
    // longer holds goes (the library must root whatever it keeps).
    if (g_frames.empty() && t[2] == "update")
        hlrt::collect();
    g_frames.push_back(&frame);
    std::string answer;
    const tarnwick::Primitives &prims = g_players[static_cast<size_t>(player)];
    vdynamic *exception = host::call_guarded([&] { p.call(prims, raw, &answer); });
    send_changes();
    g_frames.pop_back();
    for (const Block &b : frame.blocks)
        hlrt::release(b.vm);
    if (exception) {
        std::string message = host::exception_message(exception).value_or("exception");
        send("raise " + hex(reinterpret_cast<const unsigned char *>(message.data()), message.size()));
    } else {
        send("ret " + answer);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s HDLL [PLAYERS [LOG]]\n", argv[0]);
        return 2;
    }
    if (argc == 4 && !std::freopen(argv[3], "w", stderr))
        return 2;
#ifdef _WIN32
    // Lines end in "\n" alone both ways, as the game reads and writes them.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    const int pid = _getpid();
#else
    const int pid = static_cast<int>(getpid());
#endif
    // The pipe keeps the process's stdout; the library's console lines go to stderr.
    g_out = fdopen(dup(fileno(stdout)), "wb");
    host::route_stdout_to_stderr();
    std::ios::sync_with_stdio(false);
    const int players = argc >= 3 ? integer(argv[2]) : 2;
    if (players < 1 || players > 8)
        refuse("1 to 8 players");
    eos_sim::set_processes(players);
#define TW_PRIMITIVE(ret, name, params, signature) g_table[#name] = primitive(signature, &tarnwick::Primitives::name);
    TARNWICK_PRIMITIVES(TW_PRIMITIVE)
#undef TW_PRIMITIVE
    // A copy of the file per player: the dynamic loader maps one file only once. Named after this
    // process too, since several bridges may start at once in one folder.
    for (int k = 0; k < players; ++k) {
        if (players == 1) {  // the file itself: on Windows a loaded copy could not be removed
            host::load(std::filesystem::absolute(argv[1]).string());
            g_players.push_back(tarnwick::bind_primitives());
            break;
        }
        const std::filesystem::path copy = "hl_bridge_" + std::to_string(pid) + "_player" + std::to_string(k) + ".hdll";
        std::error_code error;
        std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            refuse("cannot copy " + std::string(argv[1]) + ": " + error.message());
        host::load(std::filesystem::absolute(copy).string());
        g_players.push_back(tarnwick::bind_primitives());
        std::filesystem::remove(copy, error);  // mapped now: the file is no longer needed
    }
    std::string line;
    while (std::fflush(g_out), std::getline(std::cin, line) && line != "end") {
        if (line.rfind("call ", 0) != 0)
            refuse("expected a call, got: " + line);
        handle_call(line);
    }
    for (auto &[id, ref] : g_closures)
        hlrt::release(ref->vm);
    // What the links did, for whoever reads the log of a run.
    const eos_sim::World world = eos_sim::get_world();
    for (const eos_sim::Account &a : world.accounts)
        for (const eos_sim::Account &b : world.accounts) {
            const eos_sim::LinkCounters c = eos_sim::link_counters(a.name, b.name);
            if (c.sent)
                std::fprintf(
                    stderr,
                    "hl_bridge: %s -> %s: %llu packets sent, %llu delivered, %llu attempts lost and sent again\n",
                    a.name.c_str(), b.name.c_str(), static_cast<unsigned long long>(c.sent),
                    static_cast<unsigned long long>(c.delivered), static_cast<unsigned long long>(c.resent));
        }
    return 0;
}
