#pragma once

// Opens a file for reading only if it is a regular file (a symlink to one will do), and
// without waiting: a FIFO, a device or a directory under the name is refused at once. The
// descriptor is blocking again, close-on-exec, and the caller's to close; -1 on refusal,
// with errno saying why (EINVAL for a name that holds something other than a file).
int openRegularFile(const char* path);

// The same for a name in an open folder (or AT_FDCWD), with the caller's access mode and
// flags. With O_NOFOLLOW a symlink under the name is refused with ELOOP.
int openRegularFileAt(int folder, const char* name, int flags);
