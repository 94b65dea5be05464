// The option table, the uci and kzp listings and setoption.
#pragma once

#include "board/types.h"
#include "eval/evaluate.h"  // the evaluation's settings
#include "search/settings.h"

// UCI types; -1 ends the table.
enum UciType : i32 { UCI_SPIN, UCI_CHECK, UCI_BUTTON, UCI_STRING, UCI_COMBO, UCI_END = -1 };
// KZP types; KZP_HIDDEN options are listed by "uci" only.
enum KzpType : i32 {
    KZP_SPIN,
    KZP_BINARY,
    KZP_CHECK,
    KZP_BUTTON,
    KZP_STRING,
    KZP_DIRECTORY,
    KZP_DIRECTORY_MULTI_RESET,
    KZP_FILE,
    KZP_COMBO,
    KZP_HIDDEN,
    KZP_END = -1
};

constexpr int OPTION_TEXT_SIZE = 1024;  // text buffer of a string or combo option

// Spin: new value in, replacement for the confirmed value out (0 keeps the stored one).
// Check: 0 or 1 in. Button: 1 in, nonzero out when the action worked. String, combo: 1 in.
typedef int (*OptionHandler)(int value);

struct OptionRecord {
    const char* name;
    const char* category;
    i32 uci_type;
    i32 kzp_type;
    i32 min;  // combo: number of the entry list
    i32 max;  // combo: number of entries
    i32 default_value;
    void* variable;  // check: u8, spin: i32, string and combo: char[OPTION_TEXT_SIZE]; null when the handler keeps it
    OptionHandler handler;
};

extern const OptionRecord OptionTable[];
// Records before the end record.
int OptionCount();
const OptionRecord* FindOption(const char* name);

void UciIdentify();
void KzpIdentify();
// text: the command line after "setoption name ".
void SetOption(char* text);

// The option variables only the command layer reads (those of the playing-build options exist in every
// build); the search's own are in search/settings.h.
extern u8 alternative_time_usage;
extern i32 buffer_time;
extern char triple_base_directory[OPTION_TEXT_SIZE];
extern char total_base_directory[OPTION_TEXT_SIZE];
extern char triple_bulk_directory[OPTION_TEXT_SIZE];  // bulk load and bulk detach share it
extern char triple_bulk_name[OPTION_TEXT_SIZE];       // likewise
extern u8 do_hash_full;
extern u8 time_imitate_opponent;
extern u8 time_more_when_losing;
extern u8 time_more_when_winning;
extern i32 time_easy_factor;
extern i32 time_easy_factor_ponder;
extern i32 time_battle_factor;
extern i32 time_ordinary_factor;
extern i32 time_absolute_percent;
extern i32 time_desired_millis;
extern i32 time_book_exit_moves;
// TitanicCPUsSizings is thread_count (search/smp/threads.h), Decay50MoveRule decay_50_move_rule
// (board/zobrist.h), TryLargePages try_large_pages (search/settings.h).
