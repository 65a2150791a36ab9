// The copy between two regular files, which keeps the source's holes.
#pragma once

#include <span>

#include "bytecopy/endpoint.h"
#include "bytecopy/outcome.h"
#include "bytecopy/transfer.h"

namespace bytecopy {

// Copies between two regular files as copy_block does (block.h, holes included), telling
// `behind` what it reads and writes.
Copied copy_sparse(const Endpoint& from, const Endpoint& to, Progress& progress,
                   std::span<char> buffer, DropBehind& behind);

}  // namespace bytecopy
