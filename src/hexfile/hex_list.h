#pragma once
// THexList: the one container for any block of target memory (a user's HEX file, one
// memory space split out of it, a slot header or image, a firmware image). A dense,
// zero-based byte array of a size set by its owner, erased value 0xFF, with a parallel
// per-address programming status.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace slotex::ui {
class Dialogs;
}

namespace slotex::hexfile {

// The memory image's and hex loader's own exception. The connection layer has another
// class of the same name; the hex loader catches only this one.
class EISPException : public std::runtime_error {
 public:
  // With `showNow` set and a Dialogs given, the message is shown at once in an error box.
  explicit EISPException(const std::string& message, std::string detail1 = {},
                         std::string detail2 = {}, bool showNow = false,
                         ui::Dialogs* dialogs = nullptr);
  const std::string& detail1() const { return detail1_; }
  const std::string& detail2() const { return detail2_; }

 private:
  std::string detail1_;
  std::string detail2_;
};

// Set over the programming states, one bit each (bit 0 ps_normal ... bit 4 ps_read).
enum TProgStatusBit : std::uint8_t {
  ps_normal = 1 << 0,
  ps_programmed = 1 << 1,
  ps_verified = 1 << 2,
  ps_failed = 1 << 3,
  ps_read = 1 << 4,
};
using TProgStatus = std::uint8_t;

inline constexpr std::uint8_t kErased = 0xFF;

class THexList {
 public:
  static constexpr const char* ClassName = "THexList";

  THexList() = default;

  std::uint32_t Size() const { return static_cast<std::uint32_t>(data_.size()); }
  // New length for both arrays, then Clear: earlier contents are lost even when the
  // size is unchanged.
  void SetSize(std::uint32_t count);
  // Every address: 0xFF, status {ps_normal}.
  void Clear();

  std::uint8_t GetValue(std::uint32_t address) const;
  void SetValue(std::uint32_t address, std::uint8_t value);
  TProgStatus GetStatus(std::uint32_t address) const;
  void SetStatus(std::uint32_t address, TProgStatus status);

  // The last address of the 16-byte line that holds the highest non-0xFF byte, or -1 when
  // every byte is 0xFF (or the size is 0).
  std::int32_t LastUsedAddress() const;

  // Direct access for block transfers; no range check.
  std::uint8_t* DataPointer(std::uint32_t address) { return data_.data() + address; }
  const std::uint8_t* DataPointer(std::uint32_t address) const { return data_.data() + address; }

  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string name) { fileName_ = std::move(name); }

  // The range error a SetValue at `address` raises; readers use it for addresses beyond
  // 32 bits as well.
  [[noreturn]] static void ThrowSetValueRange(std::uint64_t address);

 private:
  std::string fileName_;
  std::vector<TProgStatus> status_;
  std::vector<std::uint8_t> data_;
};

}  // namespace slotex::hexfile
