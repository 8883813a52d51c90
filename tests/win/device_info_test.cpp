// veyra's own scaling and HDR packets against the headers of this build, where those have them.
#include "display/device_info_win.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace veyra {
namespace {

// The check for types that only newer headers define: a header whose value differs is caught,
// one that lacks the type passes. (Each made-up header in a namespace of its own, as its
// enumerators would clash.)
namespace newer {
enum Types : UINT32 {
    DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO_2 = 15,
    DISPLAYCONFIG_DEVICE_INFO_SET_HDR_STATE = 16
};
}
namespace misnumbered {
enum Types : UINT32 {
    DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO_2 = 16,
    DISPLAYCONFIG_DEVICE_INFO_SET_HDR_STATE = 17
};
}
namespace older {
enum Types : UINT32 { DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME = 1 };
}
static_assert(device_info_check::advanced_color_info_2_agrees<newer::Types>());
static_assert(device_info_check::hdr_state_agrees<newer::Types>());
static_assert(!device_info_check::advanced_color_info_2_agrees<misnumbered::Types>());
static_assert(!device_info_check::hdr_state_agrees<misnumbered::Types>());
static_assert(device_info_check::advanced_color_info_2_agrees<older::Types>());
static_assert(device_info_check::hdr_state_agrees<older::Types>());
static_assert(!device_info_check::names_advanced_color_info<older::Types>());

// Each bit set through the header's field is the same bit of veyra's packet, and no other.
TEST(DeviceInfoPackets, TheOlderHdrPacketsHaveTheHeadersBits) {
    struct InfoBit {
        const char* name;
        std::function<void(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO&)> set;
        std::function<UINT32(const GetAdvancedColorInfo::Bits&)> get;
    };
    const InfoBit info_bits[] = {
        {"advancedColorSupported", [](auto& h) { h.advancedColorSupported = 1; },
         [](const auto& b) { return b.advancedColorSupported; }},
        {"advancedColorEnabled", [](auto& h) { h.advancedColorEnabled = 1; },
         [](const auto& b) { return b.advancedColorEnabled; }},
        {"wideColorEnforced", [](auto& h) { h.wideColorEnforced = 1; },
         [](const auto& b) { return b.wideColorEnforced; }},
        {"advancedColorForceDisabled", [](auto& h) { h.advancedColorForceDisabled = 1; },
         [](const auto& b) { return b.advancedColorForceDisabled; }},
    };
    for (const InfoBit& bit : info_bits) {
        SCOPED_TRACE(bit.name);
        DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO theirs{};
        bit.set(theirs);
        theirs.colorEncoding = DISPLAYCONFIG_COLOR_ENCODING_YCBCR422;
        theirs.bitsPerColorChannel = 10;
        GetAdvancedColorInfo ours;
        std::memcpy(&ours, &theirs, sizeof ours);
        EXPECT_EQ(bit.get(ours.bits), 1u);
        UINT32 value = 0;
        std::memcpy(&value, &ours.bits, sizeof value);
        EXPECT_EQ(value, theirs.value);  // and no other bit
        EXPECT_EQ(ours.colorEncoding, DISPLAYCONFIG_COLOR_ENCODING_YCBCR422);
        EXPECT_EQ(ours.bitsPerColorChannel, 10u);
    }

    DISPLAYCONFIG_SET_ADVANCED_COLOR_STATE theirs{};
    theirs.enableAdvancedColor = 1;
    SetAdvancedColorState ours;
    std::memcpy(&ours, &theirs, sizeof ours);
    EXPECT_EQ(ours.bits.enableAdvancedColor, 1u);
    EXPECT_EQ(ours.bits.reserved, 0u);
}

TEST(DeviceInfoPackets, ARequestCarriesItsTypeSizeAndDevice) {
    const LUID adapter{0x1234, -2};
    const GetDpiScale scale = device_info_request<GetDpiScale>(adapter, 7);
    EXPECT_EQ(static_cast<INT32>(scale.header.type), -3);
    EXPECT_EQ(scale.header.size, 32u);
    EXPECT_EQ(scale.header.adapterId.LowPart, 0x1234u);
    EXPECT_EQ(scale.header.adapterId.HighPart, -2);
    EXPECT_EQ(scale.header.id, 7u);
    EXPECT_EQ(scale.current, 0);

    EXPECT_EQ(static_cast<INT32>(device_info_request<SetDpiScale>(adapter, 7).header.type), -4);
    const SetHdrState hdr = device_info_request<SetHdrState>(adapter, 9);
    EXPECT_EQ(static_cast<UINT32>(hdr.header.type), 16u);
    EXPECT_EQ(hdr.header.size, 24u);
    EXPECT_EQ(hdr.bits.enableHdr, 0u);
    EXPECT_EQ(static_cast<UINT32>(device_info_request<GetAdvancedColorInfo2>(adapter, 9).header.type), 15u);
}

}  // namespace
}  // namespace veyra
