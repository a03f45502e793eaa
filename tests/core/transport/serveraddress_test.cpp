/*
 * Checks how a server setting splits into host and port and which settings are refused, by walking
 * two tables of strings through ParseServerSetting.
 */
#include "transport/serveraddress.h"

#include <gtest/gtest.h>

TEST(ParseServerSetting, Forms) {
    struct Case {
        const char* setting;
        const char* host;
        const char* port;
    };
    // An empty port means that the setting named none. Two or more colons without brackets make
    // the whole text an IPv6 host, so fe80::1:2 keeps its last group.
    const Case cases[] = {
        {"mail.example.org", "mail.example.org", ""},
        {"mail.example.org:2525", "mail.example.org", "2525"},
        {"  mail.example.org  ", "mail.example.org", ""},
        {"127.0.0.1:25", "127.0.0.1", "25"},
        {"[::1]:2525", "::1", "2525"},
        {"[::1]", "::1", ""},
        {"::1", "::1", ""},
        {"fe80::1:2", "fe80::1:2", ""},
        {"h:65535", "h", "65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        CServerAddress address;
        ASSERT_TRUE(ParseServerSetting(c.setting, &address));
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
    }
}

TEST(ParseServerSetting, RefusesBadSettings) {
    for (const char* setting : {"", "   ", "host:", "host:0", "host:65536", "host:25x", "host:-1", ":25", "[::1",
                                "[::1]x", "[::1]:", "[]:25", "host:123456"}) {
        SCOPED_TRACE(setting);
        // Filled beforehand to show that a refused setting leaves the host as it was.
        CServerAddress address{"kept", "kept"};
        std::string error;
        EXPECT_FALSE(ParseServerSetting(setting, &address, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(address.host, "kept");
    }
}
