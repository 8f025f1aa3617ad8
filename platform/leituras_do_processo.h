#pragma once

#include <cstdint>
#include <optional>

namespace tavo {

// How many bytes this process has read so far, by every thread, through
// any read call (the kernel's count, whether the bytes came from the page
// cache or the disk); nothing when the kernel does not say.
std::optional<uint64_t> BytesLidosPeloProcesso();

}  // namespace tavo
