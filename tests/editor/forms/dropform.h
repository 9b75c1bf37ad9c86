// Frees the windows of a form that a test left running, for the form, the
// session and the transfer tests.
#pragma once

#include "editor/forms/form.h"
#include "winkit/winkit.h"

// Frees the windows of a form that a test left running (its key script ran
// out inside it), before the kit forgets them.
inline void drop_form() {
  if (form.helpwin) win_destroy(form.helpwin);
  if (form.win) win_destroy(form.win);
  form_reset();
}
