// The simulator's account ids, sign-in (Auth and Connect), user info and Connect mappings.
#include "sim_test_util.h"

#include <iterator>
#include <utility>

namespace {

using namespace simtest;

// Tests the simulator's account identities: how epic and product user ids are formed and shared as
// handles, the string buffer rules of ToString and the mapping getters, Auth login per credential
// type, Connect login with an Auth-issued token, user info queries, and Connect's two mapping
// caches. Most tests queue asynchronous calls, run tick() once, and then check the result codes
// and user ids collected in Got records. The Mappings fixture signs in "me" before each test. Its
// helpers run one external account query and read the external account cache, so tests can compare
// the results with puid handles.
std::string epic_text(const std::string &account)
{
    // Searches the world's account list by name and returns an empty string when no account
    // matches.
    for (const auto &a : eos_sim::get_world().accounts)
        if (a.name == account)
            return a.epic_id;
    return {};
}

TEST_F(Sim, IdHandlesAreInternedAndShareTheSdksOwnHandle)
{
    Got got;
    login(&got);
    tick();
    const std::string text = epic_text("me");
    // The epic id text is exactly EOS_EPICACCOUNTID_MAX_LENGTH lowercase hex digits.
    ASSERT_EQ(text.size(), size_t{EOS_EPICACCOUNTID_MAX_LENGTH});
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    EOS_EpicAccountId a = EOS_EpicAccountId_FromString(text.c_str());
    // A fresh copy of the same text yields the same pointer, so handles are interned by content,
    // not by the address of the string.
    EXPECT_EQ(a, EOS_EpicAccountId_FromString(std::string(text).c_str()));
    EXPECT_EQ(a, got.users[0]) << "the login's LocalUserId is the same handle";
    EXPECT_EQ(EOS_EpicAccountId_IsValid(a), EOS_TRUE);
    EXPECT_EQ(EOS_EpicAccountId_FromString(nullptr), nullptr);
    EXPECT_EQ(EOS_EpicAccountId_FromString(""), nullptr);
    EXPECT_EQ(EOS_EpicAccountId_IsValid(nullptr), EOS_FALSE);
    // Ids that differ by one character get distinct handles.
    EXPECT_NE(EOS_ProductUserId_FromString("abc"), EOS_ProductUserId_FromString("abd"));
    // derive_id is deterministic and gives different results for different inputs.
    EXPECT_EQ(eos_sim::derive_id("x"), eos_sim::derive_id("x"));
    EXPECT_NE(eos_sim::derive_id("x"), eos_sim::derive_id("y"));
}

TEST_F(Sim, ToStringFollowsTheBufferRules)
{
    EOS_ProductUserId id = puid("alice");
    char buf[64];
    // 33 is 32 characters plus the terminator. The null-argument cases return before the length is
    // checked.
    int32_t len = 33;
    EXPECT_EQ(EOS_ProductUserId_ToString(id, nullptr, &len), R::EOS_InvalidParameters);
    EXPECT_EQ(EOS_ProductUserId_ToString(id, buf, nullptr), R::EOS_InvalidParameters);
    EXPECT_EQ(EOS_ProductUserId_ToString(nullptr, buf, &len), R::EOS_InvalidUser);
    len = 32;
    // A 32-byte length is one short, so the call fails and writes the needed size, 33, back into
    // len.
    EXPECT_EQ(EOS_ProductUserId_ToString(id, buf, &len), R::EOS_LimitExceeded);
    EXPECT_EQ(len, 33);
    len = 64;
    ASSERT_EQ(EOS_ProductUserId_ToString(id, buf, &len), R::EOS_Success);
    // On success len is set to the bytes written including the terminator, not left at the
    // buffer's 64.
    EXPECT_EQ(len, 33);
    // This relies on alice being the world's second account.
    EXPECT_EQ(std::string(buf), eos_sim::get_world().accounts[1].product_user_id);
}

// Developer logins name their account by the token; other kinds sign in the login account.
TEST_F(Sim, AuthLoginChecksItsCredentialsByKind)
{
    using T = EOS_ELoginCredentialType;
    // Each case runs one login. The login account matters only for the kinds that sign in the
    // preset account.
    struct Case {
        T type;
        const char *id, *token;
        const char *login_account;  // set_login_account() before the call
        R want;
        const char *who;  // the account signed in
    } cases[] = {
        {T::EOS_LCT_Developer, "localhost:6547", "alice", "", R::EOS_Success, "alice"},
        {T::EOS_LCT_Developer, "localhost:6547", "mallory", "", R::EOS_InvalidCredentials, nullptr},
        {T::EOS_LCT_Developer, "localhost", "alice", "", R::EOS_InvalidParameters, nullptr},
        {T::EOS_LCT_AccountPortal, nullptr, nullptr, "", R::EOS_Success, "me"},
        {T::EOS_LCT_RefreshToken, nullptr, "refresh", "bob", R::EOS_Success, "bob"},
        {T::EOS_LCT_ExchangeCode, "id-not-allowed", "code", "", R::EOS_InvalidParameters, nullptr},
        {T::EOS_LCT_DeviceCode, nullptr, nullptr, "", R::EOS_InvalidParameters, nullptr},
        {T::EOS_LCT_AccountPortal, "someone@example.com", nullptr, "", R::EOS_InvalidParameters, nullptr},
        {T::EOS_LCT_AccountPortal, nullptr, "token", "", R::EOS_InvalidParameters, nullptr},
        {T::EOS_LCT_AccountPortal, "", "", "", R::EOS_InvalidParameters, nullptr},  // null, not empty
    };
    // All logins are queued before one tick, and each case sets its own login account just before
    // its call. Distinct results therefore show that the account is chosen when login is called,
    // not when tick runs.
    std::vector<Got> got(std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        eos_sim::set_login_account(cases[i].login_account);
        login(&got[i], cases[i].type, cases[i].id, cases[i].token);
    }
    tick();
    for (size_t i = 0; i < got.size(); ++i) {
        // Each login must report exactly one code.
        EXPECT_THAT(got[i].codes, ElementsAre(cases[i].want)) << "case " << i;
        if (cases[i].who) {
            // Only successful cases name an account, and that account must be the callback's user.
            EXPECT_EQ(got[i].users.at(0), epic(cases[i].who)) << "case " << i;
        }
    }
}

// The first-login flow through EOS_Connect_CreateUser is played by login_test.
TEST_F(Sim, ConnectLoginTakesOnlyATokenAuthIssued)
{
    // Signs "me" in directly, with no login callback, so an Auth token exists to copy.
    eos_sim::sign_in("me");
    EOS_Auth_CopyUserAuthTokenOptions to{EOS_AUTH_COPYUSERAUTHTOKEN_API_LATEST};
    EOS_Auth_Token *t = nullptr;
    ASSERT_EQ(EOS_Auth_CopyUserAuthToken(auth, &to, epic("me"), &t), R::EOS_Success);
    Got good, bogus;
    // The real access token and a made-up string are both queued before the single tick.
    for (auto [text, got] : {std::pair<const char *, Got *>{t->AccessToken, &good}, {"not-a-token", &bogus}}) {
        EOS_Connect_Credentials c{EOS_CONNECT_CREDENTIALS_API_LATEST, text, EOS_EExternalCredentialType::EOS_ECT_EPIC};
        EOS_Connect_LoginOptions o{EOS_CONNECT_LOGIN_API_LATEST, &c, nullptr};
        EOS_Connect_Login(connect, &o, got, on_connect);
    }
    EOS_Auth_Token_Release(t);
    tick();
    EXPECT_THAT(good.codes, ElementsAre(R::EOS_Success));
    // A successful Connect login reports me's product user id.
    EXPECT_THAT(good.users, ElementsAre(puid("me")));
    EXPECT_THAT(bogus.codes, ElementsAre(R::EOS_InvalidAuth));
}

TEST_F(Sim, UserInfoIsKnownOnlyAfterAQueryThePlayersOwnIncluded)
{
    Got signed_in;
    login(&signed_in);
    tick();
    ASSERT_THAT(signed_in.codes, ElementsAre(R::EOS_Success));
    EOS_UserInfo *info = nullptr;
    // Nothing is cached before a query, not even the signed-in player's own info.
    EXPECT_EQ(copy_user_info(epic("bob"), &info), R::EOS_NotFound);
    EXPECT_EQ(copy_user_info(epic("me"), &info), R::EOS_NotFound);
    Got got;
    for (const char *who : {"bob", "me", "newbie"})
        query_user_info(epic(who), &got);
    // An all-f id belongs to no account, so its query fails. Codes come back in call order.
    query_user_info(EOS_EpicAccountId_FromString("ffffffffffffffffffffffffffffffff"), &got);
    tick();
    EXPECT_THAT(got.codes, ElementsAre(R::EOS_Success, R::EOS_Success, R::EOS_Success, R::EOS_NotFound));
    // newbie has no display name, so a null is expected. text_or_null lets a null and a string be
    // compared.
    for (auto [who, name] : {std::pair{"bob", "Bob"}, {"me", "Me"}, {"newbie", nullptr}}) {
        ASSERT_EQ(copy_user_info(epic(who), &info), R::EOS_Success) << who;
        EXPECT_EQ(info->ApiVersion, EOS_USERINFO_COPYUSERINFO_API_LATEST);
        EXPECT_EQ(info->UserId, epic(who));
        EXPECT_EQ(text_or_null(info->DisplayName), text_or_null(name));
        EOS_UserInfo_Release(info);
    }
}

class Mappings : public Sim {
protected:
    void SetUp() override
    {
        Sim::SetUp();
        eos_sim::sign_in("me");
    }
    // The count is passed apart from the ids so tests can send a count that disagrees with the
    // list. An empty list is sent as a null pointer. The helper ticks and checks that exactly one
    // callback arrived for me.
    EOS_EResult query_external(const std::vector<const char *> &ids, uint32_t count)
    {
        Last<EOS_Connect_QueryExternalAccountMappingsCallbackInfo> got;
        EOS_Connect_QueryExternalAccountMappingsOptions o{
            EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_API_LATEST, puid("me"), EOS_EExternalAccountType::EOS_EAT_EPIC,
            ids.empty() ? nullptr : const_cast<const char **>(ids.data()), count};
        EOS_Connect_QueryExternalAccountMappings(connect, &o, &got,
                                                 capture<EOS_Connect_QueryExternalAccountMappingsCallbackInfo>);
        tick();
        EXPECT_EQ(got.calls, 1);
        EXPECT_EQ(got.info.LocalUserId, puid("me"));
        return got.result;
    }
    // Reads the external account cache at once, returning null for an id with no cached mapping.
    EOS_ProductUserId external(const std::string &epic_id)
    {
        EOS_Connect_GetExternalAccountMappingsOptions o{EOS_CONNECT_GETEXTERNALACCOUNTMAPPING_API_LATEST, puid("me"),
                                                        EOS_EExternalAccountType::EOS_EAT_EPIC, epic_id.c_str()};
        return EOS_Connect_GetExternalAccountMapping(connect, &o);
    }
};

TEST_F(Mappings, ProductUserIdMappingsFollowTheQueryAndBufferRules)
{
    EOS_Connect_GetProductUserIdMappingOptions get{EOS_CONNECT_GETPRODUCTUSERIDMAPPING_API_LATEST, puid("me"),
                                                   EOS_EExternalAccountType::EOS_EAT_EPIC, puid("alice")};
    // 33 bytes is enough for alice's 32-character id, but not for the largest possible external
    // id.
    char buf[33];
    int32_t len = 33;
    // Before any query, the lookup fails even with a sufficient buffer.
    EXPECT_EQ(EOS_Connect_GetProductUserIdMapping(connect, &get, buf, &len), R::EOS_NotFound);

    EOS_ProductUserId ids[1] = {puid("alice")};
    EOS_Connect_QueryProductUserIdMappingsOptions q{EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_API_LATEST, puid("me"),
                                                    EOS_EExternalAccountType::EOS_EAT_EPIC, ids, 1};
    Got got;
    EOS_Connect_QueryProductUserIdMappings(connect, &q, &got,
                                           on_code<EOS_Connect_QueryProductUserIdMappingsCallbackInfo>);
    tick();
    ASSERT_THAT(got.codes, ElementsAre(R::EOS_Success));

    // The buffer must hold any external account id, not only this one.
    EXPECT_EQ(EOS_Connect_GetProductUserIdMapping(connect, &get, buf, &len), R::EOS_LimitExceeded);
    // The needed size reported back is the maximum id length plus the terminator.
    EXPECT_EQ(len, EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH + 1);
    char big[EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH + 1];
    // The size check uses len, not the real array size, so a short len still fails.
    len = 10;
    EXPECT_EQ(EOS_Connect_GetProductUserIdMapping(connect, &get, big, &len), R::EOS_LimitExceeded);
    len = sizeof big;
    EXPECT_EQ(EOS_Connect_GetProductUserIdMapping(connect, &get, nullptr, &len), R::EOS_InvalidParameters);
    ASSERT_EQ(EOS_Connect_GetProductUserIdMapping(connect, &get, big, &len), R::EOS_Success);
    // After success len holds the actual id length plus the terminator.
    EXPECT_EQ(len, 33);
    // The mapped text is alice's epic id, so it parses back to her handle.
    EXPECT_EQ(EOS_EpicAccountId_FromString(big), epic("alice"));
    get.TargetProductUserId = puid("bob");
    len = sizeof big;
    EXPECT_EQ(EOS_Connect_GetProductUserIdMapping(connect, &get, big, &len), R::EOS_NotFound) << "not queried";

    // The other kind of mapping is cached apart: alice's external account mapping is not known,
    // and querying bob's does not make his product user id mapping known.
    EXPECT_EQ(external(epic_text("alice")), nullptr);
    ASSERT_EQ(query_external({epic_text("bob").c_str()}, 1), R::EOS_Success);
    EXPECT_EQ(external(epic_text("bob")), puid("bob"));
    len = sizeof big;
    EXPECT_EQ(EOS_Connect_GetProductUserIdMapping(connect, &get, big, &len), R::EOS_NotFound);
}

TEST_F(Mappings, ExternalMappingsCoverOnlyQueriedAccountsWithAConnectUser)
{
    const std::string alice = epic_text("alice"), bob = epic_text("bob"), newbie = epic_text("newbie");
    EXPECT_EQ(external(alice), nullptr) << "not queried yet";
    // An empty query succeeds.
    EXPECT_EQ(query_external({}, 0), R::EOS_Success);

    // More than 128 ids, or a hole in the list, are refused and cache nothing.
    std::vector<const char *> ids(EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_MAX_ACCOUNT_IDS + 1, alice.c_str());
    // 129 copies of alice's id is one over the limit.
    EXPECT_EQ(query_external(ids, uint32_t(ids.size())), R::EOS_InvalidParameters);
    EXPECT_EQ(query_external({alice.c_str(), nullptr}, 2), R::EOS_InvalidParameters);
    EXPECT_EQ(external(alice), nullptr);
    // Exactly 128 ids are accepted, duplicates included, and the query fills alice's mapping.
    EXPECT_EQ(query_external(ids, uint32_t(ids.size() - 1)), R::EOS_Success);
    EXPECT_EQ(external(alice), puid("alice"));

    ASSERT_EQ(query_external({newbie.c_str()}, 1), R::EOS_Success);
    EXPECT_EQ(external(newbie), nullptr) << "newbie never created a Connect user";
    EXPECT_EQ(external(bob), nullptr) << "bob was never queried";
    // The simulator logs each call's options as JSON. The last query sent only newbie's id.
    auto call = eos_sim::calls("EOS_Connect_QueryExternalAccountMappings").back();
    EXPECT_EQ(call.options["ExternalAccountIds"], nlohmann::json::array({newbie}));
    // The account type is logged as the enum's integer value.
    EXPECT_EQ(call.options["AccountIdType"], static_cast<int>(EOS_EExternalAccountType::EOS_EAT_EPIC));
}

}  // namespace
