#include "AudioDeviceState.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>

namespace osconf {

namespace {

constexpr size_t kReplyBytes = 1024;    // the first buffer holds at least this much
constexpr size_t kMaxRecorded = 65536;  // a long session keeps logging but stops growing the record
constexpr int kPlayback = 0, kCapture = 1;

std::u16string Utf16(const std::string& ascii) {
  std::u16string out;
  for (unsigned char c : ascii) out.push_back(c < 0x80 ? c : u'?');
  return out;
}

std::string Ascii(const char16_t* text, size_t max) {
  std::string out;
  for (size_t i = 0; i < max && text[i]; ++i) out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
  return out;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

std::string Number(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string FormatValue(const AudioProperty& p, double v) {
  if (p.kind == ValueKind::Int) return std::to_string(static_cast<long long>(std::llround(v)));
  return Number(v);
}

std::u16string DefaultFeatures(int flow) {
  // Item 0 the feature flags (0x20000 magic voice on the microphone), items 4 and 6 kept by the program.
  return Utf16(flow == kCapture ? "131135,0,0,0,2,0,1" : "63,0,0,0,10,0,1");
}

OsConfCall NewCall(const char* function) {
  OsConfCall call{};
  std::snprintf(call.function, sizeof call.function, "%s", function);
  call.flow = call.index = call.count = -1;
  call.operation = -1;
  return call;
}

}  // namespace

AudioDeviceState& AudioDeviceState::Instance() {
  static AudioDeviceState* state = new AudioDeviceState;  // alive until the process ends
  return *state;
}

AudioDeviceState::AudioDeviceState() {
  ResetLocked();
  if (const char* log = std::getenv("OSCONFLIB_LOG")) logPath_ = log;
  if (const char* scenario = std::getenv("OSCONFLIB_STATE"))
    if (!LoadScenario(scenario)) std::fprintf(stderr, "osConfLib: cannot read OSCONFLIB_STATE %s\n", scenario);
}

void AudioDeviceState::ResetLocked() {
  endpoints_.clear();
  list_[0].clear();
  list_[1].clear();
  initialised_ = listCreated_ = false;
  nextSerial_ = 1;
  failures_.clear();
  rawReplies_.clear();
  calls_.clear();
  callback_ = nullptr;
  callbackContext_ = nullptr;
  AddLocked(kPlayback, 1, 1);  // the headset's speakers
  AddLocked(kCapture, 2, 1);   // its microphone
}

int AudioDeviceState::AddLocked(int flow, int kind, int state) {
  if (flow != kPlayback && flow != kCapture) return 0;
  Endpoint e;
  e.serial = nextSerial_++;
  e.flow = flow;
  e.kind = kind;
  e.state = state;
  e.features = DefaultFeatures(flow);
  int count = 0;
  const AudioProperty* all = AudioProperties(&count);
  for (int i = 0; i < count; ++i)
    if (all[i].kind != ValueKind::FeatureList && all[i].flow == flow) e.values[all[i].name] = all[i].initial;
  endpoints_.push_back(std::move(e));
  return endpoints_.back().serial;
}

AudioDeviceState::Endpoint* AudioDeviceState::FindLocked(int serial) {
  for (auto& e : endpoints_)
    if (e.serial == serial) return &e;
  return nullptr;
}

bool AudioDeviceState::TakeFailureLocked(const char* function, const std::wstring& property, int operation,
                                         int* result) {
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->function != function) continue;
    if (!it->property.empty() && it->property != property) continue;
    if (it->operation != -1 && it->operation != operation) continue;
    *result = it->result;
    if (it->times > 0 && --it->times == 0) failures_.erase(it);
    return true;
  }
  return false;
}

int AudioDeviceState::Finish(OsConfCall& call, int result) {
  call.result = result;
  if (calls_.size() < kMaxRecorded) calls_.push_back(call);
  if (!logPath_.empty()) {
    if (FILE* f = std::fopen(logPath_.c_str(), "a")) {
      std::fprintf(f, "%s\n", Describe(call).c_str());
      std::fclose(f);
    }
  }
  return result;
}

// ---- the exports ----

int AudioDeviceState::Init() {
  std::lock_guard<std::mutex> lk(mutex_);
  OsConfCall call = NewCall("ConfLibInit");
  int injected;
  if (TakeFailureLocked("ConfLibInit", L"", -1, &injected)) return Finish(call, injected);
  initialised_ = true;
  return Finish(call, OSCONF_OK);
}

int AudioDeviceState::UnInit() {
  std::lock_guard<std::mutex> lk(mutex_);
  OsConfCall call = NewCall("ConfLibUnInit");
  int injected;
  if (TakeFailureLocked("ConfLibUnInit", L"", -1, &injected)) return Finish(call, injected);
  initialised_ = listCreated_ = false;
  list_[0].clear();
  list_[1].clear();
  return Finish(call, OSCONF_OK);
}

int AudioDeviceState::CreateList() {
  std::lock_guard<std::mutex> lk(mutex_);
  OsConfCall call = NewCall("CreateDeviceList");
  int injected;
  if (TakeFailureLocked("CreateDeviceList", L"", -1, &injected)) return Finish(call, injected);
  if (!initialised_) return Finish(call, OSCONF_E_NOT_INITIALISED);
  list_[0].clear();
  list_[1].clear();
  for (const auto& e : endpoints_) list_[e.flow].push_back(e.serial);
  listCreated_ = true;
  return Finish(call, OSCONF_OK);
}

int AudioDeviceState::Count(int flow, int* count) {
  std::lock_guard<std::mutex> lk(mutex_);
  OsConfCall call = NewCall("GetDeviceCount");
  call.flow = flow;
  int injected;
  if (TakeFailureLocked("GetDeviceCount", L"", -1, &injected)) return Finish(call, injected);
  if (!initialised_) return Finish(call, OSCONF_E_NOT_INITIALISED);
  if (!count) return Finish(call, OSCONF_E_BAD_ARGUMENT);
  if (flow != kPlayback && flow != kCapture) return Finish(call, OSCONF_E_NO_ENDPOINT);
  *count = listCreated_ ? static_cast<int>(list_[flow].size()) : 0;
  call.count = *count;
  return Finish(call, OSCONF_OK);
}

int AudioDeviceState::ById(int flow, int index, OsConfIdentity* identity) {
  std::lock_guard<std::mutex> lk(mutex_);
  OsConfCall call = NewCall("GetDeviceById");
  call.flow = flow;
  call.index = index;
  int injected;
  if (TakeFailureLocked("GetDeviceById", L"", -1, &injected)) return Finish(call, injected);
  if (!initialised_) return Finish(call, OSCONF_E_NOT_INITIALISED);
  if (!identity) return Finish(call, OSCONF_E_BAD_ARGUMENT);
  if ((flow != kPlayback && flow != kCapture) || index < 0 || static_cast<size_t>(index) >= list_[flow].size())
    return Finish(call, OSCONF_E_NO_ENDPOINT);
  const Endpoint* e = FindLocked(list_[flow][static_cast<size_t>(index)]);
  if (!e) return Finish(call, OSCONF_E_NO_ENDPOINT);  // removed since the list was made
  *identity = OsConfIdentity{{e->serial, e->kind, e->flow, e->state}};
  call.identity = *identity;
  return Finish(call, OSCONF_OK);
}

int AudioDeviceState::Property(const OsConfIdentity& identity, const wchar_t* name, void** first, void** second,
                               int operation) {
  std::lock_guard<std::mutex> lk(mutex_);
  OsConfCall call = NewCall("PropertyControl");
  call.identity = identity;
  call.operation = operation;
  return Finish(call, PropertyLocked(call, identity, name, first, second, operation));
}

int AudioDeviceState::PropertyLocked(OsConfCall& call, const OsConfIdentity& identity, const wchar_t* name,
                                     void** first, void** second, int operation) {
  if (!name) return OSCONF_E_BAD_ARGUMENT;
  std::wstring property = name;
  std::wcsncpy(call.property, name, std::size(call.property) - 1);
  if (operation != 0 && operation != 1) return OSCONF_E_BAD_ARGUMENT;
  if (!first || !*first) return OSCONF_E_BAD_ARGUMENT;
  std::memcpy(&call.valueInt, *first, 4);
  std::memcpy(&call.valueFloat, *first, 4);

  const AudioProperty* p = FindAudioProperty(property);
  SecondArg need = p ? (operation == 0 ? p->getSecond : p->setSecond) : SecondArg::None;
  if (need != SecondArg::None && second && *second) {
    call.secondCount = need == SecondArg::Channel ? 1 : 3;
    std::memcpy(call.second, *second, sizeof(int32_t) * static_cast<size_t>(call.secondCount));
  }

  int injected;
  if (TakeFailureLocked("PropertyControl", property, operation, &injected)) return injected;
  if (!initialised_) return OSCONF_E_NOT_INITIALISED;
  Endpoint* e = FindLocked(identity.v[0]);
  if (!e || e->flow != identity.v[2]) return OSCONF_E_NO_ENDPOINT;
  if (!p) return OSCONF_E_UNKNOWN_PROPERTY;
  if (p->flow != -1 && p->flow != e->flow) return OSCONF_E_WRONG_FLOW;
  if (need != SecondArg::None && call.secondCount == 0) return OSCONF_E_BAD_ARGUMENT;
  if (need == SecondArg::Channel && (call.second[0] < -1 || call.second[0] > 1)) return OSCONF_E_BAD_ARGUMENT;

  if (operation == 1) {
    if (p->kind == ValueKind::ReadOnly || p->kind == ValueKind::FeatureList) return OSCONF_E_READ_ONLY;
    double v = p->kind == ValueKind::Int ? call.valueInt : static_cast<double>(call.valueFloat);
    return SetValueLocked(*e, *p, v);
  }

  std::u16string text;
  if (p->kind == ValueKind::FeatureList) {
    text = e->features;
  } else {
    auto it = e->values.find(property);
    if (it == e->values.end()) return OSCONF_E_NO_VALUE;
    text = Utf16(FormatValue(*p, it->second));
  }
  auto* out = static_cast<uint8_t*>(*first);
  auto raw = rawReplies_.find(property);
  if (raw != rawReplies_.end()) {
    std::memcpy(out, raw->second.data(), raw->second.size());
    rawReplies_.erase(raw);
  } else {
    if (text.size() > kReplyBytes / 2 - 1) text.resize(kReplyBytes / 2 - 1);
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  }
  // What the buffer now begins with, cut and terminated for the record.
  std::memcpy(call.reply, out, sizeof(call.reply) - sizeof(char16_t));
  return OSCONF_OK;
}

int AudioDeviceState::SetValueLocked(Endpoint& e, const AudioProperty& p, double v) {
  if (std::isnan(v) || v < p.min || v > p.max) return OSCONF_E_OUT_OF_RANGE;
  e.values[p.name] = v;
  if (const VolumePair* pair = FindVolumePair(p.name)) {
    const AudioProperty* minP = FindAudioProperty(pair->minName);
    const AudioProperty* maxP = FindAudioProperty(pair->maxName);
    auto held = [&](const AudioProperty* q) {
      auto it = e.values.find(q->name);
      return it != e.values.end() ? it->second : q->initial;
    };
    double lo = held(minP), hi = held(maxP);
    if (hi > lo) {
      if (std::wstring(p.name) == pair->scalar)
        e.values[pair->level] = lo + v * (hi - lo);
      else
        e.values[pair->scalar] = (v - lo) / (hi - lo);
    }
  }
  return OSCONF_OK;
}

int AudioDeviceState::Other(const char* function, const OsConfIdentity* identity) {
  std::lock_guard<std::mutex> lk(mutex_);
  OsConfCall call = NewCall(function);
  if (identity) call.identity = *identity;
  int injected;
  if (TakeFailureLocked(function, L"", -1, &injected)) return Finish(call, injected);
  return Finish(call, initialised_ ? OSCONF_OK : OSCONF_E_NOT_INITIALISED);
}

int AudioDeviceState::RegisterCallback(OsConfCallback callback, void* context) {
  std::lock_guard<std::mutex> lk(mutex_);
  OsConfCall call = NewCall("RegisterCallbackFunction");
  int injected;
  if (TakeFailureLocked("RegisterCallbackFunction", L"", -1, &injected)) return Finish(call, injected);
  callback_ = callback;
  callbackContext_ = context;
  return Finish(call, OSCONF_OK);
}

// ---- the test side ----

void AudioDeviceState::Reset() {
  std::lock_guard<std::mutex> lk(mutex_);
  ResetLocked();
}

void AudioDeviceState::ClearEndpoints() {
  std::lock_guard<std::mutex> lk(mutex_);
  endpoints_.clear();
  nextSerial_ = 1;  // a new machine: serials count from 1 again
}

int AudioDeviceState::AddEndpoint(int flow, int kind, int state) {
  std::lock_guard<std::mutex> lk(mutex_);
  return AddLocked(flow, kind, state);
}

int AudioDeviceState::RemoveEndpoint(int serial) {
  std::lock_guard<std::mutex> lk(mutex_);
  for (auto it = endpoints_.begin(); it != endpoints_.end(); ++it)
    if (it->serial == serial) {
      endpoints_.erase(it);
      return OSCONF_OK;
    }
  return OSCONF_E_NO_ENDPOINT;
}

int AudioDeviceState::SetEndpointState(int serial, int state) {
  std::lock_guard<std::mutex> lk(mutex_);
  Endpoint* e = FindLocked(serial);
  if (!e) return OSCONF_E_NO_ENDPOINT;
  e->state = state;
  return OSCONF_OK;
}

int AudioDeviceState::SetFeatureReply(int serial, const std::string& text) {
  std::lock_guard<std::mutex> lk(mutex_);
  Endpoint* e = FindLocked(serial);
  if (!e) return OSCONF_E_NO_ENDPOINT;
  e->features = Utf16(text.substr(0, kReplyBytes / 2 - 1));
  return OSCONF_OK;
}

int AudioDeviceState::SetValue(int serial, const wchar_t* property, double value) {
  std::lock_guard<std::mutex> lk(mutex_);
  Endpoint* e = FindLocked(serial);
  if (!e) return OSCONF_E_NO_ENDPOINT;
  const AudioProperty* p = property ? FindAudioProperty(property) : nullptr;
  if (!p || p->kind == ValueKind::FeatureList) return OSCONF_E_UNKNOWN_PROPERTY;
  if (p->flow != -1 && p->flow != e->flow) return OSCONF_E_WRONG_FLOW;
  if (p->kind == ValueKind::ReadOnly) {  // the device's own limits: any value
    e->values[p->name] = value;
    return OSCONF_OK;
  }
  return SetValueLocked(*e, *p, value);
}

int AudioDeviceState::GetValue(int serial, const wchar_t* property, double* value) {
  std::lock_guard<std::mutex> lk(mutex_);
  Endpoint* e = FindLocked(serial);
  if (!e) return OSCONF_E_NO_ENDPOINT;
  if (!property || !value) return OSCONF_E_BAD_ARGUMENT;
  auto it = e->values.find(property);
  if (it == e->values.end()) return OSCONF_E_NO_VALUE;
  *value = it->second;
  return OSCONF_OK;
}

int AudioDeviceState::ClearValue(int serial, const wchar_t* property) {
  std::lock_guard<std::mutex> lk(mutex_);
  Endpoint* e = FindLocked(serial);
  if (!e) return OSCONF_E_NO_ENDPOINT;
  if (!property) return OSCONF_E_BAD_ARGUMENT;
  return e->values.erase(property) ? OSCONF_OK : OSCONF_E_NO_VALUE;
}

void AudioDeviceState::FailCall(const char* function, const wchar_t* property, int operation, int result,
                                int times) {
  if (!function || times == 0) return;
  std::lock_guard<std::mutex> lk(mutex_);
  failures_.push_back(Failure{function, property ? property : L"", operation, result, times});
}

void AudioDeviceState::SetRawReply(const wchar_t* property, const void* bytes, int size) {
  if (!property || (!bytes && size > 0)) return;
  std::lock_guard<std::mutex> lk(mutex_);
  size_t n = std::min(static_cast<size_t>(std::max(size, 0)), kReplyBytes);
  auto* b = static_cast<const uint8_t*>(bytes);
  rawReplies_[property] = std::vector<uint8_t>(b, b + n);
}

bool AudioDeviceState::IsInitialised() {
  std::lock_guard<std::mutex> lk(mutex_);
  return initialised_;
}

int AudioDeviceState::CallCount() {
  std::lock_guard<std::mutex> lk(mutex_);
  return static_cast<int>(calls_.size());
}

bool AudioDeviceState::GetCall(int index, OsConfCall* call) {
  std::lock_guard<std::mutex> lk(mutex_);
  if (!call || index < 0 || static_cast<size_t>(index) >= calls_.size()) return false;
  *call = calls_[static_cast<size_t>(index)];
  return true;
}

std::string AudioDeviceState::CallText(int index) {
  std::lock_guard<std::mutex> lk(mutex_);
  if (index < 0 || static_cast<size_t>(index) >= calls_.size()) return {};
  return Describe(calls_[static_cast<size_t>(index)]);
}

void AudioDeviceState::ClearCalls() {
  std::lock_guard<std::mutex> lk(mutex_);
  calls_.clear();
}

std::string AudioDeviceState::Describe(const OsConfCall& c) {
  std::string s = c.function;
  const std::string fn = c.function;
  if (fn == "PropertyControl") {
    s += " #" + std::to_string(c.identity.v[0]) + (c.operation == 0 ? " get " : c.operation == 1 ? " set " : " op? ");
    s += Narrow(c.property);
    if (c.operation == 1) {
      const AudioProperty* p = FindAudioProperty(Wide(Narrow(c.property)));
      if (p && p->kind == ValueKind::Float)
        s += " float=" + Number(c.valueFloat);
      else
        s += " int=" + std::to_string(c.valueInt);
    }
    if (c.secondCount > 0) {
      s += " second=";
      for (int i = 0; i < c.secondCount; ++i) s += (i ? "," : "") + std::to_string(c.second[i]);
    }
  } else if (fn == "GetDeviceCount") {
    s += " flow=" + std::to_string(c.flow);
    if (c.count >= 0) s += " count=" + std::to_string(c.count);
  } else if (fn == "GetDeviceById") {
    s += " flow=" + std::to_string(c.flow) + " index=" + std::to_string(c.index);
    if (c.result == OSCONF_OK)
      s += " identity=" + std::to_string(c.identity.v[0]) + "," + std::to_string(c.identity.v[1]) + "," +
           std::to_string(c.identity.v[2]) + "," + std::to_string(c.identity.v[3]);
  }
  s += " -> " + std::to_string(c.result);
  if (c.operation == 0 && c.result == OSCONF_OK) s += " \"" + Ascii(c.reply, std::size(c.reply)) + "\"";
  return s;
}

bool AudioDeviceState::LoadScenario(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!in || !Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) return false;
  std::lock_guard<std::mutex> lk(mutex_);
  auto intOf = [](const Json::Value& v, const char* key, int fallback) {
    return v.isObject() && v[key].isInt() ? v[key].asInt() : fallback;
  };
  if (root["endpoints"].isArray()) {
    endpoints_.clear();
    nextSerial_ = 1;
    for (const auto& item : root["endpoints"]) {
      int serial = AddLocked(intOf(item, "flow", -1), intOf(item, "kind", 0), intOf(item, "state", 1));
      Endpoint* e = FindLocked(serial);
      if (!e) continue;
      if (item["features"].isString()) e->features = Utf16(item["features"].asString().substr(0, kReplyBytes / 2 - 1));
      const Json::Value& values = item["values"];
      if (values.isObject())
        for (const auto& key : values.getMemberNames()) {
          const AudioProperty* p = FindAudioProperty(Wide(key));
          if (p && values[key].isNumeric() && (p->flow == -1 || p->flow == e->flow)) e->values[p->name] = values[key].asDouble();
        }
      if (item["missing"].isArray())
        for (const auto& name : item["missing"])
          if (name.isString()) e->values.erase(Wide(name.asString()));
    }
  }
  if (root["failures"].isArray())
    for (const auto& f : root["failures"]) {
      if (!f["function"].isString()) continue;
      failures_.push_back(Failure{f["function"].asString(), f["property"].isString() ? Wide(f["property"].asString()) : L"",
                                  intOf(f, "operation", -1), intOf(f, "result", 1), intOf(f, "times", -1)});
    }
  return true;
}

}  // namespace osconf
