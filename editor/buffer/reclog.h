// The recovery record: while the buffer is modified, a file in the user's
// private temporary folder holds what the session did since it started, so
// a session that ends abnormally (a kill, a closed terminal, a power cut,
// the fatal end when memory runs out) can be replayed by the next one.
//
// The record holds the loads (the file's name, size, modification time and
// a hash of its bytes, with the load's settings) and every edit, undo and
// redo in small records: a fill is its parameters, typed bytes are bytes.
// It is written from a log the session keeps in memory: created whole when
// the buffer becomes modified, appended to and flushed (fdatasync) at most
// once a second while the keyboard is idle, removed when the buffer is
// unmodified again (a save, an undo back) and at a normal end. The editor
// turns it on; batch mode never does.
//
// File: "ROMPADR1", the run's pid (u32) and start time (i64), then records
// of u32 length, a type byte, the payload and a check (FNV-1a of type and
// payload); little endian throughout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum {
  REC_PUT = 'P',      // bytes written one at a time (typing): a run of keys
  REC_FILL = 'F',     // a, n, b
  REC_INSERT = 'I',   // a, n, b
  REC_DELETE = 'X',   // a, n
  REC_SUM = 'S',      // the checksum command's byte: a, b
  REC_DISCARD = 'D',  // the discard question answered Yes, nothing loaded after it
  REC_LOAD = 'L',
  REC_UNDO = 'U',
  REC_REDO = 'R',
  REC_CLEAN = 'W',    // the buffer became unmodified (a save, a plain load)
  REC_COPY = 'C',     // a source file kept in the private folder before a save replaced it
};

// A file a load read, as it was then.
struct rec_file {
  std::string path;       // absolute
  int64_t size = -1;      // -1: not a plain file (a pipe, a device): cannot be read again
  int64_t mtime = 0;      // nanoseconds
  uint64_t hash = 0;
};

struct rec_event {
  int type = 0;
  // REC_PUT
  int newrun = 0;
  int32_t addr = 0;
  std::vector<uint8_t> vals;
  std::vector<uint8_t> adv;  // adv[k]: put k went one address on from put k - 1
  // REC_FILL, REC_INSERT, REC_DELETE, REC_SUM
  int32_t a = 0;
  int32_t n = 0;
  int b = 0;
  // REC_LOAD
  int discard = 0;    // the same key discarded the buffer first
  int merge = 0;      // stored into a buffer being edited
  int atstart = 0;    // the file named on the command line, before any key
  int16_t io_type = 0, positions = 1;
  int32_t offset = 0, range_lo = 0, range_hi = 0;
  int64_t runs = 0;   // runs the reader handed on (where an aborted load stopped)
  rec_file src;
  std::string name;   // the editor's file name after the load
  // REC_CLEAN
  int samekey = 0;    // in the key of the event before (a load), not a key of its own
  // REC_COPY: src.size, src.hash and, in src.path, the copy's path
};

// ---------------------------------------------------------------- writing

// The editor turns the record on at the start of its key loop.
void rec_enable(int on);
int rec_on();
// The events, as the session makes them.
void rec_put(int32_t a, uint8_t v);
void rec_cmd(int type, int32_t a, int32_t n, int b);
void rec_discard();
// A load that read path (fd its open descriptor, or -1); the identity and
// hash come from the descriptor, which stays where it was.
void rec_load(const rec_event& settings, const char* path, int fd);
// An undo or redo done; modified is the flag it left.
void rec_undo(int redo, int modified);
// A key ended: typed says whether it typed data (else a run of typed keys
// is over); the buffer's modified flag decides whether the file exists.
void rec_endkey(int typed, int modified);
// Before a save over path: a source of the record that path still holds
// is copied into the private folder, so the loads can be replayed after
// the save replaced it.
void rec_presave(const char* path);
// Before the key loop waits: writes what is pending when a second has
// passed since the last write and no key waits, waiting for a key up to
// then; returns when a key is ready or the record is written.
void rec_idle();
// Writes what is pending now (a recovery's end, tests).
void rec_flush();
// Normal end: the record and its copies go.
void rec_end();
// The loads' runs: counts each one; 0 when a replay's load has had all it
// had when it was recorded (the rest is not stored).
extern int rec_counting;  // a session records, or a replay limits runs
int rec_countrun();
inline int rec_run() { return rec_counting ? rec_countrun() : 1; }
void rec_runlimit(int64_t limit);   // -1: none
// Where the record is (empty when there is none), for tests.
std::string rec_path();
// A recovered record's copy of a source (its REC_COPY event): the session
// takes it over, in its own record and to remove at its normal end.
void rec_adopt(const rec_event& copy);
// The copies taken over stay with a recovered record that is kept.
void rec_disown();
// The log as the file holds it after its header, for tests.
const std::string& rec_logbytes();

// ---------------------------------------------------------------- reading

// A record left by a run that is no longer alive. fd holds its lock (so
// no other run offers it at the same time) until rec_release.
struct rec_found {
  std::string path;
  int fd = -1;
  int64_t mtime = 0;        // seconds: when it was last written
  std::string name;         // the file the session had at its end
  std::vector<rec_event> events;
  int cut = 0;              // its end is torn or damaged: the events stop before it
};
// The private folder's records of dead runs, newest first.
std::vector<rec_found> rec_leftovers();
void rec_release(rec_found* f);
// Deletes a record and the copies its events name.
void rec_discardfile(rec_found* f);
// The hash rec_load keeps of a file's bytes: of what fd reads from its
// start (pread, the position stays), 0 with *size -1 when it cannot be read.
uint64_t rec_hash(int fd, int64_t* size);
// Encoding, for tests.
void rec_encode(const rec_event& e, std::string* out);
// The records of bytes (the file after its header) into out, up to the
// first torn or damaged one; *used (may be null) the bytes they took.
int rec_decode(const std::string& bytes, std::vector<rec_event>* out, size_t* used = nullptr);
