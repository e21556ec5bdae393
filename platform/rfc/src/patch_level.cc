// The runtime's version, as RfcGetPatchLevel reports it.
#include "rfc/rfc.h"

namespace {
constexpr int kMajor = 1;
constexpr int kMinor = 0;
constexpr int kPatch = 0;
}  // namespace

extern "C" RFC_API RFC_RC RfcGetPatchLevel(int* major, int* minor, int* patch) {
  if (major) *major = kMajor;
  if (minor) *minor = kMinor;
  if (patch) *patch = kPatch;
  return RFC_OK;
}
