/*
 * Builds directory entries from raw slot headers and keeps them in a list that owns them,
 * searchable by file name, by name or by both. filterHeaderText blanks the bytes the programmer
 * cannot show but keeps each field's width. Each change to the list refreshes EntryCount, and each
 * index it takes is bounds-checked with std::out_of_range. Find walks from a start index in either
 * direction and compares through matches, which trims and optionally upper-cases both sides.
 */
#include "connection/program_entry.h"

#include <stdexcept>

#include "util/text.h"

namespace slotex::connection {

namespace {

// Accepted: '-' '.', the digits, '@' to ']', '_' and 'a' to '}'; the blank itself, '/' and ':' are
// not, so they come out as blanks.
bool shownOnProgrammer(std::uint8_t c) {
  return (c >= 0x2D && c <= 0x2E) || (c >= 0x30 && c <= 0x39) || (c >= 0x40 && c <= 0x5D) ||
         c == 0x5F || (c >= 0x61 && c <= 0x7D);
}

// The file name part of a path written with either separator.
std::string_view fileNamePart(std::string_view path) {
  // ':' counts as a separator too, so "C:prog.hex" gives "prog.hex"; text with no separator is
  // returned whole.
  auto slash = path.find_last_of("\\/:");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool matches(std::string_view field, std::string_view text, bool caseSensitive, bool contains) {
  field = util::trimRight(field);
  // In contains mode the text keeps its trailing blanks: "ES " is not found in a field "TEST    ",
  // because the field is trimmed to "TEST", while the equality test on "TEST " succeeds.
  if (!contains) text = util::trimRight(text);
  std::string f = caseSensitive ? std::string(field) : util::upperCase(field);
  std::string t = caseSensitive ? std::string(text) : util::upperCase(text);
  return contains ? f.find(t) != std::string::npos : f == t;
}

}  // namespace

std::string filterHeaderText(const std::uint8_t* bytes, std::size_t count) {
  // Starting from all blanks keeps the result exactly `count` long, so a rejected byte still holds
  // its position.
  std::string text(count, ' ');
  for (std::size_t i = 0; i < count; ++i)
    if (shownOnProgrammer(bytes[i])) text[i] = static_cast<char>(bytes[i]);
  return text;
}

TProgramEntry::TProgramEntry(std::uint32_t startPage, const SlotHeader& header, std::string device,
                             std::string fileName, std::string name, std::uint32_t pageCount,
                             std::uint32_t nextPage)
    : startPage_(startPage),
      nextPage_(nextPage),
      pageCount_(pageCount),
      name_(std::move(name)),
      fileName_(std::move(fileName)),
      device_(std::move(device)),
      header_(header) {}

int TProgramEntryList::Add(std::unique_ptr<TProgramEntry> entry) {
  entries_.push_back(std::move(entry));
  EntryCount = Count();
  return Count() - 1;
}

void TProgramEntryList::Insert(int index, std::unique_ptr<TProgramEntry> entry) {
  // index == Count() is allowed and appends.
  if (index < 0 || index > Count()) throw std::out_of_range("TProgramEntryList::Insert");
  entries_.insert(entries_.begin() + index, std::move(entry));
  EntryCount = Count();
}

void TProgramEntryList::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("TProgramEntryList::Delete");
  entries_.erase(entries_.begin() + index);
  EntryCount = Count();
}

void TProgramEntryList::Clear() {
  entries_.clear();
  EntryCount = 0;
}

TProgramEntry& TProgramEntryList::Get(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("TProgramEntryList::Get");
  return *entries_[static_cast<std::size_t>(index)];
}

const TProgramEntry& TProgramEntryList::Get(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("TProgramEntryList::Get");
  return *entries_[static_cast<std::size_t>(index)];
}

int TProgramEntryList::Find(std::string_view text, int mode, bool forward, bool caseSensitive,
                            bool contains, int start) const {
  const std::string_view fileText = fileNamePart(text);
  // A start outside 0..Count()-1 returns -1 without testing any entry. In contains mode an empty
  // text is found in every field, so the start entry itself is returned.
  for (int i = start; i >= 0 && i < Count(); i += forward ? 1 : -1) {
    const TProgramEntry& e = Get(i);
    bool hit = false;
    // A mode other than 1, 2 or 3 tests nothing, and Find then returns -1.
    if (mode == kFindFileName || mode == kFindEither)
      hit = matches(e.FileName(), fileText, caseSensitive, contains);
    if (!hit && (mode == kFindName || mode == kFindEither))
      hit = matches(e.Name(), text, caseSensitive, contains);
    if (hit) return i;
  }
  return -1;
}

}  // namespace slotex::connection
