// The list of installed KOR drivers whose device can be opened, for the
// driver choice of the settings dialog.
//
// Installed drivers are the subkeys of HKEY_LOCAL_MACHINE\Software\KOR Labs.
// Each names its service in its "Service" value, or, without one, by its
// own name ("Pellix97" -> "Pellix97", "TavPC32" -> "TAVPC", a name beginning
// with "FlexDisk Win95" -> "FD95"; any other gives no name). The device name
// is the DevName value of the key System\CurrentControlSet\Services\<service>\Parameters
// when that key exists, else the service name. A driver is listed
// when "\\.\<device name>" opens; its driver information is read meanwhile.
//
//   DriverListEntry entry;
//   for (bool more = driver_list_first(&entry); more; more = driver_list_next(&entry))
//     show(entry.device_name);
#pragma once

#include <cstdint>

#include "cardaccess/kor_protocol.h"

struct DriverListEntry {
  char device_name[16];                     // up to 15 characters
  uint8_t driver_info[kKorDriverInfoSize];  // as the driver returned it; zeros when it refused
  uint32_t registry_index;                  // where the next search continues
};

// Clears the entry and searches from registry index 0.
bool driver_list_first(DriverListEntry* entry);
// Continues at entry->registry_index; true when a driver was found and the
// entry filled in (its index then points past that driver's subkey).
bool driver_list_next(DriverListEntry* entry);
