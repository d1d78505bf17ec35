#pragma once
// The store's side of an "addPoint" call on SQLite without the server: the server's own statements
// run straight on sqlite3 by N caller threads, the writes committed as the server's writer commits
// them (every waiting caller's statements in one transaction, each under its own savepoint).
#include <string>

namespace pebble::bench {

// Calls per second for `seconds`, with `clients` callers, on a new database at `path` with the
// server's schema and journal settings (WAL, synchronous NORMAL).
double SqliteAddPointPeer(const std::string& path, int clients, double seconds);

}  // namespace pebble::bench
