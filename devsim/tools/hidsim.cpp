// hidsim: the device simulator as a daemon for other processes, and its command line.
//   hidsim serve [--socket PATH] [--plug MODEL [OPTION]...]...   hosts models until "hidsim stop" or SIGTERM
//   hidsim <command> ...                                          asks the running daemon (see "hidsim help")
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../src/HidsimServer.h"
#include "plat_hid/SimProtocol.h"

namespace {

using namespace plat::hid::wire;

// A daemon that does not answer must not hang the command line.
constexpr int kAnswerMs = 10000;

std::string UsageText() {
  devsim::HidsimServer help("");
  int code = 0;
  return help.Execute({"help"}, &code);
}

int Serve(const std::vector<std::string>& args) {
  std::string socketPath = SocketPath();
  // Each --plug MODEL takes the words after it, up to the next --plug or --socket, as its plug options.
  std::vector<std::vector<std::string>> plugs;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--socket" && i + 1 < args.size()) socketPath = args[++i];
    else if (args[i] == "--plug" && i + 1 < args.size()) plugs.push_back({"plug", args[++i]});
    else if (!plugs.empty() && args[i] != "--socket" && args[i] != "--plug") plugs.back().push_back(args[i]);
    else {
      std::fprintf(stderr, "hidsim: unknown argument %s\n", args[i].c_str());
      return 2;
    }
  }
  // Termination signals are taken by this thread alone, so that the socket is removed on the way out.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The models are on the bus before the socket listens: a client that connects sees all of them.
  auto* server = new devsim::HidsimServer(socketPath);  // lives until _exit
  for (auto& plug : plugs) {
    int code = 0;
    std::string text = server->Execute(plug, &code);
    if (code) {
      std::fprintf(stderr, "hidsim: %s", text.c_str());
      return code;
    }
    std::printf("plugged %s as %s", plug[1].c_str(), text.c_str());
  }
  std::string error;
  if (!server->Start(&error)) {
    std::fprintf(stderr, "hidsim: %s\n", error.c_str());
    _exit(1);
  }
  std::printf("hidsim: listening on %s\n", socketPath.c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stopSignals, &sig);
  ::unlink(socketPath.c_str());
  std::fflush(stdout);
  _exit(0);  // detached connection threads may still run: no static destruction under them
}

int Control(const std::vector<std::string>& args) {
  std::string path = SocketPath();
  int fd = ConnectToDaemon(path);
  if (fd < 0) {
    std::fprintf(stderr, "hidsim: no daemon on %s (start one with \"hidsim serve\")\n", path.c_str());
    return 1;
  }
  Writer w(Frame::Control);
  w.U32(1).U32(static_cast<uint32_t>(args.size()));
  for (auto& a : args) w.Str(a);
  if (!SendFrame(fd, Writer(Frame::HelloControl).U32(0).Data()) || !SendFrame(fd, w.Data())) {
    std::fprintf(stderr, "hidsim: the daemon closed the connection\n");
    ::close(fd);
    return 1;
  }
  // A long answer comes as parts ahead of its Result, which carries the last one.
  std::string text;
  int code = 0;
  for (;;) {
    std::vector<uint8_t> frame;
    if (!ReceiveFrame(fd, frame, kAnswerMs)) {
      std::fprintf(stderr, "hidsim: the daemon closed the connection\n");
      ::close(fd);
      return 1;
    }
    Reader r(frame);
    Frame type = r.Type();
    r.U32();
    if (type == Frame::Result) code = static_cast<int>(r.U32() & 0xFF);
    text += r.Str();
    if (!r.Ok() || (type != Frame::Result && type != Frame::TextPart) || text.size() > kMaxAnswerText) {
      std::fprintf(stderr, "hidsim: the daemon's answer is malformed\n");
      ::close(fd);
      return 1;
    }
    if (type == Frame::Result) break;
  }
  ::close(fd);
  std::fputs(text.c_str(), code ? stderr : stdout);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "serve") return Serve(args);
  if (!args.empty() && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (args.empty() || !devsim::HidsimServer::IsCommand(args[0])) {
    if (!args.empty()) std::fprintf(stderr, "hidsim: unknown command %s\n", args[0].c_str());
    std::fputs(UsageText().c_str(), stderr);
    return 2;
  }
  return Control(args);
}
