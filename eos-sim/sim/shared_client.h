// The shared world as the simulator's interfaces see it: the ops an interface registers, and the
// client that sends them to the hub, applies the numbered log to this copy's replica and carries
// directed bodies (P2P) between copies. shared_world.h holds the wire format; docs/shared-world.md
// the design.
#pragma once

#include <functional>
#include <string>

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

}  // namespace eos_sim::sim
