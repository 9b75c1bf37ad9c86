// The receive step shared by the session and the command files.
#pragma once

int recv_step(bool* esc, bool (*act)(int byte, void* ctx), void* ctx, bool* stop);
bool recv_download(int byte);
