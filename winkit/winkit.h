// The window kit: every screen, key, sound, DOS memory and DOS file call of
// ROMPAD and KQ 2.05a. The truth is an in-memory 80 x 25 cell screen; a
// presenter (ncurses, or headless for tests) shows it.
//
// Rows and columns count from 0. Attributes are PC text attributes
// (foreground in the low nibble, background in the high one). A foreground or
// background of -1 keeps the colour already in the cell. DOS-backed calls
// return 0 or a DOS error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------- windows

struct WINDOW;   // opaque; a null pointer is "no window"

WINDOW* win_create(int rows, int cols, int attr);  // blank, not shown
int win_select(WINDOW* w);                         // target of the next calls
int win_scroll(int n, int fg, int bg, int down);   // n 0 clears
int win_setcur(int row, int col);
int win_getcur(int* row, int* col);
// At the window cursor. CR, LF, BS, BEL act; TAB shows as a blank; words
// wrap; 0x7F is a hard blank (shows as a blank, never a line break).
// n 0 means up to the NUL; flags WIN_PAIRS: text is character/attribute pairs.
int win_puts(int n, const char* text, int fg, int bg, int flags);
// Cut at the window's last cell; returns the number of characters written.
int win_putsat(int row, int col, int n, const char* text, int fg, int bg, int flags);
// Interior's top left at (row, col), border outside it; saves the cells
// beneath; the window becomes current and focused. -1 when it does not fit.
int win_display(WINDOW* w, int display, int page, int row, int col, int border, int border_attr);
int win_focus(WINDOW* w);    // on top, hardware cursor in it
int win_remove(WINDOW* w);   // restores the cells beneath, keeps w
int win_destroy(WINDOW* w);  // removes and frees

enum {
  WIN_PAIRS = 2,          // flag: text holds character/attribute pairs
  WIN_BORDER_NONE = 0,
  WIN_BORDER_DOUBLE = 16,
  WIN_MONO = 0,
  WIN_COLOUR = 1,
};

// ---------------------------------------------------------------- screen

// Fill the clamped rectangle with the text (repeated as needed); returns the
// cells written. The _bios forms go through the BIOS video path.
int scr_putsat(int r1, int c1, int r2, int c2, const char* text, int fg, int bg, int flags);
int scr_putsat_bios(int r1, int c1, int r2, int c2, const char* text, int fg, int bg, int flags);
int scr_scroll(int n, int attr, int r1, int c1, int r2, int c2, int down);
int scr_scroll_bios(int n, int attr, int r1, int c1, int r2, int c2, int down);
int scr_clear();                                   // attribute 7
int scr_getcur(int* row, int* col);
int scr_setcur(int row, int col);                  // clamped
int scr_getshape(int* row, int* col, int* start, int* end);  // 1 when hidden
int scr_setshape(int hidden, int start, int end);
// mode: the video mode number; returns 0 for monochrome, 1 for colour.
int scr_getmode(int* mode, int* cols, int* page);
int scr_setmode(int mode);                          // 25-line text modes, else -1

// The display adapters found by sys_detect: 0 mono, 1 colour, -2 absent.
struct scr_adapter_record {
  int monochrome;
  int colour_graphics;
  int ega;
  int other;
};
extern scr_adapter_record scr_adapters;
int sys_detect();                                   // the machine model byte

// BIOS interrupt n (0x10..0x1C) with registers in and out; -1 otherwise.
struct bios_regs {
  uint16_t ax, bx, cx, dx, flags;
};
int int_bios(int n, bios_regs* regs);

// Direct cell access for presenters and tests.
struct scr_cell {
  uint8_t ch;
  uint8_t attr;
};
enum { SCR_ROWS = 25, SCR_COLS = 80 };
scr_cell scr_peek(int row, int col);

// ---------------------------------------------------------------- keyboard

// Waits for a key. Returns 1 with the ASCII code in *code, or 0 with the
// BIOS scan code in *code (the program's key code is then 256 + scan).
int kbd_read(int* code);
// 0 if no key waits, else 1 with the key's ASCII and scan codes; the key stays.
int kbd_ready(int* ascii, int* scan);

// Key codes as the programs use them (ASCII 1..255, or 256 + scan code).
enum {
  KEY_F1 = 315, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10,
  KEY_HOME = 327, KEY_UP = 328, KEY_PGUP = 329, KEY_LEFT = 331, KEY_RIGHT = 333,
  KEY_END = 335, KEY_DOWN = 336, KEY_PGDN = 337, KEY_CTRL_END = 373,
  KEY_CTRL_PGDN = 374, KEY_CTRL_HOME = 375, KEY_CTRL_PGUP = 388,
  KEY_SHIFT_TAB = 271, KEY_CTRL_2 = 259, KEY_CTRL_BREAK = 256,
  KEY_SHIFT_F9 = 348, KEY_SHIFT_F10 = 349, KEY_CTRL_PRTSC = 370,
  KEY_INS = 338, KEY_DEL = 339,
  KEY_ALT_BS = 270, KEY_ALT_R = 275, KEY_ALT_U = 278,  // Alt-Backspace, Alt-R, Alt-U
};
int kbd_getkey();   // kbd_read folded into one key code

// ---------------------------------------------------------------- sound

int snd_tone(int hz, int ticks);   // 18.2 ticks a second
int snd_delay(int ticks);

// ---------------------------------------------------------------- clock

// The kit's one clock. Milliseconds since an arbitrary start; in headless
// mode it is virtual and only moves when something waits.
int64_t kit_now_ms();
void kit_sleep_ms(int64_t ms);
// Waits until a key is ready or ms have passed (for polling loops that must
// not spin). Returns 1 when a key is ready.
int kit_wait_key(int64_t ms);
// The same, and also ends when descriptor fd (-1: none) becomes readable,
// which it does not read: for a program that waits for its devices too.
int kit_wait_key_or(int64_t ms, int fd);

// ---------------------------------------------------------------- memory

// DOS memory in 16-byte paragraphs, from an allocator with a budget
// (ROMPAD_MEMORY). Segment numbers are handles for mem_segptr.
int mem_dosalloc(uint32_t paragraphs, uint32_t* seg, uint32_t* largest);
int mem_dosfree(uint32_t seg);
uint8_t* mem_segptr(uint32_t seg);      // the block's bytes
void* mem_farptr(void* object);         // near to far: the same pointer here
void mem_farcopy(const void* src, void* dst, size_t n);
// Small records (segment records and the like) counted against the same budget.
void* mem_alloc(size_t n);              // zero-filled; nullptr when over budget
void mem_free(void* p, size_t n);
void mem_setbudget(int64_t bytes);      // tests; <0: ROMPAD_MEMORY (read again) or 256M
// The program's memory recovery, for memory the kit takes for itself: when
// a window finds no memory, the kit calls fn(1), fn(2), ... and tries again
// after each call, until the memory is there or fn returns 0 (it has
// nothing more to free). nullptr: no recovery (the default).
void mem_setrecover(int (*fn)(int round));
// Memory for a window: n bytes as mem_alloc takes them, first from the
// windows' reserve, and when there is not enough, recovered through that
// hook. Freed with mem_winfree.
void* mem_winalloc(size_t n);
void mem_winfree(void* p, size_t n);
// Sets bytes of the budget aside for windows from now on (0, the default:
// none; at most half the budget): blocks and records never take them, so
// the windows a program must always be able to open (its exit dialog) open
// however full memory is.
void mem_setreserve(int64_t bytes);
// Bytes in use, with the part of the windows' reserve that no window holds.
int64_t mem_inuse();
// "256M", "64k", "4096": bytes with an optional k/M/G suffix; -1 if malformed.
int64_t mem_parse_size(const char* text);

// ---------------------------------------------------------------- files

int fil_create(const char* path, int* h, int attr);
// Creates a file the program names itself (not the user): never through a
// symbolic link and never over anything, mode 0600. Whatever is under the
// name already (a file, a link, a folder) is left alone and refused with
// FIL_EEXIST.
int fil_createnew(const char* path, int* h);
enum { FIL_EEXIST = 80 };  // DOS "file exists": the name is taken
int fil_open(const char* path, int* h, int mode);   // 0 read, 1 write, 2 both
// Added to fil_open's mode for a file of the program's own naming: never
// opened through a symbolic link planted under the name; FIL_NONBLOCK: a
// named pipe or a device under the name does not hold the open up.
enum { FIL_NOFOLLOW = 0x100, FIL_NONBLOCK = 0x200 };
int fil_close(int h);
int fil_read(int h, void* buffer, uint32_t n, uint32_t* done);
int fil_write(int h, const void* buffer, uint32_t n, uint32_t* done);
int fil_seek(int h, int from, int64_t* pos);        // from 0 start, 1 current, 2 end
int fil_rename(const char* oldpath, const char* newpath);
struct fil_info {
  int attribute;
  uint16_t time, date;
  int64_t size;
  char name[256];
};
// attribute bit of a name that is no plain file or folder (a device, a
// pipe, a socket): written in place, never renamed or removed.
enum { FIL_ADEVICE = 0x40 };
int fil_find(const char* path, int attr, fil_info* info);
int64_t fil_diskfree(int drive);   // free bytes, or -1
// Free bytes of the file system that holds open handle h, or of the folder
// that path names a file in (which need not exist yet); -1 when unknown.
int64_t fil_handlefree(int h);
int64_t fil_pathfree(const char* path);
// Sets n bytes of disk aside for a regular file from offset from on, past
// its end, without changing its size: long sequential writes then find
// their blocks waiting instead of asking for them write by write. Best
// effort: -1 (nothing set aside) for a device, a pipe, a file system that
// cannot, or no room. fil_trim gives back what lies past the end.
int fil_reserve(int h, int64_t from, int64_t n);
int fil_trim(int h);

// What a safe replacement of a file is made of. Each gives 0 or a DOS error
// code and leaves errno as the failing system call set it.
enum {
  FIL_EFULL = 39,    // DOS "insufficient disk space" (also a file-size limit)
  FIL_EUNSUP = 50,   // DOS "request not supported": no hard links here
};
// A new file beside path, named path + ".rompad-" + six letters (the last
// part cut to 200 bytes first): created exclusively, never through a link,
// mode 0600; out gets the name. The create fault applies.
int fil_mktemp(const char* path, int* h, char* out, size_t size);
// A new hard link beside path, named as fil_mktemp names, to the file old
// (a link at old is linked itself, not followed); FIL_EUNSUP where the file
// system has no hard links (and under the link fault).
int fil_linktemp(const char* old, const char* path, char* out, size_t size);
// Renames oldpath onto newpath, replacing what is there, in one step (the
// rename fault applies); fil_rename keeps DOS's rule and refuses.
int fil_replace(const char* oldpath, const char* newpath);
int fil_remove(const char* path);
// Flushes a file, or the folder that path names a file in, to the disk (a
// device or a pipe has nothing to flush). The sync fault applies.
int fil_sync(int h);
int fil_syncdir(const char* path);
// What a name is, the name itself (a link is not followed).
enum { FIL_KFILE = 1, FIL_KDIR, FIL_KLINK, FIL_KOTHER };
struct fil_nodeinfo {
  int kind;
  int64_t size;
  uint32_t links, uid, gid, mode;   // mode: the permission bits, set-id bits too
};
int fil_node(const char* path, fil_nodeinfo* n);
// Follows the symbolic links from path to the name they end at, which need
// not exist (a dangling link's target), into out. A link of the process
// file system (/proc/self/fd/N, where /dev/stdout leads) stands for an open
// file rather than a path: it is returned itself and handle_link set. A
// link in a sticky folder open to all that belongs neither to the program's
// user nor to the folder's owner is refused (EACCES), as the kernel refuses
// to follow it.
int fil_follow(const char* path, char* out, size_t size, int* handle_link);
// Gives the file of handle h the owner and group of the file from, as far
// as the program may: 0 when both are now the same.
int fil_keepowner(const char* from, int h);
// Gives h the extended attributes of from (those of the user and the access
// lists must all come; the system's own are left where it refuses them) and
// then its mode, set-id bits included.
int fil_keepattrs(const char* from, int h);
// Starts writing n bytes of a file from offset from to the disk, without
// waiting, so that a flush later finds them on their way (nothing for a
// device or a pipe).
int fil_flushstart(int h, int64_t from, int64_t n);
// Gives h the mode a file newly created gets (0666 less the umask).
int fil_newmode(int h);
// Makes the file of handle to a copy of the whole file of handle from.
int fil_copyall(int from, int to);
// Cuts the file to size bytes and puts its position there.
int fil_cut(int h, int64_t size);
// A file written in place carries a mark (an extended attribute) until it
// is whole, so that a save cut short is known by the next one; fil_keepattrs
// never copies it. Where the file system has no such attributes there is
// no mark (fil_setmark gives an error, fil_hasmark 0).
int fil_setmark(int h, int on);
int fil_hasmark(const char* path);
// May the program write the file, or create files in the folder it is in?
int fil_writable(const char* path);
int fil_dirwritable(const char* path);

// Fault switch for tests: the next matching calls fail.
enum {
  FIL_FAULT_NONE = 0,
  FIL_FAULT_DISKFULL,     // fil_write writes nothing, reports disk full
  FIL_FAULT_SHORTWRITE,   // fil_write writes part
  FIL_FAULT_READ,         // fil_read fails
  FIL_FAULT_SEEK,         // fil_seek fails
  FIL_FAULT_CREATE,       // fil_create fails
  FIL_FAULT_RENAME,       // fil_rename and fil_replace fail
  FIL_FAULT_LINK,         // fil_linktemp fails as where files have no links
  FIL_FAULT_SYNC,         // fil_sync and fil_syncdir fail as a failing disk does
  FIL_FAULT_LAST = FIL_FAULT_SYNC,
};
#ifdef KQ_TEST_SEAMS
// Arm a fault after `after` successful calls of the same kind; count -1 = forever.
void fil_fault(int kind, int after, int count);
// For files the program makes or renames by other means than these calls:
// nonzero when a call of that kind fails now (it counts as one).
bool fil_faulted(int kind);
// Arms faults from a text such as "diskfull:3" or "read:0:1,seek:2": items
// kind:after[:count] (kinds diskfull, shortwrite, read, seek, create,
// rename, link, sync; count -1, the default, is forever). -1 and nothing armed when the
// text is malformed. At start the kit arms what ROMPAD_FAULT says.
int fil_fault_spec(const char* text);
#else
// The programs as installed have no fault switch: no call fails on purpose.
inline bool fil_faulted(int) { return false; }
#endif

// Opens a C stream as DOS does: a text-mode read ("r", "rt") gives CR LF as
// LF and ends at a Ctrl-Z; binary ("rb") and writing are plain fopen.
FILE* kit_fopen(const char* path, const char* mode);

// ---------------------------------------------------------------- life cycle

// Ends the program: restores the terminal, then exits with status. Under the
// headless presenter it throws kit_exit_signal instead, so tests can watch it.
[[noreturn]] void kit_exit(int status);
struct kit_exit_signal {
  int status;
};
// Gives the terminal back to the shell (before running another program or at
// exit). The next screen call takes it again.
void kit_suspend();
// Registers fn to run when a fatal signal ends the program (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, crashes): for what else must be put back or
// removed, such as files of its own. fn must be async-signal-safe. The
// kit's own restorer, which gives the terminal back, runs after every one
// registered here. sig_atrestore of host/signals.h, the signals' one owner,
// with the kit's handling of the terminal taken first.
void kit_atrestore(void (*fn)());
// Registers fn for the signals that ask a program to end (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT): the first of them only calls fn with its number (fn
// must be async-signal-safe: it sets a flag), and the program ends itself
// in good order; a second one ends it at once, as without fn (sig_atstop).
void kit_atstop(void (*fn)(int sig));
// The line a program leaves for the shell should it end with a non-zero
// status (its last error message): kit_exit writes it to standard error once
// the terminal is restored, since the program's screen goes with the
// terminal. nullptr or "" forgets it.
void kit_lastwords(const char* text);
// A program whose screen is a record of its session (KQ) asks for its text
// to stay: whenever the terminal is given back (at the end, kit_suspend, or
// a signal that ends the program), the text of the last screen is written
// to the terminal's normal screen, since the screen itself goes with the
// alternate screen. A full-screen editor (ROMPAD) leaves it off.
void kit_keepscreen(int on);
// A terminal of 24 rows shows the 25-row screen with one row folded away.
// KIT_FOLD_BOTTOM (the default) folds row 24 (ROMPAD's function-key line).
// KIT_FOLD_SCROLL, for a screen that scrolls as a glass terminal does (KQ),
// folds row 24 while it is blank and the cursor is not on it, and otherwise
// row 0, the oldest line: the terminal shows what a 24-row terminal would.
enum { KIT_FOLD_BOTTOM = 0, KIT_FOLD_SCROLL = 1 };
void kit_fold(int how);
// Refuses a terminal that cannot show the screen (an unknown TERM, or one
// without cursor addressing such as TERM=dumb): a line on standard error and
// exit status 1, before the terminal is taken. Does nothing when the screen
// would not go to a terminal. A program that opens devices before its first
// screen call (KQ) asks first, so it is refused before it touches them.
void kit_needterm();
