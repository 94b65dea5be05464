// What the tests share: test positions and mirrors, option defaults and command lines, temporary
// folders, files and lines, the reading of the engine's output lines and the dialogue with an engine
// process.
#pragma once

#include "engine_process.h"
#include "fen_text.h"
#include "files.h"
#include "line_tokens.h"
// The process dialogues run the engine as a program and link none of it.
#ifndef ENGINE_PATH
#include "control.h"
#include "positions.h"
#endif
