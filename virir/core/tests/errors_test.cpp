#include "virir/core/errors/errors.h"

#include <gtest/gtest.h>

namespace {

using core::errors::ErrorOptions;

TEST(ErrorsTest, FixedTextsKindsAndComponent) {
  const auto missing = core::errors::NewMissingParameterError("ServiceName");
  EXPECT_EQ(missing.Error(), "Missing parameter: ServiceName");
  EXPECT_EQ(missing.Message(), "");
  EXPECT_EQ(missing.Code(), 0u);
  EXPECT_FALSE(missing.Cause());
  // The component is the function that made the error.
  EXPECT_NE(missing.Component().find("FixedTextsKindsAndComponent"), std::string::npos)
      << missing.Component();

  const base::Error as_error = missing;
  EXPECT_EQ(as_error.message(), "Missing parameter: ServiceName");
  EXPECT_TRUE(as_error.Is(core::errors::kMissingParameter));
  EXPECT_FALSE(as_error.Is(core::errors::kNetwork));
  // Callers that wrap it keep its text.
  EXPECT_EQ(as_error.Wrap("could not dial").message(),
            "could not dial: Missing parameter: ServiceName");

  const auto network =
      core::errors::NewNetworkError({core::errors::Cause(base::Error("connection refused"))});
  EXPECT_EQ(network.Error(), "Cannot complete the request");
  ASSERT_TRUE(network.Cause());
  EXPECT_EQ(network.Cause()->message(), "connection refused");
  EXPECT_TRUE(network.ToError().Is(core::errors::kNetwork));
}

TEST(ErrorsTest, HumanizedMessageReplacesTheFixedText) {
  const auto humanized = core::errors::NewNetworkError({[](ErrorOptions& options) {
    options.HumanizedMessage = "The server cannot be reached. Check your connection.";
    options.Code = 14;
  }});
  EXPECT_EQ(humanized.Error(), "The server cannot be reached. Check your connection.");
  EXPECT_EQ(humanized.Message(), "The server cannot be reached. Check your connection.");
  EXPECT_EQ(humanized.FormattedMessage(), "Cannot complete the request");
  EXPECT_EQ(humanized.Code(), 14u);

  const auto with_message = core::errors::NewMissingParameterError(
      "cfg", {[](ErrorOptions& options) { options.Message = "no configuration"; }});
  EXPECT_EQ(with_message.Error(), "Missing parameter: cfg");
  EXPECT_EQ(with_message.Message(), "no configuration");
}

}  // namespace
