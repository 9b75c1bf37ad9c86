// Batch mode alone: the link check looks at what this program pulls in.
#include "editor/session/batch.h"
#include "winkit/winkit.h"

int main(int argc, char** argv) { kit_exit(batch_main(argc, argv)); }
