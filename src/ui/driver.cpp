#include "ui/driver.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

namespace slotex::ui {

namespace {

using Handler = void (TMainForm::*)();

struct Binding {
  const char* control;
  Handler handler;  // nullptr: the control has no rule of its own
};

// What a click does on a button or the grid.
constexpr Binding kClicks[] = {
    {"ReadProgButton", &TMainForm::ReadProgButtonClick},
    {"Button1", &TMainForm::Button1Click},
    {"Button4", &TMainForm::Button4Click},
    {"BitBtn1", &TMainForm::ShowDetails1Click},
    {"StringGrid1", &TMainForm::StringGrid1Click},
    {"SaveProfileButton", &TMainForm::SaveProfileClick},
    {"LoadProfileButton", &TMainForm::LoadProfileClick},
    {"LoadButton", &TMainForm::LoadButtonClick},
};

// The rule a check box runs when it changes.
constexpr Binding kCheckRules[] = {
    {"VDD_Voltage", &TMainForm::VDD_VoltageClick},
    {"BulkErase", &TMainForm::BulkEraseClick},
    {"matchDeviceID", &TMainForm::matchDeviceIDClick},
    {"progUserID", &TMainForm::progUserIDClick},
    {"VerifyConfig", &TMainForm::VerifyConfigClick},
    {"DataSave", &TMainForm::DataSaveClick},
    {"limitPrograms", &TMainForm::limitProgramsClick},
    {"bootSave", nullptr},
    {"unusedFuses", nullptr},
    {"lockProgrammer1", nullptr},
};

// The rule a list, radio group or grid runs when its selection changes.
constexpr Binding kSelectRules[] = {
    {"family", &TMainForm::familyClick},        {"deviceList", &TMainForm::deviceListChange},
    {"progMode", &TMainForm::progModeClick},    {"ProgramOps", &TMainForm::ProgramOpsClick},
    {"ComboBox1", &TMainForm::ComboBox1Change}, {"StringGrid1", &TMainForm::StringGrid1Click},
};

// The rule an edit or spin box runs when its text changes.
constexpr Binding kTypeRules[] = {
    {"Edit1", &TMainForm::Edit1Enter},
    {"DataFlashDel", &TMainForm::DataFlashDelChange},
    {"HalfDelay", &TMainForm::HalfDelayChange},
    {"ProgCaption", nullptr},
    {"ProgCount", nullptr},
    {"SpinEdit1", nullptr},
};

template <std::size_t N>
const Binding* bindingOf(const Binding (&table)[N], const std::string& control) {
  for (const Binding& b : table)
    if (control == b.control) return &b;
  return nullptr;
}

// TODO(tidy): use the shared text helpers
std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<int> number(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  const bool negative = text[0] == '-';
  if (text.size() == (negative ? 1u : 0u)) return std::nullopt;
  for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  return std::stoi(text);
}

constexpr std::pair<const char*, Answer> kAnswers[] = {
    {"yes", Answer::Yes},       {"no", Answer::No},       {"ok", Answer::Ok},
    {"cancel", Answer::Cancel}, {"abort", Answer::Abort}, {"retry", Answer::Retry},
    {"ignore", Answer::Ignore},
};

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
  // Nothing is opened without a screen; the document is recorded as shown.
  documents.push_back(document);
  return 42;
}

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

void Driver::checkUnscripted(const Action* action) {
  if (!dialogs_.unscripted) return;
  const std::string where = action ? "line " + std::to_string(action->line) : "start-up";
  throw DriveError(where + ": " + *dialogs_.unscripted);
}

void Driver::run(Loader& loader, std::istream& script) {
  const std::vector<Action> actions = parse(script);
  // What serves the start-up Read: answers, file choices and the programmer type choice
  // before the first other action.
  std::size_t next = 0;
  for (; next < actions.size(); ++next) {
    const Action& a = actions[next];
    const bool typeChoice = a.control.rfind("ProgrammerTypeForm.", 0) == 0;
    if (a.verb != "answer" && a.verb != "file" && !typeChoice) break;
    perform(loader, a);
  }
  loader.Start();
  checkUnscripted(nullptr);
  for (; next < actions.size(); ++next) {
    perform(loader, actions[next]);
    checkUnscripted(&actions[next]);
  }
  if (!dialogs_.answers.empty())
    throw DriveError(std::to_string(dialogs_.answers.size()) + " answer(s) left unused");
}

void Driver::perform(Loader& loader, const Action& a) {
  const std::string at = "line " + std::to_string(a.line) + ": ";
  if (a.verb == "answer") {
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
  const bool onMain = window && window == form;
  if (!onMain && a.control.rfind("ProgrammerTypeForm.", 0) != 0 && a.verb != "close" &&
      a.verb != "key")
    throw DriveError(at + "the main window has not been created");
  if ((a.verb == "close" || a.verb == "key") && (!form || form->Closed))
    throw DriveError(at + "the loader has closed");
  if (onMain && form->Closed) throw DriveError(at + "the loader has closed");

  if (a.verb == "close") {
    form->RunHandler([form] { form->Close(); });
    return;
  }
  if (a.verb == "key") {
    KeyPress key;
    std::string rest = a.argument;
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
  if (!control->visible) throw DriveError(at + a.control + " is not visible");
  if (!control->enabled) throw DriveError(at + a.control + " is disabled");

  // Runs one of the main window's handlers as the message loop does.
  auto run = [form](Handler handler) {
    if (handler) form->RunHandler([form, handler] { (form->*handler)(); });
  };
  auto ruleOf = [&](const auto& table, const char* what) -> Handler {
    const Binding* b = bindingOf(table, controlName);
    if (!b) throw DriveError(at + a.control + " cannot be " + what + " in this version");
    return b->handler;
  };

  if (!onMain) {
    // The programmer type dialog: its choice rule and its OK.
    auto& typeForm = loader.ProgrammerTypeForm;
    if (a.verb == "select" && (controlName == "Progs" || controlName == "progVersion")) {
      const auto index = number(a.argument);
      if (!index || *index < 0 || *index >= static_cast<int>(control->items.size()))
        throw DriveError(at + "no item " + a.argument + " in " + a.control);
      control->itemIndex = *index;
      if (controlName == "Progs") typeForm.ProgsClick();
      return;
    }
    if (a.verb == "click" && controlName == "OK") return typeForm.OKClick();
    throw DriveError(at + "cannot " + a.verb + " " + a.control);
  }

  if (a.verb == "check" || a.verb == "uncheck") {
    if (control->kind != ControlKind::CheckBox)
      throw DriveError(at + a.control + " is not a check box");
    const Handler rule = ruleOf(kCheckRules, "checked");
    control->checked = a.verb == "check";
    return run(rule);
  }
  if (a.verb == "click") {
    if (control->kind == ControlKind::CheckBox) {
      const Handler rule = ruleOf(kCheckRules, "clicked");
      control->checked = !control->checked;
      return run(rule);
    }
    return run(ruleOf(kClicks, "clicked"));
  }
  if (a.verb == "select") {
    const Handler rule = ruleOf(kSelectRules, "selected");
    if (control->kind == ControlKind::Grid) {
      const auto row = number(a.argument);
      if (!row || *row < 1 || *row >= control->rowCount())
        throw DriveError(at + "no row " + a.argument + " in " + a.control);
      control->row = *row;
      return run(rule);
    }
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
    control->text = control->selectedItem();
    return run(rule);
  }
  // type
  const Handler rule = ruleOf(kTypeRules, "typed into");
  if (control->kind == ControlKind::SpinEdit) {
    const auto n = number(a.argument);
    if (!n) throw DriveError(at + a.control + " takes a number, not \"" + a.argument + "\"");
    control->value = std::clamp(*n, control->minValue, control->maxValue);
  } else {
    control->text = a.argument;
  }
  run(rule);
}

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
  Json all{{"windows", std::move(windows)}, {"boxes", std::move(boxes)}};
  return all.dump(2);
}

}  // namespace slotex::ui
