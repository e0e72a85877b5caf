// P2P links: the packets on them, delayed, lost, duplicated and reordered by each link's
// settings with the world's generator; reliable ones sent again until they arrive, ordered ones
// handed over in their turn; the packet queues; a link breaking and coming back.
#include <algorithm>

#include "p2p_internal.h"

namespace eos_sim::sim::p2p {

namespace {

using R = EOS_EResult;
// transmit's resend loop starts at attempt 1 and stops before this value, so a reliable packet is
// counted lost at most 63 times and the attempt after the last loss always goes through, even on a
// link with loss 1.0.
constexpr int kMaxAttempts = 64;  // a reliable packet's lost attempts are bounded

// ---- randomness -----------------------------------------------------------------------------

double uniform01() { return static_cast<double>(st().rng() >> 11) * (1.0 / 9007199254740992.0); }
// A probability of 0 or less returns false without drawing from the generator, so a link without
// loss, duplication or reordering uses up no random numbers.
bool chance(double p) { return p > 0.0 && uniform01() < p; }
// Draws evenly from 0 to n inclusive; for example upto(3) gives 0, 1, 2 or 3. n of 0 returns 0 and
// draws nothing.
uint64_t upto(uint64_t n) { return n == 0 ? 0 : st().rng() % (n + 1); }

}  // namespace

// ---- links ----------------------------------------------------------------------------------

LinkSettings link_of(const std::string &a, const std::string &b)
{
    // The first entry naming the pair in either order wins; set_link and read_p2p keep one entry
    // per pair.
    for (auto &l : world().p2p.links)
        if ((l.a == a && l.b == b) || (l.a == b && l.b == a))
            return l.settings;
    // Pairs with no entry of their own use the world's default link.
    return world().p2p.default_link;
}

uint64_t one_way(const std::string &a, const std::string &b, bool relayed)
{
    const LinkSettings s = link_of(a, b);
    // Relay latency is added only for a relayed path, and the result is at least one tick. For
    // example latency 30 and relay_latency 20 give 50 relayed and 30 direct; latency 0, which only
    // set_link can give, still takes 1.
    return std::max<uint64_t>(1, uint64_t(s.latency) + (relayed ? s.relay_latency : 0));
}

// Keyed by the sorted pair, so both directions share one state. Lookup creates an entry that is up
// on first use.
LinkState &link_state(const std::string &a, const std::string &b) { return st().links[pair_of(a, b)]; }
// Directed, unlike link_state: counters(a, b) and counters(b, a) are separate entries.
LinkCounters &counters(const std::string &from, const std::string &to) { return st().counters[{from, to}]; }

void later(uint64_t ticks, std::function<void()> run)
{
    // A delay of 0 becomes 1, so nothing runs in the tick that scheduled it. Events due on the
    // same tick stay in the order they were added.
    st().events.emplace(now() + std::max<uint64_t>(ticks, 1), std::move(run));
}

Half *find_half(const std::string &local, const std::string &remote, const std::string &socket)
{
    auto it = st().halves.find(HalfKey{local, remote, socket});
    return it == st().halves.end() ? nullptr : &it->second;
}

Half &half(const std::string &local, const std::string &remote, const std::string &socket)
{
    // Creates a half with all flags false and generation 1 when the key is new.
    return st().halves[HalfKey{local, remote, socket}];
}

// ---- queues ---------------------------------------------------------------------------------

void count_out(Packet &p)
{
    // The flag makes counting idempotent: a packet counted while it waits for its connection is
    // not counted again when transmit counts reliable packets.
    if (p.counted)
        return;
    auto &o = st().outgoing[p.from];
    o.bytes += p.data.size();
    ++o.packets;
    p.counted = true;
}

void uncount_out(Packet &p)
{
    if (!p.counted)
        return;
    auto &o = st().outgoing[p.from];
    // Both totals are clamped at zero rather than wrapping.
    o.bytes -= std::min<uint64_t>(o.bytes, p.data.size());
    o.packets -= std::min<uint64_t>(o.packets, 1);
    p.counted = false;
}

uint64_t incoming_bytes(const Platform *p)
{
    // Adds up the queues of every account bound to the platform. operator[] creates empty entries
    // for accounts not yet seen.
    return sum_over_platform(p, [](const std::string &n) { return st().incoming[n].bytes; });
}

uint64_t outgoing_bytes(const Platform *p)
{
    return sum_over_platform(p, [](const std::string &n) { return st().outgoing[n].bytes; });
}

// ---- packets --------------------------------------------------------------------------------

void schedule_packet(uint64_t at, Packet p) { st().in_flight.emplace(at, std::move(p)); }

// For example base 10, jitter 4 and reorder_ticks 3 give 10 to 14 ticks, or 11 to 17 when the
// reorder draw hits.
uint64_t sample_delay(const LinkSettings &s, uint64_t base)
{
    uint64_t d = base + upto(s.jitter);
    if (chance(s.reorder))
        d += 1 + upto(s.reorder_ticks > 0 ? s.reorder_ticks - 1 : 0);
    return d;
}

// Puts a packet of an established connection on the link.
void transmit(Packet p)
{
    Half *h = find_half(p.from, p.to, p.socket);
    // Only the sender's half decides whether the path is relayed; without a half the packet goes
    // direct.
    const bool relayed = h && h->network == EOS_ENetworkConnectionType::EOS_NCT_RelayedConnection;
    const LinkSettings s = link_of(p.from, p.to);
    const uint64_t base = one_way(p.from, p.to, relayed);
    auto &c = counters(p.from, p.to);
    ++c.sent;
    // Unreliable packets get a single loss draw. A duplicate gets its own delay, so the copy can
    // arrive before the original.
    if (!reliable(p)) {
        if (chance(s.loss)) {
            ++c.lost;
            return;
        }
        if (chance(s.duplicate)) {
            ++c.duplicated;
            schedule_packet(now() + sample_delay(s, base), p);
        }
        schedule_packet(now() + sample_delay(s, base), std::move(p));
        return;
    }
    // A reliable packet stays in the sender's outgoing queue while it is in flight, until
    // hand_over delivers it or it is dropped.
    count_out(p);
    uint64_t resend = 0;
    // Each lost attempt adds one round trip plus a tick before the packet is sent again. For
    // example base 10 and two losses add 2 × 21 = 42 ticks ahead of the normal delay.
    for (int attempt = 1; attempt < kMaxAttempts && chance(s.loss); ++attempt) {
        ++c.resent;
        resend += 2 * base + 1;
    }
    schedule_packet(now() + resend + sample_delay(s, base), std::move(p));
}

// The packet's sender is a scripted peer or a game: same rules for both.
EOS_EResult send(Packet p, bool delayed, bool auto_accept, std::optional<uint64_t> limit)
{
    Half *h = find_half(p.from, p.to, p.socket);
    // A send with no accepted half either fails, or accepts first. An accept that fails counts the
    // packet as dropped and still reports success.
    if (!h || !h->accepted) {
        if (!auto_accept)
            return R::EOS_NoConnection;
        if (!accept(p.from, p.to, p.socket)) {
            ++counters(p.from, p.to).dropped;
            return R::EOS_Success;
        }
        h = find_half(p.from, p.to, p.socket);
    }
    const bool open = h->established && !h->interrupted;
    // Only what waits in the outgoing queue counts against it: reliable packets until they are
    // delivered, and those kept until the connection is up. Other packets leave at once.
    const bool queued = reliable(p) || (!open && delayed);
    // The check is against this account's own outgoing bytes. A limit that is absent, as for a
    // scripted peer's echo, or set to the unlimited value allows any size. Unqueued packets are
    // never refused.
    if (queued && limit && *limit != EOS_P2P_MAX_QUEUE_SIZE_UNLIMITED &&
        st().outgoing[p.from].bytes + p.data.size() > *limit)
        return R::EOS_LimitExceeded;
    if (open) {
        Half *r = find_half(p.to, p.from, p.socket);
        // Stamping both halves' generations lets arrive drop packets sent before either half was
        // closed. Without a reverse half the stamp is 0; arrive drops such a packet because the
        // half is missing, and also if a half has appeared since with another generation.
        p.gen_from = h->gen;
        p.gen_to = r ? r->gen : 0;
        // Post-increment numbers each channel from 0, which matches next_receive's default on the
        // receiving half.
        if (ordered(p))
            p.order = h->next_send[p.channel]++;
        transmit(std::move(p));
    } else if (delayed) {
        // Kept packets count against the outgoing queue from now until they are sent and
        // delivered.
        count_out(p);
        h->waiting.push_back(std::move(p));
    } else {
        ++counters(p.from, p.to).dropped;  // not connected and not to be kept
    }
    return R::EOS_Success;
}

void peer_receives(const Packet &p)
{
    const P2PPeer *peer = scripted(p.to);
    // The echo goes back on the same socket, channel and reliability. It is sent with auto-accept
    // and no queue limit, and only while the peer has not dropped out.
    if (peer && peer->echo && answers(p.to)) {
        Packet back;
        back.from = p.to;
        back.to = p.from;
        back.socket = p.socket;
        back.channel = p.channel;
        back.reliability = p.reliability;
        back.data = p.data;
        send(std::move(back), true, true, std::nullopt);
    }
}

// Hands a packet to its receiver's queue; false when the queue is full.
bool hand_over(Packet &p)
{
    // A scripted receiver has no incoming queue: the packet counts as delivered at once.
    if (scripted(p.to)) {
        uncount_out(p);
        ++counters(p.from, p.to).delivered;
        peer_receives(p);
        return true;
    }
    Platform *platform = platform_of_account(p.to);
    // A receiver with no platform here drops the packet. Returning true keeps arrive from retrying
    // it.
    if (platform == nullptr) {
        uncount_out(p);
        ++counters(p.from, p.to).dropped;
        return true;
    }
    PlatformP2P &s = settings(platform);
    const uint64_t used = incoming_bytes(platform);
    // The limit covers every account on the platform together. full_told makes the notification
    // fire once per full spell and is cleared when the next packet fits.
    if (s.incoming_limit != EOS_P2P_MAX_QUEUE_SIZE_UNLIMITED && used + p.data.size() > s.incoming_limit) {
        if (!s.full_told) {
            s.full_told = true;
            tell_queue_full(platform, p.to, p, s.incoming_limit, used);
        }
        return false;
    }
    s.full_told = false;
    uncount_out(p);
    ++counters(p.from, p.to).delivered;
    auto &q = st().incoming[p.to];
    q.bytes += p.data.size();
    q.packets.push_back(std::move(p));
    return true;
}

// A retried packet stays counted in the sender's outgoing queue until a later tick delivers it.
void retry_next_tick(Packet p) { schedule_packet(now() + 1, std::move(p)); }

void arrive(Packet p)
{
    // A receiver signed in at another copy gets the packet as soon as it is due here. The link
    // state and generation checks below run only on the receiving copy.
    if (in_other_copy(p.to)) {
        forward_packet(std::move(p));
        return;
    }
    // While the link is down, reliable packets wait in parked for restore or the reconnect
    // timeout, and unreliable ones are lost.
    if (link_state(p.from, p.to).down) {
        if (reliable(p))
            link_state(p.from, p.to).parked.push_back(std::move(p));
        else
            ++counters(p.from, p.to).lost;
        return;
    }
    Half *r = find_half(p.to, p.from, p.socket);
    Half *s = find_half(p.from, p.to, p.socket);
    // Drops the packet if either half is gone, the receiver is not established, or either half has
    // been closed and reopened since the packet was sent.
    if (!r || !s || !r->established || r->gen != p.gen_to || s->gen != p.gen_from) {
        uncount_out(p);
        ++counters(p.from, p.to).dropped;
        return;
    }
    if (!ordered(p)) {
        if (!hand_over(p)) {
            if (reliable(p))
                retry_next_tick(std::move(p));
            else
                ++counters(p.from, p.to).dropped;
        }
        return;
    }
    const uint8_t channel = p.channel;
    uint64_t &next = r->next_receive[channel];
    // A packet ahead of its turn waits in early until next reaches its number.
    if (p.order != next) {
        r->early[channel].emplace(p.order, std::move(p));
        return;
    }
    // When the queue is full, the packet whose turn it is goes back in flight and next is left
    // unchanged, so no later packet passes it.
    if (!hand_over(p)) {
        retry_next_tick(std::move(p));
        return;
    }
    ++next;
    auto &early = r->early[channel];
    // For example, with next at 2 and early holding 3, 4 and 6, handing over 2 releases 3 and 4,
    // leaving next at 5 while 6 waits.
    while (!early.empty() && early.begin()->first == next) {
        Packet q = std::move(early.begin()->second);
        early.erase(early.begin());
        if (!hand_over(q)) {
            retry_next_tick(std::move(q));  // comes back in its turn
            return;
        }
        ++next;
    }
}

// ---- the link breaking and coming back ------------------------------------------------------

std::vector<HalfKey> halves_between(const std::string &a, const std::string &b)
{
    std::vector<HalfKey> out;
    // Collects the halves of both directions on every socket.
    for (auto &[key, h] : st().halves)
        if ((std::get<0>(key) == a && std::get<1>(key) == b) || (std::get<0>(key) == b && std::get<1>(key) == a))
            out.push_back(key);
    return out;
}

void interrupt(const std::string &a, const std::string &b)
{
    LinkState &link = link_state(a, b);
    // Breaking a link that is already down does nothing, so its timeout is not restarted.
    if (link.down)
        return;
    link.down = true;
    // The epoch lets the timeout tell whether the link was restored and broke again in the
    // meantime; only the latest break's timeout acts.
    const uint64_t epoch = ++link.epoch;
    for (auto &key : halves_between(a, b)) {
        Half &h = st().halves[key];
        // Only established halves are marked and told. Pending ones are left alone.
        if (!h.established)
            continue;
        h.interrupted = true;
        tell_interrupted(std::get<0>(key), std::get<1>(key), std::get<2>(key));
    }
    // If the link is still down after the reconnect timeout, every half between the pair closes
    // and the parked packets count as dropped.
    later(world().p2p.reconnect_timeout_ticks, [=]() {
        LinkState &l = link_state(a, b);
        if (!l.down || l.epoch != epoch)
            return;
        for (auto &key : halves_between(a, b))
            close_half(std::get<0>(key), std::get<1>(key), std::get<2>(key),
                       EOS_EConnectionClosedReason::EOS_CCR_ConnectionClosed);
        for (auto &p : l.parked) {
            uncount_out(p);
            ++counters(p.from, p.to).dropped;
        }
        l.parked.clear();
        l.down = false;  // its connections are gone; new ones may be made
    });
}

void restore(const std::string &a, const std::string &b, bool relayed)
{
    LinkState &link = link_state(a, b);
    // Restoring does not check that the link was down.
    link.down = false;
    link.relayed = relayed;
    // What was in flight goes on first, then what waited for the connection.
    std::vector<Packet> parked;
    parked.swap(link.parked);
    // Parked packets go out again after one one-way trip, with no jitter, loss or resend draws.
    for (auto &p : parked) {
        Half *h = find_half(p.from, p.to, p.socket);
        const bool via = relayed || (h && h->network == EOS_ENetworkConnectionType::EOS_NCT_RelayedConnection);
        schedule_packet(now() + one_way(p.from, p.to, via), std::move(p));
    }
    // halves_between lists both directions, so only the halves whose local account is the smaller
    // name are used, to handle each connection once.
    const std::string &first = a < b ? a : b;
    for (auto &key : halves_between(a, b)) {
        const auto &[local, remote, socket] = key;
        if (local != first)
            continue;  // each connection once
        Half *x = find_half(local, remote, socket), *y = find_half(remote, local, socket);
        // Re-establishes only when both sides accepted and either side was established or
        // establishing.
        if (!x || !y || !x->accepted || !y->accepted)
            continue;
        if (x->established || y->established || x->establishing || y->establishing)
            establish(local, remote, socket);
    }
}

// The account is gone: nothing of its own is told; its peers see their connections break.
void drop_out(const std::string &account)
{
    // Marking a scripted peer gone makes answers() false, which stops its echoes.
    if (scripted(account))
        st().gone.insert(account);
    std::vector<HalfKey> mine, theirs;
    for (auto &[key, h] : st().halves) {
        if (std::get<0>(key) == account)
            mine.push_back(key);
        else if (std::get<1>(key) == account)
            theirs.push_back(key);
    }
    // The account's own halves close with no reason.
    for (auto &key : mine)
        close_half(std::get<0>(key), std::get<1>(key), std::get<2>(key), std::nullopt);
    for (auto &key : theirs) {
        Half &h = st().halves[key];
        // Peers' halves that were not established are left alone.
        if (!h.established)
            continue;  // a pending request times out
        h.interrupted = true;
        const std::string local = std::get<0>(key), remote = std::get<1>(key), socket = std::get<2>(key);
        // The generation is captured so that the later close skips a half that was closed and
        // reopened before the timeout.
        const uint64_t gen = h.gen;
        tell_interrupted(local, remote, socket);
        later(world().p2p.reconnect_timeout_ticks, [=]() {
            Half *x = find_half(local, remote, socket);
            if (x && x->gen == gen)
                close_half(local, remote, socket, EOS_EConnectionClosedReason::EOS_CCR_ConnectionClosed);
        });
    }
}

}  // namespace eos_sim::sim::p2p

// =============================================================================================
// Controls (eos_sim.h)
// =============================================================================================

namespace eos_sim {

using namespace sim::p2p;

void set_link(const std::string &a, const std::string &b, const LinkSettings &s)
{
    auto &w = sim::world().p2p;
    // Two empty names set the default link. One empty name is stored as an ordinary pair.
    if (a.empty() && b.empty()) {
        w.default_link = s;
        return;
    }
    // A pair given in either order replaces its existing settings; otherwise a new entry is
    // appended.
    for (auto &l : w.links)
        if ((l.a == a && l.b == b) || (l.a == b && l.b == a)) {
            l.settings = s;
            return;
        }
    w.links.push_back(P2PLink{a, b, s});
}

LinkSettings link_settings(const std::string &a, const std::string &b) { return link_of(a, b); }

void interrupt_link(const std::string &a, const std::string &b) { interrupt(a, b); }

void restore_link(const std::string &a, const std::string &b, bool relayed) { restore(a, b, relayed); }

// Returns a copy. Asking about a pair with no traffic creates a zeroed entry for it.
LinkCounters link_counters(const std::string &from, const std::string &to) { return counters(from, to); }

}  // namespace eos_sim
