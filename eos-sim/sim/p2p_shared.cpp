// P2P between copies of a shared world: the connection's handshake, its packets and its close
// travel as directed bodies ({"k": "p2p", ...}) to the copy the peer is signed in at, never through
// the numbered log. Each copy keeps both halves of a connection, its own and a mirror of the
// peer's; the link model (latency, loss, resends, reordering) runs once, on the sending copy, in
// its ticks, so a packet is forwarded when it would have arrived and the receiver hands it over
// as it comes.
#include "p2p_internal.h"
#include "shared_client.h"

namespace eos_sim::sim::p2p {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

bool text(const json &body, const char *key, std::string *out)
{
    auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return false;
    *out = it->get<std::string>();
    return !out->empty() && out->size() < EOS_P2P_SOCKETID_SOCKETNAME_SIZE * 8;
}

bool number(const json &body, const char *key, uint64_t max, uint64_t *out)
{
    auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer() || (!it->is_number_unsigned() && it->get<int64_t>() < 0))
        return false;
    *out = it->get<uint64_t>();
    return *out <= max;
}

void send_body(const std::string &to, json body)
{
    body["k"] = "p2p";
    send_to(copy_of(to), std::move(body));
}

// Bodies name (from, to, socket): `from` must be signed in at the sending copy and `to` here, or a
// hostile copy could speak for accounts it does not hold.
bool addressed(uint64_t from_copy, const json &body, std::string *from, std::string *to, std::string *socket)
{
    return body.is_object() && text(body, "from", from) && text(body, "to", to) && text(body, "socket", socket) &&
           socket->size() < EOS_P2P_SOCKETID_SOCKETNAME_SIZE && copy_of(*from) == from_copy && from_copy != 0 &&
           platform_of_account(*to) != nullptr && *from != *to;
}

void on_body(uint64_t from_copy, const json &body)
{
    std::string from, to, socket, t;
    if (!addressed(from_copy, body, &from, &to, &socket) || !text(body, "t", &t))
        return;
    if (t == "request") {
        // The peer accepted (from, to, socket): its mirror here is accepted too.
        Half &mirror = half(from, to, socket);
        if (mirror.accepted)
            return;
        mirror.accepted = true;
        Half *mine = find_half(to, from, socket);
        if (mine && mine->accepted) {
            start_establish(to, from, socket);
            return;
        }
        request_reaches(from, to, socket);
    } else if (t == "close") {
        uint64_t reason = 0;
        if (!number(body, "reason", uint64_t(EOS_EConnectionClosedReason::EOS_CCR_UnexpectedError), &reason))
            return;
        close_half(from, to, socket, std::nullopt);
        close_half(to, from, socket, static_cast<EOS_EConnectionClosedReason>(reason));
    } else if (t == "packet") {
        uint64_t channel = 0, reliability = 0, order = 0;
        std::string data;
        if (!number(body, "channel", 255, &channel) ||
            !number(body, "reliability", uint64_t(EOS_EPacketReliability::EOS_PR_ReliableOrdered), &reliability) ||
            !number(body, "order", UINT64_MAX, &order) || !text(body, "data", &data))
            return;
        Packet p;
        if (!decode_base64(data, &p.data) || p.data.empty() || p.data.size() > EOS_P2P_MAX_PACKET_SIZE)
            return;
        Half *mirror = find_half(from, to, socket);
        Half *mine = find_half(to, from, socket);
        if (!mirror || !mine || !mine->established)
            return;
        p.from = from;
        p.to = to;
        p.socket = socket;
        p.channel = static_cast<uint8_t>(channel);
        p.reliability = static_cast<EOS_EPacketReliability>(reliability);
        p.order = order;
        p.gen_from = mirror->gen;
        p.gen_to = mine->gen;
        arrive(std::move(p));
    }
}

const bool g_p2p_bodies = on_directed("p2p", on_body);

}  // namespace

std::string encode_base64(const std::vector<uint8_t> &data)
{
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        const uint32_t n = uint32_t(data[i]) << 16 | (i + 1 < data.size() ? uint32_t(data[i + 1]) << 8 : 0) |
                           (i + 2 < data.size() ? data[i + 2] : 0);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += i + 1 < data.size() ? kAlphabet[n >> 6 & 63] : '=';
        out += i + 2 < data.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

bool decode_base64(const std::string &text, std::vector<uint8_t> *out)
{
    out->clear();
    if (text.size() % 4 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        if (pad == 1 && text[i + 2] == '=')
            return false;
        int s[4];
        for (int j = 0; j < 4 - pad; ++j)
            if ((s[j] = sextet(text[i + j])) < 0)
                return false;
        for (int j = 4 - pad; j < 4; ++j)
            s[j] = 0;
        const uint32_t n = uint32_t(s[0]) << 18 | uint32_t(s[1]) << 12 | uint32_t(s[2]) << 6 | uint32_t(s[3]);
        out->push_back(static_cast<uint8_t>(n >> 16));
        if (pad < 2)
            out->push_back(static_cast<uint8_t>(n >> 8));
        if (pad < 1)
            out->push_back(static_cast<uint8_t>(n));
    }
    return true;
}

bool in_other_copy(const std::string &account)
{
    if (!shared_world_on() || platform_of_account(account) != nullptr)
        return false;
    const uint64_t copy = copy_of(account);
    return copy != 0 && copy != shared_copy_id();
}

void forward_request(const std::string &from, const std::string &to, const std::string &socket)
{
    send_body(to, {{"t", "request"}, {"from", from}, {"to", to}, {"socket", socket}});
}

void forward_close(const std::string &local, const std::string &remote, const std::string &socket,
                   EOS_EConnectionClosedReason there)
{
    send_body(remote, {{"t", "close"}, {"from", local}, {"to", remote}, {"socket", socket}, {"reason", int(there)}});
}

void forward_packet(Packet p)
{
    uncount_out(p);
    ++counters(p.from, p.to).delivered;
    send_body(p.to, {{"t", "packet"},
                     {"from", p.from},
                     {"to", p.to},
                     {"socket", p.socket},
                     {"channel", p.channel},
                     {"reliability", int(p.reliability)},
                     {"order", p.order},
                     {"data", encode_base64(p.data)}});
}

// A peer whose copy is gone (or who signed out there) drops out: its connections here are
// interrupted, then closed with EOS_CCR_ConnectionClosed.
void watch_copies()
{
    if (!shared_world_on())
        return;
    std::set<std::string> gone;
    for (auto &[key, h] : st().halves) {
        const std::string &remote = std::get<1>(key);
        if (h.accepted && !h.interrupted && platform_of_account(remote) == nullptr && copy_of(remote) == 0)
            gone.insert(remote);
    }
    for (auto &name : gone)
        drop_out(name);
}

}  // namespace eos_sim::sim::p2p
