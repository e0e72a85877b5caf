// Shared by the tests of the EOS SDK simulator itself, which drive it through the EOS_* C API
// and the eos_sim controls: completion recorders and a fixture with a started platform.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <eos_sim.h>

namespace simtest {

using R = EOS_EResult;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// True while the fixture is inside EOS_Platform_Tick, where every completion must run.
inline bool g_in_tick = false;

// Every delivery of one request; its ClientData points at one of these.
struct Got {
    std::vector<R> codes;
    std::vector<std::string> texts;   // LobbyId / InviteId, "<null>" when null
    std::vector<const void *> users;  // LocalUserId

    template <class Info> static Got *base(const Info *i)
    {
        Got *g = static_cast<Got *>(i->ClientData);
        g->codes.push_back(i->ResultCode);
        EXPECT_TRUE(g_in_tick) << "a completion ran outside EOS_Platform_Tick";
        return g;
    }
};

inline std::string text_or_null(const char *s) { return s ? s : "<null>"; }

inline void EOS_CALL on_auth(const EOS_Auth_LoginCallbackInfo *i) { Got::base(i)->users.push_back(i->LocalUserId); }
inline void EOS_CALL on_connect(const EOS_Connect_LoginCallbackInfo *i)
{
    Got::base(i)->users.push_back(i->LocalUserId);
}
template <class Info> void EOS_CALL on_code(const Info *i) { Got::base(i); }
template <class Info> void EOS_CALL on_lobby(const Info *i) { Got::base(i)->texts.push_back(text_or_null(i->LobbyId)); }

// The last completion of a request, copied whole (its pointers are only valid during the call).
template <class Info> struct Last {
    int calls = 0;
    R result = R::EOS_UnexpectedError;
    Info info{};
};
template <class Info> void EOS_CALL capture(const Info *data)
{
    auto *last = static_cast<Last<Info> *>(data->ClientData);
    EXPECT_TRUE(g_in_tick) << "a completion ran outside EOS_Platform_Tick";
    ++last->calls;
    last->result = data->ResultCode;
    last->info = *data;
}

inline EOS_EResult initialize(const char *name = "tests")
{
    EOS_InitializeOptions o{};
    o.ApiVersion = EOS_INITIALIZE_API_LATEST;
    o.ProductName = name;
    o.ProductVersion = "1.0";
    return EOS_Initialize(&o);
}

inline EOS_Platform_Options platform_options(uint64_t flags = EOS_PF_DISABLE_OVERLAY)
{
    EOS_Platform_Options o{};
    o.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST;
    o.ProductId = "product-1";
    o.SandboxId = "sandbox-1";
    o.DeploymentId = "deployment-1";
    o.ClientCredentials.ClientId = "client-1";
    o.ClientCredentials.ClientSecret = "secret-1";
    o.Flags = flags;
    return o;
}

// Ticks `platform` `n` times, marking the stretch in which completions may run.
inline void tick_platform(EOS_HPlatform platform, int n = 1)
{
    for (int i = 0; i < n; ++i) {
        g_in_tick = true;
        EOS_Platform_Tick(platform);
        g_in_tick = false;
    }
}

inline EOS_EpicAccountId epic(const char *name) { return eos_sim::epic_account_id(name); }
inline EOS_ProductUserId puid(const char *name) { return eos_sim::product_user_id(name); }

// An initialized SDK and a platform in the world `world()`: the local player "me" and alice
// and bob (display names "Me", "Alice", "Bob"), and newbie, without a name or a Connect user.
// Nobody is signed in. Ends with no simulator fault unless `expect_faults`.
class Sim : public testing::Test {
public:
    void SetUp() override
    {
        eos_sim::reset();
        eos_sim::set_world(world());
        ASSERT_EQ(initialize(), R::EOS_Success);
        auto o = platform_options(flags());
        platform = EOS_Platform_Create(&o);
        ASSERT_NE(platform, nullptr);
        auth = EOS_Platform_GetAuthInterface(platform);
        connect = EOS_Platform_GetConnectInterface(platform);
        user_info = EOS_Platform_GetUserInfoInterface(platform);
        lobby = EOS_Platform_GetLobbyInterface(platform);
    }

    void TearDown() override
    {
        if (!expect_faults) {
            EXPECT_THAT(eos_sim::faults(), IsEmpty());
        }
        eos_sim::reset();
    }

    virtual eos_sim::World world() const
    {
        return eos_sim::parse_world(nlohmann::json::parse(R"({"local_account": "me", "accounts": [
          {"name": "me", "display_name": "Me"}, {"name": "alice", "display_name": "Alice"},
          {"name": "bob", "display_name": "Bob"}, {"name": "newbie", "product_user_id": null}]})"),
                                    "the fixture's world");
    }
    virtual uint64_t flags() const { return EOS_PF_DISABLE_OVERLAY; }

    void tick(int n = 1) { tick_platform(platform, n); }

    void login(Got *got, EOS_ELoginCredentialType type = EOS_ELoginCredentialType::EOS_LCT_AccountPortal,
               const char *id = nullptr, const char *token = nullptr, int version = EOS_AUTH_LOGIN_API_LATEST,
               EOS_Auth_OnLoginCallback cb = on_auth)
    {
        EOS_Auth_Credentials c{};
        c.ApiVersion = EOS_AUTH_CREDENTIALS_API_LATEST;
        c.Type = type;
        c.Id = id;
        c.Token = token;
        EOS_Auth_LoginOptions o{};
        o.ApiVersion = version;
        o.Credentials = &c;
        o.ScopeFlags = EOS_EAuthScopeFlags::EOS_AS_BasicProfile | EOS_EAuthScopeFlags::EOS_AS_Presence;
        EOS_Auth_Login(auth, &o, got, cb);
    }

    EOS_EResult copy_user_info(EOS_EpicAccountId target, EOS_UserInfo **out,
                               int version = EOS_USERINFO_COPYUSERINFO_API_LATEST)
    {
        EOS_UserInfo_CopyUserInfoOptions o{version, epic("me"), target};
        return EOS_UserInfo_CopyUserInfo(user_info, &o, out);
    }

    void query_user_info(EOS_EpicAccountId target, void *client_data,
                         EOS_UserInfo_OnQueryUserInfoCallback cb = on_code<EOS_UserInfo_QueryUserInfoCallbackInfo>)
    {
        EOS_UserInfo_QueryUserInfoOptions o{EOS_USERINFO_QUERYUSERINFO_API_LATEST, epic("me"), target};
        EOS_UserInfo_QueryUserInfo(user_info, &o, client_data, cb);
    }

    void create_lobby(Got *got, uint32_t max_members = 10, int version = EOS_LOBBY_CREATELOBBY_API_LATEST,
                      EOS_ProductUserId user = puid("me"))
    {
        EOS_Lobby_CreateLobbyOptions o{};
        o.ApiVersion = version;
        o.LocalUserId = user;
        o.MaxLobbyMembers = max_members;
        o.PermissionLevel = EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY;
        o.bPresenceEnabled = EOS_TRUE;
        o.bAllowInvites = EOS_TRUE;
        EOS_Lobby_CreateLobby(lobby, &o, got, on_lobby<EOS_Lobby_CreateLobbyCallbackInfo>);
    }

    EOS_HPlatform platform = nullptr;
    EOS_HAuth auth = nullptr;
    EOS_HConnect connect = nullptr;
    EOS_HUserInfo user_info = nullptr;
    EOS_HLobby lobby = nullptr;
    bool expect_faults = false;
};

}  // namespace simtest
