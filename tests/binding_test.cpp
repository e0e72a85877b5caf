// The primitive table as the VM binds it, closure cells and roots, values
// crossing to the game, and the rules every completion follows.
#include "tarnwick_test.h"

#include <cstring>

using namespace tw;

TEST(Descriptors, EveryPrimitiveAnswersWithItsSignatureEveryTime)
{
    host::load(TARNWICK_HDLL_PATH);
    for (const Declared &d : kDeclared) {
        host::Descriptor first = host::describe(d.name);
        host::Descriptor second = host::describe(d.name);
        ASSERT_TRUE(first.found) << d.name;
        EXPECT_EQ(first.signature, std::optional<std::string>(d.signature)) << d.name;
        EXPECT_EQ(first.function, host::symbol(std::string("hleos_") + d.name)) << d.name;
        // The HL/C name is an alias of the implementation, not a copy.
        EXPECT_EQ(first.function, host::symbol(std::string("tarnwick_") + d.name)) << d.name;
        EXPECT_EQ(first.function, second.function) << d.name;
        EXPECT_EQ(first.signature, second.signature) << d.name;
    }
    EXPECT_FALSE(host::describe("alloc_bytes").found);
}

class Binding : public TarnwickTest {};

TEST_F(Binding, StringsCrossWithTheirTerminatorAndNullStaysNull)
{
    eos_sim::update_world([](eos_sim::World &w) { w.accounts[0].display_name = ""; });
    host::ClosureRef onLogin = sign_in();
    ASSERT_EQ(onLogin->count(), 1u);
    const host::Call &call = onLogin->last();
    // The Epic account id: 32 characters in a 33-byte copy.
    ASSERT_TRUE(call.args[1].bytes.has_value());
    EXPECT_EQ(call.args[1].bytes->size(), 32u);
    EXPECT_EQ(call.args[1].bytes_size, 33);
    // An empty display name: one byte, the terminator.
    EXPECT_EQ(call.args[2].bytes, std::optional<std::string>(""));
    EXPECT_EQ(call.args[2].bytes_size, 1);
    expect_clean();
}

TEST_F(Binding, AnExceptionInAClosureIsRethrownAfterTheTickWithCleanupDone)
{
    sign_in();
    host::ClosureBehaviour throwing;
    throwing.throws = host::exception("boom");
    // The game makes the value it throws; until then it is the test's to keep.
    host::Held keep(throwing.throws);
    host::ClosureRef onLeft = host::make_closure("Pi_v", throwing);
    host::ClosureRef onDestroyed = host::make_closure("Pi_v", throwing);
    p.leave_lobby(host::bytes("nowhere"), onLeft->vm);
    p.destroy_lobby(host::bytes("nowhere"), onDestroyed->vm);
    vdynamic *thrown = nullptr;
    for (int i = 0; i < 10 && !thrown; ++i)
        thrown = tick();
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(host::exception_message(thrown), std::optional<std::string>("boom"));
    // Both completions ran to their end in that tick: both closures were
    // called and both cells released; only the first exception comes back.
    EXPECT_EQ(onLeft->count(), 1u);
    EXPECT_EQ(onDestroyed->count(), 1u);
    EXPECT_EQ(tick(), nullptr);
    expect_clean();
}

TEST_F(Binding, ExitFromInsideAClosureWaitsForTheTickToReturn)
{
    sign_in();
    host::ClosureBehaviour exiting;
    exiting.on_call = [this](const host::Call &) { p.exit(); };
    host::ClosureRef onLeft = host::make_closure("Pi_v", exiting);
    p.leave_lobby(host::bytes("nowhere"), onLeft->vm);
    tick(5);
    EXPECT_EQ(onLeft->count(), 1u);
    EXPECT_EQ(eos_sim::live_platforms(), 0);
    // Nothing touches the released platform afterwards.
    tick(2);
    p.exit();
    EXPECT_TRUE(eos_sim::faults().empty()) << eos_sim::faults().front();
    EXPECT_EQ(eos_sim::calls("EOS_Platform_Release").size(), 1u);
}

TEST_F(Binding, UpdateFromInsideAClosureDoesNothingAndIsLoggedOnce)
{
    sign_in();
    host::ClosureBehaviour updating;
    updating.on_call = [this](const host::Call &) {
        uint64_t before = eos_sim::ticks();
        p.update();
        p.update();
        EXPECT_EQ(eos_sim::ticks(), before);
    };
    host::ClosureRef onLeft = host::make_closure("Pi_v", updating);
    host::ClosureRef onDestroyed = host::make_closure("Pi_v", updating);
    p.leave_lobby(host::bytes("nowhere"), onLeft->vm);
    p.destroy_lobby(host::bytes("nowhere"), onDestroyed->vm);
    ASSERT_TRUE(tick_until([&] { return onLeft->count() > 0 && onDestroyed->count() > 0; }));
    EXPECT_EQ(log_lines_with("[EGS] update called from inside a closure, ignored").size(), 1u);
    EXPECT_TRUE(eos_sim::faults().empty()) << eos_sim::faults().front();
    expect_clean();
}
