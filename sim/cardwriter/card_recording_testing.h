// For tests: a recording on a prepared card image, made as the logger makes
// it (a CTRL start record of firmware version 0x23, then DATA records), for
// tests that read it back through a program or a back end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sim/cardwriter/card_writer.h"
#include "sim/cardwriter/sector_sink.h"

namespace cardwriter {

struct ImageRecording {
  std::string error;  // empty when the recording was made
  uint32_t newest_sequence = 0;
  uint32_t sector_count = 0;
};

// Records `count` DATA records, record i being `record(i)`, on the card
// image at `path`, which must have been prepared (by primer or
// prepare_card()).
inline ImageRecording record_on_image(const std::string& path, int count,
                                      const std::function<std::string(int)>& record) {
  ImageRecording result;
  std::unique_ptr<ImageFileSink> sink = ImageFileSink::open(path, &result.error);
  if (!sink) return result;
  CardWriter writer(*sink);
  bool ok = writer.open() && writer.append_start(0x23);
  for (int i = 0; ok && i < count; ++i) ok = writer.append_data(record(i));
  ok = ok && writer.finish();
  if (!ok) {
    result.error = writer.error();
    if (result.error.empty()) result.error = "recording on " + path + " failed";
  }
  result.newest_sequence = writer.newest_sequence();
  result.sector_count = writer.sector_count();
  return result;
}

}  // namespace cardwriter
