// Test support: a stand-in for the text editor that the front end starts
// on the log after a failed operation (QX_EDITOR, text_editor.h). It is a
// shell script that writes the path it was given to "<script>.arg" and
// keeps a copy of that file in "<script>.log": the front end deletes the
// log once the failure box is answered. Each file is written beside its
// name and then renamed, so a test that sees one sees it whole.
#pragma once

#include <sys/stat.h>

#include <string>

#include "tests/support/temp_dir.h"

inline void writeEditorStandIn(const std::string& script) {
  write_file(script,
             "#!/bin/sh\n"
             "echo \"$1\" > \"$0.arg.part\" && mv \"$0.arg.part\" \"$0.arg\"\n"
             "cp \"$1\" \"$0.log.part\" && mv \"$0.log.part\" \"$0.log\"\n");
  chmod(script.c_str(), 0700);
}
