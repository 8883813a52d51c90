#pragma once

#include <string>
#include <string_view>

namespace veyra {

// format:  \\?\<piece>#<piece>#...#{interface class GUID}
// example: \\?\DISPLAY#ABC1234#5&1a2b3c4d&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}
// output:  DISPLAY\ABC1234\5&1A2B3C4D&0&UID4352
// The prefix is removed once if present, the pieces between '#' are joined with '\', only a
// last piece that starts with '{' is dropped, and the result is in full Unicode upper case.
std::string device_id_from_path(std::string_view monitor_device_path);

}  // namespace veyra
