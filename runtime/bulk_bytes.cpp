#include "runtime/bulk_bytes.h"

#include <cstring>

#if defined(__clang__)
#define QX_OPAQUE __attribute__((noinline))
#else
// noipa also stops GCC from carrying facts about the arguments across the call, which noinline
// alone allows.
#define QX_OPAQUE __attribute__((noipa))
#endif

QX_OPAQUE void copy_bytes(uint8_t* to, const uint8_t* from, size_t count) { memcpy(to, from, count); }
QX_OPAQUE void clear_bytes(uint8_t* bytes, size_t count) { memset(bytes, 0, count); }
