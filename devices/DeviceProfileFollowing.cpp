// CMoraventUSBDevice: a page whose profile folder other pages share (both mouse models keep theirs in one
// "mouse" folder). A change is made on what the files hold now: the page follows the profile list and
// takes its profile file into its records before it applies the user's change. A file is read again only
// when it changed since the page last took it (its stamp), so a change costs one look at each file.
#include "BasicProfiledata.h"
#include "DebugLog.h"
#include "DeviceProfileUI.h"
#include "FileStamp.h"
#include "MoraventUSBDevice.h"

CBasicProfiledata* CMoraventUSBDevice::ProfileData() { return nullptr; }

void CMoraventUSBDevice::TakeProfileRecords() {}

void CMoraventUSBDevice::SaveProfileMembers(std::initializer_list<const char*> members) {
  CBasicProfiledata* profile = ProfileData();
  if (profile == nullptr) return;
  FollowProfileList();  // the list on disk first, as for a whole save
  if (profile->SaveProfileMembers(members) != 0) {
    DebugLog(std::wstring(L"profile not saved: ") + profile->GetProfilePath().GetData());
    return;
  }
  // Values another page wrote meanwhile are the records' too, as after a whole save.
  if (profile->MergedAtLastSave()) TakeProfileRecords();
  NoteProfileFileTaken(*profile);
}

bool CMoraventUSBDevice::FollowProfileList() {
  if (m_profileControl == nullptr) return false;
  m_profileControl->FollowListFile();
  // A profile the list still names stays the page's, whatever the combo shows meanwhile.
  if (m_profileName.IsEmpty() || m_profileControl->IsListed(m_profileName)) return false;
  const CDuiString current = m_profileControl->GetCurrentProfileUUID();
  if (current.IsEmpty() || current.CompareNoCase(m_profileName) == 0) return false;
  DebugLog(std::wstring(L"the page's profile ") + m_profileName.GetData() + L" was removed elsewhere; it follows the list to " +
           current.GetData());
  m_profileName = current;
  return true;
}

void CMoraventUSBDevice::NoteProfileFileTaken(const CBasicProfiledata& profile) {
  m_profileStampPath = profile.GetProfilePath();
  m_profileStamp = FileStamp::Of(m_profileStampPath);
}

CMoraventUSBDevice::StoredProfile CMoraventUSBDevice::TakeStoredProfile() {
  CBasicProfiledata* profile = ProfileData();
  if (profile == nullptr) return StoredProfile::Same;
  if (FollowProfileList()) {
    // Removed on another page: the page shows the profile now current, as a pick in the combo would;
    // the device gets it with the apply that the combo's selection armed.
    ReloadProfile();
    RefreshControls();
    NoteProfileFileTaken(*profile);
    return StoredProfile::Followed;
  }
  // Taken before the read: a write that comes between is seen at the next look.
  const CDuiString path = profile->GetProfilePath();
  const FileStamp stamp = FileStamp::Of(path);
  if (path == m_profileStampPath && stamp.Matches(m_profileStamp)) return StoredProfile::Same;
  const CBasicProfiledata::FileChange change = profile->FollowProfileFile();
  m_profileStampPath = path;
  m_profileStamp = stamp;
  switch (change) {
    case CBasicProfiledata::FileChange::Taken:
      TakeProfileRecords();
      return StoredProfile::Taken;
    case CBasicProfiledata::FileChange::Gone:
      DebugLog(std::wstring(L"the page's profile file is gone: ") + path.GetData());
      return StoredProfile::Same;
    default: return StoredProfile::Same;
  }
}
