// What a failing EOS call looks like to the game, for the fault sweep (fault_sweep_test.cpp):
// one table per subsystem in this folder, each listing the calls its subsystem makes. A call
// the clean session makes that no table names fails the sweep.
#pragma once

#include <eos_common.h>

#include <optional>
#include <string>
#include <vector>

namespace sweep {

// The facts of one call site. `site` is the EOS function ("EOS_Lobby_JoinLobby"), or
// "<phase>/<function>" where a phase of the session changes them (the received-N phases are
// "received"), or "<phase>/*" for every call of a phase.
struct Fact {
    std::string site;
    std::optional<EOS_EResult> documented;  // a failure code the SDK documents (else EOS_InvalidParameters)
    bool without_code = false;              // the failure is a null handle or id, whatever the code
    std::string line;                       // the line the library logs, followed by the code
    std::string closure, told;              // what that closure is told instead ("$": the code)
    bool silent = false;                    // the failure adds no line to the clean run's

    explicit Fact(std::string s) : site(std::move(s)) {}
    Fact &code(EOS_EResult c)
    {
        documented = c;
        return *this;
    }
    Fact &no_code()
    {
        without_code = true;
        return *this;
    }
    Fact &logs(std::string l)
    {
        line = std::move(l);
        return *this;
    }
    Fact &tells(std::string c, std::string value)
    {
        closure = std::move(c);
        told = std::move(value);
        return *this;
    }
    Fact &quiet()
    {
        silent = true;
        return *this;
    }
};

struct Table {
    const char *subsystem;
    std::vector<Fact> facts;
};

// Called by each table file at static-initialization time; returns true.
bool add_table(Table table);
const std::vector<Table> &tables();

}  // namespace sweep
