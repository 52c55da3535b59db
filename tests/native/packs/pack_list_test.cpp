/*
 * Checks how a signed pack list is verified and read, mostly by its verdict: a test starts from a
 * valid body, changes one thing, signs the result and compares "ok" or the error's kind. As the
 * changed body is signed again, a refusal comes from the rule under test and not from a stale
 * signature. Together the cases fix an order of decisions: the form of the signature line, the
 * signature, the version, the contents, and last the serial against the floor. The closing tests
 * call the base64url, pet id and public key helpers directly.
 */
#include "packs/pack_list.h"

#include <gtest/gtest.h>

#include <functional>

#include "packs/pack_list_support.h"

namespace bw::packs {
namespace {

using namespace bw::packs::testing;

class PackListTest : public ::testing::Test {
 protected:
  // The floor is the lowest serial still accepted. The default of 0 turns none away, since a
  // serial is at least 1.
  std::expected<PackList, PackListError> verify(const std::string& bytes, uint64_t floor = 0) {
    return verify_signed_pack_list(bytes, signer.public_key(), floor);
  }
  // The verdict on a body signed correctly: "ok" or the error's kind.
  std::string verdict(const json& body, uint64_t floor = 0) {
    return verdict_of(signer.sign(body), floor);
  }
  // Takes the finished bytes, so a test can damage the signature line or sign text that is not
  // proper JSON.
  std::string verdict_of(const std::string& bytes, uint64_t floor = 0) {
    auto r = verify(bytes, floor);
    return r ? "ok" : std::string(to_string(r.error()));
  }
  // gtest builds a new fixture for each test, so each one signs and verifies with a key of its
  // own.
  Signer signer;
};

TEST_F(PackListTest, AcceptsAValidListAndKeepsItsOrder) {
  json pets = {{"dog-pug", simple_pet('1')}, {"bat-night", simple_pet('4')}};
  // Unknown members are passed over, both here in a pet and below in the body.
  pets["dog-pug"]["extra"] = "ignored";
  json body = list_body(pets, 42);
  body["comment"] = {{"nested", true}};
  auto r = verify(signer.sign(body));
  ASSERT_TRUE(r) << to_string(r.error());
  EXPECT_EQ(r->n, 42u);
  EXPECT_EQ(r->t, 1700000000u);
  ASSERT_EQ(r->pets.size(), 2u);
  // dog-pug was written first, but pets come out sorted by id; files and designs keep the order of
  // their arrays.
  EXPECT_EQ(r->pets.begin()->first, "bat-night");
  const PackEntry& pug = r->pets.at("dog-pug");
  EXPECT_EQ(pug.first, "tan");
  ASSERT_EQ(pug.base.size(), 2u);
  // simple_pet('1') counts its digests up from the letter given: 1 for designs.json, 2 for the
  // model and 3 for the tan coat.
  EXPECT_EQ(pug.base[0], (PackFile{"designs.json", digest_of('1'), 10}));
  EXPECT_EQ(pug.base[1], (PackFile{"model.glb", digest_of('2'), 20}));
  ASSERT_EQ(pug.designs.size(), 2u);
  EXPECT_EQ(pug.designs[0].name, "tan");
  EXPECT_EQ(pug.designs[0].files, (std::vector<PackFile>{{"coats/tan.webp", digest_of('3'), 30}}));
  EXPECT_EQ(pug.designs[1].name, "plain");
  EXPECT_TRUE(pug.designs[1].files.empty());
}

TEST_F(PackListTest, FileLengthLimits) {
  // Padded inside an ignored member to an exact total length.
  auto padded = [&](size_t total) {
    json body = list_body(json::object());
    body["pad"] = "";
    // The length with an empty pad: signature line, newline and body. Each 'x' adds exactly one
    // byte to the JSON and the signature's length does not change, so total - fixed of them reach
    // the total.
    size_t fixed = signer.sign(body).size();
    body["pad"] = std::string(total - fixed, 'x');
    std::string bytes = signer.sign(body);
    EXPECT_EQ(bytes.size(), total);
    return bytes;
  };
  EXPECT_EQ(verdict_of(padded(PACK_LIST_MAX_BYTES)), "ok");
  // The signature is right here, so the length alone makes this Form.
  EXPECT_EQ(verdict_of(padded(PACK_LIST_MAX_BYTES + 1)), "Form");
  EXPECT_EQ(verdict_of(""), "Form");
}

TEST_F(PackListTest, SignatureLineForm) {
  const std::string body = list_body(json::object()).dump() + "\n";
  const std::string good = signer.sign(body);
  const std::string sig = good.substr(0, good.find('\n'));
  // A signature of 64 bytes is 512 bits, which take 86 characters of 6 bits when no "=" is
  // written.
  ASSERT_EQ(sig.size(), 86u);
  auto with_line = [&](const std::string& line) { return verdict_of(line + "\n" + body); };

  EXPECT_EQ(with_line(sig), "ok");
  EXPECT_EQ(with_line(sig + "=="), "ok");
  // Any run of "=" at the end is dropped, even one too long to be real padding.
  EXPECT_EQ(with_line(sig + "====="), "ok");
  EXPECT_EQ(with_line(sig.substr(0, 85)), "Form");                         // 85 characters
  EXPECT_EQ(with_line(sig.substr(0, 85) + "=" + sig.substr(85)), "Form");  // "=" inside
  EXPECT_EQ(with_line(sig + "AA"), "Form");                                // 65 bytes
  EXPECT_EQ(with_line(sig.substr(0, 84)), "Form");                         // 63 bytes
  EXPECT_EQ(with_line(""), "Form");                                        // first line empty
  EXPECT_EQ(with_line(sig + "\r"), "Form");
  EXPECT_EQ(with_line(" " + sig), "Form");
  for (char c : {'+', '/'}) {  // the standard alphabet's characters are not ours
    std::string other = sig;
    other[10] = c;
    EXPECT_EQ(with_line(other), "Form");
  }
  // The last of 86 characters holds 2 bits of the signature and 4 spare bits.
  std::string spare = sig;
  // With its 4 spare bits zero, the last character can only be A, Q, g or w. The next one up (B,
  // R, h or x) is still in the alphabet and sets the lowest spare bit, so only the spare-bit rule
  // can refuse it.
  spare.back() = static_cast<char>(spare.back() + 1);
  EXPECT_EQ(with_line(spare), "Form");
  EXPECT_EQ(verdict_of(body), "Form");  // the body's first line is no signature
  EXPECT_EQ(verdict_of(sig), "Form");   // no newline at all
  EXPECT_EQ(verdict_of(std::string("\xff\xfe") + "\n" + body), "Form");
}

TEST_F(PackListTest, SignatureCoversTheBodyByteForByte) {
  const std::string body = list_body({{"dog-pug", simple_pet()}}).dump() + "\n";
  const std::string good = signer.sign(body);
  // Keeps the newline, so a body can be put straight after it.
  const std::string line = good.substr(0, good.find('\n') + 1);
  EXPECT_EQ(verdict_of(line + body), "ok");
  EXPECT_EQ(verdict_of(line + body.substr(0, body.size() - 1)), "Signature");  // newline gone
  EXPECT_EQ(verdict_of(line + body + "\n"), "Signature");                      // one added
  EXPECT_EQ(verdict_of(line + body + " "), "Signature");
  std::string changed = body;
  // Picks a character that surely differs from the old one. It falls inside the key "pets", so the
  // contents are broken as well; the verdict is still Signature because that is decided first.
  changed[10] = changed[10] == '1' ? '2' : '1';
  EXPECT_EQ(verdict_of(line + changed), "Signature");
  Signer other;
  EXPECT_EQ(verdict_of(other.sign(body)), "Signature");
  // 86 times 'A' is well formed and decodes to 64 zero bytes, so it passes the form check and
  // fails only as a signature.
  EXPECT_EQ(verdict_of(std::string(86, 'A') + "\n" + body), "Signature");
  EXPECT_EQ(verdict_of(line), "Signature");  // an empty body is signed text too
}

TEST_F(PackListTest, VersionAndBodyShape) {
  auto with_v = [&](const json& v) {
    json body = list_body(json::object());
    body["v"] = v;
    return verdict(body);
  };
  EXPECT_EQ(with_v(1), "ok");
  EXPECT_EQ(with_v(2), "Version");
  // 2^53 - 1 is the largest number accepted, so this is still a proper version, only an unknown
  // one. One more breaks the number rule and becomes Content.
  EXPECT_EQ(with_v(9007199254740991ull), "Version");
  EXPECT_EQ(with_v(9007199254740992ull), "Content");
  EXPECT_EQ(with_v(0), "Content");
  // The JSON writer keeps this as "1.0"; a number written with a fraction is refused even when its
  // value is whole.
  EXPECT_EQ(with_v(1.0), "Content");
  EXPECT_EQ(with_v("1"), "Content");
  EXPECT_EQ(with_v(-1), "Content");
  EXPECT_EQ(with_v(nullptr), "Content");
  json no_v = list_body(json::object());
  no_v.erase("v");
  EXPECT_EQ(verdict(no_v), "Content");

  // Written forms the JSON writer would not produce.
  const std::string rest = R"(,"n":1,"t":1,"pets":{}})";
  // The control for the rows below: the same rest passes with a plain 1, so their verdicts come
  // from how "v" is written.
  EXPECT_EQ(verdict_of(signer.sign(std::string(R"({"v":1)") + rest)), "ok");
  EXPECT_EQ(verdict_of(signer.sign(std::string(R"({"v":1.0)") + rest)), "Content");
  EXPECT_EQ(verdict_of(signer.sign(std::string(R"({"v":1e0)") + rest)), "Content");
  EXPECT_EQ(verdict_of(signer.sign(std::string(R"({"v":-0)") + rest)), "Content");
  EXPECT_EQ(verdict_of(signer.sign(std::string(R"({"v":2)") + rest)), "Version");
  EXPECT_EQ(verdict_of(signer.sign(std::string("not json"))), "Content");
  EXPECT_EQ(verdict_of(signer.sign(std::string("[1]"))), "Content");
  EXPECT_EQ(verdict_of(signer.sign(std::string(""))), "Content");
  // A UTF-8 byte order mark before the body is refused, although the signature covers it.
  EXPECT_EQ(verdict_of(signer.sign("\xEF\xBB\xBF" + std::string(R"({"v":1)") + rest)), "Content");
  // A version-2 body need not follow version 1's rules to be a newer format.
  EXPECT_EQ(verdict_of(signer.sign(std::string(R"({"v":2,"pets":[]})"))), "Version");
}

TEST_F(PackListTest, SerialAndTimeRange) {
  // The serial and the time share one range, 1 to 2^53 - 1, so both run through the same cases.
  for (const char* key : {"n", "t"}) {
    auto with = [&](const json& value) {
      json body = list_body(json::object());
      body[key] = value;
      return verdict(body);
    };
    EXPECT_EQ(with(9007199254740991ull), "ok") << key;
    EXPECT_EQ(with(9007199254740992ull), "Content") << key;
    EXPECT_EQ(with(0), "Content") << key;
    EXPECT_EQ(with(1), "ok") << key;
    EXPECT_EQ(with(5.0), "Content") << key;
    EXPECT_EQ(with("5"), "Content") << key;
    json missing = list_body(json::object());
    missing.erase(key);
    EXPECT_EQ(verdict(missing), "Content") << key;
  }
}

TEST_F(PackListTest, FloorDecidesOlder) {
  std::string bytes = signer.sign(list_body(json::object(), 7));
  EXPECT_EQ(verdict_of(bytes, 0), "ok");
  // A serial equal to the floor passes, so the list already held can be verified again.
  EXPECT_EQ(verdict_of(bytes, 7), "ok");
  EXPECT_EQ(verdict_of(bytes, 8), "Older");
  // Content is decided before the floor.
  json bad = list_body({{"Dog", simple_pet()}}, 7);
  // Serial 7 is also under the floor of 8, so this list breaks both rules and the verdict shows
  // which one is decided first.
  EXPECT_EQ(verdict(bad, 8), "Content");
}

TEST_F(PackListTest, PetIdsAndCounts) {
  auto with_pets = [&](const json& pets) { return verdict(list_body(pets)); };
  EXPECT_EQ(with_pets(json::object()), "ok");
  EXPECT_EQ(with_pets({{"abcdefghijklmnop", simple_pet()}}), "ok");  // 16 bytes
  EXPECT_EQ(with_pets({{"abcdefghijklmnopq", simple_pet()}}), "Content");
  // Well formed as an id, but it belongs to the built-in cat, and a list may not name it.
  EXPECT_EQ(with_pets({{"cat-biscuit", simple_pet()}}), "Content");
  EXPECT_EQ(with_pets({{"Dog-pug", simple_pet()}}), "Content");
  EXPECT_EQ(with_pets({{"-dog", simple_pet()}}), "Content");
  EXPECT_EQ(with_pets({{"", simple_pet()}}), "Content");
  // One bad id refuses the whole list, not just that pet.
  EXPECT_EQ(with_pets({{"dog-pug", simple_pet()}, {"dog_x", simple_pet()}}), "Content");
  EXPECT_EQ(with_pets(json::array()), "Content");
  EXPECT_EQ(with_pets({{"dog-pug", "not an entry"}}), "Content");

  auto many = [](size_t count) {
    json pets = json::object();
    // The pets may all carry the same files, because a repeated digest is fine while its size
    // stays the same. The ids stay short, p0 to p512 at most, so only the count is tested.
    for (size_t i = 0; i < count; ++i) pets["p" + std::to_string(i)] = simple_pet();
    return pets;
  };
  EXPECT_EQ(with_pets(many(512)), "ok");
  EXPECT_EQ(with_pets(many(513)), "Content");
}

// One rule per row: the change made to a valid pet, and the verdict.
struct PetCase {
  const char* what;
  // A std::function and not a plain function pointer, because two rows capture designs_of.
  std::function<void(json&)> change;
  const char* expected;
};

TEST_F(PackListTest, PetEntryRules) {
  auto designs_of = [](size_t count) {
    json d = json::array();
    for (size_t i = 0; i < count; ++i)
      d.push_back(json::array({"d" + std::to_string(i), json::array()}));
    return d;
  };
  const PetCase cases[] = {
      {"unchanged", [](json&) {}, "ok"},
      {"designs.json only in a design",
       [](json& p) {
         // Index 0 is designs.json. The next line puts the same file into the second design, so
         // its place is the only thing wrong.
         p["base"].erase(0);
         p["designs"][1][1].push_back(file("designs.json", digest_of('1'), 10));
       },
       "Content"},
      {"no base", [](json& p) { p.erase("base"); }, "Content"},
      {"path in base and a design",
       [](json& p) { p["designs"][1][1].push_back(file("model.glb", digest_of('9'), 5)); },
       "Content"},
      {"path twice in base",
       [](json& p) { p["base"].push_back(file("model.glb", digest_of('2'), 20)); }, "Content"},
      {"same name twice", [](json& p) { p["designs"][1][0] = "tan"; }, "Content"},
      {"no designs", [](json& p) { p["designs"] = json::array(); }, "Content"},
      {"64 designs",
       [&](json& p) {
         p["designs"] = designs_of(64);
         // "first" must name a design of the pet and "tan" is gone, so it moves to the last of d0
         // to d63.
         p["first"] = "d63";
       },
       "ok"},
      {"65 designs",
       [&](json& p) {
         p["designs"] = designs_of(65);
         // Names a design that exists, which leaves the count of 65 as the only fault.
         p["first"] = "d0";
       },
       "Content"},
      {"first names no design", [](json& p) { p["first"] = "black"; }, "Content"},
      {"first missing", [](json& p) { p.erase("first"); }, "Content"},
      {"first not text", [](json& p) { p["first"] = 1; }, "Content"},
      {"design of three elements", [](json& p) { p["designs"][1].push_back(1); }, "Content"},
      {"design as object",
       [](json& p) {
         // nlohmann turns a list of pairs that start with text into an object, here
         // {"name":"plain"}.
         p["designs"][1] = {{"name", "plain"}};
       },
       "Content"},
      {"design name with capital", [](json& p) { p["designs"][1][0] = "Plain"; }, "Content"},
      {"design name beginning with -", [](json& p) { p["designs"][1][0] = "-plain"; }, "Content"},
      {"design name of 64 bytes", [](json& p) { p["designs"][1][0] = std::string(64, 'a'); }, "ok"},
      {"design name of 65 bytes", [](json& p) { p["designs"][1][0] = std::string(65, 'a'); },
       "Content"},
      {"empty design name", [](json& p) { p["designs"][1][0] = ""; }, "Content"},
      {"file of two elements",
       [](json& p) {
         p["base"][1] = json::array({"model.glb", digest_of('2')});
       },
       "Content"},
      {"base as object", [](json& p) { p["base"] = json::object(); }, "Content"},
  };
  for (const auto& c : cases) {
    // Built anew for each row, so that one change does not carry into the next.
    json pet = simple_pet();
    c.change(pet);
    EXPECT_EQ(verdict(list_body({{"dog-pug", pet}})), c.expected) << c.what;
  }
}

TEST_F(PackListTest, FileRules) {
  // The arguments are json so that a row can pass a value of the wrong type. The file goes into
  // the "plain" design, which starts out empty.
  auto with_file = [&](const json& path, const json& digest, const json& size) {
    json pet = simple_pet();
    pet["designs"][1][1].push_back(json::array({path, digest, size}));
    return verdict(list_body({{"dog-pug", pet}}));
  };
  // simple_pet() uses the digests 1, 2 and 3, so this one can take any size without clashing with
  // a file already listed.
  const std::string d = digest_of('a');
  // 1 + 94 + 1 = 96 bytes, the longest segment allowed between slashes.
  const std::string seg96 = "a" + std::string(94, 'b') + "c";
  struct Row {
    json path;
    json digest;
    json size;
    const char* expected;
  };
  const Row rows[] = {
      {"models/my-dog_v2.1/body.glb", d, 5, "ok"},
      {seg96, d, 5, "ok"},
      {seg96 + "d", d, 5, "Content"},  // 97-byte segment
      {std::string(100, 'a') + "/" + std::string(10, 'b'), d, 5, "Content"},
      {"a//b", d, 5, "Content"},
      {"/a", d, 5, "Content"},
      {"a/", d, 5, "Content"},
      {".a", d, 5, "Content"},
      {"-a", d, 5, "Content"},
      {"a.", d, 5, "Content"},
      {"a/../b", d, 5, "Content"},
      {"a/./b", d, 5, "Content"},
      {"", d, 5, "Content"},
      {"a b", d, 5, "Content"},
      {"a\\b", d, 5, "Content"},
      {"caf\xC3\xA9", d, 5, "Content"},
      {1, d, 5, "Content"},
      {"x", std::string(64, 'A'), 5, "Content"},
      {"x", std::string(63, 'a'), 5, "Content"},
      {"x", std::string(65, 'a'), 5, "Content"},
      {"x", std::string(63, 'a') + "g", 5, "Content"},
      {"x", 5, 5, "Content"},
      {"x", d, 0, "Content"},
      {"x", d, 1, "ok"},
      {"x", d, 1073741824ull, "ok"},
      {"x", d, 1073741825ull, "Content"},
      {"x", d, 5.0, "Content"},
      {"x", d, -5, "Content"},
      {"x", d, "5", "Content"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(with_file(r.path, r.digest, r.size), r.expected) << r.path.dump() << " " << r.size;

  // A 200-byte path passes, 201 bytes do not.
  std::string p200 = std::string(96, 'a') + "/" + std::string(96, 'b') + "/" + std::string(6, 'c');
  // 96 + 1 + 96 + 1 + 6 = 200. With one more "c" the last segment is only 7 bytes long, so the
  // total alone breaks the limit.
  ASSERT_EQ(p200.size(), 200u);
  EXPECT_EQ(with_file(p200, d, 5), "ok");
  EXPECT_EQ(with_file(p200 + "c", d, 5), "Content");
}

TEST_F(PackListTest, OneSizePerDigestAcrossTheList) {
  json pet = simple_pet();
  pet["designs"][1][1].push_back(file("again.glb", digest_of('2'), 20));  // same digest, same size
  EXPECT_EQ(verdict(list_body({{"dog-pug", pet}})), "ok");
  // The model already gives this digest the size 20, so 21 contradicts it.
  pet["designs"][1][1].push_back(file("other.glb", digest_of('2'), 21));
  EXPECT_EQ(verdict(list_body({{"dog-pug", pet}})), "Content");

  json a = simple_pet('1');
  json b = simple_pet('4');
  // simple_pet('4') uses the digests 4, 5 and 6, so this file is the only one the two pets share.
  b["designs"][1][1].push_back(file("shared.glb", digest_of('1'), 10));
  EXPECT_EQ(verdict(list_body({{"dog-a", a}, {"dog-b", b}})), "ok");
  // Second design, its file list, first file, third element: the size of shared.glb goes from 10
  // to 11, while the other pet still says 10.
  b["designs"][1][1][0][2] = 11;
  EXPECT_EQ(verdict(list_body({{"dog-a", a}, {"dog-b", b}})), "Content");
}

TEST_F(PackListTest, AtMostTwoThousandPathsPerPet) {
  auto with_paths = [&](size_t count) {
    json pet = simple_pet();
    json& files = pet["designs"][1][1];
    // The limit counts base and design files together. For 2000 this adds f3 to f1999, which is
    // 1997 files; all have the same digest and size, so the rule on sizes stays out of the way.
    for (size_t i = 3; i < count; ++i)  // the pet lists 3 paths already
      files.push_back(file("f" + std::to_string(i), digest_of('e'), 1));
    return verdict(list_body({{"dog-pug", pet}}));
  };
  EXPECT_EQ(with_paths(2000), "ok");
  EXPECT_EQ(with_paths(2001), "Content");
}

TEST(Base64Url, DecodesTheUrlAlphabetStrictly) {
  struct Row {
    const char* in;
    std::optional<std::string> out;
  };
  // "QQ" is 010000 010000: eight bits make "A" and the four left over are zero. "QR" ends in
  // 010001, so a spare bit is set and it is refused. "QUJ" fails the same way with two spare bits.
  const Row rows[] = {
      {"", std::string()},           {"==", std::string()},
      {"QQ", std::string("A")},      {"QQ==", std::string("A")},
      {"QQ=====", std::string("A")}, {"QUI", std::string("AB")},
      {"QUJD", std::string("ABC")},  {"-_8", std::string("\xFB\xFF")},
      {"Q", std::nullopt},                                   // a length of 4k+1
      {"QUJDR", std::nullopt},       {"QR", std::nullopt},   // spare bits set
      {"QUJ", std::nullopt},         {"Q=Q", std::nullopt},  // "=" inside
      {"QQ=A", std::nullopt},        {"+/8", std::nullopt},  // the standard alphabet
      {"QQ\n", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(base64url_decode(r.in), r.out) << r.in;
}

TEST(PetId, Rule) {
  // A digit may come first and a hyphen last; the longest id here has the full 16 bytes.
  for (const char* id : {"a", "dog-beagle", "bfly-tails", "0", "a-", "abcdefghijklmnop"})
    EXPECT_TRUE(is_pet_id(id)) << id;
  for (const char* id :
       {"", "-a", "Dog", "dog_x", "dog.x", "abcdefghijklmnopq", "dog x", "d\xC3\xA9"})
    EXPECT_FALSE(is_pet_id(id)) << id;
}

TEST(PackListKey, ParsesStandardBase64Of32Bytes) {
  Signer s;
  std::string b64 = tools::packs::public_key_base64(s.key);
  // 32 bytes fill ten groups of three with two bytes over, so 11 groups of four characters, the
  // last ending in one "=".
  ASSERT_EQ(b64.size(), 44u);
  auto key = parse_pack_list_key(b64);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, s.public_key());
  EXPECT_FALSE(parse_pack_list_key(""));
  // Only the "=" is cut off. Unlike base64url_decode, this parser insists on the padding.
  EXPECT_FALSE(parse_pack_list_key(b64.substr(0, 43)));
  EXPECT_FALSE(parse_pack_list_key(b64 + "AAAA"));
  EXPECT_FALSE(parse_pack_list_key(b64 + " "));
}

}  // namespace
}  // namespace bw::packs
