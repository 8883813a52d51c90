#include "apply/capture_rules.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

const std::string HOME = R"(DISPLAY\DEL40A3\5&1A2B3C&0&UID4353)";
const std::string LAPTOP = R"(DISPLAY\BOE0866\4&2D4E6F&0&UID265)";
const std::string PROJECTOR = R"(DISPLAY\EPS0001\1&2&0&UID7)";

TEST(TakeCurrentDisplays, EachMonitorGetsItsCurrentSizeKeepsItsFlagsAndTheModeFollowsTheTopology) {
    struct Case {
        const char* name;
        Config before;
        CurrentDisplays current;
        Config after;
    };
    const Config known{{"clone", 0, 1}, {{HOME, 0, 2, 1024, 768}, {LAPTOP, 1, 0, 800, 600}}};
    const Case cases[] = {
        {"an extend pair, both known: sizes taken, flags kept, clone becomes extend",
         known,
         {false, {{LAPTOP, 1920, 1200}, {HOME, 2560, 1440}}},
         {{"extend", 0, 1}, {{HOME, 0, 2, 2560, 1440}, {LAPTOP, 1, 0, 1920, 1200}}}},
        {"a clone pair: extend becomes clone",
         Config{{"extend", 1, 1}, {{HOME, 1, 1, 1024, 768}}},
         {true, {{HOME, 1920, 1080}, {PROJECTOR, 1920, 1080}}},
         {{"clone", 1, 1}, {{HOME, 1, 1, 1920, 1080}, {PROJECTOR, 1, 1, 1920, 1080}}}},
        {"a monitor not yet known is appended with both flags 1; one not active is left alone",
         known,
         {false, {{PROJECTOR, 1280, 720}}},
         {{"extend", 0, 1}, {{HOME, 0, 2, 1024, 768}, {LAPTOP, 1, 0, 800, 600}, {PROJECTOR, 1, 1, 1280, 720}}}},
        {"the id is found as the apply finds it: letter case aside, the first of two",
         Config{{"extend", 1, 1}, {{"display\\del40a3\\5&1a2b3c&0&uid4353", 0, 0, 1, 1}, {HOME, 1, 1, 2, 2}}},
         {false, {{HOME, 3840, 2160}}},
         {{"extend", 1, 1}, {{"display\\del40a3\\5&1a2b3c&0&uid4353", 0, 0, 3840, 2160}, {HOME, 1, 1, 2, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config config = c.before;
        EXPECT_EQ(take_current_displays(config, c.current), c.current.monitors.size());
        EXPECT_EQ(config, c.after);
    }
}

}  // namespace
}  // namespace veyra
