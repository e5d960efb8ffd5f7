#pragma once
// The hex format family as a table: one check, one reader and one writer per format.

#include <string>

#include "hexfile/format_support.h"

namespace slotex::hexfile::detail {

// A check returns its detection code when the whole file follows its rules, else 0.
using CheckFn = int (*)(const Lines& lines, bool ignoreChecksums);
using ReadFn = void (*)(const Lines& lines, ByteSink& sink);
// A writer appends the file's text (or bytes) to `out`; false when the image cannot be
// written in that format. The image's range error may also escape from it.
using WriteFn = bool (*)(const THexList& image, std::string& out);

int checkIntel(const Lines&, bool ignoreChecksums);
void readIntel(const Lines&, ByteSink&);
bool writeIntel(const THexList&, std::string&);

int checkMotorola(const Lines&, bool ignoreChecksums);
void readMotorola(const Lines&, ByteSink&);
bool writeMotorola(const THexList&, std::string&);

int checkTekExtended(const Lines&, bool ignoreChecksums);
void readTekExtended(const Lines&, ByteSink&);
bool writeTekExtended(const THexList&, std::string&);

int checkTektronix(const Lines&, bool ignoreChecksums);
void readTektronix(const Lines&, ByteSink&);
bool writeTektronix(const THexList&, std::string&);

int checkWordByteList(const Lines&, bool ignoreChecksums);
void readWordList(const Lines&, ByteSink&);
void readByteList(const Lines&, ByteSink&);
bool writeList(const THexList&, std::string&);

int checkBitList(const Lines&, bool ignoreChecksums);
void readBitList(const Lines&, ByteSink&);
bool writeBitList(const THexList&, std::string&);

bool writeBinary(const THexList&, std::string&);

}  // namespace slotex::hexfile::detail
