// osConfLib, the vendor audio-configuration library, as the program calls it: loaded at run time
// from "SDK/x86/vista/osConfLib.dll" (here "osConfLib.so" in that folder beside the executables) and
// called by export name. Plain C types only, so the program can declare its function pointers from
// these typedefs.
//
// Protocol of PropertyControl (identity, property name, &first, &second, operation):
//   operation 0 get, 1 set; result 0 success, nonzero failure (OSCONF_E_...).
//   set: the first four bytes of *first hold the value, a 32-bit float for the volume properties
//        ("VolumeControl", "VolumeScalarControl", "AAVolumeControl", "AAVolumeScalarControl"),
//        a 32-bit int for the rest.
//   get: on success *first holds the value as UTF-16 decimal text ending in a zero char16_t (at most
//        1024 bytes are written); "GetSupportFeature" answers a comma-separated list of at least seven
//        decimal items, item 0 the feature flags (0x20000: magic voice).
//   second: for the volume properties (and the get of "Enable_ENC_LFX") a buffer whose first int
//        selects the channel, -1 all, 0 first, 1 second; for "VirtualSurroundEffectControl" three
//        ints (OsConfPropertyArgs); a property that needs one fails without it.
// Identity ints: [0] the endpoint's serial number, [1] its kind code (playback 1 headset, 4 speakers,
// 7 line out, 12 digital out; capture 2 microphone), [2] its flow (0 playback, 1 capture), [3] its
// state code (1 active, 2 disabled, 4 not present).
#pragma once
#include <stdint.h>

#define OSCONF_API extern "C" __attribute__((visibility("default")))

typedef struct OsConfIdentity {
  int32_t v[4];
} OsConfIdentity;

typedef struct OsConfPropertyArgs {
  int32_t v[3];
} OsConfPropertyArgs;

typedef void (*OsConfCallback)(int event, void* context);

enum {
  OSCONF_OK = 0,
  OSCONF_E_NOT_INITIALISED = 1,  // ConfLibInit has not succeeded (or ConfLibUnInit ran)
  OSCONF_E_NO_ENDPOINT = 2,      // an identity, flow or index that names no endpoint of the list
  OSCONF_E_UNKNOWN_PROPERTY = 3,
  OSCONF_E_WRONG_FLOW = 4,       // a playback property on a capture endpoint or the reverse
  OSCONF_E_BAD_ARGUMENT = 5,     // a null pointer, a missing second argument, a bad channel or operation
  OSCONF_E_OUT_OF_RANGE = 6,     // a set value outside the property's range
  OSCONF_E_READ_ONLY = 7,
  OSCONF_E_NO_VALUE = 8,         // the endpoint holds no value for the property yet
};

typedef int (*ConfLibInitFn)(void);
typedef int (*ConfLibUnInitFn)(void);
typedef int (*CreateDeviceListFn)(void);
typedef int (*GetDeviceCountFn)(int flow, int* count);
typedef int (*GetDeviceByIdFn)(int flow, int index, OsConfIdentity* identity);
typedef int (*PropertyControlFn)(OsConfIdentity identity, const wchar_t* property, void** first, void** second,
                                 int operation);
typedef int (*RegisterCallbackFunctionFn)(OsConfCallback callback, void* context);
typedef int (*ShowAsioPanelFn)(void* owner);
typedef int (*PlayTestSoundFn)(OsConfIdentity identity);
typedef int (*StopTestSoundFn)(OsConfIdentity identity);
typedef int (*CloseTestSoundFn)(OsConfIdentity identity);
