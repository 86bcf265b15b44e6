/*
 * Turns the search widgets into queries for a background runner and reports its hits as records or
 * stream lines. startSearch asks for the first hit and for the total at once; the answers come
 * back by signal in either order, and the handlers settle the label between them. They share
 * currentHit_: -1 means the next find starts afresh, 0 that the first hit is awaited, 1 that hit_
 * holds a hit. setDocument has to supply a document first, as without a runner the searches return
 * at once.
 */
#include "qxview/search_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "qxview/record_document.h"
#include "qxview/records_model.h"
#include "qxview/search_runner.h"

CSearchBar::CSearchBar(const Widgets& widgets, QObject* parent) : QObject(parent), ui(widgets) {
  connect(ui.findNextButton, &QPushButton::clicked, this, &CSearchBar::findNext);
  connect(ui.findPreviousButton, &QPushButton::clicked, this, &CSearchBar::findPrevious);
  connect(ui.searchEdit, &QLineEdit::returnPressed, this, &CSearchBar::startSearch);
  // Another query: the next Find Next starts it from the beginning.
  connect(ui.searchEdit, &QLineEdit::textChanged, this, [this] { currentHit_ = -1; });
  connect(ui.searchModeBox, &QComboBox::currentIndexChanged, this, [this] { currentHit_ = -1; });
  connect(ui.searchScopeBox, &QComboBox::currentIndexChanged, this, [this] { currentHit_ = -1; });
  connect(ui.ignoreCaseBox, &QCheckBox::toggled, this, [this] { currentHit_ = -1; });
}

// Both pointers are kept, not owned, so call this again, with null if need be, before they go
// away. The runner is bound to one document's index and is therefore replaced along with it.
void CSearchBar::setDocument(const CRecordDocument* document, const CRecordsModel* records) {
  delete search_;
  search_ = nullptr;
  document_ = document;
  recordsModel_ = records;
  currentHit_ = -1;
  if (!document_) {
    ui.hitCountLabel->clear();
    return;
  }
  search_ = new CSearchRunner(document_->index(), this);
  search_->setProgressBar(ui.searchProgress);
  connect(search_, &CSearchRunner::found, this, &CSearchBar::hitFound);
  connect(search_, &CSearchRunner::notFound, this, &CSearchBar::hitNotFound);
  connect(search_, &CSearchRunner::counted, this, &CSearchBar::searchDone);
  // A file without records is searched in its stream only.
  const bool binary = document_->kind() == recordfile::FileKind::binary;
  ui.searchScopeBox->setCurrentIndex(binary ? 0 : 1);
  ui.searchScopeBox->setEnabled(binary);
}

void CSearchBar::focusSearch() {
  ui.searchEdit->setFocus();
  ui.searchEdit->selectAll();
}

// Empty as soon as the query is edited, since that sets currentHit_ to -1, and for hits in the
// stream.
std::optional<recordfile::SearchHit> CSearchBar::recordHit() const {
  if (currentHit_ != 1 || inStream()) return std::nullopt;
  return hit_;
}

bool CSearchBar::inStream() const { return ui.searchScopeBox->currentIndex() == 1; }

recordfile::SearchQuery CSearchBar::query() const {
  recordfile::SearchQuery q;
  static const recordfile::SearchKind kinds[] = {recordfile::SearchKind::text, recordfile::SearchKind::hex,
                                                 recordfile::SearchKind::regex};
  // The array follows the order of the entries in the mode box, so change both together. The clamp
  // turns the -1 of a box without a selection into 0, text.
  q.kind = kinds[std::clamp(ui.searchModeBox->currentIndex(), 0, 2)];
  q.scope = inStream() ? recordfile::SearchScope::stream : recordfile::SearchScope::records;
  q.pattern = ui.searchEdit->text().toStdString();
  q.ignore_case = ui.ignoreCaseBox->isChecked();
  return q;
}

void CSearchBar::startSearch() {
  if (!search_) return;
  if (!document_->ready()) {
    ui.hitCountLabel->setText(tr("The file is still being read."));
    return;
  }
  QString error;
  if (!search_->setQuery(query(), &error)) {
    ui.hitCountLabel->setText(error);
    return;
  }
  // Reset before the runner is asked: hitFound adds step_ to probeNumber_, so the first hit
  // becomes 0 + 1 = 1. A hitCount_ of -1 means not counted yet.
  currentHit_ = 0;
  hitCount_ = -1;
  noneShown_ = false;
  probe_ = recordfile::SearchHit{};
  probeNumber_ = 0;
  step_ = 1;
  ui.hitCountLabel->setText(tr("Searching..."));
  // Asked directly, not through searchOn, which would start at offset 1 and miss a hit at the very
  // beginning.
  search_->next(recordfile::SearchPlace{0, 0});
  search_->count();
}

void CSearchBar::findNext() { findAgain(1); }

void CSearchBar::findPrevious() { findAgain(-1); }

void CSearchBar::findAgain(int step) {
  if (!search_) return;
  if (currentHit_ < 0 || !search_->hasQuery()) return startSearch();
  // The probe travels while hit_ stays put, so a search that finds nothing further leaves the
  // current hit and its number intact.
  probe_ = hit_;
  probeNumber_ = hitNumber_;
  step_ = step;
  searchOn(hit_);
}

void CSearchBar::searchOn(const recordfile::SearchHit& from) {
  if (step_ > 0) {
    // Resumes one past the hit's start, not past its end, so a hit that overlaps it is not
    // skipped: from offset 10 it goes on at 11. Backwards, the hit's own offset is the bound.
    search_->next(recordfile::SearchPlace{from.record, from.offset + 1});
  } else {
    search_->previous(recordfile::SearchPlace{from.record, from.offset});
  }
}

void CSearchBar::hitFound(quint64 record, quint32 offset, quint64 length) {
  probe_ = recordfile::SearchHit{record, offset, length};
  // Hidden hits are numbered too, in step with the total: from hit 3, with the fourth hidden, the
  // next one shown is hit 5.
  probeNumber_ += step_;
  if (!inStream() && recordsModel_->rowOf(record) < 0) {
    // The Type or Session filter hides the record: the filters stay, and
    // the search goes on in the same direction.
    emit message(tr("Hits in records that the filters hide are passed over."), 5000);
    searchOn(probe_);
    return;
  }
  hit_ = probe_;
  hitNumber_ = probeNumber_;
  currentHit_ = 1;
  if (inStream()) {
    const recordfile::LineIndex* lines = document_->lines();
    // UINT64_MAX stands for no known line when the document has no line index, so receivers of
    // lineHitFound must expect it.
    const uint64_t line = lines ? lines->line_at(record, offset) : UINT64_MAX;
    emit lineHitFound(line);
  } else {
    emit recordHitFound(record);
  }
  showHitCount();
}

void CSearchBar::hitNotFound(bool cut) {
  if (cut) {
    ui.hitCountLabel->setText(tr("The file was cut while it was searched."));
  } else if (currentHit_ == 0) {
    // Only hits that the filters hide, if the count finds any.
    currentHit_ = -1;
    // If the total is still out, the label says "Not found" for now; this flag lets searchDone
    // correct it once hidden hits are counted.
    noneShown_ = true;
    ui.hitCountLabel->setText(hitCount_ > 0 ? tr("Not found in the records shown") : tr("Not found"));
  } else {
    emit message(step_ > 0 ? tr("No further hit.") : tr("No hit before this one."), 3000);
  }
}

// The total may come before the first hit; then no branch applies and the label stays until
// hitFound writes it. searchFinished is emitted in every case, so it does not mean that a hit is
// shown.
void CSearchBar::searchDone(qint64 hits) {
  hitCount_ = hits;
  if (hits == 0) {
    ui.hitCountLabel->setText(tr("Not found"));
  } else if (noneShown_) {
    ui.hitCountLabel->setText(tr("Not found in the records shown"));
  } else if (currentHit_ == 1) {
    showHitCount();
  }
  emit searchFinished(hits);
}

// "hit 3 of 31" once the hits are counted, "hit 3" before.
void CSearchBar::showHitCount() {
  if (hitCount_ < 0) {
    ui.hitCountLabel->setText(tr("hit %1").arg(hitNumber_));
  } else {
    ui.hitCountLabel->setText(tr("hit %1 of %2").arg(hitNumber_).arg(hitCount_));
  }
}
