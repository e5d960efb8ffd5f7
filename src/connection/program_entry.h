#pragma once
// The program directory: one TProgramEntry per slot header read from the programmer, in
// chain order, and the list that owns them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connection/slot_header_layout.h"

namespace slotex::connection {

// The header text with every character the programmer's display cannot show (outside
// '-' '.' '0'-'9' '@'-']' '_' 'a'-'}') turned into a blank.
std::string filterHeaderText(const std::uint8_t* bytes, std::size_t count);

class TProgramEntry {
 public:
  TProgramEntry(std::uint32_t startPage, const SlotHeader& header, std::string device,
                std::string fileName, std::string name, std::uint32_t pageCount,
                std::uint32_t nextPage);

  std::uint32_t StartPage() const { return startPage_; }
  std::uint32_t NextPage() const { return nextPage_; }
  std::uint32_t PageCount() const { return pageCount_; }
  const std::string& Name() const { return name_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& Device() const { return device_; }
  const SlotHeader& Header() const { return header_; }

  void SetPageCount(std::uint32_t value) { pageCount_ = value; }
  void SetNextPage(std::uint32_t value) { nextPage_ = value; }
  void SetStartPage(std::uint32_t value) { startPage_ = value; }
  // The slot details store the device name found by its ID.
  void SetDevice(std::string value) { device_ = std::move(value); }

 private:
  std::uint32_t startPage_;
  std::uint32_t nextPage_;
  std::uint32_t pageCount_;
  std::string name_;
  std::string fileName_;
  std::string device_;
  SlotHeader header_;
};

// What Find compares the text with.
enum FindMode : int {
  kFindFileName = 1,  // FileName, after reducing the text to its file name part
  kFindName = 2,      // Name
  kFindEither = 3,    // FileName, then Name, for each entry
};

class TProgramEntryList {
 public:
  // Appends; returns the new index.
  int Add(std::unique_ptr<TProgramEntry> entry);
  // Inserts before `index` (0..Count()).
  void Insert(int index, std::unique_ptr<TProgramEntry> entry);
  void Delete(int index);
  void Clear();
  TProgramEntry& Get(int index);
  const TProgramEntry& Get(int index) const;
  int Count() const { return static_cast<int>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }

  // The index of the first entry from `start` (stepping +1 forward, else -1) whose field
  // matches `text`, or -1. Without `caseSensitive` both sides are upper-cased; with
  // `contains` the field must contain the text, otherwise equal it. Stored fields are
  // blank-padded; trailing blanks do not take part in the comparison.
  int Find(std::string_view text, int mode, bool forward, bool caseSensitive, bool contains,
           int start) const;

  // Kept equal to Count().
  int EntryCount = 0;
  // The entry a Replace or Delete works on; 0 after a directory read.
  int CurrentIndex = 0;

 private:
  std::vector<std::unique_ptr<TProgramEntry>> entries_;
};

}  // namespace slotex::connection
