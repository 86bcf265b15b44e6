// Opening a card reader's disk through UDisks2 (see udisks_open.h).
#include "cardaccess/udisks_open.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "cardaccess/permission_problem.h"
#include "cardaccess/udisks_service.h"
#include "runtime/user_port.h"

// Asks the UDisks2 service to describe a disk, compares the answer with what the caller expects,
// and only then has the service open it. The object name from the description is what the open
// request uses, so describe must succeed first. A failure of either call is shown as two messages
// and also kept as the permission problem; a disagreement about the disk is only shown.
const char kCardPermissionAdvice[] =
    "to use the card reader without root, install the package udisks2 and allow the access when the desktop asks, or "
    "add yourself to the group disk and log in again, or run as root";

namespace {

// Reports what was tried and what the user can do, and keeps both.
void report_permission(const char* path, UDisksStatus status, const char* reason) {
  // A very long path and reason together are cut to fit, not written past the end.
  char tried[PATH_MAX + 512];
  switch (status) {
    case UDisksStatus::kNoBus:
      snprintf(tried, sizeof tried, "no permission to open %s, and no system bus to ask UDisks2 (%s)", path, reason);
      break;
    case UDisksStatus::kNoService:
      snprintf(tried, sizeof tried, "no permission to open %s, and no UDisks2 service on the system bus", path);
      break;
    case UDisksStatus::kUnknown:
      snprintf(tried, sizeof tried, "no permission to open %s, and UDisks2 does not know it (%s)", path, reason);
      break;
    case UDisksStatus::kRefused:
      snprintf(tried, sizeof tried, "no permission to open %s, and UDisks2 refused to open it: %s", path, reason);
      break;
    default:
      snprintf(tried, sizeof tried, "no permission to open %s, and UDisks2 could not open it: %s", path, reason);
      break;
  }
  error_message("%s", tried);
  error_message("%s", kCardPermissionAdvice);
  // Both sizes count a terminating zero; one pays for the newline and the other ends the joined
  // text, so nothing is cut here.
  char problem[sizeof tried + sizeof kCardPermissionAdvice];
  snprintf(problem, sizeof problem, "%s\n%s", tried, kCardPermissionAdvice);
  note_permission_problem(problem);
}

}  // namespace

// The disk number selects the disk; the path appears only in messages. On success the caller owns
// the descriptor and must close it.
int udisks_open_disk(const char* path, DeviceNumber disk, CardUse use) {
  const UDisksService& service = udisks_service();
  UDisksDisk described;
  char reason[512] = "";
  UDisksStatus status = service.describe(disk, &described, reason, sizeof reason);
  if (status != UDisksStatus::kOk) {
    report_permission(path, status, reason);
    return -1;
  }
  // Our checks found a removable disk with a medium and nothing mounted; a
  // service that sees it otherwise is not to be overruled.
  if (!described.removable) {
    error_message("UDisks2 reports %s as not removable", path);
    return -1;
  }
  if (!described.media) {
    error_message("no media in device");
    return -1;
  }
  if (described.mounted[0] != '\0') {
    error_message("%s is mounted on %s", described.mounted, described.mount_point);
    return -1;
  }
  int fd = -1;
  status = service.open_device(described.object, use, &fd, reason, sizeof reason);
  if (status != UDisksStatus::kOk) {
    // A descriptor delivered along with a failure status would otherwise leak, since the caller
    // gets only -1.
    if (fd >= 0) close(fd);
    report_permission(path, status, reason);
    return -1;
  }
  return fd;
}
