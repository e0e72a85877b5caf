// The shared world's framing and its ops (shared_world.h), used by the hub and by every copy.
#include "shared_world.h"

#include "shared_client.h"

#include <cstdio>
#include <functional>
#include <map>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace eos_sim::shared {

using json = nlohmann::json;

// Frames a message as a four-byte little-endian length followed by its compact JSON text; a
// 266-byte text gets the header bytes 0x0a 0x01 0x00 0x00.
std::string frame(const json &message)
{
    // Indent -1 gives one line with no spaces, and the replace handler swaps invalid UTF-8 in
    // strings instead of throwing, so dumping cannot fail here.
    const std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    const auto n = static_cast<uint32_t>(text.size());
    std::string out;
    out.reserve(4 + text.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    out += text;
    return out;
}

// Reads a header written by frame, byte 0 lowest: {0x0a, 0x01, 0, 0} gives 266.
uint32_t frame_length(const unsigned char header[4])
{
    return uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24;
}

namespace {

// The deepest nesting of arrays and objects in `text`, counted outside strings; stops counting
// past kMaxDepth. The parser and the JSON destructor need not meet deeper documents at all.
bool too_deep(const std::string &text)
{
    // Backslashes set `escaped` so that a \" inside a string does not end it, and brackets inside
    // strings are not counted.
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Returns on the first bracket past kMaxDepth, before the rest of the text is scanned.
            if (++depth > kMaxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Returns the first account with the name; the pointer lasts only while w.accounts is not resized.
Account *find_account(World &w, const std::string &name)
{
    for (auto &a : w.accounts)
        if (a.name == name)
            return &a;
    return nullptr;
}

std::map<std::string, sim::SharedOp> &op_registry()
{
    // A function-local static, so register_shared_op called from other files' static initializers
    // finds the map already constructed, whatever the order of initialization.
    static std::map<std::string, sim::SharedOp> ops;
    return ops;
}

}  // namespace

Parsed parse_message(const std::string &body)
{
    Parsed p;
    // The depth check comes before parsing so the parser never meets a deeper document.
    if (too_deep(body)) {
        p.error = "nested deeper than " + std::to_string(kMaxDepth);
        return p;
    }
    // With exceptions off, bad JSON comes back as a discarded value instead of throwing.
    p.message = json::parse(body, nullptr, false);
    if (p.message.is_discarded())
        p.error = "not JSON";
    else if (!p.message.is_object())
        p.error = "not a JSON object";
    // On any error the message is reset to null, so callers must look at `error` first.
    if (!p.error.empty())
        p.message = nullptr;
    return p;
}

// Checks in a fixed order (function, then account only when the kind needs one, then options, then
// the kind's own check) and returns the first problem; empty means the op may be numbered.
std::string check_op(const World &world, const json &op)
{
    if (!op.is_object())
        return "not an object";
    const auto function = op.find("function");
    if (function == op.end() || !function->is_string())
        return "function: not a string";
    const sim::SharedOp *kind = sim::shared_op(function->get<std::string>());
    if (kind == nullptr)
        return "function: not one the shared world applies";
    const auto account = op.find("account");
    if (kind->needs_account) {
        if (account == op.end() || !account->is_string())
            return "account: not a string";
        bool known = false;
        for (const auto &a : world.accounts)
            known = known || a.name == account->get_ref<const std::string &>();
        if (!known)
            return "account: not in the world";
    }
    const auto options = op.find("options");
    if (options == op.end() || !options->is_object())
        return "options: not an object";
    return kind->check ? kind->check(world, *options) : std::string();
}

EOS_EResult apply_op(World &world, const json &op)
{
    // A missing "function" looks up the empty name, which register_shared_op never accepts, so it
    // lands in the success branch.
    const sim::SharedOp *kind = sim::shared_op(op.value("function", std::string()));
    if (kind == nullptr || !kind->apply)
        return EOS_EResult::EOS_Success;  // a hub op no interface applies changes no world data
    // Stays the result when the op needs an account the replica does not have, and apply is then
    // not run.
    EOS_EResult result = EOS_EResult::EOS_InvalidUser;
    // The interfaces' functions find lobbies and accounts in the live world: the hub's replica
    // stands in for it while its op is applied.
    sim::with_world(world, [&] {
        Account *a = nullptr;
        if (kind->needs_account && (a = find_account(sim::world(), op.value("account", std::string()))) == nullptr)
            return;
        result = kind->apply(sim::world(), a, op);
    });
    return result;
}

std::string write_file_atomically(const std::string &path, const std::string &text)
{
#ifdef _WIN32
    const std::string temporary = path + ".tmp" + std::to_string(GetCurrentProcessId());
#else
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
#endif
    FILE *f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr)
        return "cannot create " + temporary;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
#ifdef _WIN32
    ok = ok && _commit(_fileno(f)) == 0;
#else
    ok = ok && fsync(fileno(f)) == 0;
#endif
    // fclose runs even after a failed write so the handle is always closed; it is written first so
    // && cannot skip it.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(temporary.c_str());
        return "cannot write " + temporary;
    }
#ifdef _WIN32
    // The data was synced before this step, so the name points either at the old file or at the
    // complete new one.
    ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    ok = std::rename(temporary.c_str(), path.c_str()) == 0;
#endif
    if (!ok) {
        std::remove(temporary.c_str());
        return "cannot rename " + temporary + " over " + path;
    }
    return {};
}

}  // namespace eos_sim::shared

bool eos_sim::sim::register_shared_op(SharedOp op)
{
    auto &ops = shared::op_registry();
    // Empty names and taken names are refused, so the first registration of a name is kept.
    if (op.function.empty() || ops.count(op.function))
        return false;
    // Copied before the move, since op.function is empty afterwards.
    const std::string name = op.function;
    ops.emplace(name, std::move(op));
    return true;
}

const eos_sim::sim::SharedOp *eos_sim::sim::shared_op(const std::string &function)
{
    const auto &ops = shared::op_registry();
    const auto it = ops.find(function);
    // The pointer stays valid as more ops register, since std::map never moves its elements on
    // insert.
    return it == ops.end() ? nullptr : &it->second;
}
