// The host of an https URL, parsed the way browsers parse it: percent-decoded, mapped to ASCII
// by the international domain name rules, lower-cased and checked for characters a host may
// not hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bw::net {

// The domain in its normalised (ASCII, lower-case) form, or nullopt when the text is no
// domain. IP addresses (an IPv6 literal in brackets, or a last label that is a number) are
// refused as well: no address the program talks to is one.
std::optional<std::string> parse_domain(std::string_view text);

}  // namespace bw::net
