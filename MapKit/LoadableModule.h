#pragma once
// Modules opened at run time from beside the library that uses them, so that a launch maps
// none of their libraries until they are first needed.
#include <string>

namespace MapKit {

// `name` in the folder of the library that holds `code`; `name` alone when that is unknown.
std::string BesideLibraryOf(const void* code, const std::string& name);

// The entry point of a module, or why there is none.
struct ModuleEntry {
  void* address = nullptr;  // null when the module did not open or has no such entry point
  std::string failure;      // the loader's reason when the module did not open; empty when it did
};

// Opens the module at path and looks up its entry point. A module once opened stays loaded
// for the life of the process: what its entry point hands out belongs to its code.
ModuleEntry OpenModuleEntry(const std::string& path, const char* entryName);

}  // namespace MapKit
