#include "harvest/card_comment.h"

#include <cstring>

#include "cardformat/card_layout.h"
#include "cardformat/record_format.h"
#include "harvest/card_header.h"
#include "harvest/record_buffer.h"
#include "harvest/sector_buffers.h"
#include "runtime/user_port.h"

bool read_card_comment() {
  RecordBuffer& record = record_buffer();
  uint8_t* sector = focus_buffer();
  record.type = kFileRecordComment;
  record.length = 0;
  size_t collected = 0;
  // The chain ends at the first sector whose remaining length fits into it;
  // the buffer bound ends a damaged chain that never says so, and the
  // checked read ends it at the last sector of the card.
  for (uint32_t n = kFirstCommentSector;; ++n) {
    if (!read_checked_sector(n, sector)) {
      if (!stopped_by_user()) error_message("reading comment sector");
      return false;
    }
    const CommentHead head = read_comment_head(sector);
    if (head.type != comment_sector_type(n)) {
      // A card without a comment has its first data sector in sector 2.
      if (n == kFirstCommentSector) {
        record.length = 0;
        return true;
      }
      error_message("unexpected end of comment");
      return false;
    }
    const uint16_t remaining = head.remaining;
    size_t take = remaining < kCommentTextMax ? remaining : kCommentTextMax;
    if (collected + take > kRecordDataMax) {
      error_message("comment too long");
      return false;
    }
    memcpy(record.data + collected, sector + kCommentTextOffset, take);
    collected += take;
    if (remaining <= kCommentTextMax) break;
  }
  record.length = uint16_t(collected);
  return true;
}
