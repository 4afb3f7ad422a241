/*
 * Makes and throws the errors; a trapped exception is sorted by rethrowing it through one chain of
 * handlers, which sets its number.
 */
#include "Error.h"

#include <new>

namespace Platform {

// The base is initialised first and copies the description, so moving it into the member
// afterwards is sound.
Error::Error(int number, std::string source, std::string description)
    : std::runtime_error(description), number_(number), source_(std::move(source)),
      description_(std::move(description)) {}

void Raise(int number, const std::string& source, const std::string& description) {
  throw Error(number, source, description);
}

Error AsError(const std::exception_ptr& caught, const std::string& fallbackSource) {
  try {
    // Error has to be caught before std::exception, its base, or its own number and source would
    // be lost.
    std::rethrow_exception(caught);
  } catch (const Error& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return Error(7, fallbackSource, "Out of memory");
  } catch (const std::exception& e) {
    return Error(InvalidArgument, fallbackSource, e.what());
  } catch (...) {
    return Error(InvalidArgument, fallbackSource, "Unknown error");
  }
}

void RaiseAgain(const std::string& source, const std::string& prefix) {
  const Error e = AsError(std::current_exception(), source);
  throw Error(e.Number(), source, prefix + e.Description());
}

}  // namespace Platform
