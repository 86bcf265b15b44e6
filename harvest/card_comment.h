// Collecting the card's comment from the comment sectors.
#pragma once

// Reads the comment chain from sector 2 on into the record buffer (type 2;
// length 0 when sector 2 is not a first comment sector, i.e. the card has
// no comment). Fails on an unreadable sector ("reading comment sector"), on
// a follow-up sector without the continuation type ("unexpected end of
// comment"), and on a chain that would not fit into the record buffer
// ("comment too long"; nothing is stored past the buffer). Needs
// check_card_header() first.
bool read_card_comment();
