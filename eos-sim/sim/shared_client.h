// The shared world as the simulator's interfaces see it: the ops an interface registers, and the
// client that sends them to the hub, applies the numbered log to this copy's replica and carries
// directed bodies (P2P) between copies. shared_world.h holds the wire format; docs/shared-world.md
// the design.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim_internal.h"

namespace eos_sim::sim {

// ---- ops -------------------------------------------------------------------------------------

// One kind of change to the shared world, registered by the interface it belongs to with a static
// initializer in its own file (as a WorldSection is).
struct SharedOp {
    std::string function;       // the EOS function, or "hub.<what>" for the hub's own ops
    bool needs_account = true;  // the op's "account" names an account of the world
    // The options' shape against the world as it stands (the hub runs it before numbering an op).
    // Empty when the op may be sequenced, else what is wrong.
    std::function<std::string(const World &, const json &options)> check;
    // Applies a numbered op to a replica: the hub's and every copy's, in the log's order. `account`
    // is the op's account (null unless needs_account). It may depend only on the world and the op
    // (seq, time, copy, account, options), never on this process's clock, counters or sessions, so
    // that every replica finds the same result.
    std::function<EOS_EResult(World &, Account *account, const json &op)> apply;
    // In a copy, after apply: what this copy's own players are owed (notifications to its
    // subscribers). Optional; the hub never runs it.
    std::function<void(const json &op, EOS_EResult result)> after_apply;
};
bool register_shared_op(SharedOp op);                    // false (and nothing registered) for a name taken
const SharedOp *shared_op(const std::string &function);  // null when none is registered

// ---- the client --------------------------------------------------------------------------------

bool shared_world_on();     // this process is a copy of a shared world
bool shared_connected();    // connected to the hub now
uint64_t shared_copy_id();  // this copy's number at the hub; 0 while not connected

// Sends an op. `done` runs in a later EOS_Platform_Tick: after the op came back numbered and was
// applied here, with apply's result and the op as numbered; or with EOS_NoConnection, nothing
// applied, when there is no hub, it refuses the op, or the connection drops first.
void send_op(const std::string &function, const std::string &account, json options,
             std::function<void(EOS_EResult, const json &op)> done);

// Directed bodies, neither numbered nor applied: `body` goes to one copy. False when not connected.
bool send_to(uint64_t copy, json body);
// Bodies received are handed, inside EOS_Platform_Tick, to the handler registered for body["k"].
bool on_directed(const std::string &k, std::function<void(uint64_t from, const json &body)> handler);

// The copy signed in as an account, from the replica (sign-ins are ops); 0 when none is.
uint64_t copy_of(const std::string &account);

// Whether `account` is a player of this process, owed its notifications: in a shared world the
// copy signed in as it, else the world's local account; nobody while the hub applies an op.
bool played_here(const std::string &account);

// What an interface does when a copy has gone with its players (their lobbies, their
// connections). Part of the hub's "hub.copy_left", so it runs in every replica in the log's order.
bool on_copy_left(std::function<void(const std::vector<std::string> &accounts)> hook);

// The shape check of an op's options: each field present with the type its letter names (s
// string, b boolean, u unsigned, i integer, a array, o object). Empty, or what is wrong.
std::string check_fields(const json &options, const std::vector<std::pair<const char *, char>> &fields);

}  // namespace eos_sim::sim

// ---- the client's life, sign-ins, and requests answered from the log ---------------------------

namespace eos_sim::sim {

// Runs `f` inside the next EOS_Platform_Tick of any platform.
void shared_later(std::function<void()> f);
// Runs `run` inside a tick of `platform`: now when that platform is the one ticking, else in its
// next tick; never once it is released.
void shared_deliver(Platform *platform, const std::string &function, void *client_data, std::function<void()> run);

// A sign-in: claims the account for this copy at the hub, then signs it in through the log
// ("copy.signed_in": online to every replica). `done` as send_op's, with EOS_DuplicateNotAllowed
// while another copy holds the account.
void shared_claim(const std::string &account, std::function<void(EOS_EResult, const json &op)> done);
// A sign-out: "copy.signed_out" through the log, then the account is free for other copies.
void shared_release(const std::string &account);

// start_async for a request whose effect is an op of the shared world. The call-time checks
// (`pre`) and an injected failure complete as start_async does. Otherwise `send` hands the op to
// the hub (send_op, shared_claim); once its `done` runs, the completion is delivered in a tick of
// the platform that made the call, `finish` filling the record from the op's result and
// returning the ResultCode.
template <class Info, class Callback>
void start_shared(Op &op, Callback callback, EOS_EResult pre,
                  std::function<void(std::function<void(EOS_EResult, const json &)>)> send,
                  std::function<EOS_EResult(Info &, Keep &, EOS_EResult, const json &)> finish,
                  std::function<void(Info &, Keep &)> on_failure = {})
{
    if (!op.ok())
        return;
    if (callback == nullptr) {
        fault(std::string(op.function()) + ": null completion delegate");
        return;
    }
    if (pre == EOS_EResult::EOS_Success)
        if (auto inj = op.injected(); inj && inj->code != EOS_EResult::EOS_Success)
            pre = inj->code;
    if (pre != EOS_EResult::EOS_Success) {
        start_async<Info>(op, callback, pre, {}, on_failure);
        return;
    }
    const size_t call = op.index();
    void *const client_data = op.client_data();
    Platform *const platform = op.platform();
    const std::string function = op.function();
    send([=](EOS_EResult r, const json &numbered) {
        shared_deliver(platform, function, client_data, [=]() {
            Info info{};
            Keep keep;
            info.ClientData = client_data;
            const EOS_EResult result = finish(info, keep, r, numbered);
            info.ResultCode = result;
            record_delivery(call, result, true);
            record_output(call, keep.out);
            ClientCall client;
            callback(&info);
        });
    });
}

}  // namespace eos_sim::sim
