#pragma once
// What the binary receiver log holds, as a test collects it piece by piece: one record per
// receive event, kept when that event decoded a position message.
#include <gtest/gtest.h>

#include <memory>

#include "DateTime.h"
#include "Position.h"

namespace NBRGPS::Testing {

struct BinaryLogFixes {
  int decoded = 0;
  std::shared_ptr<Position> first, last;

  void Add(const std::shared_ptr<Position>& record) {
    if (!record->IsUpdated()) return;
    ++decoded;
    if (!first) first = record;
    last = record;
  }

  // 21 position messages, one a second from 20:42:19 to 20:42:39 UTC on 13 June 2005, a
  // valid solution from 8 satellites near Utrecht, standing still.
  void ExpectAsLogged() const {
    EXPECT_EQ(decoded, 21);
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->DateTime(), Platform::MakeDate(2005, 6, 13, 20, 42, 19));
    EXPECT_EQ(last->DateTime(), Platform::MakeDate(2005, 6, 13, 20, 42, 39));
    EXPECT_NEAR(last->Latitude(), 52.0626259, 1e-6);
    EXPECT_NEAR(last->Longitude(), 5.1385376, 1e-6);
    EXPECT_EQ(last->SatellitesLocked(), 8);
    EXPECT_EQ(last->Status(), Connected);
    EXPECT_FLOAT_EQ(last->Speed(), 0);
  }
};

}  // namespace NBRGPS::Testing
