#include "main/autostart.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/text_convert.hpp"

namespace veyra {
namespace {

std::u16string wide(std::string_view text) {
    std::vector<char16_t> units = text_to_wide(text);
    return std::u16string(units.begin(), units.end() - 1);
}

// The shortcut starts this veyra.exe when its target names the same file as Windows compares
// names: letter case aside, unit by unit.
TEST(SameWindowsPath, IgnoresLetterCaseOneUnitForOneAndNothingElse) {
    const std::string exe = R"(C:\Users\jörg\AppData\Local\Programs\veyra\veyra.exe)";
    struct Case {
        std::string other;
        bool same;
    };
    const Case cases[] = {
        {exe, true},
        {R"(c:\users\JÖRG\APPDATA\local\programs\VEYRA\Veyra.EXE)", true},
        {R"(C:\Users\jörg\AppData\Local\Programs\veyra\veyra.ex)", false},
        {R"(C:\Users\jörg\AppData\Local\Programs\veyra\veyra.exe )", false},
        {R"(C:\Users\jorg\AppData\Local\Programs\veyra\veyra.exe)", false},
        {R"(D:\Users\jörg\AppData\Local\Programs\veyra\veyra.exe)", false},
        {R"(C:\Users\jörg\AppData\Local\Programs\veyra2\veyra.exe)", false},
        // Only letter case is set aside: another spelling of the same path counts as another
        // target, for which the row writes the shortcut anew.
        {R"(C:/Users/jörg/AppData/Local/Programs/veyra/veyra.exe)", false},
        {R"(C:\Users\jörg\AppData\Local\Programs\x\..\veyra\veyra.exe)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_windows_path(wide(exe), wide(c.other)), c.same) << c.other;
        EXPECT_EQ(same_windows_path(wide(c.other), wide(exe)), c.same) << c.other;
    }

    // Beyond ASCII: a letter and its capital are one; a mapping to two letters is none.
    struct Pair {
        std::string a;
        std::string b;
        bool same;
    };
    const Pair pairs[] = {
        {"Ärger", "äRGER", true},
        {"Ωmega", "ωMEGA", true},      // Greek
        {"Путь", "пУТЬ", true},        // Cyrillic
        {"straße", "STRASSE", false},  // "ß" is not "SS" in a file name
        {"straße", "STRAßE", true},
        {"\xF0\x9D\x90\x80", "\xF0\x9D\x90\x80", true},  // a surrogate pair stands for itself
        {"\xF0\x9D\x90\x80", "\xF0\x9D\x90\x81", false},
        {"", "", true},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(same_windows_path(wide(p.a), wide(p.b)), p.same) << p.a << " / " << p.b;
    }
}

}  // namespace
}  // namespace veyra
