// Text to and from the terminal: whether its locale writes UTF-8, and the
// EUC-JP of a word given in it, or the UTF-8 of EUC-JP text shown on it.
#pragma once
#include <string>
#include <string_view>

// True when the locale of the environment writes UTF-8.
bool utf8_locale();

// A word given in UTF-8, in EUC-JP; a word that is not UTF-8 is taken as
// EUC-JP bytes and comes back as it is.
std::string euc_of(const std::string& word);

// EUC-JP text in UTF-8, a byte that is not EUC-JP as U+FFFD; ASCII as it is.
std::string utf8_of(std::string_view euc);
