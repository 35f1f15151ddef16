// The model of a network device as udev recorded it, read through libsystemd's sd-device.
#pragma once

#include <string>

namespace platform {

// The library sd-device is loaded from, at run time.
inline constexpr const char* kSystemdLibrary = "libsystemd.so.0";

// The model of the interface with this index: udev's ID_MODEL_FROM_DATABASE (the hardware
// database's name), else its ID_MODEL; "" where udev recorded neither, or where the library,
// one of its functions or the device is missing. `library` names the library to load (tests
// name one that is missing, or one without sd-device).
std::string UdevModel(unsigned index, const char* library = kSystemdLibrary);

}  // namespace platform
