#include "editor/session/session.h"

int main(int argc, char** argv) { return rompad_main(argc, argv); }
