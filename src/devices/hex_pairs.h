#pragma once
// Texts of hexadecimal pairs: configuration masks and defaults from the device database,
// and the fields of Intel HEX lines that the preparation takes apart by position.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace slotex::devices {

// Two hexadecimal characters (either case) to one byte; nullopt when they are not two
// hexadecimal digits.
std::optional<std::uint8_t> hexPairValue(std::string_view pair);

// Pair `index` of `text` (characters 2*index and 2*index+1). A missing pair, or one that
// is not two hexadecimal digits, counts as 0xFF, the erased value: it changes nothing
// when ANDed in, and it never clears a bit.
std::uint8_t hexPairAt(std::string_view text, std::size_t index);

// Number of whole pairs in the text.
inline std::size_t hexPairCount(std::string_view text) {
  return text.size() / 2;
}

}  // namespace slotex::devices
