// What the UI library's tests share: a private desktop, the skin of the source tree, a test window
// built from a layout, and a notifier that writes down every notification it sees.
#pragma once
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../common/ClockTestSupport.h"
#include "UIlib.h"

namespace duitest {

using namespace DuiLib;

// Points WIN32_DESKTOP_DIR at a fresh directory of this process; removed at exit.
inline void UsePrivateDesktop() {
  static std::string path;
  if (!path.empty()) return;
  char dir[] = "/tmp/duidesk-XXXXXX";
  if (!mkdtemp(dir)) abort();
  path = dir;
  setenv("WIN32_DESKTOP_DIR", dir, 1);
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  });
}

inline std::wstring SkinDir() {
  std::string s = SKIN_SOURCE_DIR;
  return std::wstring(s.begin(), s.end()) + L"/";
}

// The skin of the source tree, as the program sets it up at start-up.
inline void UseSourceSkin() {
  CPaintManagerUI::SetResourceType(UILIB_FILE);
  CPaintManagerUI::SetResourcePath(SkinDir().c_str());
  CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
}

// Writes down "type:sender" for every notification; focus and timer ones only when asked to.
class Recorder : public INotifyUI {
 public:
  bool withFocus = false;
  std::vector<std::string> seen;
  void Notify(TNotifyUI& msg) override {
    std::wstring type = msg.sType.GetData();
    if (!withFocus && (type == L"setfocus" || type == L"killfocus")) return;
    if (type == L"timer") return;
    std::wstring name = msg.pSender ? msg.pSender->GetName().GetData() : L"";
    std::wstring line = type + L":" + name;
    seen.emplace_back(line.begin(), line.end());
  }
};

// The program's own control kinds of the test layout: one made by the window's builder callback
// ("SamplePanel"), one by the control factory ("CSampleWidgetUI").
class CSamplePanelUI : public CHorizontalLayoutUI {
 public:
  LPCTSTR GetClass() const override { return L"SamplePanel"; }
};

class CSampleWidgetUI : public CLabelUI {
 public:
  static CControlUI* CreateControl() { return new CSampleWidgetUI; }
  LPCTSTR GetClass() const override { return L"SampleWidget"; }
  int timerFires = 0;
  std::vector<UINT> timerIds;
  void DoEvent(TEventUI& event) override {
    if (event.Type == UIEVENT_TIMER) {
      ++timerFires;
      timerIds.push_back(static_cast<UINT>(event.wParam));
    }
    CLabelUI::DoEvent(event);
  }
};

// A window of the library built from a layout; closes with Close(7) on "ok_btn".
class TestWnd : public WindowImplBase {
 public:
  explicit TestWnd(CDuiString skin = L"XML_TEST") : m_skin(skin) {}
  std::vector<std::string> notified;
  int windowInits = 0;
  CDuiString titleAtInit;
  bool initWindowSawRoot = false;
  std::function<void(TestWnd&, UINT, WPARAM, LPARAM)> onCustom;

  CPaintManagerUI& pm() { return m_pm; }
  template <class T>
  T* Find(LPCTSTR name) {
    return dynamic_cast<T*>(m_pm.FindControl(name));
  }

  void Notify(TNotifyUI& msg) override {
    std::wstring line = std::wstring(msg.sType.GetData()) + L":" +
                        (msg.pSender ? msg.pSender->GetName().GetData() : L"");
    if (msg.sType != L"timer" && msg.sType != L"setfocus" && msg.sType != L"killfocus")
      notified.emplace_back(line.begin(), line.end());
    if (msg.sType == L"windowinit") {
      ++windowInits;
      CControlUI* title = m_pm.FindControl(L"title_label");
      if (title) titleAtInit = title->GetText();
    }
    WindowImplBase::Notify(msg);
  }
  void OnClick(TNotifyUI& msg) override {
    if (msg.pSender->GetName() == L"ok_btn") {
      Close(7);
      return;
    }
    WindowImplBase::OnClick(msg);
  }

 protected:
  CDuiString GetSkinFile() override { return m_skin; }
  LPCTSTR GetWindowClassName() const override { return L"DuiTestWnd"; }
  void InitWindow() override { initWindowSawRoot = m_pm.GetRoot() != nullptr; }
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    if (wcscasecmp(pstrClass, L"SamplePanel") == 0) return new CSamplePanelUI;
    return nullptr;
  }
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (uMsg >= WM_APP && onCustom) {
      onCustom(*this, uMsg, wParam, lParam);
      bHandled = TRUE;
      return 0;
    }
    bHandled = FALSE;
    return 0;
  }

 private:
  CDuiString m_skin;
};

// Runs this thread's messages until pred() holds (bounded in real time).
inline bool PumpUntil(const std::function<bool()>& pred,
                      int realMs = std::chrono::duration_cast<std::chrono::milliseconds>(clocktest::kPatience).count()) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

inline void Pump() {
  PumpUntil([] { return true; }, 0);
}

}  // namespace duitest
