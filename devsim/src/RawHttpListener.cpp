// The update server's raw listener: one thread accepts, one thread serves each connection.
#include "devsim/raw_http_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace devsim {

namespace {

constexpr int kMaxConnections = 16;
constexpr size_t kMaxRequestHead = 16 * 1024;
constexpr size_t kMaxRequestBody = 64 * 1024;
constexpr int kRequestTimeMs = 10000;
constexpr int kSliceMs = 100;
// Header lines at full speed end here at the latest, whatever the client does.
constexpr size_t kMaxEndlessBytes = 64 * 1024 * 1024;
// The header line that trickles.
const std::string kSlowLine = "X: a\r\n";

}  // namespace

RawHttpListener::RawHttpListener(Decide decide) : decide_(std::move(decide)) {}

RawHttpListener::~RawHttpListener() { Stop(); }

bool RawHttpListener::Start() {
  if (acceptThread_.joinable()) return true;
  listenSocket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenSocket_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenSocket_, kMaxConnections) != 0 ||
      getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listenSocket_);
    listenSocket_ = -1;
    return false;
  }
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { Accept(); });
  return true;
}

void RawHttpListener::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (acceptThread_.joinable()) acceptThread_.join();
  for (std::thread& t : connections_) t.join();
  connections_.clear();
  if (listenSocket_ >= 0) close(listenSocket_);
  listenSocket_ = -1;
}

bool RawHttpListener::Send(int socket, const char* data, size_t size) {
  // In slices, so that a client that reads nothing cannot keep the server from stopping.
  while (size > 0) {
    if (Stopping()) return false;
    pollfd ready{socket, POLLOUT, 0};
    if (poll(&ready, 1, kSliceMs) <= 0) continue;
    const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool RawHttpListener::Send(int socket, const std::string& text) { return Send(socket, text.data(), text.size()); }

bool RawHttpListener::Stopping() {
  std::lock_guard<std::mutex> guard(lock_);
  return stopping_;
}

bool RawHttpListener::PauseOrStop(int milliseconds) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return stopping_; });
}

void RawHttpListener::Accept() {
  // Threads of ended connections are joined at the next accept; their ids are kept in finished.
  auto finished = std::make_shared<std::vector<std::thread::id>>();
  while (!Stopping()) {
    pollfd ready{listenSocket_, POLLIN, 0};
    if (poll(&ready, 1, kSliceMs) <= 0) continue;
    const int client = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (std::find(finished->begin(), finished->end(), it->get_id()) != finished->end()) {
        std::erase(*finished, it->get_id());
        it->join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    if (open_ >= kMaxConnections) {
      close(client);
      continue;
    }
    ++open_;
    connections_.emplace_back([this, client, finished] {
      Serve(client);
      close(client);
      std::lock_guard<std::mutex> done(lock_);
      --open_;
      finished->push_back(std::this_thread::get_id());
    });
  }
}

void RawHttpListener::Serve(int socket) {
  // The request's head (and a body it announces), within bounds of size and time.
  std::string request;
  size_t headEnd = std::string::npos;
  size_t bodyLength = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeMs);
  char buffer[4096];
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = request.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        headEnd += 4;
        std::string head = request.substr(0, headEnd);
        for (char& c : head) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
          bodyLength = std::min<size_t>(std::strtoul(head.c_str() + at + 17, nullptr, 10), kMaxRequestBody);
      } else if (request.size() > kMaxRequestHead) {
        return;
      }
    }
    if (headEnd != std::string::npos && request.size() >= headEnd + bodyLength) break;
    if (Stopping() || std::chrono::steady_clock::now() >= until) return;
    pollfd ready{socket, POLLIN, 0};
    if (poll(&ready, 1, kSliceMs) <= 0) continue;
    const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<size_t>(got));
  }
  const size_t methodEnd = request.find(' ');
  const size_t targetEnd = methodEnd == std::string::npos ? std::string::npos : request.find(' ', methodEnd + 1);
  if (targetEnd == std::string::npos) return;
  const std::string method = request.substr(0, methodEnd);
  std::string path = request.substr(methodEnd + 1, targetEnd - methodEnd - 1);
  if (size_t query = path.find('?'); query != std::string::npos) path.resize(query);
  const Answer answer = decide_(method, path, request.substr(headEnd, bodyLength));

  switch (answer.kind) {
    case Answer::Kind::NotFound:
      Send(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      break;
    case Answer::Kind::Serve:
    case Answer::Kind::SlowHeaders:
    case Answer::Kind::LongHeaderLine: {
      if (answer.kind == Answer::Kind::SlowHeaders) {
        if (!Send(socket, "HTTP/1.1 200 OK\r\n")) break;
        bool sent = true;
        for (char c : kSlowLine) sent = sent && !PauseOrStop(kTrickleMs) && Send(socket, &c, 1);
        if (!sent) break;
      } else if (answer.kind == Answer::Kind::LongHeaderLine) {
        const std::string name = "X-Long: ";
        const size_t fill = answer.lineBytes > name.size() + 2 ? answer.lineBytes - name.size() - 2 : 0;
        if (!Send(socket, "HTTP/1.1 200 OK\r\n" + name + std::string(fill, 'a') + "\r\n")) break;
      }
      static const std::string kNoBody;
      const std::string& body = answer.body ? *answer.body : kNoBody;
      const std::string head = std::string(answer.kind == Answer::Kind::Serve ? "HTTP/1.1 200 OK\r\n" : "") +
                               "Content-Type: application/octet-stream\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
      if (Send(socket, head) && method != "HEAD") Send(socket, body);
      break;
    }
    case Answer::Kind::TrickleHeaders: {
      // One short line again and again, a byte at a time: until the client leaves or the server stops.
      if (!Send(socket, "HTTP/1.1 200 OK\r\n")) break;
      for (size_t i = 0; !PauseOrStop(kTrickleMs); ++i)
        if (!Send(socket, &kSlowLine[i % kSlowLine.size()], 1)) break;
      break;
    }
    case Answer::Kind::EndlessHeaders: {
      std::string lines;
      while (lines.size() < 4096) lines += "X-Filler: " + std::string(54, 'a') + "\r\n";
      if (!Send(socket, "HTTP/1.1 200 OK\r\n")) break;
      for (size_t sent = 0; sent < kMaxEndlessBytes && !Stopping(); sent += lines.size())
        if (!Send(socket, lines)) break;
      break;
    }
  }
  // The answer is out: no more is sent, and what the client still sends is read away before the
  // close, which would otherwise reset the connection under the answer.
  shutdown(socket, SHUT_WR);
  const auto drainUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (!Stopping() && std::chrono::steady_clock::now() < drainUntil) {
    pollfd ready{socket, POLLIN, 0};
    if (poll(&ready, 1, kSliceMs) <= 0) continue;
    if (recv(socket, buffer, sizeof buffer, 0) <= 0) break;
  }
}

}  // namespace devsim
