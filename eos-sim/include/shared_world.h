#pragma once
/*
 * The shared world: what the hub (tarnwick-world) and the simulator's copies agree on.
 *
 * Messages are framed as a 4-byte little-endian length followed by that many bytes of one JSON
 * object. The hub numbers every change ("op") a copy asks for and sends each op to every copy in
 * that one order; each copy, and the hub's own replica, applies the ops with apply_op(), so every
 * replica of the world stays the same. docs/shared-world.md describes the protocol.
 */

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "eos_sim.h"

namespace eos_sim::shared {

inline constexpr int kProtocolVersion = 1;
inline constexpr uint16_t kDefaultPort = 38470;
// A message sent to the hub is at most this long (its JSON text, without the length).
inline constexpr uint32_t kMaxToHub = uint32_t(1) << 20;
// A message from the hub: the late joiner's snapshot holds a whole world file.
inline constexpr uint32_t kMaxFromHub = static_cast<uint32_t>(kMaxWorldFileBytes + (uint32_t(1) << 20));
// JSON nested deeper than this is refused before it is parsed.
inline constexpr int kMaxDepth = 32;

// The frame of one message: its length (little-endian) and its JSON text.
std::string frame(const nlohmann::json &message);
uint32_t frame_length(const unsigned char header[4]);

// The message a frame's body holds, or an explanation of why it holds none (not JSON, not an
// object, nested too deep).
struct Parsed {
    nlohmann::json message;
    std::string error;  // empty when message is an object
};
Parsed parse_message(const std::string &body);

// Checks an op a copy asks for against the world as it stands: a known function, an account the
// world has, options of the right shape. Empty when the op may be sequenced, else what is wrong.
// `op` holds "function", "account" (a name or null) and "options".
std::string check_op(const World &world, const nlohmann::json &op);

// Applies a sequenced op (checked, and stamped by the hub with "seq" and "time") to a replica.
// Returns the op's result as every replica finds it.
EOS_EResult apply_op(World &world, const nlohmann::json &op);

// Writes `text` to `path` atomically: a temporary file beside it, flushed to the disk, then
// renamed over `path`. Returns an empty string, or what failed.
std::string write_file_atomically(const std::string &path, const std::string &text);

}  // namespace eos_sim::shared
