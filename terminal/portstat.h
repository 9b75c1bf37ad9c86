// Shift-F10: the open port's flags, modem and line status and ring indexes.
#pragma once

void portstat();
