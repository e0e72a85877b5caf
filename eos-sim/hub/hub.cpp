/*
 * Runs a loopback TCP hub that keeps one authoritative world for several simulator copies and
 * orders every change to it. Each connection is a Copy that sends length-prefixed JSON messages,
 * read header then body, and sends nothing else until it says hello and is welcomed with the
 * world, its seq and the account claims. Accepted ops are stamped with the next seq, applied to
 * the hub's world under the mutex and broadcast to every welcomed copy, so each replica applies
 * them in one order. Outgoing frames queue per copy behind a byte cap, and a dropped copy releases
 * its accounts through a sequenced hub.copy_left op.
 */
#include "hub.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include <asio.hpp>

#include "eos_sim.h"
#include "shared_world.h"

namespace tarnwick_world {

using asio::ip::tcp;
using json = nlohmann::json;
namespace shared = eos_sim::shared;

namespace {

// What the hub holds for a copy that reads too slowly before it closes the connection: the copy
// reconnects and is sent the world as it then stands.
constexpr size_t kMaxQueuedBytes = size_t(256) << 20;

// The length and digit checks run before stoul, so stoul never sees a sign, spaces or a value too
// long for unsigned long; "70000" passes them and is then rejected by the range test.
bool parse_port(const std::string &s, uint16_t *out)
{
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long v = std::stoul(s);
    if (v > 65535)
        return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

}  // namespace

// Returns the first error text and leaves *out untouched on any error; an empty string means
// success. Value options consume the next argument, and --host is checked but not stored, since
// only loopback is bound.
std::string parse_args(const std::vector<std::string> &args, Options *out)
{
    Options o;
    o.port = shared::kDefaultPort;
    o.signals = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--until-idle") {
            o.until_idle = true;
        } else if (a == "--port" || a == "--world" || a == "--save" || a == "--host") {
            if (!has_value)
                return a + " needs a value";
            const std::string &v = args[++i];
            if (a == "--port" && !parse_port(v, &o.port))
                return "--port: not a port number: " + v;
            if (a == "--world")
                o.world = v;
            if (a == "--save")
                o.save = v;
            if (a == "--host" && v != "127.0.0.1" && v != "localhost")
                return "--host: the hub listens on the loopback address 127.0.0.1 only, not " + v;
        } else {
            return "unknown argument: " + a;
        }
    }
    *out = o;
    return {};
}

// One connected copy. header and body hold the message being read, out holds framed messages
// waiting to be written with out_bytes as their total, and accounts lists what it has claimed.
// Once gone is set, every pending callback returns without touching it.
struct Copy {
    explicit Copy(asio::io_context &io) : socket(io) {}
    tcp::socket socket;
    uint64_t id = 0;
    unsigned char header[4] = {};
    std::string body;
    std::deque<std::string> out;
    size_t out_bytes = 0;
    bool writing = false;
    bool welcomed = false;
    bool closing = false;  // close once what is queued has been written
    bool gone = false;
    bool too_slow = false;  // its queue overflowed: being dropped
    std::set<std::string> accounts;
};

// The mutex guards only world and seq. The other members are used only by handlers running in
// io.run().
struct Hub::Impl {
    Options options;
    std::function<void(const std::string &)> log;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer first_copy_timer{io};
    asio::signal_set signals{io};
    uint16_t port = 0;
    bool ended = false;
    // Set on the first accept and read by the until-idle timer, so a hub whose copies have all
    // left is not reported as one that no copy reached.
    bool any_copy = false;

    mutable std::mutex mutex;  // world and seq, read by snapshot() from other threads
    eos_sim::World world;
    uint64_t seq = 0;

    // Starts at 1 and only grows, so a copy id is never reused within one run.
    uint64_t next_copy = 1;
    std::map<uint64_t, std::shared_ptr<Copy>> copies;
    std::map<std::string, uint64_t> claims;  // account -> the copy signed in as it

    void accept();
    void read_header(const std::shared_ptr<Copy> &c);
    void read_body(const std::shared_ptr<Copy> &c);
    void handle(const std::shared_ptr<Copy> &c, const json &m);
    void send(const std::shared_ptr<Copy> &c, const json &m);
    void write_next(const std::shared_ptr<Copy> &c);
    void refuse(const std::shared_ptr<Copy> &c, const json &ref, const std::string &error, bool close = false);
    void drop(const std::shared_ptr<Copy> &c, const std::string &why);
    void sequence(json op, uint64_t origin);
    void end();
};

void Hub::Impl::accept()
{
    // Re-arms itself after each connection. An error or an ended hub stops the loop. Cancelling
    // the first-copy timer here means it fires with an error and does not end the hub.
    acceptor.async_accept([this](const asio::error_code &ec, tcp::socket socket) {
        if (ec || ended)
            return;
        auto c = std::make_shared<Copy>(io);
        c->socket = std::move(socket);
        c->id = next_copy++;
        copies[c->id] = c;
        any_copy = true;
        first_copy_timer.cancel();
        asio::error_code ignored;
        c->socket.set_option(tcp::no_delay(true), ignored);
        read_header(c);
        accept();
    });
}

void Hub::Impl::read_header(const std::shared_ptr<Copy> &c)
{
    // Reads exactly the 4-byte length prefix. A nonzero n on error means the peer closed partway
    // through the prefix.
    asio::async_read(c->socket, asio::buffer(c->header), [this, c](const asio::error_code &ec, size_t n) {
        if (c->gone)
            return;
        if (ec) {
            drop(c, n > 0 ? "closed inside a message's length" : "closed");
            return;
        }
        const uint32_t length = shared::frame_length(c->header);
        // Rejecting the length before allocating keeps a bad prefix from making the hub reserve up
        // to 4 GB. The refusal also closes the connection, because the stream can no longer be
        // framed.
        if (length == 0 || length > shared::kMaxToHub) {
            refuse(c, nullptr,
                   "message of " + std::to_string(length) + " bytes refused (1 to " +
                       std::to_string(shared::kMaxToHub) + ")",
                   true);
            return;
        }
        c->body.assign(length, '\0');
        read_body(c);
    });
}

void Hub::Impl::read_body(const std::shared_ptr<Copy> &c)
{
    asio::async_read(c->socket, asio::buffer(c->body), [this, c](const asio::error_code &ec, size_t) {
        if (c->gone)
            return;
        if (ec) {
            drop(c, "closed inside a message");
            return;
        }
        shared::Parsed p = shared::parse_message(c->body);
        // Releases the body's buffer so an idle copy does not keep a message of up to kMaxToHub
        // bytes allocated.
        c->body.clear();
        c->body.shrink_to_fit();
        if (!p.error.empty()) {
            log("copy " + std::to_string(c->id) + ": message dropped: " + p.error);
            refuse(c, nullptr, p.error);
        } else {
            handle(c, p.message);
        }
        // A closing copy gets no further reads, so nothing it sends after a fatal refusal is
        // handled.
        if (!c->gone && !c->closing)
            read_header(c);
    });
}

void Hub::Impl::send(const std::shared_ptr<Copy> &c, const json &m)
{
    if (c->gone || c->too_slow)
        return;
    std::string f = shared::frame(m);
    // The cap counts bytes still queued, not messages: a copy already holding 255 MB unread that
    // is sent a 2 MB frame is marked too_slow.
    if (c->out_bytes + f.size() > kMaxQueuedBytes) {
        // Dropped once the current message has gone to every copy: the copy_left op the drop
        // sequences must follow it in every copy's stream.
        c->too_slow = true;
        asio::post(io, [this, c] { drop(c, "reads too slowly"); });
        return;
    }
    c->out_bytes += f.size();
    c->out.push_back(std::move(f));
    // Only one async_write is in flight per copy. Later frames wait in out and write_next sends
    // them in order.
    if (!c->writing)
        write_next(c);
}

void Hub::Impl::write_next(const std::shared_ptr<Copy> &c)
{
    // When the queue drains on a closing copy, the drop happens here. That is how a closing
    // refusal reaches the peer before the socket is closed.
    if (c->out.empty()) {
        c->writing = false;
        if (c->closing)
            drop(c, "closed by the hub");
        return;
    }
    c->writing = true;
    asio::async_write(c->socket, asio::buffer(c->out.front()), [this, c](const asio::error_code &ec, size_t) {
        if (c->gone)
            return;
        if (ec) {
            drop(c, "closed while being written to");
            return;
        }
        // The front frame is removed only after its write completes, because the asio buffer
        // points into it until then.
        c->out_bytes -= c->out.front().size();
        c->out.pop_front();
        write_next(c);
    });
}

void Hub::Impl::refuse(const std::shared_ptr<Copy> &c, const json &ref, const std::string &error, bool close)
{
    json m = {{"t", "error"}, {"error", error}};
    // The ref is echoed only when the request carried an integer one, so a copy can match the
    // error to its request.
    if (!ref.is_null())
        m["ref"] = ref;
    send(c, m);
    if (close && !c->gone) {
        log("copy " + std::to_string(c->id) + ": " + error + ", connection closed");
        c->closing = true;
        // If nothing is being written, for example because send skipped a too_slow copy, no
        // write_next will follow, so the copy is dropped at once.
        if (!c->writing)
            drop(c, "closed by the hub");
    }
}

void Hub::Impl::drop(const std::shared_ptr<Copy> &c, const std::string &why)
{
    // Idempotent: read errors, write errors and the slow-reader post can all reach the same copy.
    if (c->gone)
        return;
    c->gone = true;
    asio::error_code ignored;
    c->socket.shutdown(tcp::socket::shutdown_both, ignored);
    c->socket.close(ignored);
    // Erased before the copy_left op is sequenced, so the departing copy is not sent its own
    // departure.
    copies.erase(c->id);
    log("copy " + std::to_string(c->id) + " gone: " + why);
    if (!c->accounts.empty()) {
        json accounts = json::array();
        for (const auto &a : c->accounts) {
            claims.erase(a);
            accounts.push_back(a);
        }
        // Every replica learns in the log's order that these accounts left with the copy.
        sequence({{"function", "hub.copy_left"}, {"account", nullptr}, {"options", {{"accounts", accounts}}}}, c->id);
    }
    // In until-idle mode the hub ends when its last copy leaves.
    if (options.until_idle && copies.empty() && !ended)
        end();
}

void Hub::Impl::sequence(json op, uint64_t origin)
{
    {
        // Numbering and applying under one lock keeps seq and world consistent for snapshot() and
        // for the welcome taken on the io thread.
        std::lock_guard<std::mutex> lock(mutex);
        op["seq"] = ++seq;
        op["time"] = static_cast<int64_t>(std::time(nullptr));
        op["copy"] = origin;
        shared::apply_op(world, op);
    }
    op["t"] = "op";
    // Only welcomed copies get ops. A copy welcomed later starts from a world that already
    // includes every seq up to the one in its welcome.
    std::vector<std::shared_ptr<Copy>> to;
    for (const auto &[id, c] : copies)
        if (c->welcomed)
            to.push_back(c);
    for (const auto &c : to)
        send(c, op);
}

void Hub::Impl::handle(const std::shared_ptr<Copy> &c, const json &m)
{
    const auto t = m.find("t");
    // A ref that is missing or not an integer becomes null and is left out of every reply.
    const json ref = m.contains("ref") && m["ref"].is_number_integer() ? m["ref"] : json(nullptr);
    if (t == m.end() || !t->is_string()) {
        refuse(c, ref, "t: not a string");
        return;
    }
    const std::string &type = t->get_ref<const std::string &>();
    if (type == "hello") {
        if (c->welcomed) {
            refuse(c, ref, "hello again");
            return;
        }
        const auto version = m.find("version");
        // A wrong or missing version closes the connection, because the rest of the protocol
        // cannot be trusted.
        if (version == m.end() || !version->is_number_integer() || *version != shared::kProtocolVersion) {
            refuse(c, ref, "protocol version " + std::to_string(shared::kProtocolVersion) + " only", true);
            return;
        }
        c->welcomed = true;
        json welcome = {{"t", "welcome"}, {"version", shared::kProtocolVersion}, {"copy", c->id}};
        {
            std::lock_guard<std::mutex> lock(mutex);
            welcome["seq"] = seq;
            welcome["world"] = eos_sim::world_to_json(world);
        }
        // Maps account to copy id so the newcomer can tell which copy each signed-in account
        // belongs to.
        json claimed = json::object();  // who is signed in where, for copy_of in the newcomer
        for (const auto &[account, copy] : claims)
            claimed[account] = copy;
        welcome["claims"] = claimed;
        send(c, welcome);
        return;
    }
    // Any message before hello closes the connection.
    if (!c->welcomed) {
        refuse(c, ref, "hello first", true);
        return;
    }
    if (type == "claim" || type == "release") {
        const auto account = m.find("account");
        if (account == m.end() || !account->is_string()) {
            refuse(c, ref, "account: not a string");
            return;
        }
        const std::string &name = account->get_ref<const std::string &>();
        if (type == "release") {
            // A release only frees a claim this copy holds, and it gets no reply.
            if (c->accounts.erase(name))
                claims.erase(name);
            return;
        }
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto &a : world.accounts)
                known = known || a.name == name;
        }
        if (!known) {
            refuse(c, ref, "account: not in the world");
            return;
        }
        const auto holder = claims.find(name);
        // A copy reclaiming its own account succeeds again. A claim held by another copy is
        // refused with EOS_DuplicateNotAllowed as the code, so the copy can report it as an EOS
        // result.
        if (holder != claims.end() && holder->second != c->id) {
            json m2 = {{"t", "error"},
                       {"error", "account signed in in another copy"},
                       {"code", static_cast<int>(EOS_EResult::EOS_DuplicateNotAllowed)}};
            if (!ref.is_null())
                m2["ref"] = ref;
            send(c, m2);
            return;
        }
        claims[name] = c->id;
        c->accounts.insert(name);
        json claimed = {{"t", "claimed"}, {"account", name}};
        if (!ref.is_null())
            claimed["ref"] = ref;
        send(c, claimed);
        return;
    }
    if (type == "op") {
        // Only these three fields are taken from the message, so seq, time and copy are always
        // stamped by the hub.
        json op = {{"function", m.value("function", json(nullptr))},
                   {"account", m.value("account", json(nullptr))},
                   {"options", m.value("options", json(nullptr))}};
        std::string error;
        {
            std::lock_guard<std::mutex> lock(mutex);
            error = shared::check_op(world, op);
        }
        // An op acting for an account must come from the copy that claimed it. Ops with a
        // non-string account skip this check.
        if (error.empty() && op["account"].is_string() && !c->accounts.count(op["account"].get<std::string>()))
            error = "account: not signed in in this copy";
        if (!error.empty()) {
            refuse(c, ref, error);
            return;
        }
        // The ref travels with the broadcast op, so the originating copy recognises its own op in
        // the stream.
        if (!ref.is_null())
            op["ref"] = ref;
        sequence(std::move(op), c->id);
        return;
    }
    if (type == "to") {
        // Directed traffic (P2P packets): relayed to one copy, never logged.
        const auto to = m.find("copy");
        const auto body = m.find("body");
        if (to == m.end() || !to->is_number_unsigned() || body == m.end()) {
            refuse(c, ref, "to: needs copy and body");
            return;
        }
        // The target must be welcomed. Its reply carries the sender's id as copy, and no seq is
        // assigned, so the world is unchanged.
        const auto target = copies.find(to->get<uint64_t>());
        if (target == copies.end() || !target->second->welcomed) {
            refuse(c, ref, "to: no such copy");
            return;
        }
        send(target->second, {{"t", "from"}, {"copy", c->id}, {"body", *body}});
        return;
    }
    refuse(c, ref, "t: not a message type the hub knows");
}

void Hub::Impl::end()
{
    // Idempotent: the signal handler, stop(), the first-copy timer and the last drop can each call
    // it.
    if (ended)
        return;
    ended = true;
    asio::error_code ignored;
    acceptor.close(ignored);
    first_copy_timer.cancel();
    signals.cancel(ignored);
    std::vector<std::shared_ptr<Copy>> all;
    for (const auto &[id, c] : copies)
        all.push_back(c);
    for (const auto &c : all) {
        // Copies are marked gone directly rather than dropped, so no copy_left is sequenced while
        // the hub shuts down.
        c->gone = true;
        c->socket.close(ignored);
    }
    copies.clear();
    if (!options.save.empty()) {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The world is serialised with 2-space indentation under the lock, then written
            // atomically outside it.
            text = eos_sim::world_to_json(world).dump(2) + "\n";
        }
        const std::string error = shared::write_file_atomically(options.save, text);
        log(error.empty() ? "world saved to " + options.save : "world not saved: " + error);
    }
    // Stopping the io_context makes run() return with any remaining handlers abandoned.
    io.stop();
}

Hub::Hub(Options options, std::function<void(const std::string &)> log) : impl_(std::make_unique<Impl>())
{
    impl_->options = std::move(options);
    // A null log is replaced with a no-op, so calls to log need no check.
    impl_->log = log ? std::move(log) : [](const std::string &) {};
}

Hub::~Hub() = default;

std::string Hub::start()
{
    Impl &h = *impl_;
    try {
        // Exceptions from loading the world become the returned error text, since start reports
        // failure as a string.
        h.world = h.options.world.empty() ? eos_sim::default_world() : eos_sim::load_world_file(h.options.world);
    } catch (const std::exception &e) {
        return e.what();
    }
    asio::error_code ec;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), h.options.port);
    h.acceptor.open(endpoint.protocol(), ec);
#ifndef _WIN32
    // A hub started again at once finds its port free, though connections of the last one linger.
    if (!ec)
        h.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
    if (!ec)
        h.acceptor.bind(endpoint, ec);
    if (!ec)
        h.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return "cannot listen on 127.0.0.1:" + std::to_string(h.options.port) + ": " + ec.message();
    // The port is read back from the bound socket, so a requested port of 0 reports the one the
    // system chose.
    h.port = h.acceptor.local_endpoint().port();
    h.accept();
    if (h.options.until_idle) {
        h.first_copy_timer.expires_after(std::chrono::milliseconds(h.options.first_copy_ms));
        // The lambdas capture Impl by reference, which relies on impl_ outliving io.run().
        h.first_copy_timer.async_wait([&h](const asio::error_code &e) {
            if (!e && !h.any_copy) {
                h.log("no copy came");
                h.end();
            }
        });
    }
    if (h.options.signals) {
        h.signals.add(SIGINT);
        h.signals.add(SIGTERM);
        h.signals.async_wait([&h](const asio::error_code &e, int) {
            if (!e)
                h.end();
        });
    }
    h.log("listening on 127.0.0.1:" + std::to_string(h.port));
    return {};
}

uint16_t Hub::port() const { return impl_->port; }

// Blocks until end() stops the io_context.
void Hub::run() { impl_->io.run(); }

void Hub::stop()
{
    // Posted, so end() runs on the thread inside run(), alongside the other handlers, whatever
    // thread calls stop().
    asio::post(impl_->io, [h = impl_.get()] { h->end(); });
}

json Hub::snapshot() const
{
    // Locked so the returned seq matches the world state it is paired with.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return {{"seq", impl_->seq}, {"world", eos_sim::world_to_json(impl_->world)}};
}

}  // namespace tarnwick_world
