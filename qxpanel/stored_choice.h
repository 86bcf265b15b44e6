// A settings dialog's list shows the stored value; a stored value that is
// not in the list (edited by hand, or from another version) shows the
// setting's default instead, so that OK stores a value the operations take
// rather than an empty one.
#pragma once

#include "qxpanel/settings.h"

namespace nsKORRepository {
class CXComboBox;
}

void selectStored(nsKORRepository::CXComboBox* box, const TextSetting& setting);
// The number as the list writes it, "%u".
void selectStored(nsKORRepository::CXComboBox* box, const NumberSetting& setting);
