// The recovery record's file: its records encoded and decoded, the hash of
// a source file, and the records that runs no longer alive left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "editor/buffer/reclog.h"
#include "editor/buffer/recint.h"
#include "editor/buffer/spill.h"

namespace {

// Multi-byte values are built from this one, low byte first, so 0x1234 goes out as 34 12 whatever
// the byte order of the machine.
void u8(std::string* o, unsigned v) { o->push_back(static_cast<char>(v & 0xFF)); }
void u16(std::string* o, unsigned v) {
  u8(o, v);
  u8(o, v >> 8);
}
void u32(std::string* o, uint32_t v) {
  u16(o, v & 0xFFFF);
  u16(o, v >> 16);
}
void u64(std::string* o, uint64_t v) {
  u32(o, static_cast<uint32_t>(v));
  u32(o, static_cast<uint32_t>(v >> 32));
}
// A 16-bit count, then the bytes. A longer string is cut to 65535 bytes, so that the count still
// matches what follows it and getstr stays in step.
void str(std::string* o, const std::string& s) {
  const size_t n = s.size() < 0xFFFF ? s.size() : 0xFFFF;
  u16(o, static_cast<unsigned>(n));
  o->append(s, 0, n);
}

// Reads the payload of one record; ok goes false at its end.
struct reader {
  const uint8_t* p;
  size_t n, i = 0;
  bool ok = true;
  // Takes the next bytes as an unsigned value, low byte first. When too few are left it returns 0
  // and i stays put. Nothing sets ok back to true, so parse can read a row of fields and test ok
  // once at the end.
  uint64_t get(int bytes) {
    if (i + static_cast<size_t>(bytes) > n) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v |= static_cast<uint64_t>(p[i + k]) << (8 * k);
    i += static_cast<size_t>(bytes);
    return v;
  }
  std::string getstr() {
    const size_t len = static_cast<size_t>(get(2));
    // A length that could not be read comes back as 0, so ok has to be tested as well as the
    // bounds.
    if (!ok || i + len > n) {
      ok = false;
      return "";
    }
    std::string s(reinterpret_cast<const char*>(p + i), len);
    i += len;
    return s;
  }
};

// Writes the fields in the order and widths in which parse reads them, so a change to one needs
// the same change in the other. Types without a case here have no payload: their record is the
// type byte alone.
void payload(const rec_event& e, std::string* o) {
  switch (e.type) {
    case REC_PUT:
      u8(o, static_cast<unsigned>(e.newrun));
      u32(o, static_cast<uint32_t>(e.addr));
      u16(o, static_cast<unsigned>(e.vals.size()));
      o->append(reinterpret_cast<const char*>(e.vals.data()), e.vals.size());
      // The adv flags follow the values, eight to a byte, lowest bit first. Ten values take two
      // flag bytes, with the flags of values 8 and 9 in bits 0 and 1 of the second. Where adv is
      // shorter than vals, the flag is written as 0.
      for (size_t k = 0; k < e.vals.size(); k += 8) {
        unsigned bits = 0;
        for (size_t j = 0; j < 8 && k + j < e.vals.size(); ++j)
          if (k + j < e.adv.size() && e.adv[k + j]) bits |= 1u << j;
        u8(o, bits);
      }
      break;
    case REC_FILL:
    case REC_INSERT:
      u32(o, static_cast<uint32_t>(e.a));
      u16(o, static_cast<unsigned>(e.n));
      u8(o, static_cast<unsigned>(e.b));
      break;
    case REC_DELETE:
      u32(o, static_cast<uint32_t>(e.a));
      u16(o, static_cast<unsigned>(e.n));
      break;
    case REC_SUM:
      u32(o, static_cast<uint32_t>(e.a));
      u8(o, static_cast<unsigned>(e.b));
      break;
    case REC_LOAD:
      u8(o, static_cast<unsigned>(e.discard));
      u8(o, static_cast<unsigned>(e.merge));
      u8(o, static_cast<unsigned>(e.atstart));
      u16(o, static_cast<uint16_t>(e.io_type));
      u16(o, static_cast<uint16_t>(e.positions));
      u32(o, static_cast<uint32_t>(e.offset));
      u32(o, static_cast<uint32_t>(e.range_lo));
      u32(o, static_cast<uint32_t>(e.range_hi));
      u64(o, static_cast<uint64_t>(e.runs));
      u64(o, static_cast<uint64_t>(e.src.size));
      u64(o, static_cast<uint64_t>(e.src.mtime));
      u64(o, e.src.hash);
      str(o, e.src.path);
      str(o, e.name);
      break;
    case REC_CLEAN:
      u8(o, static_cast<unsigned>(e.samekey));
      break;
    case REC_COPY:
      u64(o, static_cast<uint64_t>(e.src.size));
      u64(o, e.src.hash);
      str(o, e.src.path);
      break;
    default:
      break;
  }
}

// Fills e from the payload. On false e may be half filled, so the caller must drop it.
bool parse(int type, reader& r, rec_event* e) {
  e->type = type;
  switch (type) {
    case REC_PUT: {
      e->newrun = static_cast<int>(r.get(1));
      e->addr = static_cast<int32_t>(r.get(4));
      const size_t n = static_cast<size_t>(r.get(2));
      // Both the values and their flag bytes must be there before either is touched, since the
      // code below indexes r.p directly. For n = 10 that is 10 + 2 = 12 bytes.
      if (!r.ok || r.i + n + (n + 7) / 8 > r.n) return false;
      e->vals.assign(r.p + r.i, r.p + r.i + n);
      r.i += n;
      e->adv.assign(n, 0);
      for (size_t k = 0; k < n; ++k)
        e->adv[k] = (r.p[r.i + k / 8] >> (k % 8)) & 1;
      r.i += (n + 7) / 8;
      break;
    }
    case REC_FILL:
    case REC_INSERT:
      e->a = static_cast<int32_t>(r.get(4));
      // The count is not sign-extended: it comes back as 0 to 65535.
      e->n = static_cast<int32_t>(r.get(2));
      e->b = static_cast<int>(r.get(1));
      break;
    case REC_DELETE:
      e->a = static_cast<int32_t>(r.get(4));
      e->n = static_cast<int32_t>(r.get(2));
      break;
    case REC_SUM:
      e->a = static_cast<int32_t>(r.get(4));
      e->b = static_cast<int>(r.get(1));
      break;
    case REC_LOAD:
      e->discard = static_cast<int>(r.get(1));
      e->merge = static_cast<int>(r.get(1));
      e->atstart = static_cast<int>(r.get(1));
      // Going through int16_t brings negative values back: 0xFFFF is read as -1, not 65535.
      e->io_type = static_cast<int16_t>(r.get(2));
      e->positions = static_cast<int16_t>(r.get(2));
      e->offset = static_cast<int32_t>(r.get(4));
      e->range_lo = static_cast<int32_t>(r.get(4));
      e->range_hi = static_cast<int32_t>(r.get(4));
      e->runs = static_cast<int64_t>(r.get(8));
      e->src.size = static_cast<int64_t>(r.get(8));
      e->src.mtime = static_cast<int64_t>(r.get(8));
      e->src.hash = r.get(8);
      e->src.path = r.getstr();
      e->name = r.getstr();
      break;
    case REC_CLEAN:
      e->samekey = static_cast<int>(r.get(1));
      break;
    case REC_COPY:
      e->src.size = static_cast<int64_t>(r.get(8));
      e->src.hash = r.get(8);
      e->src.path = r.getstr();
      break;
    case REC_DISCARD:
    case REC_UNDO:
    case REC_REDO:
      break;
    default:
      return false;
  }
  // The payload must be used up exactly. Bytes left over mean a layout other than the one read
  // here, and the record is refused.
  return r.ok && r.i == r.n;
}

}  // namespace

// 32-bit FNV-1a. It tells a torn or damaged record from a whole one.
uint32_t rec_check(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Appends one record: the body's length in 4 bytes, the body (type byte and payload), then the
// check of the body in 4 bytes. A REC_CLEAN record has a body of 2 bytes and so takes 10.
void rec_encode(const rec_event& e, std::string* out) {
  std::string body;
  u8(&body, static_cast<unsigned>(e.type));
  payload(e, &body);
  u32(out, static_cast<uint32_t>(body.size()));
  out->append(body);
  u32(out, rec_check(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// Appends the events of the leading good records to out and returns how many there were. It stops
// at the first record that is incomplete, fails its check or does not parse, and looks for nothing
// behind it. *used is then the length of the good part.
int rec_decode(const std::string& bytes, std::vector<rec_event>* out, size_t* used) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t i = 0;
  int n = 0;
  while (i + 4 <= bytes.size()) {
    reader len{p + i, 4};
    const size_t body = static_cast<size_t>(len.get(4));
    // A body holds at least its type byte. A length of 0 must stop here, because body - 1 below
    // would wrap around.
    if (body == 0 || i + 4 + body + 4 > bytes.size()) break;  // torn at the end
    const uint8_t* b = p + i + 4;
    reader chk{b + body, 4};
    if (static_cast<uint32_t>(chk.get(4)) != rec_check(b, body)) break;
    reader r{b + 1, body - 1};
    rec_event e;
    if (!parse(b[0], r, &e)) break;
    out->push_back(std::move(e));
    ++n;
    i += 4 + body + 4;
  }
  if (used) *used = i;
  return n;
}

// Four lanes of 64-bit multiply and rotate over 32-byte blocks, then the
// tail: quick enough to hash a file as it is loaded. The blocks are the
// file's, whatever pieces the reads return.
uint64_t rec_hash(int fd, int64_t* size) {
  // *size stays -1 on each failing return. Callers must tell failure by that, since 0 is also a
  // possible hash.
  struct stat st;
  *size = -1;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const uint64_t K1 = 0x9E3779B185EBCA87ull, K2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t lane[4] = {K1, K2, ~K1, ~K2};
  auto block = [&](const uint8_t* p) {
    for (int j = 0; j < 4; ++j) {
      uint64_t v;
      std::memcpy(&v, p + 8 * j, 8);
      lane[j] ^= v * K2;
      lane[j] = ((lane[j] << 31) | (lane[j] >> 33)) * K1;
    }
  };
  std::vector<uint8_t> buf(1 << 20);
  uint8_t carry[32];
  size_t cn = 0;
  int64_t total = 0;
  for (;;) {
    // Reading at an explicit offset leaves the descriptor's own file position alone, so whoever
    // else reads through fd is not disturbed.
    const ssize_t got = pread(fd, buf.data(), buf.size(), total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (got == 0) break;
    const uint8_t* p = buf.data();
    size_t left = static_cast<size_t>(got);
    // Bytes left from the last read are completed to a block first. If a read returns 100 bytes,
    // three blocks are hashed and 4 bytes carried; the next read gives its first 28 to fill the
    // carry.
    if (cn > 0) {
      const size_t take = std::min(left, sizeof carry - cn);
      std::memcpy(carry + cn, p, take);
      cn += take;
      p += take;
      left -= take;
      if (cn == sizeof carry) {
        block(carry);
        cn = 0;
      }
    }
    for (; left >= 32; p += 32, left -= 32) block(p);
    // If bytes are left here, the carry is empty and they number fewer than 32, so they fit.
    std::memcpy(carry + cn, p, left);
    cn += left;
    total += got;
  }
  // The length goes into the hash as well, then the lanes in a fixed order, then the tail of at
  // most 31 bytes one by one.
  uint64_t h = static_cast<uint64_t>(total) * K1;
  for (uint64_t l : lane) {
    h ^= l;
    h = ((h << 27) | (h >> 37)) * K2;
  }
  for (size_t i = 0; i < cn; ++i) h = (h ^ carry[i]) * 0x100000001B3ull;
  h ^= h >> 29;
  *size = total;
  return h;
}

// Each entry returned keeps its file open and locked, so that no other run can take up the same
// record. The caller must end each with rec_release or rec_discardfile. The newest comes first.
std::vector<rec_found> rec_leftovers() {
  std::vector<rec_found> out;
  char dir[4096];
  if (recdir(dir, sizeof dir, 0) != 0) return out;
  DIR* d = opendir(dir);
  if (!d) return out;
  const std::string mine = rec_path();
  while (dirent* de = readdir(d)) {
    const std::string name = de->d_name;
    // At least one character must stand before ".rec". The size test comes first because
    // name.size() - 4 would wrap on a shorter name.
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".rec") != 0) continue;
    const std::string path = std::string(dir) + "/" + name;
    if (path == mine) continue;
    // A symbolic link is not followed, and a program started from here does not inherit the
    // descriptor, which would keep the lock held.
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // A live run holds its record's lock; one that cannot be locked at all
    // is not offered either.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    std::string bytes;
    char buf[65536];
    for (ssize_t got; (got = pread(fd, buf, sizeof buf, static_cast<off_t>(bytes.size()))) > 0;)
      bytes.append(buf, static_cast<size_t>(got));
    rec_found f;
    f.path = path;
    f.fd = fd;
    f.mtime = st.st_mtime;
    // Without the full header and its magic nothing is decoded, and the empty event list drops the
    // file below.
    if (bytes.size() >= REC_HEADER && bytes.compare(0, 8, REC_MAGIC) == 0) {
      size_t used = 0;
      rec_decode(bytes.substr(REC_HEADER), &f.events, &used);
      // Bytes behind the last good record mean that the end was lost: with 60 bytes after the
      // header and 50 used, cut is set.
      f.cut = REC_HEADER + used < bytes.size();
    }
    // The last load in the record gives the name, as later ones overwrite earlier ones.
    for (const rec_event& e : f.events)
      if (e.type == REC_LOAD) f.name = e.name;
    if (f.events.empty()) {
      // Nothing in it to recover (or not a record of ours): left alone.
      close(fd);
      continue;
    }
    out.push_back(std::move(f));
  }
  closedir(d);
  std::sort(out.begin(), out.end(),
            [](const rec_found& a, const rec_found& b) { return a.mtime > b.mtime; });
  return out;
}

// Closing the descriptor gives up the lock too. With fd at -1 a second call does nothing.
void rec_release(rec_found* f) {
  if (f->fd >= 0) close(f->fd);
  f->fd = -1;
}

void rec_discardfile(rec_found* f) {
  char dir[4096];
  // When the folder cannot be found, no copy is deleted and only the record itself goes.
  const bool priv = recdir(dir, sizeof dir, 0) == 0;
  // Only copies in the folder itself (no "/" after its name, no "..").
  for (const rec_event& e : f->events)
    if (e.type == REC_COPY && priv && e.src.path.rfind(std::string(dir) + "/", 0) == 0 &&
        e.src.path.find('/', std::strlen(dir) + 1) == std::string::npos &&
        e.src.path.find("..") == std::string::npos)
      unlink(e.src.path.c_str());
  // The record goes after the copies it names, and the lock is given up last, so no other run can
  // pick the record up while its files are being deleted.
  unlink(f->path.c_str());
  rec_release(f);
}
