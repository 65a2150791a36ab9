// The copy between two regular files, which keeps the source's holes.
#pragma once

#include "bytecopy/copy.h"
#include "bytecopy/transfer.h"

namespace bytecopy {

// Copies between two regular files as copy_block does (copy.h, holes included), moving only
// the bytes of the source's data extents, as the file system reports them.
Copied copy_sparse(const Endpoint& from, const Endpoint& to, Progress& progress,
                   const Buffer& buffer);

}  // namespace bytecopy
