#include "repository/CVersionInfo.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace nsKORRepository {

namespace {

// The contents of the version record's section of the ELF file at `path`.
std::optional<QByteArray> ReadVersionSection(const QString& path) {
  if (elf_version(EV_CURRENT) == EV_NONE) return std::nullopt;
  // Not blocking: opening a FIFO for reading would wait for a writer. Only
  // a regular file is read (a FIFO or a device could never end).
  const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::optional<QByteArray> contents;
  Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
  std::size_t names = 0;
  if (elf && elf_kind(elf) == ELF_K_ELF && elf_getshdrstrndx(elf, &names) == 0) {
    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
      GElf_Shdr header;
      if (!gelf_getshdr(section, &header) || header.sh_type != SHT_PROGBITS) continue;
      const char* name = elf_strptr(elf, names, header.sh_name);
      if (!name || std::strcmp(name, QX_VERSION_SECTION) != 0) continue;
      if (const Elf_Data* data = elf_rawdata(section, nullptr); data && data->d_buf) {
        contents = QByteArray(static_cast<const char*>(data->d_buf), static_cast<qsizetype>(data->d_size));
      }
      break;
    }
  }
  elf_end(elf);
  close(fd);
  return contents;
}

// "a.b.c.d", each a decimal number of 0 to 65535.
std::optional<std::array<quint16, 4>> ParseVersion(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return std::nullopt;
  std::array<quint16, 4> numbers{};
  for (int i = 0; i < 4; ++i) {
    const QString& part = parts[i];
    const bool digits = std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // The empty test is needed because all_of is true for no characters. Five digits cannot
    // overflow toUInt, so "65536" gets as far as the range test and fails there, while "00007"
    // passes as 7.
    if (part.isEmpty() || part.size() > 5 || !digits || part.toUInt() > 0xFFFF) return std::nullopt;
    numbers[i] = static_cast<quint16>(part.toUInt());
  }
  return numbers;
}

}  // namespace

// The result is dropped: without a readable record the version stays all 0 and the texts empty.
CVersionInfo::CVersionInfo() { ReadVersion(QStringLiteral("/proc/self/exe")); }

CVersionInfo::~CVersionInfo() = default;

bool CVersionInfo::ReadVersion(const QString& path) {
  const std::optional<QByteArray> section = ReadVersionSection(path);
  if (!section) return false;
  // The magic and the fields, each ended by a NUL; what follows the last
  // one may only be NULs.
  QList<QByteArray> texts = section->split('\0');
  // Splitting gives one piece more than there are NULs, hence the last + 1: a record whose final
  // field lacks its NUL comes out one piece short and is refused.
  if (texts.size() < 1 + QX_VERSION_FIELDS + 1 || texts[0] != QX_VERSION_MAGIC) return false;
  for (qsizetype i = 1 + QX_VERSION_FIELDS; i < texts.size(); ++i) {
    if (!texts[i].isEmpty()) return false;
  }
  QStringList fields;
  for (int i = 0; i < QX_VERSION_FIELDS; ++i) fields << QString::fromUtf8(texts[1 + i]);
  const auto version = ParseVersion(fields[QX_FILE_VERSION]);
  if (!version) return false;
  m_fileVersion = *version;
  m_fields = fields;
  return true;
}

QString CVersionInfo::VersionText(int parts) const {
  if (m_fields.isEmpty()) return QString();
  const auto& v = m_fileVersion;
  switch (parts) {
    case 4: return QString::asprintf("%i.%i.%i.%i", v[0], v[1], v[2], v[3]);
    case 3: return QString::asprintf("%i.%i.%i", v[0], v[1], v[2]);
    case 2: return QString::asprintf("%i.%i", v[0], v[1]);
    default: return QString();
  }
}

QString CVersionInfo::Banner() const {
  return QStringLiteral("%1 %2 (%3)").arg(Text(QX_INTERNAL_NAME), VersionText(4), Text(QX_FILE_DESCRIPTION));
}

}  // namespace nsKORRepository
