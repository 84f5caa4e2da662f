// The entries of the idle seam records: a fixed answer whatever the
// arguments, or nothing done. Each subsystem's idle record stands for a game
// without the neighbours that record reaches.
#pragma once

template <auto Answer, typename... Arguments>
decltype(Answer) IdleAnswer(Arguments...) {
    return Answer;
}

template <typename... Arguments>
void IdleNothing(Arguments...) {}
