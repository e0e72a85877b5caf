// The shared world's client (shared_client.h). Until a world asks to be shared, this process is
// a world of its own: nothing is sent and nothing arrives.
#include "shared_client.h"

namespace eos_sim::sim {

bool shared_world_on() { return false; }
bool shared_connected() { return false; }
uint64_t shared_copy_id() { return 0; }

void send_op(const std::string &function, const std::string &, json, std::function<void(EOS_EResult, const json &)>)
{
    fault(function + ": sent to a shared world while none is on");
}

bool send_to(uint64_t, json) { return false; }

bool on_directed(const std::string &, std::function<void(uint64_t, const json &)>) { return true; }

uint64_t copy_of(const std::string &) { return 0; }

}  // namespace eos_sim::sim
