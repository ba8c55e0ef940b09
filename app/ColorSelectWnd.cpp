#include "ColorSelectWnd.h"

#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

#include "AppFolders.h"
#include "DebugLog.h"
#include "JsonFile.h"
#include "JsonValueAccess.h"
#include "MsgWnd.h"
#include "StringHelpers.h"
#include "WindowMessages.h"

using namespace DuiLib;

DUI_BEGIN_MESSAGE_MAP(CColorSelectWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CColorSelectWnd::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, CColorSelectWnd::OnNoAction)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, CColorSelectWnd::OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, CColorSelectWnd::OnWindowInit)
DUI_ON_MSGTYPE(DUI_MSGTYPE_KILLFOCUS, CColorSelectWnd::OnEditKillFocus)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CHECKCLICK, CColorSelectWnd::OnCheckClick)
DUI_END_MESSAGE_MAP()

namespace {

constexpr LPCWSTR kFileName = L"color_option_info.config";
constexpr LPCWSTR kColorfulImage = L"common/base1.png";
constexpr const char* kRoot = "coloroptioninfo";
constexpr const char* kPresets = "palletDialogcoloroption";
constexpr const char* kPresetSelection = "palletDialogcoloroption_selectitem";
constexpr const char* kFavorites = "palletDialogcollectcoloroption";
constexpr const char* kFavoriteSelection = "palletDialogcollectcoloroption_selectitem";
constexpr LPCWSTR kEdits[] = {L"color_edit_r", L"color_edit_g", L"color_edit_b"};

// The hexadecimal digits from the start of the text, up to the first other character (none: 0).
DWORD ParseColor(const std::string& text) {
  DWORD value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    value = value << 4 | static_cast<DWORD>(digit);
  }
  return value;
}

std::wstring Numbered(LPCWSTR prefix, int index) { return prefix + std::to_wstring(index); }

const Json::Value& Entry(const Json::Value& doc, const char* list, int index) {
  return JsonGet(JsonGet(JsonGet(doc, kRoot), list), static_cast<Json::ArrayIndex>(index));
}

}  // namespace

// ---- Window ---------------------------------------------------------------------------------------------

void CColorSelectWnd::InitWindow() {
  m_closeButton = m_pm.FindControl(L"closebtn");
  m_maxButton = m_pm.FindControl(L"maxbtn");
  m_restoreButton = m_pm.FindControl(L"restorebtn");
  m_minButton = m_pm.FindControl(L"minbtn");
  m_menuButton = m_pm.FindControl(L"menubtn");
  m_laterButton = m_pm.FindControl(L"laterbtn");
  CControlUI* palette = m_pm.FindControl(L"Pallet");
  m_palette = palette != nullptr ? static_cast<CColorPaletteUI*>(palette->GetInterface(DUI_CTR_COLORPALETTE)) : nullptr;
}

void CColorSelectWnd::SetDPI(int dpi) {
  if (dpi == m_dpi) return;
  if (IsAcceptedDpi(dpi)) {
    m_dpi = dpi;
  } else {
    DebugLog(L"SET_WND DPI SET ERROR");
    m_dpi = 96;
  }
  m_pm.SetDPI(m_dpi);
}

void CColorSelectWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_COLORCHANGED && msg.pSender != nullptr && msg.pSender == m_palette) {
    m_color = m_palette->GetSelectColor();
    ApplyCurrentColor();
    ShowComponents(m_color);
  }
  WindowImplBase::Notify(msg);
}

void CColorSelectWnd::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (sender == nullptr) return;
  if (sender == m_closeButton || sender == m_laterButton) {
    Close(0);
  } else if (sender == m_minButton) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (sender == m_maxButton) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (sender == m_restoreButton) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  } else if (sender != m_menuButton && sender->GetName() == L"okbtn") {
    if (m_palette == nullptr) {
      Close(2);
      return;
    }
    m_color = GetShownColor();
    Close(1);
  }
}

LRESULT CColorSelectWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    // Like its close button: only this dialog ends, with nothing chosen.
    bHandled = TRUE;
    Close(0);
    return 0;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT CColorSelectWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == WM_DPICHANGED) {
    ApplyReportedDpi(m_pm, m_hWnd, wParam, lParam);
  } else if (uMsg == WM_LANGUAGE_CHANGED) {
    if (m_pm.GetRoot() != nullptr) m_pm.GetRoot()->NeedUpdate();
    m_pm.NeedUpdate();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  return 0;
}

// ---- Colour -----------------------------------------------------------------------------------------------

CControlUI* CColorSelectWnd::Swatch(int index) {
  if (index < 0 || index >= kSwatches) return nullptr;
  return m_pm.FindControl(Numbered(L"color_option_", index).c_str());
}

COptionUI* CColorSelectWnd::FavoriteSlot(int index) {
  if (index < 0 || index >= kSwatches) return nullptr;
  CControlUI* slot = m_pm.FindControl(Numbered(L"collect_color_option_", index).c_str());
  return slot != nullptr ? static_cast<COptionUI*>(slot->GetInterface(DUI_CTR_OPTION)) : nullptr;
}

void CColorSelectWnd::SelectInPalette(DWORD color) {
  if (m_palette != nullptr) m_palette->SetSelectColor(color);
}

void CColorSelectWnd::ShowComponents(DWORD color) {
  const DWORD parts[] = {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF};
  for (int i = 0; i < 3; ++i)
    if (CControlUI* edit = m_pm.FindControl(kEdits[i])) edit->SetText(std::to_wstring(parts[i]).c_str());
}

void CColorSelectWnd::SetPreviewColor(DWORD color) {
  if (CControlUI* preview = m_pm.FindControl(L"color_show_btn")) {
    preview->SetBkImage(L"");
    preview->SetBkColor(color);
    preview->NeedUpdate();
  }
}

void CColorSelectWnd::SetColor(DWORD color) {
  SetPreviewColor(color);
  SelectInPalette(color);
  m_color = color;
  ShowComponents(color);
}

void CColorSelectWnd::SetColorful(int flag) {
  m_colorful = flag;
  if (auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(L"7color"))) option->Selected(flag != 0, false);
  if (CControlUI* preview = m_pm.FindControl(L"color_show_btn")) preview->SetBkImage(flag ? kColorfulImage : L"");
}

void CColorSelectWnd::EnableColorful(bool enable) {
  auto* option = dynamic_cast<COptionUI*>(m_pm.FindControl(L"7color"));
  if (option != nullptr) {
    option->SetEnabled(enable);
    if (!enable) option->Selected(false, false);
  }
  if (CControlUI* layout = m_pm.FindControl(L"7color_layout")) layout->SetVisible(enable);
}

DWORD CColorSelectWnd::GetShownColor() {
  CControlUI* preview = m_pm.FindControl(L"color_show_btn");
  return preview != nullptr ? preview->GetBkColor() : 0;
}

void CColorSelectWnd::ApplyCurrentColor() {
  COptionUI* slot = FavoriteSlot(m_favoriteIndex);
  if (slot != nullptr && slot->IsSelected()) {
    slot->SetBkColor(m_color);
    slot->SetSelectedBkColor(m_color);
    slot->Selected(true, true);
    slot->SetUserData(L"1");
    slot->SetBorderSize(0);
    WriteFavoriteColors();
  }
  SetPreviewColor(m_color);
  SetColorful(0);
}

// ---- Notifications ----------------------------------------------------------------------------------------

void CColorSelectWnd::OnSelectChanged(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  CDuiString name = msg.pSender->GetName();
  name.MakeLower();
  CDuiString prefix;
  int index = 0;
  if (!SplitIndexedName(name, prefix, index)) return;
  if (prefix == L"color_option_") {
    CControlUI* swatch = Swatch(index);
    if (swatch == nullptr) return;
    m_presetIndex = index;
    WritePresetColors();
    m_color = swatch->GetBkColor();
    SelectInPalette(m_color);
    ApplyCurrentColor();
    ShowComponents(m_color);
  } else if (prefix == L"collect_color_option_") {
    COptionUI* slot = FavoriteSlot(index);
    if (slot == nullptr) return;
    m_favoriteIndex = index;
    // An empty slot only becomes the current one: the next colour chosen fills it.
    if (slot->GetUserData() != L"1") return;
    WriteFavoriteColors();
    const DWORD color = slot->GetBkColor();
    SetPreviewColor(color);
    SetColorful(0);
    SelectInPalette(color);
    ShowComponents(color);
  }
}

void CColorSelectWnd::OnCheckClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr || msg.pSender->GetName() != L"7color") return;
  auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(DUI_CTR_OPTION));
  if (option == nullptr) return;
  m_colorful = option->IsSelected() ? 1 : 0;
  if (CControlUI* preview = m_pm.FindControl(L"color_show_btn")) preview->SetBkImage(m_colorful ? kColorfulImage : L"");
}

void CColorSelectWnd::OnEditKillFocus(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const CDuiString name = msg.pSender->GetName();
  if (std::none_of(std::begin(kEdits), std::end(kEdits), [&](LPCWSTR e) { return _wcsicmp(name.GetData(), e) == 0; }))
    return;
  int parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    CControlUI* edit = m_pm.FindControl(kEdits[i]);
    if (edit == nullptr) continue;
    const CDuiString text = edit->GetText();
    const long long typed = std::wcstoll(text.GetData(), nullptr, 10);
    // Each channel is one byte: what lies outside is brought to the nearest end and shown so.
    parts[i] = static_cast<int>(std::clamp<long long>(typed, 0, 255));
    if (text.IsEmpty() || typed != parts[i]) edit->SetText(std::to_wstring(parts[i]).c_str());
  }
  m_color = 0xFF000000 | static_cast<DWORD>(parts[0]) << 16 | static_cast<DWORD>(parts[1]) << 8 |
            static_cast<DWORD>(parts[2]);
  SelectInPalette(m_color);
  ApplyCurrentColor();
}

// ---- The option file --------------------------------------------------------------------------------------

CDuiString CColorSelectWnd::UserFilePath() { return GetUserDataFolder() + kFileName; }

CDuiString CColorSelectWnd::DefaultFilePath() { return GetDefaultDataFolder() + kFileName; }

void CColorSelectWnd::LoadColorOptions() {
  const CDuiString userPath = UserFilePath();
  // A file that is there but unreadable is kept aside before the default replaces it.
  if (CJsonFile::ReadUserJsonFile(userPath).isNull()) {
    const Json::Value defaults = CJsonFile::ReadJsonFile(DefaultFilePath());
    if (defaults.isNull()) DebugLog(L"the default colour option file is missing or damaged");
    else if (CJsonFile::WriteJsonFile(userPath, defaults) != 0) DebugLog(L"the colour option file could not be written");
  }
  SetColor(m_color);
  SetColorful(m_colorful);
  ReadPresetColors();
  ReadFavoriteColors();
}

void CColorSelectWnd::ReadPresetColors() {
  const Json::Value doc = CJsonFile::ReadUserJsonFile(UserFilePath());
  if (doc.isNull()) return;
  for (int i = 0; i < kSwatches; ++i) {
    const Json::Value& color = JsonGet(Entry(doc, kPresets, i), "color");
    if (color.isNull()) continue;
    if (CControlUI* swatch = Swatch(i)) swatch->SetBkColor(ParseColor(JsonText(color)));
  }
  const Json::Value& selection = JsonGet(JsonGet(doc, kRoot), kPresetSelection);
  if (!selection.isNull()) m_presetIndex = JsonInt(selection);
}

void CColorSelectWnd::ReadFavoriteColors() {
  const Json::Value doc = CJsonFile::ReadUserJsonFile(UserFilePath());
  if (doc.isNull()) return;
  for (int i = 0; i < kSwatches; ++i) {
    const Json::Value& entry = Entry(doc, kFavorites, i);
    const Json::Value& color = JsonGet(entry, "color");
    if (color.isNull()) continue;
    const DWORD value = ParseColor(JsonText(color));
    const std::wstring userData = Utf8ToWide(JsonText(JsonGet(entry, "UserData")));
    COptionUI* slot = FavoriteSlot(i);
    if (slot == nullptr) continue;
    slot->SetBkColor(kEmptySlotColor);
    slot->SetSelectedBkColor(kEmptySlotColor);
    slot->SetUserData(userData.c_str());
    if (userData == L"1") {
      slot->SetBkColor(value);
      slot->SetSelectedBkColor(value);
      slot->SetBorderSize(0);
    }
  }
  // No slot is current after opening, whatever the file holds.
  m_favoriteIndex = -1;
}

void CColorSelectWnd::WritePresetColors() {
  const CDuiString path = UserFilePath();
  Json::Value doc = CJsonFile::ReadUserJsonFile(path);
  Json::Value& root = JsonMember(doc, kRoot);
  for (int i = 0; i < kSwatches; ++i) {
    CControlUI* swatch = Swatch(i);
    if (swatch == nullptr) continue;
    JsonMember(JsonElement(JsonMember(root, kPresets), static_cast<Json::ArrayIndex>(i)), "color") =
        ColorToHex8(swatch->GetBkColor());
  }
  root[kPresetSelection] = m_presetIndex;
  if (CJsonFile::WriteJsonFile(path, doc) != 0) DebugLog(L"the colour option file could not be written");
}

void CColorSelectWnd::WriteFavoriteColors() {
  const CDuiString path = UserFilePath();
  Json::Value doc = CJsonFile::ReadUserJsonFile(path);
  Json::Value& root = JsonMember(doc, kRoot);
  for (int i = 0; i < kSwatches; ++i) {
    COptionUI* slot = FavoriteSlot(i);
    if (slot == nullptr) continue;
    Json::Value& entry = JsonElement(JsonMember(root, kFavorites), static_cast<Json::ArrayIndex>(i));
    JsonMember(entry, "color") = ColorToHex8(slot->GetBkColor());
    JsonMember(entry, "UserData") = WideToUtf8(slot->GetUserData().GetData());
  }
  root[kFavoriteSelection] = m_favoriteIndex;
  if (CJsonFile::WriteJsonFile(path, doc) != 0) DebugLog(L"the colour option file could not be written");
}
