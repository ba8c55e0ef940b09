// The update server's side: a small HTTP server on 127.0.0.1 that answers Periconf's update queries
// (POST <base>updates, form fields "app_key" and "version", a JSON reply) and serves packages with their
// detached signatures under "packages/". It can answer wrongly on demand.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devsim/raw_http_listener.h"

namespace httplib {
class Server;
}

namespace devsim {

// One component the server knows, by the application key Periconf sends.
struct UpdateComponent {
  std::string appKey;       // "OVRIN_1_619307_KORVA-R512Zedar_1"
  std::string name;         // reply "name"
  std::string version;      // reply "version", as text
  std::string versionName;  // reply "version_name"
  int deviceId = 0;         // reply "device_id"
  std::string package;      // a file of the package folder; its URL is the reply's "path"
};

// Wrong answers to update queries.
enum class QueryFault {
  None,
  ErrorStatus,  // 500 with a JSON body that looks like an answer
  NonJson,      // 200 with an HTML page
  MissingKeys,  // 200 with JSON that lacks "version" and "path"
  HostileName,  // the reply's "name" holds folder separators and ".."
  Endless,      // 200, chunked: a JSON text that never ends (until the client leaves or the server stops)
  Slow,         // 200, chunked: the right answer, one byte every 200 ms
  Oversized,    // 200: the right answer padded past 2 MB
  LongVersion,  // 200: the right answer with a 400-digit "version" and "version_name"
  // On the raw listener (the query is redirected there with 307): the status line, then
  TrickledHeaders,  // header lines a byte every 200 ms, without end
  EndlessHeaders,   // header lines at full speed, without end
  LongHeaderLine,   // one header line of SetLongHeaderLine's length (100 KB), then an empty answer
};

// Wrong answers to package downloads (the signature file of a package answers normally unless it is
// given a fault by its own name, "<package>.sig").
enum class PackageFault {
  None,
  ErrorStatus,  // 404
  NoLength,     // chunked, without Content-Length (HEAD gives no length either)
  Truncated,    // Content-Length of the whole file, half of it sent, then the connection closes
  Stall,        // half of the file, then nothing until the server stops or Release() is called
  Endless,      // chunked, without Content-Length: the file, then zero bytes without end
  Slow,         // the file's Content-Length, then one byte every 200 ms
  Oversized,    // a Content-Length of 1 TB, then the file's bytes again and again
  // On the raw listener (the query's "path" names it; the package's other address redirects there with
  // 307, its signature is served there plainly): the status line, then
  TrickledHead,    // to a HEAD, header lines a byte every 200 ms without end (a GET is answered)
  TrickledGet,     // to a GET, the same (a HEAD is answered, with the length)
  EndlessHeaders,  // to both, header lines at full speed, without end
  SlowHeaders,     // to both, one header line a byte every 200 ms (1.2 s), then the answer at full speed
  LongHeaderLine,  // to both, one header line of SetLongHeaderLine's length (100 KB), then the answer
};

// One request as the server received it.
struct UpdateRequestRecord {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;  // names as sent
  std::string body;
};

class UpdateServer {
 public:
  // packageFolder holds the files served under "packages/" (with "<name>.sig" beside each signed one).
  // With a certificate and its key (PEM files) the server speaks https.
  explicit UpdateServer(std::string packageFolder, const std::string& certificateFile = "",
                        const std::string& keyFile = "");
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // Listens on 127.0.0.1 (port 0: any free port) on a thread of its own. False when it cannot bind.
  bool Start(int port = 0);
  // Ends the listening thread and every stalled download; safe to call twice.
  void Stop();
  int Port() const { return port_; }
  // "http://127.0.0.1:PORT/api/" (https with a certificate): the base address Periconf's setting takes.
  std::string BaseUrl() const;
  // "http://127.0.0.1:PORT/": where the packages are, under "packages/".
  std::string Origin() const;
  // "http://127.0.0.1:PORT2/": the raw listener, where the header faults are answered (plain http
  // only). Its "api/updates" answers only a query with a header fault, its "packages/" every package.
  std::string RawOrigin() const;

  void AddComponent(const UpdateComponent& component);
  // Reads {"components": [{"app_key", "name", "version", "version_name", "device_id", "package"}...]}.
  bool LoadCatalog(const std::string& jsonFile, std::string* error);

  // Answers GET, HEAD and POST of path, which starts with "/redirect/", with that redirect status and
  // Location (absolute, or relative to the request; its target need not exist). Other paths under
  // "/redirect/" are not found.
  void AddRedirect(const std::string& path, int status, const std::string& location);

  void SetQueryFault(QueryFault fault);
  // The fault of one package name; "" sets it for every package (not signature) without a fault of its own.
  void SetPackageFault(const std::string& package, PackageFault fault);
  // The length of the line of either LongHeaderLine, its line end included.
  void SetLongHeaderLine(size_t bytes);
  // Lets stalled downloads finish sending.
  void Release();

  std::vector<UpdateRequestRecord> Requests() const;
  // Waits (at most timeoutMs, real time) until a stalled download has sent its first half.
  bool WaitForStall(int timeoutMs);

 private:
  void Route();
  PackageFault FaultOf(const std::string& package) const;
  // The fault a request for the file of that name is answered with: a signature's only by its own name.
  PackageFault ServedFault(const std::string& name) const;
  // Each request is recorded before it is answered, so that a client that has its reply finds it listed.
  void Record(UpdateRequestRecord entry);
  bool IsHeaderFault(PackageFault fault) const;
  // The raw listener's answer to one request.
  RawHttpListener::Answer AnswerRaw(const std::string& method, const std::string& path, const std::string& body);
  // Whether the server is stopping; and a wait of the given time that ends early when it is (true then).
  // Endless and slow answers end with them, so that no client can keep the server from stopping.
  bool Stopping() const;
  bool PauseOrStop(int milliseconds);
  // The bytes of a file of the package folder, read again only when its size or time changed; null
  // when it cannot be read.
  std::shared_ptr<const std::string> Package(const std::string& name);

  const std::string folder_;
  bool secure_ = false;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<RawHttpListener> raw_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<UpdateComponent> components_;
  QueryFault queryFault_ = QueryFault::None;
  std::map<std::string, PackageFault> packageFaults_;
  size_t longHeaderLine_ = 100 * 1024;
  std::map<std::string, std::pair<int, std::string>> redirects_;  // path: status, location
  struct KeptPackage {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    std::shared_ptr<const std::string> bytes;
  };
  std::map<std::string, KeptPackage> packages_;
  std::vector<UpdateRequestRecord> requests_;
  bool released_ = false;
  bool stopping_ = false;
  int stalled_ = 0;
};

}  // namespace devsim
