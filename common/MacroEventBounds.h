// The bounds of one macro event's members ("Type", "Action", "Button", "Delay") as its device form holds
// them: 7 bits of type (bit 7 marks a press), one byte of button or distance, 16 bits of delay. Every event
// read from a file (a macro, a recoil pattern, an import) is taken through here, so that what a page shows,
// what it writes back and what the device is sent are one value.
#pragma once
#include <json/json.h>

#include <cstdint>

// The number a member stands for: an integer as it is, a real truncated toward zero (one beyond the 64-bit
// range at the end it lies towards), a text by its leading decimal number (white space, a sign, digits;
// saturated at the 64-bit limits); 0 for anything else (null, a boolean, an array, an object).
int64_t MacroEventNumber(const Json::Value& value);
// That number within 0..max.
int MacroEventMember(const Json::Value& value, int max);

struct MacroEventValues {
  static constexpr int kMaxType = 0x7F;
  static constexpr int kMaxButton = 0xFF;
  static constexpr int kMaxDelay = 0xFFFF;

  int type = 0;
  bool down = false;  // "Action" is exactly "down"; anything else is a release
  int button = 0;
  int delay = 0;  // milliseconds after the action

  // The event's members within their bounds; an event that is no object reads as all zero, a release.
  static MacroEventValues Of(const Json::Value& event);
  // The event as a file holds it: {"Action" "down"/"up", "Button", "Delay" as a decimal text, "Type"}.
  Json::Value ToJson() const;
  // The same four members set over the event's own, its other members kept (an event that is no object
  // becomes one).
  Json::Value WrittenOver(const Json::Value& event) const;
};
