// The built tools as Windows itself reads them: the version resource of each .exe through
// GetFileVersionInfoW, and its application manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The path to open, and the texts that the tool's version resource must hold.
struct Tool {
  const wchar_t* path;
  std::wstring file_name;
  std::wstring description;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; otherwise
// it would print the raw bytes of the struct. Each wchar_t is narrowed to a char, which is enough
// for ASCII file names.
void PrintTo(const Tool& tool, std::ostream* os) {
  *os << std::string(tool.file_name.begin(), tool.file_name.end());
}

class Resources : public testing::TestWithParam<Tool> {};

// One text of the version resource's Spanish block, in UTF-16; empty when there is none.
std::wstring version_text(const std::vector<char>& info, const std::wstring& key) {
  // The block's name is the language and the code page in hexadecimal: 04b0 is 1200. The pair must
  // agree with the Translation entry checked below.
  const std::wstring query = L"\\StringFileInfo\\0c0a04b0\\" + key;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(info.data(), query.c_str(), &value, &length) == 0 || length == 0) {
    return {};
  }
  // `value` points into `info` and ends with a NUL, so the text is copied out here.
  return static_cast<const wchar_t*>(value);
}

TEST_P(Resources, VersionIsReadBackByWindows) {
  const Tool& tool = GetParam();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(tool.path, &ignored);
  // A size of 0 means failure, and the test stops before it reads into an empty buffer.
  ASSERT_GT(size, 0U) << GetLastError();
  std::vector<char> info(size);
  ASSERT_NE(GetFileVersionInfoW(tool.path, 0, size, info.data()), 0);

  void* value = nullptr;
  UINT length = 0;
  // The root query gives the fixed block, whose length is in bytes; for the strings it is in
  // characters.
  ASSERT_NE(VerQueryValueW(info.data(), L"\\", &value, &length), 0);
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
  // The major number fills the high 16 bits and the minor the low 16, so 1.2 would be 0x00010002.
  // The remaining two numbers, in dwFileVersionLS, must be 0.
  constexpr DWORD version = (DWORD{PROJECT_VERSION_MAJOR} << 16U) | PROJECT_VERSION_MINOR;
  EXPECT_EQ(fixed->dwFileVersionMS, version);
  EXPECT_EQ(fixed->dwFileVersionLS, 0U);
  EXPECT_EQ(fixed->dwProductVersionMS, version);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // Spanish (Spain), UTF-16.
  ASSERT_NE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length), 0);
  // Four bytes are one pair of WORDs, language then code page, so the resource declares exactly
  // one translation.
  ASSERT_EQ(length, 4U);
  EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0C0A);
  EXPECT_EQ(static_cast<const WORD*>(value)[1], 1200);

  EXPECT_EQ(version_text(info, L"ProductName"), L"blocktools");
  EXPECT_EQ(version_text(info, L"FileDescription"), tool.description);
  EXPECT_EQ(version_text(info, L"FileVersion"), PROJECT_VERSION);
  EXPECT_EQ(version_text(info, L"ProductVersion"), PROJECT_VERSION);
  EXPECT_EQ(version_text(info, L"OriginalFilename"), tool.file_name);
  EXPECT_EQ(version_text(info, L"CompanyName"), L"Orvella");
  EXPECT_EQ(version_text(info, L"LegalCopyright"), L"Copyright (c) 2026 Orvella. Licencia MIT");
}

TEST_P(Resources, ManifestRunsAsInvokerOnWindows7To11WithLongPaths) {
  // Maps the file as data, so none of the tool's code runs and its imports are not loaded.
  HMODULE module = LoadLibraryExW(GetParam().path, nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr) << GetLastError();
  // The manifest that Windows reads when it starts the program.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const HGLOBAL loaded = LoadResource(module, found);
  ASSERT_NE(loaded, nullptr);
  // The copy is made before FreeLibrary, as the resource's bytes lie in the mapped module. The
  // size is given because a resource need not end with a NUL.
  const std::string manifest(static_cast<const char*>(LockResource(loaded)),
                             SizeofResource(module, found));
  FreeLibrary(module);
  for (const char* part : {
           "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
           "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",  // 7
           "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",  // 8
           "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",  // 8.1
           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // 10 and 11
           "<ws2:longPathAware>true</ws2:longPathAware>",
       }) {
    // The search is for exact text: other spacing or attribute order in the manifest fails even
    // where the XML means the same.
    EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
  }
}

const std::vector<Tool> tools{
    {.path = CORVAIN_EXE,
     .file_name = L"corvain.exe",
     .description = L"Extrae un bloque de bytes de un fichero"},
    {.path = TAMSEL_EXE,
     .file_name = L"tamsel.exe",
     .description = L"Inserta un fichero dentro de otro"},
};

// Each TEST_P above runs once for each tool.
INSTANTIATE_TEST_SUITE_P(BothTools, Resources, testing::ValuesIn(tools));

}  // namespace
