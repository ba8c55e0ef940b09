#include "SetWnd.h"

#include <afxwin.h>
#include <process.h>

#include <cmath>
#include <cwchar>
#include <string>

#include "AppFolders.h"
#include "DebugLog.h"
#include "PumpedThreadWait.h"
#include "JsonValueAccess.h"
#include "LanguageList.h"
#include "MsgWnd.h"
#include "StringHelpers.h"
#include "UpdateInfoListItemUI.h"
#include "UpdateThreads.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

constexpr LPCWSTR kUpdateTimeFile = L"updatetime.config";

bool SameName(const CDuiString& a, LPCWSTR b) { return _wcsicmp(a.GetData(), b) == 0; }

struct StatusLook {
  bool ring;    // "update_status_ring" shown, else "update_status_image"
  LPCWSTR text;  // language key of "Update_Status_text"
};

const StatusLook kStatusLooks[] = {
    {true, L"GetUpdateInfoText"},    // 0 checking
    {false, L"HaveUpdateInfoText"},  // 1 updates available
    {false, L"NoUpdateInfoText"},    // 2 no information
    {false, L"ISUpdateINGText"},     // 3 updating
    {false, L"UpdateOkText"},        // 4 up to date, followed by the last update date
    {false, L"UpdateFailText"},      // 5 failed
    {false, L"UpdateRefusedText"},   // 6 refused
};

const char* const kThreadNames[CSetWnd::kThreadCount] = {"check", "download", "install"};

}  // namespace

DUI_BEGIN_MESSAGE_MAP(CSetWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CSetWnd::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, CSetWnd::OnItemSelect)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, CSetWnd::OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, CSetWnd::OnWindowInit)
DUI_END_MESSAGE_MAP()

CSetWnd::CSetWnd() = default;

CSetWnd::~CSetWnd() {
  // A window that goes without its own close (the owner destroyed it) still leaves no thread behind.
  StopUpdateThreads();
}

void CSetWnd::InitWindow() {
  m_CloseButton = m_pm.FindControl(L"closebtn");
  m_MaxButton = m_pm.FindControl(L"maxbtn");
  m_RestoreButton = m_pm.FindControl(L"restorebtn");
  m_MinButton = m_pm.FindControl(L"minbtn");
  m_MenuButton = m_pm.FindControl(L"menubtn");
  m_LaterButton = m_pm.FindControl(L"laterbtn");
  m_List = dynamic_cast<CListUI*>(m_pm.FindControl(L"device_update_list_info"));
  m_LanguageCombo = dynamic_cast<CComboUI*>(m_pm.FindControl(L"Language_combox_info"));
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CControlUI* CSetWnd::CreateControl(LPCTSTR pstrClass) {
  if (pstrClass != nullptr && _wcsicmp(pstrClass, L"UpdateInfoListItem") == 0)
    return CUpdateInfoListItemUI::CreateControl();
  return nullptr;
}

void CSetWnd::SetDpi(int dpi) {
  if (dpi == m_Dpi) return;
  if (!IsAcceptedDpi(dpi)) {
    DebugLog(L"SET_WND DPI SET ERROR");
    dpi = 96;
  }
  m_Dpi = dpi;
  m_pm.SetDPI(dpi);
}

SIZE CSetWnd::GetWindowSize() {
  RECT rc = {};
  ::GetWindowRect(m_hWnd, &rc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

void CSetWnd::SetOwner(HWND mainWnd, int languageIndex) {
  m_MainWnd = mainWnd;
  m_LanguageIndex = languageIndex;
}

void CSetWnd::SetUpdateComponents(const std::vector<UpdateComponentRecord>& components) { m_Components = components; }

CDuiString CSetWnd::GetDefaultDataDir() { return GetDefaultDataFolder(); }
CDuiString CSetWnd::GetUserDataDir() { return GetUserDataFolder(); }
CDuiString CSetWnd::GetDownloadDir() { return GetPackageFolder(); }

// ---- Opening -----------------------------------------------------------------------------------------

void CSetWnd::OnWindowInit(TNotifyUI&) {
  if (m_ThreadsStarted || m_ThreadsStopped) return;  // once, and never after a stop
  LoadLanguageList();

  // A file without its date text is damaged: set aside before today's date takes its place.
  const Json::Value stored = m_JsonFile.ReadUserJsonFile(GetUserDataDir() + kUpdateTimeFile, [](const Json::Value& doc) {
    return JsonGet(JsonGet(doc, "updatelasttime"), "value").isString();
  });
  const Json::Value& value = JsonGet(JsonGet(stored, "updatelasttime"), "value");
  if (value.isNull()) {
    m_LastUpdateDate = Today();
    WriteUpdateDate(m_LastUpdateDate);
  } else {
    m_LastUpdateDate = Utf8ToDuiString(JsonText(value));
  }

  unsigned(WINAPI * const procedures[kThreadCount])(void*) = {UpdateCheckThread, UpdateDownloadThread,
                                                               UpdateInstallThread};
  for (int slot = 0; slot < kThreadCount; ++slot) {
    m_StopEvents[slot] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* args = new UpdateThreadArgs;
    args->window = m_hWnd;
    args->stop = m_StopEvents[slot];
    if (slot != 0) args->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    else args->components = m_Components;
    m_ThreadArgs[slot] = args;
  }
  m_ThreadsStarted = true;
  for (int slot = 0; slot < kThreadCount; ++slot) {
    m_Threads[slot] =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, procedures[slot], m_ThreadArgs[slot], 0, nullptr));
    if (m_Threads[slot] == nullptr)
      DebugLog(L"the update " + Utf8ToDuiString(kThreadNames[slot]) + L" thread did not start");
  }
}

void CSetWnd::LoadLanguageList() {
  if (m_LanguageCombo == nullptr) return;
  const Json::Value languages = ReadLanguageList();
  for (Json::ArrayIndex i = 0; i < JsonArraySize(languages); ++i) {
    const Json::Value& language = JsonGet(languages, i);
    auto* item = new CListLabelElementUI;
    item->SetResourceText(true);
    item->SetText(Utf8ToDuiString(JsonText(JsonGet(language, "Language_text"))));
    m_LanguageCombo->Add(item);
  }
  m_LanguageCombo->SelectItem(m_LanguageIndex, false, false);
}

CDuiString CSetWnd::Today() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  CDuiString date;
  date.Format(L"%d-%d-%d", now.wYear, now.wMonth, now.wDay);
  return date;
}

void CSetWnd::WriteUpdateDate(const CDuiString& date) {
  Json::Value document;
  document["updatelasttime"]["value"] = WideToUtf8(date.GetData());
  if (m_JsonFile.WriteJsonFile(GetUserDataDir() + kUpdateTimeFile, document) != 0)
    DebugLog(L"updatetime.config could not be written");
}

// ---- Rows --------------------------------------------------------------------------------------------

CListUI* CSetWnd::UpdateList() {
  if (m_List == nullptr) m_List = dynamic_cast<CListUI*>(m_pm.FindControl(L"device_update_list_info"));
  return m_List;
}

CUpdateInfoListItemUI* CSetWnd::GetRow(int index) {
  CListUI* list = UpdateList();
  if (list == nullptr || index < 0 || index >= list->GetCount()) return nullptr;
  return dynamic_cast<CUpdateInfoListItemUI*>(list->GetItemAt(index));
}

const UpdateQueryResult* CSetWnd::GetResult(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_Results.size()) return nullptr;
  return &m_Results[static_cast<size_t>(index)];
}

void CSetWnd::ShowRow(CUpdateInfoListItemUI* row, const UpdateQueryResult& result, bool offered) {
  row->SetFixedHeight(CUpdateInfoListItemUI::kRowHeight);
  row->SetItemName(result.name);
  row->SetNewVersion(offered ? result.serverVersionText.GetData() : L"");
  row->SetOldVersion(result.currentVersionText);
  row->SetUpdateState(result.state);
  row->SetUserData(result.downloadUrl);
  row->SetCheckEnabled(false);
}

bool CSetWnd::AddUpdateRow(const UpdateQueryResult& result) {
  CListUI* list = UpdateList();
  if (list == nullptr) return false;
  CDialogBuilder builder;
  CControlUI* built = builder.Create(CUpdateInfoListItemUI::kLayout, nullptr, this, &m_pm);
  auto* row = dynamic_cast<CUpdateInfoListItemUI*>(built);
  if (row == nullptr) {
    delete built;
    DebugLog(L"an update row could not be built from its layout");
    return false;
  }
  ShowRow(row, result, true);
  list->Add(row);
  UpdateQueryResult stored = result;
  // The row's own name (never the server's) names the package file, in the private package folder.
  stored.localFilePath = MakePackagePath(result.name);
  m_Results.push_back(stored);
  m_RowCount = list->GetCount();
  return true;
}

bool CSetWnd::UpdateRow(const UpdateQueryResult& result, int index) {
  CUpdateInfoListItemUI* row = GetRow(index);
  if (row == nullptr || static_cast<size_t>(index) >= m_Results.size()) return false;
  ShowRow(row, result, result.state != kRowUpToDate);
  UpdateQueryResult stored = result;
  stored.localFilePath = MakePackagePath(result.name);
  m_Results[static_cast<size_t>(index)] = stored;
  m_RowCount = UpdateList()->GetCount();
  WriteUpdateDate(Today());
  return true;
}

bool CSetWnd::AnyRowBusy() {
  for (int i = 0; i < m_RowCount; ++i)
    if (CUpdateInfoListItemUI* row = GetRow(i); row != nullptr && !IsRowAtRest(row->GetUpdateState())) return true;
  return false;
}

void CSetWnd::ShowUpdateButton(bool show) {
  if (CControlUI* button = m_pm.FindControl(L"update_fw_and_ap")) {
    button->SetEnabled(show);
    button->SetVisible(show);
  }
}

void CSetWnd::OfferCheckedRows() {
  bool anyChecked = false;
  for (int i = 0; i < m_RowCount; ++i)
    if (CUpdateInfoListItemUI* row = GetRow(i); row != nullptr && row->IsChecked()) anyChecked = true;
  ShowUpdateButton(anyChecked);
}

void CSetWnd::MarkRowFailed(CUpdateInfoListItemUI* row) {
  row->SetUpdateState(kRowFailed);
  // The row may be tried again: the way to the update question opens again.
  OfferCheckedRows();
}

void CSetWnd::FailRow(CUpdateInfoListItemUI* row, bool refused) {
  MarkRowFailed(row);
  (refused ? m_UpdateRefused : m_UpdateFailed) = true;
  SettleStatus();
}

void CSetWnd::SettleStatus() {
  if (AnyRowBusy()) return;  // "updating" while any row is at work
  if (m_UpdateRefused) SetUpdateStatus(kStatusRefused);
  else if (m_UpdateFailed) SetUpdateStatus(kStatusFailed);
}

void CSetWnd::FinishUpdateCheck(bool anyAnswered) {
  bool offered = false;
  for (int i = 0; i < m_RowCount; ++i) {
    CUpdateInfoListItemUI* row = GetRow(i);
    if (row == nullptr) continue;
    const int state = row->GetUpdateState();
    if (state != kRowUpToDate && state != kRowNoInformation) {
      row->SetCheckEnabled(true);
      row->SetChecked(true);
      ShowUpdateButton(true);
      offered = true;
    } else {
      row->SetCheckEnabled(false);
    }
  }
  if (offered) SetUpdateStatus(kStatusUpdatesAvailable);
  else if (!anyAnswered) SetUpdateStatus(kStatusNoInformation);
  else SetUpdateStatus(kStatusUpToDate);
}

void CSetWnd::QueueCheckedRows() {
  for (int i = 0; i < m_RowCount; ++i) {
    CUpdateInfoListItemUI* row = GetRow(i);
    if (row == nullptr) continue;
    const int state = row->GetUpdateState();
    if (state != kRowUpdateAvailable && state != kRowUpdateAvailableToo) continue;
    if (row->IsChecked()) row->SetUpdateState(kRowQueued);
    else row->SetCheckEnabled(false);
  }
}

// ---- Download and install steps ------------------------------------------------------------------------

bool CSetWnd::BeginDownload(int index, CDuiString& url, CDuiString& path, bool& applicationInstaller) {
  CUpdateInfoListItemUI* row = GetRow(index);
  const UpdateQueryResult* result = GetResult(index);
  if (row == nullptr || result == nullptr || !row->IsChecked()) return false;
  const int state = row->GetUpdateState();
  if (state != kRowQueued && state != kRowFailed) return false;
  DebugLog(L"等待下载\n");
  if (result->localFilePath.IsEmpty()) {
    DebugLog(L"the package of " + std::wstring(result->name.GetData()) + L" has no file to go to");
    FailRow(row);
    return false;
  }
  row->SetUpdateState(kRowDownloading);
  SetUpdateStatus(kStatusUpdating);
  url = row->GetUserData();
  path = result->localFilePath;
  applicationInstaller = result->deviceId == 1;
  return true;
}

void CSetWnd::EndDownload(int index, PackageDownload outcome) {
  CUpdateInfoListItemUI* row = GetRow(index);
  if (row == nullptr || (outcome != PackageDownload::Failed && outcome != PackageDownload::Refused)) return;
  FailRow(row, outcome == PackageDownload::Refused);
}

void CSetWnd::DownloadProgress(double total, double done, void* row) {
  const auto* context = static_cast<const DownloadRowContext*>(row);
  if (context == nullptr) return;
  CallSetWnd(context->window, [&](CSetWnd& w) { w.OnDownloadProgress(context->row, total, done); });
}

void CSetWnd::OnDownloadProgress(int index, double total, double done) {
  CUpdateInfoListItemUI* row = GetRow(index);
  if (row == nullptr) return;
  if (!(total > 0)) {
    MarkRowFailed(row);  // the status line follows when the download thread tells how it ended
    return;
  }
  double percent = std::floor(done * 100 / total);
  if (!(percent >= 0)) percent = 0;
  if (percent > 100) percent = 100;
  row->SetProgress(static_cast<int>(percent));
  if (done == total) {
    row->SetUpdateState(kRowDownloaded);
    if (m_ThreadArgs[2] != nullptr && !m_ThreadsStopped) SetEvent(m_ThreadArgs[2]->wake);
  }
}

int CSetWnd::FindRowToInstall() {
  for (int i = 0; i < m_RowCount; ++i) {
    CUpdateInfoListItemUI* row = GetRow(i);
    if (row == nullptr || !row->IsChecked()) continue;
    if (row->GetUpdateState() == kRowInstalling) return -1;  // one package at a time
    if (row->GetUpdateState() == kRowDownloaded) return i;
  }
  return -1;
}

bool CSetWnd::BeginInstall(int index, CDuiString& path, bool& applicationInstaller) {
  CUpdateInfoListItemUI* row = GetRow(index);
  const UpdateQueryResult* result = GetResult(index);
  if (row == nullptr || result == nullptr || !row->IsChecked() || row->GetUpdateState() != kRowDownloaded)
    return false;
  row->SetUpdateState(kRowInstalling);
  SetUpdateStatus(kStatusUpdating);
  m_CurrentRow = index;
  path = result->localFilePath;
  applicationInstaller = result->deviceId == 1;
  if (!applicationInstaller) m_InstallState = 1;
  return true;
}

void CSetWnd::EndInstall(int index, PackageRun outcome) {
  CUpdateInfoListItemUI* row = GetRow(index);
  if (row == nullptr) return;
  switch (outcome) {
    case PackageRun::Started:  // an application installer goes on by itself
    case PackageRun::Stopped: return;
    case PackageRun::Refused:
      DebugLog(L"the downloaded package failed its signature check and was not started");
      FailRow(row, true);
      break;
    case PackageRun::NotStarted:
      FailRow(row);
      ::PostMessageW(m_hWnd, WM_UPDATE_THREAD_CALL, kShowStartFailure, 0);
      break;
    case PackageRun::Succeeded:
    case PackageRun::Failed:
      // The upgrade tool tells its outcome by its report; a package that ended without one failed,
      // and it is not started again.
      if (row->GetUpdateState() == kRowInstalling) {
        DebugLog(L"the firmware package ended without reporting success");
        FailRow(row);
      }
      break;
  }
  if (m_InstallState == 1) m_InstallState = -1;
}

// ---- Status ------------------------------------------------------------------------------------------

void CSetWnd::SetUpdateStatus(int code) {
  m_Status = code;
  if (code < 0 || code >= static_cast<int>(sizeof kStatusLooks / sizeof kStatusLooks[0])) return;
  const StatusLook& look = kStatusLooks[code];
  if (CControlUI* ring = m_pm.FindControl(L"update_status_ring")) ring->SetVisible(look.ring);
  if (CControlUI* image = m_pm.FindControl(L"update_status_image")) image->SetVisible(!look.ring);
  CControlUI* text = m_pm.FindControl(L"Update_Status_text");
  if (code == kStatusUpToDate) {
    if (text != nullptr) {
      CDuiString shown = CResourceManager::GetInstance()->GetText(look.text);
      shown += m_LastUpdateDate;
      text->SetResourceText(false);
      text->SetText(shown);
    }
    if (m_MainWnd != nullptr) ::SendMessageW(m_MainWnd, WM_UPDATE_BADGE_CLEAR, 0, 0);
  } else if (text != nullptr) {
    text->SetResourceText(true);
    text->SetText(look.text);
  }
}

void CSetWnd::OnUpdateStatus(int code, int value) {
  CUpdateInfoListItemUI* current = GetRow(m_CurrentRow);
  switch (code) {
    case kReportDone: {
      if (current != nullptr) {
        current->SetOldVersion(current->GetNewVersion());
        current->SetNewVersion(L"");
        current->SetUpdateState(kRowUpToDate);
        current->SetChecked(false);
        m_InstallState = 0;
      }
      bool pending = false;
      for (int i = 0; i < m_RowCount; ++i)
        if (CUpdateInfoListItemUI* row = GetRow(i); row != nullptr && row->IsChecked() &&
                                                    row->GetUpdateState() != kRowUpToDate)
          pending = true;
      if (pending) {
        SettleStatus();  // a row that failed before this one's success
        break;
      }
      bool offered = false;
      for (int i = 0; i < m_RowCount; ++i) {
        CUpdateInfoListItemUI* row = GetRow(i);
        if (row == nullptr || row->GetUpdateState() == kRowUpToDate) continue;
        row->SetCheckEnabled(true);
        offered = true;
      }
      SetUpdateStatus(offered ? kStatusUpdatesAvailable : kStatusUpToDate);
      break;
    }
    case kReportOther:
      if (current != nullptr && m_InstallState != 0 && m_InstallState != 1) FailRow(current);
      break;
    case kReportFailed:
      if (current != nullptr) {
        m_InstallState = -1;
        FailRow(current);
      }
      break;
    case kReportProgress:
      if (current != nullptr) current->SetProgress(value);
      break;
    default: break;
  }
}

// ---- Messages and notifications -------------------------------------------------------------------------

LRESULT CSetWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == WM_UPDATE_THREAD_CALL) {
    bHandled = TRUE;
    if (wParam == kShowStartFailure) {
      AfxMessageBox(L"Update failed!", MB_OK);
      return 0;
    }
    if (wParam != kRunStep || lParam == 0 || m_ThreadsStopped) return 0;
    (*reinterpret_cast<const std::function<void(CSetWnd&)>*>(lParam))(*this);
    return 1;
  }
  if (uMsg == WM_UPDATE_STATUS_MSG) {
    bHandled = TRUE;
    OnUpdateStatus(static_cast<int>(wParam), static_cast<int>(lParam));
    SendMessage(WM_CLOSE, 0, 0);
    return 0;
  }
  switch (uMsg) {
    case WM_CLOSE:
      if (!m_CloseAlways && AnyRowBusy()) {
        DebugLog(L"the settings window stays open while an update is under way");
        bHandled = TRUE;  // refused: nothing is stopped
        return 0;
      }
      StopUpdateThreads();
      return 0;  // the default handling closes the window
    case WM_DPICHANGED: {
      m_pm.SetDPI(LOWORD(wParam));
      m_pm.ResetDPIAssets();
      if (const auto* suggested = reinterpret_cast<const RECT*>(lParam))
        ::SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      if (m_pm.GetRoot() != nullptr) m_pm.GetRoot()->NeedUpdate();
      bHandled = TRUE;
      return 0;
    }
    case WM_LANGUAGE_CHANGED:
      if (m_Status == kStatusUpToDate) SetUpdateStatus(kStatusUpToDate);
      ::InvalidateRect(m_hWnd, nullptr, TRUE);
      if (m_pm.GetRoot() != nullptr) m_pm.GetRoot()->NeedUpdate();
      m_pm.NeedUpdate();
      bHandled = TRUE;
      return 0;
    default: return 0;
  }
}

LRESULT CSetWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  StopUpdateThreads();
  bHandled = FALSE;
  return 0;
}

void CSetWnd::OnFinalMessage(HWND hWnd) { WindowImplBase::OnFinalMessage(hWnd); }  // lives on its opener's stack

void CSetWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const CDuiString name = msg.pSender->GetName();
  if (SameName(name, L"closebtn") || SameName(name, L"laterbtn")) {
    // Asked, not forced: while a row is busy the close is refused and the update goes on.
    Close(0);
  } else if (SameName(name, L"minbtn")) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (SameName(name, L"maxbtn")) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (SameName(name, L"restorebtn")) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  } else if (SameName(name, L"set_in_update_wnd_btn")) {
    if (CControlUI* tip = m_pm.FindControl(L"update_tishi_layout")) tip->SetVisible(false);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (SameName(name, L"update_fw_and_ap")) {
    if (auto* tabs = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"get_update_tab_layout"))) tabs->SelectItem(1);
  } else if (SameName(name, L"update_OK_btn")) {
    QueueCheckedRows();
    m_UpdateFailed = m_UpdateRefused = false;  // an update starts: the outcomes are its own
    if (CControlUI* button = m_pm.FindControl(L"update_fw_and_ap")) button->SetEnabled(false);
    if (m_ThreadArgs[1] != nullptr && !m_ThreadsStopped) SetEvent(m_ThreadArgs[1]->wake);
    if (auto* tabs = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"get_update_tab_layout"))) tabs->SelectItem(0);
  }
}

void CSetWnd::OnSelectChanged(TNotifyUI& msg) {
  if (msg.pSender == nullptr || !SameName(msg.pSender->GetName(), L"check_name_select")) return;
  OfferCheckedRows();
}

void CSetWnd::OnItemSelect(TNotifyUI& msg) {
  if (msg.pSender == nullptr || msg.pSender != m_LanguageCombo || m_MainWnd == nullptr) return;
  m_LanguageIndex = m_LanguageCombo->GetCurSel();
  ::SendMessageW(m_MainWnd, WM_LANGUAGE_CHANGED, static_cast<WPARAM>(m_LanguageIndex), 0);
}

LRESULT CSetWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    // The system close ends only this window, at once, whatever the rows.
    StopUpdateThreads();
    m_CloseAlways = true;
    Close(0);
    bHandled = TRUE;
    return 0;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

// ---- Stopping the threads --------------------------------------------------------------------------------

// Waits for one thread, handling this thread's messages meanwhile (the thread may be waiting in a call
// to this window). True when it ended within the limit.
bool CSetWnd::WaitForThread(int slot) {
  return WaitForThreadPumping(m_Threads[slot], kStopWaitMs, kStopLimitMs, [slot] {
           DebugLog(L"the update " + Utf8ToDuiString(kThreadNames[slot]) + L" thread has not ended yet");
         }) == PumpedWaitEnd::Ended;
}

void CSetWnd::StopUpdateThreads() {
  if (m_ThreadsStopped) return;
  m_ThreadsStopped = true;  // from here on the threads' calls to the window are refused
  for (HANDLE stop : m_StopEvents)
    if (stop != nullptr) SetEvent(stop);
  for (int slot = 0; slot < kThreadCount; ++slot) {
    if (m_Threads[slot] != nullptr) {
      if (!WaitForThread(slot)) {
        // It is not terminated: it keeps its block and its events and ends by itself.
        DebugLog(L"the update " + Utf8ToDuiString(kThreadNames[slot]) + L" thread did not end; left to end by itself");
        CloseHandle(m_Threads[slot]);
        m_Threads[slot] = nullptr;
        m_StopEvents[slot] = nullptr;
        m_ThreadArgs[slot] = nullptr;
        continue;
      }
      CloseHandle(m_Threads[slot]);
      m_Threads[slot] = nullptr;
    }
    if (m_ThreadArgs[slot] != nullptr) {
      if (m_ThreadArgs[slot]->wake != nullptr) CloseHandle(m_ThreadArgs[slot]->wake);
      delete m_ThreadArgs[slot];
      m_ThreadArgs[slot] = nullptr;
    }
    if (m_StopEvents[slot] != nullptr) CloseHandle(m_StopEvents[slot]);
    m_StopEvents[slot] = nullptr;
  }
}
