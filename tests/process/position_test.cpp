// The position command of the real program: fatal inputs end it with their message and status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/support.h"

namespace {
// Starts the engine and reads past its banner.
void SkipBanner(EngineProcess& engine) { Ready(engine); }

// Only the placement field: the cases add the side, castling and later fields themselves, or leave
// them off to cut the text short.
const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
}  // namespace

TEST(PositionCommand, FatalInputsEndTheProgram) {
    // In the placement messages "pez" is the character code (112 is p, 120 is x, 57 is 9), "col"
    // the files already filled and "tra" the rank counted from 0, going down from 7. A ninth pawn
    // on the second row therefore gives col 8, tra 6, while "pppp5" fills 4 + 5 = 9 files; an
    // eighth slash takes tra to -1. The spacing after the colons differs between messages and is
    // part of the match.
    const struct {
        std::string command;
        std::vector<std::string> output;
    } cases[] = {
        // Placement.
        {"position fen " + START.substr(0, 10) + "p" + START.substr(10) + " w KQkq - 0 1",
         {"*** FEN ERR ***", "FEN rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR col: 8 tra: 6 pez: 112"}},
        {"position fen rnbqkbnr/pppxpppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         {"*** FEN ERR ***", "FEN rnbqkbnr/pppxpppp/8/8/8/8/PPPPPPPP/RNBQKBNR col:3 tra:6 pez:120"}},
        {"position fen rnbqkbnr/pppp9/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         {"*** FEN ERR ***", "FEN rnbqkbnr/pppp9/8/8/8/8/PPPPPPPP/RNBQKBNR col:4 tra:6 pez:57"}},
        {"position fen rnbqkbnr/pppp5/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         {"*** FEN ERR ***", "FEN rnbqkbnr/pppp5/8/8/8/8/PPPPPPPP/RNBQKBNR col: 9 tra: 6"}},
        {"position fen 8/8/8/8/8/8/8// w - - 0 1", {"*** FEN ERR ***", "FEN 8/8/8/8/8/8/8// col: 0 tra: -1"}},
        // Side, castling, en passant.
        {"position fen " + START + " x KQkq - 0 1", {"*** FEN ERR ***", "FEN wb x"}},
        {"position fen " + START + " w KkQq - 0 1", {"*** FEN ERR ***", "FEN oo KkQq"}},
        {"position fen " + START + " w KQkq e9 0 1", {"*** FEN ERR ***", "FEN ep e9"}},
        {"position fen " + START + " w KQkq a0 0 1", {"*** FEN ERR ***", "FEN ep a0"}},
        {"position fen " + START + " w KQkq i3 0 1", {"*** FEN ERR ***", "FEN ep i3"}},
        // Texts cut short: a missing field reads as the word before it.
        {"position", {"*** FEN ERR ***", "FEN wb "}},
        {"position fen", {"*** FEN ERR ***", "FEN wb "}},
        {"position fen " + START, {"*** FEN ERR ***", "FEN wb " + START}},
        {"position fen " + START + " w", {"*** FEN ERR ***", "FEN oo w"}},
        {"position fen " + START + " w KQkq", {"*** FEN ERR ***", "FEN ep KQkq"}},
        // Moves not among the generated ones, or not move texts at all.
        {"position startpos moves e2e5", {"*** ERRORE ***", "moves? e2e5"}},
        {"position startpos moves e2e4 e7e5 e1g1", {"*** ERRORE ***", "moves? e1g1"}},
        {"position fen 4k3/4P3/8/8/8/8/8/K7 w - - 0 1 moves e7e8", {"*** ERRORE ***", "moves? e7e8"}},
        {"position fen r3k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1h1", {"*** ERRORE ***", "moves? e1h1"}},
        {"position startpos moves 0000", {"*** ERRORE ***", "moves? 0000"}},
        {"position startpos moves a9a1", {"*** ERRORE ***", "moves? a9a1"}},
        {"position startpos moves e2m3", {"*** ERRORE ***", "moves? e2m3"}},
        {"position startpos moves e2e4x", {"*** ERRORE ***", "moves? e2e4x"}},
        {"position startpos moves e2", {"*** ERRORE ***", "moves? e2"}},
        {"position startpos moves e2e4 e7e5 e1e2 e8e7 e2e3 e7e6 e3e2 e6e7 e2e1 e7e8 g1f3q",
         {"*** ERRORE ***", "moves? g1f3q"}},
        // In check only the evasions count.
        {"position fen 4k3/8/8/8/8/8/3q4/R3K3 w Q - 0 1 moves a1a2", {"*** ERRORE ***", "moves? a1a2"}},
        // Moves that leave the own king attacked: a pinned knight, an en-passant capture that opens the
        // rank, and a Black pinned bishop after legal moves.
        {"position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1 moves e2c3", {"*** ERRORE ***", "moves? e2c3"}},
        {"position fen 8/8/8/K2pP2r/8/8/8/7k w - d6 0 1 moves e5d6", {"*** ERRORE ***", "moves? e5d6"}},
        {"position fen 4k3/4b3/8/8/8/8/8/4RK2 w - - 0 1 moves f1g1 e7d6", {"*** ERRORE ***", "moves? e7d6"}},
    };
    // One engine per case, since each input must end the process. In a move list only the refused
    // move is named, so those before it must have been played: in the last case f1g1 passes and
    // e7d6 is refused, as it would open the e-file to the rook on e1.
    for (const auto& c : cases) {
        EngineProcess engine;
        SkipBanner(engine);
        engine.Send(c.command + "\n");
        // No "quit" is sent, so the output ends because the input itself ended the program. The
        // comparison covers everything printed after the banner, and an extra line would fail it.
        EXPECT_EQ(engine.ReadAll(), c.output) << c.command;
        EXPECT_EQ(engine.WaitExit(), 1) << c.command;
    }
}

// Inputs that are played in silence or only remarked on. An empty output means that nothing at all
// may be printed; the three remarks must leave the program running just the same.
TEST(PositionCommand, AcceptedInputsKeepTheProgramRunning) {
    const struct {
        // The board without kings comes with a move that could not be played there. Only the king
        // count is reported and no fatal "moves?" follows, so the list is not tried once the
        // position has failed. In the pin case the rooks stay on the e-file: e2e5 keeps the white
        // king covered, and e7e5 then captures along the same file.
        std::string command;
        std::vector<std::string> output;
    } cases[] = {
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1", {}},
        {"position startpos", {}},
        {"position fen " + START + " w KQkq - moves e2e4",
         {"info string The GUI with you owns not strict FEN compliantcy. Demand anew!"}},
        {"position fen 4k3/8/8/8/8/8/8/4K2R w KQ - 0 1", {"info string errore posizionale: arrocco illegale"}},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves e1e2", {"info string errore posizionale: re bianco != 1"}},
        // A pinned man may move along its pin.
        {"position fen 4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1 moves e2e5 e7e5", {}},
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8n", {}},
    };
    for (const auto& c : cases) {
        EngineProcess engine;
        SkipBanner(engine);
        // "isready" goes out in the same write, so whatever comes before "readyok" is the answer
        // to the position command.
        engine.Send(c.command + "\nisready\n");
        std::vector<std::string> lines;
        EXPECT_TRUE(engine.WaitFor("readyok", &lines)) << c.command;
        // The awaited line is stored as the last one; without it, a silent input leaves the empty
        // list that its case expects.
        lines.pop_back();
        EXPECT_EQ(lines, c.output) << c.command;
        engine.Send("quit\n");
        // Status 0 after "quit" tells a normal end from the status 1 of the fatal inputs above.
        EXPECT_EQ(engine.WaitExit(), 0) << c.command;
    }
}

// A "+" before the halfmove count belongs to the number: with 99 reversible moves made, every move
// reaches the fifty-move draw, with or without the sign; a negative count reads as 0.
TEST(PositionCommand, SignedHalfmoveCounts) {
    const struct {
        const char* count;
        const char* score;
    } cases[] = {{"99", "cp 0"}, {"+99", "cp 0"}, {"0", "mate 4"}, {"+0", "mate 4"}, {"-5", "mate 4"}};
    EngineProcess engine;
    engine.Send("setoption name TitanicMode value false\n");
    Ready(engine);
    for (const auto& c : cases) {
        const std::string position = std::string("position fen 7k/8/8/8/3K4/8/8/1Q6 w - - ") + c.count + " 1";
        EXPECT_EQ(LastScore(SearchLines(engine, position, "go depth 6")), c.score) << c.count;
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}
