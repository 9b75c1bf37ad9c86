// The one owner of the handlers of the signals that end a program. Whatever
// must be put back when one does (the terminal, serial lines, lock files, a
// half-written file, the recovery record) registers a restorer here; the
// window kit and the machine model register theirs, and offer the same
// under their own names (kit_atrestore, kit_atstop, pc_atstop).
#pragma once

enum { SIG_RESTORERS = 16 };   // restorers a program can register

// Registers fn to run when a fatal signal ends the program (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, a crash, or a sanitizer stopping it), before it
// ends by that signal. fn must be async-signal-safe. The restorers run once,
// in the order registered, those registered with last set after all the
// others: the terminal's, since a stopped terminal can hold up a write to
// it, and what the files and lines need is done by then. The same fn
// registered again is not added. 0, or -1 when SIG_RESTORERS are taken.
// Takes the signals (sig_catch).
int sig_atrestore(void (*fn)(), int last = 0);

// Registers fn for the signals that ask a program to end (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT): the first of them only calls fn with its number (fn
// must be async-signal-safe: it sets a flag) and the program ends itself in
// good order; a second one ends it at once, the restorers run. nullptr
// forgets fn. Takes the signals (sig_catch).
void sig_atstop(void (*fn)(int sig));

// Asks the program to end as the first such signal would (a terminal that
// went away asks as its SIGHUP): calls the stop hook with sig unless it has
// been asked already. false when no stop hook is registered.
bool sig_askstop(int sig);

// true once the program has been asked to end (a signal, or sig_askstop)
// and the stop hook has been told: a wait may then return early, so the
// program sees the request now rather than when the wait would end.
bool sig_stopasked();

// Takes the fatal signals: every one whose handler is not SIG_IGN (a signal
// the program was started ignoring, under nohup or as a background job,
// stays ignored). Every handler restarts the call it broke into
// (SA_RESTART). Called again, it takes back what a library set since (the
// kit calls it after ncurses starts).
void sig_catch();
