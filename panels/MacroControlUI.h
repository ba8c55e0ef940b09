// CMacroControlUI: the macro panel of the keyboard and mouse pages. It lists the user's macros by name,
// shows the actions of the selected macro one per row (what the action acts on, down or up or a distance,
// and the delay after it), edits those rows, records new ones from the keyboard and mouse hooks, and keeps
// the macros in the device's data folder: the index "macro.config" ("MacroInfo": one {"MacroName", "Guid"}
// per macro, in list order) and one "<Guid>.mac" file per macro ({"MacroName", "Guid", "Events", "Version"
// 64}). The device pages read the same files when they upload macros.
//
// Name row i is element i of "MacroInfo"; its user data is the macro's Guid, which names a file only when it
// is a plain file name. An action row's user data is the styled JSON text of its event {"Type", "Action",
// "Button", "Delay"}; a save writes the events from these texts with the delays of the rows' edits.
//
// Files are written through a temporary file renamed over the target; imports and exports copy bytes the
// same way. Failures are logged and returned; the main window tells the user. Everything runs on the UI
// thread; the panel does no device I/O.
#pragma once
#include <UIlib.h>
#include <json/json.h>

#include <cstdint>
#include <vector>

#include "FileStamp.h"
#include "JsonFile.h"
#include "MacroEventBounds.h"
#include "MacroEvents.h"
#include "MacroListFile.h"

// How a recording times its actions.
enum MacroDelayMode : int {
  MACRO_DELAY_RECORD = 1,    // the measured time until the next recorded action
  MACRO_DELAY_CONSTANT = 2,  // the fixed delay of "macro_fixed_time_edit"
  MACRO_DELAY_IGNORE = 3,    // zero
};

// Armed on the panel after a recorded row is added; makes the selected action row visible.
constexpr UINT TIMER_MACRO_SCROLL = 4101;

class CMacroControlUI : public DuiLib::CHorizontalLayoutUI {
 public:
  using CDuiString = DuiLib::CDuiString;

  static constexpr int kMaxMacros = MacroListFile::kMaxMacros;
  static constexpr int kMaxRecordedActions = 4000;
  static constexpr int kMaxDelay = MacroEventValues::kMaxDelay;
  static constexpr int kMaxButton = MacroEventValues::kMaxButton;
  static constexpr int kMacroFileVersion = 64;
  static constexpr int kRowHeight = 30;
  static constexpr UINT kScrollDelayMs = 50;

  static DuiLib::CControlUI* CreateControl();

  CMacroControlUI() = default;
  ~CMacroControlUI() override;

  // ---- Macro list and files ----------------------------------------------------------------------
  // The folder of "macro.config" and the ".mac" files; file names are appended to it, so it ends with a
  // path separator.
  void SetMacroFolder(const CDuiString& folder) { m_MacroFolder = folder; }
  CDuiString GetMacroFolder() const { return m_MacroFolder; }
  CDuiString MacroConfigPath() const { return m_MacroFolder + L"macro.config"; }
  // The ".mac" file of a Guid; empty when the Guid is empty or not a plain file name.
  CDuiString MacroFilePath(const CDuiString& guid) const;

  // Appends a name row per "MacroInfo" element (nothing is cleared first) and remembers the names.
  void LoadMacroList();
  // Pages that share a folder share its macro list: this brings the name rows in step with
  // "macro.config" as it now is (the rows in its order, the selected macro kept by its Guid, its action
  // rows untouched). When the selected macro is gone its action rows are cleared and the first row is
  // selected. A list that does not read leaves the rows as they are. True when the rows changed. Every
  // operation on the list follows the file first. The file is read only when it changed since the panel
  // last read it; then the selected macro's rows follow its file too (FollowSelectedRows).
  bool FollowMacroList();
  // The selected macro's action rows as its file now holds them, when another page wrote it since they
  // were read or saved here (edits not saved give way to it). True when the rows were taken again.
  bool FollowSelectedRows();
  // The position of the macro with the Guid in "macro.config" as it now is; -1 when it is not listed.
  int ListedIndexOf(const CDuiString& guid);
  std::vector<CDuiString> GetMacroNames() const { return m_MacroNames; }
  // The selected name row; -1 when the list is empty.
  int GetSelectedMacroIndex();
  int GetMacroCount();
  CDuiString GetMacroGuid(int index);
  // Shows the selected macro: its name, its actions, the editing controls enabled.
  void OnMacroSelected();
  // Adds "macro_n" (the smallest free n) / a macro named after m_ImportPath, selects it and returns its
  // name; empty when 50 macros exist or "macro.config" could not be written (then nothing changed, and the
  // caller tells the user: the write failure reaches no save notice).
  CDuiString AddNewMacro();
  CDuiString AddNamedMacro();
  // Renames the selected macro after "macro_edit_macroname": index -1 and "" without a selection, index -1
  // and "IsEmpty" for a blank name, the selected index and "" for a name in use (this macro's included),
  // else the selected index and the new name.
  CDuiString RenameMacro(int& index);
  // What became of a delete or an import the user asked for: done; nothing to do (no selection, the
  // macro removed elsewhere, no path); the list holds 50 macros; a file could not be written; the file to
  // import is not there, larger than a macro file can be (CJsonFile::kMaxUserFileSize), not JSON or no
  // macro file (an object with an "Events" array). Whatever was not done left the rows and the files as
  // they were.
  enum class MacroChange { Done, Skipped, ListFull, NotWritten, Unreadable };
  // Removes the selected macro (its entry, then its file, and its row); returns its index, -1 when none
  // was removed.
  int DeleteMacro(MacroChange* result = nullptr);
  // Copies the selected macro's file to the path. False (logged) when nothing was written: no path, no
  // selection, no file of the macro, or the copy failed; the destination is then unchanged.
  bool ExportMacro(const CDuiString& path);
  // Adds a macro from a ".mac" file and shows it; returns its name, empty when nothing was added. The
  // file is read as the folder's own macro files are; its events, at most
  // MacroListFile::kMaxEventsPerMacro, are written within their bounds into the macro's own file, under
  // the list's name and the macro's Guid.
  CDuiString ImportMacro(const CDuiString& path, MacroChange* result = nullptr);
  // Replaces the action rows by the file's events (none when it does not read).
  void LoadMacroFile(const CDuiString& path);
  // Writes the selected macro's file from the action rows; false when nothing was written.
  bool SaveCurrentMacro();
  bool SaveMacroFile(const CDuiString& path);
  // Shows the selected macro again, dropping edits not saved.
  void ReloadCurrentMacro() { OnMacroSelected(); }

  // ---- Action list editing -----------------------------------------------------------------------
  void MoveActionToTop();
  void MoveActionToBottom();
  void MoveActionUp();
  void MoveActionDown();
  void DeleteSelectedAction();
  void ClearActions();
  // Inserts one mouse action after the selected row (at 0 into an empty list) with the fixed delay:
  // message 513/514 left, 516/517 right, 519/520 middle, 523/524 X button (variant 0 forward, 1 back),
  // 512 a move (variant 0 left, 1 right, 2 up, 3 down; pixels from the matching edit, at most 255).
  void InsertMouseAction(int message, int variant);
  void AddMouseMoveX(bool left) { InsertMouseAction(512, left ? 0 : 1); }
  void AddMouseMoveY(bool up) { InsertMouseAction(512, up ? 2 : 3); }
  void AddLeftDownAction() { InsertMouseAction(513, 0); }
  void AddLeftUpAction() { InsertMouseAction(514, 0); }
  void AddRightDownAction() { InsertMouseAction(516, 0); }
  void AddRightUpAction() { InsertMouseAction(517, 0); }
  void AddMiddleDownAction() { InsertMouseAction(519, 0); }
  void AddMiddleUpAction() { InsertMouseAction(520, 0); }
  void AddForwardDownAction() { InsertMouseAction(523, 0); }
  void AddForwardUpAction() { InsertMouseAction(524, 0); }
  void AddBackDownAction() { InsertMouseAction(523, 1); }
  void AddBackUpAction() { InsertMouseAction(524, 1); }
  // Unlocks (true) or locks the lists and the editing controls; shows the start or the stop button.
  void SetEditingEnabled(bool enable);
  bool IsFixedDelayMode();

  // ---- Recording from hook events ----------------------------------------------------------------
  void StartRecording(int mode, int unused = 0);
  void StopRecording();
  bool IsRecording() const { return m_Recording; }
  void ReadFixedDelay();
  int GetFixedDelay() const { return m_MacroFixedTime; }
  // The key operations take the keyboard message (WM_KEYDOWN ...) and the hook's record, the mouse
  // operations the mouse message and a MOUSEHOOKSTRUCTEX; records are read during the call only.
  void RecordKeyEvent(WPARAM message, LPARAM record);
  void InsertKeyEventBefore(WPARAM message, LPARAM record);
  void InsertKeyEventAfter(WPARAM message, LPARAM record);
  void ReplaceKeyEvent(WPARAM message, LPARAM record);
  void RecordMouseEvent(WPARAM message, LPARAM record);
  void InsertMouseEventBefore(WPARAM message, LPARAM record);
  void InsertMouseEventAfter(WPARAM message, LPARAM record);
  void ReplaceMouseEvent(WPARAM message, LPARAM record);

  void DoEvent(DuiLib::TEventUI& event) override;

  // The event of action row i (its user data parsed); null when there is none.
  Json::Value GetActionEvent(int row);
  CDuiString GetActionDelayText(int row);
  int GetActionCount();

 private:
  // FollowMacroList's comparison and rebuild of the name rows from the list document as read.
  bool FollowListDocument(const Json::Value& doc);
  enum class Place { Append, Before, After };
  // The eight recording operations, each with its own repeat filter.
  enum RecorderSlot { KeyAppend, KeyBefore, KeyAfter, KeyReplace, MouseAppend, MouseBefore, MouseAfter,
                      MouseReplace, RecorderSlots };
  struct ActionRow {
    DuiLib::CListContainerElementUI* row = nullptr;
    DuiLib::CLabelUI* name = nullptr;
    DuiLib::CLabelUI* action = nullptr;
    DuiLib::CEditUI* delay = nullptr;
  };

  DuiLib::CControlUI* Child(DuiLib::CControlUI*& cache, LPCTSTR name);
  DuiLib::CListUI* NameList();
  DuiLib::CListUI* ActionList();
  DuiLib::CControlUI* NameEdit();
  void SetNameEditText(LPCTSTR text);
  void EnableMacroControls(bool enable);

  // Appends a name row for the name and the Guid.
  void AppendNameRow(const CDuiString& name, const CDuiString& guid);
  bool NameTaken(const CDuiString& name);
  // Adds a row for the name and the Guid into "macro.config" and selects it; the name or empty.
  CDuiString AddMacroNamed(const CDuiString& name, const CDuiString& guid);
  CDuiString NewGuid();
  // The name an import of m_ImportPath takes (after the list as the file holds it); empty when the list
  // is full.
  CDuiString ImportName();
  // "macro.config" as a change starts from: as the file holds it, or as the rows show it when it does not
  // read or holds another number of macros.
  Json::Value ListForChange();
  // The entry of the Guid in a "MacroInfo" array: the row's own when it names the Guid, else the first
  // that does; -1 when none.
  static int IndexIn(const Json::Value& macros, const CDuiString& guid, int row);
  // The events of a file to import, each within its bounds; false (logged) when it does not read.
  static bool ReadImportedEvents(const CDuiString& path, Json::Value& events);

  // A new action row with its three children, inserted at index (appended when out of range).
  ActionRow InsertActionRow(int index);
  ActionRow PartsOf(DuiLib::CControlUI* row);
  // The display rule: styles, texts and delay of a row from its event; the user data is the event's text.
  void ShowEvent(const ActionRow& row, const Json::Value& event);
  void MoveSelectedAction(int target);

  bool LookUpKey(RecorderSlot slot, WPARAM message, const KBDLLHOOKSTRUCT* record, macro_events::RecordedAction& action);
  bool LookUpMouse(RecorderSlot slot, WPARAM message, const MOUSEHOOKSTRUCTEX* record, macro_events::RecordedAction& action);
  void InsertRecordedAction(Place place, const macro_events::RecordedAction& action);
  void ReplaceSelectedAction(const macro_events::RecordedAction& action);
  void ResetRepeatFilters();

  int m_MacroRedioTime = MACRO_DELAY_RECORD;
  int m_MacroHasPrevRow = 0;
  int m_MacroFixedTime = 50;
  DWORD m_MacroLastTick = 0;
  CDuiString m_MacroFolder;
  CJsonFile m_JsonFile;
  // "macro.config" as the name rows last followed it, and the file of the macro whose action rows are
  // shown as they were last read or saved.
  FileStamp m_ListStamp;
  CDuiString m_RowsGuid;
  FileStamp m_RowsStamp;
  std::vector<CDuiString> m_MacroNames;
  CDuiString m_ImportPath;
  bool m_Recording = false;

  // The repeat filters of the recording operations: the key operations a scan code and extended flag
  // (packed), the mouse operations a message.
  uint64_t m_RepeatFilter[RecorderSlots] = {};

  DuiLib::CControlUI* m_nameList = nullptr;
  DuiLib::CControlUI* m_actionList = nullptr;
  DuiLib::CControlUI* m_nameEdit = nullptr;
};
