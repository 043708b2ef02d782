// Romaji (Hepburn and Kunrei, ASCII) turned into hiragana: "shinbun" and
// "sinbun" both into しんぶん, for look-ups typed without a kana keyboard.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// The hiragana of a word in romaji, in UTF-8; none when the word is not
// all romaji (a letter left that no syllable takes, a digit, a blank).
// Capitals are taken as small letters; "n'" and "nn" are ん, as is an n
// before a consonant or at the end; a doubled consonant is っ; "-" is ー.
std::optional<std::string> hiragana_of_romaji(std::string_view word);
