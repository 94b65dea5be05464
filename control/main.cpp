/*
 * Starts the engine, then loops without end, calling RunDeferredThreadChange before each ReadInput
 * on root_position.
 */
#include "board/position.h"
#include "control/protocol.h"
#include "control/startup.h"
#include "search/smp/threads.h"

int main(int argc, char** argv) {
    Startup(argc > 0 ? argv[0] : "");
    for (;;) {
        RunDeferredThreadChange();
        ReadInput(&root_position);
    }
}
