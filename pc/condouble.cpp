// The console double of the tests: keys fed in, the screen collected, the
// terminal never touched. The console keeps the state; this is the tests'
// way in.
#include "pc/double.h"
#include "pc/machine.h"

void pc_con_double(int on) { con_twin(on); }
void pc_con_feed(const std::string& keys) { con_twin_feed(keys); }
void pc_con_feed_end() { con_twin_end(); }
std::string pc_con_take() { return con_twin_take(); }
