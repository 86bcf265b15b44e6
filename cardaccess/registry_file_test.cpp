// Reading keys and string values from a registry export file.
#include "cardaccess/registry_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cardaccess/card_access_testing.h"

namespace {

// Checks key lookup, subkey listing and string queries by writing an export file and reading it
// back through the public registry calls. A test writes the file first, because the text is loaded
// when a key is opened while no other is open. Both helpers close each key they open, so their
// next call loads the file again.
class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override { setenv("QX_REGISTRY", path.c_str(), 1); }
  void TearDown() override { unsetenv("QX_REGISTRY"); }
  // Binary mode keeps carriage returns and zero bytes as given. The temporary stream is closed at
  // the end of the statement, so the file is complete before a key is opened.
  void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  // Enumerates from index 0 until the first false. A name that does not fit in 64 bytes would end
  // the list too, and a key that cannot be opened gives an empty list.
  std::vector<std::string> subkeys(const char* key_path) {
    std::vector<std::string> names;
    RegistryKey key;
    if (!registry_open_key(key_path, &key)) return names;
    char name[64];
    for (uint32_t i = 0; registry_enum_subkey(key, i, name, sizeof name); ++i) names.push_back(name);
    registry_close_key(&key);
    return names;
  }

  std::string value(const char* key_path, const char* name, int size = 64) {
    RegistryKey key;
    if (!registry_open_key(key_path, &key)) return "<no key>";
    char buffer[256] = "<none>";
    if (!registry_query_string(key, name, buffer, size)) std::snprintf(buffer, sizeof buffer, "<none>");
    registry_close_key(&key);
    return buffer;
  }

  ScratchDir dir;
  std::string path = dir.file("registry.reg");
};

// Pellix97 has two sections, so later values must override earlier ones while the rest stay. The
// comment and the hex continuation line begin with none of '[', '"' or '@' and are passed over.
const char kExport[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; the KOR drivers\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\Pellix97]\r\n"
    "\"Service\"=\"Pellix97\"\r\n"
    "\"Slots\"=dword:00000002\r\n"
    "\"Path\"=\"C:\\\\KOR\\\\\\\"pellix\\\"\"\r\n"
    "@=\"default text\"\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\TavPC32\\Settings]\r\n"
    "\"Mode\"=\"fast\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\pellix97\\Sub]\r\n"
    "\r\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\Removed]\r\n"
    "\"Service\"=\"Ghost\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KOR Labs\\Pellix97]\r\n"
    "\"Service\"=\"Pellix98\"\r\n"
    "\"Slots\"=-\r\n"
    "\"Long\"=\"0123456789abcdef\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\KOR Labs\\Elsewhere]\r\n";

TEST_F(RegistryFile, KeysAndSubkeysCompareWithoutCaseInFileOrder) {
  write(kExport);
  // TavPC32 exists only through its subkey; pellix97\Sub is Pellix97 again;
  // the deleted key and the other root do not count.
  EXPECT_EQ(subkeys("Software\\kor labs"), (std::vector<std::string>{"Pellix97", "TavPC32"}));
  EXPECT_EQ(subkeys("SOFTWARE\\KOR LABS\\PELLIX97"), (std::vector<std::string>{"Sub"}));
  EXPECT_EQ(value("Software\\KOR Labs\\TavPC32", "Mode"), "<none>");
  EXPECT_EQ(value("Software\\KOR Labs\\Removed", "Service"), "<no key>");
  EXPECT_EQ(value("Software\\KOR Labs\\Elsewhere", "Service"), "<no key>");
  EXPECT_EQ(value("Software\\KOR", "Service"), "<no key>") << "a partial name is no key";
  RegistryKey key;
  ASSERT_TRUE(registry_open_key("Software\\KOR Labs", &key));
  // Pellix97 needs 8 characters plus the terminator, 9 bytes; TavPC32 needs exactly 8. The false
  // at index 0 therefore does not mean the end of the list.
  char name[8];
  EXPECT_FALSE(registry_enum_subkey(key, 0, name, sizeof name)) << "Pellix97 does not fit";
  EXPECT_TRUE(registry_enum_subkey(key, 1, name, sizeof name));
  EXPECT_STREQ(name, "TavPC32");
  registry_close_key(&key);
}

TEST_F(RegistryFile, StringValuesFollowTheLastAssignment) {
  write(kExport);
  const char* key = "Software\\KOR Labs\\Pellix97";
  EXPECT_EQ(value(key, "service"), "Pellix98");
  // Set only in the first of the two sections, so a repeated section adds to the key instead of
  // replacing it.
  EXPECT_EQ(value(key, ""), "default text");
  EXPECT_EQ(value(key, "Path"), "C:\\KOR\\\"pellix\"");
  EXPECT_EQ(value(key, "Slots"), "<none>") << "a dword, then deleted";
  EXPECT_EQ(value(key, "Blob"), "<none>");
  EXPECT_EQ(value(key, "Missing"), "<none>");
  EXPECT_EQ(value(key, "Long", 17), "0123456789abcdef");
  EXPECT_EQ(value(key, "Long", 16), "<none>") << "16 characters and the terminator need 17 bytes";
}

TEST_F(RegistryFile, ReadsUnicodeExports) {
  std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Pellix97\\Parameters]\r\n"
      "\"DevName\"=\"PellixA\"\r\n";
  std::string utf16 = "\xFF\xFE";
  // Each character becomes two bytes, low byte first. The braces matter: with parentheses the
  // string would be c zero bytes long.
  for (char c : text) utf16 += std::string{c, '\0'};
  write(utf16);
  EXPECT_EQ(value("System\\CurrentControlSet\\Services\\Pellix97\\Parameters", "DevName"), "PellixA");
}

TEST_F(RegistryFile, MissingFileIsARegistryWithoutKeys) {
  RegistryKey key;
  // The path is set but nothing was written there, so the failed load must look like an empty
  // registry.
  EXPECT_FALSE(registry_open_key("Software\\KOR Labs", &key));
  EXPECT_FALSE(key.open);
}

}  // namespace
