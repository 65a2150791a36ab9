// The copy between two regular files, which keeps the source's holes.
#pragma once

#include "bytecopy/copy.h"
#include "bytecopy/transfer.h"

namespace bytecopy {

// Copies as copy_block does, moving only the bytes of the source's data extents, as the
// file system reports them. A hole of the source over data that the destination holds
// leaves zeros there, in the space that data already takes; one over the destination's
// holes or past its end is not written, and the destination's length is set where the
// copy ends.
Copied copy_sparse(const Endpoint& from, const Endpoint& to, Progress& progress,
                   const Buffer& buffer);

}  // namespace bytecopy
