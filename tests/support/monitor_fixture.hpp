#pragma once

// The made-up monitors of the display tests: their device paths in the form Windows reports
// them, and the comparison of adapter ids.
#include <windows.h>

#include <string>
#include <string_view>

namespace veyra::tests {

// The device interface class of monitors, the last piece of every monitor device path.
inline constexpr std::u16string_view MONITOR_INTERFACE_CLASS = u"{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";

// ASCII text as UTF-16, for names built from numbers.
inline std::u16string ascii_u16(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// \\?\DISPLAY#{model}#{instance}#{interface class}, whose device id is DISPLAY\{MODEL}\{INSTANCE}.
inline std::u16string monitor_device_path(std::u16string_view model, std::u16string_view instance) {
    std::u16string path = u"\\\\?\\DISPLAY#";
    path += model;
    path += u'#';
    path += instance;
    path += u'#';
    path += MONITOR_INTERFACE_CLASS;
    return path;
}

// Made-up monitor n of the display tests: its device path as Windows reports it, the device id
// derived from that, and the GDI name of its source.
inline std::u16string device_path(int n) {
    const std::u16string digits = ascii_u16(std::to_string(n));
    return monitor_device_path(u"MON000" + digits, u"4&a1b&0&UID" + digits);
}
inline std::string device_id(int n) {
    return "DISPLAY\\MON000" + std::to_string(n) + "\\4&A1B&0&UID" + std::to_string(n);
}
inline std::u16string gdi_name(int n) {
    return u"\\\\.\\DISPLAY" + ascii_u16(std::to_string(n));
}

inline bool same_luid(const LUID& a, const LUID& b) {
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

}  // namespace veyra::tests
