/*
 * Records the proposal before looking for an answer, so cancelled questions are listed too.
 */
#include "qxpanel/save_file_dialog_fake.h"

std::optional<QString> FakeSaveFileDialog::choose(QWidget*, const QString& name) {
  proposed << name;
  if (answers.isEmpty()) return std::nullopt;
  const QString answer = answers.takeFirst();
  if (answer.isNull()) return std::nullopt;
  return answer;
}
