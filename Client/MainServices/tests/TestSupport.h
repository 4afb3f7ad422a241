#pragma once
// Shared by the main-window service tests: the client core's test folder and UTC zone, one
// Qt core application, and a console whose text the test can read.
#include <QCoreApplication>

#include "Core/tests/TestSupport.h"
#include "ErrorController.h"

namespace NBRClient::Testing {

inline QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "NBRClientMainServicesTests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down among the other exit handlers is not safe.
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

inline std::string Data(const std::string& name) { return std::string(NBR_TEST_DATA) + "/" + name; }

class ConsoleTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ClientContext::Instance().errorController = std::make_shared<ErrorController>(folder_);
  }
  Console& TheConsole() { return *ClientContext::Instance().GetConsole(); }
  const std::string& ConsoleText() { return TheConsole().GetOutput(); }
};

}  // namespace NBRClient::Testing
