// This operation's way to the card that the user may not open: a card
// reader's disk that UDisks2 could not open either, or the logger's serial
// port, in the words the user was shown, with what to do about it. A
// front end shows it in its failure box, where the operation's last error
// line ("opening PC Card on ...") alone would not say why. Empty at the
// start of every operation.
#pragma once

// Keeps `text` (lines joined by line feeds) as this operation's problem.
void note_permission_problem(const char* text);

// The problem kept by this operation; empty when it had none.
const char* card_permission_problem();
