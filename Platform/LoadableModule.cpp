/*
 * Wraps the dynamic loader so that a failure comes back as text in the result, and a lookup in a
 * module that did not open simply gives null.
 */
#include "LoadableModule.h"

#include <dlfcn.h>

namespace Platform {

std::string BesideLibraryOf(const void* code, const std::string& name) {
  Dl_info info{};
  if (::dladdr(code, &info) == 0 || !info.dli_fname) return name;
  const std::string library = info.dli_fname;
  const auto slash = library.find_last_of('/');
  return slash == std::string::npos ? name : library.substr(0, slash + 1) + name;
}

Module OpenModule(const std::string& path) {
  ::dlerror();  // a reason left over from an earlier call is not this one's
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // Read once and copied: dlerror clears its message when asked, and a std::string cannot be
    // built from null.
    const char* why = ::dlerror();
    return {nullptr, why ? why : "not found"};
  }
  return {handle, {}};
}

void* ModuleSymbol(const Module& module, const char* name) {
  return module.handle ? ::dlsym(module.handle, name) : nullptr;
}

ModuleEntry OpenModuleEntry(const std::string& path, const char* entryName) {
  const Module module = OpenModule(path);
  return {ModuleSymbol(module, entryName), module.failure};
}

}  // namespace Platform
