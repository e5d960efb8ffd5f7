#pragma once
// Opening a document supplied with the installation (a manual, the driver guide) with the
// desktop's program for it, and telling the user why it did not open.

#include <filesystem>
#include <string>

#include "ui/dialogs.h"

namespace slotex::ui {

// The shell's code for a document that is not there.
inline constexpr int kShellFileNotFound = 2;

// The message for a shell result code, or empty when the code means the document opened
// (or failed in a way the shell has already reported). `notFound` starts the message for
// a missing file ("Can not find manual").
std::string OpenDocumentMessage(int code, const std::string& notFound, const std::string& path);

// Opens `document` and shows the error box for a failure. A folder in its place counts as
// a missing document.
void OpenDocument(Dialogs& dialogs, const std::filesystem::path& document,
                  const std::string& notFound);

}  // namespace slotex::ui
