// An open file's handle as the system gives it: a file descriptor, or a HANDLE on Windows.
#pragma once

namespace bytecopy::platform {

#if defined(_WIN32)
using Handle = void*;  // a HANDLE
#else
using Handle = int;  // a file descriptor
#endif

// The value of a handle that is not open.
Handle no_handle();

}  // namespace bytecopy::platform
