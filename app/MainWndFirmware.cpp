// CMainWnd: the firmware-version check with the upgrade packages of the "Update" folder, and the model
// list sent to the tool window that asks for it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "DeviceType.h"
#include "MainWnd.h"
#include "ModelTables.h"
#include "MoraventMouseDevice.h"
#include "MsgWnd.h"
#include "WindowMessages.h"

using namespace DuiLib;

namespace {

// The upgrade packages of the "Update" folder (release data): the first rule whose product id matches
// and whose version lies above the reported one applies. The second model's receiver has two packages,
// one for each kind of receiver chip.
struct UpgradeRule {
  USHORT productId;
  USHORT currentVersion;
  LPCWSTR package;           // the 4K receiver's for the second model
  LPCWSTR highSpeedPackage;  // the high-speed-chip receiver's, or nullptr
};

constexpr UpgradeRule kUpgradeRules[] = {
    {CMoraventMouseDevice::kCableProductId, CMoraventMouseDevice::kCableFirmwareMin, L"MouseUpgrade_225A.exe",
     nullptr},
    {CMoraventMouseDevice::kReceiverProductId, CMoraventMouseDevice::kReceiverFirmwareMin,
     L"ReceiverUpgrade_225B.exe", nullptr},
    {CMoraventMouseDevice::kSecondReceiverProductId, CMoraventMouseDevice::kSecondReceiverFirmwareMin,
     L"ReceiverUpgrade_2260_4K.exe", L"ReceiverUpgrade_2260_HS.exe"},
};

constexpr LPCWSTR kUpgradeParameters = L"On the upgrade";
constexpr int kModelListInts = 256;
constexpr int kModelListHeader[] = {2, 3, 0, 2};

const UpgradeRule* RuleOf(WPARAM productId) {
  for (const UpgradeRule& r : kUpgradeRules)
    if (productId == r.productId) return &r;
  return nullptr;
}

void PutInt(BYTE* block, int index, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int b = 0; b < 4; ++b) block[4 * index + b] = static_cast<BYTE>(v >> (8 * b));
}

}  // namespace

void CMainWnd::CheckFirmwareUpgrade(WPARAM productId, LPARAM version) {
  const UpgradeRule* rule = RuleOf(productId);
  if (rule == nullptr || static_cast<ULONG_PTR>(version) >= rule->currentVersion) {
    g_bFirmwareCurrent = 1;
    return;
  }
  if (m_FirmwareQuestions.count(rule->productId) != 0) {
    // A reconnect while the question is open asks nothing twice.
    DebugLog(L"the firmware upgrade question of this device is open already");
    return;
  }
  g_bFirmwareCurrent = 0;
  if (CControlUI* noDevice = m_pm.FindControl(L"No_device_Link")) noDevice->SetVisible(true);

  if (rule->highSpeedPackage == nullptr) {
    AskFirmwareUpgrade(rule->productId, rule->package);
    return;
  }
  // The receiver that reported the version is asked which chip it has, on its page's exchange thread: one
  // that answers late costs the window nothing.
  CMoraventMouseDevice* reporter = nullptr;
  for (CMoraventUSBDevice* page : m_MousePages) {
    auto* mouse = page->GetDeviceType() == DeviceTypeMouse ? dynamic_cast<CMoraventMouseDevice*>(page) : nullptr;
    if (mouse == nullptr || !mouse->GetCommandChannel().IsReceiverLink()) continue;
    const HIDD_ATTRIBUTES& receiver = mouse->GetCommandChannel().ReceiverDevice().GetAttributes();
    if (receiver.ProductID == productId && receiver.VersionNumber == static_cast<USHORT>(version)) {
      reporter = mouse;
      break;
    }
  }
  struct KindAnswer {
    HidCommandResult result = HID_CMD_NO_REPLY;
    bool highSpeed = false;
  };
  auto answer = std::make_shared<KindAnswer>();
  CHidCommandChannel* channel = reporter != nullptr ? &reporter->GetCommandChannel() : nullptr;
  // The outcome is handed back by the reporter's own exchange thread: never after its page.
  const bool asked =
      channel != nullptr &&
      reporter->RunPeriodicExchange(
          CExchangeWorker::FirmwareQuestion, [channel, answer] { answer->result = channel->QueryReceiverKind(answer->highSpeed); },
          [this, rule, productId, version, answer](bool gaveWay) {
            // The window's own exchange went first: the receiver is asked again.
            if (gaveWay) {
              CheckFirmwareUpgrade(productId, version);
              return;
            }
            if (answer->result != HID_CMD_OK) {
              DebugLog(L"the receiver's kind is not known: no upgrade package is proposed");
              return;
            }
            AskFirmwareUpgrade(rule->productId, answer->highSpeed ? rule->highSpeedPackage : rule->package);
          });
  if (!asked) DebugLog(L"the receiver's kind is not known: no upgrade package is proposed");
}

void CMainWnd::AskFirmwareUpgrade(USHORT productId, LPCWSTR package) {
  // A question opened while the receiver's kind was asked asks nothing twice.
  if (m_FirmwareQuestions.count(productId) != 0) {
    DebugLog(L"the firmware upgrade question of this device is open already");
    return;
  }
  CDuiString folder = CPaintManagerUI::GetInstancePath();
  folder += L"Update\\";
  const UINT answer =
      ShowMessageBox(m_hWnd, L"tips_text", L"message_text_30", m_Dpi, 1, 1, &m_FirmwareQuestions[productId]);
  m_FirmwareQuestions.erase(productId);
  if (answer == kMessageBoxWithdrawn) {
    // The device was upgraded meanwhile: nothing is left to ask, and the program goes on.
    if (m_FirmwareQuestions.empty()) g_bFirmwareCurrent = 1;
    int first = 0, count = 0;
    if (CControlUI* noDevice = m_pm.FindControl(L"No_device_Link"))
      noDevice->SetVisible(!GetVisibleDeviceOptions(&first, &count));
    return;
  }
  if (answer != 1) {
    // Without the upgrade the program does not go on with this device; it ends in order.
    DebugLog(L"the firmware upgrade was declined");
    ExitProgram();
    return;
  }
  const auto started = reinterpret_cast<intptr_t>(
      ShellExecuteW(nullptr, L"open", package, kUpgradeParameters, folder.GetData(), SW_SHOWNORMAL));
  if (started <= 32) DebugLog(std::wstring(L"the upgrade package did not start: ") + package);
}

void CMainWnd::ReviewFirmwareQuestions() {
  for (auto& [productId, box] : m_FirmwareQuestions) {
    const UpgradeRule* rule = RuleOf(productId);
    if (rule == nullptr || box == nullptr) continue;
    // What the devices of that product report as they are open now: one with current firmware and none
    // with old.
    bool current = false, old = false;
    for (CMoraventUSBDevice* page : m_MousePages) {
      auto* mouse = page->GetDeviceType() == DeviceTypeMouse ? dynamic_cast<CMoraventMouseDevice*>(page) : nullptr;
      if (mouse == nullptr) continue;
      CHidCommandChannel& channel = mouse->GetCommandChannel();
      for (CHidDevice* device : {&channel.CableDevice(), &channel.ReceiverDevice()}) {
        const HIDD_ATTRIBUTES& attributes = device->GetAttributes();
        if (!device->IsOpen() || attributes.VendorID != CMoraventMouseDevice::kVendorId ||
            attributes.ProductID != productId)
          continue;
        (attributes.VersionNumber < rule->currentVersion ? old : current) = true;
      }
    }
    if (!current || old) continue;
    WCHAR line[128];
    swprintf(line, 128, L"the firmware upgrade question goes: product %04X now reports firmware that needs no upgrade",
             productId);
    DebugLog(line);
    WithdrawMessageBox(box);
    box = nullptr;  // taken back once; the question's loop ends with it
  }
}

void CMainWnd::FillModelList(BYTE block[1024]) {
  memset(block, 0, 1024);
  int index = 0;
  for (int value : kModelListHeader) PutInt(block, index++, value);
  PutInt(block, index++, DeviceOptionTableCount);
  for (int row = 0; row < DeviceOptionTableCount && 5 + 3 * row + 2 < kModelListInts; ++row) {
    PutInt(block, 5 + 3 * row, DeviceOptionTable[row].vendorId);
    PutInt(block, 6 + 3 * row, DeviceOptionTable[row].productId);
    PutInt(block, 7 + 3 * row, DeviceOptionTable[row].deviceType);
  }
}

// Looked up and sent off the window's thread: the tool window is another program, which may take its
// time or never answer.
void CMainWnd::SendModelList() {
  if (m_WorkersStopped || m_Exiting) return;
  m_ModelListSender.Request(m_hWnd, m_StopEvents[kModelListSlot], &m_WorkerThreads[kModelListSlot]);
}
