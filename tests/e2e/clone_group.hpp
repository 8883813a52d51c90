#pragma once

// The display that the test build veyra_clone_group.exe plays instead of Windows, as its
// end-to-end test sees it: one source, shown on two monitors (a clone group), whose joint
// resolution change is taken as on Windows.
//   VEYRA_DISPLAY_STATE  a file to which the program writes, when its run is over, the size the
//                        source runs at, as "{width}x{height}"
#include <string>
#include <string_view>

namespace veyra::tests::clone_group {

inline constexpr unsigned WIDTH = 1920;  // the source's size at the start
inline constexpr unsigned HEIGHT = 1080;

inline constexpr std::u16string_view GDI_NAME = u"\\\\.\\DISPLAY1";
inline constexpr std::u16string_view FIRST_PATH =
    u"\\\\?\\DISPLAY#CLN0001#4&1c2d&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
inline constexpr std::u16string_view SECOND_PATH =
    u"\\\\?\\DISPLAY#PRJ0002#4&1c2d&0&UID2#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";

// The device ids veyra derives from those paths.
inline const std::string FIRST_ID = R"(DISPLAY\CLN0001\4&1C2D&0&UID1)";
inline const std::string SECOND_ID = R"(DISPLAY\PRJ0002\4&1C2D&0&UID2)";

}  // namespace veyra::tests::clone_group
