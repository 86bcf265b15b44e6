#include "recordfile/records_main.h"

#include "recordfile/csv_writer.h"
#include "recordfile/field_extractor.h"
#include "recordfile/line_index.h"
#include "recordfile/mapped_file.h"
#include "recordfile/overview.h"
#include "recordfile/record_file_format.h"
#include "recordfile/record_search.h"

int records_main(int argc, char** argv, FILE* out, FILE* err) {
  fprintf(err, "qx-records: not built yet\n");
  return 2;
}
