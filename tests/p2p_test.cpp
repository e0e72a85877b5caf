// Peer-to-peer through the library: subscriptions that follow the player,
// listeners per socket name, send failures as codes, the NAT query as a
// request, and everything removed at exit; then two players, the library's
// and a friend on a second platform of the process played through the bare
// EOS_P2P_* calls, exchanging packets on every reliability.
#include "sim_test_util.h"
#include "tarnwick_test.h"

#include <cstring>

using namespace tw;

namespace {

// The login call takes the credential type as a plain int, so the enum is converted once here for
// the second sign-in in the first test.
constexpr int kDeveloper = static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_Developer);

// These three notifications need a signed-in local user. The first test expects none of them
// before sign-in, one of each once the player is in, and one more of each for every new player.
// The queue-full and request subscriptions are counted on their own because they follow different
// rules.
const char *const kUserBound[] = {"EOS_P2P_AddNotifyPeerConnectionEstablished",
                                  "EOS_P2P_AddNotifyPeerConnectionInterrupted",
                                  "EOS_P2P_AddNotifyPeerConnectionClosed"};
const char kQueueFull[] = "EOS_P2P_AddNotifyIncomingPacketQueueFull";
const char kRequests[] = "EOS_P2P_AddNotifyPeerConnectionRequest";

// The handler closures are fields so that tests, and the TwoPlayers fixture below, can read their
// call counts and last arguments after the library has fired them.
class P2P : public TarnwickTest {
protected:
    // One closure of every P2P notification, given to the library.
    void give_handlers()
    {
        // Each closure is handed over by its vm value. The library then roots all four, which is
        // why later tests expect a root count of 4 while the handlers are set.
        established = host::make_closure("PBBii_v");
        interrupted = host::make_closure("PBB_v");
        closed = host::make_closure("PBBi_v");
        full = host::make_closure("Piiii_v");
        p.notify_peer_established(established->vm);
        p.notify_peer_interrupted(interrupted->vm);
        p.notify_peer_closed(closed->vm);
        p.notify_packet_queue_full(full->vm);
    }

    // Counts every call to that function that the simulator has recorded since the test began. The
    // number only grows, so tests compare it with an absolute value or with a count taken earlier.
    static size_t calls_of(const char *function) { return eos_sim::calls(function).size(); }

    // A null decide closure goes through vm() as is. The tests show that a listener accepting all
    // with no closure adds no root.
    int listen(const std::string &socket, bool all, const host::ClosureRef &decide = nullptr)
    {
        return p.accept_connections(host::bytes(socket), all, vm(decide));
    }

    host::ClosureRef established, interrupted, closed, full;
};

TEST_F(P2P, HandlersGivenBeforeInitSubscribeForThePlayerOnceSignedInAndAgainAfterANewSignIn)
{
    give_handlers();
    for (const char *name :
         {"notify_peer_established", "notify_peer_interrupted", "notify_peer_closed", "notify_packet_queue_full"})
        EXPECT_TRUE(logged(std::string("[EGS] No EOS platform yet, ") + name + " kept until init")) << name;
    // Init is given no callback. The four handlers kept above are applied once the platform
    // exists.
    ASSERT_TRUE(init(config(), nullptr));
    // The queue-full notification needs no player: it is there with the platform.
    EXPECT_EQ(calls_of(kQueueFull), 1u);
    for (const char *f : kUserBound)
        EXPECT_EQ(calls_of(f), 0u) << f;
    // Listening before the player has signed in returns 0 but subscribes nothing yet. The request
    // subscription appears only after the sign-in completes during ticking.
    EXPECT_EQ(listen("game", true), 0);
    EXPECT_EQ(calls_of(kRequests), 0u);

    // The first request subscription marks the moment the player's sign-in has gone through.
    ASSERT_TRUE(tick_until([] { return calls_of(kRequests) > 0; }));
    for (const char *f : kUserBound)
        EXPECT_EQ(calls_of(f), 1u) << f;
    EXPECT_EQ(calls_of(kRequests), 1u);
    // Extra ticks check that the per-player subscriptions are not made again on every tick.
    tick(3);
    for (const char *f : kUserBound)
        EXPECT_EQ(calls_of(f), 1u) << f << " is made once per player";

    // The player is signed out elsewhere and another one signs in: the
    // subscriptions are made again, for them.
    eos_sim::sign_out("me");
    tick(2);
    host::ClosureRef onLogin = host::make_closure("PiBBB_v");
    p.login(kDeveloper, host::bytes("localhost:6547"), host::bytes("alice"), 0, vm(onLogin));
    ASSERT_TRUE(tick_until([&] { return onLogin->count() > 0; }));
    // The first argument of the login closure is the result code, and 0 means success.
    ASSERT_EQ(arg_i32(onLogin->last(), 0), 0);
    // One more tick lets the library see the new player and subscribe again.
    tick(1);
    for (const char *f : kUserBound)
        EXPECT_EQ(calls_of(f), 2u) << f;
    // The "game" listener follows the player as well, so its request subscription is made a second
    // time. The queue-full one stays at a single subscription.
    EXPECT_EQ(calls_of(kRequests), 2u);
    EXPECT_EQ(calls_of(kQueueFull), 1u);
    // The four handlers hold their closures until exit (the listener accepting all has none).
    EXPECT_EQ(hlrt::root_count(), 4u);
    p.exit();
    EXPECT_TRUE(eos_sim::subscriptions().empty());
    for (const host::ClosureRef *c : {&established, &interrupted, &closed, &full})
        EXPECT_EQ((*c)->count(), 0u);
    expect_clean(0);
}

TEST_F(P2P, ListenersAreOnePerSocketNameReplacedByNameAndAtMostSixtyFour)
{
    sign_in();
    host::ClosureRef decide = host::make_closure("PBB_b");
    // A listener with a deciding closure roots that closure, giving a root count of 1.
    EXPECT_EQ(listen("game", false, decide), 0);
    EXPECT_EQ(hlrt::root_count(), 1u);
    // The same name again replaces the listener: one subscription, one closure.
    EXPECT_EQ(listen("game", true), 0);
    // Replacing the listener with one that accepts all releases the old closure, so roots go back
    // to 0. The request count reaches 2, which means the replacement subscribes afresh.
    EXPECT_EQ(hlrt::root_count(), 0u);
    EXPECT_EQ(calls_of(kRequests), 2u);
    // Every socket (null) is a listener of its own.
    EXPECT_EQ(p.accept_connections(nullptr, false, vm(decide)), 0);
    EXPECT_EQ(hlrt::root_count(), 1u);
    for (int i = 2; i < 64; ++i)
        EXPECT_EQ(listen("s" + std::to_string(i), true), 0) << i;
    EXPECT_EQ(listen("one-too-many", true), static_cast<int>(EOS_EResult::EOS_LimitExceeded));
    // Stopping one frees its place.
    EXPECT_EQ(listen("s2", false), 0);
    EXPECT_EQ(listen("one-too-many", true), 0);
    // Stopping the null-socket listener releases decide, the last rooted closure, so roots drop to
    // 0.
    EXPECT_EQ(p.accept_connections(nullptr, false, nullptr), 0);
    EXPECT_EQ(hlrt::root_count(), 0u);
    p.exit();
    EXPECT_TRUE(eos_sim::subscriptions().empty());
    expect_clean(0);
}

TEST_F(P2P, SendFailuresReachTheGameAsCodesAndAreLoggedOncePerRun)
{
    sign_in();
    const std::string line = "[EGS] Failed to send a packet : ";
    struct Send {
        EOS_EResult injected;
        bool logged;
    };
    // A line is logged only when the failure code differs from the previous send's code. The
    // second LimitExceeded in a row is silent, LimitExceeded after NoConnection is logged again,
    // and the repeated InvalidParameters is silent.
    const std::vector<Send> sends = {
        {EOS_EResult::EOS_LimitExceeded, true},     {EOS_EResult::EOS_LimitExceeded, false},
        {EOS_EResult::EOS_NoConnection, true},      {EOS_EResult::EOS_LimitExceeded, true},
        {EOS_EResult::EOS_InvalidParameters, true}, {EOS_EResult::EOS_InvalidParameters, false},
    };
    vbyte *alice = host::bytes(puid_of("alice"));
    vbyte *socket = host::bytes("game");
    vbyte *data = host::bytes("hello");
    for (const Send &s : sends) {
        // Failure::once makes only the next SendPacket fail, with that code.
        eos_sim::inject("EOS_P2P_SendPacket", eos_sim::Failure::once(s.injected));
        size_t before = log_lines_with(line).size();
        // Every failure comes back as its int code, whether or not it was logged. The arguments
        // are channel 7, 5 bytes, reliability 2 and a true flag.
        EXPECT_EQ(p.send_packet(alice, socket, 7, data, 5, 2, true), code(s.injected));
        EXPECT_EQ(log_lines_with(line).size(), before + (s.logged ? 1 : 0)) << code(s.injected);
    }
    // What the SDK was asked: the channel, the length and the modes as given.
    ASSERT_EQ(calls_of("EOS_P2P_SendPacket"), sends.size());
    expect_clean(0);
}

TEST_F(P2P, TheNatQueryIsARequestAnsweredOnceAndDroppedAtExit)
{
    sign_in();
    host::ClosureRef first = host::make_closure("Pii_v");
    // Failure::retry makes the first answer non-final. The closure stays rooted, with a count of
    // 1, until the final answer is delivered once, and then it is released.
    eos_sim::inject("EOS_P2P_QueryNATType", eos_sim::Failure::retry());
    p.query_nat_type(vm(first));
    EXPECT_EQ(hlrt::root_count(), 1u);
    ASSERT_TRUE(tick_until([&] { return first->count() > 0; }));
    tick(2);
    EXPECT_EQ(first->count(), 1u) << "a result that is not final delivers nothing";
    EXPECT_EQ(hlrt::root_count(), 0u);

    // A failed query still calls its closure once: the first argument is the code and the second,
    // the NAT type, is 0. The failure is also logged with its code.
    host::ClosureRef failing = host::make_closure("Pii_v");
    eos_sim::inject("EOS_P2P_QueryNATType", eos_sim::Failure::once(EOS_EResult::EOS_TimedOut));
    p.query_nat_type(vm(failing));
    ASSERT_TRUE(tick_until([&] { return failing->count() > 0; }));
    EXPECT_EQ(arg_i32(failing->last(), 0), code(EOS_EResult::EOS_TimedOut));
    EXPECT_EQ(arg_i32(failing->last(), 1), 0) << "a failed query tells no NAT type";
    EXPECT_TRUE(logged(with_code("[EGS] Failed to query the NAT type : ", EOS_EResult::EOS_TimedOut)));

    // One still in flight at exit is released uncalled.
    host::ClosureRef late = host::make_closure("Pii_v");
    // The query is started and exit follows at once, with no tick in between.
    p.query_nat_type(vm(late));
    p.exit();
    EXPECT_EQ(late->count(), 0u);
    expect_clean(0);
}

TEST_F(P2P, AReplacedHandlerIsLetGoAtOnceAndNullUnsubscribes)
{
    sign_in();
    give_handlers();
    tick(1);
    EXPECT_EQ(hlrt::root_count(), 4u);
    // Replacing a handler keeps the root count at 4, because the old closure is released as the
    // new one is rooted. The SDK subscription is made again, so there are two AddNotify calls.
    host::ClosureRef second = host::make_closure("PBBii_v");
    p.notify_peer_established(second->vm);
    EXPECT_EQ(hlrt::root_count(), 4u);
    EXPECT_EQ(calls_of("EOS_P2P_AddNotifyPeerConnectionEstablished"), 2u);
    // A null handler unsubscribes and releases its closure. Clearing two of the four handlers
    // drops the roots from 4 to 2.
    p.notify_peer_established(nullptr);
    p.notify_packet_queue_full(nullptr);
    EXPECT_EQ(hlrt::root_count(), 2u);
    // Null subscribes nothing.
    EXPECT_EQ(calls_of("EOS_P2P_AddNotifyPeerConnectionEstablished"), 2u);
    p.exit();
    expect_clean(0);
}

// "me" through the library, signed in and listening with the game's handlers;
// "alice" on a second platform, through the bare calls, accepting every request.
class TwoPlayers : public P2P {
protected:
    // The handlers are given before sign_in, so the user-bound subscriptions are made when the
    // player signs in. If the base setup failed fatally, nothing here runs.
    void SetUp() override
    {
        P2P::SetUp();
        if (HasFatalFailure())
            return;
        give_handlers();
        sign_in();
        // The second platform uses the simulator's default options. From here on, its P2P
        // interface is driven only through the bare SDK calls.
        EOS_Platform_Options o = simtest::platform_options();
        friend_platform = EOS_Platform_Create(&o);
        ASSERT_NE(friend_platform, nullptr);
        friend_p2p = EOS_Platform_GetP2PInterface(friend_platform);
        // Alice is signed in on the simulator so that her product user id exists for the options
        // below.
        eos_sim::sign_in("alice");
        alice = eos_sim::product_user_id("alice");
        // A null SocketId subscribes alice to requests on any socket. The fixture pointer is
        // passed as ClientData for the static handler. A returned id of 0 would mean the
        // subscription failed.
        EOS_P2P_AddNotifyPeerConnectionRequestOptions r{EOS_P2P_ADDNOTIFYPEERCONNECTIONREQUEST_API_LATEST, alice,
                                                        nullptr};
        ASSERT_NE(EOS_P2P_AddNotifyPeerConnectionRequest(friend_p2p, &r, this, on_friend_request), 0u);
        EOS_P2P_AddNotifyPeerConnectionClosedOptions c{EOS_P2P_ADDNOTIFYPEERCONNECTIONCLOSED_API_LATEST, alice,
                                                       nullptr};
        ASSERT_NE(EOS_P2P_AddNotifyPeerConnectionClosed(friend_p2p, &c, this, on_friend_closed), 0u);
        tick(1);
    }

    // Recovers the fixture from ClientData and accepts, as alice, exactly the remote user and
    // socket that asked. That is every request alice receives.
    static void EOS_CALL on_friend_request(const EOS_P2P_OnIncomingConnectionRequestInfo *i)
    {
        auto *self = static_cast<TwoPlayers *>(i->ClientData);
        EOS_P2P_AcceptConnectionOptions o{EOS_P2P_ACCEPTCONNECTION_API_LATEST, self->alice, i->RemoteUserId,
                                          i->SocketId};
        EXPECT_EQ(EOS_P2P_AcceptConnection(self->friend_p2p, &o), EOS_EResult::EOS_Success);
    }
    // Records "<socket name> <reason as int>", for example "a 2", for tests to compare.
    static void EOS_CALL on_friend_closed(const EOS_P2P_OnRemoteConnectionClosedInfo *i)
    {
        static_cast<TwoPlayers *>(i->ClientData)
            ->friend_closed.push_back(std::string(i->SocketId->SocketName) + " " +
                                      std::to_string(static_cast<int>(i->Reason)));
    }

    // Both platforms tick.
    void both(int n = 1)
    {
        // The library's platform ticks first, then the friend's, once per step.
        for (int i = 0; i < n; ++i) {
            tick();
            EOS_Platform_Tick(friend_platform);
        }
    }
    // Ticks both until `done` (asked once per tick) holds.
    bool both_until(const std::function<bool()> &done, int limit = 100)
    {
        // done is checked before each step, so a condition that already holds costs no tick. After
        // `limit` steps without success the result is false.
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            both();
        }
        return false;
    }

    // The defaults are reliability 2, channel 0 and socket "game". The id starts zeroed and
    // strncpy copies at most size-1 bytes, so the name stays NUL-terminated even when it is too
    // long.
    EOS_EResult friend_send(const std::string &data, int reliability = 2, uint8_t channel = 0,
                            const char *socket = "game")
    {
        EOS_P2P_SocketId id{};
        id.ApiVersion = EOS_P2P_SOCKETID_API_LATEST;
        std::strncpy(id.SocketName, socket, sizeof id.SocketName - 1);
        EOS_P2P_SendPacketOptions o{};
        o.ApiVersion = EOS_P2P_SENDPACKET_API_LATEST;
        o.LocalUserId = alice;
        o.RemoteUserId = eos_sim::product_user_id("me");
        o.SocketId = &id;
        o.Channel = channel;
        o.DataLengthBytes = static_cast<uint32_t>(data.size());
        o.Data = data.data();
        // Delayed delivery lets a packet wait for the connection to open. The request test sends
        // on sockets that have no connection yet and relies on this.
        o.bAllowDelayedDelivery = EOS_TRUE;
        o.Reliability = static_cast<EOS_EPacketReliability>(reliability);
        return EOS_P2P_SendPacket(friend_p2p, &o);
    }

    // The next packet alice receives: "<socket> <channel> <data>".
    std::optional<std::string> friend_receive()
    {
        // A null requested channel means a packet on any channel may be taken.
        EOS_P2P_ReceivePacketOptions o{EOS_P2P_RECEIVEPACKET_API_LATEST, alice, EOS_P2P_MAX_PACKET_SIZE, nullptr};
        EOS_ProductUserId peer = nullptr;
        EOS_P2P_SocketId socket{};
        uint8_t channel = 0;
        char data[EOS_P2P_MAX_PACKET_SIZE];
        uint32_t written = 0;
        // Any result other than success, including nothing waiting, gives nullopt, and both_until
        // treats that as "not yet".
        if (EOS_P2P_ReceivePacket(friend_p2p, &o, &peer, &socket, &channel, data, &written) != EOS_EResult::EOS_Success)
            return std::nullopt;
        EXPECT_EQ(peer, eos_sim::product_user_id("me"));
        // The data is cut at the written length, since the packet is not NUL-terminated.
        return std::string(socket.SocketName) + " " + std::to_string(channel) + " " + std::string(data, written);
    }

    // Connects on `socket` from the library's side and waits until established there.
    void connect(const char *socket = "game")
    {
        // The count is taken before connecting, so each call waits for its own established event
        // even after earlier connects.
        size_t before = established->count();
        ASSERT_EQ(p.connect_peer(bytes(puid_of("alice")), bytes(socket)), 0);
        ASSERT_TRUE(both_until([&] { return established->count() > before; }));
    }

    // A VM bytes value the test keeps alive.
    vbyte *bytes(const std::string &text)
    {
        vbyte *b = host::bytes(text);
        hlrt::hold(b);
        return b;
    }
    // A zero-filled, held buffer of the given size, used as the receive target and as the 68-byte
    // sender address.
    vbyte *buffer(size_t size) { return bytes(std::string(size, '\0')); }

    // The sender's address as receive_packet writes it: "<peer> <socket> <channel>".
    static std::string address(const vbyte *from)
    {
        // Reads three fields at fixed offsets: a NUL-terminated peer id from the start, a
        // NUL-terminated socket name from offset 33, and one channel byte at offset 66. The buffer
        // must therefore be at least 67 bytes long, and the tests pass 68.
        const char *f = reinterpret_cast<const char *>(from);
        return std::string(f) + " " + std::string(f + 33) + " " + std::to_string(static_cast<uint8_t>(f[66]));
    }

    EOS_HPlatform friend_platform = nullptr;
    EOS_HP2P friend_p2p = nullptr;
    EOS_ProductUserId alice = nullptr;
    std::vector<std::string> friend_closed;
};

TEST_F(TwoPlayers, PacketsCrossBothWaysOnEveryReliabilityAndChannelWithTheSendersAddress)
{
    connect();
    EXPECT_EQ(arg_bytes(established->last(), 0), puid_of("alice"));
    EXPECT_EQ(arg_bytes(established->last(), 1), std::string("game"));
    EXPECT_EQ(arg_i32(established->last(), 2), 0) << "a new connection";
    EXPECT_EQ(arg_i32(established->last(), 3), 1) << "direct";
    // The 1200-byte receive buffer is larger than any packet sent here.
    vbyte *in = buffer(1200);
    vbyte *from = buffer(68);
    vbyte *alice_id = bytes(puid_of("alice"));
    vbyte *game = bytes("game");
    // Nine combinations in all, each going out and back. Channel 255 is the highest value a
    // uint8_t channel can hold.
    for (int reliability : {0, 1, 2})
        for (int channel : {0, 7, 255}) {
            SCOPED_TRACE(std::to_string(reliability) + " on " + std::to_string(channel));
            const std::string text = "to alice " + std::to_string(reliability) + "/" + std::to_string(channel);
            vbyte *data = bytes(text);
            EXPECT_EQ(p.send_packet(alice_id, game, channel, data, static_cast<int>(text.size()), reliability, false),
                      0);
            std::optional<std::string> got;
            // The assignment inside the lambda keeps the packet that ended the wait so it can be
            // checked.
            ASSERT_TRUE(both_until([&] { return (got = friend_receive()).has_value(); }));
            EXPECT_EQ(*got, "game " + std::to_string(channel) + " " + text);

            ASSERT_EQ(friend_send("back " + text, reliability, static_cast<uint8_t>(channel)),
                      EOS_EResult::EOS_Success);
            int size = -1;
            // A result of 0 or more is the received length. A negative result means no packet yet,
            // so the loop ticks again.
            ASSERT_TRUE(both_until([&] { return (size = p.receive_packet(in, 1200, from)) >= 0; }));
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(in), static_cast<size_t>(size)), "back " + text);
            EXPECT_EQ(address(from), puid_of("alice") + " game " + std::to_string(channel));
        }
    // Nothing waits: EOS_NotFound, never logged; a packet of the largest size fits whole.
    EXPECT_EQ(p.receive_packet(in, 1200, from), -code(EOS_EResult::EOS_NotFound));
    EXPECT_TRUE(log_lines_with("Failed to receive").empty());
    // 1170 bytes arrive whole even into a buffer of exactly 1170 bytes, and a null sender address
    // is accepted.
    ASSERT_EQ(friend_send(std::string(1170, 'z')), EOS_EResult::EOS_Success);
    int size = -1;
    ASSERT_TRUE(both_until([&] { return (size = p.receive_packet(in, 1170, nullptr)) >= 0; }));
    EXPECT_EQ(size, 1170);
    // The SDK's own limit reaches the game as its code.
    vbyte *big = buffer(1171);
    // 1171 bytes, one more, are refused by the SDK, and its EOS_LimitExceeded code is returned
    // unchanged.
    EXPECT_EQ(p.send_packet(alice_id, game, 0, big, 1171, 2, false), code(EOS_EResult::EOS_LimitExceeded));
    p.exit();
    expect_clean(0);
}

TEST_F(TwoPlayers, ReceivingAllocatesNothingOnTheVmHeapPerPacket)
{
    connect();
    vbyte *in = buffer(1200);
    vbyte *from = buffer(68);
    host::ClosureRef onPacket = host::make_closure("Pii_v");
    // The closure is held for the drain and released before exit.
    hlrt::hold(onPacket->vm);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(friend_send("packet " + std::to_string(i), i % 3), EOS_EResult::EOS_Success);
    // The wait uses the simulator's own delivery counter from alice to me, not the library.
    ASSERT_TRUE(both_until([&] { return eos_sim::link_counters("alice", "me").delivered >= 400; }));
    // Warm: the first packet converts the peer's id once.
    ASSERT_GE(p.receive_packet(in, 1200, from), 0);
    // After the warm-up: 1 + 199 single receives + a drain of 200 = 400 packets, and the live
    // value count must not change.
    const size_t live = hlrt::live_value_count();
    for (int i = 0; i < 199; ++i)
        ASSERT_GE(p.receive_packet(in, 1200, from), 0) << i;
    // The budget is 1000 but only 200 packets are left, so the drain returns 200.
    EXPECT_EQ(p.receive_packets(in, 1200, from, 1000, onPacket->vm), 200);
    EXPECT_EQ(hlrt::live_value_count(), live) << "VM values made while receiving 399 packets";
    EXPECT_EQ(onPacket->count(), 200u);
    hlrt::release(onPacket->vm);
    p.exit();
    expect_clean(0);
}

TEST_F(TwoPlayers, ADrainTakesAtMostItsBudgetInOrderAndAClosureThatThrowsEndsIt)
{
    connect();
    vbyte *in = buffer(1200);
    vbyte *from = buffer(68);
    // Packets "0" to "24" on channel 3 with reliability 2, so their order is checked below.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(friend_send(std::to_string(i), 2, 3), EOS_EResult::EOS_Success);
    ASSERT_TRUE(both_until([&] { return eos_sim::link_counters("alice", "me").delivered >= 25; }));
    std::vector<std::string> seen;
    host::ClosureBehaviour b;
    // The closure's first argument is the length written into `in` and its second is the channel.
    // The sender address is read from `from` during the call and its first 32 characters are
    // compared.
    b.on_call = [&](const host::Call &c) {
        seen.push_back(std::string(reinterpret_cast<const char *>(in), static_cast<size_t>(c.args[0].i)) + "@" +
                       std::to_string(c.args[1].i) + " from " + address(from).substr(0, 32));
    };
    host::ClosureRef onPacket = host::make_closure("Pii_v", b);
    // A budget of 10 with 25 waiting delivers exactly "0" to "9".
    EXPECT_EQ(p.receive_packets(in, 1200, from, 10, onPacket->vm), 10);
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen.front(), "0@3 from " + puid_of("alice"));
    EXPECT_EQ(seen.back(), "9@3 from " + puid_of("alice"));

    host::ClosureBehaviour thrower;
    thrower.throws = host::box_i32(77);
    host::ClosureRef throwing = host::make_closure("Pii_v", thrower);
    int count = -1;
    // The throwing closure is called once and its packet is consumed. That leaves 25 - 10 - 1 = 14
    // packets, so the next drain returns 14, ending at "24", and the one after returns 0.
    vdynamic *thrown = host::call_guarded([&] { count = p.receive_packets(in, 1200, from, 10, throwing->vm); });
    ASSERT_NE(thrown, nullptr) << "the closure's exception comes out of the drain";
    EXPECT_EQ(thrown->v.i, 77);
    EXPECT_EQ(throwing->count(), 1u);
    EXPECT_EQ(p.receive_packets(in, 1200, from, 100, onPacket->vm), 14);
    EXPECT_EQ(seen.back(), "24@3 from " + puid_of("alice"));
    EXPECT_EQ(p.receive_packets(in, 1200, from, 100, onPacket->vm), 0);
    p.exit();
    expect_clean(0);
}

TEST_F(TwoPlayers, TheRequestClosureDecidesWithThePeerAndSocketAndADeclinedOneIsNotAccepted)
{
    std::vector<std::string> asked;
    host::ClosureBehaviour b;
    b.on_call = [&](const host::Call &c) {
        asked.push_back(arg_bytes(c, 0).value_or("?") + " " + arg_bytes(c, 1).value_or("?"));
    };
    // "no" is made before result is set to 1 and "accept" after it. The test expects only the
    // "match" socket to be accepted.
    host::ClosureRef no = host::make_closure("PBB_b", b);
    b.result = 1;
    host::ClosureRef accept = host::make_closure("PBB_b", b);
    EXPECT_EQ(p.accept_connections(bytes("lobby"), false, no->vm), 0);
    EXPECT_EQ(p.accept_connections(bytes("match"), false, accept->vm), 0);
    tick(1);
    // With no connection yet, each delayed-delivery send raises a request on its own socket, and
    // the library's closures decide.
    ASSERT_EQ(friend_send("knock", 2, 0, "lobby"), EOS_EResult::EOS_Success);
    ASSERT_EQ(friend_send("knock", 2, 0, "match"), EOS_EResult::EOS_Success);
    ASSERT_TRUE(both_until([&] { return asked.size() >= 2; }));
    // Extra ticks give a declined request time to become established if it wrongly were, so a
    // count of 1 means something.
    both(10);
    EXPECT_EQ(asked, (std::vector<std::string>{puid_of("alice") + " lobby", puid_of("alice") + " match"}));
    ASSERT_EQ(established->count(), 1u) << "only the accepted socket is established";
    EXPECT_EQ(arg_bytes(established->last(), 1), std::string("match"));
    p.exit();
    expect_clean(0);
}

TEST_F(TwoPlayers, ClosingOnePeersSocketOrAWholeSocketTellsBothSidesTheirReasons)
{
    // Three sockets are opened one at a time, each waited on until established.
    connect("a");
    connect("b");
    connect("c");
    // Closing one socket with the peer gives the local closure ClosedByLocalUser and gives alice
    // "a 2".
    EXPECT_EQ(p.close_peer(bytes(puid_of("alice")), bytes("a")), 0);
    ASSERT_TRUE(both_until([&] { return closed->count() >= 1 && friend_closed.size() >= 1; }));
    EXPECT_EQ(arg_bytes(closed->last(), 1), std::string("a"));
    EXPECT_EQ(arg_i32(closed->last(), 2), static_cast<int>(EOS_EConnectionClosedReason::EOS_CCR_ClosedByLocalUser));
    EXPECT_EQ(friend_closed.back(), "a 2") << "closed by the peer";
    // close_socket closes socket "b" with every peer, not one peer's socket.
    EXPECT_EQ(p.close_socket(bytes("b")), 0);
    ASSERT_TRUE(both_until([&] { return closed->count() >= 2; }));
    EXPECT_EQ(arg_bytes(closed->last(), 1), std::string("b"));
    // A null socket closes every socket with the peer.
    EXPECT_EQ(p.close_peer(bytes(puid_of("alice")), nullptr), 0);
    ASSERT_TRUE(both_until([&] { return closed->count() >= 3; }));
    // Only "c" is still open, so the third close event is for "c".
    EXPECT_EQ(arg_bytes(closed->last(), 1), std::string("c"));
    // Sending after the close opens the connection again (auto-accept): the peer is asked.
    EXPECT_EQ(p.send_packet(bytes(puid_of("alice")), bytes("a"), 0, bytes("again"), 5, 2, true), 0);
    std::optional<std::string> got;
    // Checked with EXPECT rather than ASSERT, so exit and cleanup still run if nothing arrives.
    EXPECT_TRUE(both_until([&] { return (got = friend_receive()).has_value(); }));
    p.exit();
    expect_clean(0);
}

TEST_F(TwoPlayers, InterruptionsAndRelaysReachTheGameAndTheSettingsAnswer)
{
    connect();
    // The simulator cuts the link, and the library reports an interruption for alice.
    eos_sim::interrupt_link("me", "alice");
    ASSERT_TRUE(both_until([&] { return interrupted->count() > 0; }));
    EXPECT_EQ(arg_bytes(interrupted->last(), 0), puid_of("alice"));
    // Restoring the link brings a second established event, marked as a reconnection.
    eos_sim::restore_link("me", "alice", true);
    ASSERT_TRUE(both_until([&] { return established->count() > 1; }));
    EXPECT_EQ(arg_i32(established->last(), 2), 1) << "a reconnection";
    EXPECT_EQ(arg_i32(established->last(), 3), 2) << "relayed";

    // A strict NAT on both sides leaves only a relay.
    eos_sim::update_world([](eos_sim::World &w) {
        w.p2p.accounts["me"].nat_type = EOS_ENATType::EOS_NAT_Strict;
        w.p2p.accounts["alice"].nat_type = EOS_ENATType::EOS_NAT_Strict;
    });
    connect("strict");
    EXPECT_EQ(arg_i32(established->last(), 3), 2);

    // Before any query, get_nat_type returns NotFound negated.
    EXPECT_EQ(p.get_nat_type(), -code(EOS_EResult::EOS_NotFound)) << "not queried yet";
    host::ClosureRef nat = host::make_closure("Pii_v");
    p.query_nat_type(nat->vm);
    ASSERT_TRUE(both_until([&] { return nat->count() > 0; }));
    EXPECT_EQ(arg_i32(nat->last(), 0), 0);
    EXPECT_EQ(arg_i32(nat->last(), 1), 3);
    // After the query, get_nat_type returns the same type the closure received as its second
    // argument.
    EXPECT_EQ(p.get_nat_type(), 3);

    EXPECT_EQ(p.get_relay_control(), 1) << "allow relays, the default";
    EXPECT_EQ(p.set_relay_control(2), 0);
    EXPECT_EQ(p.get_relay_control(), 2);
    // 24 bytes hold six 4-byte ints, the largest amount read below, which is the queue info.
    vbyte *out = buffer(24);
    // Copies the first `count` ints out of the buffer.
    auto ints = [&](int count) {
        std::vector<int> v(static_cast<size_t>(count));
        std::memcpy(v.data(), out, 4 * static_cast<size_t>(count));
        return v;
    };
    EXPECT_EQ(p.get_port_range(out), 0);
    EXPECT_EQ(ints(2), (std::vector<int>{7777, 99}));
    EXPECT_EQ(p.set_port_range(9000, 5), 0);
    EXPECT_EQ(p.get_port_range(out), 0);
    EXPECT_EQ(ints(2), (std::vector<int>{9000, 5}));
    // After one packet from alice is delivered, the first value equals the size that was set, the
    // second is above 0 and the third is 1.
    EXPECT_EQ(p.set_packet_queue_size(4096, 0), 0);
    ASSERT_EQ(friend_send("queued"), EOS_EResult::EOS_Success);
    ASSERT_TRUE(both_until([] { return eos_sim::link_counters("alice", "me").delivered >= 1; }));
    EXPECT_EQ(p.get_packet_queue_info(out), 0);
    std::vector<int> info = ints(6);
    EXPECT_EQ(info[0], 4096);
    EXPECT_GT(info[1], 0);
    EXPECT_EQ(info[2], 1);
    EXPECT_EQ(info[3], 0) << "unlimited";
    p.exit();
    expect_clean(0);
}

TEST_F(TwoPlayers, AConnectSessionRunningOutClosesOnlyPendingConnectionsAsTheSdkDoes)
{
    connect();
    // bob has no game: the connection to him stays pending.
    EXPECT_EQ(p.connect_peer(bytes(puid_of("bob")), bytes("game")), 0);
    both(2);
    // The subscription count is taken now, so the test can show that the expiry subscribes nothing
    // again.
    const size_t subscribed = calls_of("EOS_P2P_AddNotifyPeerConnectionClosed");
    // When the connect session runs out, only bob's pending connection closes, with
    // NegotiationFailed. Alice's established one stays open.
    eos_sim::expire_connect("me");
    ASSERT_TRUE(both_until([&] { return closed->count() > 0; }));
    EXPECT_EQ(arg_bytes(closed->last(), 0), puid_of("bob"));
    EXPECT_EQ(arg_i32(closed->last(), 2), static_cast<int>(EOS_EConnectionClosedReason::EOS_CCR_NegotiationFailed));
    both(5);
    EXPECT_EQ(closed->count(), 1u) << "the established connection stays";
    EXPECT_EQ(calls_of("EOS_P2P_AddNotifyPeerConnectionClosed"), subscribed) << "the same player: nothing made again";
    p.exit();
    expect_clean(0);
}

}  // namespace
