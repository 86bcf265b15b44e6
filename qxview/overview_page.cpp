/*
 * Turns a record file's summary into one HTML string, section by section in a fixed order, and
 * parses the record links that string carries. overviewPage() appends to a single text; its capped
 * lists go through listTable(), which takes the rows from a callback and lets more() state the
 * remainder. recordLink() writes the links and overviewLinkRecord() reads them back, so the two
 * must agree on their form. Paths, recording parameters and the comment are HTML-escaped before
 * they enter the markup.
 */
#include "qxview/overview_page.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>

#include "qxview/shown_text.h"

using recordfile::FileKind;

namespace {

// There is no class here to lend a translation context, so it is named by hand; the literals keep
// their %1 places for arg() to fill after translation.
QString tr(const char* text) { return QCoreApplication::translate("OverviewPage", text); }

// The path arrives as raw bytes, so it is decoded by the platform's rule for file names before it
// is escaped.
QString fileName(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)).toHtmlEscaped(); }

// arg() replaces both %1 at once, so the target and the visible number cannot differ.
QString recordLink(uint64_t record) { return QStringLiteral("<a href=\"record:%1\">%1</a>").arg(record); }

// "... and N more." under a table that shows `shown` of `total` rows.
QString more(uint64_t total, size_t shown) {
  // The comparison also guards the unsigned subtraction: 129708 in total with 100 shown gives
  // 129608, while equal numbers give no line at all.
  return total > shown ? tr("<p>... and %1 more.</p>").arg(total - shown) : QString();
}

// One of the overview's lists: the table opened by `head` (its heading
// row), a row(i, item) for each of the first kOverviewRows items, and what
// is left of `total` below it.
template <typename Item, typename Row>
QString listTable(const QString& head, const std::vector<Item>& items, uint64_t total, Row row) {
  QString text = head;
  // The list itself may be shorter than `total`, so the rows are bounded by the list and the
  // remainder is counted from `total`.
  const size_t shown = std::min(items.size(), kOverviewRows);
  for (size_t i = 0; i < shown; ++i) text += row(i, items[i]);
  // Closes the table that `head` left open; the "more" paragraph has to come after it.
  return text + QStringLiteral("</table>") + more(total, shown);
}

}  // namespace

// Gives nullopt for a foreign link, for "record:" without a number and for trailing characters as
// in "record:12x".
std::optional<uint64_t> overviewLinkRecord(const QString& link) {
  if (!link.startsWith(QLatin1String("record:"))) return std::nullopt;
  bool ok = false;
  // 7 is the length of "record:". The number is read as 64 bits, so 4294967296 comes through
  // whole.
  const qulonglong record = link.mid(7).toULongLong(&ok);
  if (!ok) return std::nullopt;
  return uint64_t(record);
}

// Warnings come first, then the tables, then the texts. Headings with their totals stand even at
// zero, except for the counter gaps, whose whole section is left out.
QString overviewPage(const recordfile::Overview& o, const QString& path, recordfile::TextEncoding encoding) {
  QString text;
  text += tr("<h3>%1</h3>").arg(path.toHtmlEscaped());
  text += tr("<p>%1 file, %2 bytes, %3 records.</p>")
              .arg(QString::fromLatin1(recordfile::file_kind_name(o.kind).data()))
              .arg(o.file_size)
              .arg(o.records);
  // This warning and the next exclude each other: without a start record, a missing end record is
  // not reported as well.
  if (o.kind == FileKind::binary && !o.has_start)
    text += tr("<p><b>This is no record file: it does not begin with the start-of-file record.</b></p>");
  if (o.kind == FileKind::binary && o.has_start && !o.has_end)
    text += tr("<p><b>The file has no end-of-file record: it was cut short, or the reading failed.</b></p>");
  // Independent of the warnings above, so a file can show several of them together.
  if (o.tail_bytes > 0) text += tr("<p><b>%1 bytes at the end form no record.</b></p>").arg(o.tail_bytes);
  if (o.cut) text += tr("<p><b>The file was cut while it was read: what lies past its new end is missing.</b></p>");
  if (o.kind != FileKind::binary)
    text += tr("<p>An ascii listing or a raw file holds no records to list: see the Stream and the Plot.</p>");

  text += tr("<h4>Records</h4><table border=\"1\" cellpadding=\"3\"><tr><th>Type</th><th>Records</th></tr>");
  // Not capped by kOverviewRows: there is one row for each entry of type_counts.
  for (const auto& [type, count] : o.type_counts)
    text += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>")
                .arg(QString::fromStdString(recordfile::record_type_name(type)).toHtmlEscaped())
                .arg(count);
  text += QStringLiteral("</table>");
  text += tr("<p>DATA bytes: %1</p>").arg(o.data_bytes);

  text += tr("<h4>Sessions: %1</h4>").arg(o.session_total);
  // With an empty list only the heading remains, without an empty table under it.
  if (!o.sessions.empty()) {
    text += listTable(tr("<table border=\"1\" cellpadding=\"3\"><tr><th>Session</th><th>Record</th><th>Offset</th>"
                         "<th>Logger</th></tr>"),
                      o.sessions, o.session_total, [](size_t i, const recordfile::Session& s) {
                        // `i` counts from 0 in listTable(), so sessions are numbered from 1.
                        return QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>V%4.%5</td></tr>")
                            .arg(i + 1)
                            .arg(recordLink(s.record))
                            .arg(s.offset)
                            .arg(s.major())
                            .arg(s.minor());
                      });
  }
  text += tr("<h4>CTRL errors: %1</h4>").arg(o.error_total);
  if (!o.errors.empty()) {
    text += listTable(tr("<table border=\"1\" cellpadding=\"3\"><tr><th>Error</th><th>Record</th><th>Offset</th></tr>"),
                      o.errors, o.error_total, [](size_t, const recordfile::CtrlError& e) {
                        return QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                            .arg(e.number)
                            .arg(recordLink(e.record))
                            .arg(e.offset);
                      });
  }
  text += tr("<h4>Damaged regions: %1</h4>").arg(o.bad_total);
  text += tr("<p>CRC mismatch: %1, length past the end of the file: %2, unknown type: %3</p>")
              .arg(o.crc_mismatches)
              .arg(o.past_end)
              .arg(o.unknown_types);
  if (!o.bad_records.empty()) {
    text += listTable(
        tr("<table border=\"1\" cellpadding=\"3\"><tr><th>Record</th><th>Offset</th><th>Bytes</th><th>Fault</th></tr>"),
        o.bad_records, o.bad_total, [](size_t, const recordfile::BadRecord& b) {
          return QStringLiteral("<tr><td>%1</td><td>%2</td><td align=\"right\">%3</td><td>%4</td></tr>")
              .arg(recordLink(b.record))
              .arg(b.offset)
              .arg(b.bytes)
              .arg(QString::fromStdString(recordfile::bad_record_reason(b.flags)).toHtmlEscaped());
        });
  }
  // Tests the total, not the list, and covers the heading too.
  if (o.counter_gap_total > 0) {
    text += tr("<h4>Counter gaps: %1</h4>").arg(o.counter_gap_total);
    text += listTable(tr("<table border=\"1\" cellpadding=\"3\"><tr><th>Record</th><th>Offset</th><th>Counter</th>"
                         "<th>Before it</th></tr>"),
                      o.counter_gaps, o.counter_gap_total, [](size_t, const recordfile::CounterGap& g) {
                        return QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                            .arg(recordLink(g.record))
                            .arg(g.offset)
                            .arg(g.counter)
                            .arg(g.previous);
                      });
  }
  text += tr("<h4>Recording parameters</h4>");
  // has_options tells an absent record from an empty text: the latter gives an empty block, not
  // "None in the file."
  if (o.has_options) {
    if (!o.options_path.empty()) text += tr("<p>From %1:</p>").arg(fileName(o.options_path));
    // shownLines() works on the plain text and the escaping comes last, so the markup holds no raw
    // "<" or "&" from the file. The pre block keeps the line breaks.
    text += QStringLiteral("<pre>%1</pre>").arg(shownLines(o.options, encoding).toHtmlEscaped());
  } else {
    text += tr("<p>None in the file.</p>");
  }
  text += tr("<h4>Comment</h4>");
  // Unlike the parameters, an empty comment counts as none.
  if (o.has_comment && !o.comment.empty()) {
    if (!o.comment_path.empty()) text += tr("<p>From %1:</p>").arg(fileName(o.comment_path));
    text += QStringLiteral("<pre>%1</pre>").arg(shownLines(o.comment, encoding).toHtmlEscaped());
  } else {
    text += tr("<p>None.</p>");
  }
  return text;
}
