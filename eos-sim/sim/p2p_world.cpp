// The P2P interface's part of a world file: the accounts' NAT types, relay controls and
// scripted peers, the seed of the links, the "p2p" object (timeouts, the default link, links per
// pair), and the script's P2P events.
#include <cctype>
#include <cstring>

#include "world_section.h"

namespace eos_sim::sim {

namespace {

// These tables serve both reading (r.named) and writing (name_of), so a written name reads back to
// the same value.
const Named<EOS_ENATType> kNatTypes[] = {
    {"unknown", EOS_ENATType::EOS_NAT_Unknown},
    {"open", EOS_ENATType::EOS_NAT_Open},
    {"moderate", EOS_ENATType::EOS_NAT_Moderate},
    {"strict", EOS_ENATType::EOS_NAT_Strict},
};

const Named<EOS_ERelayControl> kRelayControls[] = {
    {"no_relays", EOS_ERelayControl::EOS_RC_NoRelays},
    {"allow_relays", EOS_ERelayControl::EOS_RC_AllowRelays},
    {"force_relays", EOS_ERelayControl::EOS_RC_ForceRelays},
};

const Named<EOS_EPacketReliability> kReliabilities[] = {
    {"unreliable", EOS_EPacketReliability::EOS_PR_UnreliableUnordered},
    {"reliable_unordered", EOS_EPacketReliability::EOS_PR_ReliableUnordered},
    {"reliable_ordered", EOS_EPacketReliability::EOS_PR_ReliableOrdered},
};

// Upper bound for every tick count and count in this section.
constexpr int64_t kMaxP2PTicks = 1000000;

double probability(const Reader &r, const json &v, const std::string &where)
{
    // Both failures are reported through r.fail with the offending path.
    if (!v.is_number())
        r.fail(where, std::string("expected a number from 0 to 1, got ") + v.type_name());
    const double p = v.get<double>();
    if (!(p >= 0.0 && p <= 1.0))
        r.fail(where, "must be from 0 to 1");
    return p;
}

std::string socket_name(const Reader &r, const json &v, const std::string &where)
{
    const std::string s = r.string(v, where);
    // The length must be at most one less than EOS_P2P_SOCKETID_SOCKETNAME_SIZE, and each
    // character a letter, digit or one of "-_ +=.".
    bool ok = s.size() <= EOS_P2P_SOCKETID_SOCKETNAME_SIZE - 1;
    for (char c : s)
        ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_ +=.", c) != nullptr);
    if (!ok)
        r.fail(where, in_quotes(s) + " is not a socket name (1 to 32 of A-Z a-z 0-9 - _ space + = .)");
    return s;
}

// The keys of a link: those given change `base`.
LinkSettings read_link_settings(const Reader &r, const json &v, const std::string &where, LinkSettings base)
{
    // Only keys present overwrite `base`. Latency and reorder_ticks must be at least 1; jitter and
    // relay_latency may be 0.
    auto ticks = [&](const char *key, uint32_t &into, int64_t min) {
        if (v.contains(key))
            into = static_cast<uint32_t>(r.integer(v[key], Reader::at(where, key), min, kMaxP2PTicks));
    };
    ticks("latency", base.latency, 1);
    ticks("jitter", base.jitter, 0);
    ticks("reorder_ticks", base.reorder_ticks, 1);
    ticks("relay_latency", base.relay_latency, 0);
    // Each probability is checked to lie from 0 to 1 inclusive.
    for (auto [key, into] : {std::pair<const char *, double *>{"loss", &base.loss},
                             {"duplicate", &base.duplicate},
                             {"reorder", &base.reorder}})
        if (v.contains(key))
            *into = probability(r, v[key], Reader::at(where, key));
    return base;
}

void read_p2p_account(const Reader &r, const json &v, const std::string &where, World &w)
{
    // An account without any of the three P2P keys gets no P2PAccount entry, so write_p2p_account
    // writes nothing for it.
    if (!v.contains("nat_type") && !v.contains("relay_control") && !v.contains("peer"))
        return;
    P2PAccount &a = w.p2p.accounts[v["name"].get<std::string>()];
    if (v.contains("nat_type"))
        a.nat_type = r.named(v["nat_type"], Reader::at(where, "nat_type"), kNatTypes);
    if (v.contains("relay_control"))
        a.relay_control = r.named(v["relay_control"], Reader::at(where, "relay_control"), kRelayControls);
    if (!v.contains("peer"))
        return;
    const std::string here = Reader::at(where, "peer");
    const json &p = r.object(v["peer"], here);
    r.only(p, here,
           {"echo", "send_every", "send_count", "socket", "channel", "reliability", "payload", "connect_after_sign_in",
            "drop_after"});
    // The local player cannot be a scripted peer, since the game plays that account.
    if (v["name"].get<std::string>() == w.local_account)
        r.fail(here, "the local player is played by the game, not by the world");
    P2PPeer peer;
    if (p.contains("echo"))
        peer.echo = r.boolean(p["echo"], Reader::at(here, "echo"));
    if (p.contains("send_every"))
        peer.send_every =
            static_cast<uint64_t>(r.integer(p["send_every"], Reader::at(here, "send_every"), 1, kMaxP2PTicks));
    // send_count is rejected unless send_every is also given.
    if (p.contains("send_count")) {
        if (!p.contains("send_every"))
            r.fail(Reader::at(here, "send_count"), "only goes with \"send_every\"");
        peer.send_count = static_cast<int>(r.integer(p["send_count"], Reader::at(here, "send_count"), 1, kMaxP2PTicks));
    }
    if (p.contains("socket"))
        peer.socket = socket_name(r, p["socket"], Reader::at(here, "socket"));
    if (p.contains("channel"))
        peer.channel = static_cast<uint8_t>(r.integer(p["channel"], Reader::at(here, "channel"), 0, 255));
    if (p.contains("reliability"))
        peer.reliability = r.named(p["reliability"], Reader::at(here, "reliability"), kReliabilities);
    if (p.contains("payload")) {
        peer.payload = r.string(p["payload"], Reader::at(here, "payload"), true, Chars::Text);
        // The payload is capped below EOS_P2P_MAX_PACKET_SIZE so that the number a scheduled
        // packet appends still fits in one packet.
        if (peer.payload.size() > EOS_P2P_MAX_PACKET_SIZE - 12)
            r.fail(Reader::at(here, "payload"), "more than " + std::to_string(EOS_P2P_MAX_PACKET_SIZE - 12) +
                                                    " bytes: a scheduled packet adds its number to it");
    }
    if (p.contains("connect_after_sign_in"))
        peer.connect_after = static_cast<uint64_t>(
            r.integer(p["connect_after_sign_in"], Reader::at(here, "connect_after_sign_in"), 0, kMaxP2PTicks));
    if (p.contains("drop_after"))
        peer.drop_after =
            static_cast<uint64_t>(r.integer(p["drop_after"], Reader::at(here, "drop_after"), 0, kMaxP2PTicks));
    a.peer = peer;
}

void read_p2p(const Reader &r, const json &doc, const std::set<std::string> &names, World &w)
{
    // The seed is read at the top level, whether or not a "p2p" object is present.
    if (doc.contains("seed"))
        w.p2p.seed = static_cast<uint64_t>(r.integer(doc["seed"], "/seed", 0, INT64_MAX));
    if (!doc.contains("p2p"))
        return;
    const json &p = r.object(doc["p2p"], "/p2p");
    r.only(p, "/p2p", {"connect_timeout_ticks", "reconnect_timeout_ticks", "default_link", "links"});
    if (p.contains("connect_timeout_ticks"))
        w.p2p.connect_timeout_ticks =
            static_cast<uint64_t>(r.integer(p["connect_timeout_ticks"], "/p2p/connect_timeout_ticks", 1, kMaxP2PTicks));
    if (p.contains("reconnect_timeout_ticks"))
        w.p2p.reconnect_timeout_ticks = static_cast<uint64_t>(
            r.integer(p["reconnect_timeout_ticks"], "/p2p/reconnect_timeout_ticks", 1, kMaxP2PTicks));
    // One key list serves both the default link and each link entry.
    const char *const keys[] = {"latency", "jitter", "loss", "duplicate", "reorder", "reorder_ticks", "relay_latency"};
    if (p.contains("default_link")) {
        const json &d = r.object(p["default_link"], "/p2p/default_link");
        r.only(d, "/p2p/default_link", {keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], keys[6]});
        // The default link starts from LinkSettings{}. It is read before the links because their
        // unset keys are taken from it.
        w.p2p.default_link = read_link_settings(r, d, "/p2p/default_link", LinkSettings{});
    }
    if (!p.contains("links"))
        return;
    const json &links = r.array(p["links"], "/p2p/links");
    std::set<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i < links.size(); ++i) {
        const std::string where = Reader::at("/p2p/links", i);
        const json &l = r.object(links[i], where);
        r.only(l, where, {"between", keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], keys[6]});
        if (!l.contains("between"))
            r.fail(where, "missing key \"between\"");
        const std::string bat = Reader::at(where, "between");
        const json &between = r.array(l["between"], bat);
        if (between.size() != 2)
            r.fail(bat, "expected two account names");
        P2PLink link;
        link.a = r.account(between[0], Reader::at(bat, 0), names);
        link.b = r.account(between[1], Reader::at(bat, 1), names);
        if (link.a == link.b)
            r.fail(Reader::at(bat, 1), "a link joins two different accounts");
        // std::minmax makes the pair unordered, so ["a","b"] and ["b","a"] count as the same link.
        if (!pairs.insert(std::minmax(link.a, link.b)).second)
            r.fail(bat, "the link between " + in_quotes(link.a) + " and " + in_quotes(link.b) + " is given twice");
        // Unset keys follow the default link.
        link.settings = read_link_settings(r, l, where, w.p2p.default_link);
        w.p2p.links.push_back(link);
    }
}

// connect: `account` asks `to` (default the local player) on `socket` (default "game").
// drop_out: `account` goes away. interrupt / restore: the link between `account` and `to`.
void read_p2p_event(const Reader &r, const json &v, const std::string &where, const WorldRefs &refs, ScriptEvent &e)
{
    if (!v.contains("account"))
        r.fail(where, "missing key \"account\"");
    e.account = r.account(v["account"], Reader::at(where, "account"), refs.accounts);
    if (v.contains("to"))
        e.peer = r.account(v["to"], Reader::at(where, "to"), refs.accounts);
    // "to" defaults to the local player. Every event except drop_out rejects an account paired
    // with itself.
    const std::string other = e.peer.empty() ? refs.local_account : e.peer;
    if (e.action != ScriptEvent::Action::P2PDropOut && other == e.account)
        r.fail(Reader::at(where, v.contains("to") ? "to" : "account"),
               "an account does not connect to itself (\"to\" is the local player when not given)");
    // Only connect gets the default socket "game"; other events keep whatever socket the event
    // already had.
    if (v.contains("socket"))
        e.socket = socket_name(r, v["socket"], Reader::at(where, "socket"));
    else if (e.action == ScriptEvent::Action::P2PConnect)
        e.socket = "game";
    if (v.contains("relayed"))
        e.relayed = r.boolean(v["relayed"], Reader::at(where, "relayed"));
}

// Writes only the keys that each event reads: the socket for connect, and relayed only for a
// restore where it is true.
void write_p2p_event(const ScriptEvent &e, json &j)
{
    j["account"] = e.account;
    if (!e.peer.empty())
        j["to"] = e.peer;
    if (e.action == ScriptEvent::Action::P2PConnect)
        j["socket"] = e.socket;
    if (e.action == ScriptEvent::Action::P2PRestore && e.relayed)
        j["relayed"] = true;
}

// Writes only the keys that differ from `base`. Reading them back onto the same base restores
// every field.
json link_json(const LinkSettings &s, const LinkSettings &base)
{
    json j = json::object();
    if (s.latency != base.latency)
        j["latency"] = s.latency;
    if (s.jitter != base.jitter)
        j["jitter"] = s.jitter;
    if (s.loss != base.loss)
        j["loss"] = s.loss;
    if (s.duplicate != base.duplicate)
        j["duplicate"] = s.duplicate;
    if (s.reorder != base.reorder)
        j["reorder"] = s.reorder;
    if (s.reorder_ticks != base.reorder_ticks)
        j["reorder_ticks"] = s.reorder_ticks;
    if (s.relay_latency != base.relay_latency)
        j["relay_latency"] = s.relay_latency;
    return j;
}

void write_p2p_account(const World &w, const std::string &name, json &j)
{
    auto it = w.p2p.accounts.find(name);
    if (it == w.p2p.accounts.end())
        return;
    const P2PAccount &a = it->second;
    if (a.nat_type)
        j["nat_type"] = name_of(kNatTypes, *a.nat_type);
    if (a.relay_control)
        j["relay_control"] = name_of(kRelayControls, *a.relay_control);
    if (!a.peer)
        return;
    const P2PPeer &p = *a.peer;
    const P2PPeer defaults;
    json peer = json::object();
    if (p.echo)
        peer["echo"] = true;
    if (p.send_every != 0)
        peer["send_every"] = p.send_every;
    // A negative send_count is left out, and so is any send_count without send_every.
    if (p.send_every != 0 && p.send_count >= 0)
        peer["send_count"] = p.send_count;
    if (p.socket != defaults.socket)
        peer["socket"] = p.socket;
    if (p.channel != defaults.channel)
        peer["channel"] = p.channel;
    if (p.reliability != defaults.reliability)
        peer["reliability"] = name_of(kReliabilities, p.reliability);
    if (p.payload != defaults.payload)
        peer["payload"] = p.payload;
    if (p.connect_after)
        peer["connect_after_sign_in"] = *p.connect_after;
    if (p.drop_after)
        peer["drop_after"] = *p.drop_after;
    j["peer"] = peer;
}

void write_p2p(const World &w, json &doc)
{
    // The seed and timeouts are written only when they differ from a default-constructed P2PWorld.
    const P2PWorld defaults;
    if (w.p2p.seed != defaults.seed)
        doc["seed"] = w.p2p.seed;
    json p = json::object();
    if (w.p2p.connect_timeout_ticks != defaults.connect_timeout_ticks)
        p["connect_timeout_ticks"] = w.p2p.connect_timeout_ticks;
    if (w.p2p.reconnect_timeout_ticks != defaults.reconnect_timeout_ticks)
        p["reconnect_timeout_ticks"] = w.p2p.reconnect_timeout_ticks;
    // The default link is written against LinkSettings{}, the same base read_p2p starts from.
    const json d = link_json(w.p2p.default_link, LinkSettings{});
    if (!d.empty())
        p["default_link"] = d;
    if (!w.p2p.links.empty()) {
        json links = json::array();
        for (const P2PLink &l : w.p2p.links) {
            // Each link is written against the default link, matching read_p2p, which fills unset
            // keys from it.
            json j = link_json(l.settings, w.p2p.default_link);
            j["between"] = {l.a, l.b};
            links.push_back(j);
        }
        p["links"] = links;
    }
    if (!p.empty())
        doc["p2p"] = p;
}

void read_section(const Reader &r, const json &doc, const json &accounts, WorldRefs &refs, World &w)
{
    for (size_t i = 0; i < accounts.size(); ++i)
        read_p2p_account(r, accounts[i], Reader::at("/accounts", i), w);
    read_p2p(r, doc, refs.accounts, w);
}

void write_section(const World &w, json &doc)
{
    json &accounts = doc["accounts"];
    // Accounts are matched by index, bounded by both lists, so the accounts array must already be
    // written in the world's order.
    for (size_t i = 0; i < w.accounts.size() && i < accounts.size(); ++i)
        write_p2p_account(w, w.accounts[i].name, accounts[i]);
    write_p2p(w, doc);
}

const bool g_p2p_section = register_world_section([] {
    WorldSection s;
    s.name = "p2p";
    s.order = 100;
    s.keys = {{"seed", "seeds every random choice of the P2P links"},
              {"p2p", "P2P timeouts, the default link and links between pairs of accounts"}};
    s.account_keys = {{"nat_type", "the account's NAT type for P2P paths and NAT queries"},
                      {"relay_control", "the account's relay control until its game sets one"},
                      {"peer", "the world plays this account over P2P: echo, schedule, connect, drop out"}};
    // interrupt takes only the two accounts; restore adds "relayed", and drop_out takes only
    // "account".
    const std::vector<const char *> link_keys = {"account", "to"};
    // All four events share read_p2p_event and write_p2p_event, which use e.action to tell them
    // apart.
    s.events = {
        {{"p2p_connect", "an account asks another (the local player) for a P2P connection"},
         ScriptEvent::Action::P2PConnect,
         {"account", "to", "socket"},
         read_p2p_event,
         write_p2p_event},
        {{"p2p_drop_out", "an account goes away silently: its P2P connections break"},
         ScriptEvent::Action::P2PDropOut,
         {"account"},
         read_p2p_event,
         write_p2p_event},
        {{"p2p_interrupt", "the link between two accounts breaks"},
         ScriptEvent::Action::P2PInterrupt,
         link_keys,
         read_p2p_event,
         write_p2p_event},
        {{"p2p_restore", "the link between two accounts comes back, relayed or not"},
         ScriptEvent::Action::P2PRestore,
         {"account", "to", "relayed"},
         read_p2p_event,
         write_p2p_event},
    };
    s.read = read_section;
    s.write = write_section;
    return s;
}());

}  // namespace

}  // namespace eos_sim::sim
