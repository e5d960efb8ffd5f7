#pragma once
// Reading slot headers back: what a stored header says in words, and every slot of a
// whole-unit image (.prg) with both of its checksums checked. Used by the offline
// inspection of unit files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hexfile/hex_list.h"
#include "slots/slot_build.h"
#include "slots/slot_image.h"

namespace slotex::slots {

struct DecodedSlot {
  int number = 0;            // 1-based block number in the image
  std::uint32_t offset = 0;  // first byte of the block
  std::uint32_t nextPage = 0;
  std::uint32_t pageCount = 0;
  std::string name;      // header bytes 6..37, trailing blanks removed
  bool empty = false;    // a deleted slot
  std::string fileName;  // filtered, trimmed
  std::string device;    // filtered, trimmed
  std::string family;    // the family the option bits belong to
  std::string deviceId;  // four hex digits
  std::uint32_t codeLength = 0;
  std::uint32_t codeSpace = 0;
  std::uint32_t dataLength = 0;
  std::uint32_t dataPosition = 0;
  std::uint8_t optionByte = 0, algorithmByte = 0, modeByte = 0, lockByte = 0, countByte = 0;
  std::vector<std::string> options;  // the option, mode, lock and count bits in words
  bool locked = false;
  std::optional<std::uint16_t> countLimit;
  int ledRepeat = 0;
  std::string voltage;
  std::string config;  // configuration bytes as hex pairs
  bool headerChecksumOk = false;
  // nullopt when the slot carries no code checksum (a deleted slot).
  std::optional<bool> codeChecksumOk;
};

// The family a stored header was built for, judged from its marker bits.
std::string HeaderFamily(const SlotHeader& header);

// One header in words; `code` points at the bytes that follow it in the slot (up to
// `available` of them) for the code checksum.
DecodedSlot DecodeSlotHeader(const SlotHeader& header, const std::uint8_t* code,
                             std::uint32_t available);

struct PrgInspection {
  int layoutType = 0;  // a programmer type of the layout: 0 single, 2 eight-slot, 3 Rover
  std::string layout;  // the layout in words
  SlotGeometry geometry;
  bool rover1024 = false;  // a Rover file in 1,024-byte pages
  std::vector<DecodedSlot> slots;
};

// The slot layout a unit file was made with, from its first header: a Rover file's first
// pointer is 1,032 or 258; eight-slot files store 512-page slots; the rest are single.
int InferPrgLayout(const hexfile::THexList& image);

// Every slot of a unit image, in block order, up to the first block that holds no slot
// header. `programmerType` (0..6) overrides the inferred layout.
PrgInspection InspectPrg(const hexfile::THexList& image, std::optional<int> programmerType);

}  // namespace slotex::slots
