// The card readers present, as the UDisks2 service shows them on the
// system bus (QtDBus): drives that take removable media, with their
// whole disk's device, stable name and mounted file systems.
//
//   CardReaderList readers;            // asks at once, and again whenever
//   connect(&readers, &CardReaderList::changed, ...);   // a reader or card comes or goes
//   for (const CardReaderDrive& drive : readers.drives()) ...
//
// The card code opens the disks itself (through sd-bus, cardaccess/);
// this side only lists them and unmounts a card's file system when the
// user agrees.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

struct MountedFileSystem {
  QString object;  // its UDisks2 object, for Filesystem.Unmount
  QString device;  // /dev/sdb1
  QString mountPoint;
};

struct CardReaderDrive {
  QString vendor;
  QString model;
  bool media = false;  // a card is in it
  quint64 size = 0;    // the card's size in bytes
  QString device;      // the whole disk: /dev/sdb
  QString stableName;  // /dev/disk/by-id/..., else the device
  QList<MountedFileSystem> mounted;
};

// "Generic SD/MMC Reader, 1.9 GiB, /dev/sdb"; "no card" for the size.
QString cardReaderText(const CardReaderDrive& drive);

class CardReaderList : public QObject {
  Q_OBJECT

 public:
  explicit CardReaderList(QObject* parent = nullptr);

  const QList<CardReaderDrive>& drives() const { return drives_; }
  // False while no answer has come, and when the service did not answer.
  bool answered() const { return answered_; }
  // Why the service did not answer (its error), empty when it did.
  const QString& problem() const { return problem_; }

 signals:
  void changed();

 private slots:
  void refresh();
  void serviceSignal();

 private:
  QList<CardReaderDrive> drives_;
  bool answered_ = false;
  QString problem_;
  QTimer settle_;  // a reader comes as several objects: one refresh for them
};

// The drive present whose stable name or device is `name` (links
// followed); asks the service and waits for the answer, the window drawing
// meanwhile. Nothing when it is not there or the service does not answer.
std::optional<CardReaderDrive> findCardReader(const QString& name);

// Filesystem.Unmount of `fileSystem`; empty when done, else the service's
// reason.
QString unmountFileSystem(const MountedFileSystem& fileSystem);
