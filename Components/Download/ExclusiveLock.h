#pragma once
// The exclusive flock every lock of the download engine takes: the program folder's, the lock
// file's and each part file's. On NFS an flock is a POSIX write lock, which a descriptor not
// open for writing cannot take (EBADF): a folder, or a file opened only to read. The tests
// stand in for such a file system with NBR_TEST_LOCKS_NEED_WRITE set, under which this
// refuses the same descriptors the same way.
namespace NBRDownload {

// Takes an exclusive flock on `fd` without waiting: 0, or the system's reason (EWOULDBLOCK
// while another holds it).
int TryExclusiveLock(int fd);

}  // namespace NBRDownload
