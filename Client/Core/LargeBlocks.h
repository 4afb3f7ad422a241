#pragma once
// The program's one setting of the C library's allocator, made where it starts (and by the
// benchmarks that stand for it): blocks of a megabyte or more are mappings of their own, given
// back whole when they go. Left to itself the library moves its line for mappings up to the
// largest block freed (a feed's text, a decoded picture), cuts later blocks of megabytes from
// its heap, and the pages they leave between live blocks stay with the process: megabytes a
// small feed does not need. A process-wide setting, so no library makes it.
namespace NBRClient {

void KeepLargeBlocksMapped();

}  // namespace NBRClient
