// The shared world's framing and its ops (shared_world.h), used by the hub and by every copy.
#include "shared_world.h"

#include "sim_internal.h"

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

std::string frame(const json &message)
{
    const std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    const auto n = static_cast<uint32_t>(text.size());
    std::string out;
    out.reserve(4 + text.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    out += text;
    return out;
}

uint32_t frame_length(const unsigned char header[4])
{
    return uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24;
}

namespace {

// The deepest nesting of arrays and objects in `text`, counted outside strings; stops counting
// past kMaxDepth. The parser and the JSON destructor need not meet deeper documents at all.
bool too_deep(const std::string &text)
{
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
            if (++depth > kMaxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

Account *find_account(World &w, const std::string &name)
{
    for (auto &a : w.accounts)
        if (a.name == name)
            return &a;
    return nullptr;
}

// One op kind: its checks against the world, and its effect on a replica.
struct OpKind {
    bool needs_account;
    std::function<std::string(const World &, const json &options)> check;
    std::function<EOS_EResult(World &, Account *, const json &op)> apply;
};

constexpr size_t kMaxIdBytes = 256;
constexpr size_t kMaxAchievementsPerOp = 64;

std::string check_unlock(const World &, const json &options)
{
    const auto ids = options.find("AchievementIds");
    if (ids == options.end() || !ids->is_array() || ids->empty() || ids->size() > kMaxAchievementsPerOp)
        return "AchievementIds: 1 to 64 ids";
    for (const auto &id : *ids)
        if (!id.is_string() || id.get_ref<const std::string &>().empty() ||
            id.get_ref<const std::string &>().size() > kMaxIdBytes)
            return "AchievementIds: an id is not a string of 1 to 256 bytes";
    return {};
}

EOS_EResult apply_unlock(World &, Account *a, const json &op)
{
    // The time is the hub's, stamped on the op, so every replica records the same one.
    std::string unknown;
    return sim::unlock_achievements(*a, op["options"]["AchievementIds"].get<std::vector<std::string>>(),
                                    op.value("time", int64_t(0)), &unknown);
}

const std::map<std::string, OpKind> &op_kinds()
{
    static const std::map<std::string, OpKind> kinds = {
        {"EOS_Achievements_UnlockAchievements", {true, check_unlock, apply_unlock}},
    };
    return kinds;
}

}  // namespace

Parsed parse_message(const std::string &body)
{
    Parsed p;
    if (too_deep(body)) {
        p.error = "nested deeper than " + std::to_string(kMaxDepth);
        return p;
    }
    p.message = json::parse(body, nullptr, false);
    if (p.message.is_discarded())
        p.error = "not JSON";
    else if (!p.message.is_object())
        p.error = "not a JSON object";
    if (!p.error.empty())
        p.message = nullptr;
    return p;
}

std::string check_op(const World &world, const json &op)
{
    if (!op.is_object())
        return "not an object";
    const auto function = op.find("function");
    if (function == op.end() || !function->is_string())
        return "function: not a string";
    const auto kind = op_kinds().find(function->get<std::string>());
    if (kind == op_kinds().end())
        return "function: not one the shared world applies";
    const auto account = op.find("account");
    if (kind->second.needs_account) {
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
    return kind->second.check(world, *options);
}

EOS_EResult apply_op(World &world, const json &op)
{
    const auto kind = op_kinds().find(op.value("function", std::string()));
    if (kind == op_kinds().end())
        return EOS_EResult::EOS_Success;  // the hub's own ops (a copy gone) change no world data
    Account *a = nullptr;
    if (kind->second.needs_account && (a = find_account(world, op.value("account", std::string()))) == nullptr)
        return EOS_EResult::EOS_InvalidUser;
    return kind->second.apply(world, a, op);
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
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(temporary.c_str());
        return "cannot write " + temporary;
    }
#ifdef _WIN32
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
