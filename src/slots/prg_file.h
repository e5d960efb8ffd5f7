#pragma once
// Whole-unit image files (.prg): an Intel HEX image of the programmer's dataflash from
// address 0, one block per slot, each block starting with its slot header. The file has
// no type tag; the programmer type it was made on is read from its first header.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hexfile/hex_list.h"

namespace slotex::slots {

inline constexpr const char* kPrgWrongType =
    "PRG File Created With Different Programmer Type\r\rCan not load it. Closing... ";
inline constexpr const char* kPrgNotRover = "File is not correct for Rover programmer";
// The programmer type a (non-Rover) unit file was made on, from its first header's byte 4
// (high byte of the slot page count) and byte 1 (high byte of the next-slot page), judged
// for the connected programmer's type and controller signature.
int PrgFileType(std::uint8_t pageCountHigh, std::uint8_t nextPageHigh, int connectedType,
                std::string_view connectedSignature);

// What the first next-slot page of a file says to a Rover programmer.
enum class RoverPrgLayout {
  Pages256,   // 1,032: written as it is
  Pages1024,  // 258: made in 1,024-byte pages, converted before writing
  Unusable,
};
RoverPrgLayout RoverLayout(std::uint16_t firstNextPage);

// The next-slot page of an image's first header; 0 when the image is too short to hold it.
std::uint16_t FirstNextPage(const hexfile::THexList& image);

// Converts a Rover file in 1,024-byte pages to 256-byte pages: every slot header of a
// block that starts below the highest non-blank byte gets its next-slot page multiplied
// by 4 and its header checksum recomputed. Blocks whose first bytes are no slot header
// (byte 2 not 0) are left as they are. Returns the number of headers converted.
int ConvertRoverPrg(hexfile::THexList& image, std::uint32_t blockBytes);

// The unit file check of a Load Unit on the connected programmer: nullopt when the file
// may be written (a Rover file in 1,024-byte pages converted in place), else the message.
std::optional<std::string> CheckPrgImage(hexfile::THexList& image, int connectedType,
                                         std::string_view connectedSignature,
                                         std::uint32_t blockBytes);

// The page count of the load entry: the highest non-blank address, taken to the end of
// its 16-byte line, divided by the page size, plus 1. 0 for an all-blank image.
std::uint32_t PrgLoadPageCount(const hexfile::THexList& image, std::uint32_t pageSize);

}  // namespace slotex::slots
