// CUpdateInfoListItemUI: one row of the settings window's update list: the component's name on a check
// box, its current and offered versions, and the row state with its text, progress and done mark.
#pragma once
#include <UIlib.h>

// The row states, as the update query and the update threads set them.
enum UpdateRowState : int {
  kRowNoInformation = 0,
  kRowUpdateAvailable = 1,
  kRowUpdateAvailableToo = 2,
  kRowQueued = 3,
  kRowDownloading = 4,
  kRowDownloaded = 5,
  kRowInstalling = 6,
  kRowUpToDate = 7,
  kRowFailed = 8,
};

// A row in state 0, 7, 1, 2 or 8 is at rest; any other state is at work (busy).
bool IsRowAtRest(int state);

class CUpdateInfoListItemUI : public DuiLib::CListContainerElementUI {
 public:
  static constexpr int kRowHeight = 40;
  static constexpr LPCWSTR kLayout = L"XML\\CustomControlXML\\device_Update_list_item.xml";

  static DuiLib::CControlUI* CreateControl();

  LPCTSTR GetClass() const override { return L"UpdateInfoListItemUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Activate() override;
  void DoEvent(DuiLib::TEventUI& event) override;
  void DrawItemBk(HDC hDC, const RECT& rcItem) override;

  void SetItemName(LPCTSTR name);
  DuiLib::CDuiString GetItemName();
  // An empty offered version hides its label.
  void SetNewVersion(LPCTSTR version);
  DuiLib::CDuiString GetNewVersion();
  void SetOldVersion(LPCTSTR version);
  DuiLib::CDuiString GetOldVersion();

  // Setting the state the row already has changes nothing; a state outside 0..8 is only stored.
  void SetUpdateState(int state);
  int GetUpdateState() const { return m_state; }
  void SetProgress(int percent);
  int GetProgress() const { return m_progress; }

  bool IsChecked();
  void SetChecked(bool checked);  // with the check box's notification
  void SetCheckEnabled(bool enabled);
  bool IsCheckEnabled();
  void SetNameTextColor(DWORD color);
  void SetNameDisabledTextColor(DWORD color);
  void SetNameSelectedTextColor(DWORD color);

 private:
  DuiLib::CControlUI* Part(DuiLib::CControlUI*& cache, LPCWSTR name);
  DuiLib::CCheckBoxUI* CheckBox();
  void SetStatusText(LPCTSTR key);
  void ShowProgress(bool show);
  void ShowDone(bool show);

  DuiLib::CControlUI* m_check = nullptr;
  DuiLib::CControlUI* m_newVersion = nullptr;
  DuiLib::CControlUI* m_oldVersion = nullptr;
  DuiLib::CControlUI* m_statusText = nullptr;
  DuiLib::CControlUI* m_progressMark = nullptr;
  DuiLib::CControlUI* m_progressValue = nullptr;
  DuiLib::CControlUI* m_doneMark = nullptr;
  int m_state = -1;  // none yet: the first state is always applied
  int m_progress = 0;
};
