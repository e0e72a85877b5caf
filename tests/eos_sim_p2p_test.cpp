// The simulator's P2P interface on its own, through the bare EOS_P2P_* calls: two players on two
// platforms of one process and the world's scripted peers; the NAT and relay rules; every close
// reason; the documented limits and queues; and links that lose, duplicate and reorder packets,
// over which reliable packets still arrive exactly once (in order where asked), replayed exactly
// for a seed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "sim_test_util.h"

namespace {

using namespace simtest;
using CR = EOS_EConnectionClosedReason;
using PR = EOS_EPacketReliability;

// Value-initialising the id zeroes SocketName, and copying at most one byte less than the array
// keeps a terminator. A longer name is cut short, so the test that needs an unterminated name
// fills the bytes by hand after calling this.
EOS_P2P_SocketId sock(const char *name)
{
    EOS_P2P_SocketId s{};
    s.ApiVersion = EOS_P2P_SOCKETID_API_LATEST;
    std::strncpy(s.SocketName, name, sizeof s.SocketName - 1);
    return s;
}

// Finds the name by comparing the id with puid() of each known name in turn. An id not among these
// six prints as "?", so any new scripted account has to be added here for its lines to read
// correctly.
std::string name_of(EOS_ProductUserId id)
{
    for (const char *n : {"me", "alice", "bob", "echo", "ticker", "caller"})
        if (id == puid(n))
            return n;
    return "?";
}

// What one player's listeners heard, one line each: "request alice game",
// "established alice game new direct", "interrupted alice game", "closed alice game 3".
struct Heard {
    std::vector<std::string> lines;
    std::vector<std::string> queue_full;
};

// Each connection callback checks g_in_tick, so the notification must arrive during a platform
// tick and never from inside the call that caused it. ClientData is the Heard passed to listen().
void EOS_CALL on_request(const EOS_P2P_OnIncomingConnectionRequestInfo *i)
{
    EXPECT_TRUE(g_in_tick);
    static_cast<Heard *>(i->ClientData)
        ->lines.push_back("request " + name_of(i->RemoteUserId) + " " + i->SocketId->SocketName);
}
void EOS_CALL on_established(const EOS_P2P_OnPeerConnectionEstablishedInfo *i)
{
    EXPECT_TRUE(g_in_tick);
    // "again" marks a reconnection after an interruption, and "relayed" marks a relayed path. The
    // tests match these words to tell a first connection from a restored one and a direct path
    // from a relayed one.
    const bool again = i->ConnectionType == EOS_EConnectionEstablishedType::EOS_CET_Reconnection;
    const bool relayed = i->NetworkType == EOS_ENetworkConnectionType::EOS_NCT_RelayedConnection;
    static_cast<Heard *>(i->ClientData)
        ->lines.push_back("established " + name_of(i->RemoteUserId) + " " + i->SocketId->SocketName +
                          (again ? " again" : " new") + (relayed ? " relayed" : " direct"));
}
void EOS_CALL on_interrupted(const EOS_P2P_OnPeerConnectionInterruptedInfo *i)
{
    EXPECT_TRUE(g_in_tick);
    static_cast<Heard *>(i->ClientData)
        ->lines.push_back("interrupted " + name_of(i->RemoteUserId) + " " + i->SocketId->SocketName);
}
void EOS_CALL on_closed(const EOS_P2P_OnRemoteConnectionClosedInfo *i)
{
    EXPECT_TRUE(g_in_tick);
    static_cast<Heard *>(i->ClientData)
        ->lines.push_back("closed " + name_of(i->RemoteUserId) + " " + i->SocketId->SocketName + " " +
                          std::to_string(static_cast<int>(i->Reason)));
}
// This callback does not check g_in_tick. It records the overflowing packet's local user and byte
// count.
void EOS_CALL on_queue_full(const EOS_P2P_OnIncomingPacketQueueFullInfo *i)
{
    static_cast<Heard *>(i->ClientData)
        ->queue_full.push_back(name_of(i->OverflowPacketLocalUserId) + " " +
                               std::to_string(i->OverflowPacketSizeBytes));
}

// One packet as receive() returns it, with the peer shown through name_of() and the payload copied
// out as written.
struct Received {
    std::string peer, socket;
    uint8_t channel = 0;
    std::string data;
};

// Two players: "me" on `platform` and "alice" on a second platform, both signed in; "bob" has
// no game; "echo" and "ticker" are scripted peers.
class P2P : public Sim {
protected:
    // Adds the two scripted accounts on top of the base world. echo sends back whatever it gets,
    // and ticker sends once every 5 ticks, 3 times. The timeouts drive the close tests: 45 ticks
    // outlast the 40-tick connect timeout, and 35 ticks outlast the 30-tick reconnect timeout.
    eos_sim::World world() const override
    {
        auto w = Sim::world();
        for (const char *n : {"echo", "ticker"}) {
            eos_sim::Account a;
            a.name = n;
            w.accounts.push_back(a);
        }
        eos_sim::P2PPeer echo;
        echo.echo = true;
        eos_sim::P2PPeer ticker;
        ticker.send_every = 5;
        ticker.send_count = 3;
        w.p2p.accounts["echo"].peer = echo;
        w.p2p.accounts["ticker"].peer = ticker;
        w.p2p.connect_timeout_ticks = 40;
        w.p2p.reconnect_timeout_ticks = 30;
        return w;
    }

    // The second platform is built from the same options, so both players live in one process.
    // Both users sign in before listen() registers anything, and each handle only listens for its
    // own user.
    void SetUp() override
    {
        Sim::SetUp();
        auto o = platform_options();
        platform2 = EOS_Platform_Create(&o);
        ASSERT_NE(platform2, nullptr);
        p2p = EOS_Platform_GetP2PInterface(platform);
        p2p2 = EOS_Platform_GetP2PInterface(platform2);
        eos_sim::sign_in("me");
        eos_sim::sign_in("alice");
        listen(p2p, "me", &mine);
        listen(p2p2, "alice", &hers);
    }

    // Only "alice" maps to the second platform. Every other name, bob included, goes to the first
    // platform's interface.
    EOS_HP2P handle(const char *user) { return std::string(user) == "alice" ? p2p2 : p2p; }

    // The four connection notifications are filtered by the local user. The queue-full one takes
    // no user, so it fires for that handle as a whole. A failing ASSERT here returns only from
    // this helper, not from the test.
    void listen(EOS_HP2P h, const char *user, Heard *heard)
    {
        EOS_P2P_AddNotifyPeerConnectionRequestOptions r{EOS_P2P_ADDNOTIFYPEERCONNECTIONREQUEST_API_LATEST, puid(user),
                                                        nullptr};
        ASSERT_NE(EOS_P2P_AddNotifyPeerConnectionRequest(h, &r, heard, on_request), EOS_INVALID_NOTIFICATIONID);
        EOS_P2P_AddNotifyPeerConnectionEstablishedOptions e{EOS_P2P_ADDNOTIFYPEERCONNECTIONESTABLISHED_API_LATEST,
                                                            puid(user), nullptr};
        ASSERT_NE(EOS_P2P_AddNotifyPeerConnectionEstablished(h, &e, heard, on_established), 0u);
        EOS_P2P_AddNotifyPeerConnectionInterruptedOptions i{EOS_P2P_ADDNOTIFYPEERCONNECTIONINTERRUPTED_API_LATEST,
                                                            puid(user), nullptr};
        ASSERT_NE(EOS_P2P_AddNotifyPeerConnectionInterrupted(h, &i, heard, on_interrupted), 0u);
        EOS_P2P_AddNotifyPeerConnectionClosedOptions c{EOS_P2P_ADDNOTIFYPEERCONNECTIONCLOSED_API_LATEST, puid(user),
                                                       nullptr};
        ASSERT_NE(EOS_P2P_AddNotifyPeerConnectionClosed(h, &c, heard, on_closed), 0u);
        EOS_P2P_AddNotifyIncomingPacketQueueFullOptions q{EOS_P2P_ADDNOTIFYINCOMINGPACKETQUEUEFULL_API_LATEST};
        ASSERT_NE(EOS_P2P_AddNotifyIncomingPacketQueueFull(h, &q, heard, on_queue_full), 0u);
    }

    // Both platforms tick, `n` times each.
    void ticks(int n = 1)
    {
        // Each round ticks the two platforms in a fixed order: first platform, then second.
        for (int i = 0; i < n; ++i) {
            tick_platform(platform);
            tick_platform(platform2);
        }
    }

    // The socket defaults to "game", the socket connect_players() uses.
    R accept(const char *local, const char *remote, const char *socket = "game")
    {
        const auto s = sock(socket);
        EOS_P2P_AcceptConnectionOptions o{EOS_P2P_ACCEPTCONNECTION_API_LATEST, puid(local), puid(remote), &s};
        return EOS_P2P_AcceptConnection(handle(local), &o);
    }

    // A null socket sends a null SocketId, which the close-reason test uses to close every socket
    // with a peer at once. The sock("") call only gives `s` a value to stay in scope.
    R close(const char *local, const char *remote, const char *socket = "game")
    {
        const auto s = sock(socket ? socket : "");
        EOS_P2P_CloseConnectionOptions o{EOS_P2P_CLOSECONNECTION_API_LATEST, puid(local), puid(remote),
                                         socket ? &s : nullptr};
        return EOS_P2P_CloseConnection(handle(local), &o);
    }

    // The defaults are reliable ordered, channel 0 and socket "game", with delayed delivery
    // allowed and auto-accept on. With delayed=false, a packet sent before the connection is up is
    // counted as dropped. With no_auto_accept=true, a send on a socket that was never accepted
    // returns EOS_NoConnection.
    R send(const char *from, const char *to, const std::string &data, PR mode = PR::EOS_PR_ReliableOrdered,
           uint8_t channel = 0, const char *socket = "game", bool delayed = true, bool no_auto_accept = false)
    {
        const auto s = sock(socket);
        EOS_P2P_SendPacketOptions o{};
        o.ApiVersion = EOS_P2P_SENDPACKET_API_LATEST;
        o.LocalUserId = puid(from);
        o.RemoteUserId = puid(to);
        o.SocketId = &s;
        o.Channel = channel;
        o.DataLengthBytes = static_cast<uint32_t>(data.size());
        o.Data = data.data();
        o.bAllowDelayedDelivery = delayed ? EOS_TRUE : EOS_FALSE;
        o.Reliability = mode;
        o.bDisableAutoAcceptConnection = no_auto_accept ? EOS_TRUE : EOS_FALSE;
        return EOS_P2P_SendPacket(handle(from), &o);
    }

    // A null channel takes the next packet from any channel. EOS_NotFound means the inbox is empty
    // and yields nullopt. Any other failure fails the test, but a Received is still built from
    // whatever was written.
    std::optional<Received> receive(const char *user, uint32_t room = EOS_P2P_MAX_PACKET_SIZE,
                                    const uint8_t *channel = nullptr)
    {
        EOS_P2P_ReceivePacketOptions o{EOS_P2P_RECEIVEPACKET_API_LATEST, puid(user), room, channel};
        EOS_ProductUserId peer = nullptr;
        EOS_P2P_SocketId socket{};
        uint8_t got_channel = 0;
        std::vector<char> buffer(room + 1);
        uint32_t written = 0;
        const R r = EOS_P2P_ReceivePacket(handle(user), &o, &peer, &socket, &got_channel, buffer.data(), &written);
        if (r == R::EOS_NotFound)
            return std::nullopt;
        EXPECT_EQ(r, R::EOS_Success);
        return Received{name_of(peer), socket.SocketName, got_channel, std::string(buffer.data(), written)};
    }

    // Pops packets until none are left, across all channels and peers, in the order the platform
    // hands them out.
    std::vector<std::string> drain(const char *user)
    {
        std::vector<std::string> out;
        while (auto r = receive(user))
            out.push_back(r->data);
        return out;
    }

    // me and alice connected on "game".
    void connect_players()
    {
        ASSERT_EQ(accept("me", "alice"), R::EOS_Success);
        ASSERT_EQ(accept("alice", "me"), R::EOS_Success);
        ticks(3);
        ASSERT_THAT(mine.lines, ElementsAre("established alice game new direct"));
        mine.lines.clear();
        hers.lines.clear();
    }

    // Changes the running world, so the new NAT type applies to later connection attempts. Each
    // row of the path table relies on this.
    void set_nat(const char *account, EOS_ENATType nat)
    {
        eos_sim::update_world([&](eos_sim::World &w) { w.p2p.accounts[account].nat_type = nat; });
    }

    R set_relay(EOS_HP2P h, EOS_ERelayControl rc)
    {
        EOS_P2P_SetRelayControlOptions o{EOS_P2P_SETRELAYCONTROL_API_LATEST, rc};
        return EOS_P2P_SetRelayControl(h, &o);
    }

    EOS_HPlatform platform2 = nullptr;
    EOS_HP2P p2p = nullptr, p2p2 = nullptr;
    Heard mine, hers;
};

// "early" is sent before alice accepts. Because delayed delivery is allowed, it waits instead of
// failing, and it arrives only once both sides have accepted.
TEST_F(P2P, ARequestAcceptedEstablishesBothSidesAndCarriesEveryMode)
{
    ASSERT_EQ(accept("me", "alice"), R::EOS_Success);
    ASSERT_EQ(send("me", "alice", "early"), R::EOS_Success);  // waits for the connection
    ticks(2);
    EXPECT_THAT(hers.lines, ElementsAre("request me game"));
    EXPECT_FALSE(receive("alice")) << "nothing travels before both sides accepted";
    ASSERT_EQ(accept("alice", "me"), R::EOS_Success);
    EXPECT_EQ(accept("alice", "me"), R::EOS_Success) << "accepting again changes nothing";
    ticks(2);
    EXPECT_THAT(mine.lines, ElementsAre("established alice game new direct"));
    EXPECT_THAT(hers.lines, ElementsAre("request me game", "established me game new direct"));

    // Each packet uses a different mode on a different channel. Filtering on channel 255 below
    // pulls out "ru" ahead of the two packets sent before it.
    EXPECT_EQ(send("alice", "me", "u", PR::EOS_PR_UnreliableUnordered, 7), R::EOS_Success);
    EXPECT_EQ(send("alice", "me", "ru", PR::EOS_PR_ReliableUnordered, 255), R::EOS_Success);
    EXPECT_EQ(send("alice", "me", "ro", PR::EOS_PR_ReliableOrdered, 0), R::EOS_Success);
    ticks(2);
    EXPECT_THAT(drain("alice"), ElementsAre("early"));
    const uint8_t channel = 255;
    auto r = receive("me", EOS_P2P_MAX_PACKET_SIZE, &channel);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "ru");
    EXPECT_EQ(r->peer, "alice");
    EXPECT_EQ(r->socket, "game");
    EXPECT_EQ(r->channel, 255);
    // With "ru" taken, the rest come out in send order.
    EXPECT_THAT(drain("me"), ElementsAre("u", "ro"));
}

// Each row fixes both NAT types and both relay controls and names the path the test expects. For
// example, Strict against Moderate with relays allowed gives "relayed". The same pair with either
// side refusing relays gives "failed", which the test expects to show as close reason 7.
TEST_F(P2P, NatTypesAndRelayControlsChooseThePath)
{
    using N = EOS_ENATType;
    using C = EOS_ERelayControl;
    struct Row {
        N me, alice;
        C rc_me, rc_alice;
        const char *expect;  // "direct", "relayed" or "failed"
    } rows[] = {
        {N::EOS_NAT_Open, N::EOS_NAT_Open, C::EOS_RC_AllowRelays, C::EOS_RC_AllowRelays, "direct"},
        {N::EOS_NAT_Moderate, N::EOS_NAT_Moderate, C::EOS_RC_AllowRelays, C::EOS_RC_AllowRelays, "direct"},
        {N::EOS_NAT_Strict, N::EOS_NAT_Open, C::EOS_RC_NoRelays, C::EOS_RC_NoRelays, "direct"},
        {N::EOS_NAT_Strict, N::EOS_NAT_Moderate, C::EOS_RC_AllowRelays, C::EOS_RC_AllowRelays, "relayed"},
        {N::EOS_NAT_Strict, N::EOS_NAT_Strict, C::EOS_RC_AllowRelays, C::EOS_RC_AllowRelays, "relayed"},
        {N::EOS_NAT_Unknown, N::EOS_NAT_Moderate, C::EOS_RC_AllowRelays, C::EOS_RC_AllowRelays, "relayed"},
        {N::EOS_NAT_Strict, N::EOS_NAT_Strict, C::EOS_RC_NoRelays, C::EOS_RC_AllowRelays, "failed"},
        {N::EOS_NAT_Moderate, N::EOS_NAT_Strict, C::EOS_RC_AllowRelays, C::EOS_RC_NoRelays, "failed"},
        {N::EOS_NAT_Open, N::EOS_NAT_Open, C::EOS_RC_ForceRelays, C::EOS_RC_AllowRelays, "relayed"},
        {N::EOS_NAT_Open, N::EOS_NAT_Open, C::EOS_RC_NoRelays, C::EOS_RC_ForceRelays, "failed"},
        {N::EOS_NAT_Open, N::EOS_NAT_Open, C::EOS_RC_ForceRelays, C::EOS_RC_NoRelays, "failed"},
        {N::EOS_NAT_Open, N::EOS_NAT_Open, C::EOS_RC_ForceRelays, C::EOS_RC_ForceRelays, "relayed"},
    };
    int n = 0;
    for (const Row &row : rows) {
        // A fresh socket per row ("row1" to "row12") keeps each row's connection or closure apart
        // from the earlier ones.
        const std::string socket = "row" + std::to_string(++n);
        set_nat("me", row.me);
        set_nat("alice", row.alice);
        ASSERT_EQ(set_relay(p2p, row.rc_me), R::EOS_Success);
        ASSERT_EQ(set_relay(p2p2, row.rc_alice), R::EOS_Success);
        mine.lines.clear();
        // The accept results are not checked; each row is judged only by the single notification
        // "me" hears.
        accept("me", "alice", socket.c_str());
        accept("alice", "me", socket.c_str());
        ticks(6);
        const std::string expect = std::string(row.expect) == "failed"
                                       ? "closed alice " + socket + " 7"
                                       : "established alice " + socket + " new " + row.expect;
        EXPECT_THAT(mine.lines, ElementsAre(expect)) << "row " << n;
    }
}

TEST_F(P2P, EveryCloseReasonReachesTheSideThatAccepted)
{
    // Closed by either side: the closing side hears 1, the other 2.
    connect_players();
    // The closing side (alice) hears reason 1, and the other side hears reason 2.
    ASSERT_EQ(close("alice", "me"), R::EOS_Success);
    ticks(3);
    EXPECT_THAT(hers.lines, ElementsAre("closed me game 1"));
    EXPECT_THAT(mine.lines, ElementsAre("closed alice game 2"));
    // Once the connection is closed and auto-accept is off, nothing accepts the socket any more,
    // so the send gets EOS_NoConnection.
    EXPECT_EQ(send("me", "alice", "x", PR::EOS_PR_ReliableOrdered, 0, "game", true, true), R::EOS_NoConnection)
        << "after a close, a send that may not accept needs a new AcceptConnection";

    // Nobody answers bob: the request times out (3); a peer that never accepts, the same.
    mine.lines.clear();
    // bob never accepts, so after 45 ticks, past the 40-tick connect timeout from world(), the
    // request closes with reason 3.
    accept("me", "bob", "lonely");
    ticks(45);
    EXPECT_THAT(mine.lines, ElementsAre("closed bob lonely 3"));

    // The 33rd socket with one peer (4).
    mine.lines.clear();
    // Every accept call succeeds, including the one past the limit. The extra socket is refused on
    // the next tick with reason 4, which the test expects on "s32".
    for (int i = 0; i < EOS_P2P_MAX_CONNECTIONS + 1; ++i)
        EXPECT_EQ(accept("me", "bob", ("s" + std::to_string(i)).c_str()), R::EOS_Success);
    ticks(1);
    EXPECT_THAT(mine.lines, ElementsAre("closed bob s32 4"));
    ASSERT_EQ(close("me", "bob", nullptr), R::EOS_Success);  // every socket with bob
    ticks(1);
    // The count is one for the earlier "s32" refusal plus one "closed" line for each of the
    // EOS_P2P_MAX_CONNECTIONS sockets the null-socket close shut.
    EXPECT_EQ(mine.lines.size(), 1u + EOS_P2P_MAX_CONNECTIONS);

    // No path through the relay controls (7).
    mine.lines.clear();
    // One side refuses relays and the other forces them, so there is no path and the connection
    // closes with reason 7. The controls are put back afterwards so the later cases connect
    // normally.
    set_relay(p2p, EOS_ERelayControl::EOS_RC_NoRelays);
    set_relay(p2p2, EOS_ERelayControl::EOS_RC_ForceRelays);
    accept("me", "alice", "norelay");
    accept("alice", "me", "norelay");
    ticks(3);
    EXPECT_THAT(mine.lines, ElementsAre("closed alice norelay 7"));
    set_relay(p2p, EOS_ERelayControl::EOS_RC_AllowRelays);
    set_relay(p2p2, EOS_ERelayControl::EOS_RC_AllowRelays);

    // An interruption nobody repairs closes as a silent departure (8).
    mine.lines.clear();
    accept("me", "alice", "fragile");
    accept("alice", "me", "fragile");
    ticks(3);
    // Nobody restores the link, so 35 ticks run past the 30-tick reconnect timeout and the
    // interruption ends as reason 8.
    eos_sim::interrupt_link("me", "alice");
    ticks(35);
    EXPECT_THAT(mine.lines, ElementsAre("established alice fragile new direct", "interrupted alice fragile",
                                        "closed alice fragile 8"));

    // The local user's Connect session ends while a connection is pending (9).
    mine.lines.clear();
    accept("me", "bob", "pending");
    eos_sim::expire_connect("me");
    ticks(2);
    // Contains is used instead of ElementsAre because other lines may arrive alongside the reason
    // 9 close.
    EXPECT_THAT(mine.lines, testing::Contains("closed bob pending 9"));

    // The remaining reasons come from the SDK's inside; the control shows each to both sides.
    eos_sim::sign_in("me");
    for (CR reason :
         {CR::EOS_CCR_Unknown, CR::EOS_CCR_InvalidMessage, CR::EOS_CCR_InvalidData, CR::EOS_CCR_UnexpectedError}) {
        mine.lines.clear();
        hers.lines.clear();
        accept("me", "alice", "inside");
        accept("alice", "me", "inside");
        ticks(3);
        // p2p_close pushes the given reason onto the connection, and the test expects both sides
        // to hear that same code.
        eos_sim::p2p_close("me", "alice", "inside", reason);
        ticks(3);
        const std::string code = std::to_string(static_cast<int>(reason));
        EXPECT_THAT(mine.lines, ElementsAre("established alice inside new direct", "closed alice inside " + code));
        EXPECT_THAT(hers.lines, ElementsAre("established me inside new direct", "closed me inside " + code));
    }
}

TEST_F(P2P, SendRefusesWhatTheSdkRefuses)
{
    connect_players();
    // The largest allowed payload passes, and one byte more returns EOS_LimitExceeded.
    const std::string max(EOS_P2P_MAX_PACKET_SIZE, 'x');
    EXPECT_EQ(send("me", "alice", max), R::EOS_Success);
    EXPECT_EQ(send("me", "alice", max + "x"), R::EOS_LimitExceeded);
    EXPECT_EQ(send("me", "alice", ""), R::EOS_InvalidParameters);
    EXPECT_EQ(send("me", "me", "self"), R::EOS_InvalidParameters);
    EXPECT_EQ(send("me", "alice", "x", static_cast<PR>(3)), R::EOS_InvalidParameters);
    // The odd but valid name passes the name check. With auto-accept off it fails only because
    // that socket is not connected, and the next line sends the same name with auto-accept on and
    // succeeds.
    EXPECT_EQ(send("me", "alice", "x", PR::EOS_PR_ReliableOrdered, 0, "A-z 0_9+=.", true, true), R::EOS_NoConnection);
    EXPECT_EQ(send("me", "alice", "x", PR::EOS_PR_ReliableOrdered, 0, "A-z 0_9+=."), R::EOS_Success);
    // An empty name, a slash, a non-ASCII byte and a tab are each expected to be rejected as
    // invalid parameters.
    for (const char *bad : {"", "a/b", "caf\xc3\xa9", "tab\there"})
        EXPECT_EQ(send("me", "alice", "x", PR::EOS_PR_ReliableOrdered, 0, bad), R::EOS_InvalidParameters) << bad;

    // The socket and the byte are static so the pointers in the returned options still point at
    // live data after the lambda returns. Fields not set here stay zero from o{}.
    auto base = [&]() {
        static EOS_P2P_SocketId s = sock("game");
        static const char byte = 'b';
        EOS_P2P_SendPacketOptions o{};
        o.ApiVersion = EOS_P2P_SENDPACKET_API_LATEST;
        o.LocalUserId = puid("me");
        o.RemoteUserId = puid("alice");
        o.SocketId = &s;
        o.DataLengthBytes = 1;
        o.Data = &byte;
        o.Reliability = PR::EOS_PR_ReliableOrdered;
        return o;
    };
    EOS_P2P_SocketId unterminated = sock("game");
    // Filling every byte with 'a' leaves no terminator anywhere in the name array.
    std::memset(unterminated.SocketName, 'a', sizeof unterminated.SocketName);
    EOS_P2P_SocketId old_socket = sock("game");
    old_socket.ApiVersion = 2;
    struct Row {
        const char *what;
        std::function<void(EOS_P2P_SendPacketOptions &)> change;
        R expect;
    } rows[] = {
        {"version 2 (no auto-accept field)", [](auto &o) { o.ApiVersion = 2; }, R::EOS_Success},
        {"version 4", [](auto &o) { o.ApiVersion = 4; }, R::EOS_IncompatibleVersion},
        {"null data", [](auto &o) { o.Data = nullptr; }, R::EOS_InvalidParameters},
        {"null socket", [](auto &o) { o.SocketId = nullptr; }, R::EOS_InvalidParameters},
        {"33 name bytes", [&](auto &o) { o.SocketId = &unterminated; }, R::EOS_InvalidParameters},
        {"socket version 2", [&](auto &o) { o.SocketId = &old_socket; }, R::EOS_IncompatibleVersion},
        {"null peer", [](auto &o) { o.RemoteUserId = nullptr; }, R::EOS_InvalidParameters},
        {"null local user", [](auto &o) { o.LocalUserId = nullptr; }, R::EOS_InvalidParameters},
        {"local user not signed in", [](auto &o) { o.LocalUserId = puid("bob"); }, R::EOS_InvalidUser},
    };
    // Each row starts from a fresh copy of base(), so one row's change never carries into the
    // next.
    for (auto &row : rows) {
        auto o = base();
        row.change(o);
        EXPECT_EQ(EOS_P2P_SendPacket(p2p, &o), row.expect) << row.what;
    }
    EXPECT_EQ(EOS_P2P_SendPacket(p2p, nullptr), R::EOS_InvalidParameters);

    // A send that may not wait, before the connection is up, is accepted and dropped.
    EXPECT_EQ(send("me", "bob", "gone", PR::EOS_PR_ReliableOrdered, 0, "game", false), R::EOS_Success);
    EXPECT_EQ(eos_sim::link_counters("me", "bob").dropped, 1u);
}

TEST_F(P2P, QueuesHaveLimitsAndTellWhenTheIncomingOneIsFull)
{
    EOS_P2P_GetPacketQueueInfoOptions qo{EOS_P2P_GETPACKETQUEUEINFO_API_LATEST};
    EOS_P2P_PacketQueueInfo info{};
    ASSERT_EQ(EOS_P2P_GetPacketQueueInfo(p2p2, &qo, &info), R::EOS_Success);
    // Both queues default to 4u << 20 bytes, which is 4 MiB.
    EXPECT_EQ(info.IncomingPacketQueueMaxSizeBytes, 4u << 20);
    EXPECT_EQ(info.OutgoingPacketQueueMaxSizeBytes, 4u << 20);
    connect_players();

    // Alice keeps room for two 1000-byte packets; me may have 2500 bytes waiting to go out.
    EOS_P2P_SetPacketQueueSizeOptions small{EOS_P2P_SETPACKETQUEUESIZE_API_LATEST, 2000, 2500};
    ASSERT_EQ(EOS_P2P_SetPacketQueueSize(p2p2, &small), R::EOS_Success);
    ASSERT_EQ(EOS_P2P_SetPacketQueueSize(p2p, &small), R::EOS_Success);
    const std::string k(1000, 'k');
    EXPECT_EQ(send("me", "alice", "A" + k.substr(1)), R::EOS_Success);
    EXPECT_EQ(send("me", "alice", "B" + k.substr(1)), R::EOS_Success);
    // A and B already fill 2000 of the 2500 outgoing bytes, and C would bring it to 3000, so it is
    // refused.
    EXPECT_EQ(send("me", "alice", "C" + k.substr(1)), R::EOS_LimitExceeded) << "reliable packets wait to go out";
    EXPECT_EQ(send("me", "alice", "u" + k.substr(1), PR::EOS_PR_UnreliableUnordered), R::EOS_Success)
        << "an unreliable packet does not wait";
    ASSERT_EQ(EOS_P2P_GetPacketQueueInfo(p2p, &qo, &info), R::EOS_Success);
    // Only A and B count toward the outgoing queue. The unreliable packet was not queued.
    EXPECT_EQ(info.OutgoingPacketQueueCurrentSizeBytes, 2000u);
    EXPECT_EQ(info.OutgoingPacketQueueCurrentPacketCount, 2u);
    ticks(3);
    // Alice's incoming queue is already full with A and B, so the unreliable 1000-byte packet
    // overflows it. That gives this report and the one dropped packet checked below.
    EXPECT_THAT(hers.queue_full, ElementsAre("alice 1000"));
    ASSERT_EQ(EOS_P2P_GetPacketQueueInfo(p2p2, &qo, &info), R::EOS_Success);
    EXPECT_EQ(info.IncomingPacketQueueCurrentSizeBytes, 2000u);
    EXPECT_EQ(info.IncomingPacketQueueCurrentPacketCount, 2u);
    // The unreliable packet found the queue full and is lost; the reliable ones all arrive.
    EXPECT_THAT(drain("alice"), ElementsAre(testing::StartsWith("A"), testing::StartsWith("B")));
    // Draining alice's queue freed the space, so C now fits and arrives.
    EXPECT_EQ(send("me", "alice", "C" + k.substr(1)), R::EOS_Success);
    ticks(3);
    EXPECT_THAT(drain("alice"), ElementsAre(testing::StartsWith("C")));
    EXPECT_EQ(eos_sim::link_counters("me", "alice").dropped, 1u);

    // Clearing drops what is queued for one peer and socket only.
    send("me", "alice", "game 1");
    send("me", "alice", "other 1", PR::EOS_PR_ReliableOrdered, 0, "other");
    accept("alice", "me", "other");
    ticks(4);
    const auto game = sock("game");
    EOS_P2P_ClearPacketQueueOptions clear{EOS_P2P_CLEARPACKETQUEUE_API_LATEST, puid("alice"), puid("me"), &game};
    // Clearing for (alice, me, "game") removes only "game 1", leaving "other 1".
    EXPECT_EQ(EOS_P2P_ClearPacketQueue(p2p2, &clear), R::EOS_Success);
    EXPECT_THAT(drain("alice"), ElementsAre("other 1"));
    clear.LocalUserId = puid("bob");
    EXPECT_EQ(EOS_P2P_ClearPacketQueue(p2p2, &clear), R::EOS_InvalidUser);
    // bob is still set as the local user, yet the test expects the version error, so the version
    // is checked before the user.
    clear.ApiVersion = 2;
    EXPECT_EQ(EOS_P2P_ClearPacketQueue(p2p2, &clear), R::EOS_IncompatibleVersion);
}

TEST_F(P2P, ASmallBufferGetsThePacketsFirstBytesAndTheRestIsLost)
{
    connect_players();
    send("me", "alice", "0123456789", PR::EOS_PR_ReliableOrdered, 1);
    send("me", "alice", "next", PR::EOS_PR_ReliableOrdered, 2);
    ticks(2);
    uint32_t size = 0;
    const uint8_t two = 2;
    EOS_P2P_GetNextReceivedPacketSizeOptions so{EOS_P2P_GETNEXTRECEIVEDPACKETSIZE_API_LATEST, puid("alice"), &two};
    // With channel 2 requested, the next packet is "next" (4 bytes). With no channel, it is the
    // first queued packet, "0123456789" (10 bytes).
    ASSERT_EQ(EOS_P2P_GetNextReceivedPacketSize(p2p2, &so, &size), R::EOS_Success);
    EXPECT_EQ(size, 4u);
    so.RequestedChannel = nullptr;
    ASSERT_EQ(EOS_P2P_GetNextReceivedPacketSize(p2p2, &so, &size), R::EOS_Success);
    EXPECT_EQ(size, 10u);
    // Four bytes of room return "0123". The other six bytes are thrown away, not kept for a later
    // call, which is why the drain that follows yields only "next".
    auto first = receive("alice", 4);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data, "0123");
    EXPECT_THAT(drain("alice"), ElementsAre("next"));
    EXPECT_EQ(EOS_P2P_GetNextReceivedPacketSize(p2p2, &so, &size), R::EOS_NotFound);
    EOS_P2P_ReceivePacketOptions ro{EOS_P2P_RECEIVEPACKET_API_LATEST, puid("alice"), 16, nullptr};
    EOS_ProductUserId peer{};
    EOS_P2P_SocketId s{};
    uint8_t channel = 0;
    uint32_t written = 0;
    // A null data buffer, and on the next line a null peer out-pointer, are both rejected.
    EXPECT_EQ(EOS_P2P_ReceivePacket(p2p2, &ro, &peer, &s, &channel, nullptr, &written), R::EOS_InvalidParameters);
    EXPECT_EQ(EOS_P2P_ReceivePacket(p2p2, &ro, nullptr, &s, &channel, &s, &written), R::EOS_InvalidParameters);
}

TEST_F(P2P, NatQueryIsAsyncAndCachedAndPortRangesAreChecked)
{
    set_nat("alice", EOS_ENATType::EOS_NAT_Strict);
    EOS_P2P_GetNATTypeOptions go{EOS_P2P_GETNATTYPE_API_LATEST};
    EOS_ENATType nat = EOS_ENATType::EOS_NAT_Open;
    // Before any query there is no cached type. The call returns EOS_NotFound and overwrites `nat`
    // with Unknown, which the Open value set first makes visible.
    EXPECT_EQ(EOS_P2P_GetNATType(p2p2, &go, &nat), R::EOS_NotFound);
    EXPECT_EQ(nat, EOS_ENATType::EOS_NAT_Unknown);
    Last<EOS_P2P_OnQueryNATTypeCompleteInfo> last;
    EOS_P2P_QueryNATTypeOptions qo{EOS_P2P_QUERYNATTYPE_API_LATEST};
    EOS_P2P_QueryNATType(p2p2, &qo, &last, capture<EOS_P2P_OnQueryNATTypeCompleteInfo>);
    // The query completes only on a tick, so its callback has not run yet.
    EXPECT_EQ(last.calls, 0);
    ticks(1);
    ASSERT_EQ(last.calls, 1);
    EXPECT_EQ(last.info.NATType, EOS_ENATType::EOS_NAT_Strict);
    EXPECT_EQ(EOS_P2P_GetNATType(p2p2, &go, &nat), R::EOS_Success);
    EXPECT_EQ(nat, EOS_ENATType::EOS_NAT_Strict);
    // With a retry failure injected, the test expects the next query to produce two more callbacks
    // over two ticks, the last one reporting Moderate.
    eos_sim::inject("EOS_P2P_QueryNATType", eos_sim::Failure::retry());
    EOS_P2P_QueryNATType(p2p, &qo, &last, capture<EOS_P2P_OnQueryNATTypeCompleteInfo>);
    ticks(2);
    EXPECT_EQ(last.calls, 3);
    EXPECT_EQ(last.info.NATType, EOS_ENATType::EOS_NAT_Moderate);

    uint16_t port = 0, more = 0;
    EOS_P2P_GetPortRangeOptions gp{EOS_P2P_GETPORTRANGE_API_LATEST};
    // The default range is port 7777 plus 99 more.
    ASSERT_EQ(EOS_P2P_GetPortRange(p2p, &gp, &port, &more), R::EOS_Success);
    EXPECT_EQ(port, 7777);
    EXPECT_EQ(more, 99);
    struct Row {
        uint16_t port, more;
        R expect;
    } rows[] = {{0, 0, R::EOS_Success},
                {0, 1, R::EOS_InvalidParameters},
                {65000, 535, R::EOS_Success},
                {65000, 536, R::EOS_InvalidParameters},
                {7777, 0, R::EOS_Success}};
    for (auto &row : rows) {
        EOS_P2P_SetPortRangeOptions o{EOS_P2P_SETPORTRANGE_API_LATEST, row.port, row.more};
        EXPECT_EQ(EOS_P2P_SetPortRange(p2p, &o), row.expect) << row.port << "+" << row.more;
    }
    // Both platforms on the one port 7777: the second cannot bind it, so it cannot connect.
    EOS_P2P_SetPortRangeOptions one{EOS_P2P_SETPORTRANGE_API_LATEST, 7777, 0};
    // Both platforms now want port 7777 alone. "me" binds it first through the echo connection, so
    // the test expects alice's attempt to close with reason 7.
    ASSERT_EQ(EOS_P2P_SetPortRange(p2p2, &one), R::EOS_Success);
    accept("me", "echo", "first");
    ticks(3);
    EXPECT_THAT(mine.lines, ElementsAre("established echo first new direct"));
    accept("alice", "me");
    accept("me", "alice");
    ticks(3);
    EXPECT_THAT(hers.lines, ElementsAre("closed me game 7"));
}

TEST_F(P2P, AnInterruptedLinkComesBackRelayedAndReliablePacketsSurviveIt)
{
    connect_players();
    send("me", "alice", "before");
    // This unreliable packet is in flight when the link goes down and counts as lost.
    send("me", "alice", "flying", PR::EOS_PR_UnreliableUnordered);  // lost with the link
    eos_sim::interrupt_link("me", "alice");
    send("me", "alice", "during", PR::EOS_PR_ReliableOrdered);
    send("me", "alice", "waits", PR::EOS_PR_UnreliableUnordered);  // for the connection to come back
    // With delayed delivery off, this packet is dropped during the outage instead of waiting.
    send("me", "alice", "gone", PR::EOS_PR_UnreliableUnordered, 0, "game", false);
    ticks(5);
    EXPECT_THAT(mine.lines, ElementsAre("interrupted alice game"));
    EXPECT_THAT(drain("alice"), IsEmpty());
    // With the last argument true, the test expects the link to come back as a reconnection over a
    // relay.
    eos_sim::restore_link("me", "alice", true);
    ticks(4);
    EXPECT_THAT(mine.lines, ElementsAre("interrupted alice game", "established alice game again relayed"));
    EXPECT_EQ(eos_sim::p2p_network("me", "alice"), EOS_ENetworkConnectionType::EOS_NCT_RelayedConnection);
    // The two reliable packets and the unreliable one that was allowed to wait all arrive in send
    // order. The lost and dropped packets do not.
    EXPECT_THAT(drain("alice"), ElementsAre("before", "during", "waits"));
    const auto c = eos_sim::link_counters("me", "alice");
    EXPECT_EQ(c.lost, 1u);
    EXPECT_EQ(c.dropped, 1u);
}

TEST_F(P2P, ScriptedPeersEchoSendOnScheduleConnectAndDropOut)
{
    // No accept is needed, because auto-accept connects to echo, and the copy comes back on the
    // same channel, 3.
    send("me", "echo", "hello", PR::EOS_PR_ReliableUnordered, 3);
    ticks(6);
    auto back = receive("me");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->peer, "echo");
    EXPECT_EQ(back->data, "hello");
    EXPECT_EQ(back->channel, 3);

    accept("me", "ticker", "tick");
    // 25 ticks is enough for ticker's three sends, spaced 5 ticks apart.
    ticks(25);
    std::vector<std::string> got;
    while (auto r = receive("me"))
        got.push_back(r->peer + ": " + r->data);
    EXPECT_THAT(got, ElementsAre("ticker: ping 1", "ticker: ping 2", "ticker: ping 3"));

    // caller asks for "call" two ticks after the sign-in, and drops out ten ticks after it is up.
    eos_sim::update_world([](eos_sim::World &w) {
        eos_sim::Account a;
        a.name = "caller";
        w.accounts.push_back(a);
        eos_sim::P2PPeer caller;
        caller.connect_after = 2;
        caller.socket = "call";
        caller.drop_after = 10;
        w.p2p.accounts["caller"].peer = caller;
    });
    ticks(3);
    EXPECT_THAT(mine.lines, testing::Contains("request caller call"));
    accept("me", "caller", "call");
    // caller drops out 10 ticks after the connection is up. Nothing restores it, so the 30-tick
    // reconnect timeout closes it as reason 8 within these 50 ticks.
    ticks(50);
    EXPECT_THAT(mine.lines, testing::IsSupersetOf({"established caller call new direct", "interrupted caller call",
                                                   "closed caller call 8"}));
}

// ---- links that misbehave -------------------------------------------------------------------

uint32_t checksum(const uint8_t *p, size_t n)
{
    // Starts from a fixed value and, for each byte, xors the byte in and multiplies, wrapping at
    // 32 bits.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// A packet of `mode`, number `index`: mode, index, filler, and a checksum of all that.
std::string make_packet(int mode, uint32_t index, std::mt19937 &rng)
{
    // Length is 9 to 208 bytes: 1 mode byte, a 4-byte index, filler, and a 4-byte checksum. With
    // rng() % 200 == 0 the packet is 9 bytes and has no filler.
    std::string p(9 + rng() % 200, '\0');
    p[0] = static_cast<char>(mode);
    // The index is copied in host byte order, and collect() reads it back the same way.
    std::memcpy(&p[1], &index, 4);
    for (size_t i = 5; i + 4 < p.size(); ++i)
        p[i] = static_cast<char>(rng());
    // The checksum covers every byte except the last four, where it is stored.
    const uint32_t sum = checksum(reinterpret_cast<const uint8_t *>(p.data()), p.size() - 4);
    std::memcpy(&p[p.size() - 4], &sum, 4);
    return p;
}

struct Trace {
    // One entry per packet received, in arrival order, stamped with the simulator's tick. Two runs
    // match only if every delivery happens at the same tick, in the same mode, with the same
    // index.
    std::vector<std::string> events;  // "tick mode index" per delivery
    bool operator==(const Trace &o) const { return events == o.events; }
};

class P2PFuzz : public P2P {
protected:
    // Sends `per_mode` packets of each mode over a bad link and checks what arrives.
    Trace play(uint64_t seed, int per_mode)
    {
        eos_sim::set_recording(false);
        // The seed is put into the world before the link and the connection are set up.
        eos_sim::update_world([seed](eos_sim::World &w) { w.p2p.seed = seed; });
        // The bad link has latency 2, jitter 3, 20% loss, 10% duplication and 30% reordering, on
        // the me-to-alice link only.
        eos_sim::LinkSettings bad;
        bad.latency = 2;
        bad.jitter = 3;
        bad.loss = 0.2;
        bad.duplicate = 0.1;
        bad.reorder = 0.3;
        eos_sim::set_link("me", "alice", bad);
        connect_players();
        // The same seed, cut to 32 bits, also drives packet lengths and filler, so one seed fixes
        // both the traffic and the link.
        std::mt19937 rng(static_cast<uint32_t>(seed));
        std::map<int, std::vector<uint32_t>> seen;
        Trace trace;
        // Each packet is checked for a minimum length, an intact checksum, an index that was
        // actually sent, and a channel equal to its mode byte. A failing ASSERT ends only this
        // call of the lambda, so the test loop checks HasFatalFailure().
        auto collect = [&]() {
            while (auto r = receive("alice")) {
                const auto *b = reinterpret_cast<const uint8_t *>(r->data.data());
                ASSERT_GE(r->data.size(), 9u);
                uint32_t sum = 0, index = 0;
                std::memcpy(&sum, b + r->data.size() - 4, 4);
                ASSERT_EQ(sum, checksum(b, r->data.size() - 4)) << "a corrupted packet arrived";
                std::memcpy(&index, b + 1, 4);
                ASSERT_LT(index, static_cast<uint32_t>(per_mode)) << "a packet that was never sent arrived";
                ASSERT_EQ(r->channel, b[0]) << "on the wrong channel";
                seen[b[0]].push_back(index);
                trace.events.push_back(std::to_string(eos_sim::ticks()) + " " + std::to_string(b[0]) + " " +
                                       std::to_string(index));
            }
        };
        // For each index, one packet goes out in each of the three modes, with the reliability
        // value 0 to 2 also used as the channel. Ticking only when i % 7 == 0 lets up to 21
        // packets pile up between ticks.
        for (int i = 0; i < per_mode; ++i) {
            for (int mode = 0; mode < 3; ++mode) {
                const std::string p = make_packet(mode, static_cast<uint32_t>(i), rng);
                EXPECT_EQ(send("me", "alice", p, static_cast<PR>(mode), static_cast<uint8_t>(mode)), R::EOS_Success);
            }
            if (i % 7 == 0) {
                ticks(1);
                collect();
            }
        }
        // 400 more ticks give lost reliable packets time to be resent and delivered.
        for (int i = 0; i < 400; ++i) {
            ticks(1);
            collect();
        }
        // Reliable: each packet once; ordered: in order. Unreliable: a subset, duplicates allowed.
        std::vector<uint32_t> all(per_mode);
        for (int i = 0; i < per_mode; ++i)
            all[i] = static_cast<uint32_t>(i);
        // Mode 2 must arrive as exactly 0 to n-1 in order. Mode 1, once sorted, must be the same
        // set with no repeats.
        EXPECT_EQ(seen[2], all) << "reliable ordered, seed " << seed;
        std::vector<uint32_t> unordered = seen[1];
        std::sort(unordered.begin(), unordered.end());
        EXPECT_EQ(unordered, all) << "reliable unordered, seed " << seed;
        // The unsorted mode-1 list must differ from 0 to n-1, proving the link really did reorder.
        EXPECT_NE(seen[1], all) << "reliable unordered packets were never reordered, seed " << seed;
        const std::set<uint32_t> unreliable(seen[0].begin(), seen[0].end());
        // Fewer distinct unreliable indexes than were sent proves loss, and more arrivals than
        // distinct indexes proves duplication.
        EXPECT_LT(unreliable.size(), all.size()) << "the link lost nothing, seed " << seed;
        EXPECT_GT(seen[0].size(), unreliable.size()) << "the link duplicated nothing, seed " << seed;
        const auto c = eos_sim::link_counters("me", "alice");
        EXPECT_GT(c.lost, 0u);
        EXPECT_GT(c.resent, 0u);
        // The link's delivered count must equal every packet received in all three modes,
        // duplicates included.
        EXPECT_EQ(c.delivered, seen[0].size() + seen[1].size() + seen[2].size());
        return trace;
    }
};

TEST_F(P2PFuzz, ReliableModesDeliverEverythingOnceOverSixtyFourBadLinks)
{
    // TearDown and SetUp run by hand before each seed, so every seed starts from a fresh world and
    // a new connection. Each seed sends 600 × 3 = 1800 packets.
    for (uint64_t seed = 1; seed <= 64; ++seed) {
        SCOPED_TRACE(seed);
        TearDown();
        SetUp();
        play(seed, 600);
        if (HasFatalFailure())
            return;
    }
    std::printf("[ fuzz     ] 64 seeds x 1800 packets over a link losing 20%%, duplicating 10%%, reordering 30%%\n");
}

TEST_F(P2PFuzz, ASeedReplaysExactly)
{
    // The same seed is played twice in fresh worlds, then seed 8 once. The two seed-7 traces must
    // match exactly, and the seed-8 trace must differ.
    const Trace first = play(7, 300);
    TearDown();
    SetUp();
    const Trace again = play(7, 300);
    TearDown();
    SetUp();
    const Trace other = play(8, 300);
    EXPECT_TRUE(first == again) << "the same world and seed delivered differently";
    EXPECT_FALSE(first == other) << "another seed delivered the very same way";
}

}  // namespace
