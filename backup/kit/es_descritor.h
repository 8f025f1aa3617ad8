#pragma once

#include <minizip/ioapi.h>

#include "backup/kit/descritor_zip.h"

namespace tavo::kit {

// The container library's reader working on an archive that the writes of
// `descritor` are still putting together: what it reads includes every
// write handed over. The functions go to unzOpen2_64 together with any
// non-null name: the name is not used, `descritor` is.
zlib_filefunc64_def FuncoesDoDescritor(DescritorZip& descritor);

}  // namespace tavo::kit
