// The card steps of the reading operation, in the order harvest_main runs
// them. Each reports its own failures.
#pragma once

// Checks the reserved and master sectors and writes the option file when
// `optionoutput` names one.
bool write_option_output();
// Reads the comment sectors and writes the comment file when
// `commentoutput` names one.
bool write_comment_output();
// Runs the focus search and the record scan into the record file named by
// `recordoutput` (nothing when it is empty).
bool write_record_file();
