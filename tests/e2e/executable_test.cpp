// What veyra.exe is as a file: a 64-bit GUI program that needs no DLL of the toolchain, with
// its icon group and version resource. These checks are also the release gate, run on the
// veyra.exe inside the zip.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/resource_ids.hpp"
#include "test_files.hpp"
#include "test_handles.hpp"

namespace veyra::tests {
namespace {

// The file named by VEYRA_EXE, or else the veyra.exe built beside this test.
std::filesystem::path veyra_exe() {
    // A variable that is set but empty counts as unset, so the path falls back to the build folder
    // instead of becoming an empty path.
    if (const wchar_t* named = _wgetenv(L"VEYRA_EXE"); named != nullptr && *named != L'\0') {
        return named;
    }
    return program_folder() / "veyra.exe";
}

// Copies a T out of the bytes at any offset. The copy goes through memcpy because structures
// inside an image need not lie at an address aligned for T, so T must be trivially copyable. A
// read may end exactly at the image's end: a WORD at offset 4 of 6 bytes passes, at offset 5 it
// throws.
template <class T>
T read_at(std::string_view image, std::size_t offset) {
    if (offset + sizeof(T) > image.size()) {
        throw std::out_of_range("PE image too short");
    }
    T value{};
    std::memcpy(&value, image.data() + offset, sizeof(T));
    return value;
}

// Holds only a view of the bytes, so the string it was built from must outlive it. The constructor
// throws when the headers do not fit; whether signature and machine are right is left to the test.
struct PeView {
    std::string_view file;
    IMAGE_NT_HEADERS64 nt;
    std::size_t sections_offset;

    explicit PeView(std::string_view bytes) : file(bytes) {
        const auto dos = read_at<IMAGE_DOS_HEADER>(file, 0);
        nt = read_at<IMAGE_NT_HEADERS64>(file, static_cast<std::size_t>(dos.e_lfanew));
        // The section table follows the optional header, whose length the file itself states. With
        // e_lfanew 128 and an optional header of 240 bytes it starts at 128 + 24 + 240 = 392.
        sections_offset = static_cast<std::size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                          nt.FileHeader.SizeOfOptionalHeader;
    }

    // Translates an address in the loaded image to a position in the file, as sections lie at
    // different places in the two. With a section at address 0x3000 and raw data at 0x1A00, 0x3010
    // becomes 0x1A10.
    std::size_t file_offset(DWORD rva) const {
        for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
            const auto section =
                read_at<IMAGE_SECTION_HEADER>(file, sections_offset + i * sizeof(IMAGE_SECTION_HEADER));
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.Misc.VirtualSize) {
                return rva - section.VirtualAddress + section.PointerToRawData;
            }
        }
        throw std::out_of_range("address outside every section");
    }

    std::set<std::string> imported_dlls() const {
        std::set<std::string> names;
        const auto& directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // The descriptor array carries no count; an entry whose Name is 0 ends it.
        for (std::size_t at = file_offset(directory.VirtualAddress);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto descriptor = read_at<IMAGE_IMPORT_DESCRIPTOR>(file, at);
            if (descriptor.Name == 0) {
                break;
            }
            std::string name(file.data() + file_offset(descriptor.Name));
            // DLL names compare without case on Windows, so "KERNEL32.dll" has to match the
            // lower-case list. The unsigned char parameter keeps bytes above 127 from reaching
            // tolower as negative values.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            names.insert(name);
        }
        return names;
    }
};

TEST(Executable, IsA64BitGuiProgramThatImportsOnlySystemDlls) {
    const std::string image = read_bytes(veyra_exe());
    const PeView pe(image);
    EXPECT_EQ(pe.nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(pe.nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(pe.nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    EXPECT_EQ(pe.nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

    const std::set<std::string> system_dlls = {"kernel32.dll", "user32.dll",   "shell32.dll",
                                               "msvcrt.dll",   "advapi32.dll", "gdi32.dll"};
    const auto imports = pe.imported_dlls();
    // Guards the loop below, which would pass without checking anything if no imports were found.
    EXPECT_TRUE(imports.count("kernel32.dll"));
    for (const auto& dll : imports) {
        EXPECT_TRUE(system_dlls.count(dll) || dll.rfind("api-ms-win-", 0) == 0) << dll;
    }
}

// Maps the program as data: none of its code runs and its imports are not resolved. bytes()
// returns a copy, so a result stays valid after the module is released, and an empty string when
// the resource is missing.
struct ModuleResources {
    const unique_hmodule module{
        LoadLibraryExW(veyra_exe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)};
    std::string bytes(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceW(module.get(), name, type);
        if (found == nullptr) {
            return {};
        }
        const void* data = LockResource(LoadResource(module.get(), found));
        return std::string(static_cast<const char*>(data), SizeofResource(module.get(), found));
    }
};

#pragma pack(push, 2)
// The packing makes an entry 14 bytes, as stored in the resource. With default alignment it would
// be 16, and the second entry would be read at 22 instead of 20.
struct IconDirectoryEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// A numeric resource id arrives in the name pointer itself, so the value is stored and not
// dereferenced. Returning TRUE keeps the enumeration going, so a second group would show up too.
BOOL CALLBACK collect_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    reinterpret_cast<std::vector<ULONG_PTR>*>(names)->push_back(reinterpret_cast<ULONG_PTR>(name));
    return TRUE;
}

TEST(Executable, CarriesTheIconGroupWithFourThirtyTwoBitImages) {
    const ModuleResources resources;
    // With a null module, FindResourceW would search the test's own executable.
    ASSERT_NE(resources.module.get(), nullptr);

    // The only icon group, so it is also the file's icon.
    std::vector<ULONG_PTR> groups;
    EnumResourceNamesW(resources.module.get(), RT_GROUP_ICON, &collect_name, reinterpret_cast<LONG_PTR>(&groups));
    EXPECT_EQ(groups, std::vector<ULONG_PTR>{ICON_RESOURCE_ID});

    const std::string group = resources.bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(ICON_RESOURCE_ID));
    ASSERT_GE(group.size(), 6u);
    const auto count = read_at<WORD>(group, 4);
    ASSERT_EQ(count, 4);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const auto entry = read_at<IconDirectoryEntry>(group, 6 + i * sizeof(IconDirectoryEntry));
        // The width is one byte and cannot hold 256, which icon directories store as 0.
        const int size = entry.width == 0 ? 256 : entry.width;
        sizes.push_back(size);
        EXPECT_EQ(entry.bit_count, 32) << size;
        const std::string image = resources.bytes(RT_ICON, MAKEINTRESOURCEW(entry.id));
        ASSERT_EQ(image.size(), entry.bytes) << size;
        if (size == 256) {
            EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1A\n");
            // PNG numbers are big-endian, hence the swap. The width sits at 16, after the 8-byte
            // signature and the chunk's 4-byte length and 4-byte type.
            EXPECT_EQ(_byteswap_ulong(read_at<DWORD>(image, 16)), 256u);  // IHDR width
        } else {
            const auto header = read_at<BITMAPINFOHEADER>(image, 0);
            EXPECT_EQ(header.biWidth, size);
            EXPECT_EQ(header.biHeight, 2 * size);  // colour and mask
            EXPECT_EQ(header.biBitCount, 32);
        }
    }
    EXPECT_EQ(sizes, (std::vector<int>{256, 48, 32, 16}));
}

TEST(Executable, CarriesTheVersionResource) {
    const ModuleResources resources;
    const std::string version = resources.bytes(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO));
    ASSERT_FALSE(version.empty());
    // VerQueryValueW needs a writable copy of the resource.
    std::vector<char> block(version.begin(), version.end());
    // The block must have its final size before the first query: VerQueryValueW returns pointers
    // into it, which a reallocation would invalidate.
    block.resize(block.size() * 3);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // major.minor.patch.0, the high word first
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    ASSERT_EQ(std::sscanf(VEYRA_PROJECT_VERSION, "%u.%u.%u", &major, &minor, &patch), 3) << VEYRA_PROJECT_VERSION;
    // MAKELONG takes the low word first, so 1.2.3 gives 0x00010002 here and 0x00030000 below.
    const DWORD version_ms = MAKELONG(minor, major);
    const DWORD version_ls = MAKELONG(0, patch);
    EXPECT_EQ(fixed->dwFileVersionMS, version_ms);
    EXPECT_EQ(fixed->dwFileVersionLS, version_ls);
    EXPECT_EQ(fixed->dwProductVersionMS, version_ms);
    EXPECT_EQ(fixed->dwProductVersionLS, version_ls);

    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileDescription", L"veyra"},
        {L"ProductName", L"veyra"},
        {L"FileVersion", L"" VEYRA_PROJECT_VERSION},
        {L"ProductVersion", L"" VEYRA_PROJECT_VERSION},
    };
    for (const auto& [key, expected] : strings) {
        wchar_t* value = nullptr;
        // Looks in this one string table only; strings stored under another language or code page
        // fail the assertion.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040704B0\\") + key;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_EQ(std::wstring(value), expected);
    }
}

}  // namespace
}  // namespace veyra::tests
