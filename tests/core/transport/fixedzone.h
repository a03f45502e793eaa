#pragma once

#include "transport/transporthost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

// What the mail tests share: one moment, the zone it is read in, a host that keeps its notices.
namespace mailtest {

inline constexpr std::time_t kAugust1997 = 870782589;  // Tue 05 Aug 1997 14:03:09 in a zone of +0200

// Runs each test in a zone of +0200 without summer time, so Date lines come out alike anywhere.
class FixedZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "XXX-2", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

class CRecordingHost final : public CTransportHost {
public:
    void ShowTransportNotice(const std::string& text) override { notices.push_back(text); }
    std::vector<std::string> notices;
};

}  // namespace mailtest
