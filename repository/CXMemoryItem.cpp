#include "repository/CXMemoryItem.h"

namespace nsKORRepository {

CXMemoryItem::CXMemoryItem(int itemKind, std::uint32_t itemStyle, int itemId, const DialogRect& itemRect,
                           const QString& itemCaption)
    : kind(itemKind), style(itemStyle), id(itemId), rect(itemRect), caption(itemCaption) {}

CXMemoryItem::~CXMemoryItem() = default;

}  // namespace nsKORRepository
