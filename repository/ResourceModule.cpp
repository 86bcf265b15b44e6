/*
 * Keeps texts and icons in hashes and answers lookups with an empty value where nothing is stored.
 * ResourceText::Resolve either cuts its own text or asks the given module for a numbered one.
 */
#include "repository/ResourceModule.h"

namespace nsKORRepository {

void ResourceModule::AddString(int number, const QString& text) { strings_.insert(number, text); }

void ResourceModule::AddIcon(int number, const QIcon& icon) { icons_by_number_.insert(number, icon); }

void ResourceModule::AddIcon(const QString& name, const QIcon& icon) { icons_by_name_.insert(name, icon); }

std::optional<QString> ResourceModule::String(int number, int max_chars) const {
  const auto it = strings_.constFind(number);
  if (it == strings_.constEnd() || it->isEmpty()) return std::nullopt;
  return it->left(max_chars);
}

QIcon ResourceModule::Icon(int number) const { return icons_by_number_.value(number); }

QIcon ResourceModule::Icon(const QString& name) const { return icons_by_name_.value(name); }

ResourceModule& ResourceModule::Program() {
  // Constructed on the first call and shared by all callers, so what one adds the others find.
  static ResourceModule program;
  return program;
}

const ResourceModule& ModuleOrProgram(const ResourceModule* module) {
  return module ? *module : ResourceModule::Program();
}

QString ResourceText::Resolve(const ResourceModule& module, int max_chars) const {
  if (!is_number_) return text_.left(max_chars);
  // Numbers 1 to 0xFFFF reach the module; 0, negatives and 0x10000 upwards give an empty text
  // without a lookup.
  if (number_ <= 0 || number_ >= 0x10000) return QString();
  return module.String(number_, max_chars).value_or(QString());
}

}  // namespace nsKORRepository
