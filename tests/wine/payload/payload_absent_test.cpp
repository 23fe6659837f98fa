#include <gtest/gtest.h>

#include "payload/payload.h"
#include "system/win32/payload_resource.h"

namespace tessaro {
namespace {

// An executable built without a payload, as the uninstaller is.
TEST(EmbeddedPayload, IsEmptyWithoutTheResource) {
  const auto range = win32::embedded_payload();
  EXPECT_TRUE(range.empty());
  const auto payload = parse_payload(range);
  ASSERT_TRUE(payload.has_value());
  EXPECT_TRUE(payload->empty());
}

}  // namespace
}  // namespace tessaro
