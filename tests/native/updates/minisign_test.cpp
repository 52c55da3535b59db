// Minisign texts: base64 as the updater reads it, key and signature lines, the trusted comment's
// fields, and signatures checked against keys made by the maker's tool and by Debian's minisign.
#include "updates/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>

#include "net/loopback_https.h"
#include "support/temp_dir.h"
#include "update_maker.h"

namespace bw::updates {
namespace {

namespace maker = tools::updates;

TEST(Minisign, Base64) {
  struct Row {
    const char* text;
    std::optional<std::string> bytes;
  };
  // White space is trimmed at the ends but refused inside. Empty text decodes to empty bytes,
  // which is a success and must stay distinct from the nullopt of a refused text.
  const Row rows[] = {
      {"aGVsbG8=", "hello"},          {"  aGVsbG8h\n", "hello!"}, {"aGVsbA==", "hell"}, {"", ""},
      {"aGVsbG8", std::nullopt},                               // not a multiple of 4
      {"aGV=bG8h", std::nullopt},                              // "=" inside the data
      {"aGVsbG8=aGVs", std::nullopt},                          // "=" before the last group
      {"aG===", std::nullopt},        {"a===", std::nullopt},  // three padding characters
      {"aGVs-G8h", std::nullopt},                              // the URL alphabet is not ours
      {"aGVs\nbG8h", std::nullopt},                            // white space inside
  };
  for (const Row& r : rows) EXPECT_EQ(base64_decode(r.text), r.bytes) << r.text;
}

TEST(Minisign, KeyAndSignatureLines) {
  const maker::UpdateKey key = maker::generate_update_key();
  const std::string pub = maker::update_public_key_text(key);
  // The key text is the whole key file wrapped in base64 once more, so the parser unwraps it
  // before it reads the key line.
  auto parsed = parse_minisign_key(pub);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(std::equal(key.id.begin(), key.id.end(), parsed->id.begin()));

  // A signature line: 74 bytes beginning "Ed" or "ED".
  const std::string id(reinterpret_cast<const char*>(key.id.data()), 8);
  static constexpr std::string_view ALGS[] = {"ED", "Ed"};
  // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature. The filler
  // makes up length - 10, so 73 and 75 miss by one byte on either side. The filler is no real
  // signature; decoding looks at the length and the algorithm, not at whether it verifies.
  for (auto [alg, length, ok] : {std::tuple{"ED", 74u, true},
                                 {"Ed", 74u, true},
                                 {"Ec", 74u, false},
                                 {"ED", 73u, false},
                                 {"ED", 75u, false}}) {
    const std::string line = maker::base64(std::string(alg) + id + std::string(length - 10, 'x'));
    EXPECT_EQ(decode_minisign_blob(line, 74, ALGS).has_value(), ok) << alg << " " << length;
  }
  // The payload is on the second line, after the comment, so a single line has none.
  EXPECT_FALSE(minisign_payload_line(maker::base64("one line only")));
  EXPECT_FALSE(minisign_payload_line(maker::base64("a\n\xff\xfe\n"))) << "not UTF-8";

  using V = std::vector<std::string>;
  EXPECT_EQ(trusted_comment_files("timestamp:1\tfile:brindlewick_1.0.0\tversion:1.0.0"),
            V{"brindlewick_1.0.0"});
  // A repeated file field is returned in full and in order, so it is for the caller to decide what
  // several names mean.
  EXPECT_EQ(trusted_comment_files("file:a\tfile:b"), (V{"a", "b"}));
  // Fields are split at tabs alone. With a space the whole text is one field beginning
  // "timestamp:", and no file is found.
  EXPECT_EQ(trusted_comment_files("timestamp:1 file:a"), V{});
  EXPECT_EQ(trusted_field("a:1\tversion:2.0.0", "version:"), "2.0.0");
  // Two values are refused even when they agree, so a single answer is never picked from a
  // repeated field.
  EXPECT_EQ(trusted_field("version:1\tversion:1", "version:"), std::nullopt);
  EXPECT_EQ(trusted_field("timestamp:1", "version:"), std::nullopt);
}

TEST(Minisign, SignaturesHoldOnlyForTheirBytesKeyAndComment) {
  const maker::UpdateKey key = maker::generate_update_key();
  const maker::UpdateKey other = maker::generate_update_key();
  const MinisignKey k = *parse_minisign_key(maker::update_public_key_text(key));
  const MinisignKey o = *parse_minisign_key(maker::update_public_key_text(other));
  const std::string bytes = "the package bytes";
  // "ED" signs a hash of the bytes and "Ed" the bytes themselves, so verifying has to follow the
  // form that the signature names.
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    const std::string file =
        maker::sign_update(key, bytes, "timestamp:1\tfile:brindlewick_2\tversion:2.0.0", prehashed);
    // Parsing already checks the key id and the global signature over the trusted comment. Whether
    // the package bytes match is left to minisign_verify_bytes, so a parsed signature alone says
    // nothing about them.
    auto sig = parse_minisign_signature(file, k);
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->prehashed, prehashed);
    EXPECT_EQ(sig->trusted_comment, "timestamp:1\tfile:brindlewick_2\tversion:2.0.0");
    EXPECT_TRUE(minisign_verify_bytes(*sig, k, bytes));
    std::string flipped = bytes;
    // One changed bit is enough to break the signature.
    flipped[3] ^= 1;
    EXPECT_FALSE(minisign_verify_bytes(*sig, k, flipped));
    EXPECT_FALSE(parse_minisign_signature(file, o)) << "another key id";
    // A trusted comment changed after signing breaks the global signature.
    std::string changed = file;
    // The new text is also 13 characters long, so the layout stays as it was and the global
    // signature is what fails.
    changed.replace(changed.find("version:2.0.0"), 13, "version:9.9.9");
    EXPECT_FALSE(parse_minisign_signature(changed, k));
    // A forged trusted comment line before the real one is another layout.
    std::string forged = file;
    // Goes in after the first line, where the signature line belongs, and pushes the real lines
    // down by one.
    forged.insert(forged.find('\n') + 1, "trusted comment: file:orrinvale_evil\tversion:9.9.9\n");
    EXPECT_FALSE(parse_minisign_signature(forged, k));
  }
}

// Debian's minisign: its signatures verify with ours, and it accepts ours.
TEST(Minisign, AgreesWithDebiansTool) {
  if (testing::run_quietly({"minisign", "-v"}, "/") != 0)
    GTEST_SKIP() << "minisign is not installed";
  test::TempDir dir;
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // the tool reads them.
  std::ofstream(dir / "pkg") << "package for the tool";
  // -W makes a key without a password, so the tool does not stop to ask for one. File names are
  // relative because it runs inside the directory.
  ASSERT_EQ(
      testing::run_quietly({"minisign", "-G", "-W", "-p", "k.pub", "-s", "k.sec"}, dir.path()), 0);
  std::ifstream pubfile(dir / "k.pub");
  std::string pub((std::istreambuf_iterator<char>(pubfile)), {});
  // The tool writes its key file as plain text, while the parser expects it wrapped in base64.
  auto key = parse_minisign_key(maker::base64(pub));
  ASSERT_TRUE(key);
  for (bool legacy : {false, true}) {
    std::vector<std::string> argv = {"minisign", "-S",  "-s", "k.sec",
                                     "-m",       "pkg", "-t", "version:3.0.0"};
    // -l asks the tool for the older form without hashing, which is why prehashed must be the
    // opposite of legacy below.
    if (legacy) argv.push_back("-l");
    ASSERT_EQ(testing::run_quietly(argv, dir.path()), 0);
    // The tool names the signature after the signed file, and the second pass replaces the first
    // one's.
    std::ifstream sigfile(dir / "pkg.minisig");
    std::string sig((std::istreambuf_iterator<char>(sigfile)), {});
    auto parsed = parse_minisign_signature(sig, *key);
    ASSERT_TRUE(parsed) << sig;
    EXPECT_EQ(parsed->prehashed, !legacy);
    EXPECT_TRUE(minisign_verify_bytes(*parsed, *key, "package for the tool"));
  }
  // Ours, checked by the tool against our public key file.
  const maker::UpdateKey ours = maker::generate_update_key();
  // The other way round: the wrapping is taken off, since the tool reads the plain key file.
  std::ofstream(dir / "ours.pub") << *base64_decode(maker::update_public_key_text(ours));
  std::ofstream(dir / "pkg.minisig")
      << maker::sign_update(ours, "package for the tool", "version:3.0.0");
  EXPECT_EQ(testing::run_quietly({"minisign", "-V", "-p", "ours.pub", "-m", "pkg"}, dir.path()), 0);
  // The same key over other bytes must be refused, which shows that the success above came from a
  // real check of the package.
  std::ofstream(dir / "pkg.minisig") << maker::sign_update(ours, "other bytes", "version:3.0.0");
  EXPECT_NE(testing::run_quietly({"minisign", "-V", "-p", "ours.pub", "-m", "pkg"}, dir.path()), 0);
}

}  // namespace
}  // namespace bw::updates
