// What the host gives up of the system at start, and again once it knows what its command needs.
#pragma once

#include <cstdint>

namespace quarn::platform {

// Confines the process for the rest of its life, before it reads any input. Afterwards it cannot
// run a program, make a process, trace or read another process, write, create, remove, rename or
// truncate a file or change a file's mode, owner, times or attributes anywhere, bind, listen on or
// accept a TCP port, control a terminal, or open a socket other than an IPv4 stream (and, on
// Linux, the netlink socket-diagnosis socket); standard error goes nowhere. Reading stays allowed
// everywhere. Best effort: what the system lacks (an older Landlock, no seccomp, a Windows
// mitigation Wine does not know) is left out, and nothing here ever fails.
//   Linux: no_new_privs, a Landlock ruleset, a seccomp allow-list that ends the process on the
//   calls an attacker wants first. Windows: process mitigation policies (no dynamic code, no
//   extension points, images from System32 only and never remote or low-integrity, strict handle
//   checks), a job in which no other process may run and, unless a browser's job holds the
//   process already, that keeps it from the desktop, the clipboard and the session's settings,
//   then a Low integrity token.
void confine_process();

// The stage of a command that reaches no network (every command but the live session, and a
// request answered with an error), entered once the request is decoded and before anything
// untrusted is read: no socket can be made or used any more (Linux: a seccomp allow-list of the
// files, memory and reply calls, and a Landlock layer that refuses every TCP connection).
void confine_offline();

// Narrows the confinement: from now on outgoing TCP connections go to `port` only (Linux, with
// Landlock's network rules; elsewhere, or on an older kernel, nothing changes).
void limit_connections_to(std::uint16_t port);

// The stage of the live session once its one connection is made and its peer checked, before
// anything is sent: no new socket, no connection, no file; sending and receiving on the open
// connection and writing the reply remain (Linux: a seccomp allow-list).
void confine_to_open_connection();

}  // namespace quarn::platform
