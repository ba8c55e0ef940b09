// The desktop bus: a request frame's body through the decoder and the request handler of this
// process (with a window of its own to aim at), and the same bytes through the reply decoders.
#include <stdlib.h>

#include <string>

#include "FuzzSupport.h"
#include "bus_wire.h"
#include "user_services.h"
#include "windows.h"

namespace {

// A window handle is a number the fuzzer cannot guess: "hwnd": 1 stands for this one.
HWND OwnWindow() {
  static HWND window = nullptr;
  if (!window || !IsWindow(window)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"FuzzBusWindow";
    RegisterClassExW(&wc);
    window = CreateWindowExW(0, L"FuzzBusWindow", L"fuzz", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
  }
  return window;
}

void DrainMessages() {
  MSG m;
  for (int i = 0; i < 64 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&m);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("WIN32_DESKTOP_DIR", fuzz::ScratchPath("desktop").c_str(), 1);
  fuzz::QuietDebugOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  Json::Value frame;
  if (plat::user::FromJson(body, &frame) && frame.isMember("hwnd") && frame["hwnd"] == 1) {
    frame["hwnd"] = plat::user::HwndJson(OwnWindow());
    body = plat::user::ToJson(frame);
  }
  OwnWindow();
  Json::Value reply = plat::user::HandleBusFrame(body);
  if (!reply.isObject() || !reply.isMember("ok")) __builtin_trap();  // every frame gets an answer
  DrainMessages();

  if (frame.isObject()) {
    plat::WindowRecord record;
    plat::TrayIconRecord tray;
    plat::AutomationNode node;
    plat::user::RecordFromJson(frame, &record);
    plat::user::TrayFromJson(frame, &tray);
    plat::user::NodeFromJson(frame, &node);
  }
  return 0;
}
