// CShootControlUI: the recoil editor of the mouse page. The mouse keeps four recoil patterns, one per
// gun, of 30 bullets each, in the gun files of the mouse's user folder (ShootFile.h); default copies lie
// in the DefaultData folder beside the program. The editor shows one bullet of one gun in three edits and
// two direction checks, writes the edited bullet back into its gun's file, and imports, exports and resets
// whole gun files. It keeps no copy of the patterns: every show reads the file, every save rewrites it.
//
// Files are never lost: copies go through a temporary file renamed over the target (a missing source
// leaves the target as it was), a damaged gun file is set aside as ".bad" before its default replaces it,
// and an imported file is taken only when it has the files' shape, its values brought within what the
// device holds. Failures are logged and returned; the caller tells the user.
//
// Its children come from "XML\CustomControlXML\ShootControl.xml"; the layout must hold every one of them
// (a missing one is logged by InitShootPanel, and what needs it does nothing).
#pragma once
#include <UIlib.h>

#include "FileStamp.h"
#include "ShootFile.h"

class CShootControlUI : public DuiLib::CHorizontalLayoutUI {
 public:
  using CDuiString = DuiLib::CDuiString;

  static DuiLib::CControlUI* CreateControl();

  CShootControlUI() = default;
  ~CShootControlUI() override = default;

  // The folders of the user's gun files and of their defaults, each ending with a backslash.
  void SetShootDataFolder(const CDuiString& folder) { m_shootFolder = folder; }
  void SetDefaultShootDataFolder(const CDuiString& folder) { m_defaultShootFolder = folder; }
  CDuiString GetShootDataFolder() const { return m_shootFolder; }
  CDuiString GetDefaultShootDataFolder() const { return m_defaultShootFolder; }
  CDuiString GunFilePath(int gun) const { return m_shootFolder + ShootFile::FileName(gun); }
  CDuiString DefaultGunFilePath(int gun) const { return m_defaultShootFolder + ShootFile::FileName(gun); }

  // Finds the panel's controls, then resets every gun whose file does not read as a shoot file from its
  // default (a damaged file is set aside first).
  void InitShootPanel();
  // True when InitShootPanel found every control.
  bool HasAllControls() const { return m_missingControls == 0; }

  // Selects gun n (clamped to 0..3) and shows its picture; the bullet fields are not refreshed.
  void SelectGun(int gun);
  int GetSelectedGun() const { return m_selectedGun; }
  // Selects bullet n (clamped to 0..29), shows its number counted from 1 and its values.
  void SelectBullet(int bullet);
  int GetSelectedBullet() const { return m_selectedBullet; }
  void SelectPrevBullet() { SelectBullet(m_selectedBullet - 1); }
  void SelectNextBullet() { SelectBullet(m_selectedBullet + 1); }

  void ShowCurrentBullet() { ShowBullet(m_selectedGun, m_selectedBullet); }
  // The same when the gun file changed since the bullet was last shown or saved here (the page is shown
  // again: another page of the folder may have saved it); a file unchanged is not read again.
  void FollowCurrentBullet();
  void ShowBullet(int gun, int bullet);
  // Writes the edits and checks into the bullet of the gun's file. A gun file that is missing or not a
  // shoot file starts from the gun's default, so that the other bullets keep their values. True when
  // the file was written.
  bool SaveCurrentBullet() { return SaveBullet(m_selectedGun, m_selectedBullet); }
  bool SaveBullet(int gun, int bullet);

  // The checks' captions after the user clicked them.
  void UpdateXDirectionText();
  void UpdateYDirectionText();

  // The selected gun's file from a file the user chose (then shown at once), to one, or from its default.
  // An empty path does nothing. False when nothing was changed.
  bool ImportShootData(const CDuiString& path);
  bool ExportShootData(const CDuiString& path);
  bool ResetCurrentGun() { return ResetShootData(m_selectedGun); }
  bool ResetShootData(int gun);

 private:
  DuiLib::CControlUI* Child(LPCTSTR name);
  DuiLib::COptionUI* Option(LPCTSTR name);
  // Clears "prefix" + 0..count-1, clamps index, selects "prefix" + index; all without a notification.
  int SelectOne(LPCTSTR prefix, int count, int index);
  bool ValidGun(int gun, const wchar_t* operation) const;

  int m_gunCount = ShootFile::kGunCount;
  int m_bulletCount = ShootFile::kBulletCount;
  int m_selectedGun = 0;
  int m_selectedBullet = -1;
  // The gun file as the edits last showed or saved it, and which bullet they show.
  FileStamp m_shownStamp;
  int m_shownGun = -1;
  int m_shownBullet = -1;
  CDuiString m_shootFolder;
  CDuiString m_defaultShootFolder;
  int m_missingControls = 0;

  // Found by InitShootPanel (not owned).
  DuiLib::CControlUI* m_gunOption = nullptr;
  DuiLib::CControlUI* m_importButton = nullptr;
  DuiLib::CControlUI* m_exportButton = nullptr;
  DuiLib::CControlUI* m_saveButton = nullptr;
  DuiLib::CControlUI* m_resetButton = nullptr;
  DuiLib::CTabLayoutUI* m_gunPictures = nullptr;
  DuiLib::CControlUI* m_bulletEditLayout = nullptr;
  DuiLib::CControlUI* m_bulletIndex = nullptr;
  DuiLib::CControlUI* m_prevButton = nullptr;
  DuiLib::CControlUI* m_nextButton = nullptr;
  DuiLib::CControlUI* m_bulletOption = nullptr;
  DuiLib::COptionUI* m_xCheck = nullptr;
  DuiLib::COptionUI* m_yCheck = nullptr;
  DuiLib::CControlUI* m_xEdit = nullptr;
  DuiLib::CControlUI* m_yEdit = nullptr;
  DuiLib::CControlUI* m_delayEdit = nullptr;
};
