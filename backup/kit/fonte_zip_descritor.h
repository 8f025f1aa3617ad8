#pragma once

#include <zip.h>

#include "backup/kit/descritor_zip.h"

namespace tavo::kit {

// The archive as the container library sees it: a new, empty archive whose
// writes go through `descritor`, which must outlive it. Committing and
// rolling back do nothing of their own, since the file belongs to the
// caller, who puts it in place or throws it away. Null, with `erro` set,
// when memory ran out.
zip_source_t* FonteZipNoDescritor(DescritorZip& descritor, zip_error_t* erro);

}  // namespace tavo::kit
