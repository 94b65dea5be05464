// Program identity and the start-up sequence.
#pragma once

#include <string>

extern std::string exe_name;            // engine name: program file name without directory and ".exe"
extern std::string log_path;            // exe_name + ".txt", in the current directory
extern const char* const VERSION_CODE;  // "M31fDx64a" and so on, by build

// Engine name from the program's path.
std::string ProgramName(const char* path);
void ShowBanner();
// Appends the start line to the log file; prints the failure message when it cannot.
void LogStart();
// Tables, hashes and the root position (every start-up step between the banner and the threads).
void InitEngine();
void Startup(const char* program_path);
