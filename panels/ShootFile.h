// The shoot files: one JSON file per gun, "ShootData_" + gun + ".Shoot", holding the gun's recoil pattern
// as an "Events" array of macro events, six per bullet:
//   6b   Type 1 "down" Button 1 Delay 10      (left button down)
//   6b+1 Type 1 "up"   Button 1 Delay 0       (left button up)
//   6b+2 Type 4 dirX   Button x Delay 5       (horizontal move; "down" moves left)
//   6b+3 Type 5 dirY   Button y Delay delay   (vertical move; "down" moves up)
//   6b+4 Type 4 dirX   Button 0 Delay 0
//   6b+5 Type 5 dirY   Button 0 Delay 0
// The editor writes these files and the mouse page uploads them, each event in its 4-byte device form:
// 7 bits of type, one byte of distance and 16 bits of delay. Values are kept within those bounds here, so
// that what the editor shows is what the device gets.
#pragma once
#include <json/json.h>

#include <cstdint>

#include "UIString.h"

// One bullet as the editor shows it.
struct ShootBullet {
  bool moveLeft = false;  // horizontal "Action" is "down"
  bool moveUp = false;    // vertical "Action" is "down"
  int horizontal = 0;     // 0..kMaxDistance
  int vertical = 0;       // 0..kMaxDistance
  int delay = 0;          // milliseconds, 0..kMaxDelay

  bool operator==(const ShootBullet&) const = default;
};

class ShootFile {
 public:
  static constexpr int kGunCount = 4;
  static constexpr int kBulletCount = 30;
  static constexpr int kEventsPerBullet = 6;
  static constexpr Json::ArrayIndex kEventCount = kBulletCount * kEventsPerBullet;
  static constexpr int kMaxType = 0x7F;  // bit 7 of the device form marks a press
  static constexpr int kMaxDistance = 0xFF;
  static constexpr int kMaxDelay = 0xFFFF;

  // "ShootData_" + gun + ".Shoot".
  static DuiLib::CDuiString FileName(int gun);

  // An object with an "Events" array: the shape every reader of the files expects.
  static bool HasShape(const Json::Value& document);

  // Bullet b of the document; missing events, members or a document of another shape read as 0 and
  // "up". Numbers given as decimal texts are read as their numbers; every value is kept within its bounds.
  static ShootBullet ReadBullet(const Json::Value& document, int bullet);

  // Sets the four members of the bullet's six events (values kept within their bounds), growing
  // "Events" with null entries when it is shorter; other members and events stay as they were. A
  // document of another shape becomes an object with only this array.
  static void WriteBullet(Json::Value& document, int bullet, const ShootBullet& values);

  // Brings a document of the right shape into the form the device takes: at most kEventCount events,
  // "Type", "Button" and "Delay" integers within their bounds, "Action" "down" or "up". True when
  // anything had to change.
  static bool Conform(Json::Value& document);

  // The number a JSON value stands for, as every macro event's member is read (MacroEventNumber): an
  // integer as it is, a real truncated (one beyond every integer at its end), a text by its leading
  // decimal number; 0 for anything else.
  static int64_t NumberOf(const Json::Value& value);
  // The leading decimal number of a text (white space, then an optional sign), saturated to 64 bits; 0
  // when the text does not start with one.
  static int64_t LeadingInteger(const wchar_t* text);
  static int Bound(int64_t value, int max) { return value < 0 ? 0 : value > max ? max : static_cast<int>(value); }
};
