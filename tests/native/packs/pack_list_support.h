// Test support: pack lists built as JSON and signed with a key the test makes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "pack_maker.h"
#include "packs/pack_list.h"

namespace bw::packs::testing {

using nlohmann::json;

// A 64-character digest made of one repeated hex character.
inline std::string digest_of(char c) { return std::string(64, c); }

inline json file(const std::string& path, const std::string& digest, uint64_t size) {
  return json::array({path, digest, size});
}

// A pet with designs.json and a model as base files and two designs, "tan" first.
inline json simple_pet(char d = '1') {
  return {{"base", json::array({file("designs.json", digest_of(d), 10),
                                file("model.glb", digest_of(d + 1), 20)})},
          {"designs",
           json::array(
               {json::array({"tan", json::array({file("coats/tan.webp", digest_of(d + 2), 30)})}),
                json::array({"plain", json::array()})})},
          {"first", "tan"}};
}

inline json list_body(json pets, uint64_t n = 1) {
  return {{"v", 1}, {"n", n}, {"t", 1700000000}, {"pets", std::move(pets)}};
}

struct Signer {
  tools::packs::SigningKey key = tools::packs::generate_key();
  PackListKey public_key() const { return key.public_key; }
  std::string sign(const std::string& body) const {
    return tools::packs::sign_pack_list(body, key);
  }
  std::string sign(const json& body) const { return sign(body.dump() + "\n"); }
};

}  // namespace bw::packs::testing
