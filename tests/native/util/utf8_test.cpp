// The one UTF-8 check, and the window-class text that falls back to Latin-1 through it.
#include "util/utf8.h"

#include <gtest/gtest.h>

namespace bw::util {
namespace {

TEST(Utf8, StrictValidity) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"ASCII", "firefox", true},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xB6", true},
      {"the last scalar value", "\xF4\x8F\xBF\xBF", true},
      {"an overlong slash", "\xC0\xAF", false},
      {"an overlong three-byte form", "\xE0\x80\x80", false},
      {"an overlong four-byte form", "\xF0\x80\x80\x80", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a lone continuation byte", "\x80", false},
      {"a truncated sequence", "\xE2\x82", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.text), c.valid) << c.what;
}

TEST(Utf8, AWindowClassThatIsNotUtf8IsReadAsLatin1) {
  EXPECT_EQ(utf8_or_latin1("Caf\xC3\xA9"), "Caf\xC3\xA9") << "valid UTF-8 stays";
  EXPECT_EQ(utf8_or_latin1("Caf\xE9"), "Caf\xC3\xA9");
  // Overlong forms and surrogates are not UTF-8: each byte is a Latin-1 character.
  EXPECT_EQ(utf8_or_latin1("\xE0\x80\x80"), "\xC3\xA0\xC2\x80\xC2\x80");
  EXPECT_EQ(utf8_or_latin1("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xC2\x80");
  EXPECT_TRUE(valid_utf8(utf8_or_latin1("\xFF\xFE\x80")));
}

}  // namespace
}  // namespace bw::util
