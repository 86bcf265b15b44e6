// The system UDisks2 seam: the UDisks2 service asked through libsystemd's
// sd-bus (see udisks_service.h).
//
// The card code is plain C++ without Qt, and sd-bus is a C library made for
// exactly this: synchronous or stepwise calls, Unix descriptors in replies,
// and the system bus found the usual way (DBUS_SYSTEM_BUS_ADDRESS).
//
// The calls run stepwise, so that a user who asks to stop (ESC, or Cancel
// in the desktop front end) is not kept waiting, while polkit may be asking
// for a password at the desktop.
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardaccess/udisks_service.h"
#include "runtime/user_port.h"

namespace {

constexpr char kService[] = "org.freedesktop.UDisks2";
constexpr char kRoot[] = "/org/freedesktop/UDisks2";
constexpr char kBlock[] = "org.freedesktop.UDisks2.Block";
constexpr char kPartition[] = "org.freedesktop.UDisks2.Partition";
constexpr char kFilesystem[] = "org.freedesktop.UDisks2.Filesystem";
constexpr char kDrive[] = "org.freedesktop.UDisks2.Drive";

// The list of objects answers at once; an open may wait for the user to
// answer polkit's question.
constexpr uint64_t kListTimeoutUs = 10ull * 1000 * 1000;
constexpr uint64_t kOpenTimeoutUs = 300ull * 1000 * 1000;
// At most 20 ms pass in one wait on the bus before call() looks again for a stop request.
constexpr uint64_t kWaitSliceUs = 20 * 1000;

// Owns one connection. The functions below declare it before their messages and errors, so it is
// destroyed last, after everything that came over it. A connection that was never opened stays
// null, which the release accepts.
struct Bus {
  sd_bus* bus = nullptr;
  ~Bus() { sd_bus_flush_close_unref(bus); }
};

// Owns one reference to a message. Strings, byte arrays and descriptors read from a message belong
// to it, so they must be copied before this goes out of scope.
struct Message {
  sd_bus_message* message = nullptr;
  ~Message() { sd_bus_message_unref(message); }
};

// Holds the error reply of a call, if there was one. It starts unset, and failure() uses that to
// tell an error sent over the bus from a local errno.
struct Error {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~Error() { sd_bus_error_free(&error); }
};

// Takes a negative errno as sd-bus returns it. These codes mean that the bus could not be reached
// or went away, so failure() reports them as kNoBus rather than kFailed.
bool connection_lost(int r) {
  return r == -ENOENT || r == -ECONNREFUSED || r == -ENOTCONN || r == -ECONNRESET || r == -EACCES || r == -ENOTDIR ||
         r == -EPIPE;
}

// Opens a new connection for one request. sd-bus may finish the handshake only while the first
// call is processed, so a bus that cannot be used can also show up later, through failure().
UDisksStatus connect(Bus* bus, char* reason, size_t size) {
  const int r = sd_bus_open_system(&bus->bus);
  if (r < 0) {
    snprintf(reason, size, "%s", strerror(-r));
    return UDisksStatus::kNoBus;
  }
  return UDisksStatus::kOk;
}

bool is_error(const sd_bus_error& error, const char* name) { return sd_bus_error_has_name(&error, name) != 0; }

// Turns a failed call into a status and a reason. An error reply is looked at first, because
// call() then returns only a general -EIO that would hide the service's own text.
UDisksStatus failure(int r, const sd_bus_error& error, char* reason, size_t size) {
  if (sd_bus_error_is_set(&error)) {
    // The service's own text is the reason, whatever the kind of error.
    snprintf(reason, size, "%s", error.message != nullptr ? error.message : error.name);
    if (is_error(error, SD_BUS_ERROR_SERVICE_UNKNOWN) || is_error(error, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
      return UDisksStatus::kNoService;
    }
    // Compares just the first 43 characters, the length of this name, so that longer names with
    // the same start, such as NotAuthorizedCanObtain and NotAuthorizedDismissed, count as refusals
    // too.
    if (strncmp(error.name, "org.freedesktop.UDisks2.Error.NotAuthorized", 43) == 0 ||
        is_error(error, SD_BUS_ERROR_ACCESS_DENIED) || is_error(error, SD_BUS_ERROR_AUTH_FAILED) ||
        is_error(error, SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED)) {
      return UDisksStatus::kRefused;
    }
    return UDisksStatus::kFailed;
  }
  // No error reply came, so r is a negative errno. A stop by the user arrives here as -ECANCELED
  // and becomes kFailed.
  snprintf(reason, size, "%s", strerror(-r));
  return connection_lost(r) ? UDisksStatus::kNoBus : UDisksStatus::kFailed;
}

// Shared by call() and on_reply(). It lives on the stack of call(), so the callback must not run
// once call() has returned.
struct Pending {
  bool done = false;
  sd_bus_message* reply = nullptr;
  sd_bus_error* error = nullptr;
};

// Runs inside sd_bus_process(). The message is only lent for the length of the callback, so an
// error is copied and a good reply gets a reference of its own.
int on_reply(sd_bus_message* reply, void* data, sd_bus_error*) {
  Pending* pending = static_cast<Pending*>(data);
  pending->done = true;
  if (sd_bus_message_is_method_error(reply, nullptr)) {
    sd_bus_error_copy(pending->error, sd_bus_message_get_error(reply));
  } else {
    pending->reply = sd_bus_message_ref(reply);
  }
  return 0;
}

// Sends `call` and waits for its reply, stopping when the user asks to.
int call(sd_bus* bus, sd_bus_message* call_message, uint64_t timeout_us, Message* reply, Error* error) {
  Pending pending;
  pending.error = &error->error;
  sd_bus_slot* slot = nullptr;
  // The slot stands for the outstanding call; holding it lets the call be dropped before its reply
  // comes.
  int r = sd_bus_call_async(bus, &slot, call_message, on_reply, &pending, timeout_us);
  if (r < 0) return r;
  while (!pending.done) {
    r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    // Something was processed and more may be queued already, so process again before sleeping.
    if (r > 0) continue;
    if (break_requested()) {
      r = -ECANCELED;
      break;
    }
    // Wakes on bus traffic or after the slice, whichever comes first, and then goes round to
    // process and check for a stop again.
    r = sd_bus_wait(bus, kWaitSliceUs);
    if (r < 0) break;
  }
  // Drops the callback. Without this a late reply would write to `pending` after this function has
  // returned.
  sd_bus_slot_unref(slot);
  if (!pending.done) return r < 0 ? r : -EIO;
  // Hands the reference taken in on_reply() to the caller's Message, which must still be empty,
  // since an earlier pointer would be overwritten without being released.
  reply->message = pending.reply;
  return pending.reply != nullptr ? 0 : -EIO;
}

// One object of the service's list, with what matters here.
struct Object {
  std::string path;
  bool block = false;
  // Major and minor packed into one number, compared with makedev() in sd_describe().
  uint64_t device = 0;
  // Object path of the drive, to be looked up in the same list.
  std::string drive;
  std::string table;  // the disk of a partition
  std::string device_name;
  bool filesystem = false;
  std::string mount_point;  // the first one
  bool is_drive = false;
  bool removable = false;
  bool media_removable = false;
  bool media = false;
};

// Reads a property's variant of the type `type`, or skips it.
bool variant_of(sd_bus_message* m, const char* type) {
  // Peeking does not move the read position. A property of an unexpected type is therefore still
  // unread when read_property() reaches its final skip.
  char kind = 0;
  const char* contents = nullptr;
  return sd_bus_message_peek_type(m, &kind, &contents) > 0 && kind == 'v' && contents != nullptr &&
         strcmp(contents, type) == 0;
}

// sd-bus stores a 'b' as an int, so it is read into one; a bool's address would be too small for
// what is written.
int read_bool(sd_bus_message* m, bool* value) {
  int flag = 0;
  const int r = sd_bus_message_read(m, "v", "b", &flag);
  *value = flag != 0;
  return r;
}

// Reads an array of bytes as text, up to its first NUL or its end. The ten bytes of "/dev/sdb1"
// with its NUL give nine characters. The bytes lie in the message, hence the copy.
int read_bytes_text(sd_bus_message* m, std::string* text) {
  const void* data = nullptr;
  size_t size = 0;
  const int r = sd_bus_message_read_array(m, 'y', &data, &size);
  if (r < 0) return r;
  const char* bytes = static_cast<const char*>(data);
  *text = std::string(bytes, strnlen(bytes, size));
  return r;
}

// Consumes exactly one variant on success, whether or not it is of interest, because the caller
// can leave the dictionary entry only when nothing in it is unread. Returns a negative errno on
// failure.
int read_property(sd_bus_message* m, const char* interface, const char* name, Object* object) {
  const char* text = nullptr;
  if (strcmp(interface, kBlock) == 0) {
    if (strcmp(name, "DeviceNumber") == 0 && variant_of(m, "t"))
      return sd_bus_message_read(m, "v", "t", &object->device);
    if (strcmp(name, "Drive") == 0 && variant_of(m, "o")) {
      const int r = sd_bus_message_read(m, "v", "o", &text);
      if (r >= 0) object->drive = text;
      return r;
    }
    if (strcmp(name, "Device") == 0 && variant_of(m, "ay")) {
      int r = sd_bus_message_enter_container(m, 'v', "ay");
      if (r >= 0) r = read_bytes_text(m, &object->device_name);
      if (r >= 0) r = sd_bus_message_exit_container(m);
      return r;
    }
  } else if (strcmp(interface, kPartition) == 0) {
    if (strcmp(name, "Table") == 0 && variant_of(m, "o")) {
      const int r = sd_bus_message_read(m, "v", "o", &text);
      if (r >= 0) object->table = text;
      return r;
    }
  } else if (strcmp(interface, kFilesystem) == 0) {
    if (strcmp(name, "MountPoints") == 0 && variant_of(m, "aay")) {
      int r = sd_bus_message_enter_container(m, 'v', "aay");
      if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "ay");
      // Reads all the mount points though just the first non-empty one is kept, since an array
      // must be read to its end before it can be left.
      while (r >= 0 && !sd_bus_message_at_end(m, false)) {
        std::string point;
        r = read_bytes_text(m, &point);
        if (r >= 0 && object->mount_point.empty()) object->mount_point = point;
      }
      // Leaves the array, then the variant around it.
      if (r >= 0) r = sd_bus_message_exit_container(m);
      if (r >= 0) r = sd_bus_message_exit_container(m);
      return r;
    }
  } else if (strcmp(interface, kDrive) == 0) {
    if (strcmp(name, "Removable") == 0 && variant_of(m, "b")) return read_bool(m, &object->removable);
    if (strcmp(name, "MediaRemovable") == 0 && variant_of(m, "b")) return read_bool(m, &object->media_removable);
    if (strcmp(name, "MediaAvailable") == 0 && variant_of(m, "b")) return read_bool(m, &object->media);
  }
  // Other interfaces, other properties and unexpected types end up here.
  return sd_bus_message_skip(m, "v");
}

// The interfaces of one object: a{sa{sv}}.
int read_interfaces(sd_bus_message* m, Object* object) {
  int r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
  // Entering gives 1 for another entry, 0 at the end of the array and a negative value on failure,
  // so 0 ends the loop while still allowing the exit below.
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
    const char* interface = nullptr;
    r = sd_bus_message_read(m, "s", &interface);
    if (r < 0) break;
    if (strcmp(interface, kBlock) == 0) object->block = true;
    if (strcmp(interface, kFilesystem) == 0) object->filesystem = true;
    if (strcmp(interface, kDrive) == 0) object->is_drive = true;
    r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
      const char* name = nullptr;
      r = sd_bus_message_read(m, "s", &name);
      if (r >= 0) r = read_property(m, interface, name, object);
      if (r >= 0) r = sd_bus_message_exit_container(m);
    }
    // Leaves the property array, then the interface's entry. After a failure both are skipped and
    // the negative r ends the outer loop.
    if (r >= 0) r = sd_bus_message_exit_container(m);
    if (r >= 0) r = sd_bus_message_exit_container(m);
  }
  if (r >= 0) r = sd_bus_message_exit_container(m);
  return r;
}

// Reads the reply of GetManagedObjects, a{oa{sa{sv}}}, into one Object per path. When this returns
// a negative value the list may end in a half-read object and must not be used.
int read_objects(sd_bus_message* m, std::vector<Object>* objects) {
  int r = sd_bus_message_enter_container(m, 'a', "{oa{sa{sv}}}");
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "oa{sa{sv}}")) > 0) {
    const char* path = nullptr;
    r = sd_bus_message_read(m, "o", &path);
    if (r < 0) break;
    Object object;
    object.path = path;
    r = read_interfaces(m, &object);
    if (r >= 0) r = sd_bus_message_exit_container(m);
    objects->push_back(object);
  }
  if (r >= 0) r = sd_bus_message_exit_container(m);
  return r;
}

// The result points into `objects`, so it is valid only while the vector is unchanged. Gives
// nullptr for a path that is not in the list.
const Object* find_path(const std::vector<Object>& objects, const std::string& path) {
  for (const Object& object : objects) {
    if (object.path == path) return &object;
  }
  return nullptr;
}

// Fetches the whole object list once and answers from it, so disk, drive and partitions come from
// the same reply. `out` is reset first and holds defaults on failure.
UDisksStatus sd_describe(DeviceNumber disk, UDisksDisk* out, char* reason, size_t size) {
  *out = UDisksDisk{};
  Bus bus;
  UDisksStatus status = connect(&bus, reason, size);
  if (status != UDisksStatus::kOk) return status;
  Message request;
  int r = sd_bus_message_new_method_call(bus.bus, &request.message, kService, kRoot,
                                         "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
  Message reply;
  Error error;
  if (r >= 0) r = call(bus.bus, request.message, kListTimeoutUs, &reply, &error);
  if (r < 0) return failure(r, error.error, reason, size);
  std::vector<Object> objects;
  if (read_objects(reply.message, &objects) < 0) {
    snprintf(reason, size, "an answer that cannot be read");
    return UDisksStatus::kFailed;
  }

  const uint64_t number = makedev(disk.major, disk.minor);
  const Object* block = nullptr;
  for (const Object& object : objects) {
    // The block test matters because objects without a device number keep 0 in that field.
    if (object.block && object.device == number) block = &object;
  }
  if (block == nullptr) {
    snprintf(reason, size, "no block device %u:%u", disk.major, disk.minor);
    return UDisksStatus::kUnknown;
  }
  snprintf(out->object, sizeof out->object, "%s", block->path.c_str());
  const Object* drive = find_path(objects, block->drive);
  // Without a known drive, `removable` and `media` stay false.
  if (drive != nullptr && drive->is_drive) {
    // Either flag is enough: the drive itself can be removed, or its medium can.
    out->removable = drive->removable || drive->media_removable;
    out->media = drive->media;
  }
  for (const Object& object : objects) {
    // The disk itself, or a partition whose table is the disk: for a disk object ending in /sdb,
    // the object /sdb1 counts because its Table names /sdb.
    const bool ours = object.path == block->path || object.table == block->path;
    if (ours && object.filesystem && !object.mount_point.empty()) {
      snprintf(out->mounted, sizeof out->mounted, "%s", object.device_name.c_str());
      snprintf(out->mount_point, sizeof out->mount_point, "%s", object.mount_point.c_str());
      // One mounted file system is enough to report.
      break;
    }
  }
  return UDisksStatus::kOk;
}

UDisksStatus sd_open_device(const char* object, CardUse use, int* fd, char* reason, size_t size) {
  *fd = -1;
  Bus bus;
  UDisksStatus status = connect(&bus, reason, size);
  if (status != UDisksStatus::kOk) return status;
  Message request;
  int r = sd_bus_message_new_method_call(bus.bus, &request.message, kService, object, kBlock, "OpenDevice");
  // Exclusive, and a write reports success once the card holds it; a
  // reading asks for reading alone, which a write-protected card allows.
  const bool writes = use == CardUse::read_write;
  if (r >= 0) {
    // The mode, then a dictionary with one entry: its count, key, value type and value.
    r = sd_bus_message_append(request.message, "sa{sv}", writes ? "rw" : "r", 1, "flags", "i",
                              writes ? O_EXCL | O_SYNC : O_EXCL);
  }
  // Lets polkit ask the user for authorization instead of refusing at once, which is why this call
  // gets the long timeout.
  if (r >= 0) r = sd_bus_message_set_allow_interactive_authorization(request.message, 1);
  Message reply;
  Error error;
  if (r >= 0) r = call(bus.bus, request.message, kOpenTimeoutUs, &reply, &error);
  if (r < 0) return failure(r, error.error, reason, size);
  int handed = -1;
  if (sd_bus_message_read(reply.message, "h", &handed) < 0 || handed < 0) {
    snprintf(reason, size, "an answer without a descriptor");
    return UDisksStatus::kFailed;
  }
  // The descriptor belongs to the reply; ours is a copy.
  *fd = fcntl(handed, F_DUPFD_CLOEXEC, 3);
  // The copy is numbered 3 or higher, so it cannot take the place of a closed standard stream. The
  // caller owns it and closes it; the reply's own descriptor goes with the reply.
  if (*fd < 0) {
    snprintf(reason, size, "%s", strerror(errno));
    return UDisksStatus::kFailed;
  }
  return UDisksStatus::kOk;
}

const UDisksService kSystemService = {sd_describe, sd_open_device};
const UDisksService* g_udisks_service = &kSystemService;

}  // namespace

const UDisksService& system_udisks_service() { return kSystemService; }

// Keeps only the pointer, so `service` must live until another one is installed. The pointer is
// never null, which udisks_service() relies on.
void set_udisks_service(const UDisksService* service) {
  g_udisks_service = service != nullptr ? service : &kSystemService;
}

const UDisksService& udisks_service() { return *g_udisks_service; }
