/*
 * Stores one control's values as given; which sort of button it is follows from kind and style.
 */
#include "repository/CXMemoryItem.h"

namespace nsKORRepository {

CXMemoryItem::CXMemoryItem(int kind, std::uint32_t style, int id, const DialogRect& rect, const QString& caption)
    : kind(kind), style(style), id(id), rect(rect), caption(caption) {}

CXMemoryItem::~CXMemoryItem() = default;

}  // namespace nsKORRepository
