// The properties the simulated audio device knows: which endpoint flow holds each, its value kind and
// range, what second argument it needs, and the value a new endpoint starts with.
#pragma once
#include <string>

namespace osconf {

enum class ValueKind { Int, Float, ReadOnly, FeatureList };
enum class SecondArg { None, Channel, Arguments };  // what the call must pass as its second argument

struct AudioProperty {
  const wchar_t* name;
  int flow;  // 0 playback, 1 capture, -1 either
  ValueKind kind;
  double min, max;
  SecondArg getSecond, setSecond;
  double initial;
};

// Volume pairs: setting the scalar (0..1) moves the level (min..max) and the reverse.
struct VolumePair {
  const wchar_t* scalar;
  const wchar_t* level;
  const wchar_t* minName;
  const wchar_t* maxName;
};

const AudioProperty* FindAudioProperty(const std::wstring& name);
const VolumePair* FindVolumePair(const std::wstring& name);  // by either member

// Every property, for the initial values of a new endpoint.
const AudioProperty* AudioProperties(int* count);

}  // namespace osconf
