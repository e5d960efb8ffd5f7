/*
 * Gives THexList its range-checked accessors and the loader's exception. SetSize resizes data_ and
 * status_ together, but each accessor checks the address against its own array and throws
 * EISPException with the address as eight hex digits. LastUsedAddress rounds its result up to a
 * whole 16-byte line.
 */
#include "hexfile/hex_list.h"

#include <algorithm>

#include "ui/dialogs.h"
#include "util/text.h"

namespace slotex::hexfile {

EISPException::EISPException(const std::string& message, std::string detail1, std::string detail2,
                             bool showNow, ui::Dialogs* dialogs)
    : std::runtime_error(message), detail1_(std::move(detail1)), detail2_(std::move(detail2)) {
  // The message is shown only when both the flag and a Dialogs are given; the exception is
  // constructed either way.
  if (showNow && dialogs != nullptr) dialogs->error(message);
}

namespace {

// The address as 8 upper-case hexadecimal digits (more when it does not fit in 8).
std::string hex8(std::uint64_t address) {
  return util::hexDigits(address, 8);
}

}  // namespace

void THexList::SetSize(std::uint32_t count) {
  data_.resize(count);
  status_.resize(count);
  // Elements kept by the resize are reset too, so no old contents survive.
  Clear();
}

void THexList::Clear() {
  std::fill(data_.begin(), data_.end(), kErased);
  std::fill(status_.begin(), status_.end(), TProgStatus{ps_normal});
}

std::uint8_t THexList::GetValue(std::uint32_t address) const {
  if (address >= data_.size())
    throw EISPException(std::string(ClassName) + ":GetValue:" + hex8(address) + " out of range");
  return data_[address];
}

void THexList::SetValue(std::uint32_t address, std::uint8_t value) {
  if (address >= data_.size()) ThrowSetValueRange(address);
  data_[address] = value;
}

void THexList::ThrowSetValueRange(std::uint64_t address) {
  throw EISPException("Set Value of Address: " + hex8(address) + " out of range");
}

TProgStatus THexList::GetStatus(std::uint32_t address) const {
  if (address >= status_.size())
    throw EISPException(std::string(ClassName) + ":GetStatus:" + hex8(address) + " out of range");
  return status_[address];
}

void THexList::SetStatus(std::uint32_t address, TProgStatus status) {
  if (address >= status_.size())
    throw EISPException("Set Status of Address: " + hex8(address) + " out of range");
  status_[address] = status;
}

std::int32_t THexList::LastUsedAddress() const {
  for (std::size_t i = data_.size(); i-- > 0;) {
    // The highest non-0xFF byte at 0x1234 gives 0x123F; lineCount then covers 0x123F / 16 + 1 =
    // 0x124 lines.
    if (data_[i] != kErased) return static_cast<std::int32_t>(i | 0xF);
  }
  return -1;
}

}  // namespace slotex::hexfile
