// What an operation does with the card: a reading only reads it. An image
// file or a card reader's disk is then opened for reading alone, so that a
// read-only image or a write-protected card can be read, and no write can
// reach it.
#pragma once

enum class CardUse { read_write, read_only };
