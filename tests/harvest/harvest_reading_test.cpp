// harvest reading fixture cards end to end: every record recorded and still
// on the card comes back once, in order, with its bytes.
#include <gtest/gtest.h>

#include "tests/harvest/harvest_fixture.h"

using namespace harvest_e2e;

namespace {

cardwriter::CardPlan plan(uint32_t sectors = 1000, bool ring = false, std::string comment = "") {
  cardwriter::CardPlan s;
  s.sectors = sectors;
  s.overwrite_old = ring;
  s.comment = std::move(comment);
  return s;
}

TEST(HarvestReading, FreshlyPreparedCardInAllThreeFormats) {
  Card card(plan());
  card.finish();
  ProgramResult r = card.run({"format=binary", "optionoutput=" + card.dir.file("opt.ini")});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(card.logged("start 2"));
  EXPECT_TRUE(card.logged("focus 2/3@4, select=0"));
  EXPECT_TRUE(card.logged("records written to " + card.out()));

  std::string file = card.output();
  EXPECT_EQ(file.substr(0, 10), std::string("\x00\x00\x00\x00\x66\xC2\x00\x00\x00\x00", 10));
  std::vector<BinaryRecord> records = parse_binary(file);
  ASSERT_EQ(records.size(), 5u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(records[i].counter, i);
  EXPECT_EQ(records[0].rec, (Rec{0, {}}));
  EXPECT_EQ(records[1].rec.type, 1);
  // The option record is the option text, read date aside.
  std::string options = text_of(records[1].rec.data), option_file = read_file(card.dir.file("opt.ini"));
  EXPECT_EQ(options.substr(options.find("# master")), option_file.substr(option_file.find("# master")));
  EXPECT_NE(options.find("\ncardsize=1000\nbaudrate=9600\nparameter=8N1\nprotocol=0x3D4BA288\ntimeout=100\n"
                         "memoryfull=stop_logger\nrtscontrol=recording\n\n"),
            std::string::npos)
      << options;
  EXPECT_EQ(records[2].rec, (Rec{2, {}}));
  EXPECT_EQ(records[3].rec, (Rec{4, {1}}));
  EXPECT_EQ(records[4].rec, (Rec{0xFF, {}}));

  r = card.run({"format=ascii"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(card.output(), "#00000000 CTRL (init)\n");

  r = card.run({"format=raw"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(file_exists(card.out()));
  EXPECT_EQ(card.output(), "");
}

// Checks one reading of `card` in every format against what it should hold.
void expect_all_formats(Card& card, const std::vector<Rec>& want) {
  ProgramResult r = card.run({"format=binary"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<BinaryRecord> file = parse_binary(card.output());
  ASSERT_GE(file.size(), 4u);
  for (size_t i = 0; i < file.size(); ++i) ASSERT_EQ(file[i].counter, i);
  EXPECT_EQ(file.back().rec, (Rec{0xFF, {}}));
  std::vector<Rec> got = card_records(file);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "record " << i;

  r = card.run({"format=ascii"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string listing;
  for (size_t i = 0; i < want.size(); ++i) listing += ascii_line(uint32_t(i), want[i]) + "\n";
  EXPECT_EQ(card.output(), listing);

  r = card.run({"format=raw"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string raw;
  for (const Rec& w : want)
    if (w.type == kRecordData) raw += text_of(w.data);
  EXPECT_EQ(card.output(), raw);
  EXPECT_NE(r.out.find("bytes)"), std::string::npos);  // the record status line
}

TEST(HarvestReading, StraightRun) {
  Card card(plan(1000));
  card.record_mixed(700);
  card.finish();
  std::vector<Rec> want = card.expected();
  ASSERT_EQ(want.size(), 701u);
  expect_all_formats(card, want);
}

TEST(HarvestReading, WrappedRingsWithAlternateCopies) {
  // Several amounts recorded on a small ring; the newest sector's state is
  // written after every record, alternately as alternate copy and in its
  // own place. Among them one with a record crossing from N-1 to F.
  bool crossing_wrap = false;
  for (uint32_t amount : {300u, 301u, 333u, 402u, 517u}) {
    SCOPED_TRACE(amount);
    Card card(plan(60, true));
    card.writer->set_sync_every_record(true);
    card.record_mixed(amount, amount);
    std::vector<Rec> want = card.expected();
    for (const auto& r : card.writer->readable())
      if (r.head_sector == 59 && r.end_sector == 2) crossing_wrap = true;
    ASSERT_LT(want.size(), amount);  // the ring has overwritten its oldest data
    expect_all_formats(card, want);
  }
  EXPECT_TRUE(crossing_wrap);
}

TEST(HarvestReading, ContinuationFragmentAtTheStartOfAWrappedReading) {
  // Record until the sector where the reading starts begins with a fragment.
  Card card(plan(40, true));
  uint32_t x = 7;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    ASSERT_TRUE(card.writer->append_data(Bytes(1 + (x >> 10) % 500, uint8_t(x))));
    uint32_t start = card.writer->alternate_place() + 1 >= 40 ? 2 : card.writer->alternate_place() + 1;
    uint8_t s[kSectorSize];
    if (i > 200 && card.sink->read(start, s) && s[kRecordAreaOffset + 2] == kRecordContinuation) break;
  }
  card.finish();
  expect_all_formats(card, card.expected());
}

TEST(HarvestReading, AlternateCopyWithMoreOrFewerBytes) {
  for (bool copy_has_more : {true, false}) {
    SCOPED_TRACE(copy_has_more);
    Card card(plan(200));
    card.record_mixed(50);
    ASSERT_TRUE(card.writer->write_newest());
    ASSERT_TRUE(card.writer->append_data("one"));
    if (!copy_has_more) {
      ASSERT_TRUE(card.writer->write_alternate());
    }
    ASSERT_TRUE(card.writer->append_data("two"));
    if (copy_has_more) {
      ASSERT_TRUE(card.writer->write_alternate());
    } else {
      ASSERT_TRUE(card.writer->write_newest());
    }
    ASSERT_TRUE(card.sink->flush());
    std::vector<Rec> want = card.expected();
    ASSERT_EQ(text_of(want.back().data), "two");
    expect_all_formats(card, want);
    std::string select = copy_has_more ? ", select=1" : ", select=0";
    bool found = false;
    for (auto& l : card.log()) found = found || (l.rfind("focus ", 0) == 0 && l.find(select) != std::string::npos);
    EXPECT_TRUE(found);
  }
}

// A card that is not a ring, recorded up to its last sector N-1.
void fill_to_the_last_sector(Card& card, uint32_t sectors) {
  while (!card.writer->full()) card.writer->append_data(Bytes(300, 'f'));
  card.finish();
  // The writer keeps N-1 as the alternate place of N-2; a logger that used
  // it for data leaves it with the next sequence number.
  uint8_t s[kSectorSize];
  ASSERT_TRUE(card.sink->read(sectors - 2, s));
  put_u32(s + kHeaderSequenceOffset, get_u32(s + kHeaderSequenceOffset) + 1);
  seal_sector(s);
  ASSERT_TRUE(card.sink->write(sectors - 1, s));
}

TEST(HarvestReading, FullCardThatIsNotARing) {
  Card card(plan(30));
  fill_to_the_last_sector(card, 30);
  ProgramResult r = card.run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: unexpected end of focus search\n"), std::string::npos) << r.out;
  EXPECT_TRUE(file_exists(card.out()));
  EXPECT_TRUE(card.output().empty());
}

TEST(HarvestReading, FreeSlotBeforeTheFocusEndsTheReading) {
  Card card(plan(200));
  card.record_mixed(100);
  card.finish();
  std::vector<cardwriter::RecordedRecord> recorded = card.writer->readable();
  // Free the slot of a record that begins a sector's second slot in sector 5.
  size_t cut = 0;
  while (cut < recorded.size() && !(recorded[cut].head_sector == 5 && recorded[cut].head_offset > 0)) ++cut;
  ASSERT_LT(cut, recorded.size());
  uint16_t offset = recorded[cut].head_offset;
  card.edit_sector(5, [&](uint8_t* s) { s[kRecordAreaOffset + offset + 2] = kRecordFree; });
  std::vector<Rec> want = recs({recorded.begin(), recorded.begin() + long(cut)});
  expect_all_formats(card, want);
}

TEST(HarvestReading, DamagedSectorsWithAndWithoutErrorignore) {
  Card card(plan(200));
  card.record_mixed(200);
  card.finish();
  const std::vector<Rec> all = card.expected();
  ASSERT_TRUE(cardwriter::damage_checksum(*card.sink, 6));

  // Checksum failure: fatal without errorignore, accepted with it.
  ProgramResult r = card.run({"format=binary"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: checksum failure at sector 6\nERROR: checksum failure at sector 6\n"
                       "ERROR: checksum failure at sector 6\nERROR: reading record sector 6\n"),
            std::string::npos)
      << r.out;
  r = card.run({"format=binary", "errorignore=1"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("ERROR: checksum failure at sector 6, error ignored\n"), std::string::npos);
  EXPECT_EQ(card_records(parse_binary(card.output())), all);

  // A foreign master number is passed over only with errorignore: the
  // records of other sectors all come back; one cut short may be among them.
  ASSERT_TRUE(cardwriter::damage_master_number(*card.sink, 6, 0x0BADF00D));
  r = card.run({"format=binary"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(card.logged("ERROR: reading record sector 6"));
  r = card.run({"format=binary", "errorignore=1"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("ERROR: reading record sector 6.\nERROR: Sector ignored, try to continue\n"), std::string::npos)
      << r.out;
  std::vector<Rec> got = card_records(parse_binary(card.output()));
  size_t matched = 0;
  for (const auto& rec : card.writer->readable()) {
    if (rec.head_sector == 6 || rec.end_sector == 6) continue;
    while (matched < got.size() && !(got[matched] == Rec{rec.type, rec.data})) ++matched;
    ASSERT_LT(matched, got.size()) << "record missing";
  }
  EXPECT_LT(got.size(), all.size() + 2);
}

// A ring whose master sector claims 4294967296 sectors (N = 0) on an image
// of 12 (a fuzzing find): read with errorignore, the scan meets the end of
// the image after the oldest sectors and goes on at F at once, instead of
// failing four thousand million missing sectors one by one.
TEST(HarvestReading, RingWithAHugeSectorCountOnASmallImage) {
  Card card(plan(12, true));
  std::string data;
  for (int i = 0; i < 20000; ++i) data.push_back(char('A' + i % 26));
  for (size_t at = 0; at < data.size(); at += 300) ASSERT_TRUE(card.writer->append_data(data.substr(at, 300)));
  card.finish();
  card.edit_sector(kMasterSector, [](uint8_t* m) { put_u32(m + kMasterSectorCountOffset, 0); });

  ProgramResult r = card.run({"errorignore=1", "format=raw"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ERROR: reading record sector 12."), std::string::npos) << r.out;
  // The missing sectors are passed over once, not one by one.
  EXPECT_EQ(r.out.find("ERROR: reading record sector 13."), std::string::npos) << r.out;
  // What survives of the ring is read: the data's last bytes are there.
  const std::string raw = card.output();
  ASSERT_GE(raw.size(), 26u);
  EXPECT_EQ(raw.substr(raw.size() - 26), data.substr(data.size() - 26));
}

TEST(HarvestReading, IllegalRecordLength) {
  Card card(plan(200));
  card.record_mixed(100);
  card.finish();
  std::vector<cardwriter::RecordedRecord> recorded = card.writer->readable();
  size_t bad = 0;
  while (bad < recorded.size() && !(recorded[bad].head_sector == 4 && recorded[bad].head_offset > 0)) ++bad;
  ASSERT_LT(bad, recorded.size());
  ASSERT_TRUE(cardwriter::damage_record_length(*card.sink, 4, recorded[bad].head_offset));
  ProgramResult r = card.run({"format=ascii"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: illegal record length\n"), std::string::npos);
  EXPECT_EQ(lines_of(card.output()).size(), bad);
  r = card.run({"format=ascii", "errorignore=1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("ERROR: illegal record length\nERROR: Record ignored, try to continue\n"), std::string::npos);
  EXPECT_GT(lines_of(card.output()).size(), bad + 10);
}

TEST(HarvestReading, Comments) {
  for (size_t length : {size_t(499), size_t(500), size_t(65535)}) {
    SCOPED_TRACE(length);
    std::string comment;
    for (size_t i = 0; i < length; ++i) comment += char(i * 13 % 256);
    Card card(plan(400, false, comment));
    card.record_mixed(20);
    card.finish();
    std::string comment_file = card.dir.file("comment.bin");
    ProgramResult r = card.run({"format=binary", "commentoutput=" + comment_file});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(comment_file), comment);
    EXPECT_TRUE(card.logged("comment record (" + std::to_string(length) + " bytes) written to " + comment_file));
    std::vector<BinaryRecord> file = parse_binary(card.output());
    ASSERT_GE(file.size(), 3u);
    EXPECT_EQ(file[2].rec.type, 2);
    EXPECT_EQ(text_of(file[2].rec.data), comment);
    EXPECT_EQ(card_records(file), card.expected());
  }
}

TEST(HarvestReading, Filters) {
  Card card(plan(300));
  card.record_mixed(150);
  card.finish();
  std::vector<Rec> all = card.expected(), data;
  for (const Rec& r : all)
    if (r.type == kRecordData) data.push_back(r);
  ASSERT_LT(data.size(), all.size());

  // init_and_data: only DATA lines, counted without gaps.
  ProgramResult r = card.run({"format=ascii", "filter=init_and_data"});
  ASSERT_EQ(r.exit_code, 0);
  std::string listing;
  for (size_t i = 0; i < data.size(); ++i) listing += ascii_line(uint32_t(i), data[i]) + "\n";
  EXPECT_EQ(card.output(), listing);

  r = card.run({"format=binary", "filter=init_and_data"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(card_records(parse_binary(card.output())), data);

  // init_only: the four file records, numbered 0 to 3, and no scan.
  r = card.run({"format=binary", "filter=init_only"});
  ASSERT_EQ(r.exit_code, 0);
  std::vector<BinaryRecord> file = parse_binary(card.output());
  ASSERT_EQ(file.size(), 4u);
  std::vector<uint16_t> types;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(file[i].counter, i);
    types.push_back(file[i].rec.type);
  }
  EXPECT_EQ(types, (std::vector<uint16_t>{0, 1, 2, 0xFF}));
  r = card.run({"format=ascii", "filter=init_only"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(card.output(), "");

  // The focus search still runs (and fails) with init_only.
  Card full(plan(30));
  fill_to_the_last_sector(full, 30);
  r = full.run({"filter=init_only"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("unexpected end of focus search"), std::string::npos);
}

TEST(HarvestReading, AsciiAndRawDetails) {
  Card card(plan(100));
  ASSERT_TRUE(card.writer->append_data(std::string("a\nb\x7f\x80\xff\x1f z", 9)));
  ASSERT_TRUE(card.writer->append_start(0x23));
  ASSERT_TRUE(card.writer->append_error(7));
  ASSERT_TRUE(card.writer->append(kRecordCtrl, std::string("\x09", 1)));
  ASSERT_TRUE(card.writer->append(kRecordCtrl, std::string("\x02", 1)));  // start without version
  ASSERT_TRUE(card.writer->append(kRecordCtrl, ""));
  ASSERT_TRUE(card.writer->append(0x42, "odd"));
  ASSERT_TRUE(card.writer->append_data(""));
  ASSERT_TRUE(card.writer->append_data("end"));
  card.finish();
  ProgramResult r = card.run({"format=ascii"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(card.output(),
            "#00000000 CTRL (init)\n"
            "#00000001 DATA a.b.\x80\xff. z\n"
            "#00000002 CTRL (start V2.3)\n"
            "#00000003 CTRL (error 7)\n"
            "#00000004 CTRL (?)\n"
            "#00000005 CTRL (start V0.0)\n"
            "#00000006 CTRL (?)\n"
            "#00000007 ????\n"
            "#00000008 DATA \n"
            "#00000009 DATA end\n");
  // Raw: empty records (DATA or CTRL) add nothing and fail nothing; the
  // status total counts every record's length.
  r = card.run({"format=raw"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(card.output(), std::string("a\nb\x7f\x80\xff\x1f zend", 12));
  EXPECT_NE(r.out.find("record #00000010 (22 bytes)"), std::string::npos) << r.out;
}

TEST(HarvestReading, OverwriteQuestionUserBreakAndWriteFailure) {
  Card card(plan(100));
  card.record_mixed(30);
  card.finish();
  write_file(card.out(), "keep");
  ProgramResult r = card.run({"prompt=1"}, "n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("WARNING: file " + card.out() + " exists. Overwrite (y/n)? N\nERROR: user abort\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(card.output(), "keep");

  r = card.run({"prompt=1", "format=ascii"}, "zy");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(lines_of(card.output()).size(), 31u);

  // Esc at the first key poll: the records written so far stay.
  r = card.run({"format=ascii"}, "\x1b");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: user break\n"), std::string::npos) << r.out;
  EXPECT_EQ(card.output(), "#00000000 CTRL (init)\n");

  // A full disk is a failure, also when everything fitted into the buffer.
  for (const char* format : {"format=binary", "format=ascii", "format=raw"}) {
    ProgramRun run;
    run.args = {program_path("harvest"), "driver=" + card.path, "prompt=0", "recordoutput=/dev/full", format};
    run.cwd = card.dir.path();
    r = run_program(run);
    EXPECT_EQ(r.exit_code, 1) << format;
    EXPECT_NE(r.out.find("ERROR: writing "), std::string::npos) << r.out;
  }
}

}  // namespace
