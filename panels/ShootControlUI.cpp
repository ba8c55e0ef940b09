#include "ShootControlUI.h"

#include <string>

#include "ControlLookup.h"
#include "DebugLog.h"
#include "FileCopy.h"
#include "JsonFile.h"

using namespace DuiLib;

namespace {

std::wstring Numbered(LPCTSTR prefix, int n) { return std::wstring(prefix) + std::to_wstring(n); }

void SetNumberText(CControlUI* control, int value) {
  if (control != nullptr) control->SetText(std::to_wstring(value).c_str());
}

void Log(const std::wstring& line) { DebugLog(L"recoil editor: " + line); }

}  // namespace

CControlUI* CShootControlUI::CreateControl() { return new CShootControlUI(); }

CControlUI* CShootControlUI::Child(LPCTSTR name) { return FindControlByName(this, name); }

COptionUI* CShootControlUI::Option(LPCTSTR name) {
  CControlUI* found = Child(name);
  return found != nullptr ? static_cast<COptionUI*>(found->GetInterface(DUI_CTR_OPTION)) : nullptr;
}

void CShootControlUI::InitShootPanel() {
  m_missingControls = 0;
  auto find = [this](LPCTSTR name) {
    CControlUI* found = Child(name);
    if (found == nullptr) {
      ++m_missingControls;
      Log(std::wstring(L"the layout has no control ") + name);
    }
    return found;
  };
  m_gunOption = find(L"shoot_gun_op_0");
  m_importButton = find(L"shootdate_import_btn");
  m_exportButton = find(L"shootdate_export_btn");
  m_saveButton = find(L"shootdate_save_btn");
  m_resetButton = find(L"shootdate_reset_btn");
  CControlUI* pictures = find(L"shoot_image_display_switch");
  m_gunPictures = pictures != nullptr ? static_cast<CTabLayoutUI*>(pictures->GetInterface(DUI_CTR_TABLAYOUT)) : nullptr;
  m_bulletEditLayout = find(L"bullet_edit_layout");
  m_bulletIndex = find(L"bullet_select_index");
  m_prevButton = find(L"bullet_selected_prev");
  m_nextButton = find(L"bullet_selected_next");
  m_bulletOption = find(L"bullet_op_0");
  CControlUI* xCheck = find(L"bullet_x_check");
  m_xCheck = xCheck != nullptr ? static_cast<COptionUI*>(xCheck->GetInterface(DUI_CTR_OPTION)) : nullptr;
  CControlUI* yCheck = find(L"bullet_y_check");
  m_yCheck = yCheck != nullptr ? static_cast<COptionUI*>(yCheck->GetInterface(DUI_CTR_OPTION)) : nullptr;
  m_xEdit = find(L"bullet_x_eidt");
  m_yEdit = find(L"bullet_y_eidt");
  m_delayEdit = find(L"bullet_delay_eidt");

  for (int gun = 0; gun < m_gunCount; ++gun) {
    const CDuiString path = GunFilePath(gun);
    // Missing, empty, not JSON or not a shoot file: what is there is kept aside, the default takes its place.
    if (!CJsonFile::ReadUserJsonFile(path, ShootFile::HasShape).isNull()) continue;
    ResetShootData(gun);
  }
}

int CShootControlUI::SelectOne(LPCTSTR prefix, int count, int index) {
  for (int n = 0; n < count; ++n)
    if (COptionUI* option = Option(Numbered(prefix, n).c_str())) option->Selected(false, false);
  if (index >= count) index = count - 1;
  if (index < 0) index = 0;
  if (COptionUI* option = Option(Numbered(prefix, index).c_str())) option->Selected(true, false);
  return index;
}

void CShootControlUI::SelectGun(int gun) {
  m_selectedGun = SelectOne(L"shoot_gun_op_", m_gunCount, gun);
  if (m_gunPictures != nullptr) m_gunPictures->SelectItem(m_selectedGun, false);
}

void CShootControlUI::SelectBullet(int bullet) {
  m_selectedBullet = SelectOne(L"bullet_op_", m_bulletCount, bullet);
  SetNumberText(m_bulletIndex, m_selectedBullet + 1);
  ShowCurrentBullet();
}

bool CShootControlUI::ValidGun(int gun, const wchar_t* operation) const {
  if (gun >= 0 && gun < m_gunCount) return true;
  Log(std::wstring(operation) + L": there is no gun " + std::to_wstring(gun));
  return false;
}

void CShootControlUI::FollowCurrentBullet() {
  if (m_selectedGun == m_shownGun && m_selectedBullet == m_shownBullet &&
      FileStamp::Of(GunFilePath(m_selectedGun)).Matches(m_shownStamp))
    return;
  ShowCurrentBullet();
}

void CShootControlUI::ShowBullet(int gun, int bullet) {
  if (!ValidGun(gun, L"show")) return;
  // Taken before the read: a write that comes between is seen at the next look.
  m_shownStamp = FileStamp::Of(GunFilePath(gun));
  m_shownGun = gun;
  m_shownBullet = bullet;
  const ShootBullet values = ShootFile::ReadBullet(CJsonFile::ReadUserJsonFile(GunFilePath(gun), ShootFile::HasShape), bullet);
  if (m_xCheck != nullptr) {
    m_xCheck->Selected(values.moveLeft, false);
    UpdateXDirectionText();
  }
  if (m_yCheck != nullptr) {
    m_yCheck->Selected(values.moveUp, false);
    UpdateYDirectionText();
  }
  SetNumberText(m_xEdit, values.horizontal);
  SetNumberText(m_yEdit, values.vertical);
  SetNumberText(m_delayEdit, values.delay);
}

bool CShootControlUI::SaveBullet(int gun, int bullet) {
  if (!ValidGun(gun, L"save")) return false;
  if (bullet < 0 || bullet >= m_bulletCount) {
    Log(L"save: there is no bullet " + std::to_wstring(bullet));
    return false;
  }
  if (m_xCheck == nullptr || m_yCheck == nullptr || m_xEdit == nullptr || m_yEdit == nullptr ||
      m_delayEdit == nullptr) {
    Log(L"save: the bullet's controls are missing; nothing saved");
    return false;
  }
  ShootBullet values;
  values.moveLeft = m_xCheck->IsSelected();
  values.moveUp = m_yCheck->IsSelected();
  // Typed values beyond what the device holds are kept at its bounds, never wrapped.
  values.horizontal = ShootFile::Bound(ShootFile::LeadingInteger(m_xEdit->GetText()), ShootFile::kMaxDistance);
  values.vertical = ShootFile::Bound(ShootFile::LeadingInteger(m_yEdit->GetText()), ShootFile::kMaxDistance);
  values.delay = ShootFile::Bound(ShootFile::LeadingInteger(m_delayEdit->GetText()), ShootFile::kMaxDelay);

  const CDuiString path = GunFilePath(gun);
  Json::Value document = CJsonFile::ReadUserJsonFile(path, ShootFile::HasShape);
  if (document.isNull()) {
    document = CJsonFile::ReadJsonFile(DefaultGunFilePath(gun));
    if (!ShootFile::HasShape(document)) Log(L"save: gun " + std::to_wstring(gun) + L" has no usable default either");
  }
  ShootFile::WriteBullet(document, bullet, values);
  if (CJsonFile::WriteJsonFile(path, document) != 0) {
    Log(std::wstring(L"save: the gun file could not be written: ") + path.GetData());
    return false;
  }
  // The edits show the saved bullet; other bullets of the file are shown from it when picked.
  if (gun == m_shownGun && bullet == m_shownBullet) m_shownStamp = FileStamp::Of(path);
  return true;
}

void CShootControlUI::UpdateXDirectionText() {
  if (m_xCheck != nullptr)
    m_xCheck->SetText(m_xCheck->IsSelected() ? L"mouse_move_to_left_text" : L"mouse_move_to_right_text");
}

void CShootControlUI::UpdateYDirectionText() {
  if (m_yCheck != nullptr)
    m_yCheck->SetText(m_yCheck->IsSelected() ? L"mouse_move_to_up_text" : L"mouse_move_to_down_text");
}

bool CShootControlUI::ImportShootData(const CDuiString& path) {
  if (path.IsEmpty()) return false;
  const CDuiString target = GunFilePath(m_selectedGun);
  Json::Value document = CJsonFile::ReadJsonFile(path);
  if (!ShootFile::HasShape(document)) {
    Log(std::wstring(L"import refused, not a shoot file (or not readable): ") + path.GetData());
    return false;
  }
  bool imported;
  if (ShootFile::Conform(document)) {
    Log(std::wstring(L"import: values beyond what the device holds were brought within bounds: ") + path.GetData());
    imported = CJsonFile::WriteJsonFile(target, document) == 0;
  } else {
    imported = CopyFileReplacing(path, target);
  }
  if (!imported) {
    Log(std::wstring(L"import failed: ") + path.GetData());
    return false;
  }
  SelectBullet(m_selectedBullet);
  return true;
}

bool CShootControlUI::ExportShootData(const CDuiString& path) {
  if (path.IsEmpty()) return false;
  if (!CopyFileReplacing(GunFilePath(m_selectedGun), path)) {
    Log(std::wstring(L"export failed: ") + path.GetData());
    return false;
  }
  return true;
}

bool CShootControlUI::ResetShootData(int gun) {
  if (!ValidGun(gun, L"reset")) return false;
  const bool reset = CopyFileReplacing(DefaultGunFilePath(gun), GunFilePath(gun));
  if (!reset) Log(L"reset: gun " + std::to_wstring(gun) + L" has no default to copy");
  SelectBullet(m_selectedBullet);
  return reset;
}
