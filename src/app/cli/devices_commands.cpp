// slotex devices / slotex prepare: the device database and the preparation of a HEX file
// for a device, without a programmer.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "app/cli/cli_context.h"
#include "app/cli/command_support.h"
#include "app/cli/commands.h"
#include "devices/device_database.h"
#include "devices/prepare_file.h"
#include "hexfile/file_loader.h"
#include "session/device_job.h"
#include "session/session_error.h"
#include "ui/console_dialogs.h"
#include "ui/quick_search_form.h"
#include "util/text.h"

namespace slotex::cli {

namespace {

namespace fs = std::filesystem;
using devices::TData;

// Base of both commands' options: the path given to --devices and the --json flag.
struct DatabaseOptions {
  std::string devicesFile;  // empty: DEVICES.INI in the program folder
  bool json = false;
};

// The first family whose list shows the device.
int familyOf(const std::string& name) {
  // Tries the family constants in ascending order from kFamilyPic18F through kFamilyPsd, so a
  // device that several families list gets the lowest one. Without a match it returns -1, which
  // runDevices still passes to FamilyName.
  for (int f = devices::kFamilyPic18F; f <= devices::kFamilyPsd; ++f)
    if (devices::IsFamilyDevice(name, f)) return f;
  return -1;
}

// Joins `count` bytes as hex pairs with the separator only between them. For bytes 0x12, 0xAB, " "
// gives "12 AB" and "" gives "12AB". A count of 0 gives an empty string.
std::string hexBytes(const std::uint8_t* bytes, int count, const char* separator) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i && *separator) s += separator;
    s += util::hexByte(bytes[i]);
  }
  return s;
}

// ---- slotex devices ----

struct ListOptions : DatabaseOptions {
  // The raw text of --family, --find and --id; an empty string applies no filter.
  std::string family;
  std::string find;
  std::string id;
};

// The family name and the database are resolved in one try, so an unknown family or a bad database
// ends the command through c.fail before anything is printed.
void runDevices(const ListOptions& o, CliContext& c) {
  std::optional<int> family;
  std::optional<devices::DeviceDatabase> db;
  try {
    if (!o.family.empty()) family = session::familyNamed(o.family);
    db = session::openDevices(devicesIni(c, o.devicesFile));
  } catch (const session::SessionError& e) {
    return c.fail(e.what());
  }

  // --id is upper-cased once here, then compared exactly with each record's DeviceIDText.
  const std::string id = util::upperCase(o.id);
  nlohmann::json list = nlohmann::json::array();
  std::ostringstream table;
  table << "NAME              FAMILY      ID     FLASH  EEPROM  CONFIG  TYPE  COLUMN\n";
  // Counts only rows that pass every filter. It decides the "no matching device" text in table
  // mode; JSON prints an empty array instead.
  int count = 0;
  // --find matches as the window's Quick Search does.
  const auto names = db->ListDevices();
  for (const auto& name : o.find.empty() ? names : ui::DeviceNameMatches(names, o.find)) {
    // The family filter runs before the record is loaded, so a skipped device never has its record
    // read.
    if (family && !devices::IsFamilyDevice(name, *family)) continue;
    TData d;
    d.DeviceName = name;
    // Fills the TData fields from the record named by DeviceName.
    db->LoadDeviceRecord(d);
    if (!id.empty() && d.DeviceIDText != id) continue;
    // With --family that family is reported; otherwise the first family whose list shows the
    // device.
    const int f = family.value_or(familyOf(name));
    ++count;
    list.push_back({{"name", name},
                    {"family", devices::FamilyName(f)},
                    {"deviceId", d.DeviceIDText},
                    {"flashSize", d.FlashSize},
                    {"eepromSize", d.EepromSize},
                    {"fuseCount", d.FuseCount},
                    {"configMask", d.ConfigMask},
                    {"configDefaults", d.ConfigDefaults},
                    {"type", d.ProgType},
                    {"column", d.Column},
                    {"is3VOnly", d.Is3VOnly}});
    // snprintf cuts a row longer than the 160-byte buffer. A name wider than 17 characters shifts
    // the later columns right.
    char line[160];
    std::snprintf(line, sizeof line, "%-17s %-11s %-6s %6d  %6d  %6d  %-4s  %6d\n",
                  util::printable(name).c_str(), devices::FamilyName(f).c_str(),
                  util::printable(d.DeviceIDText).c_str(), d.FlashSize, d.EepromSize, d.FuseCount,
                  util::printable(d.ProgType).c_str(), d.Column);
    table << line;
  }
  if (o.json) {
    c.out << jsonText(list) << '\n';
  } else if (count == 0) {
    c.out << "no matching device\n";
  } else {
    c.out << table.str();
  }
}

// ---- slotex prepare ----

struct PrepareCommandOptions : DatabaseOptions {
  std::string family;
  std::string device;
  std::string hexFile;
  bool preserveData = false;
  bool maskUnused = false;
};

// Bytes of a written image up to its highest used one. For 14-bit word code memory an
// erased word reads FF 3F.
long usedLength(const fs::path& file, bool wordCode) {
  // An unreadable file, no data, or a failed load all give length 0.
  std::vector<std::string> lines;
  try {
    lines = hexfile::TFileLoader::ReadLines(file);
  } catch (const std::exception&) {
    return 0;
  }
  const hexfile::TFileLoader loader;
  int format = 0;
  // A negative highest address means the file holds no data; `format` is not used further here.
  const auto highest = loader.HighestAddress(lines, format);
  if (highest < 0) return 0;
  hexfile::THexList image;
  // Two bytes past the highest address, so the word pair read at highest+1 in word mode is inside
  // the image.
  image.SetSize(static_cast<std::uint32_t>(highest + 2));
  if (loader.LoadHexLines(lines, image) != 0) return 0;
  // In word mode each step checks the aligned pair at even address w and w+1 and sets a to w, so
  // --a moves to the previous pair. For highest 0x0103: the pair at 0x0102 reads FF 3F (erased),
  // then the pair at 0x0100 reads 28 30, so the result is 0x0102. In byte mode the last non-FF
  // byte at 0x1F gives 32.
  for (std::int64_t a = highest; a >= 0; --a) {
    const auto v = image.GetValue(static_cast<std::uint32_t>(a));
    if (wordCode) {
      const std::int64_t w = a & ~std::int64_t{1};
      const auto lo = image.GetValue(static_cast<std::uint32_t>(w));
      const auto hi = image.GetValue(static_cast<std::uint32_t>(w + 1));
      if (!(lo == 0xFF && (hi == 0xFF || hi == 0x3F))) return static_cast<long>(w + 2);
      a = w;
    } else if (v != 0xFF) {
      return static_cast<long>(a + 1);
    }
  }
  // Every byte erased.
  return 0;
}

void runPrepare(const PrepareCommandOptions& o, CliContext& c) {
  // Messages go to stderr when stdout carries JSON.
  ui::ConsoleDialogs dialogs(o.json ? c.err : c.out, c.questionPolicy());
  const auto job = prepareJob(c, o.family, o.device, o.hexFile, o.devicesFile,
                              devices::PrepareOptions{o.preserveData, o.maskUnused}, dialogs);
  // A failed preparation has already been reported by prepareJob.
  if (!job) return;
  const TData& d = job->data;
  const fs::path& dataFolder = job->dataFolder;
  const int family = job->family;

  // Only the PIC16 family is scanned as 14-bit words.
  const bool wordCode = family == devices::kFamilyPic16;
  const long codeLength = usedLength(dataFolder / devices::kFlashFileName, wordCode);
  long eepromBytes = 0;
  // The flash file is always listed; the EEPROM file only when the record names one; the OTP file
  // only when OTP data are present.
  std::vector<std::string> files = {(dataFolder / devices::kFlashFileName).string()};
  if (!d.EepromFile.empty()) {
    eepromBytes = usedLength(dataFolder / devices::kEepromFileName, false);
    files.push_back((dataFolder / devices::kEepromFileName).string());
  }
  if (d.OtpPresent) files.push_back((dataFolder / devices::kOtpFileName).string());

  // PIC24 devices with "FJ" in the name show twice FuseCount, e.g. 3 fuses give 6 bytes. The count
  // is clamped to the ConfigBytes size because hexBytes reads that many.
  int configCount = d.FuseCount;
  if (family == devices::kFamilyPic24 && d.DeviceName.find("FJ") != std::string::npos)
    configCount = 2 * d.FuseCount;
  configCount = std::clamp(configCount, 0, static_cast<int>(devices::kConfigByteCount));
  int userIdCount = 0;
  // PIC18F and PIC18K show at most kUserIdByteCount user ID bytes. PIC16 shows them only when
  // ProgramUserId is set and true: 4 for names containing "16F5", else 8. Other families show
  // none.
  if (family == devices::kFamilyPic18F || family == devices::kFamilyPic18K) {
    userIdCount = std::min<int>(d.UserIdCount, devices::kUserIdByteCount);
  } else if (family == devices::kFamilyPic16 && d.ProgramUserId.value_or(false)) {
    userIdCount = d.DeviceName.find("16F5") != std::string::npos ? 4 : 8;
  }

  if (o.json) {
    nlohmann::json j = {{"device", d.DeviceName},
                        {"family", devices::FamilyName(family)},
                        {"hexFile", d.HexFileName},
                        {"prepared", d.Prepared},
                        {"codeLength", codeLength},
                        {"eepromBytes", eepromBytes},
                        {"configBytes", hexBytes(d.ConfigBytes.data(), configCount, "")},
                        {"noConfigInFile", d.NoConfigInFile},
                        {"userIdBytes", hexBytes(d.UserIdBytes.data(), userIdCount, "")},
                        {"otpPresent", d.OtpPresent},
                        {"files", files}};
    // The programUserId key appears only when the value is known.
    if (d.ProgramUserId) j["programUserId"] = *d.ProgramUserId;
    c.out << jsonText(j) << '\n';
    return;
  }
  c.out << "device:         " << util::printable(d.DeviceName) << " ("
        << devices::FamilyName(family) << ")\n"
        << "code length:    " << codeLength << " bytes\n"
        << "EEPROM bytes:   " << eepromBytes << '\n'
        << "configuration:  " << hexBytes(d.ConfigBytes.data(), configCount, " ")
        << (d.NoConfigInFile ? "  (device defaults)" : "") << '\n'
        << "user ID bytes:  "
        << (userIdCount ? hexBytes(d.UserIdBytes.data(), userIdCount, " ") : "none") << '\n'
        << "OTP:            " << (d.OtpPresent ? "present" : "none") << '\n'
        << "files:\n";
  for (const auto& f : files) c.out << "  " << util::printable(f) << '\n';
}

}  // namespace

// Option structs live in shared_ptrs captured by the callbacks, so they outlive this function
// while CLI11 fills them and later runs the callbacks.
void registerDevicesCommands(CLI::App& app, CliContext& context) {
  auto list = std::make_shared<ListOptions>();
  auto* devicesCmd = app.add_subcommand(
      "devices", "list the devices of the device database (DEVICES.INI) with their main values");
  devicesCmd->add_option("--family", list->family,
                         "only this family: PIC18F, PIC12F-16F, PIC18J, PIC18K, PIC24, "
                         "dsPIC30, PSD");
  devicesCmd->add_option(
      "--find", list->find,
      "only names containing TEXT (any case), as the window's Quick Search finds them");
  devicesCmd->add_option("--id", list->id, "only devices with this device ID (4 hex digits)");
  devicesCmd->add_option("--devices", list->devicesFile,
                         "device database to read (default: DEVICES.INI in the program folder)");
  devicesCmd->add_flag("--json", list->json, "print JSON");
  devicesCmd->callback([list, &context] { runDevices(*list, context); });

  auto prep = std::make_shared<PrepareCommandOptions>();
  auto* prepareCmd = app.add_subcommand(
      "prepare",
      "split a HEX file for a device into the files a program is built from "
      "(vx_flash.hex, vx_eeprom.hex, vx_otp.hex in the data folder) and show the code "
      "length, EEPROM, configuration, user ID and OTP data found; questions are answered "
      "by --yes/--no (default: refused)");
  // --family, --device and --hex are all required; the two flags default to false.
  prepareCmd->add_option("--family", prep->family, "device family (see slotex devices)")
      ->required();
  prepareCmd->add_option("--device", prep->device, "device name as in the database")->required();
  prepareCmd->add_option("--hex", prep->hexFile, "the HEX file to prepare")->required();
  prepareCmd->add_flag("--preserve-data", prep->preserveData,
                       "Preserve Data Memory: keep the device's EEPROM contents");
  prepareCmd->add_flag("--mask-unused", prep->maskUnused,
                       "Mask Unimplemented Fuses to 0 (PIC18J: use the device's mask)");
  prepareCmd->add_option("--devices", prep->devicesFile,
                         "device database to read (default: DEVICES.INI in the program folder)");
  prepareCmd->add_flag("--json", prep->json, "print JSON");
  prepareCmd->callback([prep, &context] { runPrepare(*prep, context); });
}

}  // namespace slotex::cli
