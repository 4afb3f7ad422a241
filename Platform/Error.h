#pragma once
// The one error type of the system: a run-time error number, the source that raised it
// and a description, as the libraries report them to the programs that log them.
#include <exception>
#include <stdexcept>
#include <string>

namespace Platform {

// Run-time error numbers that callers and logs rely on.
enum ErrorNumber : int {
  InvalidArgument = 5,
  Overflow = 6,
  SubscriptOutOfRange = 9,
  TypeMismatch = 13,
  ObjectNotSet = 91,
  InvalidUseOfNull = 94,
  KeyAlreadyExists = 457,
};

class Error : public std::runtime_error {
 public:
  Error(int number, std::string source, std::string description);

  int Number() const noexcept { return number_; }
  const std::string& Source() const noexcept { return source_; }
  const std::string& Description() const noexcept { return description_; }

 private:
  int number_;
  std::string source_;
  std::string description_;
};

[[noreturn]] void Raise(int number, const std::string& source, const std::string& description);

// Turns whatever was caught into an Error: an Error unchanged, any other exception as
// error 5 with its message, so that callers always see number, source and description.
Error AsError(const std::exception_ptr& caught, const std::string& fallbackSource = {});

// The libraries' convention for trapped errors: the same number, a new source and a fixed
// text in front of the caught description. Call from inside a catch block.
[[noreturn]] void RaiseAgain(const std::string& source, const std::string& prefix);

}  // namespace Platform
