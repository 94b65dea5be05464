// Word-by-word reading of the engine's output lines for the tests (std::regex draws false
// -Wmaybe-uninitialized warnings from GCC 12 in the sanitizer build).
#pragma once

#include <cctype>
#include <string>
#include <vector>

// The words of a line split on single blanks; a double blank gives an empty word, which matches nothing.
// Each reader consumes its word only when it matches.
class LineTokens {
  public:
    explicit LineTokens(const std::string& line) {
        size_t at = 0;
        for (;;) {
            size_t space = line.find(' ', at);
            words_.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
            if (space == std::string::npos) break;
            at = space + 1;
        }
    }

    bool End() const { return next_ == words_.size(); }

    bool Word(const char* word) {
        if (End() || words_[next_] != word) return false;
        next_++;
        return true;
    }

    // A decimal number, negative when signed allows it, followed by exactly suffix ("1:", "12ms").
    bool Number(long long* value = nullptr, bool is_signed = false, const std::string& suffix = "") {
        if (End()) return false;
        const std::string& w = words_[next_];
        if (w.size() <= suffix.size() || w.compare(w.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
        const std::string digits = w.substr(0, w.size() - suffix.size());
        size_t first = is_signed && digits[0] == '-' ? 1 : 0;
        if (first == digits.size()) return false;
        for (size_t i = first; i < digits.size(); i++)
            if (!isdigit(static_cast<unsigned char>(digits[i]))) return false;
        if (value) *value = std::stoll(digits);
        next_++;
        return true;
    }

    // A move text such as "e2e4" or "e7e8q".
    bool Move(std::string* move = nullptr) {
        if (End() || !IsMoveText(words_[next_])) return false;
        if (move) *move = words_[next_];
        next_++;
        return true;
    }

    // Any one word.
    bool Any(std::string* word = nullptr) {
        if (End()) return false;
        if (word) *word = words_[next_];
        next_++;
        return true;
    }

    static bool IsMoveText(const std::string& w) {
        auto square = [&](size_t i) { return w[i] >= 'a' && w[i] <= 'h' && w[i + 1] >= '1' && w[i + 1] <= '8'; };
        if (w.size() != 4 && w.size() != 5) return false;
        return square(0) && square(2) && (w.size() == 4 || std::string("nbrq").find(w[4]) != std::string::npos);
    }

  private:
    std::vector<std::string> words_;
    size_t next_ = 0;
};

// A PV line: "info multipv N time N nodes N nps N [tbhits N] score cp|mate N [lowerbound|upperbound]
// depth N pv MOVE...".
struct InfoLine {
    int multipv = 0;
    int depth = 0;
    std::string score;  // "cp 25", "mate -3"
    std::string first_move;
};

inline bool ParseInfoLine(const std::string& line, InfoLine* info) {
    LineTokens t(line);
    long long multipv = 0, depth = 0, score = 0;
    if (!(t.Word("info") && t.Word("multipv") && t.Number(&multipv) && t.Word("time") && t.Number() &&
          t.Word("nodes") && t.Number() && t.Word("nps") && t.Number()))
        return false;
    if (t.Word("tbhits") && !t.Number()) return false;
    if (!t.Word("score")) return false;
    const char* kind = t.Word("cp") ? "cp" : t.Word("mate") ? "mate" : nullptr;
    if (!kind || !t.Number(&score, true)) return false;
    if (!t.Word("lowerbound")) t.Word("upperbound");
    std::string first;
    if (!(t.Word("depth") && t.Number(&depth) && t.Word("pv") && t.Move(&first))) return false;
    while (!t.End())
        if (!t.Move()) return false;
    info->multipv = int(multipv);
    info->depth = int(depth);
    info->score = std::string(kind) + " " + std::to_string(score);
    info->first_move = first;
    return true;
}

// "bestmove MOVE ponder MOVE", either move may be NULL.
inline bool ParseBestMove(const std::string& line, std::string* best, std::string* ponder) {
    LineTokens t(line);
    return t.Word("bestmove") && (t.Move(best) || (t.Word("NULL") && (*best = "NULL", true))) && t.Word("ponder") &&
           (t.Move(ponder) || (t.Word("NULL") && (*ponder = "NULL", true))) && t.End();
}

// The best move of the last line, "bestmove MOVE ponder MOVE" or "bestmove NULL"; empty when it is neither.
inline std::string BestMove(const std::vector<std::string>& lines) {
    if (lines.empty()) return "";
    if (lines.back() == "bestmove NULL") return "NULL";
    std::string best, ponder;
    return ParseBestMove(lines.back(), &best, &ponder) ? best : "";
}

// The score of the last PV line ("cp 25", "mate -3"); empty when there is none.
inline std::string LastScore(const std::vector<std::string>& lines) {
    std::string score;
    InfoLine info;
    for (const std::string& line : lines)
        if (ParseInfoLine(line, &info)) score = info.score;
    return score;
}

// The once-a-second progress line: "info time N nodes N nps N [hashfull N] [tbhits N] cpuload N".
inline bool IsInfoTimeLine(const std::string& line) {
    LineTokens t(line);
    if (!(t.Word("info") && t.Word("time") && t.Number() && t.Word("nodes") && t.Number() && t.Word("nps") &&
          t.Number()))
        return false;
    if (t.Word("hashfull") && !t.Number()) return false;
    if (t.Word("tbhits") && !t.Number()) return false;
    return t.Word("cpuload") && t.Number() && t.End();
}

// The clock-dependent numbers of a line (time, nps, cpuload, hashfull) replaced by "*".
inline std::string MaskTimes(const std::string& line) {
    std::string out;
    LineTokens t(line);
    std::string word;
    bool masked = false;
    while (t.Any(&word)) {
        if (!out.empty()) out += ' ';
        out += masked ? "*" : word;
        masked = !masked && (word == "time" || word == "nps" || word == "cpuload" || word == "hashfull");
    }
    return out;
}

// The lines without the once-a-second progress lines, the rest with their clock fields masked:
// what two runs of the same fixed-depth search must agree on however busy the machine is.
inline std::vector<std::string> ClockFree(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!IsInfoTimeLine(line)) kept.push_back(MaskTimes(line));
    return kept;
}
