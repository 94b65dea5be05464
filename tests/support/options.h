// Option variables back at the defaults of the engine's option table.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "control/options.h"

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
