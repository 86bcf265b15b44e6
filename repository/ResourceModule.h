// The numbered resources of a program: texts by number and icons by number
// or by name. A program fills its table at start-up
// (ResourceModule::Program()); a library may keep a table of its own and
// hand it to the calls that look resources up. A number or name that the
// table does not hold is simply missing: every lookup can fail, and the
// callers fall back to their own defaults.
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <cstddef>
#include <optional>

namespace nsKORRepository {

class ResourceModule {
 public:
  // Adds or replaces a resource.
  void AddString(int number, const QString& text);
  void AddIcon(int number, const QIcon& icon);
  void AddIcon(const QString& name, const QIcon& icon);

  // The text numbered `number`, cut to `max_chars` characters; nullopt when
  // the table has none or only an empty one.
  std::optional<QString> String(int number, int max_chars) const;
  // The icon; a null QIcon when the table has none.
  QIcon Icon(int number) const;
  QIcon Icon(const QString& name) const;

  // The running program's own table (empty until the program fills it).
  static ResourceModule& Program();

 private:
  QHash<int, QString> strings_;
  QHash<int, QIcon> icons_by_number_;
  QHash<QString, QIcon> icons_by_name_;
};

// `module`, or the program's own table when `module` is null.
const ResourceModule& ModuleOrProgram(const ResourceModule* module);

// A text argument that is either a text or the number of a string resource
// (1 to 0xFFFF). A null pointer stands for string number 0, which no module
// holds: it is "none".
class ResourceText {
 public:
  ResourceText() = default;
  ResourceText(std::nullptr_t) {}
  ResourceText(const char* text) : is_number_(text == nullptr), text_(QString::fromUtf8(text)) {}
  ResourceText(const QString& text) : is_number_(false), text_(text) {}
  ResourceText(int string_number) : number_(string_number) {}

  bool is_none() const { return is_number_ && number_ == 0; }
  // The text, or the string resource from `module` (empty when missing),
  // cut to `max_chars` characters.
  QString Resolve(const ResourceModule& module, int max_chars) const;

 private:
  bool is_number_ = true;
  int number_ = 0;
  QString text_;
};

}  // namespace nsKORRepository
