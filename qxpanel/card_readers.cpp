/*
 * Asks UDisks2 on the system bus for its object tree and turns it into a list of removable drives
 * with their disks, stable names and mounted file systems. CardReaderList keeps such a list
 * current without blocking: bus signals start a timer, the timer calls refresh(), and the reply
 * replaces the list and emits changed(). findCardReader() and unmountFileSystem() each make a
 * single request and wait for its answer in a local event loop.
 */
#include "qxpanel/card_readers.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kPartition = QStringLiteral("org.freedesktop.UDisks2.Partition");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");

constexpr int kSettleMs = 100;
constexpr int kCallTimeoutMs = 5000;

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

}  // namespace

// These macros specialise a Qt template and must stand at global scope, so the unnamed namespace
// is closed before them and reopened after.
Q_DECLARE_METATYPE(Interfaces)
Q_DECLARE_METATYPE(ManagedObjects)

namespace {

// Must run before a reply is converted to ManagedObjects, so the constructor and findCardReader()
// both call it first. The static initialiser does the work once, however often that happens.
void registerTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    return true;
  }();
  (void)registered;
}

// A byte-string property ("ay") without its terminating NUL.
QString bytesText(const QVariant& value) {
  QByteArray bytes = value.toByteArray();
  // A value still packed as a QDBusArgument is unpacked here; a plain QByteArray is kept as it is.
  if (value.canConvert<QDBusArgument>()) bytes = qdbus_cast<QByteArray>(value.value<QDBusArgument>());
  const qsizetype end = bytes.indexOf('\0');
  return QString::fromLocal8Bit(end >= 0 ? bytes.left(end) : bytes);
}

// A list of byte strings ("aay").
QStringList bytesTexts(const QVariant& value) {
  QByteArrayList list = value.value<QByteArrayList>();
  if (value.canConvert<QDBusArgument>()) list = qdbus_cast<QByteArrayList>(value.value<QDBusArgument>());
  QStringList texts;
  for (const QByteArray& bytes : list) texts.append(bytesText(bytes));
  return texts;
}

QString objectPath(const QVariant& value) { return value.value<QDBusObjectPath>().path(); }

// Goes over the objects once per removable drive to find its whole disk, then again to collect the
// file systems on that disk and its partitions.
QList<CardReaderDrive> drivesOf(const ManagedObjects& objects) {
  QList<CardReaderDrive> drives;
  for (auto drive = objects.begin(); drive != objects.end(); ++drive) {
    if (!drive->contains(kDrive)) continue;
    const QVariantMap properties = drive->value(kDrive);
    // Either flag is enough, and a missing property reads as false.
    if (!properties.value(QStringLiteral("Removable")).toBool() &&
        !properties.value(QStringLiteral("MediaRemovable")).toBool())
      continue;
    CardReaderDrive reader;
    reader.vendor = properties.value(QStringLiteral("Vendor")).toString().trimmed();
    reader.model = properties.value(QStringLiteral("Model")).toString().trimmed();
    reader.media = properties.value(QStringLiteral("MediaAvailable")).toBool();
    reader.size = properties.value(QStringLiteral("Size")).toULongLong();
    QString disk;
    for (auto block = objects.begin(); block != objects.end(); ++block) {
      // Only the whole disk will do: a block object that also has the partition interface is a
      // part of one.
      if (!block->contains(kBlock) || block->contains(kPartition)) continue;
      const QVariantMap blockProperties = block->value(kBlock);
      if (objectPath(blockProperties.value(QStringLiteral("Drive"))) != drive.key().path()) continue;
      disk = block.key().path();
      reader.device = bytesText(blockProperties.value(QStringLiteral("Device")));
      // The device path serves as the name unless a by-id link follows; the first such link wins.
      reader.stableName = reader.device;
      for (const QString& link : bytesTexts(blockProperties.value(QStringLiteral("Symlinks")))) {
        if (link.contains(QStringLiteral("/by-id/"))) {
          reader.stableName = link;
          break;
        }
      }
      // The drive's own size comes first; the disk's size fills in when the drive reports a medium
      // but a size of 0.
      if (reader.size == 0 && reader.media) reader.size = blockProperties.value(QStringLiteral("Size")).toULongLong();
      break;
    }
    if (disk.isEmpty()) continue;  // its disk has not come yet
    for (auto part = objects.begin(); part != objects.end(); ++part) {
      // The disk itself counts too, for a card formatted without a partition table. An object that
      // is no partition yields an empty table path, which cannot match because disk is not empty
      // here.
      const bool ours =
          part.key().path() == disk || objectPath(part->value(kPartition).value(QStringLiteral("Table"))) == disk;
      if (!ours || !part->contains(kFilesystem)) continue;
      const QStringList points = bytesTexts(part->value(kFilesystem).value(QStringLiteral("MountPoints")));
      // One entry per mount point: a file system mounted in two places appears twice, an unmounted
      // one not at all.
      for (const QString& point : points) {
        reader.mounted.append(
            {part.key().path(), bytesText(part->value(kBlock).value(QStringLiteral("Device"))), point});
      }
    }
    drives.append(reader);
  }
  return drives;
}

QDBusMessage managedObjectsCall() {
  return QDBusMessage::createMethodCall(kService, kRoot, kObjectManager, QStringLiteral("GetManagedObjects"));
}

// Waits for the call's answer, the window drawing meanwhile.
void waitForAnswer(QDBusPendingCallWatcher& watcher) {
  QEventLoop loop;
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
  // The loop is entered only while the answer is outstanding, as otherwise no later signal might
  // end it. User input is held back meanwhile.
  if (!watcher.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

// "Generic", "SD/MMC Reader", 2097152 bytes and /dev/sdb give "Generic SD/MMC Reader, 2.0 MiB,
// /dev/sdb", with the decimal sign of the system's locale.
QString cardReaderText(const CardReaderDrive& drive) {
  QString name = (drive.vendor + QLatin1Char(' ') + drive.model).trimmed();
  if (name.isEmpty()) name = QStringLiteral("Card reader");
  const QString size = drive.media
                           ? QLocale::system().formattedDataSize(qint64(drive.size), 1, QLocale::DataSizeIecFormat)
                           : QStringLiteral("no card");
  return QStringLiteral("%1, %2, %3").arg(name, size, drive.device);
}

CardReaderList::CardReaderList(QObject* parent) : QObject(parent) {
  registerTypes();
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, &CardReaderList::refresh);
  QDBusConnection bus = QDBusConnection::systemBus();
  if (bus.isConnected()) {
    // The slot is looked up by its name at run time, so serviceSignal() must remain a slot. It
    // takes no arguments and so fits signals that carry different ones.
    for (const char* name : {"InterfacesAdded", "InterfacesRemoved"})
      bus.connect(kService, kRoot, kObjectManager, QString::fromLatin1(name), this, SLOT(serviceSignal()));
    // A card put in or taken out changes the drive's properties.
    bus.connect(kService, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), this, SLOT(serviceSignal()));
    // Reports the service starting or stopping, so the list also follows UDisks2 itself.
    auto* watcher = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &CardReaderList::serviceSignal);
  }
  // Comes after the subscriptions, so a change during the first call still leads to another
  // refresh.
  refresh();
}

// Restarts a running timer: signals at 0, 40 and 90 ms lead to one refresh, at about 190 ms.
void CardReaderList::serviceSignal() { settle_.start(); }

void CardReaderList::refresh() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    answered_ = false;
    problem_ = bus.lastError().message();
    if (problem_.isEmpty()) problem_ = QStringLiteral("no system bus");
    drives_.clear();
    emit changed();
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(managedObjectsCall(), kCallTimeoutMs), this);
  // With this as context, an answer that arrives after the list is destroyed is not delivered to
  // the lambda.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    // Deleted later because the watcher is still emitting its signal here.
    call->deleteLater();
    const QDBusPendingReply<ManagedObjects> reply = *call;
    answered_ = !reply.isError();
    problem_ = reply.isError() ? reply.error().message() : QString();
    drives_ = reply.isError() ? QList<CardReaderDrive>() : drivesOf(reply.value());
    emit changed();
  });
}

std::optional<CardReaderDrive> findCardReader(const QString& name) {
  registerTypes();
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusPendingCallWatcher watcher(bus.asyncCall(managedObjectsCall(), kCallTimeoutMs));
  waitForAnswer(watcher);
  const QDBusPendingReply<ManagedObjects> reply = watcher;
  if (reply.isError()) return std::nullopt;
  // Resolves a by-id link to its device path. The result is empty when the path does not exist,
  // hence the check below, without which it would match a drive with an empty device.
  const QString device = QFileInfo(name).canonicalFilePath();
  for (const CardReaderDrive& drive : drivesOf(reply.value())) {
    if (drive.stableName == name || drive.device == name || (!device.isEmpty() && drive.device == device)) return drive;
  }
  return std::nullopt;
}

QString unmountFileSystem(const MountedFileSystem& fileSystem) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, fileSystem.object, kFilesystem, QStringLiteral("Unmount"));
  call.setArguments({QVariantMap()});
  // Lets the service have the user asked for authorization, which can take a while; the call below
  // waits up to 120000 ms instead of kCallTimeoutMs.
  call.setInteractiveAuthorizationAllowed(true);
  QDBusPendingCallWatcher watcher(QDBusConnection::systemBus().asyncCall(call, 120000));
  waitForAnswer(watcher);
  const QDBusPendingReply<> reply = watcher;
  // Success gives an empty string, an error its message.
  return reply.isError() ? reply.error().message() : QString();
}
