// The update server's second listener: it writes its answers on the socket itself, so that it can send
// what an HTTP library never would: a status line followed by header lines a byte at a time, or header
// lines without end. Each request asks the owner how to answer it.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

class RawHttpListener {
 public:
  struct Answer {
    enum class Kind {
      NotFound,        // 404 without a body
      Serve,           // 200 with the body and its length (the length alone to a HEAD)
      TrickleHeaders,  // the status line, then header lines a byte every kTrickleMs, without end
      EndlessHeaders,  // the status line, then header lines at full speed, without end
      SlowHeaders,     // as Serve, but one header line comes first a byte every kTrickleMs
      LongHeaderLine,  // as Serve, but one header line of lineBytes bytes (its line end included) comes first
    } kind = Kind::NotFound;
    std::shared_ptr<const std::string> body;
    size_t lineBytes = 0;  // LongHeaderLine
  };
  // method, path (without the query) and body: how to answer. Called on the connection's thread.
  using Decide = std::function<Answer(const std::string& method, const std::string& path, const std::string& body)>;

  static constexpr int kTrickleMs = 200;

  explicit RawHttpListener(Decide decide);
  ~RawHttpListener();
  RawHttpListener(const RawHttpListener&) = delete;
  RawHttpListener& operator=(const RawHttpListener&) = delete;

  // Listens on 127.0.0.1, any free port. False when it cannot.
  bool Start();
  // Ends every connection (a trickle too) and the listening thread; safe to call twice.
  void Stop();
  int Port() const { return port_; }

 private:
  void Accept();
  void Serve(int socket);
  // Sends the whole; false when the client is gone or the listener stops.
  bool Send(int socket, const char* data, size_t size);
  bool Send(int socket, const std::string& text);
  bool Stopping();
  // A wait that ends early when the listener stops: true then.
  bool PauseOrStop(int milliseconds);

  const Decide decide_;
  int listenSocket_ = -1;
  int port_ = 0;
  std::thread acceptThread_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  int open_ = 0;  // connections being served
};

}  // namespace devsim
