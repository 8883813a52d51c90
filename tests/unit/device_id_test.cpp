#include "display/device_id.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

TEST(DeviceIdFromPath, DropsPrefixAndInterfaceGuidJoinsWithBackslashesAndUpperCases) {
    struct Case {
        const char* what;
        std::string path;
        std::string id;
    };
    // Only the last piece is tested for '{', and an empty last piece counts: display#x#{g}# ends
    // in an empty piece, so {G} stays and the id ends in a backslash. Likewise display##x#{g}
    // leaves display, an empty piece and x, hence two backslashes in a row. In the row with
    // STRASSE the literal is split after \x9F because the e that follows would be read as another
    // hex digit.
    const Case cases[] = {
        {"a monitor's path", "\\\\?\\DISPLAY#ABC1234#5&1a2b3c4d&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
         "DISPLAY\\ABC1234\\5&1A2B3C4D&0&UID4352"},
        {"Wine's default monitor", "\\\\?\\DISPLAY#Default_Monitor#0000&0000#{E6F07B5F-EE97-4A90-B076-33F57BF4EAA7}",
         "DISPLAY\\DEFAULT_MONITOR\\0000&0000"},
        {"no prefix", "display#abc#1#{guid}", "DISPLAY\\ABC\\1"},
        {"the prefix is removed once only", "\\\\?\\\\\\?\\x#{g}", "\\\\?\\X"},
        {"a prefix-like start that is none", "\\\\.\\display#x", "\\\\.\\DISPLAY\\X"},
        {"a prefix not at the start stays", "a\\\\?\\b", "A\\\\?\\B"},
        {"no '#'", "display", "DISPLAY"},
        {"no '#' and a leading '{': the only piece goes", "{e6f07b5f}", ""},
        {"the prefix and a GUID alone", "\\\\?\\{e6f07b5f}", ""},
        {"empty text", "", ""},
        {"the prefix alone", "\\\\?\\", ""},
        {"a leading '{' piece stays when it is not the last", "{a}#display#x", "{A}\\DISPLAY\\X"},
        {"consecutive '#' keep their empty piece", "\\\\?\\display##x#{g}", "DISPLAY\\\\X"},
        {"a trailing '#': nothing is dropped", "display#x#", "DISPLAY\\X\\"},
        {"a GUID before a trailing '#' stays", "display#x#{g}#", "DISPLAY\\X\\{G}\\"},
        {"only the last of two GUID pieces goes", "display#{g1}#{g2}", "DISPLAY\\{G1}"},
        {"a last piece that is just '{'", "display#{", "DISPLAY"},
        {"a '{' later in the last piece", "display#x{g}", "DISPLAY\\X{G}"},
        {"only '#'", "#", "\\"},
        {"full upper case lengthens the id",
         "\\\\?\\display#stra\xC3\x9F"
         "e#\xEF\xAC\x81#{g}",
         "DISPLAY\\STRASSE\\FI"},
        {"U+FFFD from an unpaired surrogate passes through", "display#\xEF\xBF\xBDx", "DISPLAY\\\xEF\xBF\xBDX"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device_id_from_path(c.path), c.id) << c.what << ": " << c.path;
    }
}

}  // namespace
}  // namespace veyra
