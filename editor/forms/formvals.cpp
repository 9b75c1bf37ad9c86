// The values that carry from form to form, and their start values.
#include "editor/forms/formvals.h"

form_carry fcarry;

void fcarry_reset() { fcarry = form_carry{}; }
