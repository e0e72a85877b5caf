// shared_copy: one copy of a game in a shared world (shared_copy.h). It prints "connected <copy>"
// and "disconnected" as its connection to the hub comes and goes, ticks every few milliseconds,
// and ends on "quit" or at the end of its input ("bye").
#include "shared_copy.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "shared_client.h"

namespace shared_copy {

namespace {

// A function-local static, so the table exists whenever another file's static initializer calls
// add_command, whatever order files are initialized in. Each name maps to its minimum argument
// count and its handler.
std::map<std::string, std::pair<size_t, Command>> &commands()
{
    static std::map<std::string, std::pair<size_t, Command>> table;
    return table;
}

// Splits on runs of whitespace, so extra spaces give no empty words, e.g. "  p2p_send  guest 3"
// gives three words. A blank line gives none, and main skips it.
std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// ---- sign-in: an Auth Developer login with the account's credential, then Connect ----------

void EOS_CALL on_created(const EOS_Connect_CreateUserCallbackInfo *info)
{
    // Finishes the first sign-in of an account that had no Connect user. The "login" line is
    // printed here instead of in on_connect.
    if (info->ResultCode == EOS_EResult::EOS_Success)
        copy().user = info->LocalUserId;
    say("login " + code(info->ResultCode));
}

// An account that has never played creates its Connect user with the continuance token.
void EOS_CALL on_connect(const EOS_Connect_LoginCallbackInfo *info)
{
    // InvalidUser together with a continuance token means the Epic account has no product user
    // yet. One is created with the token, and on_created prints the single "login" line, so each
    // login prints exactly one line.
    if (info->ResultCode == EOS_EResult::EOS_InvalidUser && info->ContinuanceToken != nullptr) {
        EOS_Connect_CreateUserOptions o{EOS_CONNECT_CREATEUSER_API_LATEST, info->ContinuanceToken};
        EOS_Connect_CreateUser(EOS_Platform_GetConnectInterface(copy().platform), &o, nullptr, on_created);
        return;
    }
    if (info->ResultCode == EOS_EResult::EOS_Success)
        copy().user = info->LocalUserId;
    say("login " + code(info->ResultCode));
}

void EOS_CALL on_auth(const EOS_Auth_LoginCallbackInfo *info)
{
    // A failed Auth login is reported with Auth's code, and Connect is not tried.
    if (info->ResultCode != EOS_EResult::EOS_Success) {
        say("login " + code(info->ResultCode));
        return;
    }
    // The Epic id is kept before Connect runs; the presence command queries on its behalf.
    copy().epic = info->LocalUserId;
    EOS_HAuth auth = EOS_Platform_GetAuthInterface(copy().platform);
    EOS_Auth_CopyUserAuthTokenOptions to{EOS_AUTH_COPYUSERAUTHTOKEN_API_LATEST};
    EOS_Auth_Token *token = nullptr;
    // Without a copied token there is nothing to give Connect, so the line is "login
    // token-missing" instead of a code.
    if (EOS_Auth_CopyUserAuthToken(auth, &to, info->LocalUserId, &token) != EOS_EResult::EOS_Success) {
        say("login token-missing");
        return;
    }
    EOS_Connect_Credentials c{EOS_CONNECT_CREDENTIALS_API_LATEST, token->AccessToken,
                              EOS_EExternalCredentialType::EOS_ECT_EPIC};
    EOS_Connect_LoginOptions o{EOS_CONNECT_LOGIN_API_LATEST, &c, nullptr};
    EOS_Connect_Login(EOS_Platform_GetConnectInterface(copy().platform), &o, nullptr, on_connect);
    // The token is released as soon as Connect_Login has been issued; the sign-in continues in
    // on_connect.
    EOS_Auth_Token_Release(token);
}

// "login": a Developer login with the account's credential; "login portal": the account portal's,
// which signs in the world's local player (TARNWICK_ACCOUNT).
void login(const std::vector<std::string> &args)
{
    // The credential defaults to the account name itself. A world account of the same name
    // replaces it with its credential, and if several match, the last one wins.
    std::string credential = copy().account;
    for (const auto &a : eos_sim::get_world().accounts)
        if (a.name == copy().account)
            credential = a.credential;
    EOS_Auth_Credentials c{};
    c.ApiVersion = EOS_AUTH_CREDENTIALS_API_LATEST;
    const bool portal = args.size() > 1 && args[1] == "portal";
    c.Type = portal ? EOS_ELoginCredentialType::EOS_LCT_AccountPortal : EOS_ELoginCredentialType::EOS_LCT_Developer;
    // The portal login passes no id and no token. The Developer token points into credential,
    // which lives until login returns.
    c.Id = portal ? nullptr : "localhost:6300";
    c.Token = portal ? nullptr : credential.c_str();
    EOS_Auth_LoginOptions o{};
    o.ApiVersion = EOS_AUTH_LOGIN_API_LATEST;
    o.Credentials = &c;
    o.ScopeFlags = EOS_EAuthScopeFlags::EOS_AS_BasicProfile | EOS_EAuthScopeFlags::EOS_AS_Presence;
    EOS_Auth_Login(EOS_Platform_GetAuthInterface(copy().platform), &o, nullptr, on_auth);
}

// ---- achievements ----------------------------------------------------------------------------

void EOS_CALL on_unlocked(const EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo *info)
{
    say("unlock " + code(info->ResultCode));
}

void unlock(const std::vector<std::string> &args)
{
    // The ids point into args, which outlives the call. "unlock a b" gives a count of 2;
    // add_command requires at least one id.
    std::vector<const char *> ids;
    for (size_t i = 1; i < args.size(); ++i)
        ids.push_back(args[i].c_str());
    EOS_Achievements_UnlockAchievementsOptions o{};
    o.ApiVersion = EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST;
    o.UserId = copy().user;
    o.AchievementIds = ids.data();
    o.AchievementsCount = static_cast<uint32_t>(ids.size());
    EOS_Achievements_UnlockAchievements(EOS_Platform_GetAchievementsInterface(copy().platform), &o, nullptr,
                                        on_unlocked);
}

// "achievements <account> <code> <id>=<0 locked|1 unlocked> ..."
void EOS_CALL on_achievements(const EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo *info)
{
    // ClientData is the string that achievements() allocated for this query. It is read for the
    // line and deleted here, so each query's allocation is freed exactly once, by its completion.
    auto *target = static_cast<std::string *>(info->ClientData);
    std::string line = "achievements " + *target + " " + code(info->ResultCode);
    if (info->ResultCode == EOS_EResult::EOS_Success) {
        EOS_HAchievements h = EOS_Platform_GetAchievementsInterface(copy().platform);
        EOS_Achievements_GetPlayerAchievementCountOptions co{EOS_ACHIEVEMENTS_GETPLAYERACHIEVEMENTCOUNT_API_LATEST,
                                                             info->UserId};
        // Counts the achievements that the completed query cached for the target user.
        const uint32_t n = EOS_Achievements_GetPlayerAchievementCount(h, &co);
        for (uint32_t i = 0; i < n; ++i) {
            EOS_Achievements_CopyPlayerAchievementByIndexOptions o{};
            o.ApiVersion = EOS_ACHIEVEMENTS_COPYPLAYERACHIEVEMENTBYINDEX_API_LATEST;
            o.TargetUserId = info->UserId;
            o.AchievementIndex = i;
            o.LocalUserId = copy().user;
            EOS_Achievements_PlayerAchievement *a = nullptr;
            // An entry that cannot be copied is left out of the line rather than failing it.
            if (EOS_Achievements_CopyPlayerAchievementByIndex(h, &o, &a) != EOS_EResult::EOS_Success)
                continue;
            // A non-negative UnlockTime counts as unlocked, e.g. "first_steps=1 explorer=0".
            line += std::string(" ") + a->AchievementId + "=" + (a->UnlockTime >= 0 ? "1" : "0");
            EOS_Achievements_PlayerAchievement_Release(a);
        }
    }
    delete target;
    say(line);
}

void achievements(const std::vector<std::string> &args)
{
    EOS_Achievements_QueryPlayerAchievementsOptions o{};
    o.ApiVersion = EOS_ACHIEVEMENTS_QUERYPLAYERACHIEVEMENTS_API_LATEST;
    o.TargetUserId = eos_sim::product_user_id(args[1]);
    o.LocalUserId = copy().user;
    // The account name travels to on_achievements on the heap, which deletes it; on failure the
    // line is just "achievements NAME CODE".
    EOS_Achievements_QueryPlayerAchievements(EOS_Platform_GetAchievementsInterface(copy().platform), &o,
                                             new std::string(args[1]), on_achievements);
}

// ---- presence: "presence <account> <code> <status: 0 offline, 1 online, ...>" -----------------

void EOS_CALL on_presence(const EOS_Presence_QueryPresenceCallbackInfo *info)
{
    // Same ownership as on_achievements: the name allocated in presence() is freed here.
    auto *target = static_cast<std::string *>(info->ClientData);
    std::string line = "presence " + *target + " " + code(info->ResultCode);
    if (info->ResultCode == EOS_EResult::EOS_Success) {
        EOS_Presence_CopyPresenceOptions o{EOS_PRESENCE_COPYPRESENCE_API_LATEST, info->LocalUserId, info->TargetUserId};
        EOS_Presence_Info *p = nullptr;
        // If the query succeeded but nothing could be copied, the line ends with "none". Otherwise
        // the status is printed as an integer; the tests read 1 for online and 0 for offline.
        if (EOS_Presence_CopyPresence(EOS_Platform_GetPresenceInterface(copy().platform), &o, &p) ==
            EOS_EResult::EOS_Success) {
            line += " " + std::to_string(static_cast<int>(p->Status));
            EOS_Presence_Info_Release(p);
        } else {
            line += " none";
        }
    }
    delete target;
    say(line);
}

void presence(const std::vector<std::string> &args)
{
    // The local user is the Epic id from the Auth login, so presence needs a login first; the
    // target is looked up by account name.
    EOS_Presence_QueryPresenceOptions o{EOS_PRESENCE_QUERYPRESENCE_API_LATEST, copy().epic,
                                        eos_sim::epic_account_id(args[1])};
    EOS_Presence_QueryPresence(EOS_Platform_GetPresenceInterface(copy().platform), &o, new std::string(args[1]),
                               on_presence);
}

// ---- the shared world itself -----------------------------------------------------------------

// "sync <code>": every op numbered before this one is applied here.
void sync(const std::vector<std::string> &)
{
    // Sends an empty "copy.sync" op and prints its result once it completes. The tests read "sync
    // 1" (NoConnection) while the hub is gone.
    eos_sim::sim::send_op("copy.sync", "", nlohmann::json::object(),
                          [](EOS_EResult r, const nlohmann::json &) { say("sync " + code(r)); });
}

// "holder <account> <copy>": which copy is signed in as the account (0: none).
void holder(const std::vector<std::string> &args)
{
    // Answers synchronously from copy_of, with no SDK call; 0 means no copy is signed in as the
    // account.
    say("holder " + args[1] + " " + std::to_string(eos_sim::sim::copy_of(args[1])));
}

void sign_out(const std::vector<std::string> &)
{
    // Signs the copy's own account out by name and prints "signout" without any result code.
    eos_sim::sign_out(copy().account);
    say("signout");
}

const bool g_core_commands = add_command("login", 0, login) && add_command("unlock", 1, unlock) &&
                             add_command("achievements", 1, achievements) && add_command("presence", 1, presence) &&
                             add_command("sync", 0, sync) && add_command("holder", 1, holder) &&
                             add_command("signout", 0, sign_out);

}  // namespace

// The single Copy that every command file reads and fills: the platform from main, the Epic id
// from Auth and the product user from Connect.
Copy &copy()
{
    static Copy c;
    return c;
}

void say(const std::string &line)
{
    // Flushed after every line, so a test reading the pipe sees each event as soon as it happens
    // rather than when a buffer fills.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool add_command(const std::string &name, size_t min_args, Command run)
{
    // emplace keeps the first handler registered under a name and reports false for a later one.
    return commands().emplace(name, std::make_pair(min_args, std::move(run))).second;
}

}  // namespace shared_copy

using namespace shared_copy;

int main(int argc, char **argv)
{
    // Exactly one argument, the account; the commands themselves come on stdin.
    if (argc != 2) {
        std::fprintf(stderr, "usage: shared_copy ACCOUNT (commands on stdin)\n");
        return 2;
    }
    copy().account = argv[1];
    EOS_InitializeOptions init{};
    init.ApiVersion = EOS_INITIALIZE_API_LATEST;
    init.ProductName = "shared copy";
    init.ProductVersion = "1.0";
    if (EOS_Initialize(&init) != EOS_EResult::EOS_Success) {
        say("init failed");
        return 1;
    }
    EOS_Platform_Options o{};
    o.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST;
    o.ProductId = "product-1";
    o.SandboxId = "sandbox-1";
    o.DeploymentId = "deployment-1";
    o.ClientCredentials.ClientId = "client-1";
    o.ClientCredentials.ClientSecret = "secret-1";
    o.Flags = EOS_PF_DISABLE_OVERLAY;
    // A null platform ends the copy with "platform failed" before any command is read.
    copy().platform = EOS_Platform_Create(&o);
    if (copy().platform == nullptr) {
        say("platform failed");
        return 1;
    }

    // Lines are read on a thread of their own, so that the copy ticks while no command comes.
    std::mutex mutex;
    std::deque<std::string> lines;
    bool ended = false;
    // The reader and the main loop share lines and ended only under mutex. ended is set only after
    // getline fails, at end of input, and the thread is detached, never joined.
    std::thread([&] {
        for (std::string line; std::getline(std::cin, line);) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        }
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
    }).detach();

    // Holds the last connection state printed, so "connected"/"disconnected" is printed only on a
    // change.
    bool connected = false;
    for (;;) {
        std::deque<std::string> todo;
        bool quit = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Takes every pending line in one swap under the lock. Quitting on end of input waits
            // until nothing is left, so lines read just before EOF still run.
            todo.swap(lines);
            quit = ended && todo.empty();
        }
        for (const std::string &line : todo) {
            const std::vector<std::string> args = words(line);
            if (args.empty())
                continue;
            // A "quit" also drops any lines that came after it in the same batch.
            if (args[0] == "quit") {
                quit = true;
                break;
            }
            const auto it = commands().find(args[0]);
            // args[0] is the name, hence min_args + 1, e.g. a bare "unlock" has size 1 < 2.
            // Unknown names and short commands both print "unknown " plus the whole line.
            if (it == commands().end() || args.size() < it->second.first + 1) {
                say("unknown " + line);
                continue;
            }
            it->second.second(args);
        }
        if (quit)
            break;
        // Ticks after running the batch, so the requests just issued advance within the same
        // round. The callbacks, and their lines, run from inside the tick.
        EOS_Platform_Tick(copy().platform);
        if (eos_sim::sim::shared_connected() != connected) {
            connected = !connected;
            // Prints the copy id the hub assigned, e.g. "connected 7"; the tests wait on the
            // "connected " prefix.
            say(connected ? "connected " + std::to_string(eos_sim::sim::shared_copy_id()) : "disconnected");
        }
        // The short sleep keeps the loop from spinning while still ticking about every couple of
        // milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EOS_Platform_Release(copy().platform);
    EOS_Shutdown();
    // "bye" is printed after shutdown, so a test that waits for it knows the SDK has been
    // released.
    say("bye");
    return 0;
}
