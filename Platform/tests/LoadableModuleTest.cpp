/*
 * Checks opening shared libraries at run time and finding functions in them, using the real
 * loader. Failure comes back as data: a null handle or address, with the loader's reason in a
 * string. The two are read together, since a null address with an empty failure means the library
 * opened but lacks the function.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "LoadableModule.h"

using namespace Platform;

// A module beside this library: the folder of libPlatform.so, wherever the build put it.
TEST(LoadableModuleTest, BesideTheLibraryThatHoldsTheCode) {
  // The function's own address picks the library to look beside. With a null address, below, the
  // bare name comes back, which the loader would seek on its search path.
  const std::string beside = BesideLibraryOf(reinterpret_cast<const void*>(&BesideLibraryOf), "libOther.so");
  const std::filesystem::path path(beside);
  EXPECT_EQ(path.filename(), "libOther.so");
  EXPECT_TRUE(std::filesystem::exists(path.parent_path() / "libPlatform.so")) << beside;
  EXPECT_EQ(BesideLibraryOf(nullptr, "libOther.so"), "libOther.so");
}

TEST(LoadableModuleTest, AMissingModuleGivesTheLoadersReason) {
  const Module missing = OpenModule("/no/such/folder/libNothing.so");
  EXPECT_EQ(missing.handle, nullptr);
  EXPECT_EQ(missing.failure, "/no/such/folder/libNothing.so: cannot open shared object file: No such file or directory");
  EXPECT_EQ(ModuleSymbol(missing, "anything"), nullptr);
  const ModuleEntry entry = OpenModuleEntry("/no/such/folder/libNothing.so", "anything");
  EXPECT_EQ(entry.address, nullptr);
  EXPECT_EQ(entry.failure, missing.failure);
}

// A library opened by its name on the search path, its functions found by name.
TEST(LoadableModuleTest, ALibraryByNameAndItsFunctions) {
  const Module libc = OpenModule("libc.so.6");
  ASSERT_NE(libc.handle, nullptr) << libc.failure;
  EXPECT_TRUE(libc.failure.empty());
  EXPECT_NE(ModuleSymbol(libc, "strlen"), nullptr);
  EXPECT_EQ(ModuleSymbol(libc, "NoSuchFunctionAnywhere"), nullptr);
  const ModuleEntry entry = OpenModuleEntry("libc.so.6", "NoSuchFunctionAnywhere");
  EXPECT_EQ(entry.address, nullptr);
  EXPECT_TRUE(entry.failure.empty()) << "the library opened; only the entry point is missing";
}
