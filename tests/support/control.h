// The command layer for the unit tests: option variables back at the table's defaults, variables kept
// and put back, a new game at a FEN, and command lines as the engine's readers take them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/options.h"
#include "control/position_command.h"
#include "positions.h"
#include "search/driver.h"

// The table's default of the option of that exact name (the test fails when there is none).
inline i32 OptionDefault(const char* name) {
    for (const OptionRecord* r = OptionTable; r->uci_type != UCI_END; r++)
        if (!strcmp(r->name, name)) return r->default_value;
    ADD_FAILURE() << "no option " << name;
    return 0;
}

// Every option variable that only holds its value, back at its default. Options whose handler keeps
// state beside the variable (tables, threads, bases, derived weights) are left alone: a test that
// changes one puts it back through its handler.
inline void ResetOptions() {
    for (const OptionRecord* r = OptionTable; r->uci_type != UCI_END; r++) {
        if (!r->variable || r->handler) continue;
        switch (r->uci_type) {
        case UCI_SPIN: *static_cast<i32*>(r->variable) = r->default_value; break;
        case UCI_CHECK: *static_cast<u8*>(r->variable) = static_cast<u8>(r->default_value); break;
        case UCI_STRING: static_cast<char*>(r->variable)[0] = 0; break;
        default: break;
        }
    }
}

// Variables copied when kept and written back by Restore and when it goes.
class KeptVariables {
  public:
    KeptVariables() = default;
    KeptVariables(const KeptVariables&) = delete;
    KeptVariables& operator=(const KeptVariables&) = delete;
    ~KeptVariables() { Restore(); }

    template <class T> void Keep(T* variable) { Keep(variable, sizeof *variable); }
    void Keep(void* variable, size_t size) {
        const u8* bytes = static_cast<const u8*>(variable);
        kept_.push_back({variable, std::vector<u8>(bytes, bytes + size)});
    }
    // Every variable of the option table.
    void KeepOptions() {
        for (const OptionRecord* r = OptionTable; r->uci_type != UCI_END; r++) {
            if (!r->variable) continue;
            const bool text = r->uci_type == UCI_STRING || r->uci_type == UCI_COMBO;
            Keep(r->variable, r->uci_type == UCI_SPIN ? sizeof(i32) : text ? OPTION_TEXT_SIZE : sizeof(u8));
        }
    }
    void Restore() const {
        for (const Kept& k : kept_) memcpy(k.variable, k.bytes.data(), k.bytes.size());
    }

  private:
    struct Kept {
        void* variable;
        std::vector<u8> bytes;
    };
    std::vector<Kept> kept_;
};

// A new game (tables cleared) and the FEN on the root position, as the position command leaves them,
// with the node count at zero; the test fails when the FEN does not validate.
inline Position* NewGameAt(const std::string& fen) {
    Position* pos = &root_position;
    std::string command = "fen " + fen;
    const std::string out = Captured([&] {
        NewGame(pos, 1);
        PositionCommand(pos, command.data());
    });
    EXPECT_EQ(position_valid, 1) << fen << ": " << out;
    pos->nodes = 0;
    return pos;
}

// The text as a writable command line with the two closing zero bytes the command readers expect.
inline std::vector<char> CommandLine(const std::string& text) {
    std::vector<char> line(text.begin(), text.end());
    line.push_back(0);
    line.push_back(0);
    return line;
}
