// The life of one card operation (a preparation or a reading).
//
// The entries primer_main and harvest_main may run several times in one
// process (the desktop front end calls them in-process). Each run begins
// with fresh process-wide state and, on every way out, closes exactly once
// what it opened. OperationScope does both: construct it first thing in an
// entry; its destructor runs the registered closers, newest first (so the
// card is closed before the log that records its closing).
//
// Process-wide state of the card code, and what becomes of it between two
// operations. This table is the one place that says so; a variable that is
// added to the card code (cardformat, cardaccess, runtime, primer, harvest)
// gets its line here: StateTable.ListsEveryVariableOfTheCardCode
// (operation_test.cpp) fails on a namespace-scope g_ variable that is
// missing, and on a line whose variable is gone.
//
// clang-format off
//
// Reset when an operation begins (a StateReset hook of the file):
//   runtime/options.cpp        g_options          every option value back to its default
//                              g_open_count, g_open_files   the option files being read
//   runtime/log.cpp            g_log, g_quiet     no log open, the quiet flag off
//                              g_write_failed     no failed write said yet
//   runtime/console_port.cpp   g_esc_taken        an ESC of the last operation is not this one's
//   cardaccess/card_access.cpp g_card             back end, capacity 0, no card open
//   harvest/card_header.cpp    g_header, g_stopped   the card's header, "reading stopped"
//   harvest/focus_search.cpp   g_focus, g_search_reads, g_probes   the search's findings
//   primer/card_init.cpp       g_master_number, g_master   the new master number and sector
//                              g_written, g_to_write   the preparation's progress in sectors
//                              g_comment_size     no comment loaded
//   runtime/user_port.cpp      g_break_reported   "user break" was the newest error shown
//   harvest/record_file.cpp    g_unfinished       "the record file is incomplete"
//   cardaccess/permission_problem.cpp g_permission_problem   no way to the card the user may not open
//
// Set afresh by the step that uses it, within one operation:
//   runtime/log.cpp            g_log_name         by each log open
//   runtime/options.cpp        g_files_read       for each outermost option file
//   harvest/card_header.cpp    g_unreadable       by each checked sector read
//   harvest/focus_search.cpp   g_unreadable_seen, g_unreadable_sector   at each search
//   harvest/record_scan.cpp    g_sector, g_turned   at the start of each scan
//   harvest/record_buffer.cpp  g_record           by each record read
//   harvest/sector_buffers.cpp g_focus, g_scan    by each sector read into them
//   primer/card_init.cpp       g_work             by each sector built in it
//                              g_comment          by each comment file loaded before the card is written
//   cardaccess/logger_link.cpp g_request, g_reply, g_reply_data, g_user_break   by each command
//
// Held by what the operation opened, and released when it ends (card close,
// log close; see at_operation_end):
//   cardaccess/image_file_backend.cpp   g_image, g_slots   the image, its read-ahead
//   cardaccess/removable_drive_backend.cpp   g_disk_fd     the card reader's disk
//   cardaccess/pc_card_backend.cpp      g_device           the driver handle; the large-offset
//                                                          capability follows the handle
//   cardaccess/registry_file.cpp        g_text, g_text_size, g_open_keys   the registry file,
//                                                          read while a key is open
//   runtime/held_files.cpp              g_held             files the desktop front end made and
//                                                          holds by name around an operation
//   runtime/sleep_inhibitor.cpp         g_held             logind's inhibitor lock of the operation
//
// Kept across operations on purpose:
//   cardaccess/logger_link.cpp  g_settings       the link settings: COM port and baud rate
//                               that the desktop front end hands over before each
//                               operation, the QX_ link variables read once per process
//   cardaccess/serial_port.cpp  g_open, g_failed, g_port_number, g_baud, g_path, g_error, g_refused,
//                               g_received, g_received_next, g_received_end (what the
//                               last read brought and is still to be handed out),
//                               g_close_at_exit  the COM port stays open until the serial
//                               layer closes it: at program end, or after each operation
//                               of the desktop front end
//   cardaccess/serial_termios.cpp  g_fd           the open port's descriptor, and
//                               g_saved_settings, g_settings_saved, g_saved_serial_flags,
//                               g_latency_timer, g_saved_latency  what its close puts back
//   cardaccess/card_access.cpp  g_access_count   only grows, so that a sector view of an
//                               earlier access never looks valid again
//   harvest/card_header.cpp     g_read_count     a running count; its users take differences
//   cardformat/record_crc.cpp   g_form           the CRC code for this processor, chosen once
//   cardaccess/image_file_backend.cpp  g_allow_worker   whether reading ahead may use a thread
//   runtime/io_worker.cpp       g_worker, g_users   the I/O thread; it ends with its last user
//   runtime/deferred_text.cpp   g_fixed, g_fixed_count, g_fixed_known   the program's own
//                               read-only memory, found once
//   runtime/options.cpp         g_host_accepts_all   the option set of the host program
//   runtime/console_keys.cpp    g_mode, g_at_end, g_kept, g_saved, g_changed, g_old_actions
//                               the console's terminal mode and key stream, for the run of
//                               a console program (restored at its end)
//   runtime/console_port.cpp    g_out, g_status_width, g_written_once, g_last_write,
//                               g_polled_once, g_last_poll, g_held, g_text, g_text_capacity,
//                               g_deferred, g_gate_on, g_gate, g_quick_calls, g_progress,
//                               g_progress_mode, g_forced_width, g_terminal   the console line, its
//                               progress line and the pacing of its key polls, for the run
//                               of a console program
//   runtime/break_signals.cpp   g_signal, g_previous, g_installed   the break-signal handlers and
//                               the signal received; put in place, and the signal forgotten,
//                               by a console program at its start and by the desktop front
//                               end for each operation
//   runtime/operation.cpp       the registry of resets and closers (this lifecycle)
//   the installed seams: runtime/clock.cpp g_clock, runtime/user_port.cpp g_installed,
//                               runtime/console_keys.cpp g_source, cardaccess/block_device.cpp
//                               g_block_device, cardaccess/udisks_sdbus.cpp g_udisks_service,
//                               cardaccess/kor_transport.cpp g_transport,
//                               cardaccess/serial_port.cpp g_device,
//                               runtime/sleep_inhibitor.cpp g_inhibitor
//
// clang-format on
#pragma once

class OperationScope {
 public:
  OperationScope();   // resets options, card state, log state, quiet flag
  ~OperationScope();  // runs the closers registered since construction
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
};

// Registers `closer` to run when the current operation ends. Without an
// operation in progress it runs at program exit instead.
void at_operation_end(void (*closer)());

// Resets hooks: each subsystem that keeps process-wide state registers a
// reset function once (at static initialisation) which OperationScope calls.
struct StateReset {
  explicit StateReset(void (*reset)());
};
