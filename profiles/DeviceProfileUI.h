// The profile selector of a device page: lists the device's profiles in "device_profile_combo", keeps
// "ProfileList.ini" and the per-profile ".Json" files of the device folder in step with it, remembers
// the UUID of the selected profile and shows the operation tabs that fit the device type. It shows
// no message: operations report through their results or do nothing when they cannot act.
#pragma once
#include <UIlib.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "FileStamp.h"
#include "JsonFile.h"

class CDeviceProfileUI : public DuiLib::CHorizontalLayoutUI {
 public:
  using CDuiString = DuiLib::CDuiString;

  CDeviceProfileUI();
  ~CDeviceProfileUI() override;

  // Factory registered under "CDeviceProfileUI".
  static DuiLib::CControlUI* CreateControl();

  void SetDeviceType(int deviceType);
  // The device's data folder (ending in a separator) and the full path of its profile template.
  void SetProfilePaths(const CDuiString& profileFolder, const CDuiString& templatePath);

  // Loads the list (creating the first profile from the template when there is none), fills the
  // combo, selects the stored profile and shows the operation tabs of the device type.
  void LoadProfileList();
  // Selects the combo item (notify: raise the combo's selection notification), shows its name, and
  // stores it as the selected profile. An index outside the list selects profile 0.
  void SelectProfile(int index, bool notify);
  int GetCurSel();
  CDuiString GetNameEditText();
  void SetNameEditText(const CDuiString& text);
  void ShowProfileMenu(bool show);
  bool IsProfileMenuVisible();
  CDuiString GetCurrentProfileUUID() const;

  // Pages that share a device folder share its list: this brings the combo in step with the list file
  // as it now is; a list file that is not there (its first write failed, or it was removed) is written
  // again as the combo shows it. The shown profile stays selected where it still is; when it is gone, the stored (or
  // first) profile is selected with the combo's notification, so that the page follows, and the
  // result is true. Every operation below follows the file first.
  bool FollowListFile();
  // Whether the list as last followed names the profile of the UUID.
  bool IsListed(const CDuiString& uuid) const { return ShownIndexOf(uuid) >= 0; }

  // Reads the list file into a second document that GetProfileFilePath answers from; returns its
  // number of entries.
  int ReloadProfileList();
  CDuiString GetProfileFilePath(int index) const;

  // 1 light, 2 keys, 3 macros, 4 system, 5 cursor, 6 headset voice, 7 magic, 9 about, 10 virtual 7.1;
  // any other value clears all tabs but the virtual 7.1 one.
  void SelectOperationTab(int tabIndex);

  // What became of an operation the user asked for: done; not done for a reason the list gives (no
  // combo, no selection, the profile limit, the profile gone elsewhere), which it shows no message for;
  // not done because a file could not be written, because the profile file it would write is larger
  // than a profile's reader takes (CJsonFile::kMaxUserFileSize), because the profile to export or copy
  // could not be read (a damaged one is kept aside) or because its file is not there, which the caller
  // tells of every time. A profile that could not be added leaves the combo, the list file and the folder
  // as they were.
  enum class FileResult { Written, Skipped, NotWritten, TooLarge, SourceUnreadable, SourceGone };

  FileResult NewProfile();
  void DeleteProfile();
  FileResult CopyProfile();
  FileResult ImportProfile(const CDuiString& path);
  // The same with the file's document as read (and checked) by the caller; the name comes from the path.
  FileResult ImportProfileDocument(const CDuiString& path, Json::Value document);
  CDuiString GetTemplatePath() const { return m_templatePath; }
  FileResult ExportProfile(const CDuiString& path);
  void ResetProfile();
  // 1 renamed; 0 the name belongs to another profile, or no combo or no selection; 2 the name is blank;
  // kRenameProfileGone the selected profile was removed elsewhere (the combo now shows the list);
  // kRenameTooLarge the profile file under the new name would be larger than its reader takes (nothing
  // is renamed); kRenameNotWritten the profile file could not be written (nothing is renamed; the caller
  // tells of it, every time); kRenamedFileUnread renamed in the combo and the list, while the profile file was gone or
  // damaged (now set aside) and is not written here: the page that holds the profile writes it under the
  // new name (GetSelectedProfilePath names it).
  static constexpr int kRenameProfileGone = 3;
  static constexpr int kRenameTooLarge = 4;
  static constexpr int kRenamedFileUnread = 5;
  static constexpr int kRenameNotWritten = 6;
  int RenameProfile(const CDuiString& name);
  // The profile file of the selected entry; empty without a selection.
  CDuiString GetSelectedProfilePath();

 private:
  enum TabSlot { kCursorTab, kMacroTab, kSystemTab, kKeyTab, kLightTab, kVoiceTab, kMagicTab, kAboutTab,
                 kVirtualTab, kTabCount };

  DuiLib::CControlUI* FindChild(LPCTSTR name);
  DuiLib::CComboUI* Combo();
  DuiLib::CEditUI* NameEdit();
  DuiLib::CControlUI* ProfileMenu();
  DuiLib::COptionUI* Tab(TabSlot slot);
  void ApplyTabVisibility();

  std::vector<CDuiString> ItemNames(DuiLib::CComboUI* combo) const;
  CDuiString ItemText(DuiLib::CComboUI* combo, int index) const;
  // Appends an item for the name and its profile's UUID; returns its index.
  int AddItem(DuiLib::CComboUI* combo, const CDuiString& name, const CDuiString& uuid);
  // Shows the entries of the list document as the combo's items.
  void ShowEntries(DuiLib::CComboUI* combo);
  int ShownIndexOf(const CDuiString& uuid) const;
  // SelectProfile on a combo that is in step with the list document.
  void SelectShownProfile(int index, bool notify);

  CDuiString ListPath() const;
  CDuiString ProfilePath(const CDuiString& uuid) const;
  void ReadList();
  int WriteList(CJsonFile::FailureNotice notice = CJsonFile::FailureNotice::Listener);
  std::string NewUuid() const;
  // Writes doc (an object, or replaced by one) as the profile file of the uuid, under the name.
  int WriteProfile(Json::Value doc, const CDuiString& name, const std::string& uuid,
                   CJsonFile::FailureNotice notice = CJsonFile::FailureNotice::Listener);
  // Adds the profile of doc under the name as the last entry, its file first and then the list, so that
  // the list never names a file that is not there; what a failed write leaves is taken back.
  FileResult AddProfile(DuiLib::CComboUI* combo, Json::Value doc, const CDuiString& name, bool storeAsSelected);

  int m_deviceType = 0;
  CDuiString m_profileFolder;
  CDuiString m_templatePath;
  CDuiString m_currentProfileUuid;
  Json::Value m_listDoc;
  // The list file as the combo last took it (followed or written), to tell a change by another page.
  FileStamp m_listStamp;
  CJsonFile m_jsonFile;
  Json::Value m_reloadedListDoc;
  std::vector<CDuiString> m_shownUuids;  // the UUID of each combo item, in order
  DuiLib::CComboUI* m_combo = nullptr;
  DuiLib::CEditUI* m_nameEdit = nullptr;
  DuiLib::COptionUI* m_tabs[kTabCount] = {};
  DuiLib::CControlUI* m_profileMenu = nullptr;
};
