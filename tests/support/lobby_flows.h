// Helpers shared by the lobby, invitation and invite-received suites: the
// library's log lines since a point, recorded call order, and ticking with
// collections until the game has been answered.
#pragma once

#include "tarnwick_test.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw {

// A text of `length` bytes whose every position is recognisable, so a cut
// or a shift shows.
inline std::string patterned(size_t length)
{
    std::string s;
    for (size_t i = 0; i < length; ++i)
        s.push_back(static_cast<char>('a' + (i * 7) % 26));
    return s;
}

inline const eos_sim::Attribute *find_attribute(const eos_sim::Lobby &lobby, const std::string &key)
{
    for (const eos_sim::Attribute &a : lobby.attributes)
        if (a.key == key)
            return &a;
    return nullptr;
}

// Whether the local player is a member of the lobby; nullopt when there is no such lobby.
inline std::optional<bool> local_member(const std::string &lobby_id)
{
    std::optional<eos_sim::Lobby> lobby = eos_sim::find_lobby(lobby_id);
    if (!lobby)
        return std::nullopt;
    return std::find(lobby->members.begin(), lobby->members.end(), "me") != lobby->members.end();
}

// The two bytes arguments of a closure call, each whole and with its terminating zero.
inline void expect_two_bytes(const host::Call &call, const std::string &first, const std::string &second)
{
    ASSERT_EQ(call.args.size(), 2u);
    EXPECT_EQ(arg_bytes(call, 0), std::optional<std::string>(first));
    EXPECT_EQ(arg_bytes(call, 1), std::optional<std::string>(second));
    EXPECT_EQ(call.args[0].bytes_size, static_cast<long>(first.size() + 1));
    EXPECT_EQ(call.args[1].bytes_size, static_cast<long>(second.size() + 1));
}

// The names of the recorded calls among `functions`, in call order, from
// sequence number `from` on.
inline std::vector<std::string> call_order(const std::vector<std::string> &functions, uint64_t from = 0)
{
    std::vector<std::string> out;
    for (const eos_sim::Call &c : eos_sim::calls())
        if (c.seq >= from)
            for (const std::string &f : functions)
                if (c.function == f)
                    out.push_back(f);
    return out;
}

inline uint64_t next_seq()
{
    std::vector<eos_sim::Call> all = eos_sim::calls();
    return all.empty() ? 1 : all.back().seq + 1;
}

// Every flow starts signed in, with the sign-in's own calls forgotten.
class LobbyFlowTest : public TarnwickTest {
protected:
    void SetUp() override
    {
        TarnwickTest::SetUp();
        if (HasFatalFailure())
            return;
        sign_in();
        // Only what the flow under test asks of the SDK is looked at.
        eos_sim::clear_calls();
    }

    // The library's own lines written after `mark` lines were there.
    size_t mark() const { return egs_lines().size(); }
    std::vector<std::string> lines_since(size_t from) const
    {
        std::vector<std::string> all = egs_lines();
        return from < all.size() ? std::vector<std::string>(all.begin() + static_cast<long>(from), all.end())
                                 : std::vector<std::string>{};
    }

    // Ticks, collecting before each tick, until `done` holds; then a few
    // more collecting ticks so that a second delivery would show.
    bool settle(const std::function<bool()> &done, int limit = 40)
    {
        bool reached = false;
        for (int i = 0; i < limit; ++i) {
            if (done()) {
                reached = true;
                break;
            }
            tick_collecting(1);
        }
        tick_collecting(3);
        return reached || done();
    }

    // A lobby owned by a remote account, holding a string connection_key
    // (none when `key` is null).
    static std::string remote_lobby(const std::string &owner, const char *key, uint32_t max_members = 10)
    {
        std::vector<eos_sim::Attribute> attributes;
        if (key)
            attributes.push_back(eos_sim::Attribute::string("connection_key", key));
        return eos_sim::remote_create_lobby(owner, attributes, max_members);
    }

    // With late notifications on, subscribes and returns a closure that subscribes `second`
    // from inside its first call and collects in every call: the SDK may still deliver what
    // it queued for the removed subscription in that tick, so the old cell must outlive it.
    static host::ClosureRef resubscribing(const std::function<void(vclosure *)> &subscribe,
                                          const host::ClosureRef &second)
    {
        eos_sim::set_late_notifications(true);
        auto calls = std::make_shared<int>(0);
        host::ClosureBehaviour b;
        b.on_call = [=](const host::Call &) {
            if (++*calls == 1)
                subscribe(second->vm);
            hlrt::collect();
        };
        host::ClosureRef first = host::make_closure("PBB_v", b);
        subscribe(first->vm);
        return first;
    }

    // Subscribes `first`, then `second`, through `subscribe` to the lobby notifications of `kinds`:
    // every old subscription is removed, by its id, before any new one is added, and only `second`
    // stays rooted.
    static void expect_replaced(const std::function<void(vclosure *)> &subscribe, const std::vector<std::string> &kinds,
                                const host::ClosureRef &first, const host::ClosureRef &second)
    {
        subscribe(first->vm);
        std::vector<uint64_t> old;
        for (const std::string &kind : kinds)
            old.push_back(eos_sim::subscriptions(kind).at(0).id);
        uint64_t from = next_seq();
        subscribe(second->vm);
        std::vector<std::string> functions;
        for (const char *verb : {"EOS_Lobby_RemoveNotify", "EOS_Lobby_AddNotify"})
            for (const std::string &kind : kinds)
                functions.push_back(verb + kind);
        std::vector<std::string> order = call_order(functions, from);
        ASSERT_EQ(order.size(), functions.size());
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i].rfind(i < kinds.size() ? "EOS_Lobby_RemoveNotify" : "EOS_Lobby_AddNotify", 0), 0u)
                << order[i];
        for (size_t i = 0; i < kinds.size(); ++i) {
            EXPECT_EQ(eos_sim::calls("EOS_Lobby_RemoveNotify" + kinds[i]).at(0).options,
                      (nlohmann::json{{"InId", old[i]}}));
            std::vector<eos_sim::Subscription> now = eos_sim::subscriptions(kinds[i]);
            EXPECT_EQ(now.size(), 1u);
            EXPECT_NE(now.at(0).id, old[i]);
        }
        EXPECT_EQ(hlrt::root_count(), 1u);
        hlrt::collect();
        EXPECT_TRUE(first->collected);
        EXPECT_FALSE(second->collected);
    }
};

}  // namespace tw
