// Files as the tools write them: output files and the text-stream
// translation, each in a header of its own (inputs: parallel/input.h).
#pragma once
#include "src/sys/out_file.h"
#include "src/sys/text_mode.h"
