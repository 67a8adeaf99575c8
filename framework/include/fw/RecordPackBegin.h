#include <cstdint>
// Begins a record that the host lays out with 4-byte packing in its 32-bit build (a record whose size is
// not a multiple of 8 although it holds an 8-byte field). With 8-byte pointers the natural layout is the
// derived one, so nothing is packed there. End the record with fw/RecordPackEnd.h.
#if UINTPTR_MAX == 0xffffffffu
#pragma pack(push, 4)
#define FW_RECORD_PACKED 1
#endif
