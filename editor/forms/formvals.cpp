// The single instance of the form values and their start values.
#include "editor/forms/formvals.h"

form_values fv;

void fv_reset() { fv = form_values{}; }
