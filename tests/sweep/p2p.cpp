// Peer-to-peer (src/p2p.cpp): the notifications, a listener accepting every connection, a
// connection to bob (an echo peer) and one from alice, packets sent and drained, the NAT type,
// the relay, port and queue settings, and both connections closed.
#include "sweep_table.h"

#include <algorithm>
#include <cstring>

namespace {

using R = EOS_EResult;
using namespace sweep;

// Handed to send_packet as the reliability argument of both packets the p2p-send phase sends to
// bob.
const int kReliableOrdered = 2;
// Used both as the allocation size of the receive buffer and as the length limit passed to
// receive_packets and receive_packet, so one buffer serves all three receive calls.
const int kBuffer = 1170;  // the SDK's largest packet
// Size of the `from` buffer, allocated once in p2p-receive and reused by each receive call.
const int kFrom = 68;      // peer id, socket name, channel

// A packet to bob on the game socket.
int send(Game &g, const char *text)
{
    // The length is taken with strlen, so no terminator is sent: "hello" goes out as 5 bytes on
    // channel 3, which is the clean run's onPacket "(5, 3)", and "again!" as 6 bytes, the clean
    // receive_packet "6".
    return g.lib().send_packet(host::bytes(sweep::puid("bob")), host::bytes("game"), 3, host::bytes(text),
                               static_cast<int>(std::strlen(text)), kReliableOrdered, true);
}

// Makes an account's simulated peer echo what it receives; p2p-hear calls it for bob and alice
// before any connection exists.
void echo_peer(const std::string &account)
{
    eos_sim::update_world([&](eos_sim::World &w) {
        eos_sim::P2PPeer peer;
        peer.echo = true;
        // Assigning replaces any peer the account already had in the world, so calling it twice
        // leaves one echo peer.
        w.p2p.accounts[account].peer = peer;
    });
}

// A notification the SDK does not subscribe: the game hears nothing of that kind.
Fact handler(const std::string &function, const std::string &primitive, const std::string &closure)
{
    // Subscribed again at the next sign-in, when nothing more is to be heard.
    return Fact(function)
        .no_code()
        .logs("Failed to subscribe to " + primitive + " : ")
        .then([closure](const Failing &f, Expected &e) {
            // Only a failure in the p2p-hear phase drops the closure's calls; a failing call of
            // the same function in a later phase leaves the clean expectation as it is.
            if (f.phase == "p2p-hear")
                e.told.erase(closure);
        });
}

// bob's echo is not drained: nothing is received.
void no_echo(Expected &e)
{
    // onPacket is removed, so no call of it is expected at all.
    e.told.erase("onPacket");
    // receive_packets drained nothing, so it answers a count of 0.
    e.told["receive_packets"] = {"0"};
    // Both single receives find nothing and answer -18, the value the clean run's second
    // receive_packet gives once the queue is empty.
    e.told["receive_packet"] = {"-18", "-18"};
}

// alice's connection is never established, so never closed.
void lose_alice(Expected &e)
{
    // Only these two closures name alice in the clean expectation; onPacket and the primitives'
    // answers stay untouched.
    for (const char *closure : {"onEstablished", "onClosed"}) {
        std::vector<std::string> &calls = e.told[closure];
        // Erase-remove keeps bob's records in their order: the clean onEstablished {bob, alice}
        // becomes {bob}, and the clean onClosed {bob, alice} becomes {bob}.
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string &c) { return c.find("<puid:alice>") != std::string::npos; }),
                    calls.end());
    }
}

// A setting's call fails: the primitive answers its code ("$"), or its code negated ("-$").
Fact setting(const std::string &function, const std::string &what, const std::string &primitive,
             const std::string &answer)
{
    // The fact applies only inside p2p-settings: "set the relay control" gives the logged prefix
    // "Failed to set the relay control : ", and "$" or "-$" in `answer` stands for the failure
    // code or its negation.
    return Fact("p2p-settings/" + function).logs("Failed to " + what + " : ").tells(primitive, answer);
}

// Registered at static initialization through add_table, which returns true, so the table exists
// before any test runs.
const bool g_table = sweep::add_table([] {
    sweep::Table t("p2p");
    // A bare function name sets what any failure of that call changes; a "<phase>/<function>" fact
    // adds what changes when the call fails inside that phase.
    t.facts = {
        handler("EOS_P2P_AddNotifyPeerConnectionEstablished", "notify_peer_established", "onEstablished"),
        handler("EOS_P2P_AddNotifyPeerConnectionInterrupted", "notify_peer_interrupted", "onInterrupted"),
        handler("EOS_P2P_AddNotifyPeerConnectionClosed", "notify_peer_closed", "onClosed"),
        handler("EOS_P2P_AddNotifyIncomingPacketQueueFull", "notify_packet_queue_full", "onFull"),
        // Not listening: alice's request goes unanswered. The listener is kept for the next sign-in.
        Fact("EOS_P2P_AddNotifyPeerConnectionRequest")
            .no_code()
            .logs("Failed to subscribe to connection requests on game : "),
        Fact("p2p-listen/EOS_P2P_AddNotifyPeerConnectionRequest")
            .tells("accept_connections", "$")
            .then([](const Failing &, Expected &e) { lose_alice(e); }),
        // bob is not connected to: the game's packets to him open the connection themselves, too
        // late for his echo to be drained.
        Fact("EOS_P2P_AcceptConnection").logs("Failed to accept a connection : "),
        Fact("p2p-connect/EOS_P2P_AcceptConnection")
            .logs("Failed to connect to a peer : ")
            .tells("connect_peer", "$")
            .then([](const Failing &, Expected &e) { no_echo(e); }),
        Fact("p2p-connect/EOS_ProductUserId_FromString")
            .tells("connect_peer", "10")
            .then([](const Failing &, Expected &e) { no_echo(e); }),
        Fact("p2p-inbound/EOS_P2P_AcceptConnection").then([](const Failing &, Expected &e) { lose_alice(e); }),
        // A peer whose id cannot be written is told as null.
        Fact("p2p-connect/EOS_ProductUserId_ToString").quiet().then([](const Failing &, Expected &e) {
            // bob's record is first in the clean onEstablished, so a failed id conversion while
            // connecting to him rewrites index 0.
            e.told["onEstablished"].at(0) = "(null, 'game', 0, 1)";
        }),
        Fact("p2p-inbound/EOS_ProductUserId_ToString").quiet().then([](const Failing &, Expected &e) {
            // alice's inbound connection is established second, so its record is index 1.
            e.told["onEstablished"].at(1) = "(null, 'game', 0, 1)";
        }),
        Fact("p2p-close/EOS_ProductUserId_ToString").quiet().then([](const Failing &f, Expected &e) {
            // The 14th EOS_ProductUserId_ToString call of the session rewrites the first closed
            // record (bob's, closed by close_peer); any other failing call in this phase rewrites
            // the second (alice's).
            e.told["onClosed"].at(f.k == 14 ? 0 : 1) = "(null, 'game', 1)";
        }),
        // A packet not sent is not echoed.
        Fact("EOS_P2P_SendPacket").code(R::EOS_LimitExceeded).logs("Failed to send a packet : "),
        Fact("p2p-send/EOS_P2P_SendPacket").then([](const Failing &f, Expected &e) {
            // `k` counts from 1, so k - 1 picks the failed send's answer, which becomes the
            // failure code.
            e.told["send_packet"].at(static_cast<size_t>(f.k - 1)) = f.code;
            // If "hello" was not sent, only "again!" is echoed, and the drained packet is 6 bytes
            // on channel 3.
            if (f.k == 1)
                e.told["onPacket"] = {"(6, 3)"};
            // Either way one packet is echoed and receive_packets drains it, so both single
            // receives then find nothing.
            e.told["receive_packet"] = {"-18", "-18"};
        }),
        // A packet not received waits for the next call.
        Fact("EOS_P2P_ReceivePacket").logs("Failed to receive a packet : "),
        Fact("p2p-receive/EOS_P2P_ReceivePacket").then([](const Failing &f, Expected &e) {
            // The first ReceivePacket call of the session is the one inside receive_packets.
            if (f.k == 1) {
                // That failure leaves onPacket unanswered.
                e.told.erase("onPacket");
                // receive_packets answers the negated failure code instead of a count.
                e.told["receive_packets"] = {"-" + f.code};
                // Both echoed packets wait, so the single receives take them in order: 5 bytes,
                // then 6.
                e.told["receive_packet"] = {"5", "6"};
            } else {
                // Otherwise the first single receive answers the negated code and its packet
                // waits, so the second single receive gets the 6-byte one.
                e.told["receive_packet"] = {"-" + f.code, "6"};
            }
        }),
        Fact("EOS_P2P_QueryNATType").logs("Failed to query the NAT type : "),
        Fact("p2p-nat/EOS_P2P_QueryNATType").tells("onNatType", "($, 0)").then([](const Failing &, Expected &e) {
            // With the query failed no type is known, so get_nat_type in p2p-settings answers -18
            // instead of the clean 2.
            e.told["get_nat_type"] = {"-18"};
        }),
        // Not queried yet is no failure to log.
        Fact("EOS_P2P_GetNATType").code(R::EOS_NotFound),
        Fact("p2p-settings/EOS_P2P_GetNATType").tells("get_nat_type", "-$").then([](const Failing &f, Expected &e) {
            // EOS_NotFound is this call's documented code and means not queried yet, so it logs
            // nothing; any other code adds the "[EGS]" line ending in that code.
            if (f.result != R::EOS_NotFound)
                e.line("[EGS] Failed to get the NAT type : " + f.code);
        }),
        setting("EOS_P2P_SetRelayControl", "set the relay control", "set_relay_control", "$"),
        setting("EOS_P2P_GetRelayControl", "get the relay control", "get_relay_control", "-$"),
        setting("EOS_P2P_SetPortRange", "set the port range", "set_port_range", "$"),
        setting("EOS_P2P_GetPortRange", "get the port range", "get_port_range", "$"),
        setting("EOS_P2P_SetPacketQueueSize", "set the packet queue sizes", "set_packet_queue_size", "$"),
        setting("EOS_P2P_GetPacketQueueInfo", "get the packet queue info", "get_packet_queue_info", "$"),
        // bob's connection is left to close with the socket's.
        Fact("EOS_P2P_CloseConnection").logs("Failed to close a connection : "),
        Fact("p2p-close/EOS_P2P_CloseConnection").tells("close_peer", "$").then([](const Failing &, Expected &e) {
            // close_peer failed, so bob stays open until close_socket, which closes alice and then
            // bob: the order flips from the clean {bob, alice}.
            e.told["onClosed"] = {"('<puid:alice>', 'game', 1)", "('<puid:bob>', 'game', 1)"};
        }),
        // alice's connection stays open.
        Fact("EOS_P2P_CloseConnections").logs("Failed to close a socket's connections : "),
        Fact("p2p-close/EOS_P2P_CloseConnections").tells("close_socket", "$").then([](const Failing &, Expected &e) {
            // close_peer still closed bob, and with close_socket failed alice's closed record
            // never comes.
            e.told["onClosed"] = {"('<puid:bob>', 'game', 1)"};
        }),
    };
    // Phases run from 200 to 216 in steps of two, each after the previous one settled; each has a
    // null expect, so only the facts above change what a failure gives.
    t.phases = {
        {"p2p-hear", 200,
         [](Game &g) {
             // Both accounts echo before the game listens or connects, so bob echoes what the game
             // sends to him.
             echo_peer("bob");
             echo_peer("alice");
             // These four subscriptions are the handlers counted by t.roots below.
             g.lib().notify_peer_established(g.closure("onEstablished", "PBBii_v"));
             g.lib().notify_peer_interrupted(g.closure("onInterrupted", "PBB_v"));
             g.lib().notify_peer_closed(g.closure("onClosed", "PBBi_v"));
             g.lib().notify_packet_queue_full(g.closure("onFull", "Piiii_v"));
         },
         nullptr},
        {"p2p-listen", 202,
         [](Game &g) {
             // The listener on "game" is given a null closure, and its answer is recorded; the
             // clean run answers 0.
             g.tell("accept_connections",
                    std::to_string(g.lib().accept_connections(host::bytes("game"), true, nullptr)));
         },
         nullptr},
        {"p2p-connect", 204,
         [](Game &g) {
             // The game opens bob's connection itself; alice's comes in later, at p2p-inbound.
             g.tell("connect_peer",
                    std::to_string(g.lib().connect_peer(host::bytes(sweep::puid("bob")), host::bytes("game"))));
         },
         nullptr},
        {"p2p-send", 206,
         [](Game &g) {
             // Two sends in order: "hello" (5 bytes), then "again!" (6 bytes).
             g.tell("send_packet", std::to_string(send(g, "hello")));
             g.tell("send_packet", std::to_string(send(g, "again!")));
         },
         nullptr},
        {"p2p-receive", 208,
         [](Game &g) {
             // Both buffers are made with hl_alloc_bytes, and the Held objects on the next line
             // hold them until the lambda returns.
             vbyte *buffer = hl_alloc_bytes(kBuffer);
             vbyte *from = hl_alloc_bytes(kFrom);
             host::Held keep_buffer(buffer), keep_from(from);
             // The clean run drains one packet here, telling onPacket "(5, 3)", and answers 1.
             g.tell("receive_packets",
                    std::to_string(g.lib().receive_packets(buffer, kBuffer, from, 1, g.closure("onPacket", "Pii_v"))));
             // The clean run takes the waiting 6-byte "again!" here.
             g.tell("receive_packet", std::to_string(g.lib().receive_packet(buffer, kBuffer, from)));
             // The clean run finds the queue empty here and answers -18.
             g.tell("receive_packet", std::to_string(g.lib().receive_packet(buffer, kBuffer, from)));
         },
         nullptr},
        {"p2p-nat", 210, [](Game &g) { g.lib().query_nat_type(g.closure("onNatType", "Pii_v")); }, nullptr},
        {"p2p-settings", 212,
         [](Game &g) {
             // One 24-byte buffer is written by both get_port_range and get_packet_queue_info.
             vbyte *out = hl_alloc_bytes(24);
             host::Held keep(out);
             // Read after p2p-nat queried the type, so the clean run answers 2, the type onNatType
             // was told.
             g.tell("get_nat_type", std::to_string(g.lib().get_nat_type()));
             g.tell("set_relay_control", std::to_string(g.lib().set_relay_control(1)));
             // Read right after setting it to 1, so the clean run answers 1.
             g.tell("get_relay_control", std::to_string(g.lib().get_relay_control()));
             g.tell("set_port_range", std::to_string(g.lib().set_port_range(7777, 99)));
             g.tell("get_port_range", std::to_string(g.lib().get_port_range(out)));
             // 1 << 20 is 1048576, used for both queue sizes.
             g.tell("set_packet_queue_size", std::to_string(g.lib().set_packet_queue_size(1 << 20, 1 << 20)));
             g.tell("get_packet_queue_info", std::to_string(g.lib().get_packet_queue_info(out)));
         },
         nullptr},
        {"p2p-inbound", 214, [](Game &) { eos_sim::p2p_connect("alice", "me", "game"); }, nullptr},
        {"p2p-close", 216,
         [](Game &g) {
             // bob is closed first, then the whole socket, so the clean onClosed lists bob and
             // then alice.
             g.tell("close_peer",
                    std::to_string(g.lib().close_peer(host::bytes(sweep::puid("bob")), host::bytes("game"))));
             g.tell("close_socket", std::to_string(g.lib().close_socket(host::bytes("game"))));
         },
         nullptr},
    };
    // Keys are "<function>" or "<function>.<field>", each mapped to the ApiVersion the options
    // struct must carry.
    t.versions = {
        {"EOS_P2P_AcceptConnection", {EOS_P2P_ACCEPTCONNECTION_API_LATEST}},
        {"EOS_P2P_AcceptConnection.SocketId", {EOS_P2P_SOCKETID_API_LATEST}},
        {"EOS_P2P_AddNotifyIncomingPacketQueueFull", {EOS_P2P_ADDNOTIFYINCOMINGPACKETQUEUEFULL_API_LATEST}},
        {"EOS_P2P_AddNotifyPeerConnectionClosed", {EOS_P2P_ADDNOTIFYPEERCONNECTIONCLOSED_API_LATEST}},
        {"EOS_P2P_AddNotifyPeerConnectionEstablished", {EOS_P2P_ADDNOTIFYPEERCONNECTIONESTABLISHED_API_LATEST}},
        {"EOS_P2P_AddNotifyPeerConnectionInterrupted", {EOS_P2P_ADDNOTIFYPEERCONNECTIONINTERRUPTED_API_LATEST}},
        {"EOS_P2P_AddNotifyPeerConnectionRequest", {EOS_P2P_ADDNOTIFYPEERCONNECTIONREQUEST_API_LATEST}},
        {"EOS_P2P_AddNotifyPeerConnectionRequest.SocketId", {EOS_P2P_SOCKETID_API_LATEST}},
        {"EOS_P2P_CloseConnection", {EOS_P2P_CLOSECONNECTION_API_LATEST}},
        {"EOS_P2P_CloseConnection.SocketId", {EOS_P2P_SOCKETID_API_LATEST}},
        {"EOS_P2P_CloseConnections", {EOS_P2P_CLOSECONNECTIONS_API_LATEST}},
        {"EOS_P2P_CloseConnections.SocketId", {EOS_P2P_SOCKETID_API_LATEST}},
        {"EOS_P2P_GetNATType", {EOS_P2P_GETNATTYPE_API_LATEST}},
        {"EOS_P2P_GetPacketQueueInfo", {EOS_P2P_GETPACKETQUEUEINFO_API_LATEST}},
        {"EOS_P2P_GetPortRange", {EOS_P2P_GETPORTRANGE_API_LATEST}},
        {"EOS_P2P_GetRelayControl", {EOS_P2P_GETRELAYCONTROL_API_LATEST}},
        {"EOS_P2P_QueryNATType", {EOS_P2P_QUERYNATTYPE_API_LATEST}},
        {"EOS_P2P_ReceivePacket", {EOS_P2P_RECEIVEPACKET_API_LATEST}},
        {"EOS_P2P_SendPacket", {EOS_P2P_SENDPACKET_API_LATEST}},
        {"EOS_P2P_SendPacket.SocketId", {EOS_P2P_SOCKETID_API_LATEST}},
        {"EOS_P2P_SetPacketQueueSize", {EOS_P2P_SETPACKETQUEUESIZE_API_LATEST}},
        {"EOS_P2P_SetPortRange", {EOS_P2P_SETPORTRANGE_API_LATEST}},
        {"EOS_P2P_SetRelayControl", {EOS_P2P_SETRELAYCONTROL_API_LATEST}},
    };
    // bob is connected to (and echoes), alice connects; both are closed by the player.
    t.clean = {
        {"accept_connections", {"0"}},
        {"connect_peer", {"0"}},
        {"onEstablished", {"('<puid:bob>', 'game', 0, 1)", "('<puid:alice>', 'game', 0, 1)"}},
        {"send_packet", {"0", "0"}},
        {"onPacket", {"(5, 3)"}},
        {"receive_packets", {"1"}},
        {"receive_packet", {"6", "-18"}},
        {"onNatType", {"(0, 2)"}},
        {"get_nat_type", {"2"}},
        {"set_relay_control", {"0"}},
        {"get_relay_control", {"1"}},
        {"set_port_range", {"0"}},
        {"get_port_range", {"0"}},
        {"set_packet_queue_size", {"0"}},
        {"get_packet_queue_info", {"0"}},
        {"close_peer", {"0"}},
        {"close_socket", {"0"}},
        {"onClosed", {"('<puid:bob>', 'game', 1)", "('<puid:alice>', 'game', 1)"}},
    };
    // Without a platform every call answers EOS_NotConfigured, negated where a value is answered.
    const std::string none = std::to_string(tw::code(R::EOS_NotConfigured)), negated = "-" + none;
    // platform.cpp's no_platform copies every table's map into the expectation when no platform
    // could be made; calls that answer a value give the code negated.
    t.no_platform = {
        {"accept_connections", {none}},
        {"connect_peer", {none}},
        {"send_packet", {none, none}},
        {"receive_packets", {negated}},
        {"receive_packet", {negated, negated}},
        {"get_nat_type", {negated}},
        {"set_relay_control", {none}},
        {"get_relay_control", {negated}},
        {"set_port_range", {none}},
        {"get_port_range", {none}},
        {"set_packet_queue_size", {none}},
        {"get_packet_queue_info", {none}},
        {"close_peer", {none}},
        {"close_socket", {none}},
    };
    // onNatType needs no id from an earlier answer, so it is told exactly once even when the
    // sign-in fails.
    t.answered_once = {"onNatType"};
    // Matches the four notify_ subscriptions made in p2p-hear.
    t.roots = 4;  // the four notification handlers
    // Each entry calls one primitive with null or bare arguments; the ones not marked silent log
    // that they were ignored.
    t.without_platform = {
        {"accept_connections", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             // The closure comes from Bare, so it must never be told anything.
             EXPECT_EQ(p.accept_connections(nullptr, true, b.closure("PBB_b")), b.no_platform);
         }}},
        {"connect_peer",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { EXPECT_EQ(p.connect_peer(nullptr, nullptr), b.no_platform); }}},
        {"send_packet", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             // A 1200-byte buffer with a length of 10; without a platform the answer is still the
             // plain code.
             EXPECT_EQ(p.send_packet(nullptr, nullptr, 0, b.buffer(1200), 10, 2, false), b.no_platform);
         }}},
        {"receive_packet", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             // receive_packet answers a value, so without a platform it gives the code negated.
             EXPECT_EQ(p.receive_packet(b.buffer(1200), 1200, b.buffer(80)), -b.no_platform);
         }}},
        {"receive_packets", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             EXPECT_EQ(p.receive_packets(b.buffer(1200), 1200, b.buffer(80), 10, b.closure("Pii_v")), -b.no_platform);
         }}},
        {"close_peer",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { EXPECT_EQ(p.close_peer(nullptr, nullptr), b.no_platform); }}},
        {"close_socket",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { EXPECT_EQ(p.close_socket(nullptr), b.no_platform); }}},
        {"notify_peer_established",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_peer_established(b.closure("PBBii_v")); }}},
        {"notify_peer_interrupted",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_peer_interrupted(b.closure("PBB_v")); }}},
        {"notify_peer_closed",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_peer_closed(b.closure("PBBi_v")); }}},
        {"notify_packet_queue_full",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_packet_queue_full(b.closure("Piiii_v")); }}},
        {"query_nat_type", {[](tarnwick::Primitives &p, sweep::Bare &b) { p.query_nat_type(b.closure("Pii_v")); }}},
        {"get_nat_type",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { EXPECT_EQ(p.get_nat_type(), -b.no_platform); }}},
        {"set_relay_control",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { EXPECT_EQ(p.set_relay_control(1), b.no_platform); }}},
        {"get_relay_control",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { EXPECT_EQ(p.get_relay_control(), -b.no_platform); }}},
        {"set_port_range",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { EXPECT_EQ(p.set_port_range(7777, 99), b.no_platform); }}},
        {"get_port_range",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { EXPECT_EQ(p.get_port_range(b.buffer(80)), b.no_platform); }}},
        {"set_packet_queue_size",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { EXPECT_EQ(p.set_packet_queue_size(0, 0), b.no_platform); }}},
        {"get_packet_queue_info", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             // The 80-byte buffer is the Bare suite's, kept alive by it for the call.
             EXPECT_EQ(p.get_packet_queue_info(b.buffer(80)), b.no_platform);
         }}},
    };
    // The returned table is what add_table registers above.
    return t;
}());

}  // namespace
