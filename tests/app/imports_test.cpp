// The built Deziza.exe: what it imports and what its resources say.
//
// An installer is started from download and USB folders where anything may
// lie beside it, so it must load no DLL that a file placed there could stand
// in for: only KnownDLLs (which the system always takes from its own
// folder), ntdll (which the system maps before any other) and comctl32,
// which the manifest binds to the system's side-by-side copy.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/file.hpp"

namespace {

// Checks the built executable in two ways: by parsing its PE headers as raw bytes, and by asking
// the system's resource and version calls. For the import tests, ReadAll loads the whole file, At
// reads bounds-checked values from it, and ReadImports walks the import tables into lists of DLL
// and function names. One test compares the DLL names, in lower case, with the set built by
// KnownDlls; another looks the function names up in a fixed list. The resource tests do not use
// the parser and read the manifest, icon, dialog and version block through Windows itself.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::vector<unsigned char> ReadAll(const std::string& path) {
  deziza::platform::File file;
  EXPECT_TRUE(file.Open(path, deziza::platform::File::kRead | deziza::platform::File::kShareDenyNone));
  std::vector<unsigned char> data(static_cast<std::size_t>(file.GetLength()));
  EXPECT_EQ(file.Read(data.data(), data.size()), data.size());
  return data;
}

// Copies the value out because a file offset need not be aligned for T. A read that would pass the
// end throws, which fails the test: a DWORD at offset 96 of a 100-byte image is read, one at 97 is
// refused.
template <typename T>
T At(const std::vector<unsigned char>& image, std::size_t offset) {
  if (offset + sizeof(T) > image.size()) throw std::out_of_range("outside the file");
  T value;
  std::memcpy(&value, image.data() + offset, sizeof value);
  return value;
}

struct Imports {
  std::vector<std::string> dlls;       // import and delay-import directories
  std::vector<std::string> functions;  // imported by name, import directory
};

Imports ReadImports(const std::vector<unsigned char>& image) {
  auto pe = At<LONG>(image, offsetof(IMAGE_DOS_HEADER, e_lfanew));
  EXPECT_EQ(At<DWORD>(image, pe), IMAGE_NT_SIGNATURE);
  auto file_header = At<IMAGE_FILE_HEADER>(image, pe + 4);
  // The signature takes 4 bytes and the file header follows it, so the optional header starts
  // right after both.
  std::size_t optional = pe + 4 + sizeof(IMAGE_FILE_HEADER);
  WORD magic = At<WORD>(image, optional);
  // The 64-bit optional header has wider fields before its directory table, so the table starts at
  // 112 there and at 96 in the 32-bit one.
  std::size_t directories =
      optional + (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC
                      ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                      : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
  // The section table begins where the recorded header size ends, not at the size of a structure
  // known here.
  std::size_t sections = optional + file_header.SizeOfOptionalHeader;
  // The tables hold addresses as mapped in memory, while the image here is the file as stored.
  // With a section at address 0x2000 whose data starts at file offset 0x600, address 0x2010
  // becomes offset 0x610.
  auto to_offset = [&](DWORD rva) -> std::size_t {
    for (WORD i = 0; i < file_header.NumberOfSections; ++i) {
      auto s = At<IMAGE_SECTION_HEADER>(image, sections + i * sizeof(IMAGE_SECTION_HEADER));
      // The raw size is rounded up to the file alignment and the virtual size is not, so the
      // larger of the two bounds the section.
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData)) {
        return rva - s.VirtualAddress + s.PointerToRawData;
      }
    }
    throw std::out_of_range("address outside every section");
  };
  // Reads up to the terminating zero; a name without one runs into the bounds check in At and
  // throws.
  auto name_at = [&](DWORD rva) {
    std::size_t offset = to_offset(rva);
    std::string name;
    while (char c = At<char>(image, offset++)) name += c;
    return name;
  };
  const bool pe32_plus = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  Imports result;
  auto& dlls = result.dlls;
  auto imports = At<IMAGE_DATA_DIRECTORY>(image, directories + IMAGE_DIRECTORY_ENTRY_IMPORT * sizeof(IMAGE_DATA_DIRECTORY));
  // A zero address means the executable has no such directory, which leaves the lists empty.
  if (imports.VirtualAddress) {
    for (std::size_t at = to_offset(imports.VirtualAddress);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
      auto d = At<IMAGE_IMPORT_DESCRIPTOR>(image, at);
      if (d.Name == 0) break;
      dlls.push_back(name_at(d.Name));
      // The first table keeps the names; some linkers leave it zero, and then the second holds the
      // same entries in the file.
      DWORD thunks = d.OriginalFirstThunk ? d.OriginalFirstThunk : d.FirstThunk;
      for (std::size_t t = to_offset(thunks);; t += pe32_plus ? 8 : 4) {
        ULONGLONG entry = pe32_plus ? At<ULONGLONG>(image, t) : At<DWORD>(image, t);
        if (entry == 0) break;
        // The top bit of an entry marks an import by ordinal, which has no name to record. In a
        // 32-bit file 0x80000011 is ordinal 17 and is skipped, while 0x3000 points to a hint and
        // name.
        bool by_ordinal = pe32_plus ? (entry >> 63) != 0 : (entry >> 31) != 0;
        // The name follows a two-byte hint, so entry 0x3000 has its text at 0x3002.
        if (!by_ordinal) result.functions.push_back(name_at(static_cast<DWORD>(entry) + 2));
      }
    }
  }
  // Only the DLL names are taken from this directory; its functions do not reach the list the
  // Windows XP test looks at.
  auto delayed = At<IMAGE_DATA_DIRECTORY>(image, directories + IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT * sizeof(IMAGE_DATA_DIRECTORY));
  if (delayed.VirtualAddress) {
    // IMAGE_DELAYLOAD_DESCRIPTOR: Attributes, DllNameRVA, ... (8 DWORDs)
    for (std::size_t at = to_offset(delayed.VirtualAddress);; at += 32) {
      DWORD name = At<DWORD>(image, at + 4);
      if (name == 0) break;
      dlls.push_back(name_at(name));
    }
  }
  return result;
}

// KnownDLLs of this system; where the system keeps no list (Wine), those that
// are KnownDLLs on every Windows from XP to 11.
std::set<std::string> KnownDlls(bool& from_registry) {
  std::set<std::string> known;
  HKEY key;
  from_registry = RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                                "System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs",
                                0, KEY_READ, &key) == ERROR_SUCCESS;
  if (from_registry) {
    for (DWORD i = 0;; ++i) {
      char name[256], data[256];
      // Both sizes are read and overwritten by the call, so they must be set again for each value.
      DWORD name_size = sizeof name, data_size = sizeof data, type = 0;
      if (RegEnumValueA(key, i, name, &name_size, nullptr, &type,
                        reinterpret_cast<BYTE*>(data), &data_size) != ERROR_SUCCESS) {
        break;
      }
      // The stored size may or may not count a final zero; strnlen gives the same text either way.
      // Values of other types, such as the folder path kept in the same key, are not DLL names.
      if (type == REG_SZ) known.insert(Lower(std::string(data, strnlen(data, data_size))));
    }
    RegCloseKey(key);
  } else {
    for (const char* dll : {"advapi32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll",
                            "msvcrt.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll",
                            "shell32.dll", "user32.dll", "wldap32.dll"}) {
      known.insert(dll);
    }
  }
  return known;
}

TEST(ImportsTest, OnlyDllsThatCannotBePlantedBesideIt) {
  const auto dlls = ReadImports(ReadAll(DEZIZA_EXE)).dlls;
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(dlls.empty());
  bool from_registry = false;
  std::set<std::string> allowed = KnownDlls(from_registry);
  // Holds only together with the manifest entry that ManifestBindsCommonControlsAndAsksNoElevation
  // checks.
  allowed.insert("comctl32.dll");
  // Mapped by the system into every process before any other DLL, the loader
  // itself: never searched for (the registry's list leaves it out).
  allowed.insert("ntdll.dll");
  // These two are refused even where this system's registry lists them, so the result for them
  // does not depend on the machine.
  allowed.erase("dbghelp.dll");
  allowed.erase("imagehlp.dll");
  // Puts into the test report which of the two lists the result rests on.
  RecordProperty("KnownDllsFromRegistry", from_registry ? "yes" : "no");
  for (const auto& dll : dlls) {
    EXPECT_TRUE(allowed.count(Lower(dll))) << dll << " could be planted beside the installer";
  }
}

// The installer runs on Windows XP: a program that imports a function the
// system lacks does not start.  These came with Vista or later and are the
// ones a C++ runtime is apt to pull in.
TEST(ImportsTest, NoFunctionsNewerThanWindowsXp) {
  const auto functions = ReadImports(ReadAll(DEZIZA_EXE)).functions;
  ASSERT_FALSE(functions.empty());
  const std::set<std::string> newer = {
      "GetTickCount64", "InitializeSRWLock", "AcquireSRWLockExclusive", "AcquireSRWLockShared",
      "ReleaseSRWLockExclusive", "ReleaseSRWLockShared", "TryAcquireSRWLockExclusive",
      "InitializeConditionVariable", "SleepConditionVariableCS", "SleepConditionVariableSRW",
      "WakeConditionVariable", "WakeAllConditionVariable", "InitOnceExecuteOnce",
      "InitOnceBeginInitialize", "InitOnceComplete", "FlsAlloc", "FlsGetValue", "FlsSetValue",
      "FlsFree", "GetFinalPathNameByHandleA", "GetFinalPathNameByHandleW", "CreateSymbolicLinkA",
      "CreateSymbolicLinkW", "QueryFullProcessImageNameA", "QueryFullProcessImageNameW",
      "GetErrorMode", "SetThreadErrorMode", "GetLocaleInfoEx", "LCMapStringEx",
      "CompareStringEx", "GetSystemTimePreciseAsFileTime", "CreateEventExW", "CreateMutexExW",
      "CreateSemaphoreExW", "GetCurrentProcessorNumber"};
  for (const auto& function : functions) {
    EXPECT_FALSE(newer.count(function)) << function << " is missing on Windows XP";
  }
}

// Returns a copy, which stays valid after the module is freed, or an empty string when the
// resource is not found. The length comes from SizeofResource because resource data carries no
// terminator.
std::string Resource(HMODULE module, LPCSTR type, LPCSTR name) {
  HRSRC found = FindResourceA(module, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
}

TEST(ImportsTest, ManifestBindsCommonControlsAndAsksNoElevation) {
  // Mapped as data only: its imports are not resolved and none of its code runs.
  HMODULE module = LoadLibraryExA(DEZIZA_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  const std::string manifest = Resource(module, RT_MANIFEST, MAKEINTRESOURCEA(1));
  for (const char* part : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">true</dpiAware>",
                           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""}) {
    // A plain text search, so the order of attributes and the single space between them in the
    // manifest matter.
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
  EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(128), RT_GROUP_ICON), nullptr);
  // Takes the type before the name, the reverse of FindResourceA above.
  EXPECT_NE(FindResourceExA(module, RT_DIALOG, MAKEINTRESOURCEA(102),
                            MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)),
            nullptr);
  FreeLibrary(module);
}

TEST(ImportsTest, VersionResourceIsJapanese1001) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(DEZIZA_EXE, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(DEZIZA_EXE, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // Each half packs two 16-bit numbers: 0x00010000 is 1.0 and 0x00000001 is 0.1, together 1.0.0.1.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  struct Entry {
    const char* name;
    const char* value;
  };
  for (const Entry& e : {Entry{"FileDescription", "Deziza"}, Entry{"ProductName", "Deziza"},
                         Entry{"InternalName", "Deziza.exe"},
                         Entry{"OriginalFilename", "Deziza.exe"},
                         Entry{"FileVersion", "1.0.0.1"}, Entry{"ProductVersion", "1.0.0.1"},
                         Entry{"CompanyName", "Deziza"},
                         Entry{"LegalCopyright", "Copyright (C) 2026 Deziza"}}) {
    char* value = nullptr;
    // The block name is language and code page in hexadecimal: 0411 is Japanese and 04b0 is 1200,
    // Unicode. The Translation pair checked below must name the same two.
    std::string query = std::string("\\StringFileInfo\\041104b0\\") + e.name;
    ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
        << e.name;
    EXPECT_STREQ(value, e.value);
  }
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // The length is in bytes: one pair of two WORDs takes 4.
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x411);
  EXPECT_EQ(translation[1], 1200);
}

}  // namespace
