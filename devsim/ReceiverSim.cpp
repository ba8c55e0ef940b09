// receiversim: the hidsim daemon with the second model's receiver plugged as a receiver that can be
// upgraded (its mode-switch interface 2 and its boot loader), for Flashlift in other processes.
//   receiversim [--socket PATH] [--boot-loader] [--version V] [--switch-delay MS] [--return-delay MS]
//               [--reply-delay MS] [--fault no-reply|status|write|vanish:COMMAND:SKIP]
// It serves the bus like "hidsim serve" (the hidsim command line works against it) until SIGTERM,
// SIGINT or "hidsim stop", and then prints the receiver's state: "mode application|boot-loader",
// "firmware 0xVVVV", "packets N".
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ReceiverBootloader.h"
#include "plat_hid/SimProtocol.h"
#include "src/HidsimServer.h"

namespace {

bool ParseFault(const std::string& text, devsim::BootFault* fault) {
  const size_t a = text.find(':');
  const size_t b = a == std::string::npos ? std::string::npos : text.find(':', a + 1);
  const std::string kind = text.substr(0, a);
  if (kind == "no-reply") fault->kind = devsim::BootFaultKind::NoReply;
  else if (kind == "status") fault->kind = devsim::BootFaultKind::Status0001;
  else if (kind == "write") fault->kind = devsim::BootFaultKind::WriteFailure;
  else if (kind == "vanish") fault->kind = devsim::BootFaultKind::Vanish;
  else return false;
  if (a != std::string::npos) fault->command = static_cast<int>(std::strtol(text.substr(a + 1, b - a - 1).c_str(), nullptr, 0));
  if (b != std::string::npos) fault->skip = static_cast<int>(std::strtol(text.substr(b + 1).c_str(), nullptr, 0));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string socketPath = plat::hid::wire::SocketPath();
  devsim::UpgradableReceiverOptions options;
  std::vector<devsim::BootFault> faults;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--socket" && hasValue) socketPath = argv[++i];
    else if (arg == "--boot-loader") options.startInBootLoader = true;
    else if (arg == "--version" && hasValue) options.firmwareVersion = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 0));
    else if (arg == "--switch-delay" && hasValue) options.switchDelayMs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
    else if (arg == "--return-delay" && hasValue) options.returnDelayMs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
    else if (arg == "--reply-delay" && hasValue) options.replyDelayMs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
    else if (arg == "--fault" && hasValue) {
      devsim::BootFault fault;
      fault.kind = devsim::BootFaultKind::NoReply;
      if (!ParseFault(argv[++i], &fault)) {
        std::fprintf(stderr, "receiversim: bad fault %s\n", argv[i]);
        return 2;
      }
      faults.push_back(fault);
    } else {
      std::fprintf(stderr, "receiversim: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto* server = new devsim::HidsimServer(socketPath);  // lives until _exit
  std::string error;
  if (!server->Start(&error)) {
    std::fprintf(stderr, "receiversim: %s\n", error.c_str());
    return 1;
  }
  auto* receiver = new devsim::UpgradableReceiver(options);  // likewise
  for (const auto& fault : faults) receiver->InjectFault(fault);
  std::printf("receiversim: listening on %s\n", socketPath.c_str());
  std::fflush(stdout);

  const timespec poll{0, 50 * 1000 * 1000};
  while (!server->StopRequested()) {
    if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) break;
  }
  std::printf("mode %s\nfirmware 0x%04x\npackets %zu\n", receiver->InBootLoader() ? "boot-loader" : "application",
              receiver->FirmwareVersion(), receiver->Packets().size());
  ::unlink(socketPath.c_str());
  std::fflush(stdout);
  _exit(0);  // connection threads may still run: no static destruction under them
}
