// Files as the tools use them: output files, input files, whole texts and
// the text-stream translation, each in a header of its own.
#pragma once
#include "src/sys/in_file.h"
#include "src/sys/out_file.h"
#include "src/sys/text_mode.h"
#include "src/sys/whole_text.h"
