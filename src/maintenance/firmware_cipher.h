#pragma once
// The cryptography of the programmer's firmware files: the RIPEMD-256 digest, Base64 text,
// the Blowfish block cipher and the per-line feedback mode the files are encrypted with.
// Crypto++ does the work; its headers stay inside this library.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slotex::maintenance {

using Bytes = std::vector<std::uint8_t>;
using Ripemd256Digest = std::array<std::uint8_t, 32>;
using Block = std::array<std::uint8_t, 8>;

Ripemd256Digest Ripemd256(std::span<const std::uint8_t> data);
Ripemd256Digest Ripemd256(std::string_view text);

// Standard alphabet, "=" padding, no line breaks.
std::string Base64Encode(std::span<const std::uint8_t> data);
// The bytes of a canonical Base64 text (standard alphabet, "=" padding, no white space, no
// stray characters, unused bits zero); nullopt for anything else.
std::optional<Bytes> Base64Decode(std::string_view text);

// Blowfish as published: 64-bit block, 16 rounds, big-endian within the block; keys of 4 to
// 56 bytes.
class BlowfishBlock {
 public:
  // Throws std::invalid_argument for a key length Blowfish does not take.
  explicit BlowfishBlock(std::span<const std::uint8_t> key);
  ~BlowfishBlock();
  BlowfishBlock(const BlowfishBlock&) = delete;
  BlowfishBlock& operator=(const BlowfishBlock&) = delete;

  Block Encrypt(const Block& plain) const;
  Block Decrypt(const Block& cipher) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The loader's constant from which the firmware file key is derived.
inline constexpr std::string_view kFirmwarePassPhrase = "Marigold lantern quartz ferry 7F3";

// The firmware files' line cipher. The key is the RIPEMD-256 digest of the pass phrase.
// Every line starts again from F0 = Encrypt(FF x 8), so identical lines encrypt
// identically and a line decrypts without the others. For each whole block the feedback
// becomes C XOR F (not C alone, as in CBC); 1 to 7 trailing bytes are XORed with the first
// bytes of Encrypt(F). There is no padding: a ciphertext is exactly as long as its plain
// text.
class FirmwareCipher {
 public:
  explicit FirmwareCipher(std::string_view passPhrase = kFirmwarePassPhrase);

  Bytes EncryptLine(std::span<const std::uint8_t> plain) const;
  Bytes DecryptLine(std::span<const std::uint8_t> cipher) const;

  const Block& InitialFeedback() const { return f0_; }

 private:
  BlowfishBlock blowfish_;
  Block f0_{};
};

}  // namespace slotex::maintenance
