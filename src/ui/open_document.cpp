/*
 * Turns a shell result code into the text of an error box, and opens a document through the
 * dialogs, showing that text when the open fails. A folder standing where the document should be
 * is reported as a missing file without asking the shell.
 */
#include "ui/open_document.h"

namespace slotex::ui {

// Codes 2 and 3 give the caller's not-found text, 27 the PDF association text, and 4 to 26 or 28
// to 32 a system error. Any other code, such as 0 or 33 and above, gives an empty string, which
// OpenDocument takes to mean no box. For example, code 3 with notFound "Can not find manual" gives
// that text, "\r", the path and "\r\r".
std::string OpenDocumentMessage(int code, const std::string& notFound, const std::string& path) {
  if (code == kShellFileNotFound || code == 3) return notFound + "\r" + path + "\r\r";
  if (code == 27) return "The filename association for PDF files is not set\r" + path + "\r\r";
  if ((code >= 4 && code <= 26) || (code >= 28 && code <= 32))
    return "System Error on opening file\r" + path + "\r\r";
  return {};
}

void OpenDocument(Dialogs& dialogs, const std::filesystem::path& document,
                  const std::string& notFound) {
  // A folder where the document belongs would open a file browser instead of the document.
  std::error_code ec;
  // The error_code overload does not throw: a path that cannot be examined counts as not a folder,
  // so the shell is still asked to open it.
  const bool folder = std::filesystem::is_directory(document, ec);
  const int code = folder ? kShellFileNotFound : dialogs.openDocument(document);
  const std::string message = OpenDocumentMessage(code, notFound, document.string());
  if (!message.empty()) dialogs.error(message);
}

}  // namespace slotex::ui
