// The values that carry from form to form, and their start values.
#include "editor/forms/formvals.h"

form_carry fcarry;
form_values fv;

void fv_reset() {
  fcarry = form_carry{};
  fv = form_values{};
}
