// The Wnn dictionary reader and the seven menu functions.
#pragma once
#include <cstdint>

struct State;

void Getwnn(State& st);      // next record of wnndict into wnnrec, wnnkana, wnnkanj
void Putdic(State& st);      // one line of mydict.add
void mydicgen(State& st);    // key m: mydict.add
void zarnprn(State& st);     // key p: nomik.prn
void zarnsort(State& st);    // key s: nomik1.srt, nomik2.srt, ...
void nomikdupe(State& st);   // key d: nomik.dup
void nomikdupe2(State& st);  // key h: nomik.duh
void kanjcnt(State& st);     // key c: nomik.kjc
void kanjgen(State& st);     // key k: nomik.knj
