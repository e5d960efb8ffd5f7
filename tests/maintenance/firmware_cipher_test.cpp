/*
 * Checks the primitives the firmware file format is built on, and the line cipher made from them.
 * RIPEMD-256 and Blowfish are checked against fixed known-answer vectors. Base64 is checked both
 * ways and against text it must refuse. FirmwareCipher keys a BlowfishBlock with the Ripemd256
 * digest of its pass phrase and encrypts each line on its own in a feedback mode without padding.
 * The small helpers only convert between hex text, byte vectors and 8-byte blocks.
 */
#include "maintenance/firmware_cipher.h"

#include <gtest/gtest.h>

#include <string>

namespace slotex::maintenance {
namespace {

// Reads two digits at a time; a trailing odd digit is skipped because the loop needs i + 1 < size,
// so "0A1" gives {0x0A}.
Bytes fromHex(std::string_view hex) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return b;
}

// Writes two upper-case digits per byte, for example 0x9D as "9D", for a Block and for Bytes
// alike.
template <typename Range>
std::string toHex(const Range& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 0xF];
  }
  return s;
}

// Bytes beyond those given stay zero; every caller here passes exactly 16 digits.
Block blockOf(std::string_view hex) {
  const Bytes b = fromHex(hex);
  Block block{};
  std::copy(b.begin(), b.end(), block.begin());
  return block;
}

Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The test vectors published by the digest's authors.
TEST(Ripemd256, PublishedTestVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  // The cases include the empty message and a million 'a' characters, which runs through many
  // compression blocks.
  const Case cases[] = {
      {"", "02BA4C4E5F8ECD1877FC52D64D30E37A2D9774FB1E5D026380AE0168E3C5522D"},
      {"a", "F9333E45D857F5D90A91BAB70A1EBA0CFB1BE4B0783C9ACFCD883A9134692925"},
      {"abc", "AFBD6E228B9D8CBBCEF5CA2D03E6DBA10AC0BC7DCBE4680E1E42D2E975459B65"},
      {"message digest", "87E971759A1CE47A514D5C914C392C9018C7C46BC14465554AFCDF54A5070C0E"},
      {"abcdefghijklmnopqrstuvwxyz",
       "649D3034751EA216776BF9A18ACC81BC7896118A5197968782DD1FD97D8D5133"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "3843045583AAC6C8C8D9128573E7A9809AFB2A0F34CCC36EA9E72F16F6368E3F"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "5740A408AC16B720B84424AE931CBB1FE363D1D0BF4017F1A89F7EA6DE77A0B8"},
      {[] {
         std::string s;
         for (int i = 0; i < 8; ++i) s += "1234567890";
         return s;
       }(),
       "06FDCC7A409548AAF91368C06A6275B553E3F099BF0EA4EDFD6778DF89A890DD"},
      {std::string(1000000, 'a'),
       "AC953744E10E31514C150D4D8D7B677342E33399788296E43AE4850CE4F97978"},
  };
  // Only the first 30 characters are printed on failure, so the long message does not flood the
  // output.
  for (const auto& c : cases)
    EXPECT_EQ(toHex(Ripemd256(c.message)), c.digest) << c.message.substr(0, 30);
}

// Eric Young's published Blowfish vectors (the ECB table and the variable key length table,
// whose keys are prefixes of one 24-byte key).
TEST(Blowfish, PublishedTestVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  // Each vector is checked in both directions. The keys are 8 bytes long except the last three,
  // which are 4, 16 and 24 bytes.
  const Case cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
      {"F0E1D2C3", "FEDCBA9876543210", "BE1E639408640F05"},
      {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
      {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
  };
  for (const auto& c : cases) {
    const BlowfishBlock blowfish(fromHex(c.key));
    EXPECT_EQ(toHex(blowfish.Encrypt(blockOf(c.plain))), c.cipher) << c.key;
    EXPECT_EQ(toHex(blowfish.Decrypt(blockOf(c.cipher))), c.plain) << c.key;
  }
}

// Keys of 3 and 57 bytes are refused and 56 is taken; the 4-byte vector above shows 4 is taken
// too.
TEST(Blowfish, RefusesKeyLengthsItDoesNotTake) {
  EXPECT_THROW(BlowfishBlock(Bytes(3, 0)), std::invalid_argument);
  EXPECT_THROW(BlowfishBlock(Bytes(57, 0)), std::invalid_argument);
  EXPECT_NO_THROW(BlowfishBlock(Bytes(56, 0)));
}

// RFC 4648's test vectors.
TEST(Base64, KnownAnswersBothWays) {
  // The padding follows the length: 1 byte gives 2 characters and "==", 2 bytes give 3 and "=", 3
  // bytes give 4 and none.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(Base64Encode(bytesOf(plain)), text);
    const auto decoded = Base64Decode(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, bytesOf(plain));
  }
  // Bytes above 0x7F use "+" and "/", and a long text gets no line breaks.
  EXPECT_EQ(Base64Encode(Bytes{0xFB, 0xFF, 0xBF}), "+/+/");
  // 60 bytes encode to 80 characters, long enough that a line-wrapping encoder would break the
  // line.
  EXPECT_EQ(Base64Encode(Bytes(60, 0)).find('\n'), std::string::npos);
}

// The refused texts have short padding, whitespace, characters outside the alphabet, "=" before
// the end, or unused bits that are set. In "Zh==", 'h' is 100001, so the bits after the single
// byte are 0001 and not zero.
TEST(Base64, RejectsTextThatIsNotCanonical) {
  for (const char* bad :
       {"Zg=", "Zg", "Zm9v\n", " Zm9v", "Zm9v*", "Zm=v", "Zh==", "Zm9=Zm9v", "Zm-_"})
    EXPECT_FALSE(Base64Decode(bad)) << bad;
}

// Reference ciphertexts under the loader's pass phrase, computed by a separate
// implementation of the mode written from its description (not by this code).
TEST(FirmwareCipher, MatchesReferenceCiphertexts) {
  // A default-constructed cipher uses kFirmwarePassPhrase, as the digest check and the later tests
  // show.
  const FirmwareCipher cipher;
  EXPECT_EQ(toHex(Ripemd256(kFirmwarePassPhrase)),
            "1FA9184A1BC4BAAF0576D331011D3CFD2C25E994943A14205D0A4700F1E84DCD");
  // The initial feedback is checked apart from the lines, so a failure separates key setup from
  // line handling. It equals the encryption of an all-0xFF block.
  EXPECT_EQ(toHex(cipher.InitialFeedback()), "9D2FD722B2D257C4");
  // Each ciphertext is as long as its plaintext: "E2" gives 2 bytes. The 43-character record line
  // covers five whole blocks and a 3-byte tail.
  const std::pair<std::string, std::string> cases[] = {
      {"E2", "80B0"},
      {":00000001FF", "27D1F1DBB3B1B5D7B78876"},
      {":100000000C9434000C9446000C9446000C94460070",
       "5F625487FB99D1ECCB669F753F40BC56F5618FBDCF3E909D22C66F47AB9FD9A3C6D5ACAEFCC937F06939A9"},
  };
  for (const auto& [plain, encrypted] : cases) {
    EXPECT_EQ(toHex(cipher.EncryptLine(bytesOf(plain))), encrypted) << plain;
    EXPECT_EQ(cipher.DecryptLine(fromHex(encrypted)), bytesOf(plain)) << plain;
  }
}

// The feedback after a whole block is C XOR F, not C as in CBC: spelt out block by block
// with the bare block cipher, on a line of two whole blocks and a 3-byte tail.
TEST(FirmwareCipher, FeedbackIsCiphertextXorPreviousFeedback) {
  const FirmwareCipher cipher;
  const BlowfishBlock blowfish(Ripemd256(kFirmwarePassPhrase));
  const auto xorOf = [](const Block& a, const Block& b) {
    Block r;
    for (int i = 0; i < 8; ++i) r[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
    return r;
  };
  // These are 21 bytes: two whole blocks and a 5-byte tail.
  const Bytes cipherText = fromHex("00112233445566778899AABBCCDDEEFF0102030405");
  Block c1, c2;
  std::copy_n(cipherText.begin(), 8, c1.begin());
  std::copy_n(cipherText.begin() + 8, 8, c2.begin());

  // F0 is E(FF..FF). Then P1 = D(C1) ^ F0, F1 = C1 ^ F0, P2 = D(C2) ^ F1 and F2 = C2 ^ F1. The
  // tail is XORed with the first 5 bytes of E(F2).
  Block f = blowfish.Encrypt(blockOf("FFFFFFFFFFFFFFFF"));
  const Block p1 = xorOf(blowfish.Decrypt(c1), f);
  f = xorOf(c1, f);
  const Block p2 = xorOf(blowfish.Decrypt(c2), f);
  f = xorOf(c2, f);
  const Block stream = blowfish.Encrypt(f);
  Bytes expected(p1.begin(), p1.end());
  expected.insert(expected.end(), p2.begin(), p2.end());
  for (int i = 0; i < 5; ++i) expected.push_back(cipherText[16 + i] ^ stream[i]);

  EXPECT_EQ(cipher.DecryptLine(cipherText), expected);
  // Encrypting the derived plaintext must give back the same ciphertext, so both directions follow
  // the same feedback rule.
  EXPECT_EQ(cipher.EncryptLine(expected), cipherText);
}

TEST(FirmwareCipher, EveryLengthRoundTripsWithoutPadding) {
  const FirmwareCipher cipher;
  // The lengths sit around multiples of the 8-byte block, and 43 is the length of a 16-byte record
  // line.
  for (std::size_t length : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 23, 24, 25, 43}) {
    Bytes plain(length);
    for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<std::uint8_t>(i * 37 + 1);
    const Bytes encrypted = cipher.EncryptLine(plain);
    EXPECT_EQ(encrypted.size(), length);
    // An empty line encrypts to an empty line, equal to its plaintext, so only non-empty lines
    // must differ.
    if (length > 0) {
      EXPECT_NE(encrypted, plain) << length;
    }
    EXPECT_EQ(cipher.DecryptLine(encrypted), plain) << length;
  }
}

TEST(FirmwareCipher, EveryLineStartsFromTheSameFeedback) {
  // The cipher is const, and encrypting another line in between leaves the result unchanged, so no
  // state carries over between lines.
  const FirmwareCipher cipher;
  const Bytes line = bytesOf(":10001000FFCF0E9446000C9446000C9446000C94A1");
  const Bytes first = cipher.EncryptLine(line);
  cipher.EncryptLine(bytesOf("something else in between"));
  EXPECT_EQ(cipher.EncryptLine(line), first);
  // A line's first block depends only on that block, so lines that share a start share a
  // ciphertext start, and differ after it.
  const Bytes other = cipher.EncryptLine(bytesOf(":10001000FFCF0E9446000C9446000C9446000C94A2"));
  // The two lines differ only in their last character, at index 42. So the first 40 bytes, five
  // whole blocks, agree, and only the 3-byte tail differs.
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 40, other.begin()));
  EXPECT_NE(first, other);
}

TEST(FirmwareCipher, AnotherPassPhraseGivesAnotherCipher) {
  const Bytes line = bytesOf("E2");
  // Another pass phrase gives another digest and so another Blowfish key; even a 2-byte line
  // encrypts differently.
  EXPECT_NE(FirmwareCipher("another phrase").EncryptLine(line), FirmwareCipher().EncryptLine(line));
}

}  // namespace
}  // namespace slotex::maintenance
