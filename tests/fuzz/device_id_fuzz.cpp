// Arbitrary input into the device-id derivation and the text conversions. The bytes are read
// three ways: as the 128-unit monitorDevicePath array Windows fills (UTF-16, little-endian
// pairs; zero-filled when the input is short, all 128 units used when it is long), as UTF-8
// for text_to_wide, and as a list of scalar values that this file encodes itself, so that the
// round trips are checked on well-formed text of every length class, not only on what happens
// to be well-formed among random bytes.
//
// Never a crash; an id never holds a lower-case ASCII letter; wide_to_text always gives
// well-formed UTF-8 and text_to_wide well-formed UTF-16 with one terminating 0; well-formed
// text survives both round trips exactly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_convert.hpp"
#include "display/device_id.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "%s\n", what);
    for (const char byte : detail) {
        std::fprintf(stderr, "%02X ", static_cast<unsigned char>(byte));
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

// Well-formed UTF-8 after the table of well-formed byte sequences in the Unicode standard
// (chapter 3), written apart from the code under test so that a shared mistake cannot hide.
bool well_formed_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b0 <= 0x7F) {
            length = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            low = b0 == 0xE0 ? 0xA0 : 0x80;
            high = b0 == 0xED ? 0x9F : 0xBF;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            low = b0 == 0xF0 ? 0x90 : 0x80;
            high = b0 == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

bool is_high(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool well_formed_utf16(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) {
            ++i;
        } else if (is_high(units[i]) || is_low(units[i])) {
            return false;
        }
    }
    return true;
}

void encode(char32_t c, std::string& utf8, std::u16string& utf16) {
    if (c < 0x80) {
        utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (c >> 18));
        utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    if (c < 0x10000) {
        utf16 += static_cast<char16_t>(c);
    } else {
        utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

std::string units_text(std::u16string_view units) {
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t));
}

// UTF-16 -> UTF-8 -> UTF-16 for well-formed units without a 0 among them.
void check_wide_round_trip(std::u16string_view units) {
    const std::string text = veyra::wide_to_text(units.data(), units.size());
    const std::vector<char16_t> back = veyra::text_to_wide(text);
    if (back.size() != units.size() + 1 || !std::equal(units.begin(), units.end(), back.begin()) || back.back() != 0) {
        fail("well-formed UTF-16 does not survive wide_to_text and text_to_wide", units_text(units));
    }
}

// UTF-8 -> UTF-16 -> UTF-8 for well-formed text without a NUL in it.
void check_text_round_trip(std::string_view text) {
    const std::vector<char16_t> wide = veyra::text_to_wide(text);
    if (veyra::wide_to_text(wide.data(), wide.size()) != text) {
        fail("well-formed UTF-8 does not survive text_to_wide and wide_to_text", text);
    }
}

void check_monitor_device_path(const std::uint8_t* data, std::size_t size) {
    char16_t monitor_device_path[128] = {};
    const std::size_t units = std::min<std::size_t>(size / 2, 128);
    for (std::size_t i = 0; i < units; ++i) {
        monitor_device_path[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const std::string path = veyra::wide_to_text(monitor_device_path, 128);
    if (!well_formed_utf8(path)) {
        fail("wide_to_text gives text that is not UTF-8", units_text({monitor_device_path, 128}));
    }
    const std::string id = veyra::device_id_from_path(path);
    if (std::any_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        fail("a device id holds a lower-case ASCII letter", path);
    }
    if (!well_formed_utf8(id)) {
        fail("a device id is not UTF-8", path);
    }

    const std::u16string_view before_zero(
        monitor_device_path, std::find(monitor_device_path, monitor_device_path + 128, u'\0') - monitor_device_path);
    if (well_formed_utf16(before_zero)) {
        check_wide_round_trip(before_zero);
    }
}

void check_arbitrary_utf8(std::string_view bytes) {
    const std::vector<char16_t> wide = veyra::text_to_wide(bytes);
    if (wide.empty() || wide.back() != 0) {
        fail("text_to_wide gives no terminating 0", bytes);
    }
    const std::u16string_view units(wide.data(), wide.size() - 1);
    if (bytes.find('\0') == std::string_view::npos && units.find(u'\0') != std::u16string_view::npos) {
        fail("text_to_wide gives a 0 unit before the terminator", bytes);
    }
    if (!well_formed_utf16(units)) {
        fail("text_to_wide gives an unpaired surrogate", bytes);
    }
    // A wide call reads up to the first 0, so text is only ever converted up to a NUL.
    const std::string_view before_nul = bytes.substr(0, bytes.find('\0'));
    if (well_formed_utf8(before_nul)) {
        check_text_round_trip(before_nul);
    }
}

// Three bytes per scalar value, spread over all of U+0001..U+10FFFF without the surrogates.
void check_scalar_values(const std::uint8_t* data, std::size_t size) {
    std::string utf8;
    std::u16string utf16;
    for (std::size_t i = 0; i + 3 <= size; i += 3) {
        char32_t c = static_cast<char32_t>((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]) % 0x10FFFF + 1;
        if (c >= 0xD800 && c <= 0xDFFF) {
            c -= 0x800;
        }
        encode(c, utf8, utf16);
    }
    if (veyra::wide_to_text(utf16.data(), utf16.size()) != utf8) {
        fail("wide_to_text disagrees with the encoding of the same scalar values", utf8);
    }
    const std::vector<char16_t> wide = veyra::text_to_wide(utf8);
    if (wide.size() != utf16.size() + 1 || !std::equal(utf16.begin(), utf16.end(), wide.begin())) {
        fail("text_to_wide disagrees with the encoding of the same scalar values", utf8);
    }
    check_text_round_trip(utf8);
    check_wide_round_trip(utf16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_monitor_device_path(data, size);
    check_arbitrary_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    check_scalar_values(data, size);
    return 0;
}
