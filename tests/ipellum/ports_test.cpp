/*
 * Ports: the enabled ports of the settings, continued over numbered lines, and each port's own
 * setting.
 */
#include <string>
#include <vector>

#include "storage_fixture.h"

namespace {

class PortsTest : public qdtest::StorageTest {
protected:
    // Ends the running environment and starts it anew from the given settings, so one test can try
    // several in turn.
    void Restart(const std::map<std::string, std::string>& settings)
    {
        PcTerm();
        dir.writeSettings(settings);
        ASSERT_EQ(NOERROR, PcInitWithSettings(dir.settingsFile().c_str()));
    }
    std::vector<std::string> Ports()
    {
        // Both start nonzero, so an empty list passes only if the call itself writes a zero count
        // and NULLHANDLE.
        WORD count = 99;
        MEMHANDLE block = 77;
        EXPECT_EQ(NOERROR, PcPortList(&count, &block));
        std::vector<std::string> ports;
        if (!count) {
            EXPECT_EQ(NULLHANDLE, block);
            return ports;
        }
        const char* at = (const char*)PcMemLock(block);
        for (WORD i = 0; i < count; ++i) {
            ports.emplace_back(at);
            // Names lie back to back, each ended by a zero byte: after "TCPIP" the pointer moves 6
            // bytes. The strings are copies, so the block can be freed before returning.
            at += ports.back().size() + 1;
        }
        PcMemUnlock(block);
        PcMemFree(block);
        return ports;
    }
};

TEST_F(PortsTest, EnabledPortsFollowTheirContinuationLines)
{
    // Spaces around names and empty entries are dropped. The marker leads on to Ports1 only as the
    // last entry; followed by B it stays a plain name and C is not read.
    struct Case {
        std::map<std::string, std::string> settings;
        std::vector<std::string> ports;
    } cases[] = {
        {{{"Ports", "TCPIP, LAN0 ,*NEXTPORTSLINE*"}, {"Ports1", "COM1"}}, {"TCPIP", "LAN0", "COM1"}},
        {{{"Ports", "A,,B"}}, {"A", "B"}},
        {{{"Ports", "A,*NEXTPORTSLINE*,B"}, {"Ports1", "C"}}, {"A", "*NEXTPORTSLINE*", "B"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Restart(c.settings);
        EXPECT_EQ(c.ports, Ports());
    }
}

TEST_F(PortsTest, EachEnabledPortHasItsOwnSetting)
{
    Restart({{"Ports", "TCPIP,COM1"}, {"TCPIP", "TCP, 0, 15, 0"}, {"X25", "X25, 0"}});
    char value[64];
    ASSERT_EQ(NOERROR, PcPortSettings("tcpip", value, sizeof value));
    EXPECT_STREQ("TCP, 0, 15, 0", value);
    ASSERT_EQ(NOERROR, PcPortSettings("COM1", value, sizeof value));
    EXPECT_STREQ("", value) << "an enabled port without settings of its own";
    EXPECT_EQ(ERR_PORT_DISABLED, PcPortSettings("X25", value, sizeof value)) << "set up but not enabled";
    // Four bytes hold three characters and the terminator, so the value is cut to "TCP" and the
    // status is still NOERROR.
    ASSERT_EQ(NOERROR, PcPortSettings("TCPIP", value, 4));
    EXPECT_STREQ("TCP", value);
    EXPECT_EQ(ERR_NET_BAD_ARGUMENT, PcPortSettings(nullptr, value, sizeof value));
    EXPECT_EQ(ERR_NET_BAD_ARGUMENT, PcPortList(nullptr, nullptr));
}

}  // namespace
