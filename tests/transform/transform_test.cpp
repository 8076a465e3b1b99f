// The transform engine on small profiles: placeholder until the cases are written.
#include "transform/transform.h"

#include <gtest/gtest.h>

TEST(Transform, CubeRoot) {
  EXPECT_EQ(portable_cbrt(8.0), 2.0);
}
