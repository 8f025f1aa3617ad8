#pragma once

#include <memory>

#include "platform/lote_copias.h"

namespace tavo {

class SistemaArquivos;

// The batch of copies of the file-system service over the host's disks.
//
// The copies are written on worker threads, as many as the cores the
// process may run on, each into a hidden temporary beside its target
// (temporarios_copia.h) with the kernel copying the bytes. The workers take
// the copies in short runs of one folder, each preferring a folder no other
// worker is in, and open the folders for their run only, so a tree of
// thousands of folders holds a few descriptors per thread. One thread
// flushes every file system the batch touched (syncfs), round after round;
// another renames the temporaries written without a gap before a round
// began over their targets once that round has returned, and Conclui waits
// for the last of them and flushes again: a power cut at any moment leaves
// each target either as it was or whole with its new contents, never empty
// or cut short, and once Conclui has returned every copy and every folder
// given to Acompanha is on disk. The renames come out as if made one after
// another in order: a refused one leaves those before it done and none
// after it. A process killed meanwhile leaves only temporaries, which the
// next copy into that folder removes.
//
// Paths go through `fso` (its drive map and letter-case lookups) on the
// calling thread; the workers use only descriptors and host paths. Target
// names are found without regard to letter case in a listing of each
// target folder read when the batch first copies into it.
std::unique_ptr<LoteCopias> LoteCopiasDisco(SistemaArquivos& fso);

// How many threads a batch uses: the cores this process may run on
// (taskset and the like included), at least two.
unsigned FiosDaCopia();

}  // namespace tavo
