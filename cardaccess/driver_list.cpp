#include "cardaccess/driver_list.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "cardaccess/pc_card_backend.h"
#include "cardaccess/registry_file.h"

namespace {

constexpr char kCompanyKey[] = "Software\\KOR Labs";
constexpr char kServicesKey[] = "System\\CurrentControlSet\\Services";
constexpr int kSubkeyNameSize = 64;  // names of up to 63 characters
// Must match the size of DriverListEntry::device_name, because driver_list_next copies that many
// bytes out of a buffer of this size.
constexpr int kServiceNameSize = 16;

// The service name of the known drivers that carry no "Service" value.
void service_from_subkey(const char* subkey, char* service) {
  // Compared without its terminating zero, so 14 characters decide and "FlexDisk Win95 (2.1)"
  // matches too.
  static const char kFlexDisk[] = "FlexDisk Win95";
  if (strcasecmp(subkey, "Pellix97") == 0) {
    std::strcpy(service, "Pellix97");
  } else if (strcasecmp(subkey, "TavPC32") == 0) {
    std::strcpy(service, "TAVPC");
  } else if (strncasecmp(subkey, kFlexDisk, sizeof kFlexDisk - 1) == 0) {
    std::strcpy(service, "FD95");
  }
}

// The device name of the driver under subkey `subkey` into `name` (16 bytes,
// empty when the driver names none).
void device_name_of(const char* subkey, char* name) {
  std::memset(name, 0, kServiceNameSize);
  char path[kRegistryPathMax];
  std::snprintf(path, sizeof path, "%s\\%s", kCompanyKey, subkey);
  RegistryKey driver_key;
  if (!registry_open_key(path, &driver_key)) return;
  if (!registry_query_string(driver_key, "Service", name, kServiceNameSize)) service_from_subkey(subkey, name);
  registry_close_key(&driver_key);

  // This platform counts as the NT family: the service's DevName, when it
  // has one, names the device.
  if (name[0] == 0) return;
  std::snprintf(path, sizeof path, "%s\\%s\\Parameters", kServicesKey, name);
  RegistryKey parameters;
  if (registry_open_key(path, &parameters)) {
    // The result is not checked: `name` already holds the service name, which stays the device
    // name when DevName is missing or too long.
    registry_query_string(parameters, "DevName", name, kServiceNameSize);
    registry_close_key(&parameters);
  }
}

}  // namespace

bool driver_list_first(DriverListEntry* entry) {
  std::memset(entry, 0, sizeof *entry);
  return driver_list_next(entry);
}

bool driver_list_next(DriverListEntry* entry) {
  RegistryKey company;
  if (!registry_open_key(kCompanyKey, &company)) return false;
  bool found = false;
  while (!found) {
    char subkey[kSubkeyNameSize];
    if (!registry_enum_subkey(company, entry->registry_index, subkey, sizeof subkey)) break;
    char name[kServiceNameSize];
    device_name_of(subkey, name);
    if (name[0] != 0) {
      int handle = kor_device_open(name, true);
      if (handle >= 0) {
        std::memcpy(entry->device_name, name, sizeof entry->device_name);
        std::memset(entry->driver_info, 0, sizeof entry->driver_info);
        uint32_t returned = 0;
        if (kor_device_request(handle, kKorRequestDriverInfo, nullptr, 0, entry->driver_info, sizeof entry->driver_info,
                               &returned) != 0) {
          std::memset(entry->driver_info, 0, sizeof entry->driver_info);
        }
        kor_device_close(handle);
        found = true;
      }
    }
    ++entry->registry_index;
  }
  registry_close_key(&company);
  return found;
}
