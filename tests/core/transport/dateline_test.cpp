/*
 * Checks how a zone offset in seconds and a moment in local time are written in a mail's Date
 * line. FormatDateLine depends on TZ, which belongs to the whole process, so the tests set it
 * through ScopedTimeZone and get the old value back afterwards. Most cases are tables of zone,
 * moment and expected line; the last test changes TZ between calls to see that the zone is not
 * kept too long.
 */
#include "transport/dateline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // The old value is copied before setenv, because the pointer from getenv may no longer
        // hold once the variable changes.
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_old) setenv("TZ", m_old->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Holds no value if TZ was not set at all. That differs from an empty string, which means UTC,
    // so the destructor must tell the two apart.
    std::optional<std::string> m_old;
};

// Tuesday 5 August 1997, 12:03:09 UTC.
constexpr std::time_t kAugust1997 = 870782589;
// Wednesday 15 January 2025, 08:00:00 UTC.
constexpr std::time_t kJanuary2025 = 1736928000;

}  // namespace

TEST(DateLine, ZoneOffsetSignsAndMinutes) {
    struct Case {
        long seconds;
        const char* zone;
    };
    // Offsets count seconds east of UTC. 45900 is 12 hours (43200) and 45 minutes (2700). For
    // -1800 the hours are 0, so the sign cannot be taken from the hours alone.
    const Case cases[] = {{0, "+0000"},        {7200, "+0200"},   {-18000, "-0500"},
                          {19800, "+0530"},    {-12600, "-0330"}, {-1800, "-0030"},
                          {45900, "+1245"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatZoneOffset(c.seconds), c.zone);
    }
}

TEST(DateLine, LocalTimeAndZoneFromTz) {
    struct Case {
        const char* tz;
        std::time_t when;
        const char* line;
    };
    // TZ strings carry the opposite sign of the printed offset: "EST5" lies five hours behind UTC
    // and prints -0500.
    const Case cases[] = {
        {"UTC0", kAugust1997, "Date: Tue, 05 Aug 1997 12:03:09 +0000\r\n"},
        {"XXX-2", kAugust1997, "Date: Tue, 05 Aug 1997 14:03:09 +0200\r\n"},
        {"IST-5:30", kAugust1997, "Date: Tue, 05 Aug 1997 17:33:09 +0530\r\n"},
        {"NST3:30", kAugust1997, "Date: Tue, 05 Aug 1997 08:33:09 -0330\r\n"},
        {"EST5", kJanuary2025, "Date: Wed, 15 Jan 2025 03:00:00 -0500\r\n"},
        // Daylight saving counts only while in effect.
        {"CET-1CEST,M3.5.0,M10.5.0/3", kAugust1997, "Date: Tue, 05 Aug 1997 14:03:09 +0200\r\n"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kJanuary2025, "Date: Wed, 15 Jan 2025 09:00:00 +0100\r\n"},
        // The day moves with the zone.
        {"XXX-14", kJanuary2025, "Date: Wed, 15 Jan 2025 22:00:00 +1400\r\n"},
        {"XXX12", kJanuary2025, "Date: Tue, 14 Jan 2025 20:00:00 -1200\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        ScopedTimeZone zone(c.tz);
        EXPECT_EQ(FormatDateLine(c.when), c.line);
    }
}

// A run reads the zone once and must still follow TZ when it changes between two mails, with
// nobody calling tzset() in between.
TEST(DateLine, FollowsTzChangedBetweenCalls) {
    // The first call below makes the formatter read UTC0 before the steps begin. The loop sets TZ
    // directly, and this object puts back the original value at the end.
    ScopedTimeZone restore("UTC0");
    (void)FormatDateLine(kAugust1997);
    struct Step {
        const char* tz;  // null: unset
        const char* line;
    };
    // The repeated XXX-2 checks that an unchanged zone gives the same line; its return after the
    // empty value checks that going back works too.
    const Step steps[] = {
        {"XXX-2", "Date: Tue, 05 Aug 1997 14:03:09 +0200\r\n"},
        {"XXX-2", "Date: Tue, 05 Aug 1997 14:03:09 +0200\r\n"},
        {"NST3:30", "Date: Tue, 05 Aug 1997 08:33:09 -0330\r\n"},
        {"", "Date: Tue, 05 Aug 1997 12:03:09 +0000\r\n"},  // empty means UTC
        {"XXX-2", "Date: Tue, 05 Aug 1997 14:03:09 +0200\r\n"},
        {nullptr, nullptr},                                  // the system's zone
        {"EST5", "Date: Tue, 05 Aug 1997 07:03:09 -0500\r\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tz ? step.tz : "(unset)");
        if (step.tz) setenv("TZ", step.tz, 1);
        else unsetenv("TZ");
        const std::string line = FormatDateLine(kAugust1997);
        if (step.line) {
            EXPECT_EQ(line, step.line);
        } else {
            // The system's zone differs between machines, so no fixed text can be expected. The
            // line was taken before this call and must equal one formatted after an explicit
            // tzset().
            tzset();
            EXPECT_EQ(line, FormatDateLine(kAugust1997));
        }
    }
}
