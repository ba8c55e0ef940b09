// The hidsim daemon: hosts models on its own bus and serves them to other processes over a socket,
// with a command line (plug, unplug, link, event, battery, phone, keys, set, firmware, fault, dump,
// capture, state, list, stop).
#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devsim/ReceiverBootloader.h"
#include "devsim/devsim.h"
#include "plat_hid/SimBus.h"

namespace devsim {

class HidsimServer : public plat::hid::BusObserver {
 public:
  explicit HidsimServer(std::string socketPath);
  ~HidsimServer() override;

  // Binds and listens (refusing when another daemon answers on the path) and starts accepting.
  bool Start(std::string* error);
  const std::string& SocketPath() const { return path_; }

  // Runs one command line (the words after "hidsim"); the text to print, and the exit code.
  std::string Execute(const std::vector<std::string>& args, int* exitCode);
  // A verb that Execute knows (the command line answers any other with the usage, daemon or not).
  static bool IsCommand(const std::string& verb);
  bool StopRequested() const;
  // "capture ID": a line a report, oldest first. Past maxBytes the oldest are left out, and a first line
  // says how many.
  static std::string CaptureText(const std::vector<CapturedReport>& captured, size_t maxBytes);

  void InterfaceAdded(const plat::hid::InterfaceSnapshot& snapshot) override;
  void InterfaceRemoved(plat::hid::InterfaceId id) override;
  void InputReport(plat::hid::InterfaceId id, const std::vector<uint8_t>& report, uint32_t delayMs) override;
  void HostFaultsArmed(plat::hid::InterfaceId id, uint32_t operations) override;

 private:
  struct Connection;
  void AcceptLoop();
  void ServeGuarded(std::shared_ptr<Connection> c);
  void Serve(const std::shared_ptr<Connection>& c);
  void Broadcast(const std::vector<uint8_t>& frame);
  // The answer to a request of the connection's peer, after the frames gathered while serving it.
  static void Answer(Connection& c, std::vector<uint8_t> gathered, const std::vector<uint8_t>& answer);
  // The model of that id; for an upgradable receiver, its application mode.
  DeviceModel* Model(const std::string& id, std::string* error);
  std::string PlugUpgradableReceiver(const std::vector<std::string>& args, int* exitCode);
  std::string UpgradableState(const std::string& id, int* exitCode);
  // The upgradable receiver of that id, or nullptr.
  UpgradableReceiver* Upgradable(const std::string& id);
  // Of a model that "unplug" took off the bus, only what "replug" needs stays: its memory, packed while
  // no plugged model shares it, without the reports it took and sent.
  void KeepForReplug(DeviceModel& model, UpgradableReceiver* upgradable);
  static std::string InjectHostFault(DeviceModel& model, HostFault fault, const std::vector<std::string>& args,
                                     int* exitCode);

  std::string path_;
  int listenFd_ = -1;
  std::mutex clientsMutex_;
  std::vector<std::shared_ptr<Connection>> busClients_;
  uint64_t nextToken_ = 0;  // under clientsMutex_
  std::mutex modelsMutex_;
  std::map<int, std::unique_ptr<DeviceModel>> models_;
  std::map<int, std::unique_ptr<UpgradableReceiver>> upgradables_;  // ids shared with models_
  int nextModel_ = 1;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
};

}  // namespace devsim
