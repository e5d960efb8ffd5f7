/*
 * Runs a script against the loader's windows without a screen. DriveDialogs stands in for every
 * box and file chooser: it answers from queues the script fills and records what was shown. Driver
 * parses the whole script first and performs the leading answer, file and type-choice lines before
 * Loader::Start. It then performs the remaining lines one at a time. A window shown modally
 * re-enters through runModal via the context's showModal hook and takes the lines addressed to it.
 * A DriveError raised there is parked in stop_ and raised again once the opening handler has
 * returned.
 */
#include "ui/driver.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <utility>

#include "ui/open_document.h"
#include "util/text.h"

namespace slotex::ui {

namespace {

// Script lines may carry tabs and a Windows line end.
std::string trim(const std::string& text) {
  return util::trim(text, " \t\r");
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Allows an optional leading minus and at most nine characters, so std::stoi cannot overflow an
// int: "-12" gives -12, while "", "-", "+5", "12a" and the ten-character "1234567890" give
// nothing.
std::optional<int> number(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  const bool negative = text[0] == '-';
  if (text.size() == (negative ? 1u : 0u)) return std::nullopt;
  for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  return std::stoi(text);
}

// Lower-case names, compared with the lowered argument, so "YES" and "yes" both match; parse
// checks against this table and perform queues from it.
constexpr std::pair<const char*, Answer> kAnswers[] = {
    {"yes", Answer::Yes},       {"no", Answer::No},       {"ok", Answer::Ok},
    {"cancel", Answer::Cancel}, {"abort", Answer::Abort}, {"retry", Answer::Retry},
    {"ignore", Answer::Ignore},
};

// Names used in the dump's "answer" field; None and any other value print as "None".
const char* answerName(Answer a) {
  switch (a) {
    case Answer::Ok:
      return "Ok";
    case Answer::Cancel:
      return "Cancel";
    case Answer::Yes:
      return "Yes";
    case Answer::No:
      return "No";
    case Answer::Abort:
      return "Abort";
    case Answer::Retry:
      return "Retry";
    case Answer::Ignore:
      return "Ignore";
    default:
      return "None";
  }
}

const char* buttonsName(Buttons b) {
  switch (b) {
    case Buttons::Ok:
      return "Ok";
    case Buttons::YesNo:
      return "YesNo";
    case Buttons::YesNoCancel:
      return "YesNoCancel";
    case Buttons::OkCancel:
      return "OkCancel";
    case Buttons::AbortRetryIgnore:
      return "AbortRetryIgnore";
    case Buttons::AbortRetry:
      return "AbortRetry";
  }
  return "Ok";
}

const char* kindName(MessageKind k) {
  switch (k) {
    case MessageKind::Information:
      return "information";
    case MessageKind::Warning:
      return "warning";
    case MessageKind::Error:
      return "error";
  }
  return "information";
}

const char* controlKindName(ControlKind k) {
  switch (k) {
    case ControlKind::Button:
      return "button";
    case ControlKind::Label:
      return "label";
    case ControlKind::CheckBox:
      return "check";
    case ControlKind::ComboBox:
      return "list";
    case ControlKind::RadioGroup:
      return "radio";
    case ControlKind::Edit:
      return "edit";
    case ControlKind::SpinEdit:
      return "spin";
    case ControlKind::Grid:
      return "grid";
    case ControlKind::GroupBox:
      return "group";
    case ControlKind::Panel:
      return "panel";
  }
  return "label";
}

const char* colourName(ColourRole c) {
  switch (c) {
    case ColourRole::InactiveCaption:
      return "inactive";
    case ColourRole::Red:
      return "red";
    default:
      return "text";
  }
}

}  // namespace

// A box whose only button is Ok takes nothing from the queue and records Ok. Any other box takes
// the front answer. With the queue empty, the first such question is kept in unscripted and the
// stopping answer is returned, e.g. YesNo gives No, so the loader takes its stopping path and the
// run fails after the action. Every box is recorded, Ok boxes included.
Answer DriveDialogs::show(const Message& message) {
  Answer answer = Answer::Ok;
  if (message.buttons != Buttons::Ok) {
    if (answers.empty()) {
      if (!unscripted) unscripted = "unscripted question: " + message.text;
      answer = StoppingAnswer(message.buttons);
    } else {
      answer = answers.front();
      answers.pop_front();
    }
  }
  boxes.push_back({message, answer});
  return answer;
}

// Open and save dialogs draw from the one queue in script order. A queued empty entry ("file" with
// no path) is a cancel; an empty queue also cancels but marks the run as unscripted.
std::optional<std::filesystem::path> DriveDialogs::nextFile(const std::string& title) {
  if (files.empty()) {
    if (!unscripted) unscripted = "unscripted file dialog: " + title;
    return std::nullopt;
  }
  auto f = files.front();
  files.pop_front();
  return f;
}

std::optional<std::filesystem::path> DriveDialogs::openFile(const std::string& title,
                                                            const FileFilter&,
                                                            const std::filesystem::path&) {
  return nextFile(title);
}

std::optional<std::filesystem::path> DriveDialogs::saveFile(const std::string& title,
                                                            const FileFilter&,
                                                            const std::filesystem::path&) {
  return nextFile(title);
}

int DriveDialogs::openDocument(const std::filesystem::path& document) {
  // As the desktop answers: a document that is not there is "file not found". Nothing
  // is opened without a screen; one that is there is recorded as shown.
  std::error_code error;
  if (!std::filesystem::is_regular_file(document, error)) return kShellFileNotFound;
  documents.push_back(document);
  // Any value above 32 reads as success to callers of openDocument.
  return 42;
}

// Each line is trimmed, then skipped if blank or starting with '#'; the verb is lowered, and five
// verbs take a control word. The rest of the line, trimmed, is the argument: "Select family
// PIC18F " gives verb "select", control "family", argument "PIC18F". Control names keep their
// case. The counter counts skipped lines too, so messages name the script's own line.
std::vector<Driver::Action> Driver::parse(std::istream& script) {
  static const std::vector<std::string> kVerbs = {"click", "select", "check", "uncheck", "type",
                                                  "key",   "answer", "file",  "close",   "dump"};
  std::vector<Action> actions;
  std::string text;
  for (int line = 1; std::getline(script, text); ++line) {
    text = trim(text);
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    Action a{line, {}, {}, {}};
    words >> a.verb;
    a.verb = lower(a.verb);
    if (std::find(kVerbs.begin(), kVerbs.end(), a.verb) == kVerbs.end())
      throw DriveError("line " + std::to_string(line) + ": unknown action \"" + a.verb + "\"");
    const bool takesControl = a.verb == "click" || a.verb == "select" || a.verb == "check" ||
                              a.verb == "uncheck" || a.verb == "type";
    if (takesControl) {
      words >> a.control;
      if (a.control.empty())
        throw DriveError("line " + std::to_string(line) + ": " + a.verb + " needs a control");
    }
    std::getline(words, a.argument);
    a.argument = trim(a.argument);
    const bool needsArgument = a.verb == "select" || a.verb == "key" || a.verb == "answer";
    if (needsArgument && a.argument.empty())
      throw DriveError("line " + std::to_string(line) + ": " + a.verb + " needs a value");
    // Checked here so that an unknown answer stops the run before anything is performed; perform
    // relies on one entry matching.
    if (a.verb == "answer") {
      const auto known = std::find_if(std::begin(kAnswers), std::end(kAnswers),
                                      [&](const auto& p) { return lower(a.argument) == p.first; });
      if (known == std::end(kAnswers))
        throw DriveError("line " + std::to_string(line) + ": unknown answer \"" + a.argument +
                         "\"");
    }
    actions.push_back(std::move(a));
  }
  return actions;
}

// A null action means the question came during Start, before any line after the leading ones ran.
void Driver::checkUnscripted(const Action* action) {
  if (!dialogs_.unscripted) return;
  const std::string where = action ? "line " + std::to_string(action->line) : "start-up";
  throw DriveError(where + ": " + *dialogs_.unscripted);
}

void Driver::run(Loader& loader, std::istream& script) {
  actions_ = parse(script);
  next_ = 0;
  // What serves the start-up Read: answers, file choices and the programmer type choice
  // before the first other action.
  for (; next_ < actions_.size(); ++next_) {
    const Action& a = actions_[next_];
    // rfind(prefix, 0) == 0 is a starts-with test on the control name.
    const bool typeChoice = a.control.rfind("ProgrammerTypeForm.", 0) == 0;
    if (a.verb != "answer" && a.verb != "file" && !typeChoice) break;
    perform(loader, a);
  }
  // Set before Start so that windows shown modally during the start-up Read also replay script
  // lines.
  loader.context().showModal = [this, &loader](Window& window) { runModal(loader, window); };
  loader.Start();
  // A parked stop is raised before the unscripted check, so a line's own error wins over the
  // message about the question it left.
  rethrowStop();
  checkUnscripted(nullptr);
  while (next_ < actions_.size()) performNext(loader);
  // Queued answers that no question took fail the run, so a script cannot pass while expecting
  // questions that never came.
  if (!dialogs_.answers.empty())
    throw DriveError(std::to_string(dialogs_.answers.size()) + " answer(s) left unused");
}

// next_ advances before the action runs, so a modal window opened by this action's handler sees
// the following line as its next one.
void Driver::performNext(Loader& loader) {
  const Action& a = actions_[next_++];
  perform(loader, a);
  rethrowStop();
  checkUnscripted(&a);
}

void Driver::rethrowStop() {
  // std::exchange clears stop_, so each parked stop is raised only once.
  if (stop_) std::rethrow_exception(std::exchange(stop_, nullptr));
}

// The loop ends when a handler hides the window, when the script runs out, or at a line for
// another window.
void Driver::runModal(Loader& loader, Window& window) {
  const std::string prefix = window.name() + ".";
  while (window.Visible && next_ < actions_.size()) {
    const Action& a = actions_[next_];
    const bool forWindow = a.control.rfind(prefix, 0) == 0;
    // Answer, file and dump lines belong to no window, so they are taken here rather than ending
    // the modal loop.
    if (!forWindow && a.verb != "answer" && a.verb != "file" && a.verb != "dump") break;
    // The window's handler runs as the message loop runs it, which would catch the stop;
    // it is kept and raised again once the handler has returned.
    try {
      performNext(loader);
    } catch (const DriveError&) {
      // Only DriveError is parked; hiding the window lets whatever shows it modally return, and
      // rethrowStop raises the error afterwards.
      stop_ = std::current_exception();
      window.Visible = false;
      return;
    }
  }
}

void Driver::perform(Loader& loader, const Action& a) {
  const std::string at = "line " + std::to_string(a.line) + ": ";
  if (a.verb == "answer") {
    // parse has already made sure exactly one name matches.
    for (const auto& [name, answer] : kAnswers)
      if (lower(a.argument) == name) dialogs_.answers.push_back(answer);
    return;
  }
  if (a.verb == "file") {
    if (a.argument.empty())
      dialogs_.files.push_back(std::nullopt);
    else
      dialogs_.files.push_back(std::filesystem::path(a.argument));
    return;
  }
  if (a.verb == "dump") {
    out_ << dump(loader) << '\n';
    return;
  }

  // Everything else is done in a window.
  Window* window = loader.MainForm.get();
  std::string controlName = a.control;
  if (const auto dot = a.control.find('.'); dot != std::string::npos) {
    const std::string windowName = a.control.substr(0, dot);
    controlName = a.control.substr(dot + 1);
    window = nullptr;
    for (Window* w : loader.Windows())
      if (w->name() == windowName) window = w;
    if (!window) throw DriveError(at + "unknown window \"" + windowName + "\"");
  }
  TMainForm* form = loader.MainForm.get();
  // Close and key always go to the main form, whatever window is named, and need it still open.
  // Every other action needs its window and fails once the main form has closed, even for another
  // window.
  if (a.verb == "close" || a.verb == "key") {
    if (!form || form->Closed) throw DriveError(at + "the loader has closed");
  } else if (!window) {
    throw DriveError(at + "the main window has not been created");
  } else if (form && form->Closed) {
    throw DriveError(at + "the loader has closed");
  }

  if (a.verb == "close") {
    form->RunHandler([form] { form->Close(); });
    return;
  }
  if (a.verb == "key") {
    KeyPress key;
    std::string rest = a.argument;
    // "Shift+Ctrl+F3" sets shift and ctrl and leaves key "F3". Modifiers are case-insensitive; the
    // key keeps its case as written.
    for (std::size_t plus; (plus = rest.find('+')) != std::string::npos;) {
      const std::string modifier = lower(rest.substr(0, plus));
      if (modifier == "shift")
        key.shift = true;
      else if (modifier == "ctrl")
        key.ctrl = true;
      else
        throw DriveError(at + "unknown modifier \"" + rest.substr(0, plus) + "\"");
      rest = rest.substr(plus + 1);
    }
    key.key = rest;
    form->RunHandler([form, key] { form->ApplicationEvents1ShortCut(key); });
    return;
  }

  Control* control = window->control(controlName);
  if (!control) throw DriveError(at + "unknown control \"" + a.control + "\"");
  // A hidden or disabled control is refused, as a user could not reach it either.
  if (!control->visible) throw DriveError(at + a.control + " is not visible");
  if (!control->enabled) throw DriveError(at + a.control + " is disabled");

  // What the action runs, as the window names it.
  auto handlerFor = [&](const char* what) -> const Window::Handler& {
    const Window::Handler* h = window->handler(controlName);
    if (!h) throw DriveError(at + a.control + " cannot be " + what + " in this version");
    return *h;
  };
  // Runs the handler as the message loop does.
  auto run = [window](const Window::Handler& handler) {
    if (handler) window->RunHandler(handler);
  };
  using K = ControlKind;

  if (a.verb == "check" || a.verb == "uncheck") {
    if (control->kind != K::CheckBox) throw DriveError(at + a.control + " is not a check box");
    // The handler is looked up before the box changes, so a failed lookup leaves the control as it
    // was.
    const auto& handler = handlerFor("checked");
    control->checked = a.verb == "check";
    return run(handler);
  }
  if (a.verb == "click") {
    // A click on a check box toggles it before its handler runs, as a real click would.
    if (control->kind == K::CheckBox) {
      const auto& handler = handlerFor("clicked");
      control->checked = !control->checked;
      return run(handler);
    }
    if (control->kind != K::Button && control->kind != K::Grid)
      throw DriveError(at + a.control + " cannot be clicked");
    return run(handlerFor("clicked"));
  }
  if (a.verb == "select") {
    if (control->kind != K::Grid && control->kind != K::ComboBox && control->kind != K::RadioGroup)
      throw DriveError(at + a.control + " cannot be selected");
    const auto& handler = handlerFor("selected");
    if (control->kind == K::Grid) {
      const auto row = number(a.argument);
      // Rows 1 to rowCount() - 1 are accepted and row 0 is refused: with five rows, "select Grid
      // 4" works and "select Grid 5" fails.
      if (!row || *row < 1 || *row >= control->rowCount())
        throw DriveError(at + "no row " + a.argument + " in " + a.control);
      control->row = *row;
      return run(handler);
    }
    // Item text, trimmed, is matched first; a number is used as a 0-based index only when no
    // item's text matches, so an item named "3" wins over index 3. With items {"A", "B"}, "B" and
    // "1" both give 1, and "2" fails.
    const auto& items = control->items;
    auto item = std::find_if(items.begin(), items.end(),
                             [&](const std::string& i) { return trim(i) == a.argument; });
    int index = static_cast<int>(item - items.begin());
    if (item == items.end()) {
      const auto n = number(a.argument);
      if (!n || *n < 0 || *n >= static_cast<int>(items.size()))
        throw DriveError(at + "no item \"" + a.argument + "\" in " + a.control);
      index = *n;
    }
    control->itemIndex = index;
    // A list shows its choice; a radio group keeps its caption.
    if (control->kind == K::ComboBox) control->text = control->selectedItem();
    return run(handler);
  }
  // type
  if (control->kind == K::Grid) {
    // "ROW TEXT": the text typed into the row's editable cell.
    if (control->editColumn < 0) throw DriveError(at + a.control + " is read-only");
    // "3 hello world" types "hello world" into row 3; "3" alone clears that cell.
    const auto blank = a.argument.find(' ');
    const auto row = number(a.argument.substr(0, blank));
    if (!row || *row < 1 || *row >= control->rowCount())
      throw DriveError(at + "type " + a.control + " needs a row of the grid and the text");
    auto& cells = control->cells[*row];
    // The edit column must exist in the chosen row, since rows may differ in length.
    if (control->editColumn >= static_cast<int>(cells.size()))
      throw DriveError(at + a.control + " has no column " + std::to_string(control->editColumn));
    const auto& handler = handlerFor("typed into");
    control->row = *row;
    control->col = control->editColumn;
    cells[control->col] = blank == std::string::npos ? std::string() : a.argument.substr(blank + 1);
    return run(handler);
  }
  if (control->kind != K::Edit && control->kind != K::SpinEdit)
    throw DriveError(at + a.control + " cannot be typed into");
  const auto& handler = handlerFor("typed into");
  if (control->kind == K::SpinEdit) {
    const auto n = number(a.argument);
    if (!n) throw DriveError(at + a.control + " takes a number, not \"" + a.argument + "\"");
    // An out-of-range number is clamped, not refused: with a range of 0 to 100, "150" sets 100.
    control->value = std::clamp(*n, control->minValue, control->maxValue);
  } else {
    control->text = a.argument;
  }
  run(handler);
}

// Windows come in Windows() order and controls in names() order. A field appears only for the
// kinds that use it; left appears only when nonzero and colour only when it is not WindowText,
// which keeps the dump short.
std::string Driver::dump(Loader& loader) const {
  using Json = nlohmann::ordered_json;
  Json windows = Json::array();
  for (Window* w : loader.Windows()) {
    Json controls = Json::object();
    for (const std::string& name : w->controls().names()) {
      const Control& c = *w->control(name);
      Json j{{"kind", controlKindName(c.kind)},
             {"visible", c.visible},
             {"enabled", c.enabled},
             {"text", c.text}};
      if (c.kind == ControlKind::CheckBox) j["checked"] = c.checked;
      if (!c.hint.empty()) j["hint"] = c.hint;
      if (c.kind == ControlKind::ComboBox || c.kind == ControlKind::RadioGroup) {
        j["items"] = c.items;
        j["itemIndex"] = c.itemIndex;
      }
      if (c.kind == ControlKind::SpinEdit) {
        j["value"] = c.value;
        j["min"] = c.minValue;
        j["max"] = c.maxValue;
      }
      if (c.kind == ControlKind::Grid) {
        j["cells"] = c.cells;
        j["row"] = c.row;
      }
      if (c.left != 0) j["left"] = c.left;
      if (c.colour != ColourRole::WindowText) j["colour"] = colourName(c.colour);
      controls[name] = std::move(j);
    }
    windows.push_back(Json{{"name", w->name()},
                           {"caption", w->Caption},
                           {"visible", w->Visible},
                           {"controls", std::move(controls)}});
  }
  Json boxes = Json::array();
  for (const auto& b : dialogs_.boxes)
    boxes.push_back(Json{{"kind", kindName(b.message.kind)},
                         {"text", b.message.text},
                         {"buttons", buttonsName(b.message.buttons)},
                         {"answer", answerName(b.answer)}});
  Json documents = Json::array();
  for (const auto& d : dialogs_.documents) documents.push_back(d.string());
  // ordered_json keeps insertion order, so keys come out in a fixed order for comparing dumps.
  Json all{{"windows", std::move(windows)},
           {"boxes", std::move(boxes)},
           {"documents", std::move(documents)},
           {"clipboard", dialogs_.clipboard}};
  // Texts typed in or read from a unit need not be UTF-8; the dump stays a valid document.
  return all.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace slotex::ui
