// One run of the tool: banner, menu, one key, at most one function.
#pragma once

struct State;

// Runs the whole dialogue on the state's console and returns the exit
// status; every way out, a failure or the end of the RIVOD walk included,
// closes the open output file first.
int RunRazerara(State& st);
