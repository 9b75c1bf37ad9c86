// UUCP lock files of the host serial devices (uucplock.cpp).
#pragma once

#include <string>

// Takes the UUCP lock of device for COM slot 0..3: 0 when taken, or when no
// lock folder can be written (there is then nothing to take); -1 when a
// live program holds it, with *why telling which ("in use by another
// program (process N, lock file PATH)"). A stale lock is removed first.
int uucp_lock(int slot, const char* device, std::string* why);
// Removes the slot's lock, if it is still ours.
void uucp_unlock(int slot);
// Removes every lock this program made; async-signal-safe.
void uucp_drop();
