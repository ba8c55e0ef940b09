// The tool's one dialog: progress bar, log, start and clear buttons.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

class CFlashliftDlg : public CDialog {
 public:
  explicit CFlashliftDlg(CWnd* parent = nullptr);
  enum { IDD = 102 };

  CProgressCtrl m_Progress;
  CButton m_StartButton;

  // What the transfer thread does to the dialog at its start: the bar at 0 and the progress timer armed.
  void BeginTransferProgress();
  // The last thing a worker thread does to the dialog: on the dialog's thread, the start button comes
  // back (at once, or 2000 ms later after a success) and the run is over, in one step, so that no
  // press of the button or close of the dialog comes between the two.
  void EndRun(bool succeeded);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  // Enter, Escape, the close button and the system close end the dialog only while no preparation
  // or transfer runs: the worker threads use the dialog until they end.
  void OnOK() override;
  void OnCancel() override;

  HICON m_hIcon;
  // The upgrade held across processes: one tool writes the receiver at a time. Taken by the dialog's
  // thread at the press, released by it as the run ends (a tool that ends drops it with its process).
  HANDLE m_runLock = nullptr;
  bool m_runLockHeld = false;
  bool TakeRunLock();
  void ReleaseRunLock();

  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnBnClickedStart();
  afx_msg void OnBnClickedClear();
  afx_msg LRESULT OnRunEnded(WPARAM succeeded, LPARAM);
  afx_msg LRESULT OnEndRequested(WPARAM, LPARAM);
  // The orderly end: the dialog ends, and with it the tool.
  void EndTool();
  bool m_endHeld = false;  // an end was asked for during the run, which goes on to its end
  DECLARE_MESSAGE_MAP()
};

// Asks the tool to end, as a termination signal (the session ending) does: at once when no run is under
// way, else once the run has ended, as a close is refused during it. Returns once the dialog ends (from
// any thread but the dialog's); true.
bool RequestToolEnd();
