'''A stand-in for the UDisks2 service, for the tests: a python-dbusmock
template that serves card readers (USB drives with removable media) whose
disks are block devices the test made (loop devices), on the system bus of
the test's own.

    python3 -m dbusmock --system --template sim/udisks/udisks_stand_in.py

The test adds and removes readers through the interface
org.quorvex.UDisksStandIn of /org/freedesktop/UDisks2:

    AddReader(s name, s device, s by_id, s options)
        name     the drive's object name (also its serial)
        device   the disk's node (/dev/loop3): Block.OpenDevice opens it,
                 as the service does, for whoever asks
        by_id    the stable name that Block.Symlinks lists
        options  "key=value" pairs parted by ";" (dbus-send can send
                 them): Vendor, Model; Removable=0 (a fixed disk),
                 MediaAvailable=0 (no card); MountPoint (a partition with a
                 mounted file system, which Filesystem.Unmount unmounts);
                 Refuse=1 (OpenDevice and Unmount answer NotAuthorized)
    RemoveReader(s name)
    SetMedia(s name, b available)

Each reader's drive and whole-disk block objects come and go with
ObjectManager.InterfacesAdded and InterfacesRemoved, and a changed medium
with PropertiesChanged, as the service does when a reader or a card comes
or goes.
'''

import os

import dbus
import dbus.service

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.quorvex.UDisksStandIn'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

BLOCK = 'org.freedesktop.UDisks2.Block'
PARTITION = 'org.freedesktop.UDisks2.Partition'
FILESYSTEM = 'org.freedesktop.UDisks2.Filesystem'
DRIVE = 'org.freedesktop.UDisks2.Drive'
NOT_AUTHORIZED = 'org.freedesktop.UDisks2.Error.NotAuthorized'

# What a block object's methods do; the code runs in the mock object with
# its arguments in `args`.
OPEN_DEVICE = '''
if {refuse}:
    raise dbus.exceptions.DBusException('Not authorized to perform operation', name={not_authorized!r})
flags = int(args[1].get('flags', 0))
if flags & ~(os.O_EXCL | os.O_SYNC | os.O_DSYNC | os.O_DIRECT | os.O_CLOEXEC):
    raise dbus.exceptions.DBusException('Unsupported flags', name='org.freedesktop.UDisks2.Error.Failed')
modes = {{'r': os.O_RDONLY, 'w': os.O_WRONLY, 'rw': os.O_RDWR}}
fd = os.open({device!r}, modes[str(args[0])] | flags | os.O_CLOEXEC)
ret = dbus.types.UnixFd(fd)
os.close(fd)
'''

UNMOUNT = '''
if {refuse}:
    raise dbus.exceptions.DBusException('Not authorized to perform operation', name={not_authorized!r})
self.UpdateProperties({filesystem!r}, {{'MountPoints': dbus.Array([], signature='ay')}})
'''


def load(mock, parameters):
    mock.readers = {}


def bytes_of(text):
    return dbus.Array([dbus.Byte(b) for b in os.fsencode(text)] + [dbus.Byte(0)], signature='y')


def block_path(name):
    return MAIN_OBJ + '/block_devices/' + name


def parse_options(text):
    return dict(pair.split('=', 1) for pair in str(text).split(';') if '=' in pair)


@dbus.service.method(MAIN_IFACE, in_signature='ssss', out_signature='')
def AddReader(self, name, device, by_id, options):
    import dbusmock.mockobject
    options = parse_options(options)
    flag = lambda key: options.get(key, '1') != '0'
    drive = MAIN_OBJ + '/drives/' + name
    disk = block_path(name)
    refuse = options.get('Refuse', '0') != '0'
    media = flag('MediaAvailable')
    with open(device, 'rb') as node:
        size = node.seek(0, os.SEEK_END) if media else 0
    self.AddObject(drive, DRIVE, {
        'Vendor': dbus.String(options.get('Vendor', 'Generic')),
        'Model': dbus.String(options.get('Model', 'SD/MMC Reader')),
        'Serial': dbus.String(name),
        'Id': dbus.String('Generic-SD-MMC-Reader-' + name),
        'ConnectionBus': dbus.String('usb'),
        'Removable': dbus.Boolean(flag('Removable')),
        'MediaRemovable': dbus.Boolean(flag('Removable')),
        'MediaAvailable': dbus.Boolean(media),
        'Ejectable': dbus.Boolean(True),
        'Size': dbus.UInt64(size),
    }, [])
    methods = [('OpenDevice', 'sa{sv}', 'h',
                OPEN_DEVICE.format(refuse=refuse, not_authorized=NOT_AUTHORIZED, device=device))]
    self.AddObject(disk, BLOCK, {
        'Device': bytes_of(device),
        'PreferredDevice': bytes_of(device),
        'Symlinks': dbus.Array([bytes_of(by_id)], signature='ay'),
        'DeviceNumber': dbus.UInt64(os.stat(device).st_rdev),
        'Size': dbus.UInt64(size),
        'Drive': dbus.ObjectPath(drive),
        'HintSystem': dbus.Boolean(False),
    }, methods)
    objects = [disk, drive]
    mount_point = str(options.get('MountPoint', ''))
    if mount_point:
        partition = disk + '1'
        self.AddObject(partition, BLOCK, {
            'Device': bytes_of(device + 'p1'),
            'DeviceNumber': dbus.UInt64(0),
            'Drive': dbus.ObjectPath(drive),
            'Size': dbus.UInt64(size),
        }, [])
        part = dbusmock.mockobject.get_object(partition)
        part.AddProperties(PARTITION, {'Table': dbus.ObjectPath(disk), 'Number': dbus.UInt32(1)})
        part.AddProperties(FILESYSTEM, {'MountPoints': dbus.Array([bytes_of(mount_point)], signature='ay')})
        part.AddMethods(FILESYSTEM, [('Unmount', 'a{sv}', '', UNMOUNT.format(
            refuse=refuse, not_authorized=NOT_AUTHORIZED, filesystem=FILESYSTEM))])
        objects.insert(0, partition)
    self.readers[str(name)] = objects
    # dbusmock's AddObject leaves the signal to its caller.
    for path in objects:
        self.object_manager_emit_added(path)


@dbus.service.method(MAIN_IFACE, in_signature='s', out_signature='')
def RemoveReader(self, name):
    for path in self.readers.pop(str(name), []):
        self.object_manager_emit_removed(path)
        self.RemoveObject(path)


@dbus.service.method(MAIN_IFACE, in_signature='sb', out_signature='')
def SetMedia(self, name, available):
    import dbusmock.mockobject
    drive = dbusmock.mockobject.get_object(MAIN_OBJ + '/drives/' + name)
    drive.UpdateProperties(DRIVE, {'MediaAvailable': dbus.Boolean(available)})
