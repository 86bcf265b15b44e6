#include "harvest/focus_search.h"

#include "cardaccess/card_access.h"
#include "cardformat/card_layout.h"
#include "harvest/card_header.h"
#include "harvest/record_scan.h"
#include "harvest/sector_buffers.h"
#include "runtime/log.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/user_port.h"

namespace {

FocusState g_focus;
uint32_t g_search_reads = 0;
uint32_t g_probes = 0;

void reset_focus() {
  g_focus = FocusState{};
  g_search_reads = 0;
  g_probes = 0;
}
StateReset g_reset(reset_focus);

constexpr uint32_t kFirstSearchStep = 0x8000000;  // 2^27: 28 probes down to 1

// A sector of the card that could not be read at all is not the same as
// one that holds no recording: taking it for one would put the focus in the
// wrong place and end the reading early without a word. Without
// `errorignore` such a sector ends the search.
bool g_unreadable_seen = false;
uint32_t g_unreadable_sector = 0;

void note_unreadable(bool ok, uint32_t n) {
  if (ok || g_unreadable_seen || tool_options().errorignore != 0) return;
  // Sectors below F and above the last one fail without a read.
  if (n >= card_header().first_data && n <= card_header().last_sector && n < card_capacity() &&
      last_read_unreadable()) {
    g_unreadable_seen = true;
    g_unreadable_sector = n;
  }
}

struct Probe {
  bool ok;
  uint32_t sequence;
  uint16_t fill;
};

// Fill level and sequence number of sector n, read into the focus buffer.
Probe probe(uint32_t n) {
  Probe p{false, 0, 0};
  ++g_probes;
  uint32_t before = sector_read_count();
  p.ok = sector_fill_level(n, focus_buffer(), &p.fill);
  g_search_reads += sector_read_count() - before;
  note_unreadable(p.ok, n);
  if (p.ok) p.sequence = read_sector_header(focus_buffer()).sequence;
  return p;
}

bool fail_search(const char* format, unsigned long sector, bool with_sector) {
  set_quiet(false);
  if (reading_stopped()) return false;  // focus_search() tells why
  if (with_sector) {
    error_message(format, sector);
  } else {
    error_message("%s", format);
  }
  return false;
}

bool search() {
  const CardHeader& header = card_header();
  FocusState& fs = g_focus;
  fs.focus[0] = header.first_data;
  fs.select = 0;
  uint32_t s = 0;

  Probe first = probe(header.first_data);
  if (first.ok) {
    s = first.sequence;
    if (s & kAlternateCopyBit) {
      // F is the alternate copy of the last sector.
      fs.focus[0] = header.last_sector;
    } else {
      for (uint32_t step = kFirstSearchStep; step != 0; step >>= 1) {
        fs.focus[0] += step;
        s += step;
        Probe p = probe(fs.focus[0]);
        if (reading_stopped()) return false;
        if (!p.ok || p.sequence != s) {
          fs.focus[0] -= step;
          s -= step;
        }
        status_message("search %08X", (unsigned)(step >> 1));
      }
      status_clear(0);
    }
  } else {
    Probe second = probe(header.first_data + 1);
    if (second.ok && (second.sequence & kAlternateCopyBit)) {
      // F + 1 is the alternate copy of an unreadable F.
      fs.focus[0] = header.first_data;
      s = second.sequence;
    } else {
      fs.focus[0] = header.last_sector;
      Probe last = probe(fs.focus[0]);
      if (!last.ok) return fail_search("focus search at sector %lu", fs.focus[0], true);
      s = last.sequence;
    }
  }

  fs.focus[1] = fs.focus[0];
  if (!advance_sector(&fs.focus[1])) return fail_search("unexpected end of focus search", 0, false);

  status_message("read focus %d", 0);
  Probe newest = probe(fs.focus[0]);
  uint16_t f0 = newest.ok ? newest.fill : 0;

  fs.select = 1;
  status_message("read focus %d", 1);
  Probe copy = probe(fs.focus[1]);
  if (copy.ok && copy.sequence == (s | kAlternateCopyBit) && copy.fill >= f0) {
    fs.fill = copy.fill;
  } else {
    fs.select = 0;
    fs.fill = f0;
  }
  status_clear(0);

  if (f0 == 0 && fs.fill == 0) return fail_search("focus search failed", 0, false);

  // After N-1 the start is F, also on a card that is not a ring.
  fs.current = fs.focus[1];
  advance_sector(&fs.current);
  status_message("read start");
  uint32_t before = sector_read_count();
  if (!read_checked_sector(fs.current, scan_buffer())) {
    note_unreadable(false, fs.current);
    fs.current = header.first_data;
  }
  g_search_reads += sector_read_count() - before;
  status_clear(0);

  if (reading_stopped()) return false;
  if (g_unreadable_seen) return fail_search("focus search at sector %lu", g_unreadable_sector, true);
  set_quiet(false);
  log_line("start %lu", (unsigned long)fs.current);
  log_line("focus %lu/%lu@%u, select=%u", (unsigned long)fs.focus[0], (unsigned long)fs.focus[1], (unsigned)fs.fill,
           (unsigned)fs.select);
  return true;
}

}  // namespace

FocusState& focus_state() { return g_focus; }

uint32_t focus_search_probes() { return g_probes; }

uint32_t focus_search_reads() { return g_search_reads; }

bool focus_search() {
  g_search_reads = 0;
  g_probes = 0;
  g_unreadable_seen = false;
  set_quiet(true);
  bool ok = search();
  set_quiet(false);
  // A wait took ESC while the search was quiet, and its report was lost; a
  // card that can no longer be reached has been reported by the port.
  if (reading_stopped() && !card_unreachable()) error_message("user break");
  return ok;
}
