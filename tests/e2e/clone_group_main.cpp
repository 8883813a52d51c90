// A test build of veyra.exe whose display calls all go to the scripted display model of a clone
// group (clone_group.hpp), so that an end-to-end run can set two monitors that share one source.
#include <windows.h>

#include <iterator>
#include <string>

#include "clone_group.hpp"
#include "common/handles_win.hpp"
#include "main/run_win.hpp"
#include "scripted_display_api.hpp"

namespace {

std::wstring environment_value(const wchar_t* name) {
    wchar_t buffer[1024];
    const DWORD length = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
    return length > 0 && length < std::size(buffer) ? std::wstring(buffer, length) : std::wstring();
}

bool write_text(const std::wstring& path, const std::string& text) {
    const veyra::unique_file file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    namespace group = veyra::tests::clone_group;
    veyra::tests::ScriptedDisplayApi display;
    const std::size_t first = display.add_monitor(group::FIRST_PATH, group::GDI_NAME, group::WIDTH, group::HEIGHT);
    display.add_clone(first, group::SECOND_PATH);

    const int code = veyra::run_veyra(display);
    const std::wstring state = environment_value(L"VEYRA_DISPLAY_STATE");
    if (!state.empty() && !write_text(state, std::to_string(display.current_width(group::GDI_NAME)) + "x" +
                                                 std::to_string(display.current_height(group::GDI_NAME)))) {
        return 3;
    }
    return code;
}
