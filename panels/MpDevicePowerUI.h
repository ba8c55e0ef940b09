// CMpDevicePowerUI: the power panel of a device page: battery level, charge state, wired or wireless link
// and, for the mouse pad, the kind of phone lying on its charging pad. The main window builds one per
// device from "XML\CustomControlXML\MpDevicePower.xml"; the page's power poll hands it every status block
// it reads. The panel only shows what it is given.
#pragma once
#include <UIlib.h>
#include <windows.h>

#include <cstddef>

class CMpDevicePowerUI : public DuiLib::CHorizontalLayoutUI {
 public:
  // Device kinds that the main window passes (the page's device type).
  static constexpr int kKindKeyboard = 1;
  static constexpr int kKindMouse = 2;
  static constexpr int kKindMousePad = 3;
  static constexpr size_t kMaxBlock = 64;  // the block is never read beyond this

  static DuiLib::CControlUI* CreateControl();

  CMpDevicePowerUI() = default;
  ~CMpDevicePowerUI() override = default;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  // The control's own activation; a successful one tells the window "selectchanged".
  bool Activate() override;
  void DoEvent(DuiLib::TEventUI& event) override;

  void SetDeviceKind(int kind, int value);
  int GetDeviceKind() const { return m_kind; }
  // Shows or hides "device_power_Layout"; nothing when it is missing.
  void ShowPowerLayout(bool show);
  // Shows one power status block (battery %, charge state, link, phone kind; see the .cpp). Nothing
  // changes until all nine status controls of the skin exist.
  void UpdatePowerStatus(const BYTE* block, size_t length);

 private:
  DuiLib::CControlUI* Find(DuiLib::CControlUI*& cache, LPCTSTR name);

  int m_kind = 0;
  int m_value = 0;  // stored with the kind; the panel does not read it
  DuiLib::CControlUI* m_layout = nullptr;
  DuiLib::CControlUI* m_valueText = nullptr;
  DuiLib::CControlUI* m_wirelessLogo = nullptr;
  DuiLib::CControlUI* m_wirelessText = nullptr;
  DuiLib::CControlUI* m_wiredText = nullptr;
  DuiLib::CControlUI* m_progress = nullptr;
  DuiLib::CControlUI* m_batteryIcon = nullptr;
  DuiLib::CControlUI* m_chargeIcon = nullptr;
  DuiLib::CControlUI* m_chargingText = nullptr;
  DuiLib::CControlUI* m_phoneType = nullptr;
};
