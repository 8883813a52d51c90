#pragma once

// The test build veyra_nested_trigger.exe, as its end-to-end tests see it: veyra.exe whose display
// is the scripted model of one monitor. The joint resolution change fails, so that every apply
// with a target takes the per-monitor route; inside its first ChangeDisplaySettingsExW, the call
// hands the watcher window a message, as a message sent by another thread arrives while a call
// waits, and then goes on dispatching messages for a while, as a menu opened meanwhile would.
//   VEYRA_NESTED_MESSAGE  the message: "timer" (WM_TIMER 1), "arrival" (WM_DEVICECHANGE with
//                         DBT_DEVICEARRIVAL), "resume" (WM_POWERBROADCAST with
//                         PBT_APMRESUMEAUTOMATIC), "quit" (the registered message of --quit) or
//                         "none"
//   VEYRA_NESTED_WAIT_MS  how long the call then dispatches messages before it returns (0 when unset)
#include <string>
#include <string_view>

namespace veyra::tests::nested_trigger {

inline constexpr unsigned WIDTH = 1920;
inline constexpr unsigned HEIGHT = 1080;

inline constexpr std::u16string_view GDI_NAME = u"\\\\.\\DISPLAY1";
inline constexpr std::u16string_view MONITOR_PATH =
    u"\\\\?\\DISPLAY#NST0001#4&1c2d&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
// The device id veyra derives from that path.
inline const std::string MONITOR_ID = R"(DISPLAY\NST0001\4&1C2D&0&UID1)";

}  // namespace veyra::tests::nested_trigger
