// The registry seam: keys under HKEY_LOCAL_MACHINE, read from a file in the
// Windows registry export text format.
//
//   Windows Registry Editor Version 5.00        (or REGEDIT4)
//
//   [HKEY_LOCAL_MACHINE\Software\KOR Labs\Pellix97]
//   "Service"="Pellix97"
//   @="the default value"
//
// The file is $QX_REGISTRY (default /etc/kor/registry.reg), in ANSI/UTF-8 or
// in UTF-16LE with its byte order mark, with LF or CRLF line ends. A missing
// or unreadable file is a registry without keys. Key and value names compare
// without regard to case. Only string values ("...") can be queried; other
// types (dword:, hex:) exist but do not read as strings. Later sections and
// assignments override earlier ones; "[-key]" sections and "name"=- lines are
// skipped.
//
// The file is read when the first key is opened while no other key is open,
// so a search that keeps one key open sees one consistent registry.
#pragma once

#include <cstdint>

constexpr int kRegistryPathMax = 512;

struct RegistryKey {
  bool open = false;
  char path[kRegistryPathMax];  // "HKEY_LOCAL_MACHINE\" + the subkey path
};

// Opens `path` below HKEY_LOCAL_MACHINE ("Software\KOR Labs") for reading.
// False when no section names the key or a key beneath it.
bool registry_open_key(const char* path, RegistryKey* key);

// The name of the direct subkey at `index` (0 = first, in file order) into
// `name`. False at the end of the list or when the name does not fit in
// `size` bytes with its terminator.
bool registry_enum_subkey(const RegistryKey& key, uint32_t index, char* name, int size);

// The string value `value_name` ("" for the default value) into `buffer`.
// False when the key has no such string value or it does not fit in `size`
// bytes with its terminator; `buffer` is then left unchanged.
bool registry_query_string(const RegistryKey& key, const char* value_name, char* buffer, int size);

void registry_close_key(RegistryKey* key);
