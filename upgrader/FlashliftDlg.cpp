#include "FlashliftDlg.h"

#include <plat/local_messages.h>
#include <process.h>

#include "AboutDlg.h"
#include "AppendLog.h"
#include "IapTransfer.h"
#include "Resource.h"
#include "StatusBroadcast.h"
#include "UpgradePreparation.h"
#include "UpgradeToolState.h"

namespace {
// Private to the dialog: a worker thread's run has ended (wParam: it succeeded).
constexpr UINT WM_UPGRADE_RUN_ENDED = WM_APP + 1;
// Private to the dialog: the tool is asked to end (RequestToolEnd).
constexpr UINT WM_TOOL_END_REQUESTED = WM_APP + 2;
// The session-wide name of the upgrade's lock, the same in every copy of the tool.
constexpr const wchar_t* kUpgradeRunLockName = L"Brelvo.Flashlift.UpgradeRun";
}  // namespace

CFlashliftDlg::CFlashliftDlg(CWnd* parent) : CDialog(IDD, parent) {
  // Only the tool's own worker threads end a run: from another process the message would free the start
  // button and the close in the middle of a transfer. Kept before the dialog's window exists.
  plat::KeepMessageInProcess(WM_UPGRADE_RUN_ENDED);
  plat::KeepMessageInProcess(WM_TOOL_END_REQUESTED);
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CFlashliftDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PROGRESS_UPGRADE, m_Progress);
  DDX_Control(dx, IDC_BUTTON_START, m_StartButton);
}

BEGIN_MESSAGE_MAP(CFlashliftDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_BUTTON_START, &CFlashliftDlg::OnBnClickedStart)
  ON_BN_CLICKED(IDC_BUTTON_CLEAR, &CFlashliftDlg::OnBnClickedClear)
  ON_MESSAGE(WM_UPGRADE_RUN_ENDED, &CFlashliftDlg::OnRunEnded)
  ON_MESSAGE(WM_TOOL_END_REQUESTED, &CFlashliftDlg::OnEndRequested)
END_MESSAGE_MAP()

BOOL CFlashliftDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  CMenu* systemMenu = GetSystemMenu(FALSE);
  if (systemMenu != nullptr) {
    CString aboutMenu;
    aboutMenu.LoadString(IDS_ABOUTBOX);
    if (!aboutMenu.IsEmpty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutMenu);
    }
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  g_UpgradeTool.dialog = this;
  g_UpgradeTool.dialogWindow = m_hWnd;
  // Asked before the dialog was there to be told.
  if (g_UpgradeTool.endRequested) PostMessage(WM_TOOL_END_REQUESTED);
  return TRUE;
}

void CFlashliftDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
  } else {
    CDialog::OnSysCommand(id, lParam);
  }
}

void CFlashliftDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR CFlashliftDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CFlashliftDlg::OnTimer(UINT_PTR id) {
  if (id == TIMER_UPGRADE_PROGRESS) {
    LONG progress = g_UpgradeTool.progress.load();
    if (progress < 10) {
      // The creep while the first boot-loader command is under way; the transfer sets 10 itself.
      g_UpgradeTool.progress.compare_exchange_strong(progress, progress + 1);
      progress = g_UpgradeTool.progress.load();
    }
    m_Progress.SetPos(progress);
    BroadcastUpgradeStatus(kUpgradeStatusProgress, progress);
  } else if (id == TIMER_REENABLE_START) {
    KillTimer(TIMER_REENABLE_START);
    m_StartButton.EnableWindow(TRUE);
  }
}

bool CFlashliftDlg::TakeRunLock() {
  if (m_runLock == nullptr) m_runLock = CreateMutexW(nullptr, FALSE, kUpgradeRunLockName);
  // Without a lock to be had (no session directory) the tool runs as it would alone.
  if (m_runLock == nullptr) return true;
  const DWORD taken = WaitForSingleObject(m_runLock, 0);
  m_runLockHeld = taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED;
  return m_runLockHeld;
}

void CFlashliftDlg::ReleaseRunLock() {
  if (!m_runLockHeld) return;
  m_runLockHeld = false;
  ReleaseMutex(m_runLock);
}

void CFlashliftDlg::OnBnClickedStart() {
  // A run in progress refuses another: two would write the one receiver at once, in this tool or in
  // another one.
  if (g_UpgradeTool.busy.exchange(true)) return;
  if (!TakeRunLock()) {
    g_UpgradeTool.busy = false;
    AppendLog("another Flashlift is upgrading the receiver: press \"start upgrade\" once it has finished");
    return;
  }
  m_StartButton.EnableWindow(FALSE);
  const uintptr_t thread = _beginthreadex(nullptr, 0, UpgradePreparationThread, this, 0, nullptr);
  if (thread == 0) {
    ReleaseRunLock();
    g_UpgradeTool.busy = false;
    m_StartButton.EnableWindow(TRUE);
    return;
  }
  CloseHandle(reinterpret_cast<HANDLE>(thread));
}

void CFlashliftDlg::OnBnClickedClear() {
  if (CWnd* log = GetDlgItem(IDC_EDIT_LOG)) log->SetWindowText(L"");
}

void CFlashliftDlg::OnOK() {
  if (g_UpgradeTool.busy) return;
  CDialog::OnOK();
}

void CFlashliftDlg::OnCancel() {
  if (g_UpgradeTool.busy) return;
  CDialog::OnCancel();
}

void CFlashliftDlg::BeginTransferProgress() {
  KillTimer(TIMER_UPGRADE_PROGRESS);
  m_Progress.ModifyStyleEx(WS_EX_STATICEDGE, 0);
  m_Progress.RedrawWindow();
  m_Progress.SetPos(0);
  SetTimer(TIMER_UPGRADE_PROGRESS, kUpgradeProgressPeriodMs, nullptr);
}

void CFlashliftDlg::EndRun(bool succeeded) { SendMessage(WM_UPGRADE_RUN_ENDED, succeeded ? 1 : 0, 0); }

LRESULT CFlashliftDlg::OnRunEnded(WPARAM succeeded, LPARAM) {
  if (succeeded)
    SetTimer(TIMER_REENABLE_START, kReenableStartDelayMs, nullptr);
  else
    m_StartButton.EnableWindow(TRUE);
  ReleaseRunLock();
  g_UpgradeTool.busy = false;
  if (m_endHeld) EndTool();
  return 0;
}

LRESULT CFlashliftDlg::OnEndRequested(WPARAM, LPARAM) {
  if (!g_UpgradeTool.busy) {
    EndTool();
  } else if (!m_endHeld) {
    // Ending now would leave the receiver in its boot loader and nobody told.
    m_endHeld = true;
    AppendLog("the session is ending: Flashlift ends once this upgrade run is over");
  }
  return 0;
}

void CFlashliftDlg::EndTool() {
  g_UpgradeTool.ending = true;
  g_UpgradeTool.ending.notify_all();
  EndDialog(IDCANCEL);
}

bool RequestToolEnd() {
  UpgradeToolState& tool = g_UpgradeTool;
  tool.endRequested = true;
  if (HWND dialog = tool.dialogWindow.load()) PostMessageW(dialog, WM_TOOL_END_REQUESTED, 0, 0);
  tool.ending.wait(false);
  return true;
}
