// CColorSelectWnd: the modal colour picker ("PalletDialog.xml"): the palette "Pallet", twenty preset
// swatches "color_option_0..19", twenty favourite slots "collect_color_option_0..19" that the user fills,
// the preview "color_show_btn" and the edits "color_edit_r/g/b". The swatches' colours, the favourites and
// both selections live in the user's "color_option_info.config", made from the shipped default on first
// use. While a favourite slot is selected, every colour chosen is stored into it and saved.
//
// Result of the modal run: 1 for "okbtn" (the preview's colour is then the chosen one), 2 for "okbtn"
// without a palette, 0 for every other way out (close button, "laterbtn", Escape, Alt+F4).
#pragma once
#include <UIlib.h>

class CColorSelectWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr int kSwatches = 20;
  static constexpr DWORD kEmptySlotColor = 0xFFFFFFFF;

  void SetDPI(int dpi);
  int GetDPI() const { return m_dpi; }
  void SetColor(DWORD color);
  DWORD GetColor() const { return m_color; }
  void SetColorful(int flag);
  void EnableColorful(bool enable);
  DWORD GetShownColor();
  void ApplyCurrentColor();
  int GetPresetIndex() const { return m_presetIndex; }
  int GetFavoriteIndex() const { return m_favoriteIndex; }

  // The option file: "color_option_info.config" in the user folder and in the default data folder.
  static DuiLib::CDuiString UserFilePath();
  static DuiLib::CDuiString DefaultFilePath();
  void LoadColorOptions();
  void ReadPresetColors();
  void WritePresetColors();
  void ReadFavoriteColors();
  void WriteFavoriteColors();

  void Notify(DuiLib::TNotifyUI& msg) override;

  DUI_DECLARE_MESSAGE_MAP()

 protected:
  LPCTSTR GetWindowClassName() const override { return L"ColorSelectWnd"; }
  void OnFinalMessage(HWND) override {}
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  DuiLib::CDuiString GetSkinFile() override { return L"PalletDialog.xml"; }
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnSelectChanged(DuiLib::TNotifyUI& msg);
  void OnCheckClick(DuiLib::TNotifyUI& msg);
  void OnNoAction(DuiLib::TNotifyUI&) {}
  void OnEditKillFocus(DuiLib::TNotifyUI& msg);
  void OnWindowInit(DuiLib::TNotifyUI&) { LoadColorOptions(); }

 private:
  DuiLib::CControlUI* Swatch(int index);
  DuiLib::COptionUI* FavoriteSlot(int index);
  void SelectInPalette(DWORD color);
  void ShowComponents(DWORD color);
  void SetPreviewColor(DWORD color);

  DuiLib::CControlUI* m_closeButton = nullptr;
  DuiLib::CControlUI* m_maxButton = nullptr;
  DuiLib::CControlUI* m_restoreButton = nullptr;
  DuiLib::CControlUI* m_minButton = nullptr;
  DuiLib::CControlUI* m_menuButton = nullptr;
  DuiLib::CControlUI* m_laterButton = nullptr;
  DuiLib::CColorPaletteUI* m_palette = nullptr;
  int m_dpi = 96;
  DWORD m_color = 0;
  int m_presetIndex = 4;
  int m_favoriteIndex = 0;
  int m_colorful = 0;
};
