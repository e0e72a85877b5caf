// A whole game session, played once cleanly and then once more for every EOS
// call it makes, with that one call failing. Each run starts from a fresh
// library in a process of its own and must end without a crash, a sanitizer
// report, an SDK copy or a collector root left behind, with the failure in
// egs.log and the game told exactly what it is told for that failure.
#include "reliability.h"
#include "sweep/sweep_table.h"

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>

using namespace tw;
using json = nlohmann::json;

namespace {

// One call the session makes: the k-th call of `function`, in a phase of the session.
struct Site {
    std::string function;
    int k = 0;
    std::string phase;
    bool async = false;
    bool fails_cleanly = false;  // a synchronous call that already fails in the clean run
};

// How one run fails its site: with a code, or first with a result that is not final.
struct Variant {
    std::string name;
    EOS_EResult code;
    bool not_final_first = false;
};

// Calls whose failure the SDK cannot report (releases, removals, getters of
// counts, states and interfaces, the tick, logging) are not failed; every other
// call the library makes is.
bool can_fail(const std::string &function)
{
    static const std::regex never(".*(_RemoveNotify|EOS_Logging_|EOS_EResult_|EOS_Platform_Tick).*|"
                                  ".*(_Release|_IsValid|_GetLoginStatus|Count)|EOS_Platform_Get.*Interface");
    return !std::regex_match(function, never);
}

// The facts of the subsystems' tables (tests/sweep/) for one key: "<phase>/<function>",
// "<phase>/*" or "<function>".
const sweep::Fact *fact(const std::string &key)
{
    static const std::map<std::string, const sweep::Fact *> by_key = [] {
        std::map<std::string, const sweep::Fact *> all;
        for (const sweep::Table &table : sweep::tables())
            for (const sweep::Fact &f : table.facts)
                if (!all.emplace(f.site, &f).second)
                    ADD_FAILURE() << f.site << " is in two tables (" << table.subsystem << ")";
        return all;
    }();
    auto it = by_key.find(key);
    return it == by_key.end() ? nullptr : it->second;
}

// The key of a site's phase: the received-N phases share theirs.
std::string phase_key(const std::string &phase)
{
    return phase.rfind("received-", 0) == 0 ? std::string("received") : phase;
}

// Whether a table names the call, for every phase or for its own.
bool in_a_table(const std::string &phase, const std::string &function)
{
    return fact(function) || fact(phase_key(phase) + "/" + function) || fact(phase_key(phase) + "/*");
}

// Calls whose failure is a null handle or id, whatever the code.
bool fails_without_code(const std::string &function)
{
    const sweep::Fact *f = fact(function);
    return f && f->without_code;
}

// A failure code the SDK documents for each call.
EOS_EResult documented_code(const std::string &function)
{
    const sweep::Fact *f = fact(function);
    return f && f->documented ? *f->documented : EOS_EResult::EOS_InvalidParameters;
}

std::vector<Variant> variants_for(const Site &site)
{
    const Variant unexpected{"EOS_UnexpectedError", EOS_EResult::EOS_UnexpectedError};
    if (fails_without_code(site.function))
        return {unexpected};
    const EOS_EResult documented = documented_code(site.function);
    std::vector<Variant> out = {{"code " + std::to_string(code(documented)), documented}, unexpected};
    if (site.async)
        out.push_back({"not final first", EOS_EResult::EOS_Success, true});
    return out;
}

// What the clean run reached and what it told the game.
struct Clean {
    std::vector<Site> sites;
    Told told;
    std::vector<std::string> lines;
    std::map<std::string, std::set<int>> versions;  // see collect_versions
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Site, function, k, phase, async, fails_cleanly)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Clean, sites, told, lines, versions)

// The ApiVersion of every options struct in a call's options, by function and
// the field that holds the struct ("EOS_Auth_Login.Credentials").
void collect_versions(const std::string &where, const json &options, std::map<std::string, std::set<int>> &out)
{
    if (options.is_array())
        for (const json &item : options)
            collect_versions(where + "[]", item, out);
    if (!options.is_object())
        return;
    for (const auto &[key, value] : options.items()) {
        if (key == "ApiVersion" && value.is_number_integer())
            out[where].insert(value.get<int>());
        else
            collect_versions(where + "." + key, value, out);
    }
}

// The version the SDK's headers name for every options struct the library fills.
const std::map<std::string, std::set<int>> kApiVersions = {
    {"EOS_Initialize", {EOS_INITIALIZE_API_LATEST}},
    {"EOS_Platform_Create", {EOS_PLATFORM_OPTIONS_API_LATEST}},
    {"EOS_Auth_Login", {EOS_AUTH_LOGIN_API_LATEST}},
    {"EOS_Auth_Login.Credentials", {EOS_AUTH_CREDENTIALS_API_LATEST}},
    {"EOS_Auth_CopyUserAuthToken", {EOS_AUTH_COPYUSERAUTHTOKEN_API_LATEST}},
    {"EOS_Auth_AddNotifyLoginStatusChanged", {EOS_AUTH_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST}},
    {"EOS_Connect_Login", {EOS_CONNECT_LOGIN_API_LATEST}},
    {"EOS_Connect_Login.Credentials", {EOS_CONNECT_CREDENTIALS_API_LATEST}},
    {"EOS_Connect_CreateUser", {EOS_CONNECT_CREATEUSER_API_LATEST}},
    {"EOS_Connect_AddNotifyAuthExpiration", {EOS_CONNECT_ADDNOTIFYAUTHEXPIRATION_API_LATEST}},
    {"EOS_Connect_AddNotifyLoginStatusChanged", {EOS_CONNECT_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST}},
    {"EOS_Connect_QueryProductUserIdMappings", {EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_API_LATEST}},
    {"EOS_Connect_GetProductUserIdMapping", {EOS_CONNECT_GETPRODUCTUSERIDMAPPING_API_LATEST}},
    {"EOS_Connect_QueryExternalAccountMappings", {EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_API_LATEST}},
    {"EOS_Connect_GetExternalAccountMapping", {EOS_CONNECT_GETEXTERNALACCOUNTMAPPING_API_LATEST}},
    {"EOS_UserInfo_QueryUserInfo", {EOS_USERINFO_QUERYUSERINFO_API_LATEST}},
    {"EOS_UserInfo_CopyUserInfo", {EOS_USERINFO_COPYUSERINFO_API_LATEST}},
    {"EOS_Lobby_CreateLobby", {EOS_LOBBY_CREATELOBBY_API_LATEST}},
    {"EOS_Lobby_UpdateLobbyModification", {EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST}},
    {"EOS_LobbyModification_AddAttribute", {EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST}},
    {"EOS_LobbyModification_AddAttribute.Attribute", {EOS_LOBBY_ATTRIBUTEDATA_API_LATEST}},
    {"EOS_Lobby_UpdateLobby", {EOS_LOBBY_UPDATELOBBY_API_LATEST}},
    {"EOS_Lobby_SendInvite", {EOS_LOBBY_SENDINVITE_API_LATEST}},
    {"EOS_Lobby_RejectInvite", {EOS_LOBBY_REJECTINVITE_API_LATEST}},
    {"EOS_Lobby_JoinLobby", {EOS_LOBBY_JOINLOBBY_API_LATEST}},
    {"EOS_Lobby_LeaveLobby", {EOS_LOBBY_LEAVELOBBY_API_LATEST}},
    {"EOS_Lobby_DestroyLobby", {EOS_LOBBY_DESTROYLOBBY_API_LATEST}},
    {"EOS_Lobby_AddNotifyLobbyInviteReceived", {EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST}},
    {"EOS_Lobby_AddNotifyLobbyInviteAccepted", {EOS_LOBBY_ADDNOTIFYLOBBYINVITEACCEPTED_API_LATEST}},
    {"EOS_Lobby_AddNotifyJoinLobbyAccepted", {EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST}},
    {"EOS_Lobby_CopyLobbyDetailsHandleByInviteId", {EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST}},
    {"EOS_Lobby_CopyLobbyDetailsHandle", {EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST}},
    {"EOS_LobbyDetails_CopyInfo", {EOS_LOBBYDETAILS_COPYINFO_API_LATEST}},
    {"EOS_LobbyDetails_CopyAttributeByKey", {EOS_LOBBYDETAILS_COPYATTRIBUTEBYKEY_API_LATEST}},
    {"EOS_Friends_QueryFriends", {EOS_FRIENDS_QUERYFRIENDS_API_LATEST}},
    {"EOS_Friends_GetFriendsCount", {EOS_FRIENDS_GETFRIENDSCOUNT_API_LATEST}},
    {"EOS_Friends_GetFriendAtIndex", {EOS_FRIENDS_GETFRIENDATINDEX_API_LATEST}},
    {"EOS_Presence_QueryPresence", {EOS_PRESENCE_QUERYPRESENCE_API_LATEST}},
    {"EOS_Presence_CopyPresence", {EOS_PRESENCE_COPYPRESENCE_API_LATEST}},
    {"EOS_UI_ShowFriends", {EOS_UI_SHOWFRIENDS_API_LATEST}},
    {"EOS_Achievements_UnlockAchievements", {EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST}},
    {"EOS_Achievements_QueryPlayerAchievements", {EOS_ACHIEVEMENTS_QUERYPLAYERACHIEVEMENTS_API_LATEST}},
    {"EOS_Achievements_GetPlayerAchievementCount", {EOS_ACHIEVEMENTS_GETPLAYERACHIEVEMENTCOUNT_API_LATEST}},
    {"EOS_Achievements_CopyPlayerAchievementByIndex", {EOS_ACHIEVEMENTS_COPYPLAYERACHIEVEMENTBYINDEX_API_LATEST}},
    {"EOS_Ecom_QueryOwnership", {EOS_ECOM_QUERYOWNERSHIP_API_LATEST}},
    {"EOS_Ecom_Checkout", {EOS_ECOM_CHECKOUT_API_LATEST}},
    {"EOS_Ecom_Checkout.Entries[]", {EOS_ECOM_CHECKOUTENTRY_API_LATEST}}};

// A log line: its beginning and its end (the middle may name an id the SDK returned).
struct Line {
    std::string prefix;
    std::string suffix;
    bool matches(const std::string &line) const
    {
        return line.size() >= prefix.size() + suffix.size() && line.compare(0, prefix.size(), prefix) == 0 &&
               line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    std::string text() const { return prefix + (suffix.empty() ? "" : "..." + suffix); }
};

struct Expected {
    Told told;                    // what the game is told, exactly
    bool sign_in_failed = false;  // only init and onLogin are then exact; the rest is answered at most once
    std::vector<Line> lines;      // among the library's lines
    bool silent = false;          // the library's lines are exactly the clean run's
    size_t roots = 3;             // the two subscriptions' cells and the login status closure
};

// Changes record `index` (the index-th "{...}") of the array the closure received first.
void edit_item(Told &told, const std::string &closure, size_t index, const std::function<void(std::string &)> &edit)
{
    if (told[closure].empty())
        return;
    std::string &call = told[closure][0];
    size_t at = call.find('{');
    for (size_t i = 0; i < index && at != std::string::npos; ++i)
        at = call.find('{', at + 1);
    if (at == std::string::npos)
        return;
    std::string item = call.substr(at, call.find('}', at) + 1 - at);
    const size_t length = item.size();
    edit(item);
    call.replace(at, length, item);
}

// Sets `field` of a record to `value`, or drops it when `value` is empty.
std::function<void(std::string &)> set_field(const std::string &field, const std::string &value = "")
{
    return [field, value](std::string &record) {
        record = std::regex_replace(record, std::regex(field + "=('[^']*'|true|false|null) "),
                                    value.empty() ? "" : field + "=" + value + " ");
    };
}

void become_null(std::string &record) { record = "null"; }

const std::vector<std::string> kSenders = {"Alice", "Bob", "Carol"};

// The game never reaches the lobby of the first invitation, so it never leaves it.
void lose_join(Expected &e)
{
    e.told.erase("onJoined");
    e.told.erase("onLeft");
}

// The game is not told of the n-th invitation; it never accepts (nor rejects)
// an invitation it did not hear of.
void lose_invitation(Expected &e, int n)
{
    std::vector<std::string> &invites = e.told["onInvite"];
    std::string gone = "('<invite" + std::to_string(n) + ">', '" + kSenders[static_cast<size_t>(n - 1)] + "')";
    invites.erase(std::remove(invites.begin(), invites.end(), gone), invites.end());
    if (n == 1)
        lose_join(e);
}

Expected expected_for(const Site &site, const Variant &v, const Clean &clean);

class FaultSweep : public ReliabilityTest {
protected:
    // Starts a phase of the session, once the previous one has settled.
    void phase(const std::string &name)
    {
        if (!phase_starts_.empty())
            settle();
        std::vector<eos_sim::Call> all = eos_sim::calls();
        phase_starts_.push_back({all.empty() ? 1 : all.back().seq + 1, name});
    }

    std::string phase_of(uint64_t seq) const
    {
        std::string name = "?";
        for (const auto &[from, n] : phase_starts_)
            if (from <= seq)
                name = n;
        return name;
    }

    // A recorded closure, made right before the game passes it: from then on
    // only the library keeps it alive.
    vclosure *closure(const std::string &name, const std::string &signature)
    {
        host::ClosureRef c = game_.closure(name, signature);
        closures_[name] = c;
        return c->vm;
    }

    std::optional<std::string> first_bytes(const std::string &name) const
    {
        auto it = closures_.find(name);
        if (it == closures_.end() || it->second->count() == 0)
            return std::nullopt;
        return arg_bytes(it->second->calls[0], 0);
    }

    void name_id(const std::string &id, const std::string &name)
    {
        if (!id.empty())
            names_[id] = name;
    }

    // `from` hosts a lobby publishing `key` and invites the local player: the
    // n-th invitation of the session.
    std::string remote_invitation(const std::string &from, const std::string &key, int n)
    {
        std::string lobby = eos_sim::remote_create_lobby(from, {eos_sim::Attribute::string("connection_key", key)});
        std::string invite = eos_sim::remote_invite(from, lobby);
        name_id(lobby, "lobby" + std::to_string(n + 1));
        name_id(invite, "invite" + std::to_string(n));
        return invite;
    }

    // The session a game plays: sign-in (the player's Connect user is created),
    // both subscriptions, a lobby of its own with an invitation to a friend, an
    // invitation received and accepted by joining, one accepted in the overlay,
    // one rejected, leaving and destroying, friends, achievements, ownership and
    // the checkout. A step that needs something the game was never told (a lobby
    // id, an invite id) is left out, as a game would.
    void play()
    {
        eos_sim::set_recording_limit(0);  // every call of the session, however long it grows
        eos_sim::update_world([](eos_sim::World &w) { w.accounts[0].has_connect_user = false; });
        for (const eos_sim::Account &a : eos_sim::get_world().accounts) {
            name_id(a.epic_id, "epic:" + a.name);
            name_id(a.product_user_id, "puid:" + a.name);
        }

        phase("sign-in");
        p.notify_login_status(closure("onStatus", "Pi_v"));  // before init: kept for it
        bool started = false;
        {
            void *object = host::init_config(config());
            host::Held keep(object);
            started = p.init(object, closure("onLogin", "PiBBB_v"));
        }
        game_.told["init"].push_back(started ? "true" : "false");
        phase("subscribe");
        p.notify_invite_received(closure("onInvite", "PBB_v"));
        p.notify_invite_accepted(closure("onAccepted", "PBB_v"));
        phase("create");
        p.create_lobby(host::bytes("host-key:7777"), closure("onCreated", "PB_v"));
        phase("send");
        std::optional<std::string> lobby1 = first_bytes("onCreated");
        if (lobby1)
            name_id(*lobby1, "lobby1");
        if (lobby1)
            p.send_invite(host::bytes(eos_sim::get_world().accounts[1].product_user_id), host::bytes(*lobby1));
        phase("received-1");
        std::string invite1 = remote_invitation("alice", "alice-key", 1);
        phase("accept");
        if (game_.heard.count(invite1))
            p.accept_invite(host::bytes(invite1), closure("onJoined", "PBB_v"));
        phase("received-2");
        std::string invite2 = remote_invitation("bob", "bob-key", 2);
        phase("overlay");
        eos_sim::raise_invite_accepted(invite2);
        phase("received-3");
        std::string invite3 = remote_invitation("carol", "carol-key", 3);
        phase("reject");
        if (game_.heard.count(invite3))
            p.reject_invite(host::bytes(invite3));
        phase("leave");
        std::optional<std::string> joined = first_bytes("onJoined");
        if (joined)
            p.leave_lobby(host::bytes(*joined), closure("onLeft", "Pi_v"));
        phase("destroy");
        if (lobby1)
            p.destroy_lobby(host::bytes(*lobby1), closure("onDestroyed", "Pi_v"));
        phase("friends");
        p.query_friends(closure("onFriends", "PA_v"));
        phase("show-friends");
        p.show_friends();
        phase("achievements");
        p.set_achievement(host::bytes("first_win"));
        settle();
        p.query_achievements(closure("onAchievements", "PA_v"));
        phase("ownership");
        p.query_ownership(host::bytes_array(std::vector<std::string>{"item_sword", "item_shield"}),
                          closure("onOwned", "PA_v"));
        phase("checkout");
        p.store_checkout(host::bytes("offer_gold"));
        // The Connect session nears its end and is refreshed; later it is lost and the game signs in again.
        phase("refresh");
        eos_sim::end_connect_in("me", 20);
        phase("lost");
        eos_sim::expire_connect("me");
        phase("login");
        p.login(static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_Developer), host::bytes("localhost:6547"),
                host::bytes("me"), 0, closure("onRelogin", "PiBBB_v"));
        phase("end");
    }

    // Ids in text replaced by their names in the session, tokens by <token>.
    std::string canonical(std::string text) const
    {
        std::vector<std::pair<std::string, std::string>> by_length(names_.begin(), names_.end());
        std::sort(by_length.begin(), by_length.end(),
                  [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
        for (const auto &[id, name] : by_length)
            text = replace_all(text, id, "<" + name + ">");
        // Every access token the player is given.
        static const std::regex any_token("token-me-[0-9a-f]{32}");
        return std::regex_replace(text, any_token, "<token>");
    }

    Told canonical_told() const
    {
        Told out;
        for (const auto &[closure, calls] : game_.told)
            for (const std::string &c : calls)
                out[closure].push_back(canonical(c));
        return out;
    }

    std::vector<std::string> canonical_lines() const
    {
        std::vector<std::string> out;
        for (const std::string &line : egs_lines())
            out.push_back(canonical(line));
        return out;
    }

    Clean clean_run()
    {
        ChildRun child = in_child([this] {
            play();
            Clean clean{{}, canonical_told(), canonical_lines(), {}};
            std::map<std::string, int> seen;
            for (const eos_sim::Call &c : eos_sim::calls()) {
                clean.sites.push_back({c.function, ++seen[c.function], phase_of(c.seq), !c.deliveries.empty(),
                                       c.deliveries.empty() && c.result && *c.result != EOS_EResult::EOS_Success});
                collect_versions(c.function, c.options, clean.versions);
            }
            expect_clean(3);
            return json(clean).dump();
        });
        EXPECT_TRUE(child.clean()) << "the clean run: " << child.describe();
        json in = json::parse(child.output, nullptr, false);
        return in.is_discarded() ? Clean() : in.get<Clean>();
    }

    void fail_site(const Site &site, const Variant &v, const Clean &clean);

    // Fails every failable call site of the given phases, once per variant.
    void sweep(const std::set<std::string> &phases)
    {
        Clean clean = clean_run();
        ASSERT_FALSE(clean.sites.empty());
        size_t sites = 0;
        size_t runs = 0;
        size_t failed = 0;
        for (const Site &site : clean.sites) {
            // A call that fails in the clean run already is not failed again.
            if (!phases.count(site.phase) || !can_fail(site.function) || site.fails_cleanly)
                continue;
            ++sites;
            for (const Variant &v : variants_for(site)) {
                ++runs;
                const std::string run =
                    site.function + " #" + std::to_string(site.k) + " (" + site.phase + "), " + v.name;
                ChildRun child = in_child([&] {
                    SCOPED_TRACE(run);
                    fail_site(site, v, clean);
                    return std::string();
                });
                failed += !child.clean();
                EXPECT_TRUE(child.clean()) << run << ": " << child.describe();
            }
        }
        std::printf("[ sweep    ] %zu call sites failed in %zu runs, %zu runs went wrong\n", sites, runs, failed);
        EXPECT_GT(sites, 0u);
    }

    Recorder game_;
    std::map<std::string, host::ClosureRef> closures_;
    std::map<std::string, std::string> names_;
    std::vector<std::pair<uint64_t, std::string>> phase_starts_;
};

Expected expected_for(const Site &site, const Variant &v, const Clean &clean)
{
    Expected e;
    e.told = clean.told;
    const std::string f = site.function;
    const std::string &ph = site.phase;
    // Which invitation a received-N phase handles.
    const int n = ph.rfind("received-", 0) == 0 ? std::stoi(ph.substr(9)) : 0;
    const std::string key = phase_key(ph) + "/" + f;
    // A result that is not final is passed over: the run is the clean one. So
    // is a failed copy of the player's info at a new sign-in that finds it not
    // cached: it is asked for again and copied.
    if (v.not_final_first || (key == "login/EOS_UserInfo_CopyUserInfo" && v.code == EOS_EResult::EOS_NotFound)) {
        e.silent = true;
        return e;
    }
    const sweep::Fact *own = fact(key);
    const sweep::Fact *all_calls = fact(phase_key(ph) + "/*");
    const sweep::Fact *any_phase = fact(f);
    e.silent = (own && own->silent) || (all_calls && all_calls->silent);
    const std::string c = std::to_string(code(v.code));
    auto line = [&](const std::string &prefix, const std::string &suffix = "") { e.lines.push_back({prefix, suffix}); };
    if (own && !own->closure.empty())
        e.told[own->closure] = {replace_all(own->told, "$", c)};
    const std::string coded = own && !own->line.empty() ? own->line : any_phase ? any_phase->line : "";
    if (!e.silent && !coded.empty())
        line("[EGS] " + coded + c);
    const bool signs_in = f == "EOS_Auth_Login" || f == "EOS_Auth_CopyUserAuthToken" || f == "EOS_Connect_Login" ||
                          f == "EOS_Connect_CreateUser";
    size_t k = static_cast<size_t>(site.k);

    if (f == "EOS_Initialize" || f == "EOS_Platform_Create") {
        // No platform: every later request is dropped and nothing is told.
        e.told = {{"init", {"false"}}};
        if (f == "EOS_Platform_Create")
            line("[EGS] EOS failed to create platform");
        line("[EGS] No EOS platform, create_lobby ignored");
    } else if (ph == "sign-in") {
        e.sign_in_failed = signs_in;
    } else if (ph == "login" && signs_in) {
        e.told["onStatus"].pop_back();
    } else if (ph == "subscribe") {
        // Subscriptions fail with no code; the line gives EOS_UnexpectedError.
        e.roots = f == "EOS_Lobby_AddNotifyJoinLobbyAccepted" ? 3 : 2;
        if (f == "EOS_Lobby_AddNotifyLobbyInviteReceived") {
            e.told.erase("onInvite");
            lose_join(e);
        } else if (f == "EOS_Lobby_AddNotifyLobbyInviteAccepted") {
            e.told.erase("onAccepted");
        }
    } else if (ph == "create" && f == "EOS_Lobby_CreateLobby") {
        // No lobby id: the game neither invites to it nor destroys it.
        e.told.erase("onDestroyed");
    } else if (ph == "send") {
        // A target id the SDK cannot read fails the send like any other failure.
        line("[EGS] Failed to send invite : ", f == "EOS_Lobby_SendInvite" ? c : "");
    } else if (n > 0) {
        lose_invitation(e, n);
        if (f == "EOS_EpicAccountId_FromString")
            line("[EGS] Failed to query the hoster's user info : ");
    } else if (ph == "accept") {
        lose_join(e);
    } else if (f == "EOS_Lobby_RejectInvite") {
        line("[EGS] Failed to reject invite ", " : " + c);
    } else if (ph == "overlay") {
        e.told.erase("onAccepted");
    } else if (ph == "leave") {
        line("[EGS] Can't leave lobby ", " : " + c);
    } else if (f == "EOS_Friends_GetFriendAtIndex" || (ph == "friends" && f == "EOS_EpicAccountId_ToString")) {
        // The sign-in made the first ToString call.
        size_t i = f == "EOS_Friends_GetFriendAtIndex" ? k - 1 : k - 2;
        edit_item(e.told, "onFriends", i, become_null);
        line("[EGS] Invalid friend id (index " + std::to_string(i) + ")");
    } else if (ph == "friends" && f == "EOS_UserInfo_QueryUserInfo") {
        // One earlier query asked for the player's own info at sign-in, three
        // for the senders of invitations.
        edit_item(e.told, "onFriends", k - 5, set_field("name"));
    } else if (ph == "friends" && f == "EOS_UserInfo_CopyUserInfo") {
        // Two copies at sign-in, three for the senders of invitations.
        edit_item(e.told, "onFriends", k - 6, set_field("name"));
    } else if (f == "EOS_Presence_QueryPresence" || f == "EOS_Presence_CopyPresence") {
        edit_item(e.told, "onFriends", k - 1, set_field("online", f == "EOS_Presence_CopyPresence" ? "false" : ""));
    } else if (f == "EOS_Connect_QueryExternalAccountMappings") {
        for (size_t i = 0; i < 3; ++i)  // every friend
            edit_item(e.told, "onFriends", i, set_field("productId"));
    } else if (f == "EOS_Connect_GetExternalAccountMapping" || f == "EOS_ProductUserId_ToString") {
        edit_item(e.told, "onFriends", k - 1, set_field("productId"));
    } else if (f == "EOS_Achievements_UnlockAchievements") {
        edit_item(e.told, "onAchievements", 0, set_field("unlock", "false"));
    } else if (f == "EOS_Achievements_CopyPlayerAchievementByIndex") {
        edit_item(e.told, "onAchievements", k - 1, become_null);
    }
    return e;
}

void FaultSweep::fail_site(const Site &site, const Variant &v, const Clean &clean)
{
    eos_sim::Failure failure = v.not_final_first ? eos_sim::Failure::retry() : eos_sim::Failure::once(v.code);
    eos_sim::inject(site.function, failure.on_call(site.k));
    play();

    // The failure hit the call it was meant for.
    std::vector<eos_sim::Call> calls = eos_sim::calls(site.function);
    ASSERT_GE(calls.size(), static_cast<size_t>(site.k));
    const eos_sim::Call &hit = calls[static_cast<size_t>(site.k - 1)];
    EXPECT_EQ(phase_of(hit.seq), site.phase);
    if (v.not_final_first) {
        ASSERT_FALSE(hit.deliveries.empty());
        EXPECT_EQ(hit.deliveries.front(), EOS_EResult::EOS_OperationWillRetry);
    } else if (!fails_without_code(site.function)) {
        bool reported = hit.result == v.code ||
                        std::find(hit.deliveries.begin(), hit.deliveries.end(), v.code) != hit.deliveries.end();
        EXPECT_TRUE(reported) << "the failure did not reach the call";
    }

    Expected e = expected_for(site, v, clean);
    Told told = canonical_told();
    if (!e.sign_in_failed) {
        EXPECT_EQ(told, e.told) << "told:\n" << show(told) << "expected:\n" << show(e.told);
    } else {
        EXPECT_EQ(told["init"], e.told["init"]);
        EXPECT_EQ(told["onLogin"], e.told["onLogin"]);
        // Whatever follows a failed sign-in, no request is answered twice, and
        // those that need no id from an earlier answer are answered once.
        for (const auto &[closure, calls] : told)
            EXPECT_LE(calls.size(), clean.told.count(closure) ? clean.told.at(closure).size() : 0u) << closure;
        for (const char *closure : {"onCreated", "onFriends", "onAchievements", "onOwned"})
            EXPECT_EQ(told[closure].size(), 1u) << closure;
    }

    std::vector<std::string> lines = canonical_lines();
    for (const Line &expected : e.lines)
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return expected.matches(l); }))
            << "no line " << expected.text();
    if (e.silent) {
        EXPECT_EQ(lines, clean.lines);
    }

    expect_clean(e.roots);
    p.exit();
    EXPECT_TRUE(eos_sim::faults().empty()) << eos_sim::faults().front();
}

// The phases each sweep fails, together every phase of the session.
const std::set<std::string> kSignIn = {"sign-in"};
const std::set<std::string> kOwnLobbies = {"subscribe", "create", "send", "leave", "destroy"};
const std::set<std::string> kInvitations = {"received-1", "accept", "received-2", "overlay", "received-3", "reject"};
const std::set<std::string> kServices = {"friends", "show-friends", "achievements", "ownership", "checkout"};
const std::set<std::string> kSession = {"refresh", "login"};

TEST_F(FaultSweep, TheCleanSessionTellsTheGameEverythingAndEveryPhaseIsSwept)
{
    Clean clean = clean_run();
    const Told expected = {
        {"init", {"true"}},
        {"onLogin", {"(0, '<epic:me>', 'Local Player', '<token>')"}},
        {"onCreated", {"('<lobby1>')"}},
        {"onInvite", {"('<invite1>', 'Alice')", "('<invite2>', 'Bob')", "('<invite3>', 'Carol')"}},
        {"onJoined", {"('<lobby2>', 'alice-key')"}},
        {"onAccepted", {"('<lobby3>', 'bob-key')"}},
        {"onLeft", {"(0)"}},
        {"onDestroyed", {"(0)"}},
        {"onFriends",
         {"([{epicId='<epic:alice>' name='Alice' productId='<puid:alice>' online=true } "
          "{epicId='<epic:bob>' name='Bob' productId='<puid:bob>' online=false } "
          "{epicId='<epic:carol>' name='Carol' productId='<puid:carol>' online=false } ])"}},
        {"onAchievements",
         {"([{id='first_win' unlock=true } {id='explorer' unlock=true } {id='dawn' unlock=true } ])"}},
        {"onOwned", {"(['item_sword' ])"}},
        {"onStatus", {"(2)", "(0)", "(2)"}},
        {"onRelogin", {"(0, '<epic:me>', 'Local Player', '<token>')"}},
    };
    EXPECT_EQ(clean.told, expected) << show(clean.told);

    // Every options struct the library fills, in every call the session makes, carries the SDK's version.
    EXPECT_EQ(clean.versions, kApiVersions);

    std::set<std::string> swept;
    for (const auto *group : {&kSignIn, &kOwnLobbies, &kInvitations, &kServices, &kSession})
        swept.insert(group->begin(), group->end());
    std::set<std::string> reached;
    size_t failable = 0;
    for (const Site &site : clean.sites)
        if (can_fail(site.function) && !site.fails_cleanly) {
            reached.insert(site.phase);
            ++failable;
            if (!in_a_table(site.phase, site.function))
                ADD_FAILURE() << site.function << " #" << site.k << " is not swept (" << site.phase
                              << "): add its facts to its subsystem's table in tests/sweep/";
        }
    EXPECT_EQ(reached, swept);
    // And every fact is of a call the session makes, in its phase when it names one.
    std::set<std::string> made;
    for (const Site &site : clean.sites) {
        made.insert(site.function);
        made.insert(phase_key(site.phase) + "/" + site.function);
        made.insert(phase_key(site.phase) + "/*");
    }
    for (const sweep::Table &table : sweep::tables())
        for (const sweep::Fact &f : table.facts)
            EXPECT_TRUE(made.count(f.site)) << f.site << " (" << table.subsystem << ") is not a call the session makes";
    std::printf("[ sweep    ] the session makes %zu EOS calls, %zu of them can fail\n", clean.sites.size(), failable);
}

TEST_F(FaultSweep, SignIn) { sweep(kSignIn); }

TEST_F(FaultSweep, LobbiesOfItsOwn) { sweep(kOwnLobbies); }

TEST_F(FaultSweep, InvitationsReceivedAcceptedAndRejected) { sweep(kInvitations); }

TEST_F(FaultSweep, FriendsAchievementsAndCommerce) { sweep(kServices); }

TEST_F(FaultSweep, RefreshAndSigningInAgain) { sweep(kSession); }

}  // namespace
