// The tool's resources: dialogs 100 and 102, string 101, the version resource (product "Brelvo",
// file and product version 1.1.0.0). The firmware image "BIN" 144 is a build
// input registered by the executable's generated source.
#pragma once

void RegisterFlashliftResources();
