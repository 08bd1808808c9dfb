// A self-signed certificate for "127.0.0.1", made fresh for a test run.
#pragma once

#include <string>

namespace klmr::test {

struct TestCert {
  std::string certPem;
  std::string keyPem;
};

// Aborts the test program when OpenSSL cannot make one.
TestCert makeTestCert();

}  // namespace klmr::test
