// The update server: update queries, packages and their signatures, and wrong answers on demand.
#include "devsim/update_server.h"

#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "devsim/raw_http_listener.h"

namespace devsim {

namespace {

// A package is served only under a plain file name of the folder.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  // In one read: a package of tens of megabytes is served at loopback speed.
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(bytes.data(), size));
}

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The value of one field of a form body ("a=1&b=2"), decoded.
std::string FormField(const std::string& body, const std::string& name) {
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(start, end - start);
    start = end + 1;
    size_t eq = pair.find('=');
    if (eq == std::string::npos || pair.substr(0, eq) != name) continue;
    return httplib::detail::decode_url(pair.substr(eq + 1), true);
  }
  return "";
}

std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace

UpdateServer::UpdateServer(std::string packageFolder, const std::string& certificateFile, const std::string& keyFile)
    : folder_(std::move(packageFolder)), secure_(!certificateFile.empty()) {
  if (secure_) server_ = std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str());
  else server_ = std::make_unique<httplib::Server>();
  Route();
  raw_ = std::make_unique<RawHttpListener>(
      [this](const std::string& method, const std::string& path, const std::string& body) {
        return AnswerRaw(method, path, body);
      });
}

UpdateServer::~UpdateServer() { Stop(); }

bool UpdateServer::Start(int port) {
  if (thread_.joinable()) return true;
  if (!server_->is_valid()) return false;  // a certificate or key that cannot be loaded
  port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ <= 0) {
    port_ = 0;
    return false;
  }
  if (!raw_->Start()) {
    port_ = 0;
    return false;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the thread runs its loop would be lost (and the thread never end): wait for the loop.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void UpdateServer::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
  raw_->Stop();
}

std::string UpdateServer::Origin() const {
  return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string UpdateServer::RawOrigin() const { return "http://127.0.0.1:" + std::to_string(raw_->Port()) + "/"; }

std::string UpdateServer::BaseUrl() const { return Origin() + "api/"; }

void UpdateServer::AddComponent(const UpdateComponent& component) {
  std::lock_guard<std::mutex> guard(lock_);
  components_.push_back(component);
}

bool UpdateServer::LoadCatalog(const std::string& jsonFile, std::string* error) {
  std::string text;
  Json::Value root;
  std::string parseErrors;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!ReadFile(jsonFile, text) || !reader->parse(text.data(), text.data() + text.size(), &root, &parseErrors) ||
      !root.isObject() || !root["components"].isArray()) {
    if (error) *error = jsonFile + ": not a catalogue with a \"components\" array " + parseErrors;
    return false;
  }
  for (const Json::Value& c : root["components"]) {
    if (!c.isObject()) continue;
    UpdateComponent component;
    component.appKey = c["app_key"].asString();
    component.name = c["name"].asString();
    component.version = c["version"].asString();
    component.versionName = c["version_name"].asString();
    component.deviceId = c["device_id"].isInt() ? c["device_id"].asInt() : 0;
    component.package = c["package"].asString();
    AddComponent(component);
  }
  return true;
}

void UpdateServer::AddRedirect(const std::string& path, int status, const std::string& location) {
  std::lock_guard<std::mutex> guard(lock_);
  redirects_[path] = {status, location};
}

void UpdateServer::SetQueryFault(QueryFault fault) {
  std::lock_guard<std::mutex> guard(lock_);
  queryFault_ = fault;
}

void UpdateServer::SetPackageFault(const std::string& package, PackageFault fault) {
  std::lock_guard<std::mutex> guard(lock_);
  packageFaults_[package] = fault;
}

void UpdateServer::SetLongHeaderLine(size_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  longHeaderLine_ = bytes;
}

void UpdateServer::Release() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    released_ = true;
  }
  changed_.notify_all();
}

std::vector<UpdateRequestRecord> UpdateServer::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

bool UpdateServer::WaitForStall(int timeoutMs) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return stalled_ > 0; });
}

PackageFault UpdateServer::FaultOf(const std::string& package) const {
  auto it = packageFaults_.find(package);
  if (it != packageFaults_.end()) return it->second;
  it = packageFaults_.find("");
  return it != packageFaults_.end() ? it->second : PackageFault::None;
}

PackageFault UpdateServer::ServedFault(const std::string& name) const {
  const bool isSignature = name.size() > 4 && name.compare(name.size() - 4, 4, ".sig") == 0;
  // A signature answers normally unless it has a fault of its own name.
  if (!isSignature) return FaultOf(name);
  auto it = packageFaults_.find(name);
  return it != packageFaults_.end() ? it->second : PackageFault::None;
}

bool UpdateServer::IsHeaderFault(PackageFault fault) const {
  return fault == PackageFault::TrickledHead || fault == PackageFault::TrickledGet ||
         fault == PackageFault::EndlessHeaders || fault == PackageFault::SlowHeaders ||
         fault == PackageFault::LongHeaderLine;
}

void UpdateServer::Record(UpdateRequestRecord entry) {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.push_back(std::move(entry));
}

RawHttpListener::Answer UpdateServer::AnswerRaw(const std::string& method, const std::string& path,
                                                const std::string& body) {
  using Kind = RawHttpListener::Answer::Kind;
  Record({method, path, {}, body});
  RawHttpListener::Answer answer;
  if (path == "/api/updates") {
    std::lock_guard<std::mutex> guard(lock_);
    if (method == "POST" && queryFault_ == QueryFault::TrickledHeaders) answer.kind = Kind::TrickleHeaders;
    if (method == "POST" && queryFault_ == QueryFault::EndlessHeaders) answer.kind = Kind::EndlessHeaders;
    if (method == "POST" && queryFault_ == QueryFault::LongHeaderLine) {
      answer.kind = Kind::LongHeaderLine;
      answer.lineBytes = longHeaderLine_;
    }
    return answer;
  }
  const std::string prefix = "/packages/";
  if (path.compare(0, prefix.size(), prefix) != 0 || (method != "GET" && method != "HEAD")) return answer;
  const std::string name = httplib::detail::decode_url(path.substr(prefix.size()), false);
  if (!IsPlainName(name) || !(answer.body = Package(name))) return answer;
  PackageFault fault;
  {
    std::lock_guard<std::mutex> guard(lock_);
    fault = ServedFault(name);
  }
  const bool head = method == "HEAD";
  if ((fault == PackageFault::TrickledHead && head) || (fault == PackageFault::TrickledGet && !head))
    answer.kind = Kind::TrickleHeaders;
  else if (fault == PackageFault::EndlessHeaders)
    answer.kind = Kind::EndlessHeaders;
  else if (fault == PackageFault::SlowHeaders)
    answer.kind = Kind::SlowHeaders;
  else if (fault == PackageFault::LongHeaderLine) {
    answer.kind = Kind::LongHeaderLine;
    std::lock_guard<std::mutex> guard(lock_);
    answer.lineBytes = longHeaderLine_;
  }
  else
    answer.kind = Kind::Serve;  // the other faults are the main listener's
  return answer;
}

std::shared_ptr<const std::string> UpdateServer::Package(const std::string& name) {
  const std::string path = folder_ + "/" + name;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return nullptr;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = packages_.find(name);
    if (it != packages_.end() && it->second.size == size && it->second.written == written) return it->second.bytes;
  }
  auto bytes = std::make_shared<std::string>();
  if (!ReadFile(path, *bytes)) return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  packages_[name] = {size, written, bytes};
  return bytes;
}

bool UpdateServer::Stopping() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stopping_;
}

bool UpdateServer::PauseOrStop(int milliseconds) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return stopping_; });
}

void UpdateServer::Route() {
  auto record = [this](const httplib::Request& req) {
    UpdateRequestRecord entry{req.method, req.path, {}, req.body};
    for (const auto& [name, value] : req.headers) entry.headers.emplace(name, value);
    Record(std::move(entry));
  };

  // Redirects, read whole before they are answered (a body left unread would spoil the connection).
  auto redirect = [this, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    std::lock_guard<std::mutex> guard(lock_);
    auto it = redirects_.find(req.path);
    if (it == redirects_.end()) {
      res.status = 404;
      return;
    }
    res.status = it->second.first;
    res.set_header("Location", it->second.second);
    res.set_content("moved", "text/plain");
  };
  server_->Get(R"(/redirect/.*)", redirect);
  server_->Post(R"(/redirect/.*)", redirect);

  // The query is a POST: a GET of its address is recorded (a redirect may make one) and not found.
  server_->Get("/api/updates", [record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.status = 404;
  });

  server_->Post("/api/updates", [this, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    const std::string appKey = FormField(req.body, "app_key");
    QueryFault fault;
    const UpdateComponent* found = nullptr;
    UpdateComponent component;
    {
      std::lock_guard<std::mutex> guard(lock_);
      fault = queryFault_;
      for (const UpdateComponent& c : components_)
        if (c.appKey == appKey) {
          component = c;
          found = &component;
        }
    }
    if (fault == QueryFault::TrickledHeaders || fault == QueryFault::EndlessHeaders ||
        fault == QueryFault::LongHeaderLine) {
      res.status = 307;  // repeats the POST, body and all
      res.set_header("Location", RawOrigin() + "api/updates");
      return;
    }
    if (fault == QueryFault::Endless) {
      res.set_chunked_content_provider("application/json", [this](size_t offset, httplib::DataSink& sink) {
        static const std::string kFiller(4096, ' ');
        if (Stopping()) return false;
        return sink.write(offset == 0 ? "{\"name\":\"" : kFiller.data(), offset == 0 ? 9 : kFiller.size());
      });
      return;
    }
    if (fault == QueryFault::NonJson) {
      res.set_content("<html><body>Service temporarily unavailable</body></html>", "text/html");
      return;
    }
    if (!found) {
      res.status = 404;
      res.set_content(R"({"message":"unknown app_key"})", "application/json");
      return;
    }
    Json::Value reply;
    reply["name"] = fault == QueryFault::HostileName ? "../../..\\evil/" + component.name : component.name;
    reply["version"] = component.version;
    reply["version_name"] = component.versionName;
    reply["device_id"] = component.deviceId;
    bool rawPackage = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      rawPackage = IsHeaderFault(FaultOf(component.package));
    }
    reply["path"] = component.package.empty()
                        ? ""
                        : (rawPackage ? RawOrigin() : Origin()) + "packages/" + PercentEncode(component.package);
    if (fault == QueryFault::MissingKeys) {
      reply.removeMember("version");
      reply.removeMember("path");
    }
    if (fault == QueryFault::LongVersion) reply["version"] = reply["version_name"] = std::string(400, '9');
    if (fault == QueryFault::Oversized) reply["padding"] = std::string(2 * 1024 * 1024, ' ');
    if (fault == QueryFault::ErrorStatus) res.status = 500;
    if (fault == QueryFault::Slow) {
      auto text = std::make_shared<std::string>(JsonText(reply));
      res.set_chunked_content_provider("application/json", [this, text](size_t offset, httplib::DataSink& sink) {
        if (offset >= text->size()) {
          sink.done();
          return true;
        }
        if (PauseOrStop(200)) return false;
        return sink.write(text->data() + offset, 1);
      });
      return;
    }
    res.set_content(JsonText(reply), "application/json");
  });

  server_->Get(R"(/packages/([^/]+))", [this, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    const std::string name = req.matches[1];
    std::shared_ptr<const std::string> content = IsPlainName(name) ? Package(name) : nullptr;
    if (!content) {
      res.status = 404;
      return;
    }
    PackageFault fault;
    {
      std::lock_guard<std::mutex> guard(lock_);
      fault = ServedFault(name);
    }
    switch (fault) {
      case PackageFault::TrickledHead:
      case PackageFault::TrickledGet:
      case PackageFault::EndlessHeaders:
      case PackageFault::SlowHeaders:
      case PackageFault::LongHeaderLine:
        res.status = 307;
        res.set_header("Location", RawOrigin() + "packages/" + PercentEncode(name));
        return;
      case PackageFault::None:
        // Straight from the kept bytes, with no copy per request.
        res.set_content_provider(content->size(), "application/octet-stream",
                                 [content](size_t offset, size_t length, httplib::DataSink& sink) {
                                   return sink.write(content->data() + offset, std::min(length, content->size() - offset));
                                 });
        return;
      case PackageFault::ErrorStatus:
        res.status = 404;
        return;
      case PackageFault::NoLength:
        res.set_chunked_content_provider("application/octet-stream", [content](size_t offset, httplib::DataSink& sink) {
          if (offset < content->size()) {
            size_t n = std::min<size_t>(1000, content->size() - offset);
            return sink.write(content->data() + offset, n);
          }
          sink.done();
          return true;
        });
        return;
      case PackageFault::Truncated:
        res.set_content_provider(content->size(), "application/octet-stream",
                                 [content](size_t offset, size_t, httplib::DataSink& sink) {
                                   size_t half = content->size() / 2;
                                   if (offset >= half) return false;  // closes the connection
                                   return sink.write(content->data() + offset, half - offset);
                                 });
        return;
      case PackageFault::Endless:
        res.set_chunked_content_provider("application/octet-stream", [this, content](size_t offset, httplib::DataSink& sink) {
          static const std::string kZeros(64 * 1024, '\0');
          if (Stopping()) return false;
          if (offset < content->size()) return sink.write(content->data() + offset, content->size() - offset);
          return sink.write(kZeros.data(), kZeros.size());
        });
        return;
      case PackageFault::Slow:
        res.set_content_provider(content->size(), "application/octet-stream",
                                 [this, content](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (PauseOrStop(200)) return false;
                                   return sink.write(content->data() + offset, 1);
                                 });
        return;
      case PackageFault::Oversized:
        res.set_content_provider(1ULL << 40, "application/octet-stream",
                                 [this, content](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (Stopping() || content->empty()) return false;
                                   size_t at = offset % content->size();
                                   return sink.write(content->data() + at, content->size() - at);
                                 });
        return;
      case PackageFault::Stall:
        res.set_content_provider(
            content->size(), "application/octet-stream", [this, content](size_t offset, size_t, httplib::DataSink& sink) {
              size_t half = content->size() / 2;
              if (offset < half) return sink.write(content->data() + offset, half - offset);
              std::unique_lock<std::mutex> guard(lock_);
              ++stalled_;
              changed_.notify_all();
              // Bounded, so that a forgotten stall cannot keep a test's server alive.
              changed_.wait_for(guard, std::chrono::seconds(30), [&] { return released_ || stopping_; });
              if (!released_) return false;
              guard.unlock();
              return sink.write(content->data() + offset, content->size() - offset);
            });
        return;
    }
  });
}

}  // namespace devsim
