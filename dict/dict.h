// Dictionary access: the image and index, their comparisons, the walk over
// the kana-keyed entries and the numbering of JIS characters.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct State;

// Loads nomik into the image db and nomik.zri into jindex, or ends the process.
void DicLoad(State& st);

// Orders the Wnn reading against the dictionary reading (20 bytes, 0xA5 as 0xA4).
int Kstrcmp(State& st);
// Compares the key sch with the text at jindex[it]; 0 when the text begins with it.
int Kstrcmp2(State& st);

// Puts the one-byte key into sch and it on the first entry of the run of
// words beginning with that key, found by binary search; it is 1 when the
// index holds no such word.
void FindRunStart(State& st, uint8_t key);

// Delivers the next hiragana-keyed entry into nomikkana and nomikkanj;
// at the end of the kana run closes fo and ends the process with status 0.
void Getnomik(State& st);
// Reports an index entry outside the kana run and switches tracing on.
void gotcha(State& st, int16_t gc);

// The dense number 0..6873 of a two-byte JIS character, 8000 for none.
int jis2index(uint8_t c1, uint8_t c2);

// Text up to its first zero byte, as a C string would print.
inline std::string_view AsC(std::string_view s) { return s.substr(0, s.find('\0')); }
