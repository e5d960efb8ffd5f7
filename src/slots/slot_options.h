#pragma once
// The states of the main window's option controls that the slot builders read, captured
// as a plain value before every build so that no builder ever sees a control. The window
// model (or the command line) fills it; the builders only read it.

namespace slotex::slots {

// "Program Options" (ProgramOps).
enum ProgramOps : int {
  kProgramAll = 0,
  kProgramDataOnly = 1,
  kProgramCodeOnly = 2,
};

struct SlotOptions {
  // Captured by the option click handlers.
  bool BulkErase = false;      // BulkErase checked
  bool LowVoltage = false;     // progMode item 0 "Low Voltage Programming" selected
  bool MatchDeviceId = false;  // matchDeviceID checked
  bool ProgramUserId = false;  // progUserID enabled and checked
  bool VerifyConfig = false;   // VerifyConfig enabled and checked
  bool PreserveData = false;   // DataSave checked and enabled

  // Read directly by the builders.
  bool ProgUserIdChecked = false;  // progUserID checked, whether enabled or not
  bool LockProgrammer = false;     // lockProgrammer1 checked and enabled
  bool LimitPrograms = false;      // limitPrograms checked
  int ProgCount = 1;               // ProgCount, 1..65535
  int LedErrorRepeat = 0;          // SpinEdit1, 0..255
  bool VddVoltageVisible = false;  // VDD_Voltage (3.3 V target supply) visible
  bool VddVoltageChecked = false;  // ... and checked
  bool ProgModeVisible = true;     // progMode visible
  bool BootSave = false;           // bootSave checked
  int ProgramOps = kProgramAll;    // ProgramOps item index

  // Main-window settings kept in the settings file.
  bool ResetPulse = false;
  bool Vdd1st = false;
  bool PpLedOn = false;
  bool E2SkipFF = false;
};

}  // namespace slotex::slots
