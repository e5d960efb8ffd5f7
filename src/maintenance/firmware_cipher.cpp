/*
 * Wraps Crypto++ for the firmware files: RIPEMD-256 digests, strict Base64, a Blowfish block
 * cipher kept behind a private Impl, and the per-line feedback cipher built on it. FirmwareCipher
 * keys Blowfish with the 32-byte digest of the pass phrase and takes its starting feedback from
 * encrypting a block of 0xFF bytes. EncryptLine and DecryptLine run the same feedback chain and
 * differ only in whether Blowfish encrypts or decrypts each whole block.
 */
#include "maintenance/firmware_cipher.h"

#include <cryptopp/base64.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/filters.h>
#include <cryptopp/ripemd.h>

#include <algorithm>
#include <stdexcept>

namespace slotex::maintenance {

Ripemd256Digest Ripemd256(std::span<const std::uint8_t> data) {
  CryptoPP::RIPEMD256 hash;
  Ripemd256Digest digest{};
  static_assert(sizeof(digest) == CryptoPP::RIPEMD256::DIGESTSIZE);
  hash.CalculateDigest(digest.data(), data.data(), data.size());
  return digest;
}

Ripemd256Digest Ripemd256(std::string_view text) {
  return Ripemd256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string Base64Encode(std::span<const std::uint8_t> data) {
  std::string out;
  CryptoPP::Base64Encoder encoder(new CryptoPP::StringSink(out), /*insertLineBreaks=*/false);
  encoder.Put(data.data(), data.size());
  encoder.MessageEnd();
  return out;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
  // Crypto++'s decoder skips characters outside the alphabet, so the text is checked here
  // first; re-encoding then rejects non-zero unused bits and misplaced padding.
  if (text.size() % 4 != 0) return std::nullopt;
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/' || c == '=';
    if (!ok) return std::nullopt;
  }
  std::string raw;
  CryptoPP::StringSource source(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size(),
                                true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(raw)));
  Bytes bytes(raw.begin(), raw.end());
  // Round trip check: "QR==" decodes to the single byte 0x41 but re-encodes as "QQ==", because its
  // unused low bits are not zero, so it is refused.
  if (Base64Encode(bytes) != text) return std::nullopt;
  return bytes;
}

struct BlowfishBlock::Impl {
  CryptoPP::BlowfishEncryption encrypt;
  CryptoPP::BlowfishDecryption decrypt;
};

BlowfishBlock::BlowfishBlock(std::span<const std::uint8_t> key) : impl_(std::make_unique<Impl>()) {
  // The 32-byte digest FirmwareCipher passes lies inside this range.
  if (key.size() < CryptoPP::Blowfish::MIN_KEYLENGTH ||
      key.size() > CryptoPP::Blowfish::MAX_KEYLENGTH)
    throw std::invalid_argument("Blowfish takes keys of 4 to 56 bytes, not " +
                                std::to_string(key.size()));
  // Crypto++ keeps encryption and decryption as separate objects, so each is keyed with the same
  // bytes.
  impl_->encrypt.SetKey(key.data(), key.size());
  impl_->decrypt.SetKey(key.data(), key.size());
}

BlowfishBlock::~BlowfishBlock() = default;

Block BlowfishBlock::Encrypt(const Block& plain) const {
  Block out;
  impl_->encrypt.ProcessBlock(plain.data(), out.data());
  return out;
}

Block BlowfishBlock::Decrypt(const Block& cipher) const {
  Block out;
  impl_->decrypt.ProcessBlock(cipher.data(), out.data());
  return out;
}

namespace {

Block xorBlocks(const Block& a, const Block& b) {
  Block r;
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
  return r;
}

// Precondition: offset + 8 <= data.size(); both line loops only call it under that condition.
Block blockAt(std::span<const std::uint8_t> data, std::size_t offset) {
  Block b;
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), b.size(), b.begin());
  return b;
}

// The 1 to 7 bytes after the last whole block are XORed with the start of Encrypt(F).
void finishTail(const BlowfishBlock& blowfish, const Block& feedback,
                std::span<const std::uint8_t> in, std::size_t offset, Bytes& out) {
  // A line whose length is a multiple of 8, the empty line included, has no tail.
  if (offset == in.size()) return;
  // The tail always uses Encrypt, in both directions, so the same function serves EncryptLine and
  // DecryptLine.
  const Block stream = blowfish.Encrypt(feedback);
  for (std::size_t i = 0; offset + i < in.size(); ++i)
    out.push_back(static_cast<std::uint8_t>(in[offset + i] ^ stream[i]));
}

}  // namespace

FirmwareCipher::FirmwareCipher(std::string_view passPhrase) : blowfish_(Ripemd256(passPhrase)) {
  Block ones;
  ones.fill(0xFF);
  f0_ = blowfish_.Encrypt(ones);
}

Bytes FirmwareCipher::EncryptLine(std::span<const std::uint8_t> plain) const {
  Bytes out;
  out.reserve(plain.size());
  Block f = f0_;
  std::size_t offset = 0;
  for (; offset + 8 <= plain.size(); offset += 8) {
    const Block c = blowfish_.Encrypt(xorBlocks(blockAt(plain, offset), f));
    out.insert(out.end(), c.begin(), c.end());
    // The feedback folds in the ciphertext block, which DecryptLine also has, so both sides
    // compute the same sequence of F. Example, 11 bytes: one whole block at offset 0, then 3 tail
    // bytes XORed with bytes 0 to 2 of Encrypt(F1), giving 11 bytes out.
    f = xorBlocks(c, f);
  }
  finishTail(blowfish_, f, plain, offset, out);
  return out;
}

Bytes FirmwareCipher::DecryptLine(std::span<const std::uint8_t> cipher) const {
  Bytes out;
  out.reserve(cipher.size());
  Block f = f0_;
  std::size_t offset = 0;
  for (; offset + 8 <= cipher.size(); offset += 8) {
    const Block c = blockAt(cipher, offset);
    const Block p = xorBlocks(blowfish_.Decrypt(c), f);
    out.insert(out.end(), p.begin(), p.end());
    // The ciphertext block c, not the decrypted p, feeds back, matching EncryptLine.
    f = xorBlocks(c, f);
  }
  finishTail(blowfish_, f, cipher, offset, out);
  return out;
}

}  // namespace slotex::maintenance
