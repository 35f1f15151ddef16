// The look-ups of platform/adapterwatch.h that are the same on every system, over the
// backend's detail::FindAdapter.
#include "platform/adapterwatch.h"

namespace platform {

bool FindAdapterByName(const std::string& name, AdapterInfo* out, bool* linkUp, AdapterIdentity* identity) {
  return !name.empty() && detail::FindAdapter(name, {}, out, linkUp, identity);
}

bool FindAdapterByAddress(const std::string& ipv4, AdapterInfo* out, bool* linkUp, AdapterIdentity* identity) {
  return !ipv4.empty() && ipv4 != "0.0.0.0" && detail::FindAdapter({}, ipv4, out, linkUp, identity);
}

}  // namespace platform
