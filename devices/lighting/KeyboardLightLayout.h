// The keyboard's light layout tables: where its 170 LEDs sit on a 23 x 6 matrix, the walks, rings,
// start values and paths that its light modes follow. LED numbers index the keyboard's frame.
#pragma once
#include <array>
#include <cstdint>

inline constexpr int kKeyboardLedCount = 170;
inline constexpr int kNoLed = 170;     // a place without an LED
inline constexpr int kNoEntry = 255;   // an empty entry of ColumnKeys and SnakeFill

inline constexpr int kKeyMatrixColumns = 23;
inline constexpr int kKeyMatrixRows = 6;
inline constexpr int kKeyOrderLength = 126;
inline constexpr int kTrailOrderLength = 171;
inline constexpr int kKeyGroupCount = 12;
inline constexpr int kKeyGroupWidth = 12;
inline constexpr int kColumnKeysWidth = 7;
inline constexpr int kColumnLevelsLength = 140;
inline constexpr int kPulseCurveLength = 192;
inline constexpr int kSparklePickCount = 104;
inline constexpr int kSweepPathRows = 52;
inline constexpr int kSweepPathWidth = 12;
inline constexpr int kSnakeFillRows = 20;
inline constexpr int kSnakeFillWidth = 6;
inline constexpr int kSnakePairCount = 16;

extern const std::array<std::array<uint8_t, kKeyMatrixRows>, kKeyMatrixColumns> KeyMatrix;  // [column][row]
extern const std::array<uint8_t, kKeyOrderLength> KeyOrder;        // a walk over the keys
extern const std::array<uint8_t, kTrailOrderLength> TrailOrder;    // by trail position 0..170
extern const std::array<std::array<uint8_t, kKeyGroupWidth>, kKeyGroupCount> KeyGroups;
extern const std::array<std::array<uint8_t, kColumnKeysWidth>, kKeyMatrixColumns> ColumnKeys;
extern const std::array<uint8_t, kColumnLevelsLength> ColumnLevels;
extern const std::array<uint8_t, kPulseCurveLength> PulseCurve;
extern const std::array<uint8_t, kSparklePickCount> SparklePicks;  // positions in KeyOrder
extern const std::array<std::array<uint8_t, kSweepPathWidth>, kSweepPathRows> SweepPath;
extern const std::array<std::array<uint8_t, kSnakeFillWidth>, kSnakeFillRows> SnakeFill;
extern const std::array<std::array<uint8_t, 2>, kSnakePairCount> SnakePairs;

// value when it is one of the LEDs of KeyOrder, else 170.
int FindLedByKeyCode(int value);

// The first column and row of KeyMatrix that hold the LED; false when none does.
bool FindKeyMatrixPlace(int led, int& column, int& row);
