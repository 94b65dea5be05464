// The colour-bound board routines behind one template name: the one dispatch from a colour to the
// White and Black twins.
#pragma once

#include "board/checks.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "board/position.h"
#include "board/pseudolegal.h"
#include "board/see.h"
#include "board/setup.h"
#include "board/side.h"

// Chooses the White or Black form of each board routine from the template argument Us, so that
// search code templated on colour can use one name for both. The choice is made while compiling:
// if constexpr drops the other branch, and each instantiation holds one direct call with no
// run-time test. Arguments and results pass through unchanged. Nothing here compares Us with the
// side to move in the position, so the caller must pass the colour that fits.
template <Color Us> inline void MakeMove(Position* pos, u32 m) {
    // The dropped call does not depend on the template argument, so its name is still looked up:
    // both twins must be declared by the headers above, even where one colour is used.
    if constexpr (Us == White)
        MakeWhite(pos, m);
    else
        MakeBlack(pos, m);
}
template <Color Us> inline void UndoMove(Position* pos, u32 m) {
    if constexpr (Us == White)
        UndoWhite(pos, m);
    else
        UndoBlack(pos, m);
}
template <Color Us> inline u32* GenCapturesOf(Position* pos, u32* list, u64 targets) {
    if constexpr (Us == White)
        return GenCapturesWhite(pos, list, targets);
    else
        return GenCapturesBlack(pos, list, targets);
}
template <Color Us> inline u32* GenQuietOf(Position* pos, u32* list) {
    if constexpr (Us == White)
        return GenQuietWhite(pos, list);
    else
        return GenQuietBlack(pos, list);
}
template <Color Us> inline u32* GenEvasionsOf(Position* pos, u32* list, u64 targets) {
    if constexpr (Us == White)
        return GenEvasionsWhite(pos, list, targets);
    else
        return GenEvasionsBlack(pos, list, targets);
}
template <Color Us> inline u32* GenChecksOf(Position* pos, u32* list, u64 exclude) {
    if constexpr (Us == White)
        return GenChecksWhite(pos, list, exclude);
    else
        return GenChecksBlack(pos, list, exclude);
}
template <Color Us> inline u32* GenGainOf(Position* pos, u32* list, int threshold) {
    if constexpr (Us == White)
        return GenGainWhite(pos, list, threshold);
    else
        return GenGainBlack(pos, list, threshold);
}
template <Color Us> inline int SeeOf(Position* pos, u32 m) {
    if constexpr (Us == White)
        return SeeWhite(pos, m);
    else
        return SeeBlack(pos, m);
}
template <Color Us> inline int PseudoLegalOf(Position* pos, u32 m) {
    if constexpr (Us == White)
        return PseudoLegalWhite(pos, m);
    else
        return PseudoLegalBlack(pos, m);
}
template <Color Us> inline u32 NextMoveOf(Position* pos, MovePicker* picker) {
    if constexpr (Us == White)
        return NextMoveWhite(pos, picker);
    else
        return NextMoveBlack(pos, picker);
}
