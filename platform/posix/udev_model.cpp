// The adapter's model through sd-device, loaded from libsystemd.so.0 with dlopen and its three
// declarations written out, as RealtimeKit's sd-bus is (realtimekit.cpp): the program links
// no systemd library, so neither its build nor its package needs one, and without the library
// or without udev's record of the device the model is "" and the adapter is described by its
// name alone. sd-device reads udev's database itself, so the program does not depend on the
// layout of udev's private files.
#include "platform/posix/udev_model.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <type_traits>

namespace platform {
namespace {

struct SdDevice;

// sd-device's functions as sd-device.h declares them; a library that lacks one counts as
// missing.
struct SdDeviceApi {
  int (*newFromIfindex)(SdDevice** ret, int ifindex);
  int (*getPropertyValue)(SdDevice* device, const char* key, const char** value);
  SdDevice* (*unref)(SdDevice* device);
};

// The library's functions, loaded on first use of each name and kept; nullptr where the
// library or one of the functions is missing.
const SdDeviceApi* LoadSdDevice(const char* library) {
  static std::mutex lock;
  static std::map<std::string, const SdDeviceApi*> loaded;
  const std::lock_guard<std::mutex> hold(lock);
  const auto found = loaded.find(library);
  if (found != loaded.end()) return found->second;
  const SdDeviceApi* result = nullptr;
  if (void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL)) {
    static std::map<std::string, SdDeviceApi> apis;
    SdDeviceApi api{};
    bool complete = true;
    auto take = [&](auto& fn, const char* name) {
      void* sym = dlsym(lib, name);
      complete = complete && sym != nullptr;
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
    };
    take(api.newFromIfindex, "sd_device_new_from_ifindex");
    take(api.getPropertyValue, "sd_device_get_property_value");
    take(api.unref, "sd_device_unref");
    if (complete) result = &(apis[library] = api);
    else dlclose(lib);
  }
  loaded[library] = result;
  return result;
}

}  // namespace

std::string UdevModel(unsigned index, const char* library) {
  const SdDeviceApi* api = LoadSdDevice(library);
  if (api == nullptr || index == 0) return "";
  SdDevice* device = nullptr;
  if (api->newFromIfindex(&device, static_cast<int>(index)) < 0 || device == nullptr) return "";
  std::string model;
  for (const char* key : {"ID_MODEL_FROM_DATABASE", "ID_MODEL"}) {
    const char* value = nullptr;
    if (api->getPropertyValue(device, key, &value) >= 0 && value != nullptr) {
      model = value;
      break;
    }
  }
  api->unref(device);
  return model;
}

}  // namespace platform
