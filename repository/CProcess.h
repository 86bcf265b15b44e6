// Starts another program and lets it run on its own: the front end opens a
// log in the text editor this way after a failed operation.
#pragma once

#include <QString>
#include <QStringList>

namespace nsKORRepository {

class CProcess {
 public:
  // `commandLine` is split into words by QProcess::splitCommand: blanks
  // separate words, double quotes group a word with blanks in it, and three
  // double quotes stand for one literal double quote. The first word names
  // the program (looked up in PATH unless it holds a "/"), the others are
  // its arguments. With an `applicationName`, that is the program and the
  // command line's first word (the child's own name, by convention) is
  // dropped. Either may be empty.
  CProcess(const QString& applicationName, const QString& commandLine);
  // Starts `program` with `arguments`, each handed over whole, whatever it
  // holds (blanks, double quotes): nothing is split again, so a file name
  // can neither change nor add arguments.
  CProcess(const QString& program, const QStringList& arguments);
  virtual ~CProcess();

  // Starts the program, without a shell, in the caller's folder and
  // environment, and does not wait for it; the child is not ours to reap,
  // so it leaves no zombie behind. False when there is nothing to start or
  // it cannot be started. Reports nothing itself.
  bool Start() const;

 private:
  const QString m_applicationName;
  const QString m_commandLine;
  const bool m_hasArgumentList = false;
  const QStringList m_arguments;
};

}  // namespace nsKORRepository
