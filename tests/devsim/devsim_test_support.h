// What the device tests share: a private desktop directory, and a host that talks to a model through
// SetupAPI, CreateFileW and overlapped I/O as the system's device object does.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devsim/sim_device.h"
#include "hidsdi.h"
#include "setupapi.h"
#include "windows.h"

namespace devsim_test {

class PrivateDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/devsim-XXXXXX";
    dir_ = mkdtemp(pattern);
    setenv("WIN32_DESKTOP_DIR", dir_.c_str(), 1);
    unsetenv("HIDSIM_SOCKET");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

inline std::vector<std::wstring> EnumerateHidPaths() {
  GUID guid;
  HidD_GetHidGuid(&guid);
  std::vector<std::wstring> paths;
  HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return paths;
  for (DWORD i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data)) break;
    DWORD required = 0;
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
      continue;  // a path whose detail cannot be had is left out
    std::vector<uint8_t> block(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr))
      paths.push_back(detail->DevicePath);
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

// One open interface, read and written as the device object does: overlapped, the cancel event first.
class Host {
 public:
  explicit Host(const std::wstring& path, DWORD access = GENERIC_READ | GENERIC_WRITE) {
    handle_ = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    cancel_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~Host() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    CloseHandle(cancel_);
    CloseHandle(done_);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Handle() const { return handle_; }
  HANDLE CancelEvent() const { return cancel_; }

  // WriteFile of a whole report; the Win32 error, 0 when written.
  DWORD Write(const std::vector<uint8_t>& report, DWORD timeout = 1000) {
    OVERLAPPED ov{};
    ov.hEvent = done_;
    if (!WriteFile(handle_, report.data(), static_cast<DWORD>(report.size()), nullptr, &ov) &&
        GetLastError() != ERROR_IO_PENDING)
      return GetLastError();
    return Finish(ov, timeout, nullptr);
  }
  // One input report, or nothing when the read failed or timed out (its error in LastError()).
  std::optional<std::vector<uint8_t>> Read(DWORD timeout = 1000, size_t length = 64) {
    std::vector<uint8_t> buffer(length, 0);
    OVERLAPPED ov{};
    ov.hEvent = done_;
    if (!ReadFile(handle_, buffer.data(), static_cast<DWORD>(length), nullptr, &ov) &&
        GetLastError() != ERROR_IO_PENDING) {
      error_ = GetLastError();
      return std::nullopt;
    }
    DWORD n = 0;
    error_ = Finish(ov, timeout, &n);
    if (error_) return std::nullopt;
    buffer.resize(n);
    return buffer;
  }
  std::optional<std::vector<uint8_t>> Exchange(const std::vector<uint8_t>& request, DWORD timeout = 1000) {
    if (DWORD e = Write(request)) {
      error_ = e;
      return std::nullopt;
    }
    return Read(timeout);
  }
  DWORD LastError() const { return error_; }

 private:
  DWORD Finish(OVERLAPPED& ov, DWORD timeout, DWORD* bytes) {
    HANDLE list[2] = {cancel_, done_};
    DWORD w = WaitForMultipleObjects(2, list, FALSE, timeout);
    DWORD n = 0;
    if (w == WAIT_OBJECT_0 + 1) {
      if (!GetOverlappedResult(handle_, &ov, &n, TRUE)) return GetLastError();
      if (bytes) *bytes = n;
      return 0;
    }
    CancelIo(handle_);
    GetOverlappedResult(handle_, &ov, &n, TRUE);
    return w == WAIT_TIMEOUT ? static_cast<DWORD>(ERROR_TIMEOUT) : static_cast<DWORD>(ERROR_OPERATION_ABORTED);
  }
  HANDLE handle_;
  HANDLE cancel_;
  HANDLE done_;
  DWORD error_ = 0;
};

// One try of the host's operation that a host fault of this kind fails, on the interface of `path`: the
// error the try met, 0 when it went on. A listing tries every present interface; an open asks for read
// and write (attributes: read); a read is started on a handle of its own and cancelled once it waits.
inline DWORD TryHostOperation(devsim::HostFaultKind kind, const std::wstring& path) {
  switch (kind) {
    case devsim::HostFaultKind::EnumerationFails: {
      GUID guid;
      HidD_GetHidGuid(&guid);
      HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
      if (set == INVALID_HANDLE_VALUE) return GetLastError();
      DWORD error = 0;
      SP_DEVICE_INTERFACE_DATA data{};
      data.cbSize = sizeof data;
      for (DWORD i = 0; error == 0 && SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data); ++i) {
        DWORD required = 0;
        if (!SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER)
          error = GetLastError();
      }
      SetupDiDestroyDeviceInfoList(set);
      return error;
    }
    case devsim::HostFaultKind::OpenRefused:
    case devsim::HostFaultKind::AttributesUnreadable:
    case devsim::HostFaultKind::ReadFails: break;
  }
  const DWORD access = kind == devsim::HostFaultKind::AttributesUnreadable ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = 0;
  if (kind == devsim::HostFaultKind::AttributesUnreadable) {
    HIDD_ATTRIBUTES attributes{};
    if (!HidD_GetAttributes(handle, &attributes)) error = GetLastError();
  } else if (kind == devsim::HostFaultKind::ReadFails) {
    std::vector<uint8_t> buffer(64);
    OVERLAPPED ov{};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &ov)) {
      error = GetLastError();
      if (error == ERROR_IO_PENDING) {
        error = 0;
        CancelIo(handle);
        DWORD n = 0;
        GetOverlappedResult(handle, &ov, &n, TRUE);
      }
    }
    CloseHandle(ov.hEvent);
  }
  CloseHandle(handle);
  return error;
}

}  // namespace devsim_test
