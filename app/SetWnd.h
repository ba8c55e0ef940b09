// CSetWnd: the modal settings and update window. The user picks the interface language here and
// updates the program and the firmware of the attached devices: an update-check thread asks the update
// server about every component, a download thread fetches the packages the user accepted, and an
// install thread checks and starts them. The threads never touch a control: every look at or change of
// the rows, the status area and the result list is run on the window's thread (UpdateThreads.h).
#pragma once
#include <UIlib.h>

#include <vector>

#include "JsonFile.h"
#include "UpdateComponents.h"
#include "UpdatePackage.h"
#include "UpdateQuery.h"

class CUpdateInfoListItemUI;
struct UpdateThreadArgs;

// The status area's codes.
enum UpdateStatusCode : int {
  kStatusChecking = 0,
  kStatusUpdatesAvailable = 1,
  kStatusNoInformation = 2,
  kStatusUpdating = 3,
  kStatusUpToDate = 4,
  // The end of an update in which a row failed, or had its package refused (no usable signature, or
  // one that does not verify), once no row is at work any more.
  kStatusFailed = 5,
  kStatusRefused = 6,
};

// The upgrade tool's reports (WM_UPDATE_STATUS_MSG wParam).
enum UpgradeToolReport : int { kReportDone = 1, kReportOther = 2, kReportFailed = 3, kReportProgress = 4 };

class CSetWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr int kWidth = 630;
  static constexpr int kHeight = 500;
  static constexpr int kThreadCount = 3;  // check, download, install
  static constexpr DWORD kStopWaitMs = 100;    // then the time-out is logged
  static constexpr DWORD kStopLimitMs = 3000;  // a thread still running then is left to end with its block

  CSetWnd();
  ~CSetWnd() override;

  void SetDpi(int dpi);
  int GetDpi() const { return m_Dpi; }
  SIZE GetWindowSize();
  void SetOwner(HWND mainWnd, int languageIndex);
  void SetUpdateComponents(const std::vector<UpdateComponentRecord>& components);

  DuiLib::CDuiString GetDefaultDataDir();
  DuiLib::CDuiString GetUserDataDir();
  // The private package folder; empty when it cannot be had.
  DuiLib::CDuiString GetDownloadDir();

  bool AddUpdateRow(const UpdateQueryResult& result);
  bool UpdateRow(const UpdateQueryResult& result, int index);
  void QueueCheckedRows();
  void LoadLanguageList();
  void SetUpdateStatus(int code);
  void OnUpdateStatus(int code, int value);
  // Stops the three threads; once stopped, a second call does nothing.
  void StopUpdateThreads();
  // DownloadFile's progress callback: row is the DownloadRowContext of the row being fetched.
  static void DownloadProgress(double total, double done, void* row);

  // ---- The threads' steps, run on the window's thread ----
  // The end of the check: rows with something to offer become checked, then the status follows.
  void FinishUpdateCheck(bool anyAnswered);
  // Row index, when it is checked and queued or failed: it goes to state 4 and its address, its file and
  // whether it is an application installer are handed out. False when it is not to be fetched.
  bool BeginDownload(int index, DuiLib::CDuiString& url, DuiLib::CDuiString& path, bool& applicationInstaller);
  void OnDownloadProgress(int index, double total, double done);
  // The download of the row ended: a failure or refusal shows in the row and, when nothing is at work
  // any more, in the status line.
  void EndDownload(int index, PackageDownload outcome);
  // The first checked row in state 5, unless a checked row in state 6 comes first: -1 when none.
  int FindRowToInstall();
  // The row goes to state 6 and becomes the current row. False when it is no longer checked and downloaded.
  bool BeginInstall(int index, DuiLib::CDuiString& path, bool& applicationInstaller);
  void EndInstall(int index, PackageRun outcome);

  // ---- State read by the owner and tests ----
  int GetRowCount() const { return m_RowCount; }
  CUpdateInfoListItemUI* GetRow(int index);
  const UpdateQueryResult* GetResult(int index) const;
  int GetUpdateStatus() const { return m_Status; }
  int GetInstallState() const { return m_InstallState; }
  int GetCurrentRow() const { return m_CurrentRow; }
  int GetLanguageIndex() const { return m_LanguageIndex; }
  const DuiLib::CDuiString& GetLastUpdateDate() const { return m_LastUpdateDate; }
  bool AnyRowBusy();
  bool ThreadsRunning() const { return m_ThreadsStarted && !m_ThreadsStopped; }

  DUI_DECLARE_MESSAGE_MAP()

 protected:
  LPCTSTR GetWindowClassName() const override { return L"SetWnd"; }
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  DuiLib::CDuiString GetSkinFile() override { return L"setwnd.xml"; }
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnSelectChanged(DuiLib::TNotifyUI& msg);
  void OnItemSelect(DuiLib::TNotifyUI& msg);
  void OnWindowInit(DuiLib::TNotifyUI& msg);
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  DuiLib::CListUI* UpdateList();
  void ShowRow(CUpdateInfoListItemUI* row, const UpdateQueryResult& result, bool offered);
  void WriteUpdateDate(const DuiLib::CDuiString& date);
  static DuiLib::CDuiString Today();
  void ShowUpdateButton(bool show);
  // "update_fw_and_ap" enabled and shown when some row is checked, else disabled and hidden.
  void OfferCheckedRows();
  // The row goes to state 8 and may be tried again.
  void MarkRowFailed(CUpdateInfoListItemUI* row);
  // MarkRowFailed, with the outcome kept for the status line, which then settles.
  void FailRow(CUpdateInfoListItemUI* row, bool refused = false);
  // Once no row is at work, the status line ends with the update's failure or refusal.
  void SettleStatus();
  bool WaitForThread(int slot);

  DuiLib::CControlUI* m_CloseButton = nullptr;
  DuiLib::CControlUI* m_MaxButton = nullptr;
  DuiLib::CControlUI* m_RestoreButton = nullptr;
  DuiLib::CControlUI* m_MinButton = nullptr;
  DuiLib::CControlUI* m_MenuButton = nullptr;
  DuiLib::CControlUI* m_LaterButton = nullptr;
  DuiLib::CListUI* m_List = nullptr;
  DuiLib::CComboUI* m_LanguageCombo = nullptr;

  std::vector<UpdateComponentRecord> m_Components;
  std::vector<UpdateQueryResult> m_Results;
  CJsonFile m_JsonFile;
  DuiLib::CDuiString m_LastUpdateDate;
  HWND m_MainWnd = nullptr;
  int m_LanguageIndex = -1;
  int m_CurrentRow = -1;
  int m_RowCount = 0;
  int m_Dpi = 96;
  int m_Status = -1;
  int m_InstallState = 0;  // of a firmware package: 0 idle, 1 running, -1 failed
  bool m_UpdateFailed = false;   // a row of the update under way failed
  bool m_UpdateRefused = false;  // a row of it had its package refused

  HANDLE m_StopEvents[kThreadCount] = {};
  HANDLE m_Threads[kThreadCount] = {};
  UpdateThreadArgs* m_ThreadArgs[kThreadCount] = {};
  bool m_ThreadsStarted = false;
  bool m_ThreadsStopped = false;
  bool m_CloseAlways = false;  // the system close ends the window whatever the rows
};
