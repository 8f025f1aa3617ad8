#pragma once

namespace tavo {

// Hands back to the system the heap memory that is free but still held:
// the arenas of threads that are done keep what they freed for their next
// use, and what a later step allocates on other threads comes on top.
void DevolveMemoriaLivre();

}  // namespace tavo
