/*
 * Builds one text from a record's header line, hex dump and readable text, and turns a hit's byte
 * range into character ranges of that text. The start of each part is noted while the text grows,
 * since the marks are counted from there.
 */
#include "qxview/record_detail.h"

#include <QCoreApplication>
#include <algorithm>

#include "cardformat/record_format.h"
#include "qxview/records_model.h"
#include "qxview/shown_text.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("RecordDetail", text); }

}  // namespace

RecordDetail recordDetail(uint64_t number, const recordfile::Record& record, recordfile::TextEncoding encoding,
                          std::optional<DataRange> hit) {
  const recordfile::RecordInfo& info = record.info;
  RecordDetail detail;
  QString& text = detail.text;
  text = tr("Record %1 at offset %2: type %3 (%4), length %5, counter %6, crc 0x%7 (%8)\n")
             .arg(number)
             .arg(info.offset)
             .arg(info.type)
             .arg(QString::fromStdString(recordfile::record_type_name(info.type)))
             .arg(info.length)
             .arg(info.counter)
             .arg(info.crc, 4, 16, QLatin1Char('0'))
             .arg(info.crc_ok() ? tr("ok") : tr("mismatch"));
  if (info.flags & recordfile::kFlagPastEnd)
    text += tr("Its length runs past the end of the file: %1 of %2 bytes are there.\n")
                .arg(info.available)
                .arg(info.length);
  if (info.type == kRecordCtrl) text += tr("Control text: %1\n").arg(ctrlText(record));
  text += QLatin1Char('\n');
  const qsizetype dumpStart = text.size();
  const size_t size = record.data.size();
  text += hexDump(record.data.data(), size);
  text += QLatin1Char('\n');
  const qsizetype textStart = text.size();
  // Holds the place in the shown text where each byte begins. starts[end] is read below with `end`
  // up to `size`, so an entry after the last byte is needed too.
  std::vector<qsizetype> starts;
  text += shownText(record.data.data(), size, encoding, &starts);

  // A hit that starts past the data, which includes any hit in an empty record, leaves the text
  // without marks.
  if (!hit || hit->offset >= size || hit->length == 0) return detail;
  const size_t begin = hit->offset;
  const size_t end = size_t(std::min<uint64_t>(begin + hit->length, size));
  for (size_t line = begin / 16 * 16; line < end; line += 16) {
    const size_t first = std::max(line, begin);
    const size_t last = std::min(line + 16, end) - 1;
    detail.marks.emplace_back(dumpStart + hexDumpPlace(first).hex, dumpStart + hexDumpPlace(last).hex + 2);
    detail.marks.emplace_back(dumpStart + hexDumpPlace(first).text, dumpStart + hexDumpPlace(last).text + 1);
  }
  detail.marks.emplace_back(textStart + starts[begin], textStart + starts[end]);
  return detail;
}
