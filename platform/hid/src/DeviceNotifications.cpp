// CM_Register_Notification over the simulated bus: each registration for the HID interface class hears
// of every interface that arrives on the bus or leaves it, so that a watcher waits on the bus rather
// than polling it.
#include <cfgmgr32.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "HidHandle.h"

struct HCMNOTIFICATION__ {
  PVOID context;
  PCM_NOTIFY_CALLBACK callback;
};

namespace plat::hid {
namespace {

struct Registrations {
  // Held while callbacks run: an unregistration waits for the one in progress.
  std::mutex mutex;
  std::vector<HCMNOTIFICATION> active;
};

Registrations& Regs() {
  static auto* r = new Registrations;  // the bus may change during exit
  return *r;
}

}  // namespace

void NotifyInterfaceChange(const std::wstring& path, bool arrived) {
  auto& r = Regs();
  std::lock_guard<std::mutex> g(r.mutex);
  if (r.active.empty()) return;
  const size_t size = offsetof(CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink) + (path.size() + 1) * sizeof(WCHAR);
  std::vector<std::byte> buffer(size < sizeof(CM_NOTIFY_EVENT_DATA) ? sizeof(CM_NOTIFY_EVENT_DATA) : size);
  auto* data = reinterpret_cast<CM_NOTIFY_EVENT_DATA*>(buffer.data());
  data->FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
  data->u.DeviceInterface.ClassGuid = HidInterfaceGuid();
  std::memcpy(data->u.DeviceInterface.SymbolicLink, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  const CM_NOTIFY_ACTION action =
      arrived ? CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL : CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL;
  for (HCMNOTIFICATION n : r.active) n->callback(n, n->context, action, data, static_cast<DWORD>(size));
}

}  // namespace plat::hid

CONFIGRET WINAPI CM_Register_Notification(PCM_NOTIFY_FILTER filter, PVOID context, PCM_NOTIFY_CALLBACK callback,
                                          PHCMNOTIFICATION notify) {
  if (filter == nullptr || callback == nullptr || notify == nullptr) return CR_INVALID_POINTER;
  if (filter->cbSize != sizeof(CM_NOTIFY_FILTER) || filter->FilterType != CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE)
    return CR_INVALID_DATA;
  // Only HID interfaces live on this bus: another class is registered and never hears anything.
  auto* n = new HCMNOTIFICATION__{context, callback};
  if (filter->u.DeviceInterface.ClassGuid == plat::hid::HidInterfaceGuid()) {
    auto& r = plat::hid::Regs();
    std::lock_guard<std::mutex> g(r.mutex);
    r.active.push_back(n);
  }
  *notify = n;
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Unregister_Notification(HCMNOTIFICATION notify) {
  if (notify == nullptr) return CR_INVALID_POINTER;
  {
    auto& r = plat::hid::Regs();
    std::lock_guard<std::mutex> g(r.mutex);
    std::erase(r.active, notify);
  }
  delete notify;
  return CR_SUCCESS;
}
