#include "base/error.h"

#include <gtest/gtest.h>

namespace klmr {
namespace {

TEST(Error, IdentityThroughWrapChain) {
  const Error sentinel = Error::New("sentinel");
  const Error sameText = Error::New("sentinel");
  const Error wrapped = Error::Wrap(sentinel, "detail");
  const Error twice = Error::WithContext("outer", wrapped);

  EXPECT_EQ(wrapped.message(), "sentinel: detail");
  EXPECT_EQ(twice.message(), "outer: sentinel: detail");
  EXPECT_TRUE(Is(twice, sentinel));
  EXPECT_FALSE(Is(twice, sameText)) << "identity, not text";
  EXPECT_FALSE(Is(Error(), sentinel));
}

TEST(Error, KindsFoundThroughLoginErrorCause) {
  const Error api = Error::API(401, "bad");
  const Error login = Error::Login("bad_login", "sentence", Error::WithContext("ctx", api));
  ASSERT_NE(AsLoginError(login), nullptr);
  EXPECT_EQ(AsLoginError(login)->code, "bad_login");
  ASSERT_NE(AsAPIError(login), nullptr);
  EXPECT_EQ(AsAPIError(login)->status, 401);
  EXPECT_EQ(AsAPIError(Error::New("plain")), nullptr);
  EXPECT_EQ(login.message(), "sentence");
}

TEST(Error, NoErrorIsFalseAndEmpty) {
  const Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.message(), "");
  EXPECT_FALSE(none.cause());
}

}  // namespace
}  // namespace klmr
