// Between the kit and its terminal presenter. The presenter's file includes
// curses, whose names (WINDOW, KEY_*) clash with the kit's, so it sees the
// kit only through this header.
#pragma once

#include <cstddef>
#include <cstdint>

// Presenter hooks. The terminal presenter starts on the first call of
// pr_start; all of them do nothing under the headless presenter.
void pr_start();                  // take the terminal if not yet taken
void pr_flush();                  // show the changed cells
int pr_poll(int64_t wait_ms, int also_fd = -1);  // gather keys, waiting up to wait_ms (-1 forever)
                                                 // or until also_fd is readable
void pr_stop();                   // give the terminal back
void pr_beep();
void pr_flush_now_and_then();     // pr_flush if nothing was shown for a while
int pr_colour_probe();            // 1 if the terminal has colours, without taking it
void pr_keepscreen(int on);       // write the screen's text out when giving the terminal back
void pr_needterm();               // refuse a terminal that cannot show the screen

// What the presenter reads and sets of the kit.
int kit_is_terminal();            // the terminal presenter is in use
const uint8_t* kit_cells();       // 25 x 80 cells of character and attribute
void kit_cursor(int* row, int* col, int* hidden, int* start, int* end);
void kit_set_display(int colour); // what the terminal can show
void kit_push_key(int code);
int kit_fold_row();               // the row a 24-row terminal folds away now
int64_t kit_now_ms();
[[noreturn]] void kit_exit(int status);
