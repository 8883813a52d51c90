// Wine 8's CreateSymbolicLinkW is a stub: it reports success and makes nothing. A symbolic link
// on a Wine system is a Unix one, which Wine follows as Windows follows its own (and hides: the
// name shows no reparse point). So under Wine the tests make and inspect Unix links, through
// the Linux system calls that a Wine process can make directly. Hard links are real under Wine.
#include "file_links.hpp"

#include <windows.h>

namespace veyra::tests {
namespace {

using unix_name_function = char*(CDECL*)(LPCWSTR);

// Wine's kernel32 maps a Windows path to the Unix one; nothing outside Wine.
std::string unix_name(const std::filesystem::path& path) {
    const auto function = reinterpret_cast<unix_name_function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (function == nullptr) {
        return {};
    }
    char* name = function(path.wstring().c_str());
    if (name == nullptr) {
        return {};
    }
    std::string text(name);
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

#if defined(__x86_64__)
constexpr long LINUX_SYMLINK = 88;
constexpr long LINUX_READLINK = 89;
constexpr long LINUX_UNLINK = 87;

long linux_call(long number, const void* first, const void* second, long third = 0) {
    long result = 0;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(first), "S"(second), "d"(third)
                 : "rcx", "r11", "memory");
    return result;
}
#endif

bool is_windows_link(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool make_symbolic_link(const std::filesystem::path& link, const std::filesystem::path& target, std::string& why) {
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        is_windows_link(link)) {
        return true;
    }
#if defined(__x86_64__)
    const std::string unix_link = unix_name(link);
    const std::string unix_target = unix_name(target);
    if (!unix_link.empty() && !unix_target.empty()) {
        const long result = linux_call(LINUX_SYMLINK, unix_target.c_str(), unix_link.c_str());
        if (result == 0) {
            return true;
        }
        why = "symlink() failed with " + std::to_string(-result);
        return false;
    }
#endif
    why = "CreateSymbolicLinkW made no link (error " + std::to_string(GetLastError()) + ")";
    return false;
}

bool remove_symbolic_link(const std::filesystem::path& link) {
    if (is_windows_link(link)) {
        return DeleteFileW(link.c_str()) != FALSE;
    }
#if defined(__x86_64__)
    // Wine's DeleteFileW opens the name, which follows a Unix link, and removes the file behind it.
    const std::string unix_link = unix_name(link);
    return !unix_link.empty() && linux_call(LINUX_UNLINK, unix_link.c_str(), nullptr) == 0;
#else
    return false;
#endif
}

bool is_symbolic_link(const std::filesystem::path& path) {
    if (is_windows_link(path)) {
        return true;
    }
#if defined(__x86_64__)
    const std::string unix_path = unix_name(path);
    char target[4096];
    return !unix_path.empty() &&
           linux_call(LINUX_READLINK, unix_path.c_str(), target, static_cast<long>(sizeof target)) >= 0;
#else
    return false;
#endif
}

bool make_hard_link(const std::filesystem::path& link, const std::filesystem::path& target) {
    return CreateHardLinkW(link.c_str(), target.c_str(), nullptr) != FALSE;
}

}  // namespace veyra::tests
