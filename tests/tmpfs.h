// A small tmpfs for tests of full file systems: mounted in a mount namespace
// of the test process's own, so nothing outside sees it. Needs root (or
// CAP_SYS_ADMIN); tmpfs_mount returns false where it is not allowed.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <string>

inline bool tmpfs_mount(const std::string& dir, const std::string& size) {
  static bool own = false;
  if (!own) {
    if (unshare(CLONE_NEWNS) != 0) return false;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    own = true;
  }
  const std::string opt = "size=" + size;
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, opt.c_str()) == 0;
}

inline void tmpfs_umount(const std::string& dir) { umount2(dir.c_str(), MNT_DETACH); }
