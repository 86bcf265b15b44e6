#include "recordfile/record_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardformat/record_format.h"
#include "recordfile/byte_source_fake.h"
#include "recordfile/record_file_testing.h"

namespace recordfile {
namespace {

using Status = SearchOutcome::Status;

class Search : public ::testing::Test {
 protected:
  // Card records from index position 3: "abc\r", "\nxx", CTRL start,
  // "needle in", " a haystack: NEEDLE".
  Search()
      : bytes_(binary_file({{kRecordData, "abc\r"},
                            {kRecordData, "\nxx"},
                            {kRecordCtrl, ctrl_start(0x23)},
                            {kRecordData, "needle in"},
                            {kRecordData, " a haystack: NEEDLE"}},
                           "# options\n", "a comment with a needle")),
        index_(bytes_, FileKind::binary) {
    index_.build();
  }

  std::unique_ptr<RecordSearch> make(SearchKind kind, SearchScope scope, const std::string& pattern,
                                     bool ignore_case = false) {
    auto made = RecordSearch::make({kind, scope, pattern, ignore_case});
    EXPECT_TRUE(made.search) << made.error;
    return std::move(made.search);
  }

  std::vector<SearchHit> all(const RecordSearch& search) {
    std::vector<SearchHit> hits;
    SearchPlace place{0, 0};
    for (;;) {
      const SearchOutcome o = search.next(index_, place);
      if (o.status != Status::found) break;
      hits.push_back(o.hit);
      place = {o.hit.record, o.hit.offset + 1};
    }
    return hits;
  }

  MemoryBytes bytes_;
  RecordIndex index_;
};

TEST_F(Search, OverTheRecordsDataRecordsJoined) {
  // The logger cuts the instrument's bytes by time: a hit may run on from
  // one DATA record into the next (past the CTRL record between them, too)
  // and is found at the record where it begins, in order with the hits of
  // the other records.
  struct Case {
    SearchKind kind;
    std::string pattern;
    std::vector<SearchHit> hits;
  };
  const Case cases[] = {
      {SearchKind::text, "in a hay", {{6, 7, 8}}},
      {SearchKind::hex, "0D0A", {{3, 3, 2}}},
      {SearchKind::text, "xxneed", {{4, 1, 6}}},
      {SearchKind::text, "a ", {{2, 0, 2}, {2, 15, 2}, {7, 1, 2}}},  // the comment's own in order with DATA
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto search = make(c.kind, SearchScope::records, c.pattern);
    EXPECT_EQ(all(*search), c.hits);
    EXPECT_EQ(search->count(index_).hits, c.hits.size());
    EXPECT_EQ(search->previous(index_, {index_.count(), 0}).hit, c.hits.back());
    if (c.hits.size() > 1) {
      EXPECT_EQ(search->previous(index_, {c.hits[1].record, c.hits[1].offset}).hit, c.hits[0]);
    }
  }
  // A regular expression is matched in each record by itself.
  EXPECT_EQ(make(SearchKind::regex, SearchScope::records, "in a hay")->count(index_).hits, 0u);
}

TEST(SearchEach, GivesTheHitsThatCountCounts) {
  // "aa" over "xa" + "aaa": the first hit takes the "a" that begins the
  // second record, so the hits do not overlap.
  MemoryBytes bytes(binary_file({{kRecordData, "xa"}, {kRecordData, "aaa"}}));
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  auto made = RecordSearch::make({SearchKind::text, SearchScope::records, "aa"});
  std::vector<SearchHit> hits;
  const CountOutcome each = made.search->each(index, [&](const SearchHit& h) {
    hits.push_back(h);
    return true;
  });
  EXPECT_EQ(hits, (std::vector<SearchHit>{{3, 1, 2}, {4, 1, 2}}));
  EXPECT_EQ(each.hits, made.search->count(index).hits);
  EXPECT_EQ(made.search->each(index, [](const SearchHit&) { return false; }).status, CountOutcome::Status::cancelled);
}

TEST_F(Search, OverTheRecordsEachByItself) {
  auto search = make(SearchKind::text, SearchScope::records, "needle");
  const std::vector<SearchHit> want = {{2, 17, 6}, {6, 0, 6}};  // the comment record and record 6
  EXPECT_EQ(all(*search), want);
  EXPECT_EQ(search->count(index_).hits, 2u);
  auto caseless = make(SearchKind::text, SearchScope::records, "needle", true);
  EXPECT_EQ(caseless->count(index_).hits, 3u);
  // Previous from the end and from a hit.
  SearchOutcome o = caseless->previous(index_, {index_.count(), 0});
  ASSERT_EQ(o.status, Status::found);
  EXPECT_EQ(o.hit, (SearchHit{7, 13, 6}));
  o = caseless->previous(index_, {7, 13});
  EXPECT_EQ(o.hit, (SearchHit{6, 0, 6}));
  o = caseless->previous(index_, {2, 17});
  EXPECT_EQ(o.status, Status::not_found);
}

TEST_F(Search, OverTheStreamAcrossRecords) {
  // "\r\n" is cut between records 3 and 4; "in a" between records 6 and 7.
  auto crlf = make(SearchKind::hex, SearchScope::stream, "0d 0A");
  EXPECT_EQ(all(*crlf), (std::vector<SearchHit>{{3, 3, 2}}));
  auto across = make(SearchKind::text, SearchScope::stream, "in a hay");
  EXPECT_EQ(all(*across), (std::vector<SearchHit>{{6, 7, 8}}));
  // The stream holds DATA only: the comment's needle is not in it.
  auto caseless = make(SearchKind::text, SearchScope::stream, "NEEDLE", true);
  EXPECT_EQ(caseless->count(index_).hits, 2u);
  const SearchOutcome back = caseless->previous(index_, {index_.count(), 0});
  EXPECT_EQ(back.hit, (SearchHit{7, 13, 6}));
}

TEST_F(Search, RegularExpressionsMatchWithinLines) {
  // The stream's lines: "abc", "xx", "needle in a haystack: NEEDLE".
  auto words = make(SearchKind::regex, SearchScope::stream, "^[a-z]+");
  EXPECT_EQ(all(*words), (std::vector<SearchHit>{{3, 0, 3}, {4, 1, 2}, {6, 0, 6}}));
  // A match may run on into the next record of the line.
  auto span = make(SearchKind::regex, SearchScope::stream, "in a h\\w+");
  EXPECT_EQ(all(*span), (std::vector<SearchHit>{{6, 7, 13}}));  // "in a haystack"
  auto end = make(SearchKind::regex, SearchScope::stream, "E+$");
  EXPECT_EQ(end->count(index_).hits, 1u);
  EXPECT_EQ(end->previous(index_, {index_.count(), 0}).hit, (SearchHit{7, 18, 1}));
  // An empty match does not stall the count.
  auto empty = make(SearchKind::regex, SearchScope::records, "x*");
  EXPECT_GT(empty->count(index_).hits, 0u);
}

TEST_F(Search, BadQueries) {
  EXPECT_EQ(RecordSearch::make({SearchKind::text, SearchScope::records, ""}).error, "empty search");
  for (const char* hex : {"0", "0g", "0d0", "zz"}) {
    EXPECT_NE(RecordSearch::make({SearchKind::hex, SearchScope::records, hex}).error.find("bad hex"), std::string::npos)
        << hex;
  }
  EXPECT_NE(RecordSearch::make({SearchKind::regex, SearchScope::records, "("}).error.find("bad regular expression"),
            std::string::npos);
}

TEST(SearchLarge, CancelsAndCountsOverManyRecords) {
  std::vector<TestRecord> records(100000, {kRecordData, "0123456789,"});
  MemoryBytes bytes(binary_file(records));
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  for (SearchScope scope : {SearchScope::records, SearchScope::stream}) {
    auto made = RecordSearch::make({SearchKind::text, scope, "9,0"});
    ASSERT_TRUE(made.search);
    // Every boundary between two DATA records is a hit.
    EXPECT_EQ(made.search->count(index).hits, 99999u);
    int calls = 0;
    const CountOutcome cancelled = made.search->count(index, [&](const SearchProgress& p) {
      EXPECT_LE(p.records_done, p.records_total);
      return ++calls < 3;
    });
    EXPECT_EQ(cancelled.status, CountOutcome::Status::cancelled);
  }
  auto comma = RecordSearch::make({SearchKind::text, SearchScope::stream, ","});
  const SearchOutcome last = comma.search->previous(index, {index.count(), 0});
  EXPECT_EQ(last.hit, (SearchHit{100002, 10, 1}));
}

TEST(SearchRaw, HitsAcrossThePiecesOfARawFile) {
  // A raw file is indexed in pieces of 64 KiB; "needle" spans the first
  // boundary, in a line that begins in the first piece.
  std::string raw(70000, 'x');
  raw[100] = '\n';
  raw.replace(kRawPieceSize - 2, 6, "needle");
  MemoryBytes bytes(raw);
  RecordIndex index(bytes, FileKind::raw);
  index.build();
  ASSERT_EQ(index.count(), 2u);
  const SearchHit want{0, uint32_t(kRawPieceSize - 2), 6};
  for (SearchKind kind : {SearchKind::text, SearchKind::regex}) {
    auto made = RecordSearch::make({kind, SearchScope::stream, kind == SearchKind::text ? "needle" : "ne+dle"});
    ASSERT_TRUE(made.search);
    EXPECT_EQ(made.search->next(index, {0, 0}).hit, want);
    EXPECT_EQ(made.search->previous(index, {2, 0}).hit, want);
    EXPECT_EQ(made.search->count(index).hits, 1u);
  }
  // Over the records (the pieces) too.
  auto pieces = RecordSearch::make({SearchKind::text, SearchScope::records, "needle"});
  EXPECT_EQ(pieces.search->count(index).hits, 1u);
}

TEST(SearchCut, AFileCutWhileSearchedSaysSo) {
  std::vector<TestRecord> records(100000, {kRecordData, "0123456789"});
  MemoryBytes bytes(binary_file(records));
  RecordIndex index(bytes, FileKind::binary);
  index.build();
  bytes.cut_to(bytes.size() / 2);
  auto made = RecordSearch::make({SearchKind::text, SearchScope::records, "never"});
  EXPECT_EQ(made.search->next(index, {0, 0}).status, Status::cut);
  EXPECT_EQ(made.search->count(index).status, CountOutcome::Status::cut);
}

}  // namespace
}  // namespace recordfile
