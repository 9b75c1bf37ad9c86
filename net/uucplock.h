// UUCP lock files of host serial devices, shared by the machine model's
// termios lines and the simulator's --device (uucplock.cpp).
#pragma once

#include <string>

// Takes the UUCP lock of device for slot 0..3 (one per COM port):
//  0 taken, or nothing to take (no lock folder we may write);
//  1 not taken, and *why says why and that the port goes on with flock only
//    (a stale lock that cannot be removed: another user's, in a sticky folder);
// -1 a live program holds it, with *why telling which ("in use by another
//    program (process N, lock file PATH)"). A stale lock is removed first.
int uucp_lock(int slot, const char* device, std::string* why);
// Removes the slot's lock, if it is still ours.
void uucp_unlock(int slot);
// Removes every lock this program made; async-signal-safe.
void uucp_drop();
