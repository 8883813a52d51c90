#pragma once

// The DisplayConfigGetDeviceInfo and DisplayConfigSetDeviceInfo packets of display scaling and
// HDR. MinGW-w64's headers (10.0) know the request types up to 11, so veyra declares the packets
// it sends itself, each a header followed by its fields; where a header of this build defines a
// type too, the two must agree (checked below).
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace veyra {

// A request type as the header carries it; the undocumented scaling requests are negative.
constexpr DISPLAYCONFIG_DEVICE_INFO_TYPE device_info_type(std::int32_t type) {
    return static_cast<DISPLAYCONFIG_DEVICE_INFO_TYPE>(static_cast<UINT32>(type));
}

// Type -3, read, per source (sourceInfo.adapterId and id): the display scaling as steps of
// SCALE_PERCENTS relative to the monitor's recommended value, which is SCALE_PERCENTS[-minimum].
struct GetDpiScale {
    static constexpr DISPLAYCONFIG_DEVICE_INFO_TYPE TYPE = device_info_type(-3);
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    INT32 minimum;
    INT32 current;  // 1234568: none stored, the monitor runs at the recommended value
    INT32 maximum;
};

// Type -4, set, per source: the step to run at, relative to the recommended value.
struct SetDpiScale {
    static constexpr DISPLAYCONFIG_DEVICE_INFO_TYPE TYPE = device_info_type(-4);
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    INT32 step;
};

// Type 9, read, per target (targetInfo.adapterId and id), the older form.
struct GetAdvancedColorInfo {
    static constexpr DISPLAYCONFIG_DEVICE_INFO_TYPE TYPE = device_info_type(9);
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    struct Bits {
        UINT32 advancedColorSupported : 1;
        UINT32 advancedColorEnabled : 1;  // HDR on, for this form
        UINT32 wideColorEnforced : 1;
        UINT32 advancedColorForceDisabled : 1;
        UINT32 reserved : 28;
    } bits;
    DISPLAYCONFIG_COLOR_ENCODING colorEncoding;
    UINT32 bitsPerColorChannel;
};

// Type 10, set, per target, the older form. Under Windows 11 24H2 with automatic colour
// management it does not switch HDR on.
struct SetAdvancedColorState {
    static constexpr DISPLAYCONFIG_DEVICE_INFO_TYPE TYPE = device_info_type(10);
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    struct Bits {
        UINT32 enableAdvancedColor : 1;
        UINT32 reserved : 31;
    } bits;
};

// Type 15, read, per target, Windows 11 24H2 and later.
struct GetAdvancedColorInfo2 {
    static constexpr DISPLAYCONFIG_DEVICE_INFO_TYPE TYPE = device_info_type(15);
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    struct Bits {
        UINT32 advancedColorSupported : 1;
        UINT32 advancedColorActive : 1;
        UINT32 reserved1 : 1;
        UINT32 advancedColorLimitedByPolicy : 1;
        UINT32 highDynamicRangeSupported : 1;
        UINT32 highDynamicRangeUserEnabled : 1;
        UINT32 wideColorSupported : 1;
        UINT32 wideColorUserEnabled : 1;
        UINT32 reserved : 24;
    } bits;
    DISPLAYCONFIG_COLOR_ENCODING colorEncoding;
    UINT32 bitsPerColorChannel;
    UINT32 activeColorMode;  // 0 SDR, 1 wide colour, 2 HDR
};

// Type 16, set, per target, Windows 11 24H2 and later.
struct SetHdrState {
    static constexpr DISPLAYCONFIG_DEVICE_INFO_TYPE TYPE = device_info_type(16);
    DISPLAYCONFIG_DEVICE_INFO_HEADER header;
    struct Bits {
        UINT32 enableHdr : 1;
        UINT32 reserved : 31;
    } bits;
};

// A request of this packet for a device: its header filled, every field 0.
template <class Packet>
Packet device_info_request(const LUID& adapter, UINT32 id) {
    Packet packet{};
    packet.header.type = Packet::TYPE;
    packet.header.size = sizeof packet;
    packet.header.adapterId = adapter;
    packet.header.id = id;
    return packet;
}

// The packets pass to Windows byte for byte, in these sizes.
static_assert(sizeof(DISPLAYCONFIG_DEVICE_INFO_HEADER) == 20);
static_assert(sizeof(GetDpiScale) == 32);
static_assert(sizeof(SetDpiScale) == 24);
static_assert(sizeof(GetAdvancedColorInfo) == 32);
static_assert(sizeof(SetAdvancedColorState) == 24);
static_assert(sizeof(GetAdvancedColorInfo2) == 36);
static_assert(sizeof(SetHdrState) == 24);

// This build's headers define types 9 and 10 with their packets: the same values, sizes and
// places of the fields. (Their bits are compared with a test, which can read a union.)
static_assert(GetAdvancedColorInfo::TYPE == DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO);
static_assert(SetAdvancedColorState::TYPE == DISPLAYCONFIG_DEVICE_INFO_SET_ADVANCED_COLOR_STATE);
static_assert(sizeof(GetAdvancedColorInfo) == sizeof(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO));
static_assert(sizeof(SetAdvancedColorState) == sizeof(DISPLAYCONFIG_SET_ADVANCED_COLOR_STATE));
static_assert(offsetof(GetAdvancedColorInfo, colorEncoding) ==
              offsetof(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO, colorEncoding));
static_assert(offsetof(GetAdvancedColorInfo, bitsPerColorChannel) ==
              offsetof(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO, bitsPerColorChannel));

// Types 15 and 16 are enumerators of DISPLAYCONFIG_DEVICE_INFO_TYPE in newer headers. An
// enumerator of an unscoped enum can be named through its enum type, so a template can ask for
// one that may not exist; where it does, its value must be veyra's.
namespace device_info_check {

template <class Types>
constexpr bool advanced_color_info_2_agrees() {
    if constexpr (requires { Types::DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO_2; }) {
        return static_cast<UINT32>(Types::DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO_2) ==
               static_cast<UINT32>(GetAdvancedColorInfo2::TYPE);
    }
    return true;
}

template <class Types>
constexpr bool hdr_state_agrees() {
    if constexpr (requires { Types::DISPLAYCONFIG_DEVICE_INFO_SET_HDR_STATE; }) {
        return static_cast<UINT32>(Types::DISPLAYCONFIG_DEVICE_INFO_SET_HDR_STATE) ==
               static_cast<UINT32>(SetHdrState::TYPE);
    }
    return true;
}

// The question finds an enumerator that this build's headers do define.
template <class Types>
constexpr bool names_advanced_color_info() {
    return requires {
        Types::DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO;
    };
}

}  // namespace device_info_check

static_assert(device_info_check::names_advanced_color_info<DISPLAYCONFIG_DEVICE_INFO_TYPE>());
static_assert(device_info_check::advanced_color_info_2_agrees<DISPLAYCONFIG_DEVICE_INFO_TYPE>());
static_assert(device_info_check::hdr_state_agrees<DISPLAYCONFIG_DEVICE_INFO_TYPE>());

}  // namespace veyra
