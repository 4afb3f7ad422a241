#include "LoadableModule.h"

#include <dlfcn.h>

namespace MapKit {

std::string BesideLibraryOf(const void* code, const std::string& name) {
  Dl_info info{};
  if (::dladdr(code, &info) == 0 || !info.dli_fname) return name;
  const std::string library = info.dli_fname;
  const auto slash = library.find_last_of('/');
  return slash == std::string::npos ? name : library.substr(0, slash + 1) + name;
}

ModuleEntry OpenModuleEntry(const std::string& path, const char* entryName) {
  ::dlerror();  // a reason left over from an earlier call is not this one's
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    return {nullptr, why ? why : "not found"};
  }
  return {::dlsym(module, entryName), {}};
}

}  // namespace MapKit
