/*
 * Keeps the engine's options in one table and serves both protocols from it. UciIdentify and
 * KzpIdentify walk the table to announce the options, while SetOption parses a setoption line,
 * finds the record by name and passes it to the setter for its type. A setter stores the value
 * through the record's variable pointer, calls the record's handler if there is one, and sends a
 * confirmation. Handlers often take no value and work from the stored variable, so storing has to
 * come first. The end record with UCI_END stops each walk over the table.
 */
#include "control/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/zobrist.h"
#include "control/protocol.h"
#include "control/startup.h"
#include "control/table_memory.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "search/hash.h"
#include "search/smp/threads.h"
#include "tablebases/tablebases.h"

// The variables hold their start-up values; start-up also stores them explicitly.
u8 alternative_time_usage;
// The table lists this one and the Time options only outside analysis builds, so in an analysis
// build setoption cannot reach them.
i32 buffer_time;
char triple_base_directory[OPTION_TEXT_SIZE];
char total_base_directory[OPTION_TEXT_SIZE];
char triple_bulk_directory[OPTION_TEXT_SIZE];
char triple_bulk_name[OPTION_TEXT_SIZE];
// From here on the nonzero initial values repeat the defaults in OptionTable. The table's default
// is only announced and never stored by this code, so change both together.
u8 do_hash_full = 1;
u8 time_imitate_opponent;
u8 time_more_when_losing;
u8 time_more_when_winning;
i32 time_easy_factor = 15;
i32 time_easy_factor_ponder = 33;
i32 time_battle_factor = 100;
i32 time_ordinary_factor = 75;
i32 time_absolute_percent = 25;
i32 time_desired_millis = 40;
i32 time_book_exit_moves;

namespace {
// Indexed by uci_type, so the order must follow the UciType enum.
const char* const UCI_TYPE_NAMES[] = {"spin", "check", "button", "string", "combo"};
// Indexed by kzp_type in enum order. KZP_HIDDEN has no name here, which is why KzpIdentify must
// skip such records before it looks one up.
const char* const KZP_TYPE_NAMES[] = {
    "spin", "binary", "check", "button", "string", "directory", "directory-multi-reset", "file", "combo"};
const char* const CATEGORIES[] = {"General", "KaltoBases", "Evaluation", "Timing", "Other"};

// Entry lists of combo options (a record addresses one by its min); no option uses one yet.
constexpr int COMBO_ENTRIES = 8;
// The one list has an empty first entry and null pointers after it; ComboEntry turns those nulls
// into empty text.
const char* const COMBO_LISTS[][COMBO_ENTRIES] = {{""}};

// These repeat the texts in CATEGORIES. A new category belongs in both places, or its options
// would be listed under a category that no "sc" line announced.
const char* const GENERAL = "General";
const char* const KALTO = "KaltoBases";
const char* const EVALUATION = "Evaluation";
const char* const TIMING = "Timing";
const char* const OTHER = "Other";

// Handlers whose owners take no argument or return nothing.
int TripleDirectoryHandler(int) {
    TripleDirectoryOption(triple_base_directory);
    return 0;
}
// Returns 1 because SetOption reports a button's result as "action worked true" for anything but
// zero.
int TripleUnloadAllHandler(int) {
    TripleUnloadAllOption();
    return 1;
}
int TotalDirectoryHandler(int) {
    TotalDirectoryOption(total_base_directory);
    return 0;
}
int TotalDeregisterAllHandler(int) {
    TotalDeregisterAll();
    return 1;
}
int TripleBulkLoadDirectoryHandler(int) {
    TripleBulkLoadDirectoryOption(triple_bulk_directory);
    return 0;
}
int TripleBulkLoadNameHandler(int) {
    TripleBulkLoadNameOption(triple_bulk_name);
    return 0;
}
// Detaching reads the same buffer as bulk loading. That works because SetText writes the buffer
// right before it calls the handler.
int TripleBulkDetachDirectoryHandler(int) {
    TripleBulkDetachDirectoryOption(triple_bulk_directory);
    return 0;
}
int TripleBulkDetachNameHandler(int) {
    TripleBulkDetachNameOption(triple_bulk_name);
    return 0;
}
// Zero makes SetSpin confirm the weighting just stored.
int InitMaterialHandler(int) {
    InitMaterial();
    return 0;
}
#ifdef MODE_ANALYSIS
// The result of SetDecay50MoveRule is what the confirmation shows when it is nonzero; the result
// of SetHash is dropped.
int Decay50MoveRuleHandler(int) {
    const int kept = SetDecay50MoveRule();
    SetHash();
    return kept;
}
#endif
// Shared by TitanicMode and TitanicCPUsSizings. For the spin a nonzero result replaces the number
// in the confirmation; for the check SetCheck ignores it.
int CreateThreadsHandler(int) { return CreateThreads(); }
int SetHashHandler(int) { return SetHash(); }

// Fills the number columns that a record's type does not use, such as min and max of a check.
constexpr i32 NONE = 0;
}  // namespace

// The order of records matters twice: the listings follow it, and FindOption takes the first name
// that begins with the given text. TimeEasyFactor therefore has to stay ahead of
// TimeEasyFactorPonder, or its full name would find the longer one. Each variable must have the C
// type that its uci_type implies, since the setters cast the untyped pointer without a check. A
// spin may have a null variable if its handler takes the value; check and string records need a
// real one.
const OptionRecord OptionTable[] = {
    {"Hash", GENERAL, UCI_SPIN, KZP_SPIN, 1, 65536, 32, &hash_mb, SetHashHandler},
    {"PawnsHash", GENERAL, UCI_SPIN, KZP_BINARY, 1, 1024, 32, nullptr, PawnsHashHandler},
    {"PVHash", GENERAL, UCI_SPIN, KZP_BINARY, 1, 1024, 2, nullptr, SetPVHash},
    {"EvalHash", GENERAL, UCI_SPIN, KZP_BINARY, 1, 1048576, 256, nullptr, SetEvalHash},
    {"TitanicMode", GENERAL, UCI_CHECK, KZP_CHECK, NONE, NONE, 1, &titanic_mode, CreateThreadsHandler},
    {"TitanicCPUsSizings", GENERAL, UCI_SPIN, KZP_SPIN, 1, MAX_THREADS, 4, &thread_count, CreateThreadsHandler},
#ifdef MODE_ANALYSIS
    {"AllowNullMove", OTHER, UCI_CHECK, KZP_CHECK, NONE, NONE, 1, &allow_null_move, nullptr},
#else
    {"Ponder", OTHER, UCI_CHECK, KZP_HIDDEN, NONE, NONE, 0, &ponder, nullptr},
#endif
    {"VerifyNullMove", OTHER, UCI_CHECK, KZP_CHECK, NONE, NONE, 1, &verify_null_move, nullptr},
    {"AlternativeTimeUsage", TIMING, UCI_CHECK, KZP_CHECK, NONE, NONE, 0, &alternative_time_usage, nullptr},
    {"AllowInstantMoveFromHash", OTHER, UCI_CHECK, KZP_CHECK, NONE, NONE, 1, &allow_instant_move_from_hash, nullptr},
#ifndef MODE_ANALYSIS
    {"BufferTime", TIMING, UCI_SPIN, KZP_SPIN, 0, 10000, 0, &buffer_time, nullptr},
#endif
    {"OutputDelay", OTHER, UCI_SPIN, KZP_SPIN, 0, 60000, 0, &output_delay, nullptr},
    {"KaltoTripleBaseDirectory", KALTO, UCI_STRING, KZP_DIRECTORY, NONE, NONE, NONE, triple_base_directory,
     TripleDirectoryHandler},
    {"UnloadAllKaltoTripleBases", KALTO, UCI_BUTTON, KZP_BUTTON, NONE, NONE, NONE, nullptr, TripleUnloadAllHandler},
    {"KaltoTotalBaseDirectory", KALTO, UCI_STRING, KZP_DIRECTORY, NONE, NONE, NONE, total_base_directory,
     TotalDirectoryHandler},
    {"DeregisterAllKaltoTotalBases", KALTO, UCI_BUTTON, KZP_BUTTON, NONE, NONE, NONE, nullptr,
     TotalDeregisterAllHandler},
    {"KaltoTotalBaseCacheSize", KALTO, UCI_SPIN, KZP_BINARY, 1, 1024, 1, nullptr, TotalSetCacheSize},
    {"DynamicLoadTripleBaseCacheSize", KALTO, UCI_SPIN, KZP_BINARY, 1, 65536, 1, nullptr, TripleSetCacheSize},
    {"TripleHashSize", KALTO, UCI_SPIN, KZP_BINARY, 1, 4096, 1, nullptr, SetTripleHash},
    {"TripleWeakProbeDepthHalfPly", KALTO, UCI_SPIN, KZP_SPIN, -10, 255, -10, &triple_weak_probe_depth, nullptr},
    {"TripleDefiniteProbeDepthHalfPly", KALTO, UCI_SPIN, KZP_SPIN, -10, 255, 40, &triple_definite_probe_depth, nullptr},
    {"TripleDefiniteProbeHeight", KALTO, UCI_SPIN, KZP_SPIN, 1, 255, 5, &triple_definite_probe_height, nullptr},
    {"LoadOnWeakProbe", KALTO, UCI_CHECK, KZP_CHECK, NONE, NONE, 1, &load_on_weak_probe, nullptr},
    {"KaltoTripleBulkLoadThisDirectory", KALTO, UCI_STRING, KZP_DIRECTORY_MULTI_RESET, NONE, NONE, NONE,
     triple_bulk_directory, TripleBulkLoadDirectoryHandler},
    {"KaltoTripleBulkLoadThisName", KALTO, UCI_STRING, KZP_STRING, NONE, NONE, NONE, triple_bulk_name,
     TripleBulkLoadNameHandler},
    {"KaltoTripleBulkDetachThisDirectory", KALTO, UCI_STRING, KZP_DIRECTORY_MULTI_RESET, NONE, NONE, NONE,
     triple_bulk_directory, TripleBulkDetachDirectoryHandler},
    {"KaltoTripleBulkDetachThisName", KALTO, UCI_STRING, KZP_STRING, NONE, NONE, NONE, triple_bulk_name,
     TripleBulkDetachNameHandler},
    {"MultiPV", GENERAL, UCI_SPIN, KZP_SPIN, 1, 250, 1, &multi_pv, nullptr},
    {"MultiCentiPawnPV", GENERAL, UCI_SPIN, KZP_SPIN, 1, 65535, 65535, &multi_centipawn_pv, nullptr},
    {"RandomCount", OTHER, UCI_SPIN, KZP_SPIN, 0, 8, 0, &random_count, EvalWeightingChanged},
    {"RandomBits", OTHER, UCI_SPIN, KZP_SPIN, 1, 3, 1, &random_bits, nullptr},
    {"SplitAtCUT", OTHER, UCI_CHECK, KZP_CHECK, NONE, NONE, 1, &split_at_cut, nullptr},
    {"SplitDepthCUT", OTHER, UCI_SPIN, KZP_SPIN, 16, 20, 16, &split_depth_cut, nullptr},
    {"SplitDepthALL", OTHER, UCI_SPIN, KZP_SPIN, 12, 20, 14, &split_depth_all, nullptr},
    {"SplitDepthPV", OTHER, UCI_SPIN, KZP_SPIN, 10, 20, 14, &split_depth_pv, nullptr},
    {"MaterialWeighting", EVALUATION, UCI_SPIN, KZP_SPIN, 512, 2048, 1024, &material_weighting, InitMaterialHandler},
    {"KingSafetyWeighting", EVALUATION, UCI_SPIN, KZP_SPIN, 512, 2048, 1024, &king_safety_weighting,
     EvalWeightingChanged},
    {"StaticWeighting", EVALUATION, UCI_SPIN, KZP_SPIN, 512, 2048, 1024, &static_weighting, EvalWeightingChanged},
    {"MobilityWeighting", EVALUATION, UCI_SPIN, KZP_SPIN, 512, 2048, 1024, &mobility_weighting, EvalWeightingChanged},
    {"PawnsWeighting", EVALUATION, UCI_SPIN, KZP_SPIN, 512, 2048, 1024, &pawns_weighting, PawnsWeightingChanged},
    {"AlwaysAnalyze", OTHER, UCI_CHECK, KZP_CHECK, NONE, NONE, 0, &always_analyze, nullptr},
    {"TryPVinAnalysis", OTHER, UCI_CHECK, KZP_CHECK, NONE, NONE, 1, &try_pv_in_analysis, nullptr},
    {"FixedAgeAnalysis", OTHER, UCI_CHECK, KZP_CHECK, NONE, NONE, 0, &fixed_age_analysis, nullptr},
#ifndef MODE_ANALYSIS
    {"SendCurrmove", OTHER, UCI_CHECK, KZP_CHECK, NONE, NONE, 0, &send_currmove, nullptr},
#endif
    {"DoHashFull", GENERAL, UCI_CHECK, KZP_CHECK, NONE, NONE, 1, &do_hash_full, nullptr},
#ifndef MODE_ANALYSIS
    {"TimeImitateOpponent", TIMING, UCI_CHECK, KZP_CHECK, NONE, NONE, 0, &time_imitate_opponent, nullptr},
    {"TimeMoreWhenLosing", TIMING, UCI_CHECK, KZP_CHECK, NONE, NONE, 0, &time_more_when_losing, nullptr},
    {"TimeMoreWhenWinning", TIMING, UCI_CHECK, KZP_CHECK, NONE, NONE, 0, &time_more_when_winning, nullptr},
    {"TimeEasyFactor", TIMING, UCI_SPIN, KZP_SPIN, 10, 100, 15, &time_easy_factor, nullptr},
    {"TimeEasyFactorPonder", TIMING, UCI_SPIN, KZP_SPIN, 10, 100, 33, &time_easy_factor_ponder, nullptr},
    {"TimeBattleFactor", TIMING, UCI_SPIN, KZP_SPIN, 10, 500, 100, &time_battle_factor, nullptr},
    {"TimeOrdinaryFactor", TIMING, UCI_SPIN, KZP_SPIN, 10, 500, 75, &time_ordinary_factor, nullptr},
    {"TimeAbsolutePercent", TIMING, UCI_SPIN, KZP_SPIN, 10, 100, 25, &time_absolute_percent, nullptr},
    {"TimeDesiredMillis", TIMING, UCI_SPIN, KZP_SPIN, 10, 1000, 40, &time_desired_millis, nullptr},
    {"TimeBookExitMoves", TIMING, UCI_SPIN, KZP_SPIN, 0, 20, 0, &time_book_exit_moves, nullptr},
#endif
    {"ExtraExtendInCheck", OTHER, UCI_CHECK, KZP_CHECK, NONE, NONE, 0, &extra_extend_in_check, nullptr},
#ifdef MODE_ANALYSIS
    {"Decay50MoveRule", OTHER, UCI_SPIN, KZP_SPIN, 0, 32, 0, &decay_50_move_rule, Decay50MoveRuleHandler},
#endif
#if UINTPTR_MAX != 0xffffffffu
    {"TryLargePages", GENERAL, UCI_CHECK, KZP_CHECK, NONE, NONE, 0, &try_large_pages, SetHashHandler},
#endif
    {"SendHash", OTHER, UCI_CHECK, KZP_CHECK, NONE, NONE, 0, &send_hash, nullptr},
    {"", "", UCI_END, KZP_END, NONE, NONE, NONE, nullptr, nullptr},
};

int OptionCount() {
    int n = 0;
    while (OptionTable[n].uci_type != UCI_END) n++;
    return n;
}

// Matches by prefix and case, in table order: "Split" finds SplitAtCUT, while "hash" finds
// nothing. Returns null when no record fits.
const OptionRecord* FindOption(const char* name) {
    size_t length = strlen(name);
    if (length == 0) return nullptr;  // an empty name is no prefix of anything
    for (const OptionRecord* record = OptionTable; record->uci_type != UCI_END; record++)
        if (!strncmp(record->name, name, length)) return record;
    return nullptr;
}

namespace {
// Appends formatted text to a line buffer, never past its end.
struct LineBuffer {
    char text[2048];
    // Characters written so far without the closing zero; stays at or below 2047, so the zero
    // always fits.
    size_t length = 0;
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

void LineBuffer::Append(const char* format, ...) {
    // A full buffer drops further text silently.
    if (length >= sizeof(text) - 1) return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text + length, sizeof(text) - length, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have needed, not what it wrote, and a
    // negative number on error, which leaves length as it was.
    if (n > 0) length += static_cast<size_t>(n);
    // Brings length back to the real end after a cut. At length 2040 a text of 20 characters has
    // room for 7 and the zero; the sum 2060 becomes 2047, and the next Append returns at once.
    if (length > sizeof(text) - 1) length = sizeof(text) - 1;
}

const char* TrueFalse(int value) { return value ? "true" : "false"; }

// The index is checked against the list size, but record->min must already be a valid row of
// COMBO_LISTS.
const char* ComboEntry(const OptionRecord* record, int index) {
    if (index < 0 || index >= COMBO_ENTRIES) return "";
    const char* entry = COMBO_LISTS[record->min][index];
    return entry ? entry : "";
}
}  // namespace

void UciIdentify() {
    Send("id name %s\n", exe_name.c_str());
    Send("id author Brenlow developers\n");
    Send("id country -\n");
    Send("id release M31f\n");
    for (const OptionRecord* record = OptionTable; record->uci_type != UCI_END; record++) {
        LineBuffer line;
        line.Append("option name %s type %s", record->name, UCI_TYPE_NAMES[record->uci_type]);
        switch (record->uci_type) {
        case UCI_CHECK: line.Append(" default %s", TrueFalse(record->default_value)); break;
        // String options announce a fixed NULL, whatever their buffer holds at the time.
        case UCI_STRING: line.Append(" default NULL"); break;
        case UCI_SPIN: line.Append(" min %d max %d default %d", record->min, record->max, record->default_value); break;
        case UCI_COMBO:
            for (int i = 0; i < record->max; i++) line.Append(" var %s", ComboEntry(record, i));
            line.Append(" default %s", ComboEntry(record, record->default_value));
            break;
        // Buttons have no value, so their line ends after the type.
        default: break;
        }
        Send("%s\n", line.text);
    }
    Send("uciok\n");
}

void KzpIdentify() {
    Send("kzp-echo\n");
    Send("id %s version %s\n", "Brenlow", VERSION_CODE);
    // Categories go out before the options that refer to them.
    for (const char* category : CATEGORIES) Send("sc %s\n", category);
#ifdef MODE_ANALYSIS
    Send("can MonteCarlo\n");
#endif
    for (const OptionRecord* record = OptionTable; record->uci_type != UCI_END; record++) {
        if (record->kzp_type == KZP_HIDDEN) continue;
        LineBuffer line;
        line.Append("opt %s %s %s", record->name, record->category, KZP_TYPE_NAMES[record->kzp_type]);
        switch (record->kzp_type) {
        case KZP_CHECK: line.Append(" %s", TrueFalse(record->default_value)); break;
        case KZP_SPIN:
        // Binary options carry the same three numbers as spins; only the type word differs.
        case KZP_BINARY: line.Append(" %d %d %d", record->min, record->max, record->default_value); break;
        case KZP_COMBO:
            for (int i = 0; i < record->max; i++) line.Append(" %s", ComboEntry(record, i));
            // The default entry is sent a second time at the end, marked with a star.
            line.Append(" *%s", ComboEntry(record, record->default_value));
            break;
        default: break;
        }
        Send("%s\n", line.text);
    }
    Send("kzpok\n");
}

namespace {

// Decimal number as the standard conversion reads it, saturated to 64 bits (0 when there is none).
i64 ParseNumber(const char* text) { return static_cast<i64>(strtoll(text, nullptr, 10)); }

// Clamps the number into the record's range, stores it and confirms it. For Hash, "100000" becomes
// 65536, and text without a number reads as 0 and becomes the minimum 1.
void SetSpin(const OptionRecord* record, const char* value_text) {
    i64 wide = ParseNumber(value_text);
    // The limits are applied while the number is still 64 bits wide. Narrowed first, 4294967297
    // would turn into 1 and pass as a valid value.
    if (wide < record->min) wide = record->min;
    if (wide > record->max) wide = record->max;
    i32 value = static_cast<i32>(wide);
    i32* variable = static_cast<i32*>(record->variable);
    // An unchanged value skips the handler, so repeating the current Hash size does not call
    // SetHash again. Without a variable there is nothing to compare and the handler runs each
    // time.
    if (variable && *variable == value) {
        Send("info string Optional %s allready %d\n", record->name, value);
        return;
    }
    if (variable) *variable = value;
    i32 shown = value;
    if (record->handler) {
        // The handler may have settled on another number; a nonzero result is shown instead, but
        // it is not written to the variable here.
        int replacement = record->handler(value);
        if (replacement) shown = replacement;
    }
    Send("info string Optional %s %d\n", record->name, shown);
}

void SetCheck(const OptionRecord* record, const char* value_text) {
    u8* variable = static_cast<u8*>(record->variable);
    // Only the exact lower-case words count. Other text gives -1, which changes nothing and still
    // gets a confirmation with the current state.
    int wanted = !strcmp(value_text, "false") ? 0 : !strcmp(value_text, "true") ? 1 : -1;
    if (wanted >= 0) {
        if (*variable == wanted) {
            Send("info string Optional %s allready %s\n", record->name, TrueFalse(wanted));
            return;
        }
        *variable = static_cast<u8>(wanted);
        if (record->handler) record->handler(wanted);
    }
    Send("info string Optional %s %s\n", record->name, TrueFalse(*variable));
}

// Unlike the other setters it does not compare with the old text, so sending the same directory
// again runs the handler again. The confirmation goes out before the handler starts, and the
// handler's result is ignored.
void SetText(const OptionRecord* record, const char* value_text) {
    char* variable = static_cast<char*>(record->variable);
    // Longer values are cut to the buffer.
    snprintf(variable, OPTION_TEXT_SIZE, "%s", value_text);
    Send("info string Optional %s %s\n", record->name, variable);
    if (record->handler) record->handler(1);
}
}  // namespace

// Works in place and shortens the caller's text. For "Hash value 64" the word is found at offset
// 5, the name shrinks from 5 to 4 characters, and "64" is left as the value.
void SetOption(char* text) {
    // Trim blanks and tabs at both ends.
    while (IsBlank(*text)) text++;
    size_t length = strlen(text);
    while (length > 0 && IsBlank(text[length - 1])) text[--length] = 0;

    // The name ends before the word "value" and the blanks in front of it.
    char* value = strstr(text, "value");
    // The first "value" anywhere in the text ends the name, so no option name may contain that
    // word in lower case. Without it the whole text is the name.
    size_t name_length = value ? static_cast<size_t>(value - text) : length;
    while (name_length > 0 && IsBlank(text[name_length - 1])) name_length--;
    char name[256];
    // Names are cut to 255 characters to leave room for the closing zero.
    if (name_length >= sizeof(name)) name_length = sizeof(name) - 1;
    memcpy(name, text, name_length);
    name[name_length] = 0;

    const OptionRecord* record = FindOption(name);
    if (!record) {
        Send("info string Optional unknown: %s\n", text);
        return;
    }
    // Buttons are handled before the test for a value because they are sent without one.
    if (record->uci_type == UCI_BUTTON) {
        int worked = record->handler ? record->handler(1) : 0;
        Send("info string Button %s pushed, action worked %s\n", record->name, TrueFalse(worked));
        return;
    }
    // Other options given without a value are left alone, with no reply.
    if (!value) return;
    // Skip the word and the one character after it; "value" at the very end leaves an empty text.
    const char* value_text = value[5] ? value + 6 : value + 5;

    switch (record->uci_type) {
    case UCI_SPIN: SetSpin(record, value_text); break;
    case UCI_CHECK: SetCheck(record, value_text); break;
    case UCI_STRING:
    case UCI_COMBO: SetText(record, value_text); break;
    default: break;
    }
}
