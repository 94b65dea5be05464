#include "board/position.h"
#include "control/protocol.h"
#include "control/startup.h"

int main(int argc, char** argv) {
    Startup(argc > 0 ? argv[0] : "");
    for (;;) ReadInput(&root_position);
}
