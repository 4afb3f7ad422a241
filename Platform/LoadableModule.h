#pragma once
// Libraries and modules opened at run time instead of linked, so that a launch maps none of
// their libraries until they are first needed. Once opened they stay loaded for the life of
// the process: what their functions hand out belongs to their code.
#include <string>

namespace Platform {

// `name` in the folder of the library that holds `code`; `name` alone when that is unknown.
std::string BesideLibraryOf(const void* code, const std::string& name);

// An opened library, or why it did not open.
struct Module {
  void* handle = nullptr;  // null when it did not open
  std::string failure;     // the loader's reason when it did not open; empty when it did
};

// Opens a library by path, or by its name on the loader's search path.
Module OpenModule(const std::string& path);

// The address of a function of an opened library; null when it has none by that name.
void* ModuleSymbol(const Module& module, const char* name);

// The entry point of a module, or why there is none.
struct ModuleEntry {
  void* address = nullptr;  // null when the module did not open or has no such entry point
  std::string failure;      // the loader's reason when the module did not open; empty when it did
};

// Opens the module at path and looks up its entry point.
ModuleEntry OpenModuleEntry(const std::string& path, const char* entryName);

}  // namespace Platform
