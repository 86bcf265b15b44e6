// The Overview tab's page: a record file's overview as HTML for a
// QTextBrowser, built without a window. The tables of sessions, CTRL
// errors, damaged regions and counter gaps show their first kOverviewRows
// rows, with the
// real totals in the headings and the "more" lines; each record number is
// a link "record:N" that the window follows to the record.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "recordfile/overview.h"
#include "recordfile/text_encoding.h"

// Rows of each table: a card of a million short sessions would otherwise
// make a page of a million rows (and of a gigabyte); the Records tab's
// filters reach every one of them.
constexpr size_t kOverviewRows = 100;

// Texts of the file (recording parameters, comment) are shown by `encoding`.
QString overviewPage(const recordfile::Overview& overview, const QString& path,
                     recordfile::TextEncoding encoding = recordfile::TextEncoding::utf8);

// The record number of a link of the page, if it is one.
std::optional<uint64_t> overviewLinkRecord(const QString& link);
