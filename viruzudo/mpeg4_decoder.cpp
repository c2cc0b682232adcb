/*
 * Shares one loaded decoder library among all instances: under a mutex, constructors raise a count
 * and destructors lower it, and the handle and entry are set and cleared at its ends.
 */
#include "viruzudo/mpeg4_decoder.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace viruzudo {
namespace {

constexpr const char* kLibraryFile = "libPlayDll.so";

std::mutex binding_lock;
int instances = 0;
void* library = nullptr;
DecoreEntry entry = nullptr;

// The folder of the file this code was loaded from, with a trailing '/'.
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || !info.dli_fname) return "";
  const std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

Mpeg4Decoder::Mpeg4Decoder() {
  std::lock_guard<std::mutex> lock(binding_lock);
  // The count rises even if loading then fails, so no later instance tries again until the count
  // has dropped back to zero.
  if (instances++ > 0) return;
  const std::string path = OwnFolder() + kLibraryFile;
  library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library) entry = reinterpret_cast<DecoreEntry>(dlsym(library, "decore"));
}

Mpeg4Decoder::~Mpeg4Decoder() {
  std::lock_guard<std::mutex> lock(binding_lock);
  if (--instances > 0) return;
  entry = nullptr;
  if (library) dlclose(library);
  library = nullptr;
}

}  // namespace viruzudo
