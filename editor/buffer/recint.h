// What the recovery record's writer (reclog.cpp) and reader (recfile.cpp)
// share.
#pragma once

#include <cstddef>
#include <cstdint>

#define REC_MAGIC "ROMPADR1"
enum { REC_HEADER = 8 + 4 + 8 };  // magic, pid, start time
// The check of a record: FNV-1a over its type and payload.
uint32_t rec_check(const uint8_t* p, size_t n);
