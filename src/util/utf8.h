// UTF-8 reading: strict validity and decoding one character at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bw::util {

// One decoded character: its code point and how many bytes it took. An invalid or truncated
// sequence decodes as U+FFFD taking one byte, so a reader always moves forward.
struct Utf8Char {
  char32_t code = 0;
  size_t length = 0;
  bool valid = false;
};

// Decodes the character at the front of `text` (which must not be empty). Overlong forms,
// surrogates (U+D800 to U+DFFF) and code points above U+10FFFF are invalid.
Utf8Char decode_utf8(std::string_view text);

// True when every byte of `text` belongs to a valid UTF-8 character.
bool valid_utf8(std::string_view text);

// `text` when it is valid UTF-8, else `text` read as Latin-1 and written as UTF-8 (X11's
// WM_CLASS is Latin-1 by convention; most programs write ASCII or UTF-8).
std::string utf8_or_latin1(std::string_view text);

// Appends the UTF-8 form of `code` (a valid scalar value) to `out`.
void append_utf8(std::string& out, char32_t code);

}  // namespace bw::util
