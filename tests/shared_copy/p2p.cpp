// P2P commands of a copy: `p2p_listen` (accepts every request on "game", prints
// "p2p_request FROM", "p2p_established", "p2p_interrupted" and "p2p_closed REASON"), `p2p_send PEER N` (N reliable
// ordered packets "m1".."mN" on "game") and `p2p_recv` ("p2p_recv DATA DATA ...", the packets
// received since the last one).
#include <cstring>

#include "shared_copy.h"

namespace shared_copy {
namespace {

// Looks up the P2P interface from copy().platform on each call, so every command here uses the
// platform main created.
EOS_HP2P p2p() { return EOS_Platform_GetP2PInterface(copy().platform); }

// Returns a zeroed socket id named "game". Listening and sending both build their ids here, so the
// two sides of a connection always meet on the same socket name.
EOS_P2P_SocketId game_socket()
{
    EOS_P2P_SocketId s{};
    s.ApiVersion = EOS_P2P_SOCKETID_API_LATEST;
    std::strcpy(s.SocketName, "game");
    return s;
}

void listen(const std::vector<std::string> &)
{
    // Static, so the address that all four options structs below take stays valid after listen
    // returns. It is built once, on the first p2p_listen.
    static EOS_P2P_SocketId socket = game_socket();
    EOS_P2P_AddNotifyPeerConnectionRequestOptions r{};
    r.ApiVersion = EOS_P2P_ADDNOTIFYPEERCONNECTIONREQUEST_API_LATEST;
    r.LocalUserId = copy().user;
    r.SocketId = &socket;
    // Accepts each incoming request at once, using the local, remote and socket ids the request
    // arrived with. The printed code is the accept's own result, e.g. "p2p_request 0" when it
    // succeeds. The lambdas capture nothing, which is why client data is nullptr.
    EOS_P2P_AddNotifyPeerConnectionRequest(p2p(), &r, nullptr, [](const EOS_P2P_OnIncomingConnectionRequestInfo *i) {
        EOS_P2P_AcceptConnectionOptions a{};
        a.ApiVersion = EOS_P2P_ACCEPTCONNECTION_API_LATEST;
        a.LocalUserId = i->LocalUserId;
        a.RemoteUserId = i->RemoteUserId;
        a.SocketId = i->SocketId;
        say("p2p_request " + code(EOS_P2P_AcceptConnection(p2p(), &a)));
    });
    EOS_P2P_AddNotifyPeerConnectionEstablishedOptions e{};
    e.ApiVersion = EOS_P2P_ADDNOTIFYPEERCONNECTIONESTABLISHED_API_LATEST;
    e.LocalUserId = copy().user;
    e.SocketId = &socket;
    EOS_P2P_AddNotifyPeerConnectionEstablished(
        p2p(), &e, nullptr, [](const EOS_P2P_OnPeerConnectionEstablishedInfo *) { say("p2p_established"); });
    EOS_P2P_AddNotifyPeerConnectionInterruptedOptions i{};
    i.ApiVersion = EOS_P2P_ADDNOTIFYPEERCONNECTIONINTERRUPTED_API_LATEST;
    i.LocalUserId = copy().user;
    i.SocketId = &socket;
    EOS_P2P_AddNotifyPeerConnectionInterrupted(
        p2p(), &i, nullptr, [](const EOS_P2P_OnPeerConnectionInterruptedInfo *) { say("p2p_interrupted"); });
    EOS_P2P_AddNotifyPeerConnectionClosedOptions c{};
    c.ApiVersion = EOS_P2P_ADDNOTIFYPEERCONNECTIONCLOSED_API_LATEST;
    c.LocalUserId = copy().user;
    c.SocketId = &socket;
    EOS_P2P_AddNotifyPeerConnectionClosed(p2p(), &c, nullptr, [](const EOS_P2P_OnRemoteConnectionClosedInfo *i) {
        // The close reason is printed as its integer value; the tests expect "p2p_closed 8" when a
        // peer's copy or the hub dies.
        say("p2p_closed " + std::to_string(static_cast<int>(i->Reason)));
    });
    // Always reports 0; the results of the four registrations are not looked at.
    say("p2p_listen 0");
}

void send_packets(const std::vector<std::string> &args)
{
    const EOS_P2P_SocketId socket = game_socket();
    // add_command requires two arguments, so args[1] (the peer's account) and args[2] (the count
    // N) both exist.
    const int n = std::stoi(args[2]);
    EOS_EResult r = EOS_EResult::EOS_Success;
    // Sending stops at the first failure, so the printed code is that failure's, or 0 once all N
    // went out. With N = 0 nothing is sent and the line is "p2p_send 0".
    for (int i = 1; i <= n && r == EOS_EResult::EOS_Success; ++i) {
        // Bodies are numbered from 1, e.g. i = 3 sends "m3", which lets the receiver's line show
        // order and gaps.
        const std::string data = "m" + std::to_string(i);
        EOS_P2P_SendPacketOptions o{};
        o.ApiVersion = EOS_P2P_SENDPACKET_API_LATEST;
        o.LocalUserId = copy().user;
        o.RemoteUserId = eos_sim::product_user_id(args[1]);
        o.SocketId = &socket;
        o.Channel = 0;
        o.DataLengthBytes = static_cast<uint32_t>(data.size());
        o.Data = data.data();
        // Delayed delivery lets packets wait for the connection to come up instead of being
        // dropped. connect_over_p2p sends before either side reports established.
        o.bAllowDelayedDelivery = EOS_TRUE;
        o.Reliability = EOS_EPacketReliability::EOS_PR_ReliableOrdered;
        r = EOS_P2P_SendPacket(p2p(), &o);
    }
    say("p2p_send " + code(r));
}

void receive(const std::vector<std::string> &)
{
    std::string line = "p2p_recv";
    // Drains the queue: the loop stops at the first call that does not return Success. With "m1"
    // and "m2" queued the line is "p2p_recv m1 m2"; with none it is just "p2p_recv".
    for (;;) {
        EOS_P2P_ReceivePacketOptions o{};
        o.ApiVersion = EOS_P2P_RECEIVEPACKET_API_LATEST;
        o.LocalUserId = copy().user;
        o.MaxDataSizeBytes = EOS_P2P_MAX_PACKET_SIZE;
        EOS_ProductUserId peer = nullptr;
        EOS_P2P_SocketId socket{};
        uint8_t channel = 0;
        char data[EOS_P2P_MAX_PACKET_SIZE];
        uint32_t size = 0;
        // Any result other than Success ends the drain, including a receive that fails for a
        // reason other than an empty queue.
        if (EOS_P2P_ReceivePacket(p2p(), &o, &peer, &socket, &channel, data, &size) != EOS_EResult::EOS_Success)
            break;
        // The buffer is not NUL-terminated, so exactly size bytes are taken.
        line += " " + std::string(data, size);
    }
    say(line);
}

// Runs during static initialization, before main, through the && chain. If a name were already
// taken, add_command returns false and the registrations after it in the chain are skipped.
const bool g_p2p_commands = add_command("p2p_listen", 0, listen) && add_command("p2p_send", 2, send_packets) &&
                            add_command("p2p_recv", 0, receive);

}  // namespace
}  // namespace shared_copy
