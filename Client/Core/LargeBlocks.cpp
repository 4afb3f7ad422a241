/*
 * Sets the allocator's mapping threshold to 1 << 20 bytes, which also turns off glibc's own
 * adjustment of it.
 */
#include "LargeBlocks.h"

#include <malloc.h>

namespace NBRClient {

void KeepLargeBlocksMapped() { mallopt(M_MMAP_THRESHOLD, 1 << 20); }

}  // namespace NBRClient
