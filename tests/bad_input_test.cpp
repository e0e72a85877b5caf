// Whatever a game passes, the library neither crashes nor reads through a
// null: a null for every bytes, array, object and closure argument, empty and
// overlong strings, ids of the wrong length, text that is not UTF-8, a
// configuration with missing fields, and calls before init and after exit.
// Each such call ends with a clear log line or with what the game is always
// told, and leaves no root, no SDK copy and no misuse behind.
#include "lobby_flows.h"
#include "reliability.h"
#include "sweep_table.h"

#include <map>

using namespace tw;

namespace {

// Used for the key case below, which expects kLong.substr(0, 255) to be published: the 300 bytes
// lose their last 45. It also serves as an overlong lobby id, item id and invite id.
const std::string kLong(300, 'x');                         // beyond every bound of the library
// Used wherever an id is expected (lobby, invite, peer, member, item), so a wrong-length id is
// tried without also breaking the 256-byte lobby-id bound checked later.
const std::string kLongId(70, 'a');                        // longer than any id the SDK hands out
// The same bytes serve as a key, a lobby id, a socket name, an attribute value and a configuration
// field, so one fixed sequence covers every text-taking argument.
const std::string kNotUtf8 = "\xff\xfe\xc3(\xed\xa0\x80";  // bad lead, cut sequence, surrogate

// Fixture shared by all the tests below: attempt() wraps each bad call with the same four checks,
// lines() and line_starting() look only at the log written since that attempt began, and tried_
// feeds the per-test count printed by report().
class BadInput : public ReliabilityTest {
protected:
    // One bad input: the call returns, nothing is thrown at the game, and once
    // its completions have run no misuse shows and no copy is left.
    void attempt(const std::string &what, const std::function<void()> &call)
    {
        // Names the case in every failure raised inside this attempt, including ones from the
        // caller's own EXPECTs inside the call.
        SCOPED_TRACE(what);
        // Counted here rather than by the tests so report() reflects every attempt, with or
        // without extra checks.
        ++tried_;
        // Marks where this attempt's log starts; lines() slices from here, so lines left by
        // earlier attempts never satisfy a later check.
        from_ = egs_lines().size();
        // call_guarded gives null when the call returned normally; anything else means something
        // was thrown at the game.
        EXPECT_EQ(host::call_guarded(call), nullptr);
        // Completions are delivered only by settle(), so the fault and copy checks below see the
        // state after every callback of this call has run.
        settle();
        // The streamed front() is evaluated only when the expectation fails, that is, when
        // faults() is non-empty, so it never reads an empty container.
        EXPECT_TRUE(eos_sim::faults().empty()) << eos_sim::faults().front();
        // Every copy the SDK handed out during the call must have been released by now, including
        // on the failure paths.
        EXPECT_EQ(eos_sim::outstanding_total(), 0);
    }

    // The library's lines written by the last attempt.
    std::vector<std::string> lines() const
    {
        // Fetched once so begin() and end() come from the same vector.
        std::vector<std::string> all = egs_lines();
        // min() keeps the slice in range if the log has become shorter than from_. For example,
        // with from_ = 10 and a 4-line log the result is empty rather than starting past end().
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from_, all.size())), all.end());
    }

    // Prefix search over this attempt's lines only. rfind(prefix, 0) == 0 matches only at position
    // 0.
    bool line_starting(const std::string &prefix) const
    {
        for (const std::string &l : lines())
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    // Reads the lobby's connection_key attribute from the simulated world, as the SDK holds it
    // after creation.
    static std::string published_key(const std::string &lobby)
    {
        std::optional<eos_sim::Lobby> l = eos_sim::find_lobby(lobby);
        if (l)
            for (const eos_sim::Attribute &a : l->attributes)
                if (a.key == "connection_key")
                    return a.as_utf8;
        // A marker that no test publishes, so a missing lobby or a missing key cannot pass as an
        // empty published key.
        return "<none>";
    }

    // A lobby a remote account owns, of which the player is no member.
    static std::string remote_lobby_of(const std::string &owner)
    {
        // Created on the simulated SDK side, so the library has no record of it and the player
        // holds no membership.
        return eos_sim::remote_create_lobby(owner, {eos_sim::Attribute::string("connection_key", "k")});
    }

    // Printed even when every attempt passed, so the size of each sweep shows in the test output.
    void report(const char *group) { std::printf("[ inputs   ] %s: %zu bad inputs tried\n", group, tried_); }

    // Running count of bad inputs for this test. The configuration test increments it itself
    // because it does not go through attempt().
    size_t tried_ = 0;
    // Log size when the last attempt began. It is written by attempt() and read by lines().
    size_t from_ = 0;
};

TEST_F(BadInput, LobbyIdsInviteIdsAndKeysOfEveryShape)
{
    // Every call below needs a signed-in player; without one the requests would be dropped before
    // reaching the lobby code under test.
    sign_in();
    // The invite subscription is set before the baseline is taken, so its own root is part of the
    // count compared at the end.
    host::ClosureRef onInvite = host::make_closure("PBB_v");
    p.notify_invite_received(onInvite->vm);
    // Roots after subscribing. Every attempt below must bring the count back to this number.
    const size_t subscribed = hlrt::root_count();
    // The third simulated account serves as an existing, valid invite target, so a send can fail
    // on its lobby argument alone.
    const std::string bob = eos_sim::get_world().accounts[2].product_user_id;

    // Keys: null publishes an empty key (and says so), overlong ones are cut,
    // text that is not UTF-8 is published as it is.
    struct KeyCase {
        // Case label, also used as the trace.
        const char *what;
        // nullopt stands for a null bytes argument; an empty string is real, zero-length bytes.
        std::optional<std::string> key;
        // What the simulated lobby must hold as its connection_key afterwards.
        std::string published;
    };
    // Null and empty both publish an empty key, the 300-byte key is cut to 255 bytes, and the
    // non-UTF-8 key passes through unchanged.
    for (const KeyCase &k :
         {KeyCase{"null key", std::nullopt, ""}, KeyCase{"empty key", std::string(), ""},
          KeyCase{"300-byte key", kLong, kLong.substr(0, 255)}, KeyCase{"key not in UTF-8", kNotUtf8, kNotUtf8}}) {
        SCOPED_TRACE(k.what);
        host::ClosureRef onCreated = host::make_closure("PB_v");
        // bytes_or_null turns nullopt into a null pointer, so the library sees a genuine null
        // rather than an empty buffer.
        attempt(k.what, [&] { p.create_lobby(host::bytes_or_null(k.key), onCreated->vm); });
        // Creation still succeeds and answers exactly once whatever the key, so the lobby id can
        // be read from the first argument.
        ASSERT_EQ(onCreated->count(), 1u);
        std::optional<std::string> lobby = arg_bytes(onCreated->last(), 0);
        ASSERT_TRUE(lobby.has_value());
        EXPECT_EQ(published_key(*lobby), k.published);
        // Only the null key is logged. The empty key is published without a line, so the
        // expectation is true only when k.key is nullopt.
        EXPECT_EQ(line_starting("[EGS] No connection key given"), !k.key.has_value());
        // Each created lobby is destroyed and settled so the next case starts with no lobby of the
        // player's own.
        p.destroy_lobby(host::bytes(*lobby), nullptr);
        settle();
    }

    // Lobby ids that name no lobby: leave and destroy answer with the SDK's
    // code and log it.
    for (const std::optional<std::string> &id :
         std::vector<std::optional<std::string>>{std::nullopt, "", kLongId, kNotUtf8, kLong}) {
        // The label gives only the byte count, so a binary id never lands in the test output.
        std::string what = id ? "lobby id of " + std::to_string(id->size()) + " bytes" : "null lobby id";
        SCOPED_TRACE(what);
        // A fresh buffer on each call, since every request below takes its own.
        auto bad = [&] { return host::bytes_or_null(id); };
        host::ClosureRef onLeft = host::make_closure("Pi_v");
        // Each of these ids names no lobby, so the leave must reach its closure with a failure
        // code.
        attempt("leave, " + what, [&] { p.leave_lobby(bad(), onLeft->vm); });
        ASSERT_EQ(onLeft->count(), 1u);
        int code = arg_i32(onLeft->last(), 0);
        EXPECT_NE(code, 0);
        EXPECT_TRUE(line_starting("[EGS] Can't leave lobby "));
        // The leave line ends with the SDK's code after its last space; comparing that suffix with
        // the closure's code proves the log and the game got the same value.
        EXPECT_EQ(lines().back().substr(lines().back().rfind(' ') + 1), std::to_string(code));

        // A separate closure, so the count checked next belongs to the destroy alone.
        host::ClosureRef onDestroyed = host::make_closure("Pi_v");
        attempt("destroy, " + what, [&] { p.destroy_lobby(bad(), onDestroyed->vm); });
        ASSERT_EQ(onDestroyed->count(), 1u);
        EXPECT_NE(arg_i32(onDestroyed->last(), 0), 0);
        // The destroy line carries no lobby id, so one prefix fits every id tried.
        EXPECT_TRUE(line_starting("[EGS] Can't destroy lobby : "));

        // With no closure, the failure can only show as a log line, and attempt() checks that
        // nothing is left rooted.
        attempt("leave without a closure, " + what, [&] { p.leave_lobby(bad(), nullptr); });
        attempt("destroy without a closure, " + what, [&] { p.destroy_lobby(bad(), nullptr); });

        // Invite ids: no details, no join, no answer.
        host::ClosureRef onJoined = host::make_closure("PBB_v");
        // Keeps onJoined alive across the attempt, since the library is expected never to call it
        // or take a root on it.
        host::Held keep(onJoined->vm);
        attempt("accept, invite " + what, [&] { p.accept_invite(bad(), onJoined->vm); });
        // The invite is never found, so the join step is never reached and the closure is never
        // told.
        EXPECT_EQ(onJoined->count(), 0u);
        // Failure is visible only in this line; the game gets no answer for an invite id that
        // names nothing.
        EXPECT_TRUE(line_starting("[EGS] Failed to receive lobby details : "));
        attempt("accept without a closure, invite " + what, [&] { p.accept_invite(bad(), nullptr); });

        // Rejection has no closure; the log line is its only outcome.
        attempt("reject, invite " + what, [&] { p.reject_invite(bad()); });
        EXPECT_TRUE(line_starting("[EGS] Failed to reject invite "));

        // Sending: a bad target, a bad lobby, or both.
        attempt("send to a target id " + what, [&] { p.send_invite(bad(), host::bytes("no-such-lobby")); });
        // Each of the three sends, with a bad target, a bad lobby or both, ends with the same line
        // prefix.
        EXPECT_TRUE(line_starting("[EGS] Failed to send invite : "));
        // bob is a real account, so this case isolates a bad lobby argument.
        attempt("send to bob, " + what, [&] { p.send_invite(host::bytes(bob), bad()); });
        EXPECT_TRUE(line_starting("[EGS] Failed to send invite : "));
        attempt("send, both " + what, [&] { p.send_invite(bad(), bad()); });
        EXPECT_TRUE(line_starting("[EGS] Failed to send invite : "));

        // Achievements and offers: the outcome is never reported, and nothing breaks.
        attempt("unlock, achievement " + what, [&] { p.set_achievement(bad()); });
        attempt("checkout, offer " + what, [&] { p.store_checkout(bad()); });
    }

    // Nothing above was answered twice or left rooted, and later requests work.
    EXPECT_EQ(hlrt::root_count(), subscribed);
    Recorder game;
    // A normal request after the sweep proves the bad inputs left the library able to serve the
    // next one.
    p.query_achievements(game.closure("onAchievements", "PA_v")->vm);
    settle();
    ASSERT_EQ(game.told["onAchievements"].size(), 1u);
    EXPECT_EQ(game.told["onAchievements"][0],
              "([{id='first_win' unlock=false } {id='explorer' unlock=true } {id='dawn' unlock=true } ])");
    // The one allowed root is the invite subscription from the start of the test.
    expect_clean(subscribed);
    report("ids and keys");
}

// Ownership queries take a bytes array, and every closure-taking request is tried with a null
// closure.
TEST_F(BadInput, ItemArraysAndMissingClosures)
{
    sign_in();
    struct ArrayCase {
        const char *what;
        // A factory, because each attempt needs its own array.
        std::function<varray *()> make;
        std::string owned;  // what onOwned receives
        // The log prefix expected, or null when no particular line is required.
        const char *line;
    };
    // How the game is told about an empty result; an answer of "(null)" below instead means the
    // whole query failed.
    const std::string none = "([])";
    // Wraps a list of ids in a factory that builds a fresh bytes array on each call; nullopt
    // entries become null elements.
    auto ids = [](std::vector<std::optional<std::string>> items) {
        return [items] { return host::bytes_array(items); };
    };
    const std::optional<std::string> null;
    // Null entries are dropped and counted, so two nulls around item_sword log a count of 2 and
    // still ask for item_sword. An integer array is refused as a whole.
    const std::vector<ArrayCase> cases = {
        {"null array", [] { return static_cast<varray *>(nullptr); }, none,
         "[EGS] No catalogue item ids, ownership asked for none"},
        {"empty array", ids({}), none, nullptr},
        {"null entries", ids({null, "item_sword", null}), "(['item_sword' ])",
         "[EGS] Null catalogue item ids skipped : 2"},
        {"only null entries", ids({null, null}), none, "[EGS] Null catalogue item ids skipped : 2"},
        {"an array of integers", [] { return hl_alloc_array(&hlt_i32, 3); }, none,
         "[EGS] Catalogue item ids are not bytes, ownership asked for none"},
        // The SDK refuses ids it cannot hold: the query fails as a whole.
        {"overlong, empty and non-UTF-8 ids", ids({kLong, "", kNotUtf8, kLongId, "item_sword"}), "(null)", nullptr},
        {"70-character and non-UTF-8 ids", ids({kNotUtf8, kLongId, "item_sword"}), "(['item_sword' ])", nullptr},
    };
    // A new Recorder per case keeps each case's answers apart.
    for (const ArrayCase &c : cases) {
        Recorder game;
        attempt(c.what, [&] { p.query_ownership(c.make(), game.closure("onOwned", "PA_v")->vm); });
        // Exactly one answer is allowed; comparing against a one-element vector catches both a
        // missing answer and a repeated one.
        EXPECT_EQ(game.told["onOwned"], std::vector<std::string>{c.owned}) << c.what;
        // Cases with a null line skip the log check.
        EXPECT_TRUE(!c.line || line_starting(c.line)) << c.what;
        // The same array once more with no closure, to show nothing is rooted or called for an
        // unanswerable query.
        attempt(std::string(c.what) + " without a closure", [&] { p.query_ownership(c.make(), nullptr); });
    }

    // Every request primitive with a null closure: the request runs, nothing
    // is called, nothing stays rooted.
    std::string invite = eos_sim::remote_invite(
        "alice", eos_sim::remote_create_lobby("alice", {eos_sim::Attribute::string("connection_key", "k")}));
    attempt("friends without a closure", [&] { p.query_friends(nullptr); });
    attempt("achievements without a closure", [&] { p.query_achievements(nullptr); });
    attempt("lobby without a closure", [&] { p.create_lobby(host::bytes("k"), nullptr); });
    // Creation with no closure still runs to the end: the last simulated lobby belongs to the
    // player and holds key "k".
    EXPECT_EQ(eos_sim::get_world().lobbies.back().owner, "me");
    EXPECT_EQ(published_key(eos_sim::get_world().lobbies.back().id), "k");
    attempt("leave without a closure", [&] { p.leave_lobby(host::bytes("nowhere"), nullptr); });
    // Unlike destroy, the leave line names the lobby, here "nowhere".
    EXPECT_TRUE(line_starting("[EGS] Can't leave lobby nowhere : "));
    attempt("destroy without a closure", [&] { p.destroy_lobby(host::bytes("nowhere"), nullptr); });
    EXPECT_TRUE(line_starting("[EGS] Can't destroy lobby : "));
    attempt("accept without a closure", [&] { p.accept_invite(host::bytes(invite), nullptr); });
    // The join runs through to the point where the game would be told, and logs that step even
    // with no closure to tell.
    EXPECT_TRUE(line_starting("[EGS] call lobby joined callback"));
    // Both subscriptions are replaced by null, so later invitations are handled with no game
    // handler.
    attempt("invitations without a closure", [&] { p.notify_invite_received(nullptr); });
    attempt("accepted invitations without a closure", [&] { p.notify_invite_accepted(nullptr); });
    // Invitations still run their whole chain, and overlay acceptances reject.
    std::string second = eos_sim::remote_invite(
        "bob", eos_sim::remote_create_lobby("bob", {eos_sim::Attribute::string("connection_key", "k2")}));
    // An empty call that only settles, letting bob's invitation run its chain under the
    // closure-less subscription.
    attempt("an invitation to nobody", [] {});
    // Raises an acceptance from outside the library for bob's invite. With no handler to take it,
    // the library rejects it, as the single RejectInvite call shows.
    attempt("an overlay acceptance for nobody", [&] { eos_sim::raise_invite_accepted(second); });
    EXPECT_TRUE(line_starting("[EGS] Accept to join the lobby "));
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_RejectInvite").size(), 1u);
    // A chain that fails for nobody still logs its failure.
    eos_sim::inject("EOS_UserInfo_QueryUserInfo", eos_sim::Failure::once(EOS_EResult::EOS_TimedOut));
    eos_sim::remote_invite("carol",
                           eos_sim::remote_create_lobby("carol", {eos_sim::Attribute::string("connection_key", "k3")}));
    // Settling runs carol's chain up to the injected failure.
    attempt("a failing invitation to nobody", [] {});
    // The failure is logged with the timeout code even though no closure is subscribed.
    EXPECT_TRUE(line_starting(with_code("[EGS] Failed to query the hoster's user info : ", EOS_EResult::EOS_TimedOut)));
    // The later invitations came under the closure-less subscription.
    EXPECT_EQ(eos_sim::calls("EOS_Connect_QueryProductUserIdMappings").size(), 2u);
    // No roots remain, because every subscription now holds null.
    expect_clean(0);
    report("arrays and closures");
}

TEST_F(BadInput, PeerAddressesChannelsPacketsAndBuffers)
{
    sign_in();
    // A valid peer, so each refused case below fails on the one field it changes.
    const std::string alice = puid_of("alice");
    // Sends, connects and settings return this code directly; receives return its negation.
    const int invalid = static_cast<int>(EOS_EResult::EOS_InvalidParameters);
    std::vector<vbyte *> kept;
    // Roots each buffer so it stays valid across the attempts and settles that use it, and records
    // it for release at the end.
    auto held = [&](const std::string &text) {
        vbyte *b = host::bytes(text);
        hlrt::hold(b);
        kept.push_back(b);
        return b;
    };
    // 1200 bytes, used both as the payload and as the receive buffer.
    vbyte *packet = held(std::string(1200, 'p'));
    // Out buffer for the sender's id on receive.
    vbyte *from = held(std::string(80, ' '));

    // Addresses no socket or peer has never reach the SDK: a channel of 256
    // would reach it as 0.
    struct AddressCase {
        const char *what;
        // A null here means a null peer argument, which is different from the empty peer case.
        const char *peer;  // null: a null peer
        const char *socket;
        int channel;
        // Payload length in bytes; only the negative value is refused here.
        int length;
        // Only 0, 1 and 2 pass; 3 and -1 are refused.
        int reliability;
    };
    // One character longer than a socket name the library accepts, since the 33-character case
    // must be refused.
    const std::string long_name(33, 's');
    // Each case changes one field from a baseline that is otherwise accepted: alice, "game",
    // channel 0, length 10, reliability 2.
    const std::vector<AddressCase> refused = {
        {"null socket name", alice.c_str(), nullptr, 0, 10, 2},
        {"empty socket name", alice.c_str(), "", 0, 10, 2},
        {"33-character socket name", alice.c_str(), long_name.c_str(), 0, 10, 2},
        {"socket name with a slash", alice.c_str(), "game/1", 0, 10, 2},
        {"socket name with a line end", alice.c_str(), "game\n", 0, 10, 2},
        {"socket name that is not UTF-8", alice.c_str(), kNotUtf8.c_str(), 0, 10, 2},
        {"channel 256", alice.c_str(), "game", 256, 10, 2},
        {"channel -1", alice.c_str(), "game", -1, 10, 2},
        {"reliability 3", alice.c_str(), "game", 0, 10, 3},
        {"reliability -1", alice.c_str(), "game", 0, 10, -1},
        {"negative length", alice.c_str(), "game", 0, -1, 2},
        {"null peer", nullptr, "game", 0, 10, 2},
        {"empty peer", "", "game", 0, 10, 2},
        {"70-character peer", kLongId.c_str(), "game", 0, 10, 2},
    };
    for (const AddressCase &c : refused) {
        // Each case gets its own rooted buffers; they are released together at the end of the
        // test.
        vbyte *peer = c.peer ? held(c.peer) : nullptr;
        vbyte *socket = c.socket ? held(c.socket) : nullptr;
        attempt(c.what, [&] {
            // The check runs inside the guarded call, so its failure is reported under this
            // attempt's trace.
            EXPECT_EQ(p.send_packet(peer, socket, c.channel, packet, c.length, c.reliability, false), invalid);
        });
        // Connect and close take only a peer and a socket, so the cases about channel, reliability
        // and length have nothing to test there; the case name selects them.
        if (std::string(c.what).find("channel") == std::string::npos &&
            std::string(c.what).find("reliability") == std::string::npos &&
            std::string(c.what).find("length") == std::string::npos) {
            // Connect refuses the same peer and socket shapes as send.
            attempt(std::string(c.what) + ", connect", [&] { EXPECT_EQ(p.connect_peer(peer, socket), invalid); });
            // A null socket name closes every socket with the peer.
            if (socket)
                attempt(std::string(c.what) + ", close", [&] { EXPECT_EQ(p.close_peer(peer, socket), invalid); });
        }
    }
    // None of the refused sends or connects reached the SDK.
    EXPECT_TRUE(eos_sim::calls("EOS_P2P_SendPacket").empty());
    EXPECT_TRUE(eos_sim::calls("EOS_P2P_AcceptConnection").empty());
    // A null payload with a non-zero length is refused like any other bad buffer.
    attempt("null data with a length",
            [&] { EXPECT_EQ(p.send_packet(held(alice), held("game"), 0, nullptr, 10, 2, false), invalid); });
    // Closing a socket by name needs a name; null is refused here, unlike close_peer.
    attempt("close_socket of no name", [&] { EXPECT_EQ(p.close_socket(nullptr), invalid); });
    attempt("close_socket of a breaking name", [&] { EXPECT_EQ(p.close_socket(held("a/b")), invalid); });
    // A name with a slash is refused before any listening starts.
    attempt("listen on a breaking name", [&] { EXPECT_EQ(p.accept_connections(held("a/b"), true, nullptr), invalid); });

    // Buffers: none smaller than the largest packet, so none is ever cut;
    // no packet is taken for a refused buffer.
    host::ClosureRef onPacket = host::make_closure("Pii_v");
    // Receive reports errors as negative codes, so -invalid is the refusal.
    attempt("null buffer", [&] { EXPECT_EQ(p.receive_packet(nullptr, 1200, from), -invalid); });
    // Too small for the largest packet, so it is refused rather than allowed to cut a packet.
    attempt("1169-byte buffer", [&] { EXPECT_EQ(p.receive_packet(packet, 1169, from), -invalid); });
    // A negative capacity is refused before any packet is taken.
    attempt("negative capacity", [&] { EXPECT_EQ(p.receive_packets(packet, -5, from, 10, onPacket->vm), -invalid); });
    attempt("null buffer, drained",
            [&] { EXPECT_EQ(p.receive_packets(nullptr, 1200, from, 10, onPacket->vm), -invalid); });
    // No receive reached the SDK, so no queued packet was lost to a refused buffer.
    EXPECT_TRUE(eos_sim::calls("EOS_P2P_ReceivePacket").empty());
    // A budget of zero or less drains nothing and returns 0, not an error.
    attempt("no budget", [&] { EXPECT_EQ(p.receive_packets(packet, 1200, from, 0, onPacket->vm), 0); });
    attempt("negative budget", [&] { EXPECT_EQ(p.receive_packets(packet, 1200, from, -3, onPacket->vm), 0); });
    // With a null from and no closure the call may take nothing or refuse; either way it must not
    // return a positive count.
    attempt("null from, null closure", [&] { EXPECT_LE(p.receive_packets(packet, 1200, nullptr, 5, nullptr), 0); });
    // The closure was never called by any of the receives above.
    EXPECT_EQ(onPacket->count(), 0u);

    // Settings out of range, and null out buffers.
    attempt("relay control 3", [&] { EXPECT_EQ(p.set_relay_control(3), invalid); });
    attempt("relay control -1", [&] { EXPECT_EQ(p.set_relay_control(-1), invalid); });
    // One above the largest 16-bit port.
    attempt("port 65536", [&] { EXPECT_EQ(p.set_port_range(65536, 0), invalid); });
    attempt("negative additional ports", [&] { EXPECT_EQ(p.set_port_range(7777, -1), invalid); });
    attempt("negative queue size", [&] { EXPECT_EQ(p.set_packet_queue_size(-1, 0), invalid); });
    // Null out buffers are refused rather than written through.
    attempt("null port range out", [&] { EXPECT_EQ(p.get_port_range(nullptr), invalid); });
    attempt("null queue info out", [&] { EXPECT_EQ(p.get_packet_queue_info(nullptr), invalid); });
    // Out-of-range settings never reached the SDK.
    EXPECT_TRUE(eos_sim::calls("EOS_P2P_SetRelayControl").empty());
    EXPECT_TRUE(eos_sim::calls("EOS_P2P_SetPortRange").empty());

    // Null closures: nothing is called and nothing stays rooted.
    attempt("NAT query without a closure", [&] { p.query_nat_type(nullptr); });
    // Turning listening off with no closure is accepted and returns 0.
    attempt("listen with no closure and no switch",
            [&] { EXPECT_EQ(p.accept_connections(held("game"), false, nullptr), 0); });
    // The four P2P subscriptions are called through the same form, each with a null handler.
    for (auto notify :
         {p.notify_peer_established, p.notify_peer_interrupted, p.notify_peer_closed, p.notify_packet_queue_full})
        attempt("a P2P notification without a closure", [&] { notify(nullptr); });
    // Releases the roots taken by held(), so the clean check below can expect zero.
    for (vbyte *b : kept)
        hlrt::release(b);
    expect_clean(0);
    report("peers, channels and buffers");
}

// Covers the calls made before init and after exit.
TEST_F(BadInput, RequestsWithoutAPlatformAreDroppedBeforeInitAndAfterExit)
{
    // What the tries are handed. No platform ever holds these: the test keeps them alive itself.
    struct Kept : sweep::Bare {
        // Owned here so each closure outlives every attempt and its call count can be checked at
        // the end.
        std::vector<host::ClosureRef> closures;
        // Set from the last try marked told_later; it is one past that try's last closure, so
        // closures[told_later - 1] is the only one the sign-in may tell.
        size_t told_later = 0;  // closures before this one may be told by the sign-in
        // Every closure a try hands in is made here and rooted, so none is collected while the
        // library might still keep it.
        vclosure *closure(const char *signature) override
        {
            closures.push_back(host::make_closure(signature));
            hlrt::hold(closures.back()->vm);
            return closures.back()->vm;
        }
        // Rooted the same way, for tries that pass a buffer.
        vbyte *buffer(size_t size) override
        {
            vbyte *b = host::bytes(std::string(size, ' '));
            hlrt::hold(b);
            return b;
        }
    } bare;
    // How to call every primitive but init, update and exit: each subsystem's table says.
    std::map<std::string, const sweep::BareTry *> requests;
    for (const sweep::Table &t : sweep::tables())
        for (const auto &[name, request] : t.without_platform)
            requests.emplace(name, &request);
    // Counts the notify_ handlers kept before init; after exit none are kept, so the count comes
    // only from the first sweep.
    size_t kept_handlers = 0;
    // Before init the handlers are kept for it; after exit they are dropped too.
    auto all_dropped = [&](const char *when) {
        const bool before = std::string(when) == "before init";
        for (const tarnwick::Declared &d : tarnwick::kDeclared) {
            const std::string name = d.name;
            // Handled separately below: update and exit are expected to stay silent, and init
            // cannot be tried without starting a platform.
            if (name == "init" || name == "update" || name == "exit")
                continue;
            auto request = requests.find(name);
            if (request == requests.end()) {
                ADD_FAILURE() << name << " is not tried";
                continue;
            }
            const sweep::BareTry &r = *request->second;
            attempt(name + " " + when, [&] { r.call(p, bare); });
            // Silent tries must write no line at all.
            if (r.silent) {
                EXPECT_TRUE(lines().empty());
                continue;
            }
            // Marking happens only before init; after exit no closure is expected to be told.
            if (before && r.told_later)
                bare.told_later = bare.closures.size();
            // Before init, subscriptions are kept for init to install; every other request, and
            // every request after exit, is dropped.
            const bool kept = before && name.rfind("notify_", 0) == 0;
            kept_handlers += kept ? 1 : 0;
            // Exactly one line per try, and its wording says whether the handler was kept or the
            // request ignored.
            EXPECT_EQ(lines(), std::vector<std::string>{kept ? "[EGS] No EOS platform yet, " + name + " kept until init"
                                                             : "[EGS] No EOS platform, " + name + " ignored"});
        }
        // With no platform, update and exit do nothing and write no line.
        attempt(std::string("update ") + when, [&] { p.update(); });
        attempt(std::string("exit ") + when, [&] { p.exit(); });
        EXPECT_TRUE(lines().empty());
    };
    all_dropped("before init");
    // Nothing at all reached the SDK before init.
    EXPECT_TRUE(eos_sim::calls().empty());
    // One root per kept handler.
    EXPECT_EQ(hlrt::root_count(), kept_handlers);
    // At least twelve subscriptions exist across the subsystems, so a lower count means some
    // notify_ primitives were not kept.
    EXPECT_GE(kept_handlers, 12u);

    // Signing in starts the platform, which is when the kept handlers are expected to be
    // installed.
    host::ClosureRef onLogin = sign_in();
    // A second init while a platform is live fails with AlreadyConfigured, logs one line, and
    // creates no second platform.
    attempt("init again", [&] { EXPECT_FALSE(init(config(), onLogin)); });
    EXPECT_EQ(lines(), std::vector<std::string>{"[EGS] EOS failed to initialize : " +
                                                std::to_string(static_cast<int>(EOS_EResult::EOS_AlreadyConfigured))});
    EXPECT_EQ(eos_sim::live_platforms(), 1);
    // Tears down the platform, so the second sweep sees requests after exit.
    p.exit();
    all_dropped("after exit");
    EXPECT_EQ(eos_sim::calls("EOS_Platform_Release").size(), 1u);
    // Only the handler the sign-in tells was ever called.
    for (size_t i = 0; i < bare.closures.size(); ++i) {
        // Skips the one closure a told_later try handed in; every other closure must never have
        // been called.
        if (i + 1 != bare.told_later) {
            EXPECT_EQ(bare.closures[i]->count(), 0u) << "closure " << i;
        }
    }
    // The sign-in answered its own closure exactly once, in spite of the failed second init.
    EXPECT_EQ(onLogin->count(), 1u);
    expect_clean(0);
    report("without a platform");
}

// An array of Int, as the game's NativeArray<Int>.
varray *int_array(const std::vector<int> &items)
{
    // The array is allocated as i32 to match the game's NativeArray<Int>, so elements are written
    // as int through hl_aptr.
    varray *a = hl_alloc_array(&hlt_i32, static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        hl_aptr(a, int)[i] = items[i];
    return a;
}

TEST_F(BadInput, LobbyArgumentsOfEveryShape)
{
    sign_in();
    // Expected whenever the library itself refuses an argument before the SDK sees it.
    const int invalid = code(EOS_EResult::EOS_InvalidParameters);
    // A lobby of the player's own, and one of alice's the player is not in.
    Recorder made;
    p.create_lobby_with(0, 4, host::bytes("bucket"), 3, host::bytes_array(std::vector<std::string>{"mode"}),
                        host::bytes_array(std::vector<std::string>{"ctf"}), int_array({3}),
                        made.closure("onCreated", "PiB_v")->vm);
    settle();
    ASSERT_EQ(made.told["onCreated"].size(), 1u);
    // The lobby just created is the world's last one.
    const std::string mine = eos_sim::get_world().lobbies.back().id;
    const std::string theirs = remote_lobby_of("alice");
    const std::string bob = puid_of("bob");

    // Each call answers exactly once, with a failure code, and with null where
    // a value would come.
    auto once_failing = [&](const std::string &what, const char *signature, const std::function<void(vclosure *)> &call,
                            std::optional<int> expected) {
        Recorder game;
        host::ClosureRef closure = game.closure("answer", signature);
        attempt(what, [&] { call(closure->vm); });
        // A request that answers twice, or never, fails here.
        ASSERT_EQ(closure->count(), 1u) << what;
        int got = arg_i32(closure->last(), 0);
        EXPECT_NE(got, 0) << what;
        // A nullopt expectation leaves the code to the SDK; only non-zero is required.
        if (expected) {
            EXPECT_EQ(got, *expected) << what;
        }
        // Arguments after the code must be null, so no partial result reaches the game on failure.
        for (size_t i = 1; i < closure->last().args.size(); ++i)
            EXPECT_EQ(closure->last().args[i].ptr, nullptr) << what << ", argument " << i;
        attempt(what + " without a closure", [&] { call(nullptr); });
    };

    // Lobby ids: null and 256 bytes or more are refused by the library; the
    // others name no lobby the player is in.
    for (const std::optional<std::string> &id : std::vector<std::optional<std::string>>{
             std::nullopt, std::string(256, 'l'), kLong, "", kLongId, kNotUtf8, theirs}) {
        // Null ids and ids of 256 bytes or more are refused by the library with invalid; kLong
        // (300) is refused, while kLongId (70) goes on to the SDK.
        const bool refused = !id || id->size() >= 256;
        std::string what = id ? (*id == theirs ? "a lobby the player is not in"
                                               : "lobby id of " + std::to_string(id->size()) + " bytes")
                              : "null lobby id";
        std::optional<int> expected = refused ? std::optional<int>(invalid) : std::nullopt;
        auto bad = [&] { return host::bytes_or_null(id); };
        auto lobby_calls = [] {
            size_t n = 0;
            for (const eos_sim::Call &c : eos_sim::calls())
                n += c.function.rfind("EOS_Lobby", 0) == 0;
            return n;
        };
        size_t sdk_calls = lobby_calls();
        once_failing(
            "members, " + what, "PiA_v", [&](vclosure *c) { p.get_lobby_members(bad(), c); }, expected);
        once_failing(
            "attributes, " + what, "PiA_v", [&](vclosure *c) { p.get_lobby_attributes(bad(), c); }, expected);
        once_failing(
            "owner, " + what, "PiB_v", [&](vclosure *c) { p.get_lobby_owner(bad(), c); }, expected);
        once_failing(
            "set attribute, " + what, "Pi_v",
            [&](vclosure *c) { p.set_lobby_attribute(bad(), host::bytes("k"), 3, host::bytes("v"), c); }, expected);
        once_failing(
            "remove attribute, " + what, "Pi_v",
            [&](vclosure *c) { p.remove_lobby_attribute(bad(), host::bytes("k"), c); }, expected);
        once_failing(
            "member attribute, " + what, "Pi_v",
            [&](vclosure *c) { p.set_member_attribute(bad(), host::bytes("k"), 1, host::bytes("7"), c); }, expected);
        once_failing(
            "settings, " + what, "Pi_v", [&](vclosure *c) { p.update_lobby_settings(bad(), 2, -1, -1, c); }, expected);
        once_failing(
            "kick, " + what, "Pi_v", [&](vclosure *c) { p.kick_member(bad(), host::bytes(bob), c); }, expected);
        once_failing(
            "promote, " + what, "Pi_v", [&](vclosure *c) { p.promote_member(bad(), host::bytes(bob), c); }, expected);
        // When the id names alice's lobby the join reaches the SDK, so only a non-zero code is
        // required.
        once_failing(
            "join by id, " + what, "PiBB_v", [&](vclosure *c) { p.join_lobby_by_id(bad(), c); },
            *id == theirs ? std::nullopt : expected);
        if (refused) {
            // A refused id must not have caused any lobby call.
            EXPECT_EQ(lobby_calls(), sdk_calls) << what << ": the SDK was asked";
        }
    }
    // No call above made the player a member of alice's lobby.
    EXPECT_EQ(local_member(theirs), std::optional<bool>(false));

    // Attributes: keys, kinds and values the library refuses itself.
    struct AttributeCase {
        const char *what;
        // nullopt stands for a null key.
        std::optional<std::string> key;
        // Kinds 0, 1 and 2 are checked below as bool, int64 and double; -1 and 8 are refused
        // outright.
        int kind;
        std::optional<std::string> value;
    };
    // Each value case is malformed for its kind: "yes" as bool, "1.5" and a 20-digit number as
    // int64, non-finite values as double.
    const std::vector<AttributeCase> attributes = {
        {"null key", std::nullopt, 3, "v"},
        {"empty key", "", 3, "v"},
        {"65-byte key", std::string(65, 'k'), 3, "v"},
        {"300-byte key", kLong, 3, "v"},
        {"kind -1", "k", -1, "v"},
        {"kind 8", "k", 8, "v"},
        {"null value", "k", 3, std::nullopt},
        {"bool 'yes'", "k", 0, "yes"},
        {"int64 'abc'", "k", 1, "abc"},
        {"int64 '1.5'", "k", 1, "1.5"},
        {"int64 beyond 64 bits", "k", 1, "99999999999999999999"},
        {"empty int64", "k", 1, ""},
        {"double 'nan'", "k", 2, "nan"},
        {"double 'inf'", "k", 2, "inf"},
        {"double '1e999'", "k", 2, "1e999"},
    };
    // Each case is tried three ways: a lobby attribute, a member attribute, and a creation
    // carrying that attribute.
    for (const AttributeCase &a : attributes) {
        auto key = [&] { return host::bytes_or_null(a.key); };
        auto value = [&] { return host::bytes_or_null(a.value); };
        once_failing(
            std::string("lobby attribute, ") + a.what, "Pi_v",
            [&](vclosure *c) { p.set_lobby_attribute(host::bytes(mine), key(), a.kind, value(), c); }, invalid);
        once_failing(
            std::string("member attribute, ") + a.what, "Pi_v",
            [&](vclosure *c) { p.set_member_attribute(host::bytes(mine), key(), a.kind, value(), c); }, invalid);
        // The creation attempt must be refused before the SDK is asked to create a lobby.
        size_t created = eos_sim::calls("EOS_Lobby_CreateLobby").size();
        once_failing(
            std::string("created with an attribute, ") + a.what, "PiB_v",
            [&](vclosure *c) {
                // One-element arrays, so the bad attribute is the only one.
                std::vector<std::optional<std::string>> keys{a.key}, values{a.value};
                p.create_lobby_with(0, 4, nullptr, 3, host::bytes_array(keys), host::bytes_array(values),
                                    int_array({a.kind}), c);
            },
            invalid);
        EXPECT_EQ(eos_sim::calls("EOS_Lobby_CreateLobby").size(), created) << a.what;
    }
    // Removal checks its key the same way: both null and empty are refused.
    for (const std::optional<std::string> &key : std::vector<std::optional<std::string>>{std::nullopt, ""})
        once_failing(
            "remove an attribute of no key", "Pi_v",
            [&](vclosure *c) { p.remove_lobby_attribute(host::bytes(mine), host::bytes_or_null(key), c); }, invalid);
    std::optional<eos_sim::Lobby> lobby = eos_sim::find_lobby(mine);
    ASSERT_TRUE(lobby.has_value());
    // None of the refused writes reached the lobby; it still holds only the attribute set at
    // creation.
    ASSERT_EQ(lobby->attributes.size(), 1u);
    EXPECT_EQ(lobby->attributes[0].as_utf8, "ctf");

    // Creation options and attribute arrays that do not go together.
    auto keys = [] { return host::bytes_array(std::vector<std::string>{"a", "b"}); };
    auto values = [] { return host::bytes_array(std::vector<std::string>{"1", "2"}); };
    struct CreateCase {
        const char *what;
        std::function<void(vclosure *)> call;
    };
    // Each case has one thing wrong: the permission, the member count, the flags, or arrays that
    // are missing, of unequal length, of the wrong element type, or 65 long.
    const std::vector<CreateCase> creations = {
        {"permission 3", [&](vclosure *c) { p.create_lobby_with(3, 4, nullptr, 3, nullptr, nullptr, nullptr, c); }},
        {"permission -1", [&](vclosure *c) { p.create_lobby_with(-1, 4, nullptr, 3, nullptr, nullptr, nullptr, c); }},
        {"no members", [&](vclosure *c) { p.create_lobby_with(0, 0, nullptr, 3, nullptr, nullptr, nullptr, c); }},
        {"negative flags", [&](vclosure *c) { p.create_lobby_with(0, 4, nullptr, -1, nullptr, nullptr, nullptr, c); }},
        {"keys without values",
         [&](vclosure *c) {
             p.create_lobby_with(0, 4, nullptr, 3, keys(), nullptr, int_array({1, 1}), c);
         }},
        {"arrays of different sizes",
         [&](vclosure *c) { p.create_lobby_with(0, 4, nullptr, 3, keys(), values(), int_array({1}), c); }},
        {"integer keys",
         [&](vclosure *c) {
             p.create_lobby_with(0, 4, nullptr, 3, int_array({1, 2}), values(), int_array({1, 1}), c);
         }},
        {"bytes kinds", [&](vclosure *c) { p.create_lobby_with(0, 4, nullptr, 3, keys(), values(), values(), c); }},
        {"65 attributes",
         [&](vclosure *c) {
             std::vector<std::string> k, v;
             std::vector<int> t;
             for (int i = 0; i < 65; ++i) {
                 k.push_back("k" + std::to_string(i));
                 v.push_back("v");
                 t.push_back(3);
             }
             p.create_lobby_with(0, 4, nullptr, 3, host::bytes_array(k), host::bytes_array(v), int_array(t), c);
         }},
    };
    size_t created = eos_sim::calls("EOS_Lobby_CreateLobby").size();
    for (const CreateCase &c : creations)
        once_failing(std::string("create, ") + c.what, "PiB_v", c.call, invalid);
    // None of the refused creations reached the SDK.
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_CreateLobby").size(), created);

    // Searches naming no way of searching, or more than one, or no results.
    const std::vector<CreateCase> searches = {
        {"no criteria",
         [&](vclosure *c) { p.search_lobbies(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 10, c); }},
        {"by id and by member",
         [&](vclosure *c) {
             p.search_lobbies(nullptr, nullptr, nullptr, nullptr, host::bytes(mine), host::bytes(bob), 10, c);
         }},
        {"by bucket and by id",
         [&](vclosure *c) {
             p.search_lobbies(host::bytes("bucket"), nullptr, nullptr, nullptr, host::bytes(mine), nullptr, 10, c);
         }},
        {"at most 0",
         [&](vclosure *c) {
             p.search_lobbies(host::bytes("bucket"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, c);
         }},
        {"comparison 12",
         [&](vclosure *c) {
             // The packed value 1 + 16 * 12 = 193 puts 12 in the bits above the lowest four, which
             // is the comparison this case names.
             p.search_lobbies(nullptr, host::bytes_array(std::vector<std::string>{"a"}),
                              host::bytes_array(std::vector<std::string>{"1"}), int_array({1 + 16 * 12}), nullptr,
                              nullptr, 10, c);
         }},
        {"a private criterion",
         [&](vclosure *c) {
             // Adding 4 to the same base is what this case calls a private criterion, and it is
             // refused.
             p.search_lobbies(nullptr, host::bytes_array(std::vector<std::string>{"a"}),
                              host::bytes_array(std::vector<std::string>{"1"}), int_array({1 + 4}), nullptr, nullptr,
                              10, c);
         }},
    };
    size_t searched = eos_sim::calls("EOS_Lobby_CreateLobbySearch").size();
    for (const CreateCase &c : searches)
        once_failing(std::string("search, ") + c.what, "PiA_v", c.call, invalid);
    // No refused search created a search handle.
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_CreateLobbySearch").size(), searched);

    // Members: kicking oneself, promoting a non-member, ids that are no ids.
    const std::string me = puid_of("me");
    for (const std::optional<std::string> &member :
         std::vector<std::optional<std::string>>{me, bob, std::nullopt, "", kLongId, kNotUtf8}) {
        std::string what = member ? (*member == me    ? "oneself"
                                     : *member == bob ? "a non-member"
                                                      : "member id of " + std::to_string(member->size()) + " bytes")
                                  : "null member";
        // Only a null member is refused by the library; the other ids reach the SDK and only a
        // non-zero code is required.
        std::optional<int> expected = member ? std::nullopt : std::optional<int>(invalid);
        once_failing(
            "kick " + what, "Pi_v",
            [&](vclosure *c) { p.kick_member(host::bytes(mine), host::bytes_or_null(member), c); }, expected);
        once_failing(
            "promote " + what, "Pi_v",
            [&](vclosure *c) { p.promote_member(host::bytes(mine), host::bytes_or_null(member), c); }, expected);
    }
    lobby = eos_sim::find_lobby(mine);
    ASSERT_TRUE(lobby.has_value());
    // No promote took effect, so the player still owns the lobby.
    EXPECT_EQ(lobby->owner, "me");

    // Invitations that are not there.
    for (const std::optional<std::string> &invite :
         std::vector<std::optional<std::string>>{std::nullopt, "", kLongId, kNotUtf8, kLong})
        once_failing(
            "accept an invitation answered, " + std::to_string(invite ? invite->size() : 0) + " bytes", "PiBB_v",
            [&](vclosure *c) { p.accept_invite_answered(host::bytes_or_null(invite), c); }, std::nullopt);

    // Subscriptions with null closures and replaced ones leave one root each.
    std::vector<host::ClosureRef> handlers;
    // Two rounds, so the second subscriptions replace the first and the roots of the replaced ones
    // must be let go.
    for (int round = 0; round < 2; ++round) {
        for (const char *signature : {"PBB_v", "PBBi_v", "PB_v"})
            handlers.push_back(host::make_closure(signature));
        attempt("lobby subscriptions", [&] {
            // size() - 3 is the first of the three closures made this round.
            p.notify_lobby_updated(handlers[handlers.size() - 3]->vm);
            // Null handlers are allowed and must take no root.
            p.notify_member_updated(nullptr);
            p.notify_member_status(handlers[handlers.size() - 2]->vm);
            p.notify_join_lobby_accepted(nullptr);
            p.notify_leave_lobby_requested(handlers.back()->vm);
        });
    }
    // One root per live subscription: the replaced ones are let go, the null ones hold none.
    size_t live = 0;
    for (const char *kind : {"LobbyUpdateReceived", "LobbyMemberStatusReceived", "LeaveLobbyRequested"})
        live += eos_sim::subscriptions(kind).size();
    // At most one live subscription of each of the three kinds given a closure.
    EXPECT_LE(live, 3u);
    // Each live subscription holds exactly one root; replaced and null handlers hold none.
    EXPECT_EQ(hlrt::root_count(), live);
    // The member-update subscription was only ever given null, so it is not subscribed at all.
    EXPECT_EQ(eos_sim::subscriptions("LobbyMemberUpdateReceived").size(), 0u);
    // Exit releases the subscriptions, so the clean check can expect zero roots.
    p.exit();
    expect_clean(0);
    report("lobbies");
}

// One configuration, in a process of its own: init either refuses it with a
// line, or starts a sign-in that reports exactly once.
struct ConfigCase {
    std::string what;
    // Applied to a copy of the default configuration; it is not used when null_object is set.
    std::function<void(host::InitConfigValues &)> change;
    // When set, init is called with null instead of a configuration.
    bool null_object = false;
};

TEST_F(BadInput, ConfigurationsWithMissingEmptyOverlongOrOddFields)
{
    std::vector<ConfigCase> cases;
    using V = host::InitConfigValues;
    using Field = std::optional<std::string> V::*;
    const std::vector<std::pair<const char *, Field>> fields = {
        {"productName", &V::productName},   {"productVersion", &V::productVersion},
        {"eosProductId", &V::eosProductId}, {"spare", &V::spare},
        {"sandboxId", &V::sandboxId},       {"deploymentId", &V::deploymentId},
        {"clientId", &V::clientId},         {"clientSecret", &V::clientSecret},
        {"loginId", &V::loginId},           {"loginToken", &V::loginToken}};
    // The cases below amount to 45 in all: this one, four for each of the ten text fields, the
    // all-null case and the three out-of-range types.
    cases.push_back({"no configuration object", nullptr, true});
    for (const auto &[name, field] : fields) {
        // Copied so each lambda captures its own field pointer by value.
        Field f = field;
        cases.push_back({std::string("null ") + name, [f](V &v) { v.*f = std::nullopt; }});
        cases.push_back({std::string("empty ") + name, [f](V &v) { v.*f = std::string(); }});
        cases.push_back({std::string("5000-byte ") + name, [f](V &v) { v.*f = std::string(5000, 'p'); }});
        cases.push_back({std::string("non-UTF-8 ") + name, [f](V &v) { v.*f = kNotUtf8; }});
    }
    // The lambda captures fields by reference, which stays valid because the children run before
    // this test returns.
    cases.push_back({"every field null", [&](V &v) {
                         for (const auto &[name, field] : fields)
                             v.*field = std::nullopt;
                     }});
    cases.push_back({"login type -1", [](V &v) { v.loginType = -1; }});
    cases.push_back({"login type 1000", [](V &v) { v.loginType = 1000; }});
    cases.push_back({"external type -7", [](V &v) { v.externalType = -7; }});

    size_t refused = 0;
    for (const ConfigCase &c : cases) {
        // Counted here because this test does not use attempt().
        ++tried_;
        // Each configuration runs in its own process, so a failed or started init leaves no
        // platform or rooted state behind for the next case.
        ChildRun child = in_child([&] {
            SCOPED_TRACE(c.what);
            host::ClosureRef onLogin = host::make_closure("PiBBB_v");
            bool started = false;
            if (c.null_object) {
                started = p.init(nullptr, onLogin->vm);
            } else {
                host::InitConfigValues values = config();
                c.change(values);
                started = init(values, onLogin);
            }
            // Waits up to 30 ticks for the sign-in answer; a refused init never answers, so the
            // wait runs out.
            tick_until([&] { return onLogin->count() > 0; }, 30);
            // Two further ticks, so a second sign-in answer would be seen by the count check.
            tick(2);
            std::vector<std::string> lines = egs_lines();
            // A started init must answer exactly once, whether the sign-in succeeds or fails.
            if (started) {
                EXPECT_EQ(onLogin->count(), 1u);
            } else {
                EXPECT_EQ(onLogin->count(), 0u);
                // A refused init must have said so with one of the three known lines.
                bool said = false;
                for (const std::string &l : lines)
                    said = said || l.rfind("[EGS] EOS failed to initialize : ", 0) == 0 ||
                           l == "[EGS] EOS failed to create platform" || l == "[EGS] EOS init without a configuration";
                EXPECT_TRUE(said) << "init refused the configuration without saying why";
            }
            // Requests go on working, or are dropped with their line.
            host::ClosureRef onFriends = host::make_closure("PA_v");
            p.query_friends(onFriends->vm);
            tick(5);
            // One friends answer if a platform exists, none if the request was dropped.
            EXPECT_EQ(onFriends->count(), started ? 1u : 0u);
            p.exit();
            expect_clean(0);
            return std::string(started ? "started" : "refused");
        });
        // Fails the case on any failure, crash or leftover inside the child.
        EXPECT_TRUE(child.clean()) << c.what << ": " << child.describe();
        // Counts the configurations that init refused outright, for the summary printed below.
        refused += child.output == "refused";
    }
    std::printf("[ inputs   ] configurations: %zu tried, %zu refused by init with a line\n", tried_, refused);
}

}  // namespace
