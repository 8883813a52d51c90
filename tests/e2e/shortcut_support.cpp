/*
 * Finds, reads and writes .lnk files through the shell's own COM objects, so the tests see a
 * shortcut as Windows does. Reading and writing each open a COM apartment, create a fresh link
 * object and reach the file through that object's IPersistFile. A file that fails to load gives an
 * empty optional, while a missing COM object or a failed write throws.
 */
#include "shortcut_support.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdexcept>

#include "common/com_win.hpp"

namespace veyra::tests {
namespace {

// This test program links ole32.dll as usual (veyra.exe loads it only when needed).
class TestComApartment {
public:
    TestComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    TestComApartment(const TestComApartment&) = delete;
    TestComApartment& operator=(const TestComApartment&) = delete;
    ~TestComApartment() {
        // S_FALSE (COM already initialized on this thread) counts as success and needs its own
        // CoUninitialize; a failure such as RPC_E_CHANGED_MODE must not be balanced.
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }

private:
    HRESULT result_;
};

using unique_task_text = unique_resource<PWSTR, &::CoTaskMemFree>;

com_ptr<IShellLinkW> new_shell_link() {
    void* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &link))) {
        throw std::runtime_error("no shell link object");
    }
    return com_ptr<IShellLinkW>(static_cast<IShellLinkW*>(link));
}

com_ptr<IPersistFile> persist_file(IShellLinkW* link) {
    void* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, &file))) {
        throw std::runtime_error("no IPersistFile on the shell link");
    }
    return com_ptr<IPersistFile>(static_cast<IPersistFile*>(file));
}

// Takes the getter as a member pointer, so one buffer routine serves both string fields. A failed
// getter gives an empty string, the same as an empty field.
std::wstring text_of(HRESULT (IShellLinkW::*get)(LPWSTR, int), IShellLinkW* link) {
    std::wstring text(32768, L'\0');
    if (FAILED((link->*get)(text.data(), static_cast<int>(text.size())))) {
        return {};
    }
    text.resize(text.find(L'\0'));
    return text;
}

}  // namespace

std::filesystem::path startup_shortcut() {
    PWSTR folder = nullptr;
    // The string must be freed even when the call fails, so the owner takes it before the result
    // is checked.
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &folder);
    const unique_task_text owner(folder);
    if (FAILED(result)) {
        throw std::runtime_error("no Startup folder");
    }
    return std::filesystem::path(folder) / L"veyra.lnk";
}

std::optional<Shortcut> read_shortcut(const std::filesystem::path& file) {
    // Declared before the link so that it is destroyed last: the interfaces must be released
    // before CoUninitialize.
    const TestComApartment com;
    const com_ptr<IShellLinkW> link = new_shell_link();
    if (FAILED(persist_file(link.get()).get()->Load(file.c_str(), STGM_READ))) {
        return std::nullopt;
    }
    Shortcut shortcut;
    std::wstring target(32768, L'\0');
    // GetPath returns S_FALSE, also a success code, when the link has no path; target then stays
    // empty.
    if (link.get()->GetPath(target.data(), static_cast<int>(target.size()), nullptr, 0) == S_OK) {
        shortcut.target = target.substr(0, target.find(L'\0'));
    }
    shortcut.working_directory = text_of(&IShellLinkW::GetWorkingDirectory, link.get());
    shortcut.arguments = text_of(&IShellLinkW::GetArguments, link.get());
    return shortcut;
}

void write_shortcut(const std::filesystem::path& file, const std::wstring& target) {
    const TestComApartment com;
    const com_ptr<IShellLinkW> link = new_shell_link();
    if (FAILED(link.get()->SetPath(target.c_str())) ||
        FAILED(persist_file(link.get()).get()->Save(file.c_str(), TRUE))) {
        throw std::runtime_error("the shortcut could not be written");
    }
}

}  // namespace veyra::tests
