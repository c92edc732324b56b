#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qe {

// Standard base64 with '=' padding; whitespace is skipped. False on any other byte, data
// after the padding, or a length that is not a whole number of groups.
bool decodeBase64(std::string_view text, std::vector<uint8_t>& out);

} // namespace qe
